// SPDX-License-Identifier: MIT
// The machine-readable report (--report=FILE): written for every outcome,
// atomically, to a file or alone on standard output; every report checked
// against doc/report.schema.json.
#include <nlohmann/json.hpp>

#include "harness.h"

namespace uninstall::test {
namespace {

using nlohmann::json;
using uninstall::test::utf8;

const std::string kDone = "All components of Foo were successfully removed from your computer.\n";

// The report at `path`, after it matched the schema.
json validReport(const fs::path& path) {
    if (!pathExists(path)) {
        ADD_FAILURE() << "no report at " << path;
        return json();
    }
    EXPECT_EQ(reportSchemaErrors(path), "") << path;
    return json::parse(readFile(path));
}

// A report read from standard output: the bytes must be the document and
// nothing else (parse() refuses anything around it).
json validReportText(const std::string& text) {
    SharedDir dir;
    const fs::path path = dir.path() / "stdout.json";
    writeBytes(path, text);
    return validReport(path);
}

// A run of the product with `options` and a report file, and that report
// after it matched the schema. The report's directory is writable for an
// unprivileged run too.
struct Reported {
    Result run;
    json doc;
};
Reported runWithReport(const Product& product, RunOptions options) {
    SharedDir out;
    ::chmod(out.path().c_str(), 0777);
    const fs::path file = out.path() / "report.json";
    options.args.push_back("--report=" + file.string());
    Reported reported{run(product.exe(), options), json()};
    reported.doc = validReport(file);
    return reported;
}

void expectNoBlockers(const json& doc) {
    EXPECT_EQ(doc["blockers"]["in_use"], json::array());
    EXPECT_EQ(doc["blockers"]["unremovable"], json::array());
}

// A complete removal, reported to a file (the console unchanged) or to
// standard output (the report alone there).
TEST(Report, RemovedProductToAFileOrToStandardOutput) {
    for (const bool toStandardOutput : {false, true}) {
        Product product;
        sampleProduct(product);
        SharedDir out;
        const fs::path file = out.path() / "report.json";
        RunOptions options;
        options.args = {"-batch", toStandardOutput ? "--report=-" : "--report=" + file.string()};
        Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 0) << r;
        const json doc = toStandardOutput ? validReportText(r.out) : validReport(file);
        if (!toStandardOutput) {
            EXPECT_EQ(r.out, kDone);
        }
        EXPECT_EQ(doc["format"], 1);
        EXPECT_EQ(doc["dry_run"], false);
        EXPECT_EQ(doc["product"], "Foo");
        EXPECT_EQ(doc["log"], product.logPath().string());
        EXPECT_EQ(doc["outcome"], "removed");
        EXPECT_EQ(doc["exit_status"], 0);
        EXPECT_EQ(doc["items_logged"], 7);
        EXPECT_EQ(doc["items_removed"], 7);
        EXPECT_EQ(doc["stayed"], json::array());
        expectNoBlockers(doc);
        EXPECT_TRUE(doc["error"].is_null());
        EXPECT_FALSE(pathExists(product.dir()));
    }
}

// With the report on standard output, nothing else goes there, not even
// what the product's hook prints; standard error stays as it is.
TEST(Report, StandardOutputHoldsTheReportAlone) {
    Product product;
    Log log = sampleProduct(product);
    log.hookLibrary = widen((hooksDir() / "hook_run.so").string());
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch", "--report=-"};
    options.env["HOOK_COMMAND"] = "echo hook says hello; echo hook complains >&2";
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(validReportText(r.out)["outcome"], "removed") << r;
    EXPECT_EQ(r.err, "hook complains\n");
}

// An error before anything is removed: the report still comes, with the
// text shown; on standard output it is all there is.
TEST(Report, ErrorsAreReportedWithTheirText) {
    const struct {
        const char* name;
        std::string logBytes;  // empty: no log at all
        std::string errorStart;
        bool productKnown;
    } cases[] = {
        {"missing log", "", "Unable to read file ", false},
        {"corrupt log", "not a log", "Installation log file ", false},
    };
    for (const auto& c : cases) {
        Product product;
        product.addFile("a.txt");
        if (!c.logBytes.empty()) {
            product.writeLogBytes(c.logBytes);
        }
        RunOptions options;
        options.args = {"-batch", "--report=-"};
        Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 255) << c.name << r;
        const json doc = validReportText(r.out);
        EXPECT_EQ(doc["outcome"], "error") << c.name;
        EXPECT_EQ(doc["exit_status"], 255) << c.name;
        EXPECT_TRUE(doc["product"].is_null()) << c.name;
        EXPECT_EQ(doc["log"], product.logPath().string()) << c.name;
        EXPECT_EQ(doc["items_removed"], 0) << c.name;
        ASSERT_TRUE(doc["error"].is_string()) << c.name;
        EXPECT_EQ(doc["error"].get<std::string>().rfind(c.errorStart, 0), 0u)
            << c.name << ": " << doc["error"];
        EXPECT_TRUE(product.has("a.txt")) << c.name;
    }
}

