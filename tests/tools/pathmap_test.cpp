// SPDX-License-Identifier: MIT
#include "mkinstalllog/pathmap.h"

#include <gtest/gtest.h>

#include <string>

namespace uninstall {
namespace {

// Checks how paths are translated between their place on disk, which may lie below a staging
// directory, and the form written to the log. The cases are plain strings and create no files.
// Most of them guard the component boundary: "/opt/foobar" begins with the text "/opt/foo" but is
// not inside it.
TEST(PathMapTest, InsideMeansStrictlyBelow) {
    EXPECT_TRUE(isUnder("/opt/foo/bin", "/opt/foo"));
    EXPECT_FALSE(isUnder("/opt/foo", "/opt/foo"));
    EXPECT_FALSE(isUnder("/opt/foobar", "/opt/foo"));
    EXPECT_FALSE(isUnder("/opt", "/opt/foo"));
}

TEST(PathMapTest, PathsAsTheLogNamesThem) {
    const struct {
        const char* stage;
        bool relative;
        const char* onDisk;
        const char* logged;
    } cases[] = {
        {"", false, "/opt/foo/bin/x", "/opt/foo/bin/x"},
        {"/stage", false, "/stage/opt/foo/bin/x", "/opt/foo/bin/x"},
        {"/stage", true, "/stage/opt/foo/bin/x", "bin/x"},
        {"/stage", true, "/stage/opt/foo", "."},
        {"/stage", true, "/stage/etc/foo.conf", "/etc/foo.conf"},
        {"", true, "/opt/foobar", "/opt/foobar"},
        // Names the uninstaller would expand or trim keep what they are.
        {"", true, "/opt/foo/~x", "./~x"},
        {"", true, "/opt/foo/ x", "./ x"},
        {"", true, "/opt/foo/\tx", "./\tx"},
    };
    for (const auto& c : cases) {
        const std::string stage = c.stage;
        // The product root is given as it is on disk, stage included: with "/stage" it is
        // "/stage/opt/foo", and "/stage/opt/foo/bin/x" is logged as "bin/x" when relative.
        const PathMapper mapper(stage, stage + "/opt/foo", c.relative);
        EXPECT_EQ(mapper.logged(c.onDisk), c.logged) << c.onDisk;
    }
}

TEST(PathMapTest, InstalledPathsAreFoundInTheStage) {
    const PathMapper staged("/stage", "/stage/opt/foo", false);
    EXPECT_EQ(staged.onDisk("/opt/foo/x"), "/stage/opt/foo/x");
    // A path already in the stage must not get the prefix twice.
    EXPECT_EQ(staged.onDisk("/stage/opt/foo/x"), "/stage/opt/foo/x");
    EXPECT_EQ(staged.onDisk("/stage"), "/stage");
    EXPECT_EQ(staged.onDisk("/"), "/stage");
    // "/stagex" only shares its first letters with the stage, so it counts as an installed path
    // and is prefixed.
    EXPECT_EQ(staged.onDisk("/stagex"), "/stage/stagex");
    const PathMapper unstaged("", "/opt/foo", false);
    EXPECT_EQ(unstaged.onDisk("/opt/foo/x"), "/opt/foo/x");
}

}  // namespace
}  // namespace uninstall
