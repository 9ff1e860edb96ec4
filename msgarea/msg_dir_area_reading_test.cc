// Reading stored messages: header, date forms, control lines, the line reader, the
// search by recipient, odd files, real messages of other programs, and messages
// written by this area read back.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "files/memory_file_system.h"
#include "files/posix_file_system.h"
#include "ftn/net_address.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_dump.h"
#include "msgarea/msg_header.h"
#include "msgarea/used_numbers_cache.h"
#include "testing/stored_message.h"
#include "testing/temp_dir.h"
#include "testing/test_data.h"

namespace pellmor {
namespace {

using test_support::RawHeader;

const std::string kA = "\x01";  // the byte that starts a control line
const std::string kCR = "\r";
// Built from a count and a byte, because a string made from the literal "\0" would stop at that
// zero and be empty.
const std::string kZero(1, '\0');

// One result of the line reader together with the wrap flag read right after it. The text alone
// cannot tell a line that ended from one that was broken at the width: both may read "abcde".
struct Piece {
  std::string text;
  bool wrapped;
  friend bool operator==(const Piece&, const Piece&) = default;
};

// GoogleTest finds this function through the namespace of Piece and prints mismatches with it;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const Piece& piece, std::ostream* os) {
  *os << '"' << piece.text << '"' << (piece.wrapped ? " wrapped" : "");
}

// Every line up to the end of the text; a reader that never ends fails the test.
std::vector<Piece> read_pieces(MsgArea& area, std::uint16_t width, bool skip_control = false) {
  std::vector<Piece> pieces;
  // The bound lies above the longest text used here: 100000 bytes at width 1 give 100000 pieces,
  // plus the call that finds the end.
  for (int calls = 0; calls < 200000; ++calls) {
    const Text line = skip_control ? area.get_text_line(width) : area.get_line(width);
    // The flag is set by the call that finds no more text, so it is tested after the call and that
    // call's empty line is dropped. An empty line inside the text leaves the flag false and is
    // kept.
    if (area.at_end_of_text()) return pieces;
    pieces.push_back({line.str(), area.line_was_wrapped()});
  }
  // Records a failure without stopping the test, so the pieces gathered so far still reach the
  // caller's comparison.
  ADD_FAILURE() << "the text never ends";
  return pieces;
}

// Drops the wrap flags, for tests that compare what the lines say and not where they were broken.
std::vector<std::string> texts(const std::vector<Piece>& pieces) {
  std::vector<std::string> result;
  for (const Piece& piece : pieces) result.push_back(piece.text);
  return result;
}

// GoogleTest builds a new fixture for each test, so messages written by one test are not in the
// directory of another. Within one test the directory is shared: a second open with the same
// number overwrites the file.
class ReadingTest : public ::testing::Test {
 protected:
  // Gives an area over the test's directory with no message opened yet, so a caller can still
  // change what open_message reads at its start, such as the default zone. The check is an EXPECT
  // because an ASSERT cannot stand in a function that returns a value.
  std::unique_ptr<MsgDirArea> new_area() {
    auto area = MsgDirArea::create(fs_, clock_);
    area->set_area_path(dir_.path());
    EXPECT_EQ(area->open_area(), 0);
    return area;
  }

  // Stores `bytes` as message `number` and opens it.
  MsgDirArea& open(const std::string& bytes, std::int32_t number = 1) {
    dir_.write(std::to_string(number) + ".msg", bytes);
    // This assignment destroys the area of the previous call, so a reference returned by an
    // earlier open must not be used after it.
    area_ = new_area();
    area_->set_msg_number(number);
    area_->open_message();
    return *area_;
  }

