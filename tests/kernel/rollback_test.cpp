// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/logger.h"
#include "kernel/rollback.h"
#include "toolkit.h"
#include "util/exception.h"
#include "util/language.h"
#include "util/unix/xstring_md.h"

namespace uninstall {
namespace {

using test::makeDirectory;
using test::makeLink;
using test::pathExists;
using test::TempDir;
using test::widen;
using test::writeFile;

// The reason line under a failure: the system's words for `error`, or the
// first entry that keeps a directory.
std::wstring because(int error) {
    // strerror is asked at run time, so the expected words follow the C library in use. The two
    // leading spaces and the closing CR LF make this a complete line that can be appended directly
    // to a headline.
    return L"  " + widen(std::strerror(error)) + L"\r\n";
}
// The entry is given relative to the directory it keeps: for p holding p/a the text names 'a', not
// the whole path.
std::wstring keptBy(const std::string& entry) {
    return L"  directory not empty: first remaining entry '" + widen(entry) + L"'\r\n";
}

// Headline and reason form the complete block for one failed item. Blocks end in CR LF, so a test
// with several failures joins them with + in log order.
std::wstring fileFailure(const std::string& path, const std::wstring& reason) {
    return L"Unable to delete file " + widen(path) + L"\r\n" + reason;
}
std::wstring directoryFailure(const std::string& path, const std::wstring& reason) {
    return L"Unable to delete directory " + widen(path) + L"\r\n" + reason;
}

// Each test gets a fresh directory p and an empty Logger. Tests use paths inside dir but outside p
// for things that the rollback must leave alone, such as link targets.
class RollbackTest : public ::testing::Test {
  protected:
    // English has to be selected before a rollback runs, because the headlines and the "directory
    // not empty" reason are compared word for word.
    void SetUp() override {
        selectLanguage(lang::English);
        makeDirectory(p);
    }

    // Call order is log order, and the rollback works from the front, so a directory has to be
    // added after its content to be empty when its turn comes.
    void add(int kind, const std::string& path) { logger.addItem(kind, widen(path), 1); }

