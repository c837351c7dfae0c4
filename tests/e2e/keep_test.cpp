// SPDX-License-Identifier: MIT
// What a removal keeps on purpose: directories that hold a user's files
// (predicted by the dry run, no failure), the log and the uninstaller after
// a failure (so that a retry after the fix removes the rest), and nothing
// at all of a copy whose log describes another installation.
#include <nlohmann/json.hpp>

#include "harness.h"

namespace uninstall::test {
namespace {

using nlohmann::json;

const std::string kDone = "All components of Foo were successfully removed from your computer.\n";

// The report a run wrote to `path`, after it matched the schema.
json validReport(const fs::path& path) {
    EXPECT_EQ(reportSchemaErrors(path), "") << path;
    return json::parse(readFile(path));
}

// A run with a report file in a directory of its own, open to every user.
struct Reported {
    Result run;
    json doc;
};
Reported runWithReport(const fs::path& exe, RunOptions options) {
    SharedDir out;
    ::chmod(out.path().c_str(), 0777);
    const fs::path file = out.path() / "report.json";
    options.args.push_back("--report=" + file.string());
    Reported reported{run(exe, options), json()};
    reported.doc = validReport(file);
    return reported;
}

RunOptions batch() {
    RunOptions options;
    options.args = {"-batch"};
    return options;
}

RunOptions dryRun() {
    RunOptions options;
    options.args = {"--dry-run"};
    return options;
}

// A user's file in a logged directory: the dry run says what will be kept,
// the removal keeps exactly that (the file, its directory and the product
// directory above it), says so, and ends with 0, like the dry run. The
// reports of both list the same kept items.
TEST(Keep, UserFileInALoggedDirectory) {
    Product product;
    const Log log = sampleProduct(product);
    product.addFile("sub/notes.txt", "mine\n");
    const std::string dir = product.dir().string();
    const std::string kept = "Kept: " + dir + "/sub\n  it holds 'notes.txt', which the install " +
                             "log does not list\nKept: " + dir +
                             "\n  it holds 'sub', which is kept as well\n";

    Result dry = run(product.exe(), dryRun());
    EXPECT_EQ(dry.status, 0) << dry;
    EXPECT_NE(dry.out.find("Would keep: " + dir + "/sub\n  it holds 'notes.txt', which the " +
                           "install log does not list\nWould keep: " + dir +
                           "\n  it holds 'sub', which is kept as well\n"),
              std::string::npos)
        << dry;
    const auto [dryReported, dryDoc] = runWithReport(product.exe(), dryRun());
    EXPECT_EQ(dryReported.status, 0) << dryReported;
    ASSERT_EQ(dryDoc["kept"].size(), 2u) << dryDoc;
    EXPECT_TRUE(sampleIntact(product));

    const auto [r, doc] = runWithReport(product.exe(), batch());
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Warning: " + kept + kDone);
    EXPECT_EQ(readFile(product.path("sub/notes.txt")), "mine\n");
    for (const char* gone : {"a.txt", "sub/b.txt", "sub/link", "uninstall", "install.log"}) {
        EXPECT_FALSE(product.has(gone)) << gone;
    }
    EXPECT_EQ(doc["outcome"], "removed");
    EXPECT_EQ(doc["stayed"], json::array());
    EXPECT_EQ(doc["items_logged"], log.items.size());
    EXPECT_EQ(doc["items_removed"], log.items.size() - 2);
    ASSERT_EQ(doc["kept"].size(), 2u) << doc;
    EXPECT_EQ(doc["kept"][0]["path"], dir + "/sub");
    EXPECT_EQ(doc["kept"][0]["cause"], "holds_entries");
    EXPECT_EQ(doc["kept"][1]["path"], dir);
    EXPECT_EQ(doc["kept"], dryDoc["kept"]);
}

// A directory that holds a logged item which failed stays as a failure of
// its own, never as "kept": kept is only what the user made or the removal
// chose to keep.
TEST(Keep, ADirectoryHoldingAFailedItemIsAFailure) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to an unprivileged account";
    }
    Product product;
    ASSERT_EQ(::chown(product.dir().c_str(), kNobody, kNobody), 0);
    product.addFile("d/tree/locked/f");
    product.addFile("d/x");
    Log log;
    log.items = {{L"recursivedirectory", product.wide("d/tree")},
                 {L"file", product.wide("d/x")},
                 {L"directory", product.wide("d")}};
    product.writeLog(log);
    for (const auto& entry : fs::recursive_directory_iterator(product.dir())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    // A tree the running user (uid 65534) cannot empty, which no check
    // predicts: the logged tree stays, and so does its directory.
    ::chmod(product.path("d/tree/locked").c_str(), 0555);
    RunOptions options = batch();
    options.unprivileged = true;
    Result r = run(product.exe(), options);
    ::chmod(product.path("d/tree/locked").c_str(), 0755);
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_TRUE(product.has("d/tree"));
    EXPECT_FALSE(product.has("d/x"));
    EXPECT_NE(r.out.find("Unable to delete directory " + product.path("d").string()),
              std::string::npos)
        << r;
    EXPECT_EQ(r.out.find("Kept: " + product.path("d").string()), std::string::npos) << r;
}

// A failure part-way keeps the log and the uninstaller for a retry (exit 2,
// both listed as kept); once the cause is fixed, the same uninstaller
// removes the rest and ends with 0. The failing item is a tree the running
// user (uid 65534) cannot empty, which no check predicts.
TEST(Keep, AFailureLeavesAWayToRetry) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to an unprivileged account";
    }
    Product product;
    ASSERT_EQ(::chown(product.dir().c_str(), kNobody, kNobody), 0);
    product.addFile("a.txt");
    product.addFile("data/locked/f");
    product.addFile("z.txt");
    Log log;
    log.items = {
        {L"file", product.wide("a.txt")},       {L"recursivedirectory", product.wide("data")},
        {L"file", product.wide("z.txt")},       {L"file", product.wide("uninstall")},
        {L"file", product.wide("install.log")}, {L"directory", product.wide()}};
    product.writeLog(log);
    for (const auto& entry : fs::recursive_directory_iterator(product.dir())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ::chmod(product.path("data/locked").c_str(), 0555);
    RunOptions options = batch();
    options.unprivileged = true;
    const std::string dir = product.dir().string();

    const auto [first, doc] = runWithReport(product.exe(), options);
    EXPECT_EQ(first.status, 2) << first;
    EXPECT_EQ(first.out.rfind("Severe error: Unable to delete directory " + dir + "/data\n", 0), 0u)
        << first;
    EXPECT_NE(first.out.find("Warning: Kept: " + dir + "/uninstall\n  kept for a retry: run the " +
                             "uninstaller again once the items above can go\nKept: " + dir +
                             "/install.log\n  kept for a retry"),
              std::string::npos)
        << first;
    EXPECT_FALSE(product.has("a.txt"));
    EXPECT_FALSE(product.has("z.txt"));
    EXPECT_TRUE(product.has("uninstall"));
    EXPECT_TRUE(product.has("install.log"));
    EXPECT_EQ(doc["outcome"], "partial");
    ASSERT_EQ(doc["kept"].size(), 2u) << doc;
    EXPECT_EQ(doc["kept"][0]["cause"], "retry");
    EXPECT_EQ(doc["kept"][1]["path"], dir + "/install.log");
    // The product directory holds what a retry needs, and the tree that
    // failed: it stays as a failure.
    ASSERT_EQ(doc["stayed"].size(), 2u) << doc;
    EXPECT_EQ(doc["stayed"][1]["path"], dir);

    ::chmod(product.path("data/locked").c_str(), 0755);
    Result retry = run(product.exe(), options);
    EXPECT_EQ(retry.status, 0) << retry;
    EXPECT_EQ(retry.out, kDone);
    EXPECT_FALSE(pathExists(product.dir()));
}