  // The area works through this object and not a copy, so it must outlive area_. Members are
  // destroyed in reverse order of declaration, which is why area_ stands last.
  PosixFileSystem fs_;
  FixedClock clock_{LocalTime{2024, 3, 7, 14, 5, 9}};
  test_support::TempDir dir_;
  std::unique_ptr<MsgDirArea> area_;
};

// --- Header --------------------------------------------------------------------------

TEST_F(ReadingTest, HeaderFieldsComeFromTheirOffsets) {
  RawHeader header;
  header.from = std::string(36, 'F');  // no terminating 0: the first 35 bytes
  header.to = "Recipient";
  header.subject = "Subject line";
  // The two bytes differ, so swapping them would show: the low byte 0x34 plus 256 times the high
  // byte 0x12 gives 0x1234.
  header.cost = 0x1234;
  header.reply_to = 65535;
  header.next_reply = 7;
  header.orig_net = 5020;
  header.orig_node = 128;
  header.dest_net = 5045;
  header.dest_node = 52;
  MsgDirArea& area = open(header.with_text("Hi" + kCR + kZero));

  EXPECT_EQ(area.status(), 0);
  EXPECT_EQ(area.get_from_name(), std::string(35, 'F'));
  EXPECT_EQ(area.get_to_name(), "Recipient");
  EXPECT_EQ(area.get_subject(), "Subject line");
  EXPECT_EQ(area.get_cost(), 0x1234);
  EXPECT_EQ(area.get_reply_to(), 65535);  // unsigned, as a 32-bit number
  EXPECT_EQ(area.get_next_reply(), 7);
  // Net and node are header fields. The text "Hi" has no INTL or FMPT line, so the zone is the
  // default 1 and the point is 0.
  EXPECT_EQ(area.get_orig_address(), (NetAddress{1, 5020, 128, 0}));
  EXPECT_EQ(area.get_dest_address(), (NetAddress{1, 5045, 52, 0}));
  EXPECT_EQ(area.read_byte_at(190), 'H');
  // Offset 172 holds the sender's net, low byte first: 156 + 256 * 19 = 5020.
  EXPECT_EQ(area.read_word_at(172), 5020);
  // Here the limit ends the string; in the next check it is the terminating 0 that does.
  EXPECT_EQ(area.read_string_at(190, 1), "H");
  EXPECT_EQ(area.read_string_at(190, 1000), "Hi\r");  // stops at the 0
  EXPECT_EQ(area.read_byte_at(5000), 0);              // past the end of the file
  EXPECT_EQ(area.read_string_at(5000, 10), "");
}

TEST_F(ReadingTest, EachAttributeTestReadsItsOwnBit) {
  struct Case {
    std::uint16_t bit;
    std::string name;
  };
  // Each mask but the last sets one bit and expects exactly one name, so a getter that looked at a
  // neighbouring bit would fail on two rows. Masks above 0xFF are tested in the second attribute
  // byte after a shift by 8, so the table covers both halves of the word.
  const Case cases[] = {
      {msg_attribute::private_mail, "Private"},
      {msg_attribute::crash, "Crash"},
      {msg_attribute::received, "Received"},
      {msg_attribute::sent, "Sent"},
      {msg_attribute::file_attached, "FileAttached"},
      {msg_attribute::kill_sent, "KillSent"},
      {msg_attribute::local, "Local"},
      {msg_attribute::hold, "Hold"},
      {msg_attribute::file_request, "FileRequest"},
      {msg_attribute::return_receipt_request, "ReturnReceiptRequest"},
      {msg_attribute::is_return_receipt, "IsReturnReceipt"},
      {msg_attribute::audit_request, "AuditRequest"},
      // Bits 5, 6, 10 and 15 mean nothing to the area.
      {0x8460, "none"},
  };
  for (const Case& c : cases) {
    RawHeader header;
    header.attributes = c.bit;
    MsgDirArea& area = open(header.with_text(kZero));
    EXPECT_EQ(attribute_names(area), c.name) << std::hex << c.bit;
  }
  RawHeader all;
  // With all bits set every name must appear, which shows that no attribute hides another. It also
  // fixes the order in which attribute_names lists them.
  all.attributes = 0xFFFF;
  EXPECT_EQ(attribute_names(open(all.with_text(kZero))),
            "Private Crash Received Sent FileAttached KillSent Local Hold FileRequest "
            "ReturnReceiptRequest IsReturnReceipt AuditRequest");
}

TEST_F(ReadingTest, HeaderDateForms) {
  struct Case {
    std::string date_time;
    std::string date;
    std::string time;
    bool known;
  };
  // Positions count from 1 in the text padded to 20 blanks. In " 7 Mar 24 14:05" position 3 is
  // blank and position 11 is '1', so the time is taken from 11 to 15 and the blank in the day
  // becomes '0', giving 03-07-24. The empty text has blanks at 3 and 11 and so matches the first
  // form: its month is unknown and its blanks turn into zeros, colon included, hence "00000".
  const Case cases[] = {
      {"07 Mar 24  14:05:09", "03-07-24", "14:05", true},  // what the writer stores
      {" 7 Mar 24 14:05", "03-07-24", "14:05", true},      // one blank before the time
      {"Mon  7 Mar 24 02:05", "03-07-24", "02:05", true},  // weekday first
      {"07-03-1994 22:01", "03-07-94", "22:01", true},     // DD-MM-YYYY
      {"16 dec 26  12:40:02", "12-16-26", "12:40", true},  // month in any letter case
      {"07 Xyz 24  14:05:09", "00-07-24", "14:05", true},  // unknown month
      {"", "00-00-00", "00000", true},                     // all blanks
      {"Mo- 07 Mar 24 02:05", "03-07-24", "02:05", true},  // a blank at 4: weekday form
      {"Thu, 07 Mar 24", "09-06-89", "19:76", false},      // no form: the fallback
      {"7 Mar 24 14:05", "09-06-89", "19:76", false},
  };
  for (const Case& c : cases) {
    RawHeader header;
    header.date_time = c.date_time;
    MsgDirArea& area = open(header.with_text(kZero));
    // Date and time are checked before parse_header_date is called again, so these are the values
    // that open_message left, including the fallback it sets when no form matched.
    EXPECT_EQ(area.get_date_text(), c.date) << c.date_time;
    EXPECT_EQ(area.get_time_text(), c.time) << c.date_time;
    // Parses the same header bytes a second time to see the return value, which open_message does
    // not pass on.
    EXPECT_EQ(area.parse_header_date(), c.known) << c.date_time;
  }
}

// --- Control lines -------------------------------------------------------------------

TEST_F(ReadingTest, ZonesAndPointsComeFromTheControlLines) {
  struct Case {
    std::string name;
    std::string text;
    NetAddress orig;
    NetAddress dest;
  };
  // The header says 100/1 for the sender and 200/3 for the recipient; the default zone is 1.
  const std::string filler(70000, 'x');
  // Net and node stay those of the header in all these cases; the text changes zones and points
  // alone. INTL names the recipient first, so "INTL 2:200/3 3:100/1" gives dest zone 2 and orig
  // zone 3. An address without ':' gives zone 0 and not the default, while "TOPT x" leaves the 5
  // set before it. In the last case the TOPT line starts at 190 + 70000 + 1 = 70191, which a
  // 16-bit position could not hold.
  const Case cases[] = {
      {"as the writer stores them",
       kA + "FMPT 5" + kCR + kA + "INTL 1:200/3 1:100/1" + kCR + "Hello" + kCR + kCR + kZero,
       {1, 100, 1, 5},
       {1, 200, 3, 0}},
      {"INTL as the second line",
       kA + "TOPT 7" + kCR + kA + "INTL 2:200/3 3:100/1" + kCR + kZero,
       {3, 100, 1, 0},
       {2, 200, 3, 7}},
      {"TOPT as the second line",
       kA + "INTL 2:200/3 3:100/1" + kCR + kA + "TOPT 7" + kCR + kZero,
       {3, 100, 1, 0},
       {2, 200, 3, 7}},
      {"after an empty line",
       "Hi" + kCR + kCR + kA + "TOPT 9" + kCR + kZero,
       {1, 100, 1, 0},
       {1, 200, 3, 9}},
      {"lines ended by CR LF",
       kA + "INTL 2:200/3 2:100/1" + kCR + "\n" + kA + "FMPT 3" + kCR + "\n" + kZero,
       {2, 100, 1, 3},
       {2, 200, 3, 0}},
      {"without the byte 1", "FMPT 234" + kCR + kZero, {1, 100, 1, 234}, {1, 200, 3, 0}},
      {"in lower case", kA + "intl 4:200/3 5:100/1" + kCR + kZero, {5, 100, 1, 0}, {4, 200, 3, 0}},
      {"the later INTL wins",
       kA + "INTL 2:200/3 2:100/1" + kCR + kA + "INTL 3:200/3 4:100/1" + kCR + kZero,
       {4, 100, 1, 0},
       {3, 200, 3, 0}},
      {"a zone without ':' and a point that is no number",
       kA + "INTL 200/3 6:100/1" + kCR + kA + "TOPT 5" + kCR + kA + "TOPT x" + kCR + kZero,
       {6, 100, 1, 0},
       {0, 200, 3, 5}},
      {"the last line without CR and without 0",
       "Hi" + kCR + kA + "FMPT 12",
       {1, 100, 1, 12},
       {1, 200, 3, 0}},
      {"nothing after the terminating 0 counts",
       "Hi" + kCR + kZero + kA + "TOPT 5" + kCR,
       {1, 100, 1, 0},
       {1, 200, 3, 0}},
      {"beyond the first 64 KB",
       filler + kCR + kA + "TOPT 4" + kCR + kZero,
       {1, 100, 1, 0},
       {1, 200, 3, 4}},
  };
  for (const Case& c : cases) {
    MsgDirArea& area = open(RawHeader().with_text(c.text));
    EXPECT_EQ(address_text(area.get_orig_address()), address_text(c.orig)) << c.name;
    EXPECT_EQ(address_text(area.get_dest_address()), address_text(c.dest)) << c.name;
    // Opening leaves the text at its start.
    EXPECT_EQ(area.get_text_pos(), 190) << c.name;
    // The scan for zones and points runs until this flag is set. If open_message did not clear it
    // again, get_line would walk no bytes at all.
    EXPECT_FALSE(area.at_end_of_text()) << c.name;
  }
}

TEST_F(ReadingTest, DefaultZoneStandsWhereNoInltLineIs) {
  dir_.write("1.msg", RawHeader().with_text("Hi" + kCR + kZero));
  auto area = new_area();
  // Must come before open_message, which copies the default zone into both addresses. That is why
  // the helper open, which opens at once, is not used here.
  area->set_default_zone(2);
  area->set_msg_number(1);
  area->open_message();
  EXPECT_EQ(area->get_orig_address(), (NetAddress{2, 100, 1, 0}));
  EXPECT_EQ(area->get_dest_address(), (NetAddress{2, 200, 3, 0}));
}

TEST_F(ReadingTest, ParseControlLineDropsALineFeedAndTheMark) {
  // An empty text leaves both points at 0, so the numbers checked below can come from the direct
  // calls alone.
  MsgDirArea& area = open(RawHeader().with_text(kZero));
  area.parse_control_line("\n" + kA + "TOPT 3");
  area.parse_control_line(kA + "FMPT 4");
  // After one line feed is dropped the rest still begins with another, so its first four bytes are
  // not "TOPT" and the 3 from the first call stays.
  area.parse_control_line("\n\nTOPT 9");  // only one line feed is dropped
  EXPECT_EQ(area.get_dest_address().point, 3);
  EXPECT_EQ(area.get_orig_address().point, 4);
  area.parse_intl("INTL 7:1/1;x 8:2/2");
  EXPECT_EQ(area.get_dest_address().zone, 7);
  EXPECT_EQ(area.get_orig_address().zone, 0);  // ";x" is a field of its own
  // A run of blanks separates fields like a single one; otherwise the second field would be empty
  // and its zone 0.
  area.parse_intl("INTL  9:1/1   10:2/2");
  EXPECT_EQ(area.get_dest_address().zone, 9);
  EXPECT_EQ(area.get_orig_address().zone, 10);
  // 65537 is 0x10001, and its low 16 bits are 1.
  area.parse_point_line("TOPT 65537");  // the low 16 bits
  EXPECT_EQ(area.get_dest_address().point, 1);
}

// --- The line reader -----------------------------------------------------------------

TEST_F(ReadingTest, GetLineWrapsAtTheWidth) {
  struct Case {
    std::string name;
    std::string text;
    std::uint16_t width;
    std::vector<Piece> pieces;
  };
  const std::string long_word(300, 'x');
  // With the 'a' before them these line feeds fill the 255 bytes that get_line looks at for one
  // line. The first call therefore returns "a" as wrapped although the width is not reached, and
  // the next call goes on with "bc".
  const std::string many_lf(254, '\n');
  // "the quick " is 10 bytes with its last blank, so at width 10 it is cut there. "abcde" at width
  // 5 stops before its carriage return is read, so it counts as wrapped and the next call returns
  // an empty piece that ends the line. "cdefg" is just as wide but reaches the end of the text, so
  // it is whole. One blank after a break is dropped, as between "aaaa " and "bb"; the blank before
  // "cc" stays, since it starts a new line.
  const Case cases[] = {
      {"broken after the last blank that fits",
       "the quick brown fox" + kCR,
       10,
       {{"the quick ", true}, {"brown fox", false}}},
      {"broken hard without a blank", "abcdefgh" + kCR, 5, {{"abcde", true}, {"fgh", false}}},
      {"a line of exactly the width",
       "abcde" + kCR + "f" + kCR,
       5,
       {{"abcde", true}, {"", false}, {"f", false}}},
      {"the first blank of a continued line is dropped",
       "aaaa  bb" + kCR + " cc" + kCR,
       5,
       {{"aaaa ", true}, {"bb", false}, {" cc", false}}},
      {"line feeds are skipped; 0x8D is a letter",
       "a\nb\x8D"
       "c" +
           kCR,
       79,
       {{"ab\x8D"
         "c",
         false}}},
      {"empty lines", kCR + kCR + "x" + kCR, 79, {{"", false}, {"", false}, {"x", false}}},
      {"the last line without CR", "ab" + kCR + "cd", 79, {{"ab", false}, {"cd", false}}},
      {"the last line without CR, as wide as the width",
       "ab" + kCR + "cdefg",
       5,
       {{"ab", false}, {"cdefg", false}}},
      {"the last line without CR, wrapped", "ab cd efg", 6, {{"ab cd ", true}, {"efg", false}}},
      {"wider than 254 is 254",
       long_word + kCR,
       1000,
       {{std::string(254, 'x'), true}, {std::string(46, 'x'), false}}},
      {"a line with more skipped bytes than the reader looks at",
       "a" + many_lf + "bc" + kCR,
       79,
       {{"a", true}, {"bc", false}}},
      {"the text ends at its first 0", "ab" + kCR + kZero + "cd" + kCR, 79, {{"ab", false}}},
      {"an empty text", kZero, 79, {}},
      {"width 1: the blank at a break is dropped",
       "ab c" + kCR,
       1,
       {{"a", true}, {"b", true}, {"c", true}, {"", false}}},
      {"width 0 counts as 1", "ab" + kCR, 0, {{"a", true}, {"b", true}, {"", false}}},
  };
  for (const Case& c : cases) {
    MsgDirArea& area = open(RawHeader().with_text(c.text));
    // The call that finds the end adds no piece, so an empty text gives an empty list and not one
    // empty piece.
    EXPECT_EQ(read_pieces(area, c.width), c.pieces) << c.name;
  }
}

TEST_F(ReadingTest, AtTheEndEveryCallGivesAnEmptyLine) {
  MsgDirArea& area = open(RawHeader().with_text("ab" + kCR + kZero + "junk"));
  EXPECT_EQ(area.get_line(79), "ab");
  EXPECT_FALSE(area.at_end_of_text());
  const std::int32_t end = area.get_text_pos();
  // The text starts at 190 and "ab" with its carriage return takes three bytes, so this is the
  // position of the terminating 0. The bytes of "junk" behind it are not reached.
  EXPECT_EQ(end, 193);
  EXPECT_EQ(area.get_line(79), "");
  EXPECT_TRUE(area.at_end_of_text());
  EXPECT_EQ(area.get_line(79), "");
  EXPECT_EQ(area.get_text_pos(), end + 2);  // one on per call

  // rewind_text is needed here because set_text_pos moves the position and leaves the end flag
  // standing.
  area.rewind_text();
  EXPECT_FALSE(area.at_end_of_text());
  // get_line sets the wrap flag before it looks for text, so the calls at the end left it true.
  // Without the reset the next line would count as a continuation and lose a leading blank.
  EXPECT_FALSE(area.line_was_wrapped());
  EXPECT_EQ(area.get_line(1), "a");
  EXPECT_TRUE(area.line_was_wrapped());
}

TEST_F(ReadingTest, GetTextLineSkipsControlLines) {
  // Control lines stand before, between and after the text lines. The trailing Via line matters
  // too: skipping it has to end in the end flag, not in an extra empty line.
  MsgDirArea& area = open(RawHeader().with_text(
      kA + "FMPT 5" + kCR + kA + "INTL 1:200/3 1:100/1" + kCR + "Hello" + kCR + kA +
      "MSGID: 1:100/1 1234" + kCR + "World" + kCR + kA + "Via 1:100/1" + kCR + kZero));
  EXPECT_EQ(texts(read_pieces(area, 79, true)), (std::vector<std::string>{"Hello", "World"}));
}

TEST_F(ReadingTest, GetTextLineSkipsEveryPieceOfAControlLine) {
  struct Case {
    std::string name;
    std::string text;
    std::uint16_t width;
    std::vector<std::string> lines;
  };
  // At width 10 the MSGID line comes back as "\x01MSGID: ", "2:5020/1 " and "1234abcd"; only the
  // first piece starts with byte 1, so the others are known by the kind that get_line keeps across
  // a continuation. In the second case the carriage return after five bytes makes an empty piece,
  // which must be skipped as well. In the last case the piece "\x01de" starts with the mark but
  // continues a text line, so it is kept.
  const Case cases[] = {
      {"a control line wider than the width",
       kA + "MSGID: 2:5020/1 1234abcd" + kCR + "Hello" + kCR + kA + "PID: GoldED+ 1.1.5" + kCR +
           "World" + kCR + kZero,
       10,
       {"Hello", "World"}},
      {"a control line as wide as the width, then its carriage return",
       kA + "ABCD" + kCR + "X" + kCR + kZero,
       5,
       {"X"}},
      {"a control line last, without its carriage return",
       "Hello" + kCR + kA + "Via 1:100/1 @20240307.140509 Pellmor",
       12,
       {"Hello"}},
      {"byte 1 inside a text line starts no control line",
       "abc" + kA + "def" + kCR + kZero,
       3,
       {"abc", kA + "de", "f"}},
  };
  for (const Case& c : cases) {
    MsgDirArea& area = open(RawHeader().with_text(c.text));
    EXPECT_EQ(texts(read_pieces(area, c.width, true)), c.lines) << c.name;
  }
}

TEST_F(ReadingTest, Byte8DIsTextUnlessTheCharsetHasNoSuchLetter) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> lines;  // the text lines read back at width 79
  };
  // "Новая" in code page 866 and "это" in UTF-8: both hold the byte 0x8D.
  const std::string cp866 = "\x8D\xAE\xA2\xA0\xEF";
  // The pair D1 8D is a single letter in UTF-8. Dropping the 8D would leave a lone lead byte and
  // spoil the text.
  const std::string utf8 = "\xD1\x8D\xD1\x82\xD0\xBE";
  // A hex escape takes in all hex digits that follow it. The 'r' is none, so the byte is 0x8D;
  // before a letter such as 'c' the literal would have to be split.
  const std::string latin = "soft\x8Dreturn";
  // The whole text is scanned before the first line is handed out, so a CHRS line at the very end
  // still affects the lines above it. The first one decides: with CP866 before LATIN-1 the byte
  // stays. "LATIN1" has no hyphen and does not match "LATIN-", so its 0x8D is kept too.
  const Case cases[] = {
      {"code page 866, no CHRS line", cp866 + kCR + kZero, {cp866}},
      {"code page 866", kA + "CHRS: CP866 2" + kCR + cp866 + kCR + kZero, {cp866}},
      {"UTF-8", kA + "CHRS: UTF-8 4" + kCR + utf8 + kCR + kZero, {utf8}},
      {"LATIN-1", kA + "CHRS: LATIN-1 2" + kCR + latin + kCR + kZero, {"softreturn"}},
      {"ASCII", kA + "CHRS: ASCII 1" + kCR + latin + kCR + kZero, {"softreturn"}},
      {"ISO8859 in lower case, after other control lines, CR LF line ends",
       kA + "INTL 2:5020/1 2:5020/2" + kCR + "\n" + kA + "chrs:   iso8859-5 2" + kCR + "\n" +
           latin + kCR + kZero,
       {"softreturn"}},
      {"ISO-8859-1", latin + kCR + kA + "CHRS: ISO-8859-1 2" + kCR + kZero, {"softreturn"}},
      {"only the first CHRS line counts",
       kA + "CHRS: CP866 2" + kCR + kA + "CHRS: LATIN-1 2" + kCR + cp866 + kCR + kZero,
       {cp866}},
      {"a CHRS line without byte 1 names no charset",
       "CHRS: LATIN-1 2" + kCR + cp866 + kCR + kZero,
       {"CHRS: LATIN-1 2", cp866}},
      {"a charset that only begins like LATIN-1",
       kA + "CHRS: LATIN1 2" + kCR + latin + kCR + kZero,
       {latin}},
  };
  for (const Case& c : cases) {
    MsgDirArea& area = open(RawHeader().with_text(c.text));
    // Control lines are skipped, so the CHRS lines are absent from the expected lists. The one
    // without byte 1 is ordinary text and does appear.
    EXPECT_EQ(texts(read_pieces(area, 79, true)), c.lines) << c.name;
  }
  // The choice belongs to the message: the next one opened by the same area decides anew.
  dir_.write("2.msg", RawHeader().with_text(cp866 + kCR + kZero));
  // Uses the area that the loop left in area_, because the helper open would make a new one and
  // carry nothing over from the message before.
  area_->set_msg_number(2);
  area_->open_message();
  EXPECT_EQ(area_->get_text_line(79), cp866);
}

