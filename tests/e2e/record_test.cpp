// SPDX-License-Identifier: MIT
// The content record mkinstalllog writes beside the log: what changed since
// the installation is kept (unless --purge), the dry run and --verify say
// so beforehand, and a record that is missing, corrupt or not to be trusted
// is said to be so and changes nothing.
#include <sys/stat.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "harness.h"

namespace uninstall::test {
namespace {

using nlohmann::json;

const std::string kDone = "All components of Foo were successfully removed from your computer.\n";
const std::string kChanged = "changed since it was installed";
const std::string kConfigChanged = "a configuration file, changed since it was installed";
const std::string kReplaced = "replaced by another type of file since it was installed";

RunOptions withArgs(std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    return options;
}

// A product logged by mkinstalllog, configuration files marked: a program,
// a link to it, two configuration files and a data file.
void makeProduct(const Product& product, std::vector<std::string> extra = {}) {
    product.addFile("bin/tool", "#!/bin/sh\necho tool\n", 0755);
    fs::create_symlink("tool", product.path("bin/link"));
    product.addFile("etc/app.conf", "a=1\n");
    product.addFile("etc/other.conf", "b=2\n");
    product.addFile("share/data", "data\n");
    RunOptions logging = withArgs({"--product", "Foo", "--language", "2", "--config", "*.conf"});
    logging.args.insert(logging.args.end(), extra.begin(), extra.end());
    logging.args.push_back(product.dir().string());
    const Result logged = run(mkinstalllogBinary(), logging);
    ASSERT_EQ(logged.status, 0) << logged;
}

// The report a run wrote, after it matched the schema.
json runWithReport(const fs::path& exe, RunOptions options, Result& result) {
    SharedDir out;
    const fs::path file = out.path() / "report.json";
    options.args.push_back("--report=" + file.string());
    result = run(exe, options);
    EXPECT_EQ(reportSchemaErrors(file), "") << result;
    return json::parse(readFile(file));
}

// A change made after the installation, and what it makes of the item.
struct Change {
    const char* name;
    const char* path;  // the item that changes, relative to the product
    std::function<void(const Product&)> make;
    std::string reason;  // empty: nothing differs
    const char* difference;
};

const Change kChanges[] = {
    {"content edited", "share/data",
     [](const Product& p) { writeBytes(p.path("share/data"), "data, edited\n"); }, kChanged,
     "changed"},
    {"same size, other bytes", "share/data",
     [](const Product& p) { writeBytes(p.path("share/data"), "DATA\n"); }, kChanged, "changed"},
    {"file replaced by a link", "share/data",
     [](const Product& p) {
         fs::remove(p.path("share/data"));
         fs::create_symlink("../bin/tool", p.path("share/data"));
     },
     kReplaced, "replaced"},
    {"file replaced by a directory", "share/data",
     [](const Product& p) {
         fs::remove(p.path("share/data"));
         fs::create_directory(p.path("share/data"));
     },
     kReplaced, "replaced"},
    {"link retargeted", "bin/link",
     [](const Product& p) {
         fs::remove(p.path("bin/link"));
         fs::create_symlink("../share/data", p.path("bin/link"));
     },
     kChanged, "changed"},
    {"configuration file edited", "etc/app.conf",
     [](const Product& p) { writeBytes(p.path("etc/app.conf"), "a=2\n"); }, kConfigChanged,
     "changed"},
    {"configuration file unchanged", "etc/app.conf", [](const Product&) {}, "", nullptr},
};

// What a run that keeps `path` (relative, one directory deep) says of it
// under `heading`: the item, its directory and the product directory.
std::string keptLines(const Product& product, const std::string& heading, const std::string& path,
                      const std::string& reason) {
    const std::string root = product.dir().string();
    const std::string directory = path.substr(0, path.find('/'));
    const std::string name = path.substr(path.find('/') + 1);
    return heading + root + "/" + path + "\n  " + reason + "\n" + heading + root + "/" + directory +
           "\n  it holds '" + name + "', which is kept as well\n" + heading + root +
           "\n  it holds '" + directory + "', which is kept as well\n";
}

// Each change against the default run (the changed item and the
// directories holding it stay, exit 0, as the dry run predicts) and
// --purge (everything goes); and --verify on each, which removes nothing.
TEST(Record, ChangesSinceTheInstallation) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        const bool differs = !change.reason.empty();

        Product verified;
        makeProduct(verified);
        change.make(verified);
        Result verify;
        const json report = runWithReport(verified.exe(), withArgs({"--verify"}), verify);
        if (differs) {
            EXPECT_EQ(verify.status, 1) << verify;
            EXPECT_EQ(verify.out, "Differs: " + verified.path(change.path).string() + "\n  " +
                                      change.reason +
                                      "\nLogged items that differ from the content record: 1.\n");
            ASSERT_EQ(report["differences"].size(), 1u) << report;
            EXPECT_EQ(report["differences"][0]["difference"], change.difference);
            EXPECT_EQ(report["differences"][0]["config"],
                      change.path == std::string("etc/app.conf"));
            EXPECT_EQ(report["outcome"], "differs");
        } else {
            EXPECT_EQ(verify.status, 0) << verify;
            EXPECT_EQ(verify.out, "Every logged item matches the content record.\n");
            EXPECT_EQ(report["outcome"], "verified");
        }
        EXPECT_EQ(report["record"]["state"], "used");
        EXPECT_TRUE(verified.has("install.log.record"));
        EXPECT_TRUE(verified.has("bin/tool"));