// A product of many directories goes on every core the machine has, and
// what is kept is said in log order all the same: the directories holding a
// user's file, in the order the log lists them, then the product
// directory; the dry run predicts it.
TEST(Keep, ManyDirectoriesAreKeptInLogOrder) {
    Product product;
    Log log;
    constexpr int kDirectories = 12;
    constexpr int kFiles = 100;
    std::string kept;
    for (int d = 0; d < kDirectories; ++d) {
        const std::string directory = "d" + std::to_string(d);
        for (int f = 0; f < kFiles; ++f) {
            const std::string file = directory + "/f" + std::to_string(f);
            product.addFile(file);
            log.items.push_back({L"file", product.wide(file)});
        }
        log.items.push_back({L"directory", product.wide(directory)});
        if (d % 4 == 2) {
            product.addFile(directory + "/mine");
            kept += (kept.empty() ? "Kept: " : "\nKept: ") + product.path(directory).string() +
                    "\n  it holds 'mine', which the install log does not list";
        }
    }
    for (const char* own : {"uninstall", "install.log"}) {
        log.items.push_back({L"file", product.wide(own)});
    }
    log.items.push_back({L"directory", product.wide()});
    product.writeLog(log);
    // The product directory names the first kept entry in byte order.
    kept += "\nKept: " + product.dir().string() + "\n  it holds 'd10', which is kept as well\n";

    Result dry = run(product.exe(), dryRun());
    EXPECT_EQ(dry.status, 0) << dry;
    const auto [r, doc] = runWithReport(product.exe(), batch());
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Warning: " + kept + kDone);
    ASSERT_EQ(doc["kept"].size(), 4u) << doc;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc["kept"][i]["path"], product.path("d" + std::to_string(i * 4 + 2)).string());
    }
    EXPECT_EQ(doc["items_removed"], kDirectories * kFiles + kDirectories - 3 + 2);
    EXPECT_FALSE(product.has("d0"));
    EXPECT_TRUE(product.has("d6/mine"));
}

