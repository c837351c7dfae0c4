// SPDX-License-Identifier: MIT
#include "mkinstalllog/logwriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kernel/logger.h"
#include "toolkit.h"
#include "util/file.h"
#include "util/language.h"

namespace uninstall {
namespace {

using test::TempDir;

// Checks the install log encoder, the streaming writer and the reader against one another.
// encodeInstallLog returns the whole image as bytes, InstallLogWriter puts the same bytes on a
// descriptor the caller opens and closes, and Logger loads them back. The writer takes the header
// with the announced item count first, then the items, then finish.
TEST(LogWriterTest, EncodesTheByteImage) {
    InstallLogHeader header;
    header.productName = L"P";
    header.language = 2;
    const std::string bytes = encodeInstallLog(header, {{KindFile, L"/a"}});
    ASSERT_GE(bytes.size(), 8u);
    // Each character takes four bytes, low byte first, with no byte order mark. The explicit
    // length 8 keeps the NUL bytes that would otherwise end the literal.
    EXPECT_EQ(bytes.substr(0, 8), std::string("I\0\0\0n\0\0\0", 8));
    std::string expected;
    // The three empty lines are the optional texts left unset; 2 is the language and 1 the item
    // count.
    appendUtf32le(expected, L"Install Log File, v2.2\nP\n\n\n\n2\n1\nfile /a\n");
    EXPECT_EQ(bytes, expected);

    // U+1F600 stays one unit, 00 F6 01 00, not a surrogate pair.
    std::string wide;
    appendUtf32le(wide, L"\U0001F600");
    EXPECT_EQ(wide, std::string("\x00\xF6\x01\x00", 4));
    EXPECT_THROW(encodeInstallLogItem(6, L"/x"), std::out_of_range);
}

TEST(LogWriterTest, ValidatesText) {
    EXPECT_EQ(validateLogText(L"/opt/a b"), "");
    EXPECT_NE(validateLogText(L"/opt/a\nb"), "");
    // The length 8 carries the NUL into the string.
    EXPECT_NE(validateLogText(std::wstring(L"/opt/a\0b", 8)), "");
    EXPECT_NE(validateLogText(L"/opt/a\r"), "");
    // A carriage return is refused only at the end of the text.
    EXPECT_EQ(validateLogText(L"/opt/a\rb"), "");
}

TEST(LogWriterTest, EncodedLogsLoadBack) {
    selectLanguage(lang::English);
    TempDir dir;
    InstallLogHeader header{L"My Product", L"aux", L"/opt/p/hook.so", L"res", 5};
    const std::vector<InstallLogEntry> items = {
        {KindFile, L"/opt/p/a b"},       {KindDirectory, L"/opt/p/sub"},
        {KindRecursiveDirectory, L"/t"}, {KindRegistryKey, L"HKLM\\x"},
        {KindNtService, L"svc"},         {KindPathEntry, L"/opt/p/bin"},
    };
    // Once whole, once streamed: both give the same file.
    const std::string path = dir / "install.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    InstallLogWriter writer(fd, path);
    writer.writeHeader(header, static_cast<std::int64_t>(items.size()));
    for (const InstallLogEntry& item : items) {
        writer.writeItem(item.kind, item.path);
    }
    writer.finish();
    ::close(fd);
    EXPECT_EQ(test::readFile(path), encodeInstallLog(header, items));

    Logger logger;
    File file(path);
    logger.load(file);
    EXPECT_EQ(logger.getProductName(), L"My Product");
    EXPECT_EQ(*logger.getAuxiliaryText(), L"aux");
    EXPECT_EQ(*logger.getHookLibrary(), L"/opt/p/hook.so");
    EXPECT_EQ(*logger.getReservedText(), L"res");
    EXPECT_EQ(logger.getLanguage(), 5);
    // Fatal on a mismatch, because the loop below indexes the loaded items.
    ASSERT_EQ(logger.getItemCount(), 6);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(logger.getItems()[i].kind, items[i].kind);
        EXPECT_EQ(logger.getItems()[i].path, items[i].path);
    }
}

TEST(LogWriterTest, WriterChecksTheAnnouncedCount) {
    TempDir dir;
    const std::string path = dir / "install.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    InstallLogWriter writer(fd, path);
    writer.writeHeader(InstallLogHeader{}, 2);
    writer.writeItem(KindFile, L"/a");
    // Two items were announced and one written.
    EXPECT_THROW(writer.finish(), LogWriteError);
    ::close(fd);

    // The header call must not throw, so the bad descriptor shows up in finish.
    InstallLogWriter broken(-1, "nowhere");
    broken.writeHeader(InstallLogHeader{}, 0);
    EXPECT_THROW(broken.finish(), LogWriteError);
}

}  // namespace
}  // namespace uninstall
