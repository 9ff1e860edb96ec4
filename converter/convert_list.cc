#include "converter/convert_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ftn/text_utils.h"

namespace pellmor {

namespace {

// Written for a node or point line that has no sysop-name field: an empty name would
// make pelm read the address as the name and send the message to its own node, while
// "Sysop" is the name every FidoNet system takes mail for.
// (Kept in a longer array, as every text an entry is built from may be read in whole groups
// of 16 bytes.)
constexpr char kNamelessBytes[TextReader::kReadAhead + 6] = "Sysop";
constexpr std::string_view kNameless(kNamelessBytes, 5);
// The node number of a coordinator's address.
constexpr char kCoordinatorBytes[TextReader::kReadAhead + 2] = "0";
constexpr std::string_view kCoordinator(kCoordinatorBytes, 1);

constexpr std::array<char, kNameColumn> kBlankColumn = [] {
  std::array<char, kNameColumn> blanks{};
  blanks.fill(' ');
  return blanks;
}();

// The fields before the flags: keyword, number, system name, location, sysop name,
// phone and speed.
constexpr std::size_t kFieldsBeforeFlags = 7;

// The first five words of a line, words being the runs of bytes other than the comma:
// empty fields are no words (the empty keyword of a node line is not counted), and a
// number beyond the last word gives an empty text. The line is walked once for all of
// them, up to its fifth word.
class Words {
 public:
  static constexpr std::size_t kCount = 5;

  // Finds words 1 to `wanted` (at most kCount) of a line that may be read kReadAhead
  // bytes past its end, as a line of TextReader may.
  Words(std::string_view line, std::size_t wanted = kCount) {
    const char* const bytes = line.data();
    std::size_t start = 0;  // where the current field begins
    std::size_t found = 0;
#if defined(__SSE2__)
    // The commas of sixteen bytes at a time.
    static_assert(TextReader::kReadAhead >= 16);
    const __m128i commas = _mm_set1_epi8(',');
    for (std::size_t group = 0; group < line.size(); group += 16) {
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + group)), commas)));
      if (line.size() - group < 16) mask &= (1u << (line.size() - group)) - 1;
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t comma = group + static_cast<std::size_t>(__builtin_ctz(mask));
        if (comma > start) {
          words_[++found] = std::string_view(bytes + start, comma - start);
          if (found == wanted) {
            found_ = found;
            return;
          }
        }
        start = comma + 1;
      }
    }
#else
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (line[at] != ',') continue;
      if (at > start) {
        words_[++found] = std::string_view(bytes + start, at - start);
        if (found == wanted) {
          found_ = found;
          return;
        }
      }
      start = at + 1;
    }
#endif
    if (line.size() > start) words_[++found] = std::string_view(bytes + start, line.size() - start);
    found_ = found;
  }
  // Word `n`, counted from 1.
  std::string_view operator[](std::size_t n) const {
    return n <= found_ ? words_[n] : std::string_view();
  }

 private:
  std::array<std::string_view, kCount + 1> words_;
  std::size_t found_;
};

// The non-empty flag fields of a line.
void flags_of(std::string_view line, std::vector<std::string_view>& flags) {
  flags.clear();
  std::size_t field = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = std::min(line.find(',', pos), line.size());
    if (field >= kFieldsBeforeFlags && end > pos) flags.push_back(line.substr(pos, end - pos));
    if (end >= line.size()) return;
    pos = end + 1;
    ++field;
  }
}

// Appends an address part so that one address is always written alike: numbers without
// their leading zeros, anything else as it stands.
void append_key_part(std::string& key, std::string_view part) {
  if (address_number(part)) {
    const std::size_t first = part.find_first_not_of('0');
    part = first == std::string_view::npos ? std::string_view("0") : part.substr(first);
  }
  key += part;
}

// A part of an address as the list gave it (a word of a line, so at most 255 bytes),
// kept from line to line without allocations.
class Part {
 public:
  Part& operator=(std::string_view text) {
    size_ = std::min(text.size(), bytes_.size());
    // An empty text may have no bytes at all (a null pointer), which memcpy must not get.
    if (size_ > 0) std::memcpy(bytes_.data(), text.data(), size_);
    return *this;
  }
  std::string_view view() const { return std::string_view(bytes_.data(), size_); }
  operator std::string_view() const { return view(); }  // NOLINT: a part is its text
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

 private:
  // Read in whole groups of 16 bytes when copied into an entry.
  std::array<char, Text::kMaxLength + TextReader::kReadAhead> bytes_;
  std::size_t size_ = 0;
};

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= 32; }

// The line without the bytes up to 32 at both ends.
std::string_view trimmed(std::string_view line) {
  while (!line.empty() && is_blank_or_control(line.back())) line.remove_suffix(1);
  while (!line.empty() && is_blank_or_control(line.front())) line.remove_prefix(1);
  return line;
}