TEST_F(ReadingTest, GetCharStopsAtTheTerminatingZero) {
  MsgDirArea& area = open(RawHeader().with_text("ab" + kZero + "cd"));
  EXPECT_EQ(area.get_char(), 'a');
  EXPECT_EQ(area.get_char(), 'b');
  // Reading the last letter does not set the flag; the call that meets the 0 does. A loop over
  // get_char has to test the flag after each call.
  EXPECT_FALSE(area.at_end_of_text());
  EXPECT_EQ(area.get_char(), 0);
  EXPECT_TRUE(area.at_end_of_text());
  // The position stays on the 0 however often get_char is called there, unlike get_line, which
  // moves one on per call at the end.
  EXPECT_EQ(area.get_text_pos(), 192);  // does not move at the end

  // A text without a 0 ends with the file.
  MsgDirArea& other = open(RawHeader().with_text("z"), 2);
  // There is no 0 to stop at here, so the end of the file serves as the end of the text.
  EXPECT_EQ(other.get_char(), 'z');
  EXPECT_EQ(other.get_char(), 0);
  EXPECT_TRUE(other.at_end_of_text());
}

TEST_F(ReadingTest, SkipLineMarkPassesALineFeedAndAMark) {
  // The bytes lie at 190 (line feed), 191 (mark), 192 'X', 193 (line feed), 194 'Y', 195 (mark)
  // and 196 (the 0). The first call passes both a line feed and a mark, 190 to 192.
  MsgDirArea& area = open(RawHeader().with_text("\n" + kA + "X\n" + "Y" + kA + kZero));
  area.skip_line_mark();
  EXPECT_EQ(area.get_text_pos(), 192);
  area.skip_line_mark();  // 'X': nothing to skip
  EXPECT_EQ(area.get_text_pos(), 192);
  area.set_text_pos(193);
  area.skip_line_mark();  // a line feed alone
  EXPECT_EQ(area.get_text_pos(), 194);
  area.set_text_pos(195);
  area.skip_line_mark();  // a mark alone
  EXPECT_EQ(area.get_text_pos(), 196);
}

