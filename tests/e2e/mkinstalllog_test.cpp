// SPDX-License-Identifier: MIT
// Products logged by mkinstalllog the ways a packager would (in place,
// relative and then moved, in a staging tree and then installed) are removed
// completely and leave nothing behind; and no walk of a product, however its
// owner changes it meanwhile, logs anything outside it.
#include <stdio.h>

#include "harness.h"

namespace uninstall::test {
namespace {

TEST(Mkinstalllog, LoggedProductIsRemovedCompletely) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    Product product;
    product.addFile("bin/hello", "#!/bin/sh\necho hello\n", 0755);
    product.addFile("share/doc/README", "readme\n");
    product.addFile("settings.conf", "greeting=hello\n");
    fs::create_symlink("bin/hello", product.path("hello"));

    RunOptions logging;
    logging.args = {"--product", "Sample App", "--language", "2", product.dir().string()};
    Result logged = run(mkinstalllogBinary(), logging);
    ASSERT_EQ(logged.status, 0) << logged;

    RunOptions dry;
    dry.args = {"--dry-run"};
    Result listed = run(product.exe(), dry);
    EXPECT_EQ(listed.status, 0) << listed;
    const std::string root = product.dir().string();
    // Every entry before its directory; the log, the uninstaller and the
    // product directory last.
    const std::string tail =
        "file " + root + "/install.log\nfile " + root + "/uninstall\ndirectory " + root + "\n";
    ASSERT_GT(listed.out.size(), tail.size()) << listed;
    EXPECT_EQ(listed.out.substr(listed.out.size() - tail.size()), tail) << listed;
    EXPECT_LT(listed.out.find("file " + root + "/share/doc/README\n"),
              listed.out.find("directory " + root + "/share/doc\n"))
        << listed;

    RunOptions batch;
    batch.args = {"-batch"};
    Result r = run(product.exe(), batch);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out,
              "All components of Sample App were successfully removed from your computer.\n");
    EXPECT_FALSE(pathExists(product.dir()));
}

// A product logged relative to itself is removed wherever it was moved to.
TEST(Mkinstalllog, RelativeLogSurvivesMovingTheProduct) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    SharedDir from;
    SharedDir to;
    const fs::path unpacked = from.path() / "app-1.0";
    fs::create_directories(unpacked / "bin");
    writeBytes(unpacked / "bin/app", "#!/bin/sh\n", 0755);
    writeBytes(unpacked / "README", "readme\n");
    fs::create_symlink("bin/app", unpacked / "app");

    RunOptions logging;
    logging.args = {"--relative", "--with-uninstaller", "--product", "App", "--language",
                    "2",          unpacked.string()};
    Result logged = run(mkinstalllogBinary(), logging);
    ASSERT_EQ(logged.status, 0) << logged;

    const fs::path moved = to.path() / "elsewhere";
    fs::rename(unpacked, moved);
    // A sibling with the old name must not be what the log points at.
    fs::create_directories(unpacked / "bin");
    writeBytes(unpacked / "bin/app", "canary\n");

    RunOptions batch;
    batch.args = {"-batch"};
    Result r = run(moved / "uninstall", batch);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "All components of App were successfully removed from your computer.\n");
    EXPECT_FALSE(pathExists(moved));
    EXPECT_EQ(readFile(unpacked / "bin/app"), "canary\n");
}

// A log made in a staging tree (a DESTDIR) removes the product once it is
// installed, and names nothing in the staging tree.
TEST(Mkinstalllog, StagingTreeLogRemovesTheInstalledProduct) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    SharedDir installed;
    SharedDir stage;
    const fs::path target = installed.path() / "foo";
    const fs::path staged = stage.path().string() + target.string();
    fs::create_directories(staged / "lib");
    writeBytes(staged / "lib/libfoo.so", "elf\n");
    writeBytes(staged / "foo.conf", "x=1\n");
    const fs::path manifest = stage.path() / "install_manifest.txt";
    writeBytes(manifest,
               (staged / "lib/libfoo.so").string() + "\n" + (staged / "foo.conf").string() + "\n");

    RunOptions logging;
    logging.args = {"--root",
                    stage.path().string(),
                    "--from-list",
                    manifest.string(),
                    "--with-uninstaller",
                    "--product",
                    "Foo",
                    "--language",
                    "2",
                    staged.string()};
    Result logged = run(mkinstalllogBinary(), logging);
    ASSERT_EQ(logged.status, 0) << logged;

    // The installation: the staged tree copied to its place.
    fs::copy(staged, target, fs::copy_options::recursive);
    RunOptions dry;
    dry.args = {"--dry-run"};
    Result listed = run(target / "uninstall", dry);
    EXPECT_EQ(listed.status, 0) << listed;
    EXPECT_EQ(listed.out.find(stage.path().string()), std::string::npos) << listed;

    RunOptions batch;
    batch.args = {"-batch"};
    Result r = run(target / "uninstall", batch);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_FALSE(pathExists(target));
    EXPECT_TRUE(pathExists(staged / "lib/libfoo.so"));
    EXPECT_TRUE(pathExists(staged / "uninstall"));
}