// A copy of a product whose log names absolute paths would remove the
// original: the copy refuses before anything is removed (exit 1, dry run
// too) and says where the installation it describes is. A product reached
// through a symbolic link is no copy, and a relative log moves freely.
TEST(Keep, ACopyIsNotTheOriginal) {
    Product original;
    sampleProduct(original);
    SharedDir elsewhere;
    const fs::path copy = elsewhere.path() / "copy";
    fs::copy(original.dir(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string refusal = "Severe error: This install log describes the installation in " +
                                original.dir().string() + ":\nit lists itself as " +
                                original.dir().string() +
                                "/install.log. Nothing was removed here;\nrun the uninstaller of "
                                "that installation instead.\n";

    for (const RunOptions& options : {batch(), dryRun()}) {
        const auto [r, doc] = runWithReport(copy / "uninstall", options);
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.out, refusal);
        EXPECT_EQ(doc["outcome"], "blocked");
        EXPECT_EQ(doc["error"],
                  refusal.substr(std::string("Severe error: ").size(), refusal.size() - 15));
    }
    EXPECT_TRUE(sampleIntact(original));
    EXPECT_TRUE(pathExists(copy / "a.txt"));

    // The same product through a link to its directory.
    const fs::path link = elsewhere.path() / "link";
    fs::create_directory_symlink(original.dir(), link);
    Product linked;
    linked.addFile("a.txt");
    Log log;
    log.items = {{L"file", widen((link / "a.txt").string())},
                 {L"file", widen((link / "uninstall").string())},
                 {L"file", widen((link / "install.log").string())}};
    fs::remove_all(original.dir() / "sub");
    fs::remove(original.dir() / "a.txt");
    original.addFile("a.txt");
    original.writeLog(log);
    Result through = run(link / "uninstall", batch());
    EXPECT_EQ(through.status, 0) << through;
    EXPECT_FALSE(original.has("install.log"));
}

// A log written with --relative describes wherever it lies: its copy is
// removed, the original stays.
TEST(Keep, ARelativeLogMovesFreely) {
    if (std::string(mkinstalllogBinary()).empty()) {
        GTEST_SKIP() << "mkinstalllog is not built";
    }
    Product original;
    original.addFile("a.txt");
    original.addFile("lib/b.txt");
    RunOptions make;
    make.args = {"--relative", "--product", "Foo", "--language", "2", original.dir().string()};
    make.unwrapped = true;
    Result made = run(mkinstalllogBinary(), make);
    ASSERT_EQ(made.status, 0) << made;
    SharedDir elsewhere;
    const fs::path copy = elsewhere.path() / "copy";
    fs::copy(original.dir(), copy, fs::copy_options::recursive);
    Result r = run(copy / "uninstall", batch());
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_FALSE(pathExists(copy / "a.txt"));
    EXPECT_TRUE(original.has("a.txt"));
    EXPECT_TRUE(original.has("install.log"));
}

}  // namespace
}  // namespace uninstall::test
