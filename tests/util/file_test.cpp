// SPDX-License-Identifier: MIT
#include "util/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <string>

#include "toolkit.h"
#include "util/exception.h"
#include "util/language.h"
#include "util/unix/xstring_md.h"

namespace uninstall {
namespace {

using test::runInChild;
using test::TempDir;
using test::writeFile;

// Exercises File, Directory and UniqueFd on the real file system, from path normalisation through
// reading, writing and permissions to descriptor ownership. Each FileTest works in a TempDir of
// its own; native paths built there go through wide() to become the wide strings File takes.
// Outcomes are often checked with direct system calls or toolkit helpers, so that File is not its
// own only witness. Operations such as open() and remove() return 0 for success and 1 for failure,
// while queries such as exists() return 1 for yes. SetUp selects English because assertion texts
// are compared literally. Tests that change limits or the user run that part in a child process.
class FileTest : public ::testing::Test {
  protected:
    void SetUp() override { selectLanguage(lang::English); }

    // The permission bits of `path` (type bits removed).
    static unsigned permissionsOf(const std::string& path) {
        struct stat st;
        // The mask lets at most 0xFFF through, so 0xFFFF marks a failed stat and cannot equal a
        // real mode.
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
    }
    std::wstring wide(const std::string& native) { return fromNative(native); }

