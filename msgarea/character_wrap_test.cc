/*
 * Checks wrap_by_characters in two ways: against the area's own line reader on one-byte text,
 * where a width in characters and a width in bytes must agree, and against hand-written pieces for
 * multi-byte text. The first test sends its texts through a stored message, so stored_text is
 * exercised too; the second calls the wrapper directly, without an area.
 */
#include "msgarea/character_wrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "ftn/clock.h"
#include "msgarea/msg_dir_area.h"
#include "testing/stored_message.h"
#include "testing/temp_dir.h"

namespace pellmor {

// Shown by GoogleTest when pieces differ.
void PrintTo(const TextPiece& piece, std::ostream* os) {
  *os << '"' << piece.text << '"' << (piece.wrapped ? " wrapped" : "")
      << (piece.control ? " control" : "");
}

namespace {

const std::string kA = "\x01";
const std::string kCR = "\r";

class CharacterWrapTest : public ::testing::Test {
 protected:
  // Stores `text` as message 1 and returns a fresh area with that message open. Assigning area_
  // destroys the previous area, so a reference from an earlier call is dead after the next one.
  MsgArea& open(const std::string& text) {
    dir_.write("1.msg", test_support::RawHeader().with_text(text));
    area_ = MsgDirArea::create(fs_, clock_);
    area_->set_area_path(dir_.path());
    EXPECT_EQ(area_->open_area(), 0);
    area_->set_msg_number(1);
    area_->open_message();
    return *area_;
  }

  // Declared before area_ because members are destroyed in reverse order: the area, created from
  // fs_ and clock_, goes first.
  PosixFileSystem fs_;
  SystemClock clock_;
  test_support::TempDir dir_;
  std::unique_ptr<MsgDirArea> area_;
};

// On ASCII text, the pieces are exactly those of the line reader,
// and the control pieces exactly those it skips.
TEST_F(CharacterWrapTest, OneByteCharactersAreCutAsTheLineReaderCutsThem) {
  // The zero byte is built with a count because a "\0" literal would become an empty string.
  // Reading stops at it, so "after the end" must appear in no piece.
  const std::string texts[] = {
      "the quick brown fox" + kCR + "abcdefgh" + kCR,
      "abcde" + kCR + "abcde",
      "  two  blanks  between  words  " + kCR + kCR + "\n" + "x\ny" + kCR + " ",
      kA + "INTL 1:200/3 1:100/1" + kCR + "Hello" + kCR + " " + kCR + kA + "PID: no end",
      "ab" + kCR + std::string(1, '\0') + "after the end",
  };
  for (const std::string& text : texts) {
    for (const std::uint16_t width : {1, 2, 3, 5, 7, 10, 79, 300}) {
      MsgArea& area = open(text);
      const std::vector<TextPiece> pieces = wrap_by_characters(stored_text(area), width);
      std::vector<TextPiece> expected;
      // The end is tested after each read, so a last line without a carriage return, such as the
      // second "abcde", is still collected.
      while (true) {
        const Text line = area.get_line(width);
        if (area.at_end_of_text()) break;
        // get_line does not tell the caller about control lines, so false is only a filler here;
        // the control flags are checked through get_text_line below.
        expected.push_back({line.str(), area.line_was_wrapped(), false});
      }
      area.rewind_text();
      std::vector<std::string> shown;
      while (true) {
        const Text line = area.get_text_line(width);
        if (area.at_end_of_text()) break;
        shown.push_back(line.str());
      }
      // Fatal on purpose: the loop below indexes both vectors with one counter.
      ASSERT_EQ(pieces.size(), expected.size()) << ::testing::PrintToString(text) << " " << width;
      std::vector<std::string> not_control;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].text, expected[i].text) << i;
        EXPECT_EQ(pieces[i].wrapped, expected[i].wrapped) << i;
        if (!pieces[i].control) not_control.push_back(pieces[i].text);
      }
      EXPECT_EQ(not_control, shown) << ::testing::PrintToString(text) << " " << width;
    }
  }
}

TEST_F(CharacterWrapTest, TheWidthCountsCharacters) {
  struct Case {
    std::string text;
    std::uint16_t width;
    std::vector<TextPiece> pieces;
  };
  // Width 13 leaves room for the carriage return after twelve characters, as a full piece stops
  // before the next byte. In the control case byte 1 counts as a character: width 3 takes it with
  // two letters, and the blank after them is dropped from the next piece.
  const Case cases[] = {
      {"Привет, мир!" + kCR, 8, {{"Привет, ", true, false}, {"мир!", false, false}}},
      {"Привет, мир!" + kCR, 13, {{"Привет, мир!", false, false}}},
      // Hard breaks between letters, never inside one.
      {"ПриветПривет", 5, {{"Приве", true, false}, {"тПрив", true, false}, {"ет", false, false}}},
      {"日本語テキスト", 4, {{"日本語テ", true, false}, {"キスト", false, false}}},
      // A control line keeps its kind in every piece.
      {kA + "Пр ив" + kCR + "ет",
       3,
       {{kA + "Пр", true, true}, {"ив", false, true}, {"ет", false, false}}},
      // Bytes that continue no letter: at most four make one character, the line still ends.
      {std::string(6, '\x80'),
       1,
       {{std::string(4, '\x80'), true, false}, {"\x80\x80", false, false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_by_characters(c.text, c.width), c.pieces) << c.text;
  }
}

}  // namespace
}  // namespace pellmor
