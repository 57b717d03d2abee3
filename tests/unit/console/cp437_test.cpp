// Code page 437 to UTF-8: valid UTF-8 passes, anything else is translated byte by byte.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/console.h"

namespace tvx::console {
namespace {

// Checks ToUtf8 on both of its paths, with IsValidUtf8 as the test that separates them. A table of
// known bytes and a sweep over the upper half cover the translation; valid texts and malformed
// sequences cover the choice between the paths. That choice is made for the text as a whole, so
// one bad byte changes how all the others are read.
TEST(ToUtf8, TranslatesCodePage437Bytes) {
  struct Case {
    char byte;
    const char* utf8;
  };
  // A single byte from 0x80 up is never valid UTF-8 by itself, so each of these takes the
  // translating path.
  const Case cases[] = {
      {'\x80', "\u00C7"}, {'\x81', "\u00FC"}, {'\x84', "\u00E4"}, {'\x8E', "\u00C4"},
      {'\x94', "\u00F6"}, {'\x99', "\u00D6"}, {'\x9A', "\u00DC"}, {'\x9E', "\u20A7"},
      {'\x9F', "\u0192"}, {'\xB0', "\u2591"}, {'\xB3', "\u2502"}, {'\xBA', "\u2551"},
      {'\xC4', "\u2500"}, {'\xC9', "\u2554"}, {'\xCD', "\u2550"}, {'\xDB', "\u2588"},
      {'\xE0', "\u03B1"}, {'\xE1', "\u00DF"}, {'\xE6', "\u00B5"}, {'\xF8', "\u00B0"},
      {'\xFB', "\u221A"}, {'\xFE', "\u25A0"}, {'\xFF', "\u00A0"},
  };
  for (const Case& c : cases) {
    // Where char is signed, '\x80' is -128; the cast through unsigned char makes a failure print
    // 128.
    EXPECT_EQ(ToUtf8(std::string(1, c.byte)), c.utf8)
        << static_cast<int>(static_cast<unsigned char>(c.byte));
  }
  EXPECT_EQ(ToUtf8("M\x84h !"), "M\u00E4h !");
}

TEST(ToUtf8, EveryUpperByteBecomesItsOwnCharacter) {
  std::set<std::string> seen;
  for (int value = 128; value <= 255; ++value) {
    const std::string utf8 = ToUtf8(std::string(1, static_cast<char>(value)));
    EXPECT_TRUE(IsValidUtf8(utf8)) << value;
    // Characters past ASCII need at least two bytes in UTF-8, so this rules out an ASCII
    // substitute such as a question mark.
    EXPECT_GE(utf8.size(), 2u) << value;
    // insert reports false for a string already in the set, which would mean that two bytes share
    // one character.
    EXPECT_TRUE(seen.insert(utf8).second) << value << " repeats " << utf8;
  }
}

TEST(ToUtf8, ValidUtf8PassesUnchanged) {
  // The edges are here on purpose: the empty text, the last ASCII byte, the last three-byte
  // character and one of four bytes.
  for (const char* text : {"", "plain ASCII 0:1/2.3", "M\u00E4h !", "Gr\u00FC\u00DFe \u2554\u2550",
                           "\U0001F600", "\uFFFF", "\x7F"}) {
    EXPECT_TRUE(IsValidUtf8(text)) << text;
    EXPECT_EQ(ToUtf8(text), text);
  }
}

TEST(ToUtf8, TextThatIsNotUtf8IsTranslatedWhole) {
  // UTF-8 "ä" followed by a code page 437 "ä": the text is not UTF-8, so all of it is read
  // as code page 437 (0xC3 is a frame piece, 0xA4 is "ñ").
  EXPECT_EQ(ToUtf8("\xC3\xA4 \x84"), "\u251C\u00F1 \u00E4");

  struct Case {
    const char* bytes;
    const char* why;
  };
  const Case not_utf8[] = {
      {"\x80", "a lone continuation byte"},
      {"\xC0\xAF", "an overlong slash"},
      {"\xE0\x80\xAF", "an overlong form"},
      {"\xED\xA0\x80", "a UTF-16 surrogate"},
      {"\xF4\x90\x80\x80", "past U+10FFFF"},
      {"\xE2\x82", "a cut sequence"},
      {"\xC3\x28", "a lead without its continuation"},
      {"\xF8\x88\x80\x80\x80", "a five-byte form"},
  };
  for (const Case& c : not_utf8) {
    EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.why;
    // Each entry holds a byte above 0x7F, so a translation must change it.
    EXPECT_NE(ToUtf8(c.bytes), c.bytes) << c.why;
    EXPECT_TRUE(IsValidUtf8(ToUtf8(c.bytes))) << c.why;
  }
}

}  // namespace
}  // namespace tvx::console
