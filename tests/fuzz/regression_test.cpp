// SPDX-License-Identifier: MIT
// Inputs the fuzz targets once found faults with, kept as plain tests.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "util/exception.h"
#include "util/language.h"
#include "util/unix/xstring_md.h"

namespace uninstall {
namespace {

class FuzzRegressionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        selectLanguage(lang::English);
        saved = std::setlocale(LC_CTYPE, nullptr);
    }
    void TearDown() override { std::setlocale(LC_CTYPE, saved.c_str()); }

    std::string saved;
};

// The C locale's converter writes no byte at all for tag characters
// (U+E0000..U+E007F) instead of failing: "/opt/a<tag>b" must not become the
// different path "/opt/ab".
TEST_F(FuzzRegressionTest, CharacterThatConvertsToNothingIsUnconvertible) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    const std::wstring path = L"/opt/a\U000E0000b";
    EXPECT_THROW(toNative(path), FatalError);
    EXPECT_EQ(toNativeLenient(path), "/opt/a?b");
}

}  // namespace
}  // namespace uninstall
