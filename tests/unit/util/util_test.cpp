// The program-free text helpers: letter case, substrings, path text and the two number rules.
#include <gtest/gtest.h>

#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

namespace tvx::util {
namespace {

// Pins the results of the text helpers by comparing literal inputs with literal outputs, with no
// files or shared state, so the cases can run in any order. Letters outside ASCII are written as
// code page 437 bytes, because the helpers work on bytes. Path cases accept both separators and
// keep whichever the input used. The number cases set two rules side by side: one turns bad text
// into zero, the other also reports whether the text was valid.
TEST(UpperCase, LettersAndTheThreeUmlautsOnly) {
  EXPECT_EQ(UpperCase("m\x84rz"), "M\x8ERZ");            // märz -> MÄRZ
  EXPECT_EQ(UpperCase("\x81\x94\x84"), "\x9A\x99\x8E");  // ü ö ä -> Ü Ö Ä
  // The literal is split after \xE1 because a hex escape takes in every hex digit that follows,
  // and the next letter, e, is one.
  EXPECT_EQ(UpperCase("stra\xE1"
                      "e \x82\x85"),
            "STRA\xE1"
            "E \x82\x85");  // ß, é, à unchanged
  EXPECT_EQ(UpperCase("c:\\fido\\out-1{}"), "C:\\FIDO\\OUT-1{}");
  EXPECT_EQ(UpperCase(""), "");
  EXPECT_EQ(AsciiUpperCase("davevad\x84z"), "DAVEVAD\x84Z");  // umlauts stay as they are
  EXPECT_EQ(AsciiLowerCase("AB123456.TIC"), "ab123456.tic");
}

TEST(TextPieces, SubstringAndTrim) {
  EXPECT_EQ(Substring("ADDRESS 2:240/5", 8), "2:240/5");
  EXPECT_EQ(Substring("MS=030", 3, 2), "03");
  // A start at or past the end gives an empty string, not an exception as std::string::substr
  // would throw for 9 here.
  EXPECT_EQ(Substring("abc", 3), "");
  EXPECT_EQ(Substring("abc", 9, 2), "");
  EXPECT_EQ(Trim("  x y  "), "x y");
  EXPECT_EQ(TrimEnd("  x  "), "  x");
  EXPECT_EQ(Trim("--x-", '-'), "x");
  EXPECT_EQ(TrimWhitespace("\t x\r\n"), "x");
  EXPECT_TRUE(EqualsIgnoringCase("Nul", "NUL"));
  EXPECT_FALSE(EqualsIgnoringCase("NUL", "NULL"));
  EXPECT_TRUE(StartsWithIgnoringCase("intl 2:240/5", "INTL"));
  EXPECT_TRUE(ContainsIgnoringCase("C:\\NET\\12.msg", "12.MSG"));
  EXPECT_FALSE(ContainsIgnoringCase("12.msg", "13.MSG"));
}

// Names from the outbound and the backup list are shown so that no byte of theirs can start
// a line, a kludge or an escape sequence, nor end a JSON string.
TEST(Escaping, ControlBytesForTextAndJson) {
  const struct {
    std::string_view raw, text, json;
  } cases[] = {
      {"PLAIN.ZIP", "PLAIN.ZIP", "\"PLAIN.ZIP\""},
      {"A\x01MSGID", "A\\x01MSGID", "\"A\\u0001MSGID\""},
      {"CR\rLF\n\x1b[2J", "CR\\x0dLF\\x0a\\x1b[2J", "\"CR\\u000dLF\\u000a\\u001b[2J\""},
      {"C:\\X\"Y\x7f", "C:\\x5cX\"Y\\x7f", "\"C:\\\\X\\\"Y\\u007f\""},
      {"M\xc3\xa4h", "M\xc3\xa4h", "\"M\xc3\xa4h\""},  // bytes above 127 stay
      {"", "", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapedText(c.raw), c.text) << c.raw;
    EXPECT_EQ(JsonString(c.raw), c.json) << c.raw;
  }
}

TEST(PathText, DirectoryAndLastComponent) {
  struct Case {
    const char* path;
    const char* directory;
    const char* last;
    const char* part;  // the directory part, its separator (or a drive's colon) with it
  };
  const Case cases[] = {
      {"C:\\FIDO\\OUT\\X.FLO", "C:\\FIDO\\OUT", "X.FLO", "C:\\FIDO\\OUT\\"},
      {"/srv/fido/x.flo", "/srv/fido", "x.flo", "/srv/fido/"},
      {"C:/FIDO\\X", "C:/FIDO", "X", "C:/FIDO\\"},
      {"X.FLO", "", "X.FLO", ""},
      {"C:\\X", "C:", "X", "C:\\"},
      {"C:\\FIDO\\", "C:\\FIDO", "", "C:\\FIDO\\"},
      {"C:X.FLO", "", "C:X.FLO", "C:"},
  };
  // For "C:X.FLO" the drive stays in the last component and the directory is empty; only
  // DirectoryPart returns "C:".
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(LastComponent(c.path), c.last) << c.path;
    EXPECT_EQ(DirectoryPart(c.path), c.part) << c.path;
  }
}

TEST(PathText, DrivePartAndJoin) {
  EXPECT_EQ(DrivePart("C:\\MAIL"), "C:\\");
  EXPECT_EQ(DrivePart("c:/mail"), "c:/");
  EXPECT_EQ(DrivePart("C:MAIL"), "C:");
  EXPECT_EQ(DrivePart("/srv/ftn"), "/");
  EXPECT_EQ(DrivePart("\\MAIL"), "\\");
  EXPECT_EQ(DrivePart("MAIL\\OUT"), "");
  // The separator follows the style of the folder, is not doubled after a trailing one, and is
  // left out after an empty folder.
  EXPECT_EQ(JoinPath("C:", "net"), "C:\\net");
  EXPECT_EQ(JoinPath("C:\\", "net"), "C:\\net");
  EXPECT_EQ(JoinPath("/srv/fido", "net"), "/srv/fido/net");
  EXPECT_EQ(JoinPath("/", "net"), "/net");
  EXPECT_EQ(JoinPath("", "net"), "net");
}

TEST(ConfigNumber, SignHexAndNothingElse) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Leading blanks are accepted but trailing ones are not, and bad or too large text gives 0. Hex
  // may fill all 32 bits, so $FFFFFFFF wraps to -1.
  const Case cases[] = {
      {"30", 30},
      {"030", 30},
      {"  7", 7},
      {"+5", 5},
      {"-5", -5},
      {"$1F", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"", 0},
      {"   ", 0},
      {"5x", 0},
      {"30 ", 0},
      {"x", 0},
      {"$", 0},
      {"-", 0},
      {"1 2", 0},
      {"2147483647", 2147483647},
      {"99999999999", 0},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(KludgeNumber, DecimalDigitsOnlyAndTheLow16Bits) {
  struct Case {
    std::string_view text;
    bool valid;
    std::uint16_t value;
  };
  const Case cases[] = {{"5", true, 5},   {"  42", true, 42}, {"70000", true, 4464},
                        {"5 ", false, 0}, {"5x", false, 0},   {"abc", false, 0},
                        {"", false, 0},   {"-1", false, 0},   {";7", false, 0}};
  for (const Case& c : cases) {
    // The start value 99 shows that a refused text still overwrites the output with 0. A valid
    // 70000 keeps its low 16 bits: 70000 - 65536 = 4464.
    std::uint16_t value = 99;
    EXPECT_EQ(KludgeNumber(c.text, value), c.valid) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

}  // namespace
}  // namespace tvx::util