// A logged program that runs blocks the removal: the report names the file
// and the process, by id and name.
TEST(Report, FileInUseNamesTheProcess) {
    Product product;
    product.addDir("bin");
    fs::copy_file("/bin/sleep", product.path("bin/worker"));
    ::chmod(product.path("bin/worker").c_str(), 0755);
    Log log;
    log.items = {{L"file", product.wide("bin/worker")},
                 {L"directory", product.wide("bin")},
                 {L"file", product.wide("uninstall")},
                 {L"file", product.wide("install.log")}};
    product.writeLog(log);
    RunOptions workerOptions;
    workerOptions.args = {"600"};
    Process worker(product.path("bin/worker"), workerOptions);

    RunOptions options;
    options.args = {"-batch"};
    const auto [r, doc] = runWithReport(product, options);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(doc["outcome"], "blocked");
    EXPECT_EQ(doc["exit_status"], 1);
    EXPECT_EQ(doc["items_removed"], 0);
    const json& inUse = doc["blockers"]["in_use"];
    ASSERT_EQ(inUse.size(), 1u) << doc;
    EXPECT_EQ(inUse[0]["path"], product.path("bin/worker").string());
    EXPECT_EQ(inUse[0]["processes"], json::array({json{{"pid", worker.id()}, {"name", "worker"}}}));
    EXPECT_NE(inUse[0]["reason"].get<std::string>().find("worker"), std::string::npos);
    EXPECT_EQ(doc["blockers"]["unremovable"], json::array());
    EXPECT_TRUE(product.has("bin/worker"));
}

// Items the removal would fail on, each with why, from each check that finds
// such items; in a dry run as well.
TEST(Report, UnremovableItemsWithTheirReasons) {
    enum class Found { Kind, NotWritable, UntrustedWay };
    const struct {
        const char* name;
        std::vector<std::string> args;
        Found found;
        bool dryRun;
    } cases[] = {
        {"kind", {"-batch"}, Found::Kind, false},
        {"kind, dry run", {"--dry-run"}, Found::Kind, true},
        {"not writable", {"-batch"}, Found::NotWritable, false},
        {"untrusted way", {"-batch"}, Found::UntrustedWay, false},
    };
    for (const auto& c : cases) {
        Product product;
        Log log;
        std::wstring path;
        std::string reason;
        SharedDir outside;
        if (c.found == Found::UntrustedWay) {
            // A link in a directory another user owns: that user may point
            // it anywhere, so the way through it is not followed.
            product.addDir("data");
            ASSERT_EQ(::chown(product.path("data").c_str(), kNobody, kNobody), 0);
            writeBytes(outside.path() / "f", "precious");
            fs::create_symlink(outside.path(), product.path("data/sub"));
            ASSERT_EQ(::lchown(product.path("data/sub").c_str(), kNobody, kNobody), 0);
            path = product.wide("data/sub/f");
            reason = "refused: the way to it can be changed by other users";
            log.items = {{L"file", path}, {L"file", product.wide("uninstall")}};
        } else if (c.found == Found::NotWritable) {
            // Its directory lets the user remove it, but the file itself is
            // root's and not writable for others.
            product.addDir("mine");
            ASSERT_EQ(::chown(product.path("mine").c_str(), kNobody, kNobody), 0);
            product.addFile("mine/theirs");
            path = product.wide("mine/theirs");
            reason = product.path("mine/theirs").string() + " (not writable)";
            log.items = {{L"file", path}};
        } else {
            path = L"HKLM\\Software\\Foo";
            reason =
                "HKLM\\Software\\Foo (items of kind registrykey cannot be removed on this "
                "system)";
            log.items = {{L"registrykey", path}, {L"file", product.wide("uninstall")}};
        }
        product.writeLog(log);
        RunOptions options;
        options.args = c.args;
        options.unprivileged = c.found == Found::NotWritable;
        const auto [r, doc] = runWithReport(product, options);
        EXPECT_EQ(r.status, 1) << c.name << r;
        EXPECT_EQ(doc["outcome"], "blocked") << c.name;
        EXPECT_EQ(doc["dry_run"], c.dryRun) << c.name;
        EXPECT_EQ(doc["blockers"]["unremovable"],
                  json::array({json{{"path", utf8(path)}, {"reason", reason}}}))
            << c.name;
        EXPECT_EQ(doc["blockers"]["in_use"], json::array()) << c.name;
        EXPECT_TRUE(product.has("uninstall")) << c.name;
    }
}

