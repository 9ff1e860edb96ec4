#include "converter/list_crc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/test_data.h"

namespace pellmor {
namespace {

TEST(ListCrcTest, HeaderForms) {
  const struct {
    const char* line;
    std::optional<std::uint16_t> crc;
  } cases[] = {
      {";A FidoNet Nodelist for Friday, May 15, 2026 -- Day number 135 : 20577", 20577},
      {";A FidoNet Nodelist for Friday, January 3, 1997 -- Day number 003 : 02616", 2616},
      {";A Nodelist -- Day number 135 : 0  ", 0},
      {";A Nodelist -- Day number 135 : 65535", 65535},
      {";A Nodelist -- Day number 135 : 65536", std::nullopt},
      {";A Nodelist -- Day number 135 : 123456", std::nullopt},
      {";A Nodelist -- Day number 135 :", std::nullopt},
      {";A Nodelist -- Day number 135 :20577", std::nullopt},
      {";A Nodelist -- Day number : 20577", std::nullopt},
      {";A UltraNet Private Pointlist for Friday, June 4, 1999, day number: 155", std::nullopt},
      {"Boss,2:4800/42", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(published_crc(c.line), c.crc) << c.line;
}

// The check number of three lines, whatever their line ends, fed whole or a byte at a time.
TEST(ListCrcTest, CountsLinesWithCrLfUpToTheEndOfFileByte) {
  const std::string body = "Zone,2\r\nHost,5020\r\n,1,Station,City,Sysop,-,9600\r\n";
  ListCrc reference;
  reference.feed(";A List -- Day number 1 : 0\r\n" + body);
  const std::uint16_t crc = reference.computed();
  ASSERT_NE(crc, 0);
  const std::string head = ";A List -- Day number 1 : " + std::to_string(crc);

  const std::string same[] = {
      head + "\r\n" + body + "\x1A",
      head + "\r\n" + body + "\x1A" + "garbage after the end\r\n",
      head + "\n" + "Zone,2\nHost,5020\n,1,Station,City,Sysop,-,9600\n",
      head + "\r" + "Zone,2\rHost,5020\r\n,1,Station,City,Sysop,-,9600\r",
  };
  for (const std::string& list : same) {
    const CrcCheck whole = check_list_crc(list);
    EXPECT_TRUE(whole.checked);
    EXPECT_EQ(whole.published, crc);
    EXPECT_EQ(whole.computed, crc);
    ListCrc bytewise;
    for (const char c : list) bytewise.feed(std::string_view(&c, 1));
    EXPECT_EQ(bytewise.first_line(), head);
    EXPECT_EQ(bytewise.computed(), crc);
  }

  // One byte changed, a line lost, the last line end lost: all are told.
  const std::string differ[] = {
      head + "\r\n" + "Zone,3\r\nHost,5020\r\n,1,Station,City,Sysop,-,9600\r\n",
      head + "\r\n" + "Zone,2\r\n,1,Station,City,Sysop,-,9600\r\n",
      head + "\r\n" + "Zone,2\r\nHost,5020\r\n,1,Station,City,Sysop,-,9600",
  };
  for (const std::string& list : differ) {
    const CrcCheck check = check_list_crc(list);
    EXPECT_TRUE(check.checked);
    EXPECT_FALSE(check.matches());
  }

  // No header form: not checked, and it matches by having nothing to match.
  const CrcCheck unchecked = check_list_crc(";A hand-made list\r\n" + body);
  EXPECT_FALSE(unchecked.checked);
  EXPECT_TRUE(unchecked.matches());
  // A header past the part of the first line that is kept is not believed.
  EXPECT_FALSE(check_list_crc(std::string(5000, 'x') + head + "\r\n" + body).checked);
}

// The number one bit at a time, as the polynomial says, for every line after the first
// with CR LF.
std::uint16_t bitwise_crc(const std::vector<std::string>& lines) {
  unsigned crc = 0;
  for (const std::string& line : lines) {
    for (const char c : line + "\r\n") {
      crc ^= static_cast<unsigned>(static_cast<unsigned char>(c)) << 8;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
      crc &= 0xFFFF;
    }
  }
  return static_cast<std::uint16_t>(crc);
}

TEST(ListCrcTest, AnyBytesInAnyPiecesGiveTheNumberOfThePolynomial) {
  // The check value of CRC-16/XMODEM.
  ListCrc check;
  check.feed(";A List -- Day number 1 : 0\r\n123456789");
  EXPECT_EQ(check.computed(), 0x31C3);

  // Lines of every length up to some groups of eight, with tabs, bytes above 0x7F and
  // other control bytes among them.
  std::vector<std::string> lines;
  std::string list = ";A List -- Day number 1 : 0\r\n";
  for (std::size_t length = 0; length < 40; ++length) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i) {
      line += static_cast<char>(i % 7 == 3    ? '\t'
                                : i % 11 == 5 ? '\xE9'
                                : i % 13 == 9 ? '\x1B'
                                              : 'a' + i % 26);
    }
    lines.push_back(line);
    list += line + (length % 3 == 0 ? "\n" : "\r\n");
  }
  const std::uint16_t expected = bitwise_crc(lines);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{8}, std::size_t{9},
                                  std::size_t{64}, list.size()}) {
    ListCrc crc;
    for (std::size_t at = 0; at < list.size(); at += piece)
      crc.feed(std::string_view(list).substr(at, piece));
    EXPECT_EQ(crc.computed(), expected) << piece;
  }
}

TEST(ListCrcTest, RealListsPassExceptTheOneWithAWrongNumber) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const std::filesystem::path data = test_support::shared_testdata();
  int checked = 0;
  for (const char* folder : {"nodelists", "pointlists", "nodediff"}) {
    for (const auto& file : std::filesystem::directory_iterator(data / folder)) {
      const std::string name = file.path().filename().string();
      if (name == "tqwnet.d35" || name == "tqwnet.z35") continue;
      const CrcCheck check = check_list_crc(test_support::read_whole_file(file.path()));
      if (name.starts_with("retrox-2022-070")) {
        EXPECT_TRUE(check.checked);
        EXPECT_EQ(check.published, 47145);
        EXPECT_EQ(check.computed, 587);
      } else {
        EXPECT_TRUE(check.matches()) << name << ": " << check.published << " " << check.computed;
      }
      if (name == "pnt1998.pvt") {
        EXPECT_FALSE(check.checked);
      }
      if (check.checked) ++checked;
    }
  }
  // Seven nodelists (one with LF line ends) and the two lists of the week.
  EXPECT_EQ(checked, 9);
}

}  // namespace
}  // namespace pellmor