        Product kept;
        makeProduct(kept);
        change.make(kept);
        const Result dry = run(kept.exe(), withArgs({"--dry-run"}));
        EXPECT_EQ(dry.status, 0) << dry;
        Result removal;
        const json doc = runWithReport(kept.exe(), withArgs({"-batch"}), removal);
        EXPECT_EQ(removal.status, 0) << removal;
        EXPECT_TRUE(kept.has("bin/tool") == false);
        if (differs) {
            EXPECT_NE(dry.out.find(keptLines(kept, "Would keep: ", change.path, change.reason)),
                      std::string::npos)
                << dry;
            EXPECT_EQ(removal.out,
                      "Warning: " + keptLines(kept, "Kept: ", change.path, change.reason) + kDone);
            EXPECT_TRUE(kept.has(change.path));
            ASSERT_EQ(doc["kept"].size(), 3u) << doc;
            EXPECT_EQ(doc["kept"][0]["cause"], "changed");
            EXPECT_EQ(doc["kept"][1]["cause"], "holds_entries");
        } else {
            EXPECT_EQ(dry.out.find("Would keep"), std::string::npos) << dry;
            EXPECT_EQ(removal.out, kDone);
            EXPECT_FALSE(pathExists(kept.dir()));
        }

        Product purged;
        makeProduct(purged);
        change.make(purged);
        const Result purge = run(purged.exe(), withArgs({"-batch", "--purge"}));
        EXPECT_EQ(purge.status, 0) << purge;
        EXPECT_EQ(purge.out, kDone);
        EXPECT_FALSE(pathExists(purged.dir()));
    }
}

// A record that is not there, cannot be read as one, does not match the
// log or (for root) can be changed by another user is said so, and the run
// goes on as without it: the changed file goes. --verify has nothing to
// compare with and ends with 1.
TEST(Record, AnUnusableRecordIsTreatedAsAbsent) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    struct Case {
        const char* name;
        std::function<void(const Product&)> spoil;
        std::string reason;  // empty: no record at all
        bool rootOnly = false;
    };
    const auto replaceLine = [](const Product& p, const std::string& from, const std::string& to) {
        std::string text = readFile(p.path("install.log.record"));
        text.replace(text.find(from), from.size(), to);
        writeBytes(p.path("install.log.record"), text);
    };
    const Case cases[] = {
        {"absent", [](const Product& p) { fs::remove(p.path("install.log.record")); }, ""},
        {"malformed line", [&](const Product& p) { replaceLine(p, "file - 5 ", "file - five "); },
         "line 8 is not a record line"},
        {"an item missing",
         [&](const Product& p) {
             std::string text = readFile(p.path("install.log.record"));
             const std::size_t line = text.find("file - 5 ");
             text.erase(line, text.find('\n', line) + 1 - line);
             writeBytes(p.path("install.log.record"), text);
         },
         "it does not match the install log at line 8"},
        {"another version", [&](const Product& p) { replaceLine(p, "record 1\n", "record 2\n"); },
         "its first line is not the signature of a content record"},
        {"a FIFO",
         [](const Product& p) {
             fs::remove(p.path("install.log.record"));
             ASSERT_EQ(::mkfifo(p.path("install.log.record").c_str(), 0644), 0);
         },
         "it is not a regular file"},
        {"another user's",
         [](const Product& p) {
             ASSERT_EQ(::chown(p.path("install.log.record").c_str(), kNobody, kNobody), 0);
         },
         "it can be changed by other users", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0) {
            continue;
        }
        Product product;
        makeProduct(product);
        writeBytes(product.path("share/data"), "edited\n");
        c.spoil(product);
        const std::string recordPath = product.path("install.log.record").string();
        const std::string notUsed =
            "Warning: The content record " + recordPath + " is not used:\n" + c.reason + "\n";

        const Result verify = run(product.exe(), withArgs({"--verify"}));
        EXPECT_EQ(verify.status, 1) << verify;
        EXPECT_EQ(verify.out, c.reason.empty()
                                  ? "Warning: There is no content record " + recordPath +
                                        ":\nnothing to compare the installation with.\n"
                                  : notUsed);

        const Result removal = run(product.exe(), withArgs({"-batch"}));
        if (c.reason.empty()) {
            EXPECT_EQ(removal.out, kDone);
        } else {
            EXPECT_EQ(removal.out, notUsed +
                                       "Files changed since the installation cannot be told "
                                       "apart: they are removed.\n" +
                                       kDone);
        }
        EXPECT_EQ(removal.status, 0) << removal;
        EXPECT_FALSE(pathExists(product.dir()));
    }
}