// A log none of whose items exists blocks as a whole: the report gives the
// text, with no item to name.
TEST(Report, NothingInstalledIsABlockedRun) {
    Product product;
    Log log;
    log.items = {{L"file", product.wide("gone")}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch", "--report=-"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 1) << r;
    const json doc = validReportText(r.out);
    EXPECT_EQ(doc["outcome"], "blocked");
    expectNoBlockers(doc);
    ASSERT_TRUE(doc["error"].is_string()) << doc;
    EXPECT_EQ(doc["error"].get<std::string>().rfind("None of the items", 0), 0u) << doc;
    EXPECT_TRUE(product.has("install.log"));
}

// A directory that is not empty stays (its entry is logged after it); the
// report says which entry kept it, counts what went, and lists the log and
// the uninstaller as kept for a retry.
TEST(Report, PartialRemovalListsWhatStayed) {
    Product product;
    product.addFile("a.txt");
    product.addFile("keep/extra");
    Log log;
    log.items = {{L"file", product.wide("a.txt")},
                 {L"directory", product.wide("keep")},
                 {L"file", product.wide("keep/extra")},
                 {L"file", product.wide("uninstall")},
                 {L"file", product.wide("install.log")}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch"};
    const auto [r, doc] = runWithReport(product, options);
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_EQ(doc["outcome"], "partial");
    EXPECT_EQ(doc["exit_status"], 2);
    EXPECT_EQ(doc["items_logged"], 5);
    EXPECT_EQ(doc["items_removed"], 2);
    ASSERT_EQ(doc["stayed"].size(), 1u) << doc;
    EXPECT_EQ(doc["stayed"][0]["path"], product.path("keep").string());
    EXPECT_NE(doc["stayed"][0]["reason"].get<std::string>().find("extra"), std::string::npos)
        << doc["stayed"][0];
    ASSERT_EQ(doc["kept"].size(), 2u) << doc;
    EXPECT_EQ(doc["kept"][0]["path"], product.path("uninstall").string());
    EXPECT_EQ(doc["kept"][1]["cause"], "retry");
    expectNoBlockers(doc);
    EXPECT_TRUE(doc["error"].is_null());
    EXPECT_TRUE(product.has("keep"));
    EXPECT_TRUE(product.has("install.log"));
}

// Memory that runs out part-way stops the removal with an error: the report
// says "partial", with the error, never "interrupted", which is a signal's
// between two items.
TEST(Report, RemovalStoppedByAnErrorIsPartialNotInterrupted) {
    // The failing allocator replaces malloc, which a sanitizer's runtime owns.
    if (std::getenv("ASAN_OPTIONS") != nullptr || std::getenv("TSAN_OPTIONS") != nullptr) {
        GTEST_SKIP() << "malloc belongs to the sanitizer's runtime";
    }
    Product product;
    sampleProduct(product);
    RunOptions options;
    // To standard output: a report file's probe would spend the one failure.
    options.args = {"-batch", "--report=-"};
    options.env["LD_PRELOAD"] = (hooksDir() / "preload_failnew.so").string();
    // The failure strikes the thread that removed a file; on one thread
    // what stays is known.
    options.oneCore = true;
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 2) << r;
    const json doc = validReportText(r.out);
    EXPECT_EQ(doc["outcome"], "partial") << doc;
    EXPECT_EQ(doc["exit_status"], 2) << doc;
    EXPECT_TRUE(doc["error"].is_string()) << doc;
    EXPECT_TRUE(product.has("a.txt"));
}

// A dry run in which nothing blocks reports what the removal would do:
// "removed", with nothing removed yet.
TEST(Report, DryRunRemovesNothing) {
    Product product;
    sampleProduct(product);
    RunOptions options;
    options.args = {"--dry-run", "--report=-"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    const json doc = validReportText(r.out);
    EXPECT_EQ(doc["dry_run"], true);
    EXPECT_EQ(doc["outcome"], "removed");
    EXPECT_EQ(doc["items_logged"], 7);
    EXPECT_EQ(doc["items_removed"], 0);
    EXPECT_TRUE(sampleIntact(product));
}

// A relative report path is the caller's: taken against the directory the
// run started in, not the executable's.
TEST(Report, RelativePathFromTheStartingDirectory) {
    Product product;
    sampleProduct(product);
    SharedDir start;
    RunOptions options;
    options.cwd = start.path().string();
    options.args = {"-batch", "--report=report.json"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(validReport(start.path() / "report.json")["outcome"], "removed");
}

// The console shows a name the locale cannot carry with '?'; the report,
// UTF-8 whatever the locale, gives it exactly (here an item of a kind that
// blocks the run, so that its name is reported).
TEST(Report, NamesTheLocaleCannotCarryAreGivenExactly) {
    Product product;
    Log log;
    log.items = {{L"registrykey", product.wide("ca\xc5\x82")},
                 {L"file", product.wide("uninstall")}};
    product.writeLog(log);
    RunOptions options;
    options.env = {{"LC_ALL", "en_US.ISO-8859-1"}};
    options.args = {"-batch"};
    const auto [r, doc] = runWithReport(product, options);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.out.find("ca? (items of kind registrykey"), std::string::npos) << r;
    ASSERT_EQ(doc["blockers"]["unremovable"].size(), 1u) << doc;
    EXPECT_EQ(doc["blockers"]["unremovable"][0]["path"], product.path("ca\xc5\x82").string());
}

// The log's 32-bit units can hold what no text can (a lone surrogate): the
// report gives U+FFFD in the path and the exact units beside it.
TEST(Report, UnitsNoTextCanCarryAreGivenOneByOne) {
    Product product;
    const std::wstring path = product.wide("x") + static_cast<wchar_t>(0xD800);
    Log log;
    log.items = {{L"file", path}, {L"file", product.wide("uninstall")}};
    product.writeLog(log);
    RunOptions options;
    options.args = {"-batch", "--report=-"};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 1) << r;
    const json doc = validReportText(r.out);
    ASSERT_EQ(doc["blockers"]["unremovable"].size(), 1u) << doc;
    const json& entry = doc["blockers"]["unremovable"][0];
    EXPECT_EQ(entry["path"], product.path("x").string() + "\xef\xbf\xbd");
    json units = json::array();
    for (wchar_t c : path) {
        units.push_back(static_cast<std::uint32_t>(c));
    }
    EXPECT_EQ(entry["path_units"], units);
    EXPECT_TRUE(entry.contains("reason_units")) << entry;
}

// --report needs a file name, and an unattended run or a dry run: anything
// else is a usage error, before the log is read, and writes no report.
TEST(Report, MisusedOptionStopsTheRun) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--report=report.json"},
         "The option --report needs -batch, --dry-run or --verify.\nTry 'uninstall --help'."},
        {{"-batch", "--report"},
         "The option --report needs a file name, as in --report=FILE.\nTry 'uninstall --help'."},
        {{"--dry-run", "--report="},
         "The option --report needs a file name, as in --report=FILE.\nTry 'uninstall --help'."},
        {{"--help", "--report"},
         "The option --report needs a file name, as in --report=FILE.\nTry 'uninstall --help'."},
    };
    for (const auto& c : cases) {
        Product product;
        sampleProduct(product);
        SharedDir start;
        RunOptions options;
        options.cwd = start.path().string();
        options.args = c.args;
        Result r = run(product.exe(), options, "yes\n");
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 255) << label << r;
        EXPECT_EQ(r.out, "Severe error: " + c.message + "\n") << label;
        EXPECT_TRUE(sampleIntact(product)) << label;
        EXPECT_TRUE(fs::is_empty(start.path())) << label;
    }
}

