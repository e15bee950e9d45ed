#include "catalog/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace torvik {
namespace {

TEST(CodePage, EveryStorableByteRoundTripsThroughUtf8) {
  for (int b = 1; b < 255; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = CodePageToUtf8(byte);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    EXPECT_EQ(Utf8ToCodePage(utf8), byte) << b;
  }
  // The catalog's own examples: e acute is 0x82, u umlaut 0x81, a box corner 0xDA.
  EXPECT_EQ(CodePageToUtf8("B\x81ro \x82t\xDA"), "B\xC3\xBCro \xC3\xA9t\xE2\x94\x8C");
  // For a terminal, control characters can be shown as question marks; the rest stays.
  std::string shown = "x";
  AppendCodePageAsUtf8("a\x1B[1m\x7F\n\x82", shown, true);
  EXPECT_EQ(shown, "xa?[1m??\xC3\xA9");
}

TEST(CodePage, RefusesWhatNoCatalogTextCanHold) {
  const std::string cases[] = {
      std::string(1, '\0'),  // NUL ends a text
      "\xC2\xA0",            // the character of byte 255
      "\xE2\x82\xAC",        // the euro sign: not in the code page
      "\xC3",                // cut short
      "\xC0\x81",            // overlong
      "\xED\xA0\x80",        // a surrogate
      "\xF4\x90\x80\x80",    // past U+10FFFF
      "\x80",                // a continuation byte alone
  };
  for (const std::string& text : cases) EXPECT_FALSE(Utf8ToCodePage(text)) << text;
  EXPECT_EQ(CodePageByteOf(U'\u00E9'), 0x82);
  EXPECT_EQ(CodePageByteOf(U'\u20AC'), -1);
}

}  // namespace
}  // namespace torvik