    TempDir dir;
    // Members are initialised in declaration order and this one is built from dir, so dir has to
    // stay declared above it.
    std::string p = dir / "p";
    Logger logger{L"Product", nullptr};
};

TEST_F(RollbackTest, RemovesFilesThenTheirDirectory) {
    writeFile(p + "/a", "a");
    add(KindFile, p + "/a");
    add(KindDirectory, p);
    EXPECT_EQ(logger.rollback(), std::nullopt);
    EXPECT_EQ(logger.getItemCount(), 0);
    EXPECT_FALSE(pathExists(p));
    EXPECT_EQ(logger.getProductName(), L"Product");
}

TEST_F(RollbackTest, WrongOrderLeavesTheDirectory) {
    writeFile(p + "/a", "a");
    add(KindDirectory, p);
    add(KindFile, p + "/a");
    // The directory is tried while a is still in it and is not tried again once a has gone. The
    // failed item leaves the list all the same, hence a count of 0.
    EXPECT_EQ(logger.rollback(), directoryFailure(p, keptBy("a")));
    EXPECT_EQ(logger.getItemCount(), 0);
    EXPECT_TRUE(pathExists(p));
    EXPECT_FALSE(pathExists(p + "/a"));
}

TEST_F(RollbackTest, MissingItemsCountAsRemoved) {
    writeFile(p + "/plain", "x");
    add(KindFile, p + "/gone");
    add(KindDirectory, p + "/gone-dir");
    add(KindRecursiveDirectory, p + "/gone-tree");
    // A path through a regular file: nothing can be there.
    add(KindFile, p + "/plain/x");
    // A missing name gives ENOENT and a name below the regular file "plain" gives ENOTDIR; both
    // mean that nothing is there, so neither produces a failure text.
    EXPECT_EQ(logger.rollback(), std::nullopt);
    EXPECT_EQ(logger.getItemCount(), 0);
}

TEST_F(RollbackTest, RecursiveDirectoryGoesWithItsContent) {
    makeDirectory(p + "/sub");
    makeDirectory(p + "/sub/deeper");
    writeFile(p + "/sub/deeper/f", "f");
    writeFile(p + "/g", "g");
    // One item stands for the whole tree: sub, sub/deeper and the two files are not logged
    // themselves.
    add(KindRecursiveDirectory, p);
    EXPECT_EQ(logger.rollback(), std::nullopt);
    EXPECT_FALSE(pathExists(p));
}

TEST_F(RollbackTest, FileItemNamingAnEmptyDirectoryRemovesIt) {
    makeDirectory(p + "/empty");
    add(KindFile, p + "/empty");
    EXPECT_EQ(logger.rollback(), std::nullopt);
    EXPECT_FALSE(pathExists(p + "/empty"));
}

TEST_F(RollbackTest, FailuresAreJoinedInOrderWithTheLoggedPath) {
    makeDirectory(p + "/full");
    writeFile(p + "/full/x", "x");
    // The path logged below runs through tree/.., which the system resolves only if tree exists.
    makeDirectory(p + "/tree");
    // The logged, unnormalised text appears in the message.
    const std::string logged = p + "/./tree/../full";
    add(KindDirectory, logged);
    add(KindFile, p + "/full");  // a non-empty directory logged as a file
    writeFile(p + "/regular", "r");
    add(KindRecursiveDirectory, p + "/regular");  // not a directory
    // The headline follows the logged kind, not what is on disk: p/full fails once as a directory
    // and once as a file. The first block repeats the logged spelling with its dots, although it
    // names the same directory.
    EXPECT_EQ(logger.rollback(), directoryFailure(logged, keptBy("x")) +
                                     fileFailure(p + "/full", keptBy("x")) +
                                     directoryFailure(p + "/regular", because(ENOTDIR)));
    EXPECT_EQ(logger.getItemCount(), 0);
    EXPECT_TRUE(pathExists(p + "/full/x"));
    EXPECT_TRUE(pathExists(p + "/regular"));
}

TEST_F(RollbackTest, UnsupportedKindsStopTheRollback) {
    for (int kind : {KindRegistryKey, KindNtService, KindPathEntry}) {
        writeFile(p + "/a", "a");
        writeFile(p + "/b", "b");
        // The round before leaves its unsupported item and b in the list; without this they would
        // come ahead of the new items.
        logger.clearItems();
        add(KindFile, p + "/a");
        // Placed between two files, this item shows both sides of the stop: a is gone by then, b
        // has not been reached.
        logger.addItem(kind, L"K", 1);
        add(KindFile, p + "/b");
        try {
            logger.rollback();
            ADD_FAILURE() << "no assertion for kind " << kind;
        } catch (const AssertionFailedError& e) {
            // The whole text is compared, so a change to the file name or number in the assertion
            // has to be repeated here.
            EXPECT_STREQ(e.getMessage(), L"ASSERT: file src/kernel/logger, line 550") << kind;
        }
        EXPECT_FALSE(pathExists(p + "/a")) << kind;
        EXPECT_TRUE(pathExists(p + "/b")) << kind;
        // Of three items only a was finished and dropped. The item that raised the assertion stays
        // at the front, with b behind it. This is an ASSERT because the lines below index both
        // entries.
        ASSERT_EQ(logger.getItemCount(), 2) << kind;
        EXPECT_EQ(logger.getItems()[0].kind, kind);
        EXPECT_EQ(logger.getItems()[0].path, L"K");
        EXPECT_EQ(logger.getItems()[1].path, widen(p + "/b"));
    }
}

TEST_F(RollbackTest, InterruptedRollbackKeepsItsFailureText) {
    writeFile(p + "/x", "x");
    add(KindDirectory, p);  // not empty: fails
    // The exception takes away the return value, so the failure already collected for p can be
    // fetched only through takeFailureText.
    logger.addItem(KindRegistryKey, L"K", 1);
    EXPECT_THROW(logger.rollback(), AssertionFailedError);
    EXPECT_EQ(logger.takeFailureText(), directoryFailure(p, keptBy("x")));
    EXPECT_EQ(logger.takeFailureText(), std::nullopt);  // moved out

    // A later rollback starts with a text of its own.
    logger.clearItems();
    add(KindFile, p + "/x");
    EXPECT_EQ(logger.rollback(), std::nullopt);
    EXPECT_EQ(logger.takeFailureText(), std::nullopt);
}

// Writes each overridden call with its arguments as one line, so that a single vector comparison
// checks the order of the calls as well as their values.
class RecordingSink : public ProgressSink {
  public:
    void setTotal(std::int64_t total, int unused) override {
        calls.push_back(L"total " + std::to_wstring(total) + L" " + std::to_wstring(unused));
    }
    void beginStep(int a, int b, std::wstring_view path) override {
        calls.push_back(L"begin " + std::to_wstring(a) + L" " + std::to_wstring(b) + L" " +
                        std::wstring(path));
    }
    void endStep(int a, int b) override {
        calls.push_back(L"end " + std::to_wstring(a) + L" " + std::to_wstring(b));
    }
    std::vector<std::wstring> calls;
};

TEST_F(RollbackTest, ReportsProgress) {
    writeFile(p + "/a", "a");
    add(KindFile, p + "/a");
    add(KindFile, p + "/missing");
    add(KindDirectory, p);
    RecordingSink sink;
    EXPECT_EQ(logger.rollback(&sink), std::nullopt);
    const std::wstring w = widen(p);
    // Three items give a total of 3 and three begin/end pairs. The missing file gets its pair too,
    // since it is counted as handled.
    EXPECT_EQ(sink.calls, (std::vector<std::wstring>{
                              L"total 3 0",
                              L"begin 1 1 " + w + L"/a",
                              L"end 1 0",
                              L"begin 1 1 " + w + L"/missing",
                              L"end 1 0",
                              L"begin 1 1 " + w,
                              L"end 1 0",
                          }));
}

// A symbolic link that the product logged is removed as a link, whatever
// kind it was logged as, and its target is never touched.
TEST_F(RollbackTest, LoggedLinksAreUnlinkedNotFollowed) {
    makeDirectory(dir / "outside");
    writeFile(dir / "outside/keep", "keep");
    makeDirectory(dir / "outside/sub");
    writeFile(dir / "outside/sub/keep", "keep");
    writeFile(dir / "target-file", "t");
    struct {
        int kind;
        const char* name;
        std::string target;
        // Appended to the logged path but not to the link's own name. A trailing slash normally
        // makes the system resolve a link to its target directory, so these cases would reach
        // "outside" if the slashes were passed on.
        const char* loggedSuffix;
    } cases[] = {
        {KindFile, "file-to-file", dir / "target-file", ""},
        {KindFile, "file-to-dir", dir / "outside", ""},
        {KindFile, "file-dangling", dir / "nowhere", ""},
        {KindDirectory, "dir-to-dir", dir / "outside", ""},
        {KindDirectory, "dir-dangling", dir / "nowhere", ""},
        {KindRecursiveDirectory, "tree-to-dir", dir / "outside", ""},
        {KindRecursiveDirectory, "tree-to-dir-slashes", dir / "outside", "//"},
        {KindDirectory, "dir-to-dir-slashes", dir / "outside", "//"},
        {KindFile, "file-to-file-slashes", dir / "target-file", "//"},
        {KindRecursiveDirectory, "tree-dangling", dir / "nowhere", ""},
    };
    for (const auto& c : cases) {
        makeLink(c.target, p + "/" + c.name);
        add(c.kind, p + "/" + c.name + c.loggedSuffix);
    }
    EXPECT_EQ(logger.rollback(), std::nullopt);
    for (const auto& c : cases) {
        EXPECT_FALSE(pathExists(p + "/" + c.name)) << c.name;
    }
    // Checking the targets' content matters as much as checking the links: a followed tree-to-dir
    // link would have emptied "outside", nested files included.
    EXPECT_TRUE(pathExists(dir / "outside/keep"));
    EXPECT_TRUE(pathExists(dir / "outside/sub/keep"));
    EXPECT_TRUE(pathExists(dir / "target-file"));
}

TEST_F(RollbackTest, TrailingSlashesStillNameTheEntry) {
    makeDirectory(p + "/d");
    makeDirectory(p + "/t");
    writeFile(p + "/t/f", "f");
    writeFile(p + "/file", "f");
    add(KindDirectory, p + "/d//");
    add(KindRecursiveDirectory, p + "/t//");
    // The system refuses a regular file's name with a trailing slash (ENOTDIR), which elsewhere
    // counts as gone. The pathExists check below therefore tells a real removal from one merely
    // assumed.
    add(KindFile, p + "/file//");
    EXPECT_EQ(logger.rollback(), std::nullopt);
    EXPECT_FALSE(pathExists(p + "/d"));
    EXPECT_FALSE(pathExists(p + "/t"));
    EXPECT_FALSE(pathExists(p + "/file"));
}

// An entry whose state cannot be found out is not taken as gone.
TEST_F(RollbackTest, UnknownStateIsAFailure) {
    makeLink("loop", p + "/loop");  // resolving it loops
    const std::string throughLoop = p + "/loop/x";
    // A name of 300 bytes exceeds the usual limit of 255 for one path component, so even looking
    // it up fails, with ENAMETOOLONG.
    const std::string tooLong = p + "/" + std::string(300, 'n');
    add(KindFile, throughLoop);
    add(KindDirectory, throughLoop);
    add(KindFile, tooLong);
    add(KindRecursiveDirectory, tooLong);
    // ELOOP and ENAMETOOLONG say nothing about whether the entry exists, unlike ENOENT, so all
    // four items are reported, each under the headline of its kind.
    EXPECT_EQ(logger.rollback(), fileFailure(throughLoop, because(ELOOP)) +
                                     directoryFailure(throughLoop, because(ELOOP)) +
                                     fileFailure(tooLong, because(ENAMETOOLONG)) +
                                     directoryFailure(tooLong, because(ENAMETOOLONG)));
}

TEST_F(RollbackTest, UnconvertiblePathStopsTheRollback) {
    writeFile(p + "/a", "a");
    writeFile(p + "/b", "b");
    add(KindFile, p + "/a");
    logger.addItem(KindFile, widen(p) + L"/\u4e00", 1);
    add(KindFile, p + "/b");
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "en_US.ISO-8859-1"), nullptr);  // cannot encode U+4E00
    // The message is kept here and compared after the locale is restored, so the checks run under
    // the original locale.
    std::optional<std::wstring> error;
    try {
        logger.rollback();
    } catch (const FatalError& e) {
        error = e.getMessage();
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(error, L"Invalid localized string: " + widen(p) + L"/\u4e00");
    EXPECT_FALSE(pathExists(p + "/a"));
    EXPECT_TRUE(pathExists(p + "/b"));
    // a was removed and dropped before the conversion failed. The item with the unconvertible path
    // stays first in the list, followed by b.
    ASSERT_EQ(logger.getItemCount(), 2);
    EXPECT_EQ(logger.getItems()[0].path, widen(p) + L"/\u4e00");
}

// Runs the rollback as an unprivileged user in a child; the failure text
// comes back through a pipe.
std::optional<std::wstring> rollbackAsNobody(Logger& logger, int& status) {
    int fds[2];
    if (::pipe(fds) != 0) {
        status = -1;
        return std::nullopt;
    }
    // The child works on a forked copy: its deletions are real, but the caller's Logger keeps all
    // its items. Status 0 means no failure text, 1 a text in the pipe, 10 that the user could not
    // be changed, 11 an incomplete write.
    status = test::runInChild([&]() {
        ::close(fds[0]);
        if (!test::becomeNobody()) {
            return 10;
        }
        std::optional<std::wstring> text = logger.rollback();
        if (text) {
            // The raw wchar_t bytes are sent; both ends are the same program, so size and byte
            // order agree. The parent reads only after the child has ended, so the text must fit
            // in the pipe's buffer.
            const std::size_t bytes = text->size() * sizeof(wchar_t);
            if (::write(fds[1], text->data(), bytes) != static_cast<ssize_t>(bytes)) {
                return 11;
            }
        }
        return text ? 1 : 0;
    });
    ::close(fds[1]);
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    // The end of the data is seen only because the parent has closed its own write end too;
    // otherwise read would wait for more.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Any other status gives no text, so callers check status as well to tell a clean rollback
    // from a child that could not do its work.
    if (status != 1) {
        return std::nullopt;
    }
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

TEST_F(RollbackTest, ProtectedFileFailsAndTheNextOneGoes) {
    // mkdtemp makes the directory 0700, which would keep user 65534 from reaching anything below
    // it; every item would then fail for the wrong reason.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    makeDirectory(p + "/locked");
    writeFile(p + "/locked/a", "a");
    // Deleting a file needs write permission on its directory, not on the file. With 0555 the
    // child can find a but not remove it, while 0777 on "open" lets b go.
    ASSERT_EQ(::chmod((p + "/locked").c_str(), 0555), 0);
    makeDirectory(p + "/open");
    writeFile(p + "/open/b", "b");
    ASSERT_EQ(::chmod((p + "/open").c_str(), 0777), 0);
    add(KindFile, p + "/locked/a");
    add(KindFile, p + "/open/b");
    int status = 0;
    EXPECT_EQ(rollbackAsNobody(logger, status), fileFailure(p + "/locked/a", because(EACCES)));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(pathExists(p + "/locked/a"));
    EXPECT_FALSE(pathExists(p + "/open/b"));
}

TEST_F(RollbackTest, UnsearchableDirectoryIsNotTakenAsGone) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    makeDirectory(p + "/secret");
    makeDirectory(p + "/secret/d");
    writeFile(p + "/secret/f", "f");
    // Without search permission the child cannot even look up names in here. That gives EACCES,
    // which must not be read as "missing".
    ASSERT_EQ(::chmod((p + "/secret").c_str(), 0700), 0);
    add(KindFile, p + "/secret/f");
    add(KindDirectory, p + "/secret/d");
    add(KindRecursiveDirectory, p + "/secret/d");
    int status = 0;
    // Three items give three blocks; d appears twice because it was logged both as a plain and as
    // a recursive directory.
    EXPECT_EQ(rollbackAsNobody(logger, status),
              fileFailure(p + "/secret/f", because(EACCES)) +
                  directoryFailure(p + "/secret/d", because(EACCES)) +
                  directoryFailure(p + "/secret/d", because(EACCES)));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(pathExists(p + "/secret/f"));
}

TEST_F(RollbackTest, ItemStepsReportTheirResult) {
    writeFile(p + "/f", "f");
    EXPECT_EQ(deleteFileItem(widen(p + "/f")), 1);
    EXPECT_EQ(deleteFileItem(widen(p + "/f")), 1);  // already gone
    makeDirectory(p + "/d");
    writeFile(p + "/d/x", "x");
    // Results are 1 when the entry is gone afterwards and 0 when it stays. With 0 as second
    // argument the directory holding x is left alone; with 1, two lines on, it goes with its
    // content.
    EXPECT_EQ(deleteDirectoryItem(widen(p + "/d"), 0), 0);
    EXPECT_EQ(deleteFileItem(widen(p + "/d")), 0);
    EXPECT_EQ(deleteDirectoryItem(widen(p + "/d"), 1), 1);
    EXPECT_FALSE(pathExists(p + "/d"));
    EXPECT_EQ(deleteDirectoryItem(widen(p + "/d"), 0), 1);
}

TEST_F(RollbackTest, RelativePathsAreTakenAgainstTheCurrentDirectory) {
    writeFile(p + "/rel", "r");
    // The current directory belongs to the whole process, which other tests share. An open
    // descriptor lets fchdir return to it without relying on its path.
    const int cwd = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(cwd, 0);
    ASSERT_EQ(::chdir(p.c_str()), 0);
    logger.addItem(KindFile, L"rel", 1);
    // The result is kept and checked after the return to the old directory.
    const auto result = logger.rollback();
    ASSERT_EQ(::fchdir(cwd), 0);
    ::close(cwd);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(pathExists(p + "/rel"));
}

}  // namespace
}  // namespace uninstall

