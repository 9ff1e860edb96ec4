// Fuzz target: any bytes as an FTN address, as an address list line and as a number.
// Besides the sanitizers' findings it checks that every address read prints as a text
// that reads back as the same address and that the strict check accepts, and that
// numbers survive their text form.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ftn/net_address.h"
#include "ftn/text_utils.h"
#include "fuzz/fuzz_check.h"
#include "generator/address_list.h"

namespace {

using namespace pellmor;
using fuzz::check;

void check_address(const Text& text, const NetAddress& defaults) {
  const NetAddress read = parse_address(text, defaults);
  const Text printed = address_text(read);
  check(parse_address(printed, NetAddress{}) == read, "an address does not read back");
  check(is_recipient_address(printed.view()), "a printed address is refused");
  check(is_recipient_address((printed + "@fidonet").view()), "a domain is refused");
  check(address_text_3d(read) == address_text(NetAddress{read.zone, read.net, read.node, 0}),
        "the three-part form shows a point");
  // An address the strict check accepts reads the same whatever the defaults say of the
  // parts it gives.
  if (is_recipient_address(text.view())) {
    const NetAddress other = parse_address(text, NetAddress{7, 7, 7, 7});
    const std::string_view v = text.view().substr(0, text.view().find('@'));
    if (v.find(':') != std::string_view::npos) check(other.zone == read.zone, "zone");
    if (v.find('/') != std::string_view::npos) check(other.net == read.net, "net");
    check(other.node == read.node && other.point == read.point, "node or point");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Text text(input);  // at most 255 bytes, as every reader of a text gets them

  for (const NetAddress& defaults : {NetAddress{2, 5020, 1234, 6}, NetAddress{}}) {
    check_address(text, defaults);
    const AddressLine line = read_address_line(text, defaults);
    check(line.name.find('_') == std::string::npos, "a '_' in a name");
    check(line.to_name.size() <= kToNameLength, "a recipient name longer than its field");
    check(line.to_name == std::string_view(line.name).substr(0, kToNameLength),
          "the header name is not the name");
    check(line.to_address == parse_address(Text(line.address_text), defaults),
          "the line's address is not its word read");
  }
  is_blank_line(input);

  // Numbers: whatever the text, and the text of any 32-bit number.
  const std::int32_t value = text_to_int(text);
  check(text_to_int(int_text(value)) == value, "a number does not read back");
  if (const auto number = convert_number(input)) {
    check(convert_number(std::to_string(*number)) == number, "a converted number changes");
  }
  std::int32_t raw = 0;
  std::memcpy(&raw, data, std::min(size, sizeof raw));
  check(text_to_int(int_text(raw)) == raw, "a 32-bit number does not read back");
  check(number_low16(int_text(raw).view()) == static_cast<std::uint16_t>(raw), "low 16 bits");
  return 0;
}