// A report that cannot be written is never a success. A place that cannot
// take it at all is found before anything is removed; one that fails at the
// end (its directory was part of the product, or the disk is full) turns
// the complete removal's 0 into 255. Either way standard error says why.
TEST(Report, UnwritableReportIsNoSuccess) {
    const struct {
        const char* name;
        std::string report;  // "{}" stands for the product directory
        std::string stdoutFile;
        bool removed;
        std::string reason;
    } cases[] = {
        {"no such directory", "/nonexistent/report.json", "", false, "No such file or directory"},
        {"directory removed", "{}/sub/report.json", "", true, "No such file or directory"},
        {"disk full", "-", "/dev/full", true, "No space left on device"},
    };
    for (const auto& c : cases) {
        Product product;
        sampleProduct(product);
        std::string report = c.report;
        if (report.starts_with("{}")) {
            report = product.dir().string() + report.substr(2);
        }
        RunOptions options;
        options.args = {"-batch", "--report=" + report};
        options.stdoutFile = c.stdoutFile;
        Result r = run(product.exe(), options);
        EXPECT_EQ(r.status, 255) << c.name << r;
        EXPECT_EQ(r.err, "Severe error: Cannot write the report " + report + ": " + c.reason + "\n")
            << c.name;
        EXPECT_EQ(pathExists(product.dir()), !c.removed) << c.name;
        if (!c.removed) {
            EXPECT_TRUE(sampleIntact(product)) << c.name;
            EXPECT_EQ(r.out, "") << c.name;
        }
    }
}