namespace uninstall {
namespace {

// Stops after `allowed` items.
class StoppingSink : public ProgressSink {
  public:
    explicit StoppingSink(int allowed) : allowed(allowed) {}
    void setTotal(std::int64_t, int) override {}
    // With allowed = 1 the first question finds 1 and lets a begin, which lowers it to 0; the
    // question before b then stops the rollback.
    void beginStep(int, int, std::wstring_view) override { --allowed; }
    void endStep(int, int) override {}
    bool stopRequested() override { return allowed <= 0; }

  private:
    int allowed;
};

TEST(RollbackStopTest, StopLeavesTheRestInTheList) {
    test::TempDir dir;
    const std::string a = dir.path() + "/a", b = dir.path() + "/b", c = dir.path() + "/c";
    for (const auto& p : {a, b, c}) {
        test::writeFile(p, "x");
    }
    Logger logger(L"P");
    for (const auto& p : {a, b, c}) {
        logger.addItem(KindFile, fromNative(p), 1);
    }
    StoppingSink sink(1);
    // A stop is not a failure, so no text comes back even though two items remain.
    EXPECT_EQ(logger.rollback(&sink), std::nullopt);
    EXPECT_FALSE(test::pathExists(a));
    EXPECT_TRUE(test::pathExists(b));
    EXPECT_TRUE(test::pathExists(c));
    EXPECT_EQ(logger.getItemCount(), 2);
    // The index follows the list: the removed item is gone from it, the
    // others are still known.
    logger.addItem(KindFile, fromNative(b), 1);
    // b is still listed, so logging it again leaves the count at 2. a was dropped when it was
    // removed, so it counts as new and makes 3.
    EXPECT_EQ(logger.getItemCount(), 2);
    logger.addItem(KindFile, fromNative(a), 1);
    EXPECT_EQ(logger.getItemCount(), 3);
}

}  // namespace
}  // namespace uninstall
