/*
 * Writes addresses as text and reads them back. parse_address cuts the text at one separator after
 * another, and each step works on what the step before left over, so their order matters. A
 * missing zone, net or node is filled in from the defaults.
 */
#include "ftn/net_address.h"

#include "ftn/text_utils.h"

namespace pellmor {

namespace {

std::uint16_t part_number(const Text& part) { return number_low16(strip_both(part, ' ').view()); }

}  // namespace

Text address_text_3d(const NetAddress& address) {
  return int_text(address.zone) + ":" + int_text(address.net) + "/" + int_text(address.node);
}

Text address_text(const NetAddress& address) {
  Text text = address_text_3d(address);
  if (address.point != 0) text = text + "." + int_text(address.point);
  return text;
}

NetAddress parse_address(const Text& text, NetAddress defaults) {
  NetAddress result;
  Text rest = strip_both(upper_ascii(text), ' ');
  if (const auto at = rest.view().find('@'); at != std::string_view::npos) rest = rest.first(at);

  if (const auto colon = rest.view().find(':'); colon != std::string_view::npos) {
    result.zone = part_number(rest.first(colon));
    rest = rest.sub(colon + 1);
  } else {
    result.zone = defaults.zone;
  }
  if (const auto slash = rest.view().find('/'); slash != std::string_view::npos) {
    result.net = part_number(rest.first(slash));
    rest = rest.sub(slash + 1);
  } else {
    result.net = defaults.net;
  }
  // There is no else here: without a dot the point stays 0, whatever the defaults hold.
  if (const auto dot = rest.view().find('.'); dot != std::string_view::npos) {
    result.point = part_number(rest.sub(dot + 1));
    rest = rest.first(dot);
  }
  const Text node = strip_both(rest, ' ');
  // ".5" leaves no node text, so it means point 5 of the default node.
  result.node = node.empty() ? defaults.node : part_number(node);
  return result;
}

}  // namespace pellmor
