#include "converter/convert_list.h"

#include <string>
#include <string_view>

#include "ftn/text_utils.h"

namespace pellmor {

namespace {

// Written for a node or point line that has no sysop-name field: an empty name would
// make pelm read the address as the name and send the message to its own node, while
// "Sysop" is the name every FidoNet system takes mail for.
constexpr std::string_view kNameless = "Sysop";

// The state of one pass: the section the current line stands in, kept as the texts the
// list gave (leading zeros stay), and the kind of the last recognised line.
class Pass {
 public:
  explicit Pass(TextWriter& output) : output_(output) {}

  // Acts on one trimmed, non-empty line that is not a comment. False once an entry
  // could not be written.
  bool take(const Text& line) {
    switch (line.at(0)) {
      case 'B':
        return boss_line(line);
      case 'P':
        return p_line(line);
      case 'Z':
        // Nodes right under a Zone line belong to the net numbered like the zone.
        mark_nodelist();
        zone_ = word(2, line);
        net_ = zone_;
        return true;
      case 'R':
        // Nodes right under a Region line belong to the net numbered like the region.
        if (word(1, line) == "Region") {
          mark_nodelist();
          net_ = word(2, line);
        }
        return true;
      case 'H':
        // Hub and Hold lines also begin with "H"; only the host line opens a net.
        if (word(1, line) == "Host") {
          mark_nodelist();
          net_ = word(2, line);
        }
        return true;
      case ',':
        mark_nodelist();
        node_ = word(1, line);
        return write_entry(word(4, line), /*is_point=*/false);
      default:
        return true;
    }
  }

  ConversionResult& result() { return result_; }

 private:
  Text word(std::uint8_t number, const Text& line) const { return word_at(number, line, commas_); }

  void mark_nodelist() {
    result_.is_nodelist = true;
    result_.is_pointlist = false;
  }
  void mark_pointlist() {
    result_.is_pointlist = true;
    result_.is_nodelist = false;
  }

  // "Boss,zone:net/node" names the node whose points follow. Some pointlists glue a
  // comment onto it after a ';'; that is no part of the node number.
  bool boss_line(const Text& line) {
    mark_pointlist();
    Text data = line;
    if (const auto semicolon = line.view().find(';'); semicolon != std::string_view::npos) {
      data = trim_blanks(line.first(semicolon));
    }
    zone_ = word_at(2, data, boss_delimiters_);
    net_ = word_at(3, data, boss_delimiters_);
    node_ = word_at(4, data, boss_delimiters_);
    return true;
  }

  // A Pvt line in a nodelist is a private node; anything else beginning with "P",
  // including Pvt under a Boss line, is a point of the current boss.
  bool p_line(const Text& line) {
    if (!result_.is_pointlist && word(1, line) == "Pvt") {
      mark_nodelist();
      node_ = word(2, line);
      return write_entry(word(5, line), /*is_point=*/false);
    }
    mark_pointlist();
    point_ = word(2, line);
    return write_entry(word(5, line), /*is_point=*/true);
  }

  // One entry: the name padded to the name column (or followed by one blank when it
  // is that long already, so pelm can still take name and address apart), then the
  // address. Blanks in a name are written as '_', the list convention that pelm turns
  // back into blanks; a blank left in would split the name from itself.
  bool write_entry(Text name, bool is_point) {
    if (name.empty()) {
      name = kNameless;
    } else if (name.view().find(' ') != std::string_view::npos) {
      name = replace_char(name, ' ', '_');
    }
    entry_.assign(name.view());
    pad_to_width_in_place(entry_, ' ', kNameColumn);
    if (name.size() >= kNameColumn) entry_ += ' ';
    entry_ += zone_.view();
    entry_ += ':';
    entry_ += net_.view();
    entry_ += '/';
    entry_ += node_.view();
    if (is_point) {
      entry_ += '.';
      entry_ += point_.view();
      ++result_.point_entries;
    } else {
      ++result_.node_entries;
    }
    return output_.write_line(entry_);
  }

  TextWriter& output_;
  const DelimiterSet commas_{","};
  const DelimiterSet boss_delimiters_{",:/"};
  Text zone_, net_, node_, point_;
  std::string entry_;
  ConversionResult result_;
};

// Most lines have nothing to trim; they are taken as they are, without a second copy.
bool needs_trim(std::string_view line) {
  return !line.empty() && (static_cast<unsigned char>(line.front()) <= 32 ||
                           static_cast<unsigned char>(line.back()) <= 32);
}

}  // namespace

void pad_to_width_in_place(std::string& text, char fill, std::size_t width) {
  if (text.size() < width) text.resize(width, fill);
}

Text pad_to_width(const Text& text, char fill, std::size_t width) {
  std::string padded(text.view());
  pad_to_width_in_place(padded, fill, width);
  return Text(padded);
}

ConversionResult convert_list(TextReader& input, TextWriter& output) {
  Pass pass(output);
  std::string raw;
  // The test for the end comes after the line, so an empty input is one empty line.
  do {
    if (!input.read_line(raw)) break;
    const Text line = needs_trim(raw) ? trim_blanks(Text(raw)) : Text(raw);
    if (line.empty() || line.at(0) == ';') continue;
    if (!pass.take(line)) break;
  } while (!input.at_end());

  ConversionResult& result = pass.result();
  result.read_failed = input.failed();
  result.write_failed = !output.flush();
  return result;
}

}  // namespace pellmor
