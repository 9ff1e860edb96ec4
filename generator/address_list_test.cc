#include "generator/address_list.h"

#include <gtest/gtest.h>

#include <string>

namespace pellmor {
namespace {

std::string text_of(const NetAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

TEST(ReadAddressLineTest, TakesNameAndAddressApart) {
  const NetAddress sender{2, 5020, 100, 7};
  const std::string name50 = std::string(25, 'A') + "_" + std::string(24, 'B');
  const std::string name40(40, 'R');  // as the converter writes a name of 40 characters
  const struct {
    std::string line;
    std::string name, address_text, to_name, to_address;
  } cases[] = {
      {"Node_Keeper" + std::string(40, ' ') + "1:23/45", "Node Keeper", "1:23/45", "Node Keeper",
       "1:23/45.0"},
      {"Node_Keeper 1:23/45", "Node Keeper", "1:23/45", "Node Keeper", "1:23/45.0"},
      {"   Node_Keeper   1:23/45.6   further words", "Node Keeper", "1:23/45.6", "Node Keeper",
       "1:23/45.6"},
      // A tab separates words like a blank, as hand-kept lists use it.
      {"Node_Keeper\t1:23/45", "Node Keeper", "1:23/45", "Node Keeper", "1:23/45.0"},
      {"\tNode_Keeper \t \t1:23/45\tnote", "Node Keeper", "1:23/45", "Node Keeper", "1:23/45.0"},
      // A line of any length is taken whole: the address at its end stays whole.
      {std::string(300, 'N') + " 2:5020/777", std::string(300, 'N'), "2:5020/777",
       std::string(35, 'N'), "2:5020/777.0"},
      {"", "", "", "", "2:5020/100.0"},
      {"      ", "", "", "", "2:5020/100.0"},
      {"Lonely_Word", "Lonely Word", "", "Lonely Word", "2:5020/100.0"},
      // A name of 40 characters is followed by its address at once.
      {name40 + "2:5020/1", name40 + "2:5020/1", "", name40.substr(0, 35), "2:5020/100.0"},
      // An empty name: the address is the first word.
      {std::string(40, ' ') + "2:5020/1", "2:5020/1", "", "2:5020/1", "2:5020/100.0"},
      {name50 + " 1:2/3", std::string(25, 'A') + " " + std::string(24, 'B'), "1:2/3",
       std::string(25, 'A') + " " + std::string(9, 'B'), "1:2/3.0"},
      {"N :23/45", "N", ":23/45", "N", "0:23/45.0"},
      {"N 1:/45", "N", "1:/45", "N", "1:0/45.0"},
      {"N 002:023/045.006", "N", "002:023/045.006", "N", "2:23/45.6"},
      {"N 23/45", "N", "23/45", "N", "2:23/45.0"},
      {"N 45", "N", "45", "N", "2:5020/45.0"},
      {"N 1:2/3.4@fidonet", "N", "1:2/3.4@fidonet", "N", "1:2/3.4"},
      {"N x:y/z", "N", "x:y/z", "N", "0:0/0.0"},
      {"\x88\xA2\xA0\xAD_\x8F\xA5\xE2\xE0\xAE\xA2 2:5020/1",
       "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "2:5020/1",
       "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "2:5020/1.0"},
  };
  for (const auto& c : cases) {
    const AddressLine got = read_address_line(std::string_view(c.line), sender);
    EXPECT_EQ(got.name, c.name) << "[" << c.line << "]";
    EXPECT_EQ(got.address_text, c.address_text) << "[" << c.line << "]";
    EXPECT_EQ(got.to_name.str(), c.to_name) << "[" << c.line << "]";
    EXPECT_EQ(text_of(got.to_address), c.to_address) << "[" << c.line << "]";
  }
}

// What a recipient's address may leave out, and what a sender's must give.
TEST(AddressCheckTest, RecipientAndWholeAddresses) {
  const struct {
    std::string text;
    bool recipient, whole;
  } cases[] = {
      {"2:5020/1234", true, true},
      {"2:5020/1234.5", true, true},
      {"2:5020/1234.5@fidonet", true, true},
      {"$2:$139C/$4D2", true, true},
      {"65535:65535/65535.65535", true, true},
      {"5020/1234", true, false},
      {"1234", true, false},
      {"1234.5", true, false},
      // A zone names its net and node too: read leniently, these would go to the node
      // 5020 of the sender's net, the sender's own net, or node 5020 of the sender's net.
      {"2:5020", false, false},
      {"2:9999", false, false},
      {"2:5020.1234", false, false},
      {"2:", false, false},
      {"2:5020/", false, false},
      {"2:/1", false, false},
      {":5020/1", false, false},
      {"2:5020/1.", false, false},
      {"2:70000/1", false, false},
      {"2:5020/99x9", false, false},
      {"2:5020/-1", false, false},
      {"@fidonet", false, false},
      {"", false, false},
      {"2:5020/" + std::string(300, '0') + "1", false, false},  // longer than any reader takes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_recipient_address(c.text), c.recipient) << c.text;
    EXPECT_EQ(is_whole_address(c.text), c.whole) << c.text;
  }
}

TEST(AddressCheckTest, BlankAndCommentLines) {
  const struct {
    std::string line;
    bool blank, comment;
  } cases[] = {
      {"", true, false},
      {" \t ", true, false},
      {"; kept by hand", false, true},
      {" \t;Boss list of net 5020", false, true},
      {"Ann_Example 2:5020/1 ; moved", false, false},
      {"Ann;Example 2:5020/1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_blank_line(c.line), c.blank) << c.line;
    EXPECT_EQ(is_comment_line(c.line), c.comment) << c.line;
  }
}

}  // namespace
}  // namespace pellmor