// The report replaces the previous one whole, and leaves no temporary file.
TEST(Report, ReplacesAnEarlierReportWhole) {
    Product product;
    sampleProduct(product);
    SharedDir out;
    const fs::path file = out.path() / "report.json";
    writeBytes(file, "earlier");
    RunOptions options;
    options.args = {"-batch", "--report=" + file.string()};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(validReport(file)["outcome"], "removed");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// The report writes only regular files. Run in a private mount namespace
// with a /dev of its own (a tmpfs with its own null device and stdout and
// stderr links), so that a fault replaces nothing of the machine's: the
// script runs the uninstaller, then says on standard error how it ended and
// what /dev/null and /dev/stdout are afterwards.
struct PrivateDevRun {
    Result run;
    bool skipped = false;
    int status = -1;
    std::string null;    // the type of /dev/null afterwards
    std::string stdout;  // the type of /dev/stdout afterwards
};
PrivateDevRun runWithPrivateDev(const Product& product, const std::string& report) {
    const std::string script =
        "mount -t tmpfs tmpfs /dev || exit 77\n"
        "mknod -m 666 /dev/null c 1 3 || exit 77\n"
        "ln -s /proc/self/fd/1 /dev/stdout && ln -s /proc/self/fd/2 /dev/stderr || exit 77\n"
        "\"$0\" \"$@\"; status=$?\n"
        "printf '\\n=%s|%s|%s\\n' \"$status\" \"$(stat -c %F /dev/null)\" "
        "\"$(stat -c %F /dev/stdout)\" >&2\n";
    RunOptions options;
    options.unwrapped = true;
    options.args = {"-m",   "--propagation", "private", "/bin/sh",           "-c",
                    script, product.exe(),   "-batch",  "--report=" + report};
    PrivateDevRun out;
    out.run = run("/usr/bin/unshare", options);
    const std::size_t mark = out.run.err.rfind("\n=");
    if (out.run.status == 77 || mark == std::string::npos) {
        out.skipped = true;
        return out;
    }
    std::istringstream fields(out.run.err.substr(mark + 2));
    std::string status;
    std::getline(fields, status, '|');
    std::getline(fields, out.null, '|');
    std::getline(fields, out.stdout);
    out.status = std::stoi(status);
    out.run.err.erase(mark);
    return out;
}

// A device is refused before anything is read or removed, and stays what it
// is; /dev/stdout and /dev/stderr are the streams, whatever stands at those
// names; nothing at them is replaced.
TEST(Report, DevicesAreRefusedAndStreamNamesAreTheStreams) {
    if (::access("/usr/bin/unshare", X_OK) != 0) {
        GTEST_SKIP() << "unshare is not installed";
    }
    const struct {
        const char* report;
        int status;
        const char* err;  // standard error before the script's line
        bool reportOnStdout;
        bool reportOnStderr;
    } cases[] = {
        {"/dev/null", 255,
         "Severe error: Cannot write the report /dev/null: it is neither a regular file nor a "
         "FIFO\n",
         false, false},
        {"/dev/stdout", 0, "", true, false},
        {"/proc/self/fd/1", 0, "", true, false},
        {"/dev/stderr", 0, nullptr, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        Product product;
        sampleProduct(product);
        PrivateDevRun r = runWithPrivateDev(product, c.report);
        if (r.skipped) {
            GTEST_SKIP() << "no private mount namespace with its own /dev: " << r.run;
        }
        EXPECT_EQ(r.status, c.status) << r.run;
        EXPECT_EQ(r.null, "character special file") << r.run;
        EXPECT_EQ(r.stdout, "symbolic link") << r.run;
        EXPECT_EQ(pathExists(product.dir()), c.status != 0) << r.run;
        if (c.status != 0) {
            EXPECT_TRUE(sampleIntact(product)) << r.run;
        }
        if (c.err != nullptr) {
            EXPECT_EQ(r.run.err, std::string(c.err)) << r.run;
        }
        if (c.reportOnStdout) {
            EXPECT_EQ(validReportText(r.run.out)["outcome"], "removed") << r.run;
        }
        if (c.reportOnStderr) {
            EXPECT_EQ(r.run.out, kDone) << r.run;
            EXPECT_EQ(validReportText(r.run.err)["outcome"], "removed") << r.run;
        }
    }
}

// A FIFO is written as a stream when a process reads it, and refused before
// anything is removed when none does; it stays a FIFO either way.
TEST(Report, FifoIsWrittenAsAStreamOrRefused) {
    for (const bool reader : {true, false}) {
        SCOPED_TRACE(reader ? "with a reader" : "without a reader");
        Product product;
        sampleProduct(product);
        SharedDir out;
        const fs::path fifo = out.path() / "report.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        const int reading = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        RunOptions options;
        options.args = {"-batch", "--report=" + fifo.string()};
        Result r = run(product.exe(), options);
        struct stat st;
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        if (reader) {
            std::string text;
            char buffer[4096];
            for (ssize_t n; (n = ::read(reading, buffer, sizeof buffer)) > 0;) {
                text.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(reading);
            EXPECT_EQ(r.status, 0) << r;
            EXPECT_EQ(r.out, kDone);
            EXPECT_EQ(validReportText(text)["outcome"], "removed");
        } else {
            EXPECT_EQ(r.status, 255) << r;
            EXPECT_EQ(r.err, "Severe error: Cannot write the report " + fifo.string() +
                                 ": no process is reading from the FIFO\n");
            EXPECT_TRUE(sampleIntact(product));
        }
    }
}

// A symbolic link is neither followed nor replaced: the run stops before
// anything is removed, the link and what it points at unchanged.
TEST(Report, SymbolicLinkIsRefused) {
    Product product;
    sampleProduct(product);
    SharedDir out;
    const fs::path target = out.path() / "canary";
    writeBytes(target, "canary\n");
    const fs::path link = out.path() / "report.json";
    fs::create_symlink(target, link);
    RunOptions options;
    options.args = {"-batch", "--report=" + link.string()};
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 255) << r;
    EXPECT_EQ(r.err, "Severe error: Cannot write the report " + link.string() +
                         ": it is a symbolic link, which the report does not follow\n");
    EXPECT_TRUE(sampleIntact(product));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(target), "canary\n");
}

// The report's directory is the one named at the start: swapped for a link
// to elsewhere during the run (here by the hook), the report still goes to
// the directory held open, and nothing is written where the link points.
TEST(Report, DirectorySwappedForALinkKeepsTheReport) {
    Product product;
    Log log = sampleProduct(product);
    log.hookLibrary = widen((hooksDir() / "hook_run.so").string());
    product.writeLog(log);
    SharedDir out;
    const fs::path reports = out.path() / "reports";
    const fs::path moved = out.path() / "reports.old";
    const fs::path elsewhere = out.path() / "elsewhere";
    fs::create_directories(reports);
    fs::create_directories(elsewhere);
    RunOptions options;
    options.args = {"-batch", "--report=" + (reports / "report.json").string()};
    options.env["HOOK_COMMAND"] = "mv '" + reports.string() + "' '" + moved.string() +
                                  "' && ln -s '" + elsewhere.string() + "' '" + reports.string() +
                                  "'";
    Result r = run(product.exe(), options);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_TRUE(fs::is_symlink(reports)) << r;
    EXPECT_EQ(validReport(moved / "report.json")["outcome"], "removed");
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace uninstall::test
