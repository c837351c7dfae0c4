// SPDX-License-Identifier: MIT
#include "kernel/contentrecord.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kernel/logger.h"
#include "toolkit.h"
#include "util/language.h"
#include "util/unix/handles.h"
#include "util/unix/saferesolve.h"

namespace uninstall {
namespace {

using test::TempDir;
using test::widen;
using test::writeFile;

const char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Lines written and read back give the same item; the path may hold
// blanks, a link target any byte.
TEST(ContentRecordTest, LinesRoundTrip) {
    RecordedItem file;
    file.type = RecordedType::File;
    file.config = true;
    file.size = 0;
    file.digest = *Sha256Digest::fromHex(kEmptyDigest);
    file.path = "/opt/foo/etc/my app.conf";
    RecordedItem link;
    link.type = RecordedType::Link;
    link.linkTarget = std::string("a b\\c\n\x7f\xc3\xa9", 9);
    link.path = " leading blank";
    RecordedItem own;
    own.path = "install.log";
    for (const RecordedItem& item : {file, link, own}) {
        std::string line;
        contentrecord::appendLine(line, item);
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        RecordedItem back;
        ASSERT_TRUE(contentrecord::parseLine(line, back)) << line;
        EXPECT_EQ(back.type, item.type) << line;
        EXPECT_EQ(back.config, item.config) << line;
        EXPECT_EQ(back.size, item.size) << line;
        EXPECT_EQ(back.digest, item.digest) << line;
        EXPECT_EQ(back.linkTarget, item.linkTarget) << line;
        EXPECT_EQ(back.path, item.path) << line;
    }
    std::string line;
    contentrecord::appendLine(line, file);
    EXPECT_EQ(line, std::string("file config 0 ") + kEmptyDigest + " /opt/foo/etc/my app.conf\n");
}

// Lines a reader must refuse: each would otherwise be taken for another
// item or another content.
TEST(ContentRecordTest, MalformedLinesAreRefused) {
    const std::string digest = kEmptyDigest;
    const std::string cases[] = {
        "",
        "file",
        "file -",
        "file - 0 " + digest,                             // no path
        "file - 0 " + digest + " ",                       // an empty path
        "file - x " + digest + " /a",                     // size not a number
        "file - -1 " + digest + " /a",                    // a sign
        "file - 18446744073709551616 " + digest + " /a",  // beyond 64 bits
        "file - 0 " + digest.substr(1) + " /a",           // short digest
        "file - 0 " + digest + "0 /a",                    // long digest
        "file - 0 g" + digest.substr(1) + " /a",          // not hexadecimal
        "file yes 0 " + digest + " /a",                   // unknown role
        "File - 0 " + digest + " /a",                     // keywords are exact
        "socket - /a",
        "link - /a",         // no target
        "link - a\\x2 /b",   // a cut escape
        "link - a\\y20 /b",  // an unknown escape
        "link - a\tb /c",    // a raw tab in the target
        "directory  - /a",   // two blanks
        " directory - /a",
        "own -",
    };
    for (const std::string& line : cases) {
        RecordedItem item;
        EXPECT_FALSE(contentrecord::parseLine(line, item)) << '"' << line << '"';
    }
}

class CompareTest : public ::testing::Test {
  protected:
    void SetUp() override { selectLanguage(lang::English); }

    RecordComparison compare(const Logger& logger, const std::string& record) {
        writeFile(dir / "record", record);
        const UniqueFd fd(::open((dir / "record").c_str(), O_RDONLY | O_CLOEXEC));
        TrustedResolver resolver(::geteuid());
        return compareWithRecord(logger, fd.get(), nullptr, resolver);
    }

    TempDir dir;
};

// The record is read against the log item by item: one line too many or
// too few, another path, or a cut last line makes it unusable, with the
// line at fault; a usable one names each difference.
TEST_F(CompareTest, RecordMustMatchTheLog) {
    writeFile(dir / "a", "");
    const std::string a = dir / "a";
    const std::string b = dir / "b";
    Logger logger(L"Foo");
    logger.addItem(KindFile, widen(a), 1);
    logger.addItem(KindFile, widen(b), 1);
    const std::string head = "uninstall content record 1\n";
    const std::string lineA = "file - 0 " + std::string(kEmptyDigest) + " " + a + "\n";
    const std::string lineB = "file - 1 " + std::string(kEmptyDigest) + " " + b + "\n";

    const RecordComparison used = compare(logger, head + lineA + lineB);
    ASSERT_EQ(used.state, RecordComparison::State::Used) << used.problem;
    ASSERT_EQ(used.differences.size(), 1u);
    EXPECT_EQ(used.differences[0].position, 1u);
    EXPECT_EQ(used.differences[0].what, Difference::Missing);

    const struct {
        std::string record;
        std::wstring problem;
    } unusable[] = {
        {"", L"its first line is not the signature of a content record"},
        {"uninstall content record 2\n" + lineA + lineB,
         L"its first line is not the signature of a content record"},
        {head + lineA, L"it does not match the install log at line 3"},
        {head + lineA + lineB + lineB, L"it does not match the install log at line 4"},
        {head + lineB + lineA, L"it does not match the install log at line 2"},
        {head + lineA + lineB.substr(0, lineB.size() - 1), L"line 3 is not a record line"},
        {head + lineA + "junk\n", L"line 3 is not a record line"},
    };
    for (const auto& c : unusable) {
        const RecordComparison comparison = compare(logger, c.record);
        EXPECT_EQ(comparison.state, RecordComparison::State::Unusable) << c.record;
        EXPECT_EQ(comparison.problem, c.problem) << c.record;
        EXPECT_TRUE(comparison.differences.empty()) << c.record;
    }
}

}  // namespace
}  // namespace uninstall
