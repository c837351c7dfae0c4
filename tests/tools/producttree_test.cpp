// SPDX-License-Identifier: MIT
#include "mkinstalllog/producttree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/logger.h"
#include "mkinstalllog/logwriter.h"
#include "toolkit.h"

namespace uninstall {
namespace {

using test::TempDir;

// Checks the order and content of the entries that listProductTree and listNamedFiles produce,
// along with the path helpers they share a header with. The tests build real trees in a temporary
// directory, and this helper turns the entries into short strings, "d " or "f " plus the path
// below the root. The root itself therefore appears as "d " with nothing after it, and a path
// outside the root stays whole. Content has to come before its directory, since a directory can be
// removed only once it is empty. Two tests change the tree in the middle of a walk through the
// beforeOpen hook.
std::vector<std::string> shown(const std::string& root, const std::vector<TreeEntry>& entries) {
    std::vector<std::string> out;
    for (const TreeEntry& entry : entries) {
        const bool inside = entry.nativePath.compare(0, root.size(), root) == 0;
        out.push_back((entry.kind == KindDirectory ? "d " : "f ") +
                      (inside ? entry.nativePath.substr(root.size()) : entry.nativePath));
    }
    return out;
}

std::vector<std::string> walk(const std::string& root, const std::vector<std::string>& lastNames) {
    TreeWalkOptions options;
    options.lastNames = lastNames;
    return shown(root, listProductTree(root, options));
}

// One answer for every caller, a name without '/' included.
TEST(ProductTreeTest, ParentAndLastNameOfAPath) {
    // The root is its own parent and has an empty last name, while a bare name has "." as its
    // parent, which can be opened like any other directory.
    const struct {
        const char* path;
        const char* parent;
        const char* name;
    } cases[] = {
        {"/opt/foo/bin", "/opt/foo", "bin"},
        {"/opt", "/", "opt"},
        {"/", "/", ""},
        {"install.log", ".", "install.log"},
        {"out/install.log", "out", "install.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parentOf(c.path), c.parent) << c.path;
        EXPECT_EQ(baseNameOf(c.path), c.name) << c.path;
    }
}

TEST(ProductTreeTest, WalksTheTreeContentFirst) {
    TempDir dir;
    const std::string root = dir / "prod";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/b/c").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/uninstall.d").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "outside").c_str(), 0755), 0);
    // This file can be reached only through /b/link, so its absence from the listing shows that
    // the link was not followed.
    test::writeFile(dir / "outside/never", "n");
    for (const char* name : {"/a", "/b/c/x", "/b/y", "/z", "/uninstall", "/install.log"}) {
        test::writeFile(root + name, "x");
    }
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (root + "/b/link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (root + "/dangling").c_str()), 0);

    // Names are sorted within each directory, and a directory comes right after its content. The
    // two deferred names move behind /z but stay ahead of the root. "/uninstall.d" keeps its
    // sorted place because a deferred name must match as a whole.
    EXPECT_EQ(walk(root, {"install.log", "uninstall"}), (std::vector<std::string>{
                                                            "f /a",
                                                            "f /b/c/x",
                                                            "d /b/c",
                                                            "f /b/link",
                                                            "f /b/y",
                                                            "d /b",
                                                            "f /dangling",
                                                            "d /uninstall.d",
                                                            "f /z",
                                                            "f /install.log",
                                                            "f /uninstall",
                                                            "d ",
                                                        }));
    // Without names to defer, plain order.
    const auto plain = walk(root, {});
    // Seven entries come first: /a, /b/c/x, /b/c, /b/link, /b/y, /b and /dangling. Index 7 is thus
    // where install.log sorts when it is not deferred.
    EXPECT_EQ(plain[7], "f /install.log");
    EXPECT_EQ(plain.back(), "d ");
    EXPECT_THROW(listProductTree(dir / "absent"), LogWriteError);
}

