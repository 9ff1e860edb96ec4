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
      // A tab is no separator: one word, and the sender's own node.
      {"Node_Keeper\t1:23/45", "Node Keeper\t1:23/45", "", "Node Keeper\t1:23/45", "2:5020/100.0"},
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
    const AddressLine got = read_address_line(c.line, sender);
    EXPECT_EQ(got.name.str(), c.name) << "[" << c.line << "]";
    EXPECT_EQ(got.address_text.str(), c.address_text) << "[" << c.line << "]";
    EXPECT_EQ(got.to_name.str(), c.to_name) << "[" << c.line << "]";
    EXPECT_EQ(text_of(got.to_address), c.to_address) << "[" << c.line << "]";
  }
}

}  // namespace
}  // namespace pellmor