bool listed(const std::vector<std::uint16_t>& numbers, std::string_view text) {
  const std::optional<std::uint16_t> number = address_number(text);
  return number && std::find(numbers.begin(), numbers.end(), *number) != numbers.end();
}

// The state of one pass: the section the current line stands in, kept as the texts the
// list gave (leading zeros stay), and the kind of the last recognised line.
class Pass {
 public:
  Pass(TextWriter& output, const Selection& selection, WrittenAddresses* written)
      : output_(output), selection_(selection), written_(written ? *written : own_written_) {
    // Entries before any Zone or Boss line stand in the default zone, when one is given.
    if (selection.default_zone) {
      default_zone_ = std::to_string(*selection.default_zone);
      zone_ = default_zone_;
    }
  }

  // Acts on one trimmed, non-empty line that is not a comment. False once an entry
  // could not be written.
  bool take(std::string_view line) {
    switch (line.front()) {
      case 'B':
        boss_line(line);
        return true;
      case 'P':
        return p_line(line);
      case 'Z': {
        // Nodes right under a Zone line belong to the net numbered like the zone, and
        // to no region.
        const Words words(line);
        mark_nodelist();
        zone_ = words[2];
        net_ = zone_;
        region_.clear();
        return coordinator(line, words, kCoordinator);
      }
      case 'R': {
        // Nodes right under a Region line belong to the net numbered like the region.
        const Words words(line);
        if (words[1] != "Region") return true;
        mark_nodelist();
        net_ = words[2];
        region_ = net_;
        return coordinator(line, words, kCoordinator);
      }
      case 'H': {
        // Host, Hub and Hold lines begin with "H"; only the host line opens a net.
        const Words words(line);
        if (words[1] == "Host") {
          mark_nodelist();
          net_ = words[2];
          return coordinator(line, words, kCoordinator);
        }
        if (selection_.coordinators && (words[1] == "Hub" || words[1] == "Hold")) {
          // The line stands for one node of the net; it does not change the current node.
          mark_nodelist();
          return coordinator(line, words, words[2]);
        }
        return true;
      }
      case ',': {
        const Words words(line, 4);
        // Under a Boss line the keyword of a point may be left empty, as in the zone 2
        // pointlist: the line is a point of that boss, not a node of its net.
        if (result_.is_pointlist) {
          point_ = words[1];
          return write_entry(line, words[4], node_, &point_);
        }
        mark_nodelist();
        node_ = words[1];
        return write_entry(line, words[4], node_, nullptr);
      }
      default:
        return true;
    }
  }

  ConversionResult& result() { return result_; }

 private:
  void mark_nodelist() {
    result_.is_nodelist = true;
    result_.is_pointlist = false;
  }
  void mark_pointlist() {
    result_.is_pointlist = true;
    result_.is_nodelist = false;
  }

  // The entry of a Zone, Region, Host, Hub or Hold line when coordinators are wanted:
  // its sysop (word 5) at `node` of the current net.
  bool coordinator(std::string_view line, const Words& words, std::string_view node) {
    if (!selection_.coordinators) return true;
    return write_entry(line, words[5], node, nullptr);
  }

  // "Boss,zone:net/node" names the node whose points follow. Some pointlists glue a
  // comment onto it after a ';'; that is no part of the node number.
  void boss_line(std::string_view line) {
    mark_pointlist();
    Text data(line);
    if (const auto semicolon = line.find(';'); semicolon != std::string_view::npos) {
      data = trim_blanks(Text(line.substr(0, semicolon)));
    }
    zone_ = word_at(2, data, boss_delimiters_).view();
    net_ = word_at(3, data, boss_delimiters_).view();
    node_ = word_at(4, data, boss_delimiters_).view();
    // A pointlist does not tell the region of the boss.
    region_.clear();
  }

  // A Pvt line in a nodelist is a private node; anything else beginning with "P",
  // including Pvt under a Boss line, is a point of the current boss.
  bool p_line(std::string_view line) {
    const Words words(line);
    if (!result_.is_pointlist && words[1] == "Pvt") {
      mark_nodelist();
      node_ = words[2];
      return write_entry(line, words[5], node_, nullptr);
    }
    mark_pointlist();
    point_ = words[2];
    return write_entry(line, words[5], node_, &point_);
  }

  // Whether the entry of `line` in the current section is among those chosen. Points
  // stand in their boss's zone and net.
  bool chosen(std::string_view line) {
    if (!selection_.zones.empty() && !listed(selection_.zones, zone_)) return false;
    if (!selection_.regions.empty() && !listed(selection_.regions, region_)) return false;
    if (!selection_.nets.empty() && !listed(selection_.nets, net_)) return false;
    if (selection_.flags.empty()) return true;
    flags_of(line, flags_);
    return std::any_of(selection_.flags.begin(), selection_.flags.end(),
                       [this](const std::string& flag) { return carries_flag(flags_, flag); });
  }

