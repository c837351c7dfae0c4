// SPDX-License-Identifier: MIT
#include "uninstaller/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "toolkit.h"

namespace uninstall {
namespace {

using nlohmann::json;

// Checks the JSON text a RunReport produces, how write() puts it on disk, and the mappings from
// outcome to name and from path to descriptor. The round-trip and file tests share sample(), which
// builds a new, equally filled report on each call. Comparing a written file with a second
// sample().toJson() therefore works only while the text depends on the content alone. write()
// answers with 0 or an errno value, which the file tests compare directly.
RunReport sample() {
    RunReport report;
    report.setProduct(L"Caf\u00e9 \"Pro\"\n");
    report.setLogPath(L"/opt/caf\u00e9/install.log");
    report.setItemsLogged(3);
    report.setItemsRemoved(1);
    report.addStayed({L"/opt/caf\u00e9/data", L"Directory not empty", {}});
    report.addInUse({L"/opt/caf\u00e9/bin/run", L"", {{42, L"run"}}});
    report.setOutcome(RunOutcome::Partial, 2);
    return report;
}

TEST(RunReportTest, FieldsAndTextsSurviveTheRoundTrip) {
    // The document is const, so operator[] cannot insert a missing key, and reading one that is
    // absent is undefined in this library. Keys without a value, such as "error" here, must
    // therefore be present as null.
    const json doc = json::parse(sample().toJson());
    EXPECT_EQ(doc["format"], RunReport::kFormatVersion);
    EXPECT_EQ(doc["product"], "Caf\u00e9 \"Pro\"\n");
    EXPECT_EQ(doc["log"], "/opt/caf\u00e9/install.log");
    EXPECT_EQ(doc["outcome"], "partial");
    EXPECT_EQ(doc["exit_status"], 2);
    EXPECT_EQ(doc["items_logged"], 3);
    EXPECT_EQ(doc["items_removed"], 1);
    // This has to be an ASSERT: the next line indexes element 0, which must exist.
    ASSERT_EQ(doc["stayed"].size(), 1u);
    EXPECT_EQ(doc["stayed"][0]["reason"], "Directory not empty");
    ASSERT_EQ(doc["blockers"]["in_use"].size(), 1u);
    EXPECT_EQ(doc["blockers"]["in_use"][0]["processes"][0]["pid"], 42);
    EXPECT_TRUE(doc["error"].is_null());
    EXPECT_FALSE(doc["stayed"][0].contains("path_units"));
}

// The log's 32-bit units can hold what no UTF-8 text can: such a path is
// still given exactly, unit by unit.
TEST(RunReportTest, UnitsThatAreNoUnicodeTextAreGivenExactly) {
    RunReport report;
    // 0xD800 is a surrogate standing alone and 0x110000 is one past the last code point, 0x10FFFF,
    // so neither has a UTF-8 form.
    const std::wstring path{L'/', L'a', static_cast<wchar_t>(0xD800),
                            static_cast<wchar_t>(0x110000)};
    report.addStayed({path, L"", {}});
    const json doc = json::parse(report.toJson());
    // Each bad unit becomes one U+FFFD, so four units still give four characters. The two bad
    // units look alike here, and only path_units tells them apart.
    EXPECT_EQ(doc["stayed"][0]["path"], "/a\uFFFD\uFFFD");
    EXPECT_EQ(doc["stayed"][0]["path_units"], json::array({0x2F, 0x61, 0xD800, 0x110000}));
}

TEST(RunReportTest, OutcomeNames) {
    const struct {
        RunOutcome outcome;
        const char* name;
    } cases[] = {
        {RunOutcome::Removed, "removed"},         {RunOutcome::Declined, "declined"},
        {RunOutcome::Blocked, "blocked"},         {RunOutcome::Partial, "partial"},
        {RunOutcome::Interrupted, "interrupted"}, {RunOutcome::Error, "error"},
    };
    for (const auto& c : cases) {
        // Both sides are C strings, so the contents are compared; EXPECT_EQ would compare the
        // pointers.
        EXPECT_STREQ(outcomeName(c.outcome), c.name);
    }
}

TEST(RunReportTest, WriteReplacesTheTargetWhole) {
    test::TempDir dir;
    const std::string target = dir.path() + "/report.json";
    { std::ofstream(target) << "old"; }
    ASSERT_EQ(sample().write(target), 0);
    EXPECT_EQ(test::readFile(target), sample().toJson());
    // No temporary file stays behind.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A link placed at the target is replaced, never written through: the file
// it points to keeps its content.
TEST(RunReportTest, WriteNeverFollowsALinkAtTheTarget) {
    test::TempDir dir;
    const std::string victim = dir.path() + "/victim";
    { std::ofstream(victim) << "precious"; }
    const std::string target = dir.path() + "/report.json";
    ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
    // Nor replaced: only a regular file is.
    EXPECT_EQ(sample().write(target), EEXIST);
    EXPECT_EQ(test::readFile(victim), "precious");
    struct stat st;
    // lstat examines the link itself. stat would follow it to the victim and see a regular file.
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(RunReportTest, StreamNamesAreRecognisedAsWritten) {
    const struct {
        const char* path;
        // -1 means the path is not taken as a stream name. Spellings are not normalised: the
        // trailing slash in "/dev/stdout/" and the leading zero in "07" are both refused, while
        // "12" is read as a whole number.
        int fd;
    } cases[] = {
        {"-", 1},
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"/dev/fd/7", 7},
        {"/proc/self/fd/12", 12},
        {"/proc/self/fd/", -1},
        {"/proc/self/fd/07", -1},
        {"/proc/self/fd/1x", -1},
        {"/proc/self/fd/-1", -1},
        {"/dev/stdout/", -1},
        {"/dev/../dev/stdout", -1},
        {"stdout", -1},
        {"/proc/1/fd/1", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(streamDescriptorOf(c.path), c.fd) << c.path;
    }
}

TEST(RunReportTest, FailedWriteLeavesNothingAndReportsWhy) {
    test::TempDir dir;
    // The parent directory does not exist and write() does not create it, so the errno of the
    // failed attempt comes back.
    EXPECT_EQ(sample().write(dir.path() + "/missing/report.json"), ENOENT);
}

}  // namespace
}  // namespace uninstall