TEST(ProductTreeTest, WalksDeepTreesWithoutRecursion) {
    TempDir dir;
    std::string path = dir.path();
    const int depth = 300;
    for (int i = 0; i < depth; ++i) {
        path += "/d";
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }
    const auto entries = listProductTree(dir.path());
    // One entry for each of the 300 nested directories and one for the starting directory make
    // 301. The deepest comes first and the start last.
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(depth + 1));
    EXPECT_EQ(entries.front().nativePath, path);
    EXPECT_EQ(entries.back().nativePath, dir.path());
}

TEST(ProductTreeTest, SkipsAndDefersNamesOfTheRootOnly) {
    TempDir dir;
    const std::string root = dir / "prod";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
    for (const char* name : {"/a", "/log", "/.tmp", "/uninstall", "/sub/log", "/sub/uninstall"}) {
        test::writeFile(root + name, "x");
    }
    TreeWalkOptions options;
    options.lastNames = {"uninstall"};
    options.skippedNames = {"log", ".tmp"};
    // "log" and "uninstall" also exist in /sub, where they are neither skipped nor deferred: both
    // appear in sorted order ahead of "d /sub".
    EXPECT_EQ(shown(root, listProductTree(root, options)),
              (std::vector<std::string>{"f /a", "f /sub/log", "f /sub/uninstall", "d /sub",
                                        "f /uninstall", "d "}));
}

// The moment a path-based walk is fooled: the listing said "directory", and
// before the walk opens it, its owner puts a link to a foreign directory in
// its place. The link is logged as a link; the foreign files never appear.
TEST(ProductTreeTest, DirectorySwappedForALinkIsLoggedAsTheLink) {
    TempDir dir;
    const std::string root = dir / "prod";
    const std::string canary = dir / "etc-canary";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/data").c_str(), 0755), 0);
    test::writeFile(root + "/data/own", "x");
    ASSERT_EQ(::mkdir(canary.c_str(), 0755), 0);
    test::writeFile(canary + "/passwd", "root");

    TreeWalkOptions options;
    // Counts the swaps so that the test cannot pass without the hook having run, and shows that
    // the directory is announced once.
    int swaps = 0;
    options.beforeOpen = [&](const std::string& path) {
        if (path == root + "/data") {
            // The directory holds a file, so it is moved aside rather than removed. "/moved" is
            // not expected in the result, since the names in the root were read before the hook
            // ran.
            ASSERT_EQ(::rename(path.c_str(), (root + "/moved").c_str()), 0);
            ASSERT_EQ(::symlink(canary.c_str(), path.c_str()), 0);
            ++swaps;
        }
    };
    const std::vector<TreeEntry> entries = listProductTree(root, options);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(shown(root, entries), (std::vector<std::string>{"f /data", "d "}));
    for (const TreeEntry& entry : entries) {
        EXPECT_EQ(entry.nativePath.find("passwd"), std::string::npos) << entry.nativePath;
    }
}

// The other way round: a file (or link) listed as such that has become a
// directory is logged as the file it was, and not entered.
TEST(ProductTreeTest, EntryThatVanishesOrChangesIsNotFollowed) {
    TempDir dir;
    const std::string root = dir / "prod";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/gone").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/plain").c_str(), 0755), 0);
    TreeWalkOptions options;
    options.beforeOpen = [&](const std::string& path) {
        if (path == root + "/gone") {
            ASSERT_EQ(::rmdir(path.c_str()), 0);
        } else if (path == root + "/plain") {
            ASSERT_EQ(::rmdir(path.c_str()), 0);
            test::writeFile(path, "now a file");
        }
    };
    // Both names were directories when the root was read. The one that is gone still gets an entry
    // instead of ending the walk with an error, and neither is logged as a directory.
    EXPECT_EQ(shown(root, listProductTree(root, options)),
              (std::vector<std::string>{"f /gone", "f /plain", "d "}));
}

