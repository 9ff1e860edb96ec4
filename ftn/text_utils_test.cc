/*
 * Holds the text helpers to examples: each test passes literal texts to the functions and compares
 * the whole result, mostly from a table of inputs and expected values. The tests share no state,
 * so they can run in any order. Many cases sit on an edge: a text of 255 bytes, word number 0, a
 * number just outside 32 bits.
 */
#include "ftn/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pellmor {
namespace {

TEST(TextUtilsTest, PathSeparator) {
  Text empty;
  add_backslash(empty);
  EXPECT_EQ(empty, "");
  Text path("/var/mail");
  add_backslash(path);
  EXPECT_EQ(path, "/var/mail/");
  add_backslash(path);
  EXPECT_EQ(path, "/var/mail/");
  // 255 bytes fill a Text, so the separator has no room and the size must stay as it is.
  Text full(std::string(255, 'a'));
  add_backslash(full);
  EXPECT_EQ(full.size(), 255u);

  // The two functions part on the empty text: add_backslash left it empty above, while this one
  // turns it into '/'.
  EXPECT_EQ(with_backslash(""), "/");
  EXPECT_EQ(with_backslash("a/b"), "a/b/");
  EXPECT_EQ(with_backslash("a/b/"), "a/b/");
  EXPECT_EQ(with_backslash(std::string(255, 'a')).size(), 255u);
}

// Eight hex digits are taken as a bit pattern, so $FFFFFFFF is -1, while $100000000 needs 33 bits
// and gives 0. Leading zeros don't count towards that limit. Only blanks are stripped, so a tab
// before the 5 makes it no number.
TEST(TextUtilsTest, TextToInt) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"  42  ", 42},     {"-17", -17},
      {"+5", 5},          {"$1F", 31},
      {"$ff", 255},       {"$FFFFFFFF", -1},
      {"-$1", -1},        {"$00000000001F", 31},
      {"$100000000", 0},  {"2147483647", 2147483647},
      {"2147483648", 0},  {"-2147483648", -2147483647 - 1},
      {"-2147483649", 0}, {"12a", 0},
      {"1 2", 0},         {"", 0},
      {"-", 0},           {"+", 0},
      {"$", 0},           {"\t5", 0},
      {"--5", 0},         {"+-5", 0},
      {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(text_to_int(c.text), c.value) << "'" << c.text << "'";
}

