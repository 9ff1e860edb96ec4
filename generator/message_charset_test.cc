/*
 * Checks converting, cutting, the CHRS line and the report on lost characters. The sample word has
 * six letters, two bytes each in UTF-8 and one in CP866, so cutting before converting would give
 * visibly different bytes. Expected values are spelled out as bytes, which keeps them independent
 * of the encoding of the source.
 */
#include "generator/message_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/console_capture.h"

namespace pellmor {
namespace {

// "Привет" in UTF-8 and in code page 866.
const std::string kHelloUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::string kHelloCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";

// Both names must be known to the lookups, whose results are dereferenced at once. When open()
// gives nothing, the failure is recorded and the test goes on with an object that converts
// nothing.
MessageCharset open(const char* charset, const char* text_charset) {
  std::optional<MessageCharset> result =
      MessageCharset::open(*find_message_charset(charset), *find_text_charset(text_charset));
  EXPECT_TRUE(result.has_value()) << charset << " from " << text_charset;
  return result.value_or(MessageCharset());
}

TEST(MessageCharsetTest, FieldsAreConvertedThenCutByWholeCharacters) {
  const struct {
    const char* charset;
    const char* text_charset;  // nullptr: no charset named at all
    std::string text;
    // A limit in message bytes: 5 keeps five letters in CP866 but two in UTF-8, because the third
    // would end at byte 6.
    std::size_t max;
    std::string field;
    // The euro sign has no place in CP866 and counts once; the 0xFF in the CP866 to CP866 row
    // meets no converter and counts nothing.
    std::size_t replaced;
  } cases[] = {
      // Without CHARSET bytes are bytes: a UTF-8 letter may be cut in half, as always.
      {nullptr, nullptr, kHelloUtf8, 5, kHelloUtf8.substr(0, 5), 0},
      {"CP866", "UTF-8", kHelloUtf8, 5, kHelloCp866.substr(0, 5), 0},
      {"CP866", "UTF-8", kHelloUtf8 + " \xE2\x82\xAC", 35, kHelloCp866 + " ?", 1},
      {"UTF-8", "UTF-8", kHelloUtf8, 5, kHelloUtf8.substr(0, 4), 0},
      {"UTF-8", "CP866", kHelloCp866, 11, kHelloUtf8.substr(0, 10), 0},
      {"CP866", "CP866", kHelloCp866 + "\xFF", 35, kHelloCp866 + "\xFF", 0},
      // A byte-order mark in front of a UTF-8 text is no character.
      {"CP866", "UTF-8", "\xEF\xBB\xBF" + kHelloUtf8, 35, kHelloCp866, 0},
      {"UTF-8", "UTF-8", "\xEF\xBB\xBF" + kHelloUtf8, 35, kHelloUtf8, 0},
  };
  for (const auto& c : cases) {
    MessageCharset charset = c.charset ? open(c.charset, c.text_charset) : MessageCharset();
    std::size_t replaced = 0;
    EXPECT_EQ(charset.field(c.text, c.max, replaced), c.field)
        << (c.charset ? c.charset : "none") << " " << c.max;
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST(MessageCharsetTest, ChrsLineOnlyWhenACharsetIsNamed) {
  EXPECT_FALSE(MessageCharset().chrs_line().has_value());
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the C of CHRS is one.
  EXPECT_EQ(open("CP866", "UTF-8").chrs_line(), std::optional<Text>("\x01"
                                                                    "CHRS: CP866 2"));
  EXPECT_EQ(open("UTF-8", "UTF-8").chrs_line(), std::optional<Text>("\x01"
                                                                    "CHRS: UTF-8 4"));
}

TEST(MessageCharsetTest, ReplacementsAreToldOncePerSourceInTheOrderFirstSeen) {
  ReplacedCharacters replaced;
  replaced.add("tpl.txt", 2);
  replaced.add("the command line", 0);  // nothing lost: no line
  replaced.add("addr.lst", 1);
  // Joins the entry made first, so 2 + 3 = 5 is told ahead of addr.lst, whose single loss checks
  // the singular wording.
  replaced.add("tpl.txt", 3);
  test_support::ConsoleCapture capture;
  replaced.report(capture.console(), *find_message_charset("CP866"));
  EXPECT_EQ(capture.text(),
            "tpl.txt: 5 characters not in CP866 written as \"?\"\n"
            "addr.lst: 1 character not in CP866 written as \"?\"\n");
}

}  // namespace
}  // namespace pellmor
