/*
 * Checks the charset lookups, the conversion and the cutting against byte strings written out by
 * hand. The tests reach their charsets through message_charset, which turns a name into a table
 * entry and reports a name that is not there. Rows of names or texts run through one loop each,
 * and the failing row is named in the message. The tests share nothing but the two spellings of
 * one word, so they can run in any order.
 */
#include "ftn/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace pellmor {
namespace {

// "Привет" in UTF-8 and in code page 866.
const std::string kHelloUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::string kHelloCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so do not fit a function
// that returns one. After a failure the caller goes on with a default Charset, so the lookup never
// throws here.
Charset message_charset(std::string_view name) {
  const std::optional<Charset> charset = find_message_charset(name);
  EXPECT_TRUE(charset.has_value()) << name;
  return charset.value_or(Charset{});
}

TEST(CharsetTest, MessageCharsetsByTheirNamesAndAliasesWithTheirChrsLines) {
  const struct {
    const char* name;
    // In the rows the \x01 stands in a literal of its own: a hex escape takes in every hex digit
    // that follows, and the C of CHRS is one.
    const char* chrs;
  } cases[] = {
      {"CP866",
       "\x01"
       "CHRS: CP866 2"},
      {"cp-866",
       "\x01"
       "CHRS: CP866 2"},
      {"IBM866",
       "\x01"
       "CHRS: CP866 2"},
      {"CP437",
       "\x01"
       "CHRS: CP437 2"},
      {"Latin-1",
       "\x01"
       "CHRS: LATIN-1 2"},
      {"ISO-8859-1",
       "\x01"
       "CHRS: LATIN-1 2"},
      {"iso8859-15",
       "\x01"
       "CHRS: LATIN-9 2"},
      {"KOI8-R",
       "\x01"
       "CHRS: KOI8-R 2"},
      {"windows-1251",
       "\x01"
       "CHRS: CP1251 2"},
      {"UTF-8",
       "\x01"
       "CHRS: UTF-8 4"},
      {"utf8",
       "\x01"
       "CHRS: UTF-8 4"},
      {"ASCII",
       "\x01"
       "CHRS: ASCII 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(chrs_line(message_charset(c.name)), c.chrs) << c.name;
  EXPECT_TRUE(message_charset("UTF-8").utf8);
  EXPECT_FALSE(message_charset("CP866").utf8);
  // Only a whole folded name matches: "CP86" is a mere prefix, "-" folds to nothing, and "CP866 2"
  // folds to "CP8662". The level is therefore no part of a name.
  for (const char* unknown : {"", "-", "CP86", "EBCDIC-US", "UTF-16", "CP866 2"}) {
    EXPECT_FALSE(find_message_charset(unknown).has_value()) << unknown;
  }
}

TEST(CharsetTest, TextCharsetsAreAnyThatIconvKnows) {
  // Compares all four fields, so a table charset must come back with its CHRS identifier and
  // level, not as a bare iconv name.
  EXPECT_EQ(find_text_charset("cp866"), find_message_charset("CP866"));
  // This name is not in the table and is found only by asking iconv, so the test needs a C library
  // whose iconv has it. The name is kept as it was given.
  const std::optional<Charset> ebcdic = find_text_charset("EBCDIC-US");
  ASSERT_TRUE(ebcdic.has_value());
  EXPECT_EQ(ebcdic->iconv_name, "EBCDIC-US");
  EXPECT_EQ(ebcdic->chrs_name, "");
  EXPECT_FALSE(find_text_charset("NO-SUCH-CHARSET").has_value());
  EXPECT_FALSE(find_text_charset("").has_value());
}

// The euro sign takes three bytes in UTF-8 but counts once, because the first stage makes it a
// single four-byte unit that the second stage passes over whole. The bytes FF and FE fail in the
// first stage, which passes over one byte at a time, hence two question marks.
TEST(CharsetTest, ConvertsAndCountsWhatTheTargetCannotHold) {
  const struct {
    const char* from;
    const char* to;
    std::string in;
    std::string out;
    std::size_t replaced;
  } cases[] = {
      {"UTF-8", "CP866", "Hello, " + kHelloUtf8 + "!", "Hello, " + kHelloCp866 + "!", 0},
      {"CP866", "UTF-8", kHelloCp866, kHelloUtf8, 0},
      {"CP866", "KOI8-R", kHelloCp866, "\xF0\xD2\xC9\xD7\xC5\xD4", 0},
      // The euro sign and a Chinese letter are no characters of code page 866.
      {"UTF-8", "CP866", "5 \xE2\x82\xAC and \xE4\xB8\xAD.", "5 ? and ?.", 2},
      // Bytes that are no UTF-8 become one '?' each.
      {"UTF-8", "CP866",
       "a\xFF\xFE"
       "b",
       "a??b", 2},
      // A letter cut in half at the end of the line is left out.
      {"UTF-8", "CP866", "ab\xD0", "ab", 0},
      {"UTF-8", "ASCII", kHelloUtf8, "??????", 6},
      {"UTF-8", "CP866", "", "", 0},
  };
  for (const auto& c : cases) {
    auto converter = CharsetConverter::open(message_charset(c.from), message_charset(c.to));
    ASSERT_NE(converter, nullptr) << c.from << " " << c.to;
    // Starts at 100 to show that convert adds to the caller's count and does not reset it.
    std::size_t replaced = 100;
    EXPECT_EQ(converter->convert(c.in, replaced), c.out)
        << c.from << " to " << c.to << ": " << c.in;
    EXPECT_EQ(replaced, 100 + c.replaced) << c.in;
  }
}

TEST(CharsetTest, ConvertsTextsLongerThanAnyLineAndOneConverterServesManyTexts) {
  auto converter = CharsetConverter::open(message_charset("CP866"), message_charset("UTF-8"));
  ASSERT_NE(converter, nullptr);
  std::string long_cp866, long_utf8;
  // Makes 600 letters: 600 bytes going in and 1200 coming out.
  for (int i = 0; i < 100; ++i) {
    long_cp866 += kHelloCp866;
    long_utf8 += kHelloUtf8;
  }
  std::size_t replaced = 0;
  EXPECT_EQ(converter->convert(long_cp866, replaced), long_utf8);
  // The same converter again: each run puts its descriptor back to the initial state first, so
  // nothing is left over from the long text.
  EXPECT_EQ(converter->convert(kHelloCp866, replaced), kHelloUtf8);
  EXPECT_EQ(replaced, 0u);
}

TEST(CharsetTest, CutsByWholeCharacters) {
  const Charset utf8 = message_charset("UTF-8");
  const Charset cp866 = message_charset("CP866");
  // Each Cyrillic letter is two bytes in UTF-8.
  EXPECT_EQ(cut_whole_chars(kHelloUtf8, 5, utf8), kHelloUtf8.substr(0, 4));
  // Byte 4 begins the third letter, so the limit already falls between letters and nothing more is
  // dropped.
  EXPECT_EQ(cut_whole_chars(kHelloUtf8, 4, utf8), kHelloUtf8.substr(0, 4));
  // The limit falls inside the first letter; stepping back reaches 0 and leaves an empty text.
  EXPECT_EQ(cut_whole_chars(kHelloUtf8, 1, utf8), "");
  EXPECT_EQ(cut_whole_chars(kHelloUtf8, 100, utf8), kHelloUtf8);
  EXPECT_EQ(cut_whole_chars("a\xE2\x82\xAC", 3, utf8), "a");  // a three-byte letter
  // Takes the longest step back allowed, three bytes: from 5 over 80, 98 and 9F to the F0 at 2.
  EXPECT_EQ(cut_whole_chars("ab\xF0\x9F\x98\x80", 5, utf8), "ab");
  EXPECT_EQ(cut_whole_chars("abcdef", 3, utf8), "abc");
  // Stray continuation bytes are no letter: cut where the field ends.
  EXPECT_EQ(cut_whole_chars("a\x80\x80\x80\x80\x80", 4, utf8), "a\x80\x80\x80");
  // The same bytes and limit as in the first check, but without the utf8 flag the cut stays at 5.
  EXPECT_EQ(cut_whole_chars(kHelloUtf8, 5, cp866), kHelloUtf8.substr(0, 5));
}

}  // namespace
}  // namespace pellmor