// A failure part-way keeps the record with the log and the uninstaller, so
// that the retry still keeps what changed; once the cause is fixed, it
// removes the rest.
TEST(Record, ARetryStillKeepsWhatChanged) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to an unprivileged account";
    }
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    Product product;
    product.addFile("data/locked/f");
    makeProduct(product, {"--recursive", "data"});
    writeBytes(product.path("etc/app.conf"), "a=2\n");
    ASSERT_EQ(::chown(product.dir().c_str(), kNobody, kNobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(product.dir())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ::chmod(product.path("data/locked").c_str(), 0555);
    RunOptions options = withArgs({"-batch"});
    options.unprivileged = true;

    const Result first = run(product.exe(), options);
    EXPECT_EQ(first.status, 2) << first;
    for (const char* stays : {"install.log", "install.log.record", "uninstall", "etc/app.conf"}) {
        EXPECT_TRUE(product.has(stays)) << stays;
    }
    EXPECT_FALSE(product.has("etc/other.conf"));

    ::chmod(product.path("data/locked").c_str(), 0755);
    const Result retry = run(product.exe(), options);
    EXPECT_EQ(retry.status, 0) << retry;
    EXPECT_EQ(retry.out,
              "Warning: " + keptLines(product, "Kept: ", "etc/app.conf", kConfigChanged) + kDone);
    EXPECT_EQ(readFile(product.path("etc/app.conf")), "a=2\n");
    EXPECT_FALSE(product.has("install.log.record"));
}

// A log written without a record (--no-record, or by an older
// mkinstalllog) lists no record and is removed exactly as before: a
// changed file goes like the others, without a word.
TEST(Record, WithoutARecordNothingChanges) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    Product without;
    makeProduct(without, {"--no-record"});
    EXPECT_FALSE(without.has("install.log.record"));
    const std::string root = without.dir().string();
    const std::string log = readFile(without.logPath());
    const std::string record = utf32le(L"file " + widen(root) + L"/install.log.record\n");
    EXPECT_EQ(log.find(record), std::string::npos);

    writeBytes(without.path("share/data"), "edited\n");
    const Result removal = run(without.exe(), withArgs({"-batch"}));
    EXPECT_EQ(removal.status, 0) << removal;
    EXPECT_EQ(removal.out, kDone);
    EXPECT_FALSE(pathExists(without.dir()));
}

// --relative, --root and --from-list record the same content, each path as
// its log spells it; the record lists the log's items one for one.
TEST(Record, EveryWayOfLoggingRecordsTheSame) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    Product relative;
    makeProduct(relative, {"--relative"});
    const std::string text = readFile(relative.path("install.log.record"));
    const std::string conf = "fe3209d6d4f51935b391288a43df48d9ddece1a992597ae53387ca16611a9179";
    const std::string tool = "bf664cf84f00f6ed76164c8457fdeaf8e4dee547226e9ffcf8274e2d2246fed9";
    EXPECT_EQ(text,
              "uninstall content record 1\n"
              "link - tool bin/link\n"
              "file - 20 " +
                  tool +
                  " bin/tool\n"
                  "directory - bin\n"
                  "file config 4 " +
                  conf +
                  " etc/app.conf\n"
                  "file config 4 9bc63f3e495030aa3f5f79539e766bf76251cf19dde377a844e5f4f5d1a14bb8"
                  " etc/other.conf\n"
                  "directory - etc\n"
                  "file - 5 6667b2d1aab6a00caa5aee5af8ad9f1465e567abf1c209d15727d57b3e8f6e5f "
                  "share/data\n"
                  "directory - share\n"
                  "own - install.log.record\nown - install.log\nown - uninstall\n"
                  "directory - .\n");

    // A staged tree and a list of what was installed: the same lines, with
    // the installed paths.
    SharedDir stage;
    const fs::path installed = stage.path() / "opt" / "foo";
    fs::create_directories(installed / "bin");
    writeBytes(installed / "bin" / "tool", "#!/bin/sh\necho tool\n", 0755);
    writeBytes(installed / "app.conf", "a=1\n");
    const fs::path list = stage.path() / "list.txt";
    writeBytes(list, "/opt/foo/bin/tool\n/opt/foo/app.conf\n");
    const Result staged =
        run(mkinstalllogBinary(),
            withArgs({"--root", stage.path().string(), "--from-list", list.string(), "--config",
                      "app.conf", std::string("--with-uninstaller=") + uninstallBinary(),
                      installed.string()}));
    ASSERT_EQ(staged.status, 0) << staged;
    EXPECT_EQ(readFile(installed / "install.log.record"),
              "uninstall content record 1\n"
              "file config 4 " +
                  conf +
                  " /opt/foo/app.conf\n"
                  "file - 20 " +
                  tool +
                  " /opt/foo/bin/tool\n"
                  "directory - /opt/foo/bin\n"
                  "own - /opt/foo/install.log.record\nown - /opt/foo/install.log\n"
                  "own - /opt/foo/uninstall\ndirectory - /opt/foo\n");
}

}  // namespace
}  // namespace uninstall::test