TEST_F(ReadingTest, TextPositionsOutsideTheFileReadNothing) {
  MsgDirArea& area = open(RawHeader().with_text("abc" + kCR + kZero));
  // set_text_pos accepts any number, so the readers have to cope with the extremes. The text ends
  // at 194, and 194 - INT32_MIN does not fit in 32 bits, so get_line computes the distance in 64.
  // At INT32_MAX it leaves the position where it is, as adding one would overflow.
  for (const std::int32_t pos : {INT32_MIN, -1000, -1, INT32_MAX - 1, INT32_MAX}) {
    area.rewind_text();
    area.set_text_pos(pos);
    EXPECT_EQ(area.get_text_pos(), pos);
    EXPECT_EQ(area.get_char(), 0) << pos;
    // get_char has set the end flag, and with that flag set get_line would walk nothing, so the
    // text is rewound before the position is set again.
    area.rewind_text();
    area.set_text_pos(pos);
    const auto pieces = read_pieces(area, 79);  // ends, whatever the position
    // At positions beyond the text no line may come back. For negative ones the test asks merely
    // that the reader comes to an end.
    if (pos >= 0) {
      EXPECT_TRUE(pieces.empty()) << pos;
    }
    area.skip_line_mark();
  }
  // Inside the header the reader reads header bytes, skipping its zeros.
  area.rewind_text();
  area.set_text_pos(0);
  // The width of 12 is reached with "Sender One", the skipped zeros and the first two letters of
  // the next name, so the line is cut after its blank, at 7 bytes. The next call starts at "One"
  // and fills its 12 bytes without meeting a blank, so it is broken hard.
  EXPECT_EQ(area.get_line(12), "Sender ");
  EXPECT_EQ(area.get_line(12), "OneRecipient");
}