    TempDir dir;
};

// Runs `action` and returns the text of the AssertionFailedError it raises,
// or "" when it raises none.
template <class Action>
std::wstring assertionText(Action action) {
    try {
        action();
    } catch (const AssertionFailedError& e) {
        // The text is copied into the returned string, because the exception object dies with the
        // handler. Exceptions of other classes pass through and fail the test.
        return e.getMessage();
    }
    return L"";
}

TEST_F(FileTest, NormalisesEveryWayOfNamingAFile) {
    // The "." is dropped and "bin" is cancelled by the ".." after it.
    EXPECT_EQ(File(L"/opt/app/./bin/../install.log").getPath(), L"/opt/app/install.log");
    EXPECT_EQ(File(L"/opt/app/./bin/../install.log").getNativePath(), "/opt/app/install.log");
    // This constructor takes native bytes; the leading blank goes, the double slash shrinks to one
    // and "x/.." cancels out.
    EXPECT_EQ(File(std::string_view(" /opt//app/x/..")).getPath(), L"/opt/app");
    const Directory base(L"/opt/app/");
    EXPECT_EQ(base.getPath(), L"/opt/app");
    EXPECT_EQ(File(base, L"install.log").getPath(), L"/opt/app/install.log");
    // An absolute name wins over the base directory; only a relative one is joined to it.
    EXPECT_EQ(File(base, L"/etc/x").getPath(), L"/etc/x");
}

TEST_F(FileTest, RejectsAPathTheLocaleCannotCarry) {
    // Copied at once, since a later setlocale may overwrite the string it returned. This fixture
    // has no LanguageGuard, so the test restores the locale itself.
    const std::string savedLocale = std::setlocale(LC_CTYPE, nullptr);
    // A failed setlocale changes nothing, so leaving the test here needs no clean-up.
    ASSERT_NE(std::setlocale(LC_CTYPE, "fr_FR.ISO-8859-1"), nullptr);
    // In ISO 8859-1 the letter U+00E9 is the single byte 0xe9. The euro sign U+20AC has no place
    // in that set, so the constructors below must throw.
    EXPECT_EQ(File(L"/tmp/caf\u00e9").getNativePath(), "/tmp/caf\xe9");
    EXPECT_THROW(File(L"/tmp/\u20ac"), FatalError);
    EXPECT_THROW(Directory(L"/tmp/\u20ac"), FatalError);
    std::setlocale(LC_CTYPE, savedLocale.c_str());
}

TEST_F(FileTest, QueriesOfAMissingFileFail) {
    File file(wide(dir / "missing"));
    // Size reports failure as -1 because 0 is the size of an empty file; the other queries fall
    // back to 0.
    EXPECT_EQ(file.size(), -1);
    EXPECT_EQ(file.getMode(), 0u);
    EXPECT_EQ(file.getModificationTime(), 0);
    EXPECT_EQ(file.getPermissions(), 0);
    EXPECT_EQ(file.exists(), 0);
    EXPECT_EQ(file.isDirectory(), 0);
    EXPECT_EQ(file.isExecutable(), 0);
    EXPECT_EQ(file.remove(), 1);
    EXPECT_EQ(file.open(OpenMode::Read), 1);
    EXPECT_EQ(file.open(OpenMode::ReadWrite), 1);  // no creation
    EXPECT_FALSE(test::pathExists(dir / "missing"));
    // Neither open succeeded, so there is no descriptor to close.
    EXPECT_EQ(file.close(), 1);
}

TEST_F(FileTest, WritesReadsAndSeeks) {
    const std::string path = dir / "data";
    File file(wide(path));
    ASSERT_EQ(file.open(OpenMode::WriteTruncate), 0);
    EXPECT_EQ(file.write("hello", 5), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(file.close(), 1);
    EXPECT_EQ(permissionsOf(path) & 0600, 0600u);
    // Together with the line above this demands exactly 0600 in the permission bits: 0177 covers
    // the owner's execute bit and everything for group and others.
    EXPECT_EQ(permissionsOf(path) & 0177, 0u);
    EXPECT_EQ(file.size(), 5);

    // Appending starts behind the five bytes already there, giving 11 in all; a truncating open
    // would leave just " world".
    ASSERT_EQ(file.open(OpenMode::WriteAppend), 0);
    EXPECT_EQ(file.write(" world", 6), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(test::readFile(path), "hello world");

    char buffer[64] = {};
    ASSERT_EQ(file.open(OpenMode::Read), 0);
    EXPECT_EQ(file.read(buffer, sizeof buffer), 11);  // more asked than remains
    EXPECT_EQ(std::string(buffer, 11), "hello world");
    // At the end of the file read() gives 0, which keeps it apart from the -1 of a failure.
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0);
    EXPECT_EQ(file.tell(), 11);
    // 7 is no known origin: the call is refused and the position stays at 11.
    EXPECT_EQ(file.seek(7, 0), 1);
    EXPECT_EQ(file.tell(), 11);
    EXPECT_EQ(file.seek(SeekOrigin::Start, 1), 0);
    EXPECT_EQ(file.tell(), 1);
    // Counted from the end: 11 - 2 = 9. The next seek goes one back from there, to 8.
    EXPECT_EQ(file.seek(SeekOrigin::End, -2), 0);
    EXPECT_EQ(file.tell(), 9);
    EXPECT_EQ(file.seek(SeekOrigin::Current, -1), 0);
    EXPECT_EQ(file.tell(), 8);
    // A target before the start is refused, and the position remains 8.
    EXPECT_EQ(file.seek(SeekOrigin::Start, -1), 1);
    EXPECT_EQ(file.tell(), 8);
    EXPECT_EQ(file.write("x", 1), 1);  // read-only descriptor
    EXPECT_EQ(file.close(), 0);

    // ReadWrite keeps the contents and starts at offset 0, so one byte turns "hello" into "Jello"
    // and leaves the rest.
    ASSERT_EQ(file.open(OpenMode::ReadWrite), 0);
    EXPECT_EQ(file.write("J", 1), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(test::readFile(path), "Jello world");

    // Opening alone empties the file; no write is needed.
    ASSERT_EQ(file.open(OpenMode::WriteTruncate), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(file.size(), 0);
}

TEST_F(FileTest, DescriptorOperationsOfAClosedFileFail) {
    const std::string path = dir / "closed";
    writeFile(path, "abc");
    File file(wide(path));
    char buffer[4];
    // Without a descriptor, read() and tell() give -1, since 0 would be a valid answer; write()
    // and seek() give their usual 1.
    EXPECT_EQ(file.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(file.write("x", 1), 1);
    EXPECT_EQ(file.tell(), -1);
    EXPECT_EQ(file.seek(SeekOrigin::Start, 0), 1);
    EXPECT_EQ(file.size(), 3);  // the path-based queries need no descriptor
}

TEST_F(FileTest, AShortWriteIsAFailure) {
    // On Linux /dev/full opens normally but fails each write as if the disk had no space left.
    File full(L"/dev/full");
    ASSERT_EQ(full.open(OpenMode::WriteAppend), 0);
    EXPECT_EQ(full.write("x", 1), 1);

    // A file size limit makes write() stop part-way.
    const std::string path = dir / "limited";
    // The limit and the ignored signal would hamper later tests, so both are set in a child
    // process only.
    const int result = runInChild([&] {
        // By default SIGXFSZ ends the process; ignored, it lets write() report the problem through
        // its result.
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {10, 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            // 100 and 101 mark a failed set-up and cannot be confused with the 0 or 1 that
            // file.write() returns.
            return 100;
        }
        File file(wide(path));
        if (file.open(OpenMode::WriteTruncate) != 0) {
            return 101;
        }
        const std::string data(100, 'x');
        return file.write(data.data(), static_cast<std::uint32_t>(data.size()));
    });
    // Of 100 bytes only 10 fit under the limit. That counts as failure, yet the ten bytes written
    // stay in the file.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(test::readFile(path), std::string(10, 'x'));
}

TEST_F(FileTest, PreconditionsAreAssertions) {
    const std::string path = dir / "f";
    writeFile(path, "");
    File file(wide(path));
    ASSERT_EQ(file.open(OpenMode::Read), 0);
    // Opening an open file is a caller's mistake and raises an assertion, unlike a missing file,
    // which gives 1. The line number in the text tells which precondition fired.
    EXPECT_EQ(assertionText([&] { file.open(OpenMode::Read); }),
              L"ASSERT: file src/util/file, line 120");
    EXPECT_EQ(assertionText([&] { file.setModificationTime(1000); }),
              L"ASSERT: file src/util/file, line 310");
    // Closed before the loop, so that only the mode can be at fault there.
    EXPECT_EQ(file.close(), 0);
    for (int mode : {0, 5, -1}) {
        EXPECT_EQ(assertionText([&] { file.open(mode); }), L"ASSERT: file src/util/file, line 124")
            << "mode " << mode;
    }
    // For a file directly under the root, getParent() raises an assertion instead of returning "/"
    // or null.
    EXPECT_EQ(assertionText([] { File(L"/prog").getParent(); }),
              L"ASSERT: file src/util/file, line 372");
}

TEST_F(FileTest, ModificationTime) {
    const std::string path = dir / "t";
    writeFile(path, "");
    File file(wide(path));
    ASSERT_EQ(file.setModificationTime(1000000), 0);
    EXPECT_EQ(file.getModificationTime(), 1000000);
    // A negative time is accepted without effect: the call reports success and the old time stays.
    EXPECT_EQ(file.setModificationTime(-5), 0);
    EXPECT_EQ(file.getModificationTime(), 1000000);
    EXPECT_EQ(file.isOlderThan(1000001), 1);
    // The comparison is strict, so an equal time is not older.
    EXPECT_EQ(file.isOlderThan(1000000), 0);
    EXPECT_EQ(File(wide(dir / "missing")).setModificationTime(5), 1);
}

TEST_F(FileTest, Permissions) {
    const std::string path = dir / "p";
    writeFile(path, "");
    File file(wide(path));
    // Flag 1 stands for read, 2 for write and 4 for execute, and each is granted to owner, group
    // and others alike: 3 = 1 + 2 gives 0444 + 0222 = 0666.
    const struct {
        int flags;
        unsigned mode;
    } permissionCases[] = {{1, 0444}, {3, 0666}, {7, 0777}, {0, 0000}, {2, 0222}, {4, 0111}};
    for (const auto& c : permissionCases) {
        ASSERT_EQ(file.setPermissions(c.flags), 0);
        EXPECT_EQ(permissionsOf(path), c.mode) << "flags " << c.flags;
        EXPECT_EQ(file.getPermissions(), c.flags) << "flags " << c.flags;
    }
    // The result is 0644 plus the execute bits of the given mode: 0001 gives 0645. From 04777 the
    // set-user-ID bit and the write bits of group and others are dropped, leaving 0755.
    const struct {
        unsigned given;
        unsigned mode;
    } executableCases[] = {{0755, 0755}, {0600, 0644}, {0001, 0645}, {04777, 0755}};
    for (const auto& c : executableCases) {
        ASSERT_EQ(file.setExecutableBits(c.given), 0);
        EXPECT_EQ(permissionsOf(path), c.mode) << "given " << std::oct << c.given;
    }
    ASSERT_EQ(::chmod(path.c_str(), 0500), 0);
    // With 0500 only the owner has rights, and these alone make up the answer.
    EXPECT_EQ(file.getPermissions(), Permission::Read | Permission::Execute);
    File missing(wide(dir / "missing"));
    EXPECT_EQ(missing.setPermissions(7), 1);
    EXPECT_EQ(missing.setExecutableBits(0755), 1);
}

TEST_F(FileTest, TypeQueries) {
    const std::string tool = dir / "tool";
    const std::string plain = dir / "plain";
    const std::string sub = dir / "sub";
    writeFile(tool, "");
    writeFile(plain, "");
    ASSERT_EQ(::chmod(tool.c_str(), 0701), 0);
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    EXPECT_EQ(File(wide(tool)).isExecutable(), 1);
    EXPECT_EQ(File(wide(plain)).isExecutable(), 0);
    // The directory has execute bits too (0755), but does not count as an executable file.
    EXPECT_EQ(File(wide(sub)).isExecutable(), 0);
    EXPECT_EQ(File(wide(sub)).isDirectory(), 1);
    EXPECT_EQ(File(wide(tool)).isDirectory(), 0);
    // The four bits of 0xF000 hold the file type, and 0x4000 is the value for a directory.
    EXPECT_EQ(File(wide(sub)).getMode() & 0xF000u, 0x4000u);
    // Links are followed.
    ASSERT_EQ(::symlink("sub", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    EXPECT_EQ(File(wide(dir / "link")).isDirectory(), 1);
    // The link itself is there, but its target is not, and the query asks for the target.
    EXPECT_EQ(File(wide(dir / "dangling")).exists(), 0);
}

TEST_F(FileTest, Parent) {
    const std::unique_ptr<Directory> parent = File(L"/opt/app/bin/prog").getParent();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->getPath(), L"/opt/app/bin");
    EXPECT_EQ(File(L"/opt/prog").getParent()->getPath(), L"/opt");
    // Trailing slashes count here: the parent is "/a/b", not "/a".
    EXPECT_EQ(File(L"/a/b//").getParent()->getPath(), L"/a/b");
}

TEST_F(FileTest, WritableAsAnOrdinaryUser) {
    // Another user must be able to search the directory, or neither file could be reached after
    // the switch below.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string open = dir / "open";
    const std::string locked = dir / "locked";
    writeFile(open, "");
    writeFile(locked, "");
    ASSERT_EQ(::chmod(open.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
    // Root may write whatever the mode says, so this line needs the tests to run as root.
    EXPECT_EQ(File(wide(locked)).isWritable(), 1);  // as root
    // Giving up root would last for the rest of the process, hence the child.
    const int result = runInChild([&] {
        if (!test::becomeNobody()) {
            return 100;
        }
        // Packs two answers into one number: tens for the open file, units for the locked one. The
        // expected 10 means yes and no; 100 stays free for a failed user switch.
        return File(wide(open)).isWritable() * 10 + File(wide(locked)).isWritable();
    });
    EXPECT_EQ(result, 10);
    EXPECT_EQ(File(wide(dir / "missing")).isWritable(), 0);
}

TEST_F(FileTest, RemovesFilesAndEmptyDirectories) {
    const std::string path = dir / "f";
    writeFile(path, "x");
    File file(wide(path));
    EXPECT_EQ(file.remove(), 0);
    EXPECT_FALSE(test::pathExists(path));
    EXPECT_EQ(file.remove(), 1);

    const std::string empty = dir / "empty";
    const std::string full = dir / "full";
    ASSERT_EQ(::mkdir(empty.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(full.c_str(), 0700), 0);
    writeFile(full + "/x", "");
    EXPECT_EQ(File(wide(empty)).remove(), 0);
    // A directory with contents is refused, and the file inside must survive the attempt.
    EXPECT_EQ(File(wide(full)).remove(), 1);
    EXPECT_TRUE(test::pathExists(full + "/x"));
}

TEST_F(FileTest, DirectoryOperations) {
    const std::string path = dir / "d";
    Directory directory(wide(path + "/./"));
    EXPECT_EQ(directory.getPath(), wide(path));
    EXPECT_EQ(directory.getNativePath(), path);
    EXPECT_EQ(directory.exists(), 0);
    EXPECT_EQ(directory.makeCurrent(), 1);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(directory.exists(), 1);
    writeFile(dir / "plain", "");
    EXPECT_EQ(Directory(wide(dir / "plain")).exists(), 1);  // whatever the type

    // The working directory belongs to the whole process. An open descriptor allows fchdir() to
    // return to it without knowing its name.
    const int savedCwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(savedCwd, 0);
    EXPECT_EQ(directory.makeCurrent(), 0);
    char buffer[4096];
    EXPECT_EQ(std::string(::getcwd(buffer, sizeof buffer)), path);
    // A relative name is completed with the working directory, which is the test directory at this
    // point.
    EXPECT_EQ(File(L"here").getNativePath(), path + "/here");
    // Goes back before the directory is removed, so that later tests do not start in a deleted
    // one.
    EXPECT_EQ(::fchdir(savedCwd), 0);
    ::close(savedCwd);

    EXPECT_EQ(directory.remove(0), 0);
    EXPECT_EQ(directory.exists(), 0);
    EXPECT_EQ(directory.remove(0), 1);
}

TEST(UniqueFdTest, OwnsOneDescriptor) {
    UniqueFd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(a.valid());
    // Kept as a plain number, to follow the descriptor through both moves and to probe it after
    // the close.
    const int number = a.get();
    UniqueFd b(std::move(a));
    // A move must empty its source; otherwise two destructors would close the same number.
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), number);
    UniqueFd c;
    c = std::move(b);
    EXPECT_EQ(c.get(), number);
    EXPECT_EQ(c.close(), 0);
    EXPECT_FALSE(c.valid());
    // Nothing is owned any more, so a second close fails without touching a descriptor.
    EXPECT_EQ(c.close(), -1);
    // F_GETFD fails on a number that is not open, which makes it a probe without side effects.
    EXPECT_EQ(::fcntl(number, F_GETFD), -1);  // really closed
}

TEST(UniqueFdTest, FailedCloseStillGivesTheNumberUp) {
    // An unused number: close() fails, and the object must not try it again
    // later, when the number may belong to someone else.
    UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int number = fd.get();
    // Closes the descriptor behind the object's back, so that its own close() has to fail.
    ASSERT_EQ(::close(number), 0);
    EXPECT_EQ(fd.close(), -1);
    EXPECT_FALSE(fd.valid());
    // POSIX hands out the lowest free number, so this open gets the one just released; the next
    // line makes sure of it.
    UniqueFd reused(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(reused.get(), number);
    // Assignment closes what the target still holds. Had fd kept the number, this would close the
    // descriptor that now belongs to reused, and the last check would fail.
    fd = UniqueFd();
    EXPECT_EQ(fd.close(), -1);
    EXPECT_NE(::fcntl(number, F_GETFD), -1);
}

}  // namespace
}  // namespace uninstall
