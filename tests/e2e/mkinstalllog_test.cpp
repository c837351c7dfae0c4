// SPDX-License-Identifier: MIT
// A product logged by mkinstalllog, as the demo lays it out, is removed
// completely and leaves nothing behind.
#include "harness.h"

namespace e2e {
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
    EXPECT_FALSE(present(product.dir()));
}

}  // namespace
}  // namespace e2e