// --- Odd files -----------------------------------------------------------------------

TEST_F(ReadingTest, AnyFileIsReadWithinItsBytes) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::string noise;
  // 7919 is odd, so any 256 bytes in a row hold each byte value once. The largest product, 69999 *
  // 7919 = 554322081, fits in an int.
  for (int i = 0; i < 70000; ++i) noise += static_cast<char>((i * 7919) % 256);
  const Case cases[] = {
      {"empty", ""},
      {"shorter than the header", std::string(100, 'A')},
      {"a header alone", RawHeader().with_text("")},
      {"no terminating 0", RawHeader().with_text("one" + kCR + "two")},
      {"soft returns and line feeds only",
       RawHeader().with_text(std::string(1000, '\x8D') + std::string(1000, '\n'))},
      {"a line of 100000 bytes", RawHeader().with_text(std::string(100000, 'w') + kZero)},
      {"blanks only", RawHeader().with_text(std::string(600, ' '))},
      {"control marks only", RawHeader().with_text(std::string(600, '\x01'))},
      {"noise over 64 KB", noise},
      {"header of 0xFF", std::string(190, '\xFF') + "x"},
  };
  for (const Case& c : cases) {
    MsgDirArea& area = open(c.bytes);
    // A short file is no error: the text end then lies before position 190, the header fields
    // beyond the file read as empty, and no lines come back.
    EXPECT_EQ(area.status(), 0) << c.name;
    EXPECT_LE(area.get_from_name().size(), 35u) << c.name;
    EXPECT_LE(area.get_subject().size(), 71u) << c.name;
    // The lengths hold for any bytes, because parse_header_date accepts a result of 8 and 5
    // characters alone and open_message puts a fallback of the same lengths in place of the rest.
    EXPECT_EQ(area.get_date_text().size(), 8u) << c.name;
    EXPECT_EQ(area.get_time_text().size(), 5u) << c.name;
    // The narrowest width, a usual one and the widest that get_line gives.
    for (const std::uint16_t width : {1, 79, 254}) {
      area.rewind_text();
      std::size_t bytes = 0;
      for (const Piece& piece : read_pieces(area, width)) {
        EXPECT_LE(piece.text.size(), width) << c.name;
        bytes += piece.text.size();
      }
      // The reader drops bytes, such as line feeds and carriage returns, but adds none, so the
      // pieces cannot hold more than the file.
      EXPECT_LE(bytes, c.bytes.size()) << c.name;
      area.rewind_text();
      // The result is not used: this pass checks that skipping control lines comes to an end,
      // which read_pieces reports itself.
      read_pieces(area, width, true);
    }
    area.rewind_text();
    // The rewind before this clears the flag, or the loop would not start. The count bounds it
    // should get_char fail to reach the end.
    for (int i = 0; i < 200000 && !area.at_end_of_text(); ++i) area.get_char();
    EXPECT_TRUE(area.at_end_of_text()) << c.name;
  }
}