TEST(TextUtilsTest, IntText) {
  // Written as a difference because 2147483648 alone does not fit a 32-bit int, and the minus
  // would be applied only after it.
  EXPECT_EQ(int_text(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(int_text(0), "0");
  EXPECT_EQ(int_text(65535), "65535");
  for (const auto& [value, text] : std::vector<std::pair<std::uint64_t, std::string>>{
           {0, "0"}, {999, "999"}, {1000, "1,000"}, {29661, "29,661"}, {1234567, "1,234,567"}}) {
    EXPECT_EQ(grouped_number(value), text);
  }
}

// The ';' stays only when the field touches it: "a;b" gives ";b", but the blank in "a; b" leaves
// plain "b".
TEST(TextUtilsTest, FieldAt) {
  const struct {
    const char* text;
    std::uint16_t number;
    const char* field;
  } cases[] = {
      {"a;b", 2, ";b"},
      {"a; b", 2, "b"},
      {";a", 1, ";a"},
      {"  a  b ", 3, ""},
      {"x\ty", 2, "y"},
      {"a b c", 0, ""},
      {"INTL 1:2/3 4:5/6", 3, "4:5/6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(field_at(c.text, c.number), c.field) << c.text << " #" << c.number;
  }
}

// A run of delimiters counts as one and leading ones open no empty word, so ",,1,,Name" has two
// words and the third is ''.
TEST(TextUtilsTest, WordAt) {
  const DelimiterSet blank(" ");
  const Text line("  First_Last   1:2/3 ");
  EXPECT_EQ(word_at(1, line, blank), "First_Last");
  EXPECT_EQ(word_at(2, line, blank), "1:2/3");
  EXPECT_EQ(word_at(3, line, blank), "");
  EXPECT_EQ(word_at(0, line, blank), "");
  EXPECT_EQ(word_at(1, "a\tb c", blank), "a\tb");
  EXPECT_EQ(word_at(2, "a\tb c", DelimiterSet(" \t")), "b");
  EXPECT_EQ(word_at(3, ",,1,,Name", DelimiterSet(",")), "");
  EXPECT_EQ(word_at(2, ",,1,,Name", DelimiterSet(",")), "Name");
}

TEST(TextUtilsTest, PadAndStrip) {
  EXPECT_EQ(pad_right("abc", '.', 5), "abc..");
  EXPECT_EQ(pad_right("abc", '.', 3), "abc");
  // A width below the length cuts the text instead of leaving it alone.
  EXPECT_EQ(pad_right("abc", '.', 2), "ab");
  EXPECT_EQ(pad_right("abc", '.', 0), "");
  EXPECT_EQ(strip_leading("xxabcx", 'x'), "abcx");
  EXPECT_EQ(strip_trailing("xxabcx", 'x'), "xxabc");
  EXPECT_EQ(strip_both("xxabcx", 'x'), "abc");
  for (auto strip : {strip_leading, strip_trailing, strip_both}) EXPECT_EQ(strip("xxxx", 'x'), "");
}

TEST(TextUtilsTest, TrimBlanks) {
  EXPECT_EQ(trim_blanks(" \t\x01\r\n "), "");
  EXPECT_EQ(trim_blanks("\t a b \x1f"), "a b");
  // Where char is signed, 0xFF is -1, so bytes must be compared as unsigned or this one would be
  // trimmed as a blank.
  EXPECT_EQ(trim_blanks("\xFF x \xFF"), "\xFF x \xFF");
}

TEST(TextUtilsTest, UpcaseCharFollowsCodePage866) {
  // The lower case Cyrillic letters lie in two blocks with different distances to their capitals,
  // 0x20 and 0x50. Every other byte must come back unchanged.
  for (int c = 0; c < 256; ++c) {
    int expected = c;
    if (c >= 0x61 && c <= 0x7A) expected = c - 0x20;
    if (c >= 0xA0 && c <= 0xAF) expected = c - 0x20;
    if (c >= 0xE0 && c <= 0xEF) expected = c - 0x50;
    if (c == 0xF1) expected = 0xF0;
    EXPECT_EQ(upcase_char(static_cast<unsigned char>(c)), expected) << c;
  }
  // Spot checks against the table itself: small a, pe, er, ya and yo.
  EXPECT_EQ(upcase_char(0xA0), 0x80);
  EXPECT_EQ(upcase_char(0xAF), 0x8F);
  EXPECT_EQ(upcase_char(0xE0), 0x90);
  EXPECT_EQ(upcase_char(0xEF), 0x9F);
  EXPECT_EQ(upcase_char(0xF0), 0xF0);
  EXPECT_EQ(upcase_char(0xB0), 0xB0);
}

TEST(TextUtilsTest, UpperCaseFunctionsDiffer) {
  // The 'z' also ends the hex escape before it; a letter from a to f would be read as part of it.
  const Text cyrillic("\xA0\xE0z");
  EXPECT_EQ(upper_ascii(cyrillic), "\xA0\xE0Z");
  EXPECT_EQ(upper_text(cyrillic), "\x80\x90Z");
}

TEST(TextUtilsTest, IsYes) {
  EXPECT_TRUE(is_yes("yes"));
  EXPECT_TRUE(is_yes("Yes"));
  EXPECT_TRUE(is_yes("YES"));
  EXPECT_FALSE(is_yes(" yes"));
  EXPECT_FALSE(is_yes("YES "));
  EXPECT_FALSE(is_yes("Y"));
}

TEST(TextUtilsTest, Replace) {
  EXPECT_EQ(replace_char("Node_Keeper_", '_', ' '), "Node Keeper ");
  EXPECT_EQ(replace_first("@Name and @Name", "@Name", "Ann"), "Ann and @Name");
  EXPECT_EQ(replace_first("@name", "@Name", "Ann"), "@name");
  EXPECT_EQ(replace_first("abc", "", "X"), "abc");
  // 5 + 250 bytes fill the Text, and the longer name would make 285. The last 30 are lost, and the
  // name at the front stays whole.
  const Text long_line = Text("@Name") + std::string(250, 'x');
  const Text replaced = replace_first(long_line, "@Name", std::string(35, 'N'));
  EXPECT_EQ(replaced.size(), 255u);
  EXPECT_EQ(replaced.view().substr(0, 36), std::string(35, 'N') + "x");
}

}  // namespace
}  // namespace pellmor
