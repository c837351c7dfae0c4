// SPDX-License-Identifier: MIT
// Products in use as users really run them: scripts under their
// interpreters, started through links and with options, Java class paths,
// programs under the dynamic loader; and command lines that prove nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <functional>

#include "harness.h"

namespace uninstall::test {
namespace {

std::string runningReport(const std::string& lines) {
    return "Severe error: The following executables are still running:\n\n" + lines +
           "\nPlease, exit the respective applications and try again.\n";
}

// The report part of a run's output (a dry run lists the items first).
std::string reportOf(const std::string& out) {
    const std::size_t at = out.find("Severe error:");
    return at == std::string::npos ? std::string() : out.substr(at);
}

std::string firstExisting(std::initializer_list<const char*> candidates, int mode = X_OK) {
    for (const char* candidate : candidates) {
        if (::access(candidate, mode) == 0) {
            return candidate;
        }
    }
    return {};
}

// Waits until process `pid`'s name is `comm` (it has exec'd what it starts).
bool waitForName(pid_t pid, const std::string& comm) {
    for (int i = 0; i < 500; ++i) {
        if (readFile("/proc/" + std::to_string(pid) + "/comm") == comm + "\n") {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

// Waits until process `pid` maps (or, with `open`, holds open) `file`: the
// kernel's evidence comes a moment after the process has started.
bool waitForEvidence(pid_t pid, const fs::path& file, bool open) {
    const std::string entry = "/proc/" + std::to_string(pid);
    for (int i = 0; i < 2000; ++i) {
        if (open) {
            std::error_code error;
            for (const auto& link : fs::directory_iterator(entry + "/fd", error)) {
                if (fs::read_symlink(link.path(), error) == file) {
                    return true;
                }
            }
        } else if (readFile(entry + "/maps").find(file.string()) != std::string::npos) {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

const char* kSleepingPython = "import time\ntime.sleep(600)\n";
const char* kSleepingNode = "setInterval(() => {}, 1000000);\n";
const char* kSleepingPerl = "sleep 600;\n";
const char* kSleepingJava =
    "public class Main {\n"
    "    public static void main(String[] args) throws Exception { Thread.sleep(600000); }\n"
    "}\n";

// A jar: a zip holding a manifest, made by Python's zipfile.
void writeJar(const fs::path& path) {
    RunOptions options;
    options.args = {"-c",
                    "import sys, zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                    "    z.writestr('META-INF/MANIFEST.MF', 'Manifest-Version: 1.0\\n')\n",
                    path.string()};
    options.unwrapped = true;
    ASSERT_EQ(run(kPython, options).status, 0);
}

// One way users start a product's code.
struct StartForm {
    const char* name;
    std::vector<const char*> tools;  // what it needs installed (any of each)
    // Lays out the product's files (every file under `product` is logged).
    std::function<void(const Product&)> layOut;
    // The program to start, its arguments, the directory it starts in
    // (relative to the product; null for the harness's own).
    std::function<std::string(const Product&)> program;
    std::function<std::vector<std::string>(const Product&)> args;
    const char* cwd;
    std::string comm;  // the name the process shows
    // The blocking files and how each is used (listed in name order: the
    // log holds them in reverse, and the check lists the last logged first).
    std::vector<std::pair<const char*, const char*>> blockers;
    // A file the program holds open once it has settled; null: none. A JVM
    // starting up works in another directory for a moment (creating its
    // performance data), where the relative names on its command line name
    // nothing: it is asked about once it has opened its class path.
    const char* settled = nullptr;
};

std::string loader() {
    return firstExisting({"/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1",
                          "/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2"});
}

std::string systemLibrary() {
    return firstExisting({"/lib/x86_64-linux-gnu/libm.so.6", "/lib/aarch64-linux-gnu/libm.so.6",
                          "/usr/lib/x86_64-linux-gnu/libm.so.6"},
                         R_OK);
}

const std::vector<StartForm>& startForms() {
    static const std::vector<StartForm> forms = {
        {"a script run through a link, as npm's bin links are",
         {"/usr/bin/node", "/usr/bin/nodejs"},
         [](const Product& p) {
             p.addFile("node_modules/tool/bin/tool.js",
                       std::string("#!/usr/bin/env node\n") + kSleepingNode, 0755);
             p.addDir("node_modules/.bin");
             fs::create_symlink("../tool/bin/tool.js", p.path("node_modules/.bin/tool"));
         },
         [](const Product& p) { return p.path("node_modules/.bin/tool").string(); },
         [](const Product&) { return std::vector<std::string>{}; },
         nullptr,
         "node",
         {{"node_modules/tool/bin/tool.js", "run by"}}},
        {"python3 -W ignore app.py",
         {"/usr/bin/python3"},
         [](const Product& p) { p.addFile("app.py", kSleepingPython); },
         [](const Product&) { return std::string("/usr/bin/python3"); },
         [](const Product&) {
             return std::vector<std::string>{"-W", "ignore", "app.py"};
         },
         ".",
         "python3",
         {{"app.py", "run by"}}},
        {"python3 -X utf8 through a current -> releases/42 link",
         {"/usr/bin/python3"},
         [](const Product& p) {
             p.addFile("releases/42/app.py", kSleepingPython);
             fs::create_symlink("releases/42", p.path("current"));
         },
         [](const Product&) { return std::string("/usr/bin/python3"); },
         [](const Product& p) {
             return std::vector<std::string>{"-X", "utf8", p.path("current/app.py").string()};
         },
         nullptr,
         "python3",
         {{"releases/42/app.py", "run by"}}},
        {"node --require x app.js",
         {"/usr/bin/node", "/usr/bin/nodejs"},
         [](const Product& p) {
             p.addFile("app.js", kSleepingNode);
             p.addFile("x.js", "");
         },
         [](const Product&) {
             return firstExisting({"/usr/bin/node", "/usr/bin/nodejs"});
         },
         [](const Product&) {
             return std::vector<std::string>{"--require", "./x.js", "--max-old-space-size=64",
                                             "app.js"};
         },
         ".",
         "node",
         {{"app.js", "run by"}, {"x.js", "run by"}}},
        {"perl -I lib app.pl",
         {"/usr/bin/perl"},
         [](const Product& p) {
             p.addFile("app.pl", kSleepingPerl);
             p.addDir("lib");
         },
         [](const Product&) { return std::string("/usr/bin/perl"); },
         [](const Product&) {
             return std::vector<std::string>{"-I", "lib", "-w", "app.pl"};
         },
         ".",
         "perl",
         {{"app.pl", "run by"}}},
        {"sqlite3 -init setup.sql -cmd '.timeout 2000' data.db",
         {"/usr/bin/sqlite3"},
         [](const Product& p) {
             p.addFile("setup.sql", "");
             p.addFile("data.db", "");
         },
         [](const Product&) { return std::string("/usr/bin/sqlite3"); },
         [](const Product&) {
             return std::vector<std::string>{"-init", "setup.sql", "-cmd", ".timeout 2000",
                                             "data.db"};
         },
         ".",
         "sqlite3",
         {{"data.db", "held open by"}, {"setup.sql", "run by"}}},
        {"java -cp a.jar:b.jar with a source file",
         {"/usr/bin/java"},
         [](const Product& p) {
             p.addFile("Main.java", kSleepingJava);
             p.addDir("lib");
             writeJar(p.path("lib/a.jar"));
             writeJar(p.path("lib/b.jar"));
         },
         [](const Product&) { return std::string("/usr/bin/java"); },
         [](const Product&) {
             return std::vector<std::string>{"-Xshare:auto", "-cp", "lib/a.jar:lib/b.jar",
                                             "Main.java"};
         },
         ".",
         "java",
         {{"Main.java", "run by"}, {"lib/a.jar", "run by"}, {"lib/b.jar", "run by"}},
         "lib/a.jar"},
        {"java -cp 'lib/*'",
         {"/usr/bin/java"},
         [](const Product& p) {
             p.addFile("Main.java", kSleepingJava);
             p.addDir("lib");
             writeJar(p.path("lib/a.jar"));
             writeJar(p.path("lib/b.jar"));
         },
         [](const Product&) { return std::string("/usr/bin/java"); },
         [](const Product&) {
             return std::vector<std::string>{"-cp", "lib/*", "Main.java"};
         },
         ".",
         "java",
         {{"Main.java", "run by"}, {"lib/a.jar", "run by"}, {"lib/b.jar", "run by"}},
         "lib/a.jar"},
        {"ld.so --library-path DIR prog",
         {"/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1"},
         [](const Product& p) {
             p.addDir("bin");
             p.addDir("lib");
             fs::copy_file(fs::exists("/bin/sleep") ? "/bin/sleep" : "/usr/bin/sleep",
                           p.path("bin/prog"));
             ::chmod(p.path("bin/prog").c_str(), 0755);
         },
         [](const Product&) { return loader(); },
         [](const Product& p) {
             return std::vector<std::string>{"--library-path", p.path("lib").string(),
                                             p.path("bin/prog").string(), "600"};
         },
         nullptr,
         "",
         {{"bin/prog", "run by"}}},
        {"ld.so --preload LIB prog",
         {"/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1"},
         [](const Product& p) {
             p.addDir("bin");
             p.addDir("lib");
             fs::copy_file(fs::exists("/bin/sleep") ? "/bin/sleep" : "/usr/bin/sleep",
                           p.path("bin/prog"));
             ::chmod(p.path("bin/prog").c_str(), 0755);
             fs::copy_file(systemLibrary(), p.path("lib/libpre.so"));
         },
         [](const Product&) { return loader(); },
         [](const Product& p) {
             return std::vector<std::string>{"--preload", p.path("lib/libpre.so").string(),
                                             p.path("bin/prog").string(), "600"};
         },
         nullptr,
         "",
         {{"bin/prog", "run by"}, {"lib/libpre.so", "mapped by"}}},
    };
    return forms;
}

// Every file and directory below the product, deepest and last first (the
// order of removal), then the uninstaller, its log and the product itself.
Log logEverything(const Product& product) {
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(product.dir());
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (path == product.exe() || path == product.logPath()) {
            continue;
        }
        found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    Log log;
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const bool directory = fs::is_directory(fs::symlink_status(*it));
        log.items.push_back({directory ? L"directory" : L"file", widen(it->string())});
    }
    log.items.push_back({L"file", product.wide("uninstall")});
    log.items.push_back({L"file", product.wide("install.log")});
    log.items.push_back({L"directory", product.wide()});
    product.writeLog(log);
    return log;
}

// Each start form blocks the dry run and the real run alike, with the same
// lines (the files in log order, how the process uses them, its id and
// name), and leaves the product untouched; once the process has ended, the
// product goes completely.
TEST(InUse, ProductsBlockHoweverTheyAreStarted) {
    std::string missing;
    for (const StartForm& form : startForms()) {
        if (std::none_of(form.tools.begin(), form.tools.end(),
                         [](const char* tool) { return ::access(tool, X_OK) == 0; })) {
            missing += std::string(form.name) + " needs " + form.tools.front() + "; ";
            continue;
        }
        Product product;
        form.layOut(product);
        logEverything(product);

        RunOptions start;
        start.args = form.args(product);
        if (form.cwd != nullptr) {
            start.cwd = product.path(form.cwd).string();
        }
        start.unwrapped = true;
        Process process(form.program(product), start);
        const pid_t pid = process.id();
        std::string comm = form.comm;
        if (comm.empty()) {
            // The loader's own name, as the kernel shortens it.
            comm = fs::path(loader()).filename().string().substr(0, 15);
        }
        ASSERT_TRUE(waitForName(pid, comm)) << form.name;
        if (form.settled != nullptr) {
            ASSERT_TRUE(waitForEvidence(pid, product.path(form.settled), true)) << form.name;
        }
        std::string lines;
        for (const auto& [file, verb] : form.blockers) {
            if (verb != std::string_view("run by")) {
                EXPECT_TRUE(waitForEvidence(pid, product.path(file),
                                            verb == std::string_view("held open by")))
                    << form.name << ' ' << file;
            }
            lines += product.path(file).string() + " (" + verb + " process " + std::to_string(pid) +
                     ", " + comm + ")\n";
        }
        for (const char* mode : {"--dry-run", "-batch"}) {
            RunOptions options;
            options.args = {mode};
            const Result r = run(product.exe(), options);
            // A program that ended by itself (a JVM short of memory on a
            // loaded machine) leaves nothing to find: said as such.
            ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << form.name << " ended by itself";
            EXPECT_EQ(r.status, 1) << form.name << ' ' << mode << r;
            EXPECT_EQ(reportOf(r.out), runningReport(lines)) << form.name << ' ' << mode << r;
        }
        for (const auto& [file, verb] : form.blockers) {
            EXPECT_TRUE(product.has(file)) << form.name << ' ' << file;
        }
        process.kill();
        RunOptions options;
        options.args = {"-batch"};
        const Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 0) << form.name << r;
        EXPECT_FALSE(pathExists(product.dir())) << form.name;
    }
    if (!missing.empty()) {
        GTEST_SKIP() << missing << "(tools/setup-deps.sh test installs them)";
    }
}

// A command line alone proves nothing: a bystander who cannot even enter
// the product (mode 0700) names its files on command lines (a viewer, a
// renamed sleep, a python running code of its own, a viewer that calls
// itself python3), and root's removal goes ahead.
TEST(InUse, CommandLinesOfBystandersAreNoEvidence) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a bystander";
    }
    const struct {
        const char* name;
        std::function<std::vector<std::string>(const std::string& file)> command;
        const char* comm;
    } rows[] = {
        {"tail -F",
         [](const std::string& f) {
             return std::vector<std::string>{"tail", "-F", f};
         },
         "tail"},
        {"sleep named after the file",
         [](const std::string& f) {
             return std::vector<std::string>{"bash", "-c", "exec -a \"$0\" sleep 600", f};
         },
         "sleep"},
        {"python3 -c",
         [](const std::string& f) {
             return std::vector<std::string>{"python3", "-c", "import time; time.sleep(600)", f};
         },
         "python3"},
        {"tail calling itself python3",
         [](const std::string& f) {
             return std::vector<std::string>{"bash", "-c", "exec -a python3 tail -F \"$0\"", f};
         },
         "tail"},
        {"python3 naming the script after -W",
         [](const std::string& f) {
             return std::vector<std::string>{
                 "python3", "-W", "ignore", "-c", "import time; time.sleep(600)", f};
         },
         "python3"},
    };
    for (const auto& row : rows) {
        Product product;
        product.addFile("bin/app.py", kSleepingPython, 0755);
        product.addFile("README", "read me\n");
        ::chmod(product.dir().c_str(), 0700);
        logEverything(product);

        std::vector<std::unique_ptr<Process>> bystanders;
        for (const char* file : {"bin/app.py", "README"}) {
            RunOptions start;
            std::vector<std::string> command = row.command(product.path(file).string());
            start.args.assign(command.begin() + 1, command.end());
            start.unprivileged = true;
            start.unwrapped = true;
            const std::string program =
                firstExisting({("/usr/bin/" + command[0]).c_str(), ("/bin/" + command[0]).c_str()});
            bystanders.push_back(std::make_unique<Process>(program, start));
            ASSERT_TRUE(waitForName(bystanders.back()->id(), row.comm)) << row.name;
        }
        for (const char* mode : {"--dry-run", "-batch"}) {
            RunOptions options;
            options.args = {mode};
            const Result r = run(product.exe(), options);
            EXPECT_EQ(r.status, 0) << row.name << ' ' << mode << r;
            EXPECT_EQ(r.out.find("still running"), std::string::npos) << row.name << r;
        }
        EXPECT_FALSE(pathExists(product.dir())) << row.name;
    }
}

// While a run of the product waits at its question (holding the product's
// lock), a dry run says what the real run would: another removal is in
// progress, status 1; and it leaves no lock behind.
TEST(InUse, DryRunPredictsTheLock) {
    Product product;
    sampleProduct(product);
    Process waiting(product.exe(), {});
    waiting.readUntil("(yes/no)?: ");
    for (const char* mode : {"--dry-run", "-batch"}) {
        RunOptions options;
        options.args = {mode};
        const Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 1) << mode << r;
        EXPECT_EQ(r.out, "Severe error: Another removal of Foo is in progress.\n") << mode << r;
    }
    waiting.send("no\n");
    EXPECT_EQ(waiting.wait().status, 3);
    EXPECT_TRUE(sampleIntact(product));

    // Nothing held: a dry run and then the removal go through.
    RunOptions options;
    options.args = {"--dry-run"};
    EXPECT_EQ(run(product.exe(), options).status, 0);
    options.args = {"-batch"};
    EXPECT_EQ(run(product.exe(), options).status, 0);
    EXPECT_FALSE(pathExists(product.dir()));
}

// A program running from a directory beyond PATH_MAX: the removal reaches
// it one name at a time, and so do the checks. The dry run and the real run
// both block, and nothing is removed until it has ended.
TEST(InUse, ProgramBeyondPathMaxBlocks) {
    Product product;
    constexpr int kLevels = 20;
    constexpr std::size_t kNameLength = 250;
    std::vector<std::string> names;
    Log log;
    std::string deep = product.dir().string();
    {
        int fd = ::open(product.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < kLevels; ++i) {
            names.push_back(std::string(kNameLength, 'd') + std::to_string(i));
            ASSERT_EQ(::mkdirat(fd, names.back().c_str(), 0755), 0);
            const int next = ::openat(fd, names.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
            ASSERT_GE(fd, 0);
            deep += "/" + names.back();
            log.items.insert(log.items.begin(), {L"directory", widen(deep)});
        }
        const std::string sleep =
            readFile(fs::exists("/bin/sleep") ? "/bin/sleep" : "/usr/bin/sleep");
        const int out = ::openat(fd, "worker", O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
        ASSERT_GE(out, 0);
        ASSERT_EQ(::write(out, sleep.data(), sleep.size()), static_cast<ssize_t>(sleep.size()));
        ::close(out);
        ::close(fd);
    }
    const std::string worker = deep + "/worker";
    ASSERT_GT(worker.size(), static_cast<std::size_t>(PATH_MAX));
    log.items.insert(log.items.begin(), {L"file", widen(worker)});
    log.items.push_back({L"file", product.wide("uninstall")});
    log.items.push_back({L"file", product.wide("install.log")});
    log.items.push_back({L"directory", product.wide()});
    product.writeLog(log);

    RunOptions start;
    start.args = {"-c",
                  "import os, sys\n"
                  "for name in sys.argv[1:]:\n"
                  "    os.chdir(name)\n"
                  "os.execv('./worker', ['worker', '600'])\n"};
    start.args.insert(start.args.end(), names.begin(), names.end());
    start.cwd = product.dir().string();
    start.unwrapped = true;
    Process process(kPython, start);
    ASSERT_TRUE(waitForName(process.id(), "worker"));
    for (const char* mode : {"--dry-run", "-batch"}) {
        RunOptions options;
        options.args = {mode};
        const Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 1) << mode << r;
        EXPECT_EQ(reportOf(r.out), runningReport(worker + " (run by process " +
                                                 std::to_string(process.id()) + ", worker)\n"))
            << mode;
        EXPECT_TRUE(product.has("install.log")) << mode;
    }
    process.kill();
    RunOptions options;
    options.args = {"-batch"};
    const Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    if (pathExists(product.dir())) {
        // What a failed removal left: rm walks deep trees one name at a time.
        RunOptions remove;
        remove.args = {"-rf", product.dir().string()};
        remove.unwrapped = true;
        run(firstExisting({"/bin/rm", "/usr/bin/rm"}), remove);
        ADD_FAILURE() << "the product was not removed";
    }
}

}  // namespace
}  // namespace uninstall::test