// A directory logged with --recursive goes with whatever the product put
// in it after installation; an excluded file is not the product's and stays,
// and so does the directory that holds it, kept for it.
TEST(Mkinstalllog, RecursiveAndExcludedEntriesAtRemoval) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    Product product;
    product.addFile("bin/tool", "#!/bin/sh\n", 0755);
    product.addDir("var/cache");
    product.addFile("etc/local.conf", "mine\n");

    RunOptions logging;
    logging.args = {"--recursive", "var/cache",  "--exclude", "local.conf",          "--product",
                    "Tool",        "--language", "2",         product.dir().string()};
    Result logged = run(mkinstalllogBinary(), logging);
    ASSERT_EQ(logged.status, 0) << logged;
    // What the product wrote while it was in use.
    product.addFile("var/cache/made/at/run.time", "data\n");

    RunOptions batch;
    batch.args = {"-batch"};
    Result r = run(product.exe(), batch);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("Kept: " + product.path("etc").string() + "\n  it holds 'local.conf'"),
              std::string::npos)
        << r;
    EXPECT_FALSE(pathExists(product.path("var")));
    EXPECT_FALSE(pathExists(product.path("bin")));
    EXPECT_EQ(readFile(product.path("etc/local.conf")), "mine\n");
}

// Every name mkinstalllog writes is one the uninstaller reads back: a file
// or product name either makes mkinstalllog refuse, naming it, or goes
// through both programs exactly (the file is removed, the report names the
// product as given). A name ending in CR (a script saved with CRLF line
// ends) would otherwise make every run refuse the log as corrupt.
TEST(Mkinstalllog, HostileNamesAreRefusedOrReadBackExactly) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    struct Case {
        const char* what;
        std::string file;     // a file of the product
        std::string product;  // --product
        bool refused;
    };
    const std::vector<Case> cases = {
        {"file name ending in CR", "data\r", "App", true},
        {"file name with CR inside", "da\rta", "App", false},
        {"file name with LF", "da\nta", "App", true},
        {"file name with leading blanks", "  data", "App", false},
        {"file name with a trailing blank", "data ", "App", true},
        {"file name with a trailing tab", "data\t", "App", true},
        {"file name with an escape sequence", "\x1b[31mred", "App", false},
        {"file name with a lone continuation byte", "da\x80ta", "App", true},
        {"file name with an encoded surrogate", "da\xed\xa0\x80ta", "App", true},
        {"file name in UTF-8", "d\xc3\xa4ta", "App", false},
        {"product name ending in CR", "data", "App\r", true},
        {"product name with CR inside", "data", "Ap\rp", false},
        {"product name with LF", "data", "Ap\np", true},
        {"product name with blanks around it", "data", "  App  ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Product product;
        product.addFile(c.file, "x\n");
        SharedDir reports;
        RunOptions logging;
        logging.args = {"--with-uninstaller", "--product", c.product,
                        "--language",         "2",         product.dir().string()};
        Result logged = run(mkinstalllogBinary(), logging);
        if (c.refused) {
            EXPECT_NE(logged.status, 0) << logged;
            EXPECT_FALSE(product.has("install.log")) << logged;
            if (c.product == "App") {
                EXPECT_NE(logged.err.find(product.path(c.file).string()), std::string::npos)
                    << logged;
            } else {
                EXPECT_NE(logged.err.find("product name"), std::string::npos) << logged;
            }
            continue;
        }
        ASSERT_EQ(logged.status, 0) << logged;
        const fs::path report = reports.path() / "report.json";
        RunOptions batch;
        batch.args = {"-batch", "--report=" + report.string()};
        Result r = run(product.exe(), batch);
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_FALSE(pathExists(product.dir())) << r;
        const std::string json = readFile(report);
        std::string quoted = "\"product\": \"";
        for (char ch : c.product) {
            quoted += ch == '\r' ? std::string("\\r") : std::string(1, ch);
        }
        EXPECT_NE(json.find(quoted + "\""), std::string::npos) << json;
    }
}

// The owner of a product subdirectory swaps it with a link to a foreign
// directory, over and over, while root logs the product. Whatever moment a
// walk meets, the foreign files never appear in the log.
TEST(Mkinstalllog, SwappingADirectoryForALinkNeverLogsItsTarget) {
    ASSERT_NE(std::string(mkinstalllogBinary()), "") << "mkinstalllog not built";
    Product product;
    SharedDir foreign;
    const fs::path canary = foreign.path() / "etc";
    fs::create_directories(canary);
    writeBytes(canary / "passwd-canary", "root:x:0:0\n");
    const fs::path var = product.path("var");
    product.addDir("var/data/cache");
    for (int i = 0; i < 20; ++i) {
        product.addFile("var/data/cache/f" + std::to_string(i));
    }
    fs::create_symlink(canary, var / "swap");
    for (const fs::path& owned : {var, var / "data", var / "data/cache"}) {
        ASSERT_EQ(::lchown(owned.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::lchown((var / "swap").c_str(), kNobody, kNobody), 0);

    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(1);
        }
        const std::string data = (var / "data").string();
        const std::string swap = (var / "swap").string();
        while (true) {
            if (::renameat2(AT_FDCWD, data.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) != 0) {
                ::_exit(2);
            }
        }
    }
    const std::string needle = utf32le(L"passwd-canary");
    constexpr int kRounds = 100;
    int leaks = 0;
    int failures = 0;
    RunOptions logging;
    logging.args = {"--language", "2", product.dir().string()};
    for (int round = 0; round < kRounds; ++round) {
        Result logged = run(mkinstalllogBinary(), logging);
        failures += logged.status != 0;
        leaks += readFile(product.logPath()).find(needle) != std::string::npos;
    }
    int status = 0;
    const bool stillSwapping = ::waitpid(swapper, &status, WNOHANG) == 0;
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, &status, 0);
    EXPECT_TRUE(stillSwapping) << "the swapper stopped early";
    EXPECT_EQ(leaks, 0);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(pathExists(canary / "passwd-canary"));
}

}  // namespace
}  // namespace uninstall::test