TEST_F(ReadingTest, AMessageThatDoesNotExistIsNotOpened) {
  dir_.write("1.msg", RawHeader().with_text("Hi" + kCR + kZero));
  auto area = new_area();
  area->set_msg_number(1);
  area->open_message();
  ASSERT_EQ(area->status(), 0);
  // Message 1 is still open at this point, so open_message has to close it before it finds that
  // number 5 has no file.
  area->set_msg_number(5);
  area->open_message();
  EXPECT_EQ(area->status(), 200);
  EXPECT_EQ(area->get_to_name(), "");  // the previous message is closed
  // After a failed open the text end is 0 while the position is 190, so get_line returns at once
  // without reading the file.
  EXPECT_EQ(area->get_line(79), "");
  EXPECT_TRUE(area->at_end_of_text());
}

TEST_F(ReadingTest, AFileThatMayOnlyBeReadIsReadAllTheSame) {
  dir_.write("1.msg", RawHeader().with_text("Hi" + kCR + kZero));
  FakeFileSystem fake;
  // Made directly and not by new_area, because that helper ties the area to fs_, where no failure
  // can be set.
  auto area = MsgDirArea::create(fake, clock_);
  area->set_area_path(dir_.path());
  ASSERT_EQ(area->open_area(), 0);
  area->set_msg_number(1);

  // Every try to open it for writing is refused, as for a file without write permission.
  fake.fail(FsOp::open, 150, io_code::access_denied);
  area->open_message();
  // The file was opened by the second, read-only attempt; status 1000 is set when both attempts
  // fail.
  EXPECT_EQ(area->status(), 0);
  EXPECT_EQ(area->get_from_name(), "Sender One");
  EXPECT_EQ(area->get_line(79), "Hi");

  // A file that cannot be opened at all is not open: status 1000 and an empty text.
  fake.fail(FsOp::open, 300, io_code::access_denied);
  area->open_message();
  EXPECT_EQ(area->status(), 1000);
  EXPECT_EQ(area->get_line(79), "");
  EXPECT_TRUE(area->at_end_of_text());
}

// --- Searching by recipient ----------------------------------------------------------

TEST_F(ReadingTest, FindToPassesOverOtherNamesAndReceivedMessages) {
  // Names are compared in upper case, so "Bob smith" meets messages 1, 2 and 4 and "carol" meets
  // 5. Message 2 has the right name but is marked received, which leaves 1, 4 and 5.
  const std::pair<std::string, std::uint16_t> messages[] = {
      {"Bob Smith", 0},                        // 1
      {"BOB SMITH", msg_attribute::received},  // 2: already received
      {"Alice", 0},                            // 3
      {"bob smith", msg_attribute::local},     // 4
      {"Carol", 0},                            // 5
  };
  int number = 0;
  for (const auto& [to, attributes] : messages) {
    RawHeader header;
    header.to = to;
    header.attributes = attributes;
    dir_.write(std::to_string(++number) + ".msg", header.with_text(kZero));
  }
  auto area = new_area();
  std::vector<std::int32_t> found;
  // find_next_to goes on from the current message number plus one, so the body must not change
  // that number.
  for (area->find_first_to("Bob smith", "carol"); area->find_found(); area->find_next_to()) {
    found.push_back(area->get_msg_number());
    EXPECT_EQ(area->status(), 0);  // the match is the open message
  }
  EXPECT_EQ(found, (std::vector<std::int32_t>{1, 4, 5}));

  area->find_first_to("Nobody", "Nobody");
  EXPECT_FALSE(area->find_found());
  // A search without a match runs off the last message and leaves the number at 0, which is what
  // find_found reports as not found.
  EXPECT_EQ(area->get_msg_number(), 0);

  // Names are compared whole, after the first 35 characters.
  area->find_first_to("Alice" + std::string(40, ' '), "x");
  EXPECT_FALSE(area->find_found());
}

TEST_F(ReadingTest, FindToMatchesNoMessageThatCannotBeOpened) {
  RawHeader header;
  // An unopened message gives an empty recipient as well. With empty names on both sides the
  // status is the one thing that keeps message 1 from matching.
  header.to = "";
  dir_.write("1.msg", header.with_text(kZero));
  dir_.write("2.msg", header.with_text(kZero));
  FakeFileSystem fake;
  auto area = MsgDirArea::create(fake, clock_);
  area->set_area_path(dir_.path());
  ASSERT_EQ(area->open_area(), 0);
  fake.fail(FsOp::open, 300, io_code::access_denied);  // message 1 cannot be opened
  area->find_first_to("", "");
  // Message 2 opens, and its recipient really is empty, so the search must go past the failure and
  // stop here rather than give up.
  EXPECT_TRUE(area->find_found());
  EXPECT_EQ(area->get_msg_number(), 2);
}

// --- Messages of other programs ------------------------------------------------------