TEST(ProductTreeTest, RemovalOrderPutsContentBeforeItsDirectory) {
    std::vector<std::string> paths = {"/p",     "/p/b",   "/p/a/x", "/p/a", "/p/a b",
                                      "/p/a-b", "/p/b/c", "/q",     "/p/ab"};
    // Comparing whole strings would not do: space and '-' sort before '/', so "/p/a b" and
    // "/p/a-b" would land ahead of "/p/a/x" and split /p/a from its content.
    std::sort(paths.begin(), paths.end(), removalOrderLess);
    // Component by component: "a" sorts before "a b", as the walk sorts names.
    EXPECT_EQ(paths, (std::vector<std::string>{"/p/a/x", "/p/a", "/p/a b", "/p/a-b", "/p/ab",
                                               "/p/b/c", "/p/b", "/p", "/q"}));
    // std::sort needs a strict order, in which no path is less than itself.
    EXPECT_FALSE(removalOrderLess("/p", "/p"));
    // A trailing slash adds no component, so "/p/" does not count as content of "/p".
    EXPECT_FALSE(removalOrderLess("/p", "/p/"));
}

TEST(ProductTreeTest, NormalisesPathsLexically) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a/b", "/a/b"}, {"/a//b/", "/a/b"},      {"/a/./b", "/a/b"}, {"/a/../b", "/b"},
        {"/../a", "/a"},  {"rel/x", "/cwd/rel/x"}, {"../x", "/x"},     {".", "/cwd"},
        {"/", "/"},       {"/a/link/..", "/a"},
    };
    // Only the text is worked on, never the disk: "/a/link/.." becomes "/a" wherever a link of
    // that name might lead. A relative path is first joined to the given directory, so "../x" goes
    // through "/cwd/../x" to "/x", and ".." at the root stays at the root.
    for (const auto& c : cases) {
        EXPECT_EQ(lexicallyNormal(c.path, "/cwd"), c.expected) << c.path;
    }
}

TEST(ProductTreeTest, ListedFilesBringTheirDirectoriesBelowTheRoot) {
    TempDir dir;
    const std::string root = dir / "opt/foo";
    // Parents are listed before their children because mkdir creates one level at a time.
    for (const char* sub : {"/opt", "/opt/foo", "/opt/foo/lib", "/opt/foo/lib/x", "/opt/foo/share",
                            "/bin", "/opt/foo/empty"}) {
        ASSERT_EQ(::mkdir((dir.path() + sub).c_str(), 0755), 0);
    }
    // "unlisted" exists on disk but is not named below, so it must stay out of the result.
    for (const char* file : {"/opt/foo/lib/x/a.so", "/opt/foo/lib/b.so", "/opt/foo/share/s",
                             "/opt/foo/uninstall", "/bin/foo", "/opt/foo/unlisted"}) {
        test::writeFile(dir.path() + file, "x");
    }
    ASSERT_EQ(::symlink("x/a.so", (root + "/lib/link.so").c_str()), 0);
    TreeWalkOptions options;
    options.lastNames = {"uninstall"};
    options.skippedNames = {"install.log"};
    // The list is deliberately awkward: unsorted, with share/s twice, with a directory named
    // directly, and with install.log, which is skipped by name and was never created.
    const std::vector<std::string> listed = {
        root + "/uninstall",   root + "/share/s",     dir / "bin/foo",
        root + "/lib/link.so", root + "/lib/x/a.so",  root + "/lib/b.so",
        root + "/share/s",     root + "/install.log", root + "/empty",
    };
    // Each directory between a listed file and the root is added once, after its content:
    // lib/x/a.so brings lib/x and lib. For bin/foo, outside the root, no directory is added.
    const std::vector<std::string> got = shown(root, listNamedFiles(root, listed, options));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "f " + (dir / "bin/foo"),
                       "d /empty",
                       "f /lib/b.so",
                       "f /lib/link.so",
                       "f /lib/x/a.so",
                       "d /lib/x",
                       "d /lib",
                       "f /share/s",
                       "d /share",
                       "f /uninstall",
                       "d ",
                   }));
    // A listed file that does not exist is an error, unlike install.log above, whose name is
    // skipped.
    EXPECT_THROW(listNamedFiles(root, {root + "/absent"}, options), LogWriteError);
}

}  // namespace
}  // namespace uninstall