  // False when the address was written before (only asked when duplicates are unwanted).
  bool first_time(std::string_view node, const Part* point) {
    key_.clear();
    append_key_part(key_, zone_);
    key_ += ':';
    append_key_part(key_, net_);
    key_ += '/';
    append_key_part(key_, node);
    // Point 0 is the node itself.
    if (point != nullptr && !(address_number(*point) == std::uint16_t{0})) {
      key_ += '.';
      append_key_part(key_, *point);
    }
    return written_.insert(key_).second;
  }

  // One entry: the name padded to the name column (or followed by one blank when it
  // is that long already, so pelm can still take name and address apart), then the
  // address; each of the two one word.
  bool write_entry(std::string_view line, std::string_view name, std::string_view node,
                   const Part* point) {
    if (!chosen(line)) return true;
    if (selection_.unique && !first_time(node, point)) {
      ++result_.duplicates;
      return true;
    }
    const std::string_view shown = name.empty() ? kNameless : name;
    // Room for the name, the blanks after it (written as a whole column of them), the
    // address, and what a copy in whole groups writes past the end.
    const std::size_t longest = shown.size() + 1 + kNameColumn + zone_.size() + net_.size() +
                                node.size() + (point ? point->size() : 0) + 3 +
                                TextReader::kReadAhead;
    // Built where the writer gathers its lines.
    char* const start = output_.begin_line(longest);
    char* end = put(start, shown);
    as_one_word(start, end);
    // An entry that began with ';' would be a comment line to pelm, passed over without a
    // word: the recipient would get nothing.
    if (*start == ';') *start = '_';
    if (shown.size() >= kNameColumn) {
      *end++ = ' ';
    } else {
      std::memcpy(end, kBlankColumn.data(), kNameColumn);
      end += kNameColumn - shown.size();
    }
    char* const address = end;
    end = put(end, zone_);
    *end++ = ':';
    end = put(end, net_);
    *end++ = '/';
    end = put(end, node);
    if (point != nullptr) {
      *end++ = '.';
      end = put(end, *point);
      ++result_.point_entries;
    } else {
      ++result_.node_entries;
    }
    // A blank or tab in a part of the address (a list's typo) would split the address
    // too, and pelm would take its first piece for an address of the sender's net.
    as_one_word(address, end);
    return output_.end_line(end);
  }

  // Blanks and tabs separate the words of an address list line, so inside a name or an
  // address they are written as '_' (the list convention that pelm turns back into blanks
  // in a name): a name or an address is always one word.
  static void as_one_word(char* from, char* to) {
    for (; from != to; ++from) {
      if (*from == ' ' || *from == '\t') *from = '_';
    }
  }

  // Copies a text of the line, a part or a constant above in whole groups of 16 bytes: the
  // texts allow the reading past their ends, the entry has room for the writing, and the
  // parts of an address are a few bytes long, for which a call of memcpy costs more than
  // the copy.
  static char* put(char* to, std::string_view text) {
    constexpr std::size_t kGroup = TextReader::kReadAhead;
    for (std::size_t at = 0; at < text.size(); at += kGroup) {
      std::memcpy(to + at, text.data() + at, kGroup);
    }
    return to + text.size();
  }

  TextWriter& output_;
  const Selection& selection_;
  const DelimiterSet boss_delimiters_{",:/"};
  Part zone_, net_, node_, point_;
  Part region_;  // the number of the last Region line in this zone, or empty
  std::string default_zone_;
  std::string key_;
  std::vector<std::string_view> flags_;
  WrittenAddresses own_written_;  // when the caller keeps none
  WrittenAddresses& written_;
  ConversionResult result_;
};

}  // namespace

void pad_to_width_in_place(std::string& text, char fill, std::size_t width) {
  if (text.size() < width) text.resize(width, fill);
}

Text pad_to_width(const Text& text, char fill, std::size_t width) {
  std::string padded(text.view());
  pad_to_width_in_place(padded, fill, width);
  return Text(padded);
}

ConversionResult convert_list(TextReader& input, TextWriter& output, const Selection& selection,
                              WrittenAddresses* written) {
  Pass pass(output, selection, written);
  ConversionResult& result = pass.result();
  input.stop_at_zero_byte();
  std::string_view raw;
  std::size_t line_number = 0;
  // The test for the end comes after the line, so an empty input is one empty line.
  do {
    if (!input.read_line(raw)) break;
    ++line_number;
    if (input.zero_byte_seen()) {
      result.zero_byte_line = line_number;
      break;
    }
    const std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == ';') continue;
    if (!pass.take(line)) break;
  } while (!input.at_end());

  result.read_failed = input.failed();
  result.write_failed = !output.flush();
  return result;
}

}  // namespace pellmor