TEST_F(ReadingTest, RealStoredMessagesOfOtherPrograms) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const std::string source = (test_support::shared_testdata() / "msg").string() + "/";
  struct Case {
    std::string file;
    std::string from, to, subject, date, time;
    std::string orig, dest;
    std::string attributes;
    std::string some_line;  // a text line that must come back whole
    // Left empty where the last line is not to be compared.
    std::string last_line;  // the last text line that is not empty
  };
  const Case cases[] = {
      // CR LF line ends, and an FMPT line without its byte 1.
      {"pointmaster-trunk-1.msg", "Andrew Kornilov", "pm", "", "10-26-98", "06:58",
       "777:1998/34.234", "777:1998/1", "Private Local", "Boss,777:1998/1", ""},
      // No terminating 0.
      {"pointmaster-trunk-13.msg", "Dan Kovalchuk", "PointMaster",
       "Automatically generated message", "08-16-99", "01:07", "777:1998/17", "777:1998/1",
       "Private", "Hi, PointMaster!", std::string(62, ' ') + "D.K."},
      {"pointmaster-trunk-18.msg", "Dmitriy Izvekov", "Pointmaster", "opera", "02-02-99", "00:30",
       "911:1958/5", "911:1958/1", "Private",
       "Point,2,Roman`s_Station,Vladivostok,Roman_Romanchenko,7-423-242-5174,9600,MO,V3",
       " * Origin: -= Dimon's Station =- (911:1958/5)"},
      {"pointmaster-trunk-255.msg", "Andrew Kornilov", "pm", "", "08-31-99", "23:36", "777:1998/0",
       "777:1998/1", "Private Local", "Point,1,vla,vla,vla,-Unpublished-,9600,XX",
       "--- GoldED/W32 3.0.0-dam9"},
      // TOPT as the second line, and a second INTL line further down.
      {"pointmaster-trunk-71.msg", "zmitry@mail.ru", "Andrew", "Re: icq", "12-05-99", "15:38",
       "2:5020/128", "2:5045/52.11", "Private", "From: \"Dmitry Zaitsev\" <zmitry@mail.ru>",
       "e-mail: zmitry@mail.ru"},
      {"pointmaster-trunk-msg-2.msg", "PointMaster", "Andrew Kornilov", "New pointlist notify",
       "02-15-02", "14:21", "777:1998/1", "777:1998/1.999", "Private Local",
       "Hello, Andrew Kornilov !", "--- PointMaster v1.03a [W32].UNREG"},
  };
  int number = 0;
  for (const Case& c : cases) {
    // Binary mode keeps CR LF pairs and zero bytes as they are; a text-mode stream may change them
    // on some platforms.
    std::ifstream in(source + c.file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that cannot be read gives an empty string, which would open as a message without
    // complaint and fail later in confusing ways.
    ASSERT_FALSE(bytes.empty()) << c.file;
    MsgDirArea& area = open(bytes, ++number);
    EXPECT_EQ(area.get_from_name(), c.from) << c.file;
    EXPECT_EQ(area.get_to_name(), c.to) << c.file;
    EXPECT_EQ(area.get_subject(), c.subject) << c.file;
    EXPECT_EQ(area.get_date_text(), c.date) << c.file;
    EXPECT_EQ(area.get_time_text(), c.time) << c.file;
    EXPECT_EQ(address_text(area.get_orig_address()), c.orig) << c.file;
    EXPECT_EQ(address_text(area.get_dest_address()), c.dest) << c.file;
    EXPECT_EQ(attribute_names(area), c.attributes) << c.file;
    // The longest of the expected lines is exactly 79 bytes, so a narrower width would split it
    // and the search below would miss it.
    const std::vector<std::string> lines = texts(read_pieces(area, 79, true));
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.some_line), lines.end()) << c.file;
    std::string last;
    for (const std::string& line : lines) {
      if (!line.empty()) last = line;
    }
    if (!c.last_line.empty()) {
      EXPECT_EQ(last, c.last_line) << c.file;
    }
    // Byte 1 in a returned line would mean that a control line had slipped through get_text_line.
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find('\x01'), std::string::npos) << c.file << ": " << line;
    }
  }
}

// --- Messages written by this area, read back ----------------------------------------

TEST_F(ReadingTest, WrittenMessagesReadBackTheSame) {
  struct Case {
    std::string name;
    NetAddress orig, dest;
    bool dest_first;
    NetAddress read_orig, read_dest;  // zones are the default zone where no INTL line is
    // The members from here on have defaults, so a case that is about addresses alone can stop
    // after read_dest.
    std::string from = "Sender One", to = "Recipient Two", subject = "Test";
    std::string date = "03-07-24", time = "14:05:09";
    std::vector<std::string> lines = {"Hello", ""};
  };
  const std::string hard(255, 'h');  // longer than any line the reader gives: two pieces
  // In the fourth case the sender's zone is 0 and no INTL line is stored, so the recipient's zone
  // 2 is lost as well and both sides read back with the default 1.
  const Case cases[] = {
      {"the generator's example",
       {1, 100, 1, 5},
       {1, 200, 3, 0},
       false,
       {1, 100, 1, 5},
       {1, 200, 3, 0}},
      {"points on both sides, other zones",
       {2, 5020, 128, 4},
       {3, 633, 267, 12},
       false,
       {2, 5020, 128, 4},
       {3, 633, 267, 12}},
      {"destination set first",
       {2, 5020, 1, 1},
       {2, 5045, 52, 11},
       true,
       {2, 5020, 1, 1},
       {2, 5045, 52, 11}},
      {"sender without a zone: no INTL line",
       {0, 100, 1, 0},
       {2, 200, 3, 0},
       false,
       {1, 100, 1, 0},
       {1, 200, 3, 0}},
      {"long fields and lines",
       {1, 100, 1, 0},
       {1, 200, 3, 0},
       false,
       {1, 100, 1, 0},
       {1, 200, 3, 0},
       std::string(40, 'f'),
       std::string(36, 't'),
       std::string(75, 's'),
       "12-31-99",
       "23:59",
       {" ", std::string(254, 'w'), "a b " + std::string(250, 'c'), hard, "",
        "--- FTN Pellmor 1.0 for DOS", " * Origin: Example origin (1:100/1.5)"}},
  };
  for (const Case& c : cases) {
    std::int32_t number = 0;
    {
      // The writer lives in this block and is destroyed before the reader is made, so what is
      // checked has come through the stored file.
      auto writer = new_area();
      writer->set_mail_kind(MsgDirArea::kNetmail);
      writer->begin_message();
      writer->set_from_name(c.from);
      writer->set_to_name(c.to);
      // The addresses are set in either order, since the result must not depend on which comes
      // first.
      if (c.dest_first) writer->set_dest_address(c.dest);
      writer->set_orig_address(c.orig);
      if (!c.dest_first) writer->set_dest_address(c.dest);
      writer->set_subject(c.subject);
      writer->set_date_text(c.date);
      writer->set_time_text(c.time);
      writer->set_cost(12);
      // The header field has 16 bits, so 70000 reads back as 70000 - 65536 = 4464.
      writer->set_reply_to(70000);
      writer->set_local(true);
      writer->set_kill_sent(true);
      for (const std::string& line : c.lines) writer->put_line(line);
      ASSERT_EQ(writer->commit_message(), 0) << c.name;
      number = writer->get_msg_number();
    }
    auto reader = new_area();
    reader->set_msg_number(number);
    reader->open_message();
    ASSERT_EQ(reader->status(), 0) << c.name;
    EXPECT_EQ(reader->get_from_name(), c.from.substr(0, 35)) << c.name;
    EXPECT_EQ(reader->get_to_name(), c.to.substr(0, 35)) << c.name;
    EXPECT_EQ(reader->get_subject(), c.subject.substr(0, 71)) << c.name;
    EXPECT_EQ(reader->get_orig_address(), c.read_orig) << c.name;
    EXPECT_EQ(reader->get_dest_address(), c.read_dest) << c.name;
    EXPECT_EQ(reader->get_date_text(), c.date) << c.name;
    // The reader keeps hours and minutes: "14:05:09" comes back as "14:05".
    EXPECT_EQ(reader->get_time_text(), c.time.substr(0, 5)) << c.name;
    EXPECT_EQ(reader->get_cost(), 12) << c.name;
    EXPECT_EQ(reader->get_reply_to(), 70000 & 0xFFFF) << c.name;
    EXPECT_EQ(attribute_names(*reader), "KillSent Local") << c.name;

    // Pieces of a line that was wider than the reader's widest are joined again.
    std::vector<std::string> lines;
    bool continued = false;
    // The line of 255 'h' arrives as 254 wrapped and one more that ends it. The line of 254 'w'
    // fills the width before its carriage return is read and is followed by an empty piece. "a b "
    // with 250 'c' is cut after its last blank, which stays in the first piece, so plain joining
    // restores all three.
    for (const Piece& piece : read_pieces(*reader, 254, true)) {
      if (continued) {
        lines.back() += piece.text;
      } else {
        lines.push_back(piece.text);
      }
      continued = piece.wrapped;
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// The area over the file system in memory (what the fuzz targets use) stores and reads
// the same bytes as over the disk, with and without a cache that follows the directory.
TEST_F(ReadingTest, MessagesInMemoryAreTheSameAsOnDisk) {
  MemoryFileSystem memory;
  ASSERT_TRUE(memory.make_dirs("/net/mail"));
  // The upper-case extension has to count as message 7, otherwise the first stored number below
  // would not be 8.
  ASSERT_TRUE(memory.put_file("/net/mail/7.MSG", RawHeader().with_text(kZero)));
  dir_.write("7.MSG", RawHeader().with_text(kZero));
  // Wraps the memory file system so that the directory listings can be counted at the end.
  FakeFileSystem counted(memory);
  // The cache works through the counting wrapper too, so its own listing is part of that count.
  UsedNumbersCache memory_cache(counted), disk_cache(fs_);
  auto store = [&](FileSystem& fs, UsedNumbersCache* cache, const std::string& dir, int n) {
    auto area = MsgDirArea::create(fs, clock_, cache);
    area->set_area_path(dir);
    EXPECT_EQ(area->open_area(), 0);
    area->set_mail_kind(MsgDirArea::kNetmail);
    area->begin_message();
    area->set_from_name("Sender One");
    area->set_to_name("Recipient " + std::to_string(n));
    area->set_orig_address(NetAddress{2, 5020, 1, 5});
    area->set_dest_address(NetAddress{2, 5020, static_cast<std::uint16_t>(100 + n), 0});
    area->set_date_text("03-07-24");
    area->set_time_text("14:05:09");
    area->set_local(true);
    // The message has no CHRS line, so the 0x8D must come back as text. The 300 'x' make the line
    // wider than one call can return.
    area->put_line("Hello\x8D" + std::string(300, 'x'));
    EXPECT_EQ(area->commit_message(), 0);
    return area->get_msg_number();
  };
  for (int n = 0; n < 3; ++n) {
    // The first round stores without a cache, the later two with one, and all three must give the
    // same numbers and bytes.
    const bool cached = n > 0;
    const std::int32_t in_memory = store(counted, cached ? &memory_cache : nullptr, "/net/mail", n);
    const std::int32_t on_disk = store(fs_, cached ? &disk_cache : nullptr, dir_.path(), n);
    ASSERT_EQ(in_memory, 8 + n);
    ASSERT_EQ(on_disk, in_memory);
    const std::string name = std::to_string(in_memory) + ".msg";
    EXPECT_EQ(memory.file_bytes("/net/mail/" + name), dir_.read(name)) << name;

    // Reads from memory directly and not through the counting wrapper, so whatever the reader
    // lists does not change the count.
    auto reader = MsgDirArea::create(memory, clock_);
    reader->set_area_path("/net/mail");
    ASSERT_EQ(reader->open_area(), 0);
    reader->set_msg_number(in_memory);
    reader->open_message();
    EXPECT_EQ(reader->get_orig_address(), (NetAddress{2, 5020, 1, 5}));
    EXPECT_EQ(reader->get_dest_address().node, 100 + n);
    // get_text_line passes over the control lines first. "Hello" and the 0x8D take 6 of the 254
    // bytes, which leaves room for 248 of the 'x'; with no blank to cut at, the line is broken
    // hard.
    EXPECT_EQ(reader->get_text_line(254).str(), "Hello\x8D" + std::string(248, 'x'));
  }
  // The names come in text order and not by number, so "10.msg" stands before "7.MSG". The
  // existing file keeps its upper-case name.
  EXPECT_EQ(memory.names("/net/mail"),
            (std::vector<std::string>{"10.msg", "7.MSG", "8.msg", "9.msg"}));
  EXPECT_EQ(memory.open_handles(), 1u);  // the cache's watch
  // One full listing for the area without the cache and one for the cache: after that
  // the cache follows the changes the memory reports.
  EXPECT_EQ(counted.calls(FsOp::list_dir), 2);
}

}  // namespace
}  // namespace pellmor
