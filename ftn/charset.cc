#include "ftn/charset.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace pellmor {

namespace {

struct KnownCharset {
  std::array<std::string_view, 3> aliases;  // compared as `folded` gives them
  std::string_view iconv_name;
  std::string_view chrs_name;
  int level;
};

// The charsets of FTN messages, with the identifiers their CHRS lines carry.
constexpr KnownCharset kKnownCharsets[] = {
    {{"ASCII", "USASCII", ""}, "ASCII", "ASCII", 1},
    {{"CP437", "IBM437", ""}, "CP437", "CP437", 2},
    {{"CP850", "IBM850", ""}, "CP850", "CP850", 2},
    {{"CP852", "IBM852", ""}, "CP852", "CP852", 2},
    {{"CP865", "IBM865", ""}, "CP865", "CP865", 2},
    {{"CP866", "IBM866", ""}, "CP866", "CP866", 2},
    {{"CP1250", "WINDOWS1250", ""}, "CP1250", "CP1250", 2},
    {{"CP1251", "WINDOWS1251", ""}, "CP1251", "CP1251", 2},
    {{"CP1252", "WINDOWS1252", ""}, "CP1252", "CP1252", 2},
    {{"KOI8R", "", ""}, "KOI8-R", "KOI8-R", 2},
    {{"KOI8U", "", ""}, "KOI8-U", "KOI8-U", 2},
    {{"LATIN1", "ISO88591", ""}, "ISO-8859-1", "LATIN-1", 2},
    {{"LATIN2", "ISO88592", ""}, "ISO-8859-2", "LATIN-2", 2},
    {{"LATIN5", "ISO88599", ""}, "ISO-8859-9", "LATIN-5", 2},
    {{"LATIN9", "ISO885915", ""}, "ISO-8859-15", "LATIN-9", 2},
    {{"UTF8", "", ""}, "UTF-8", "UTF-8", 4},
};

// The code units between the two stages of a conversion: one character in four bytes.
constexpr const char* kInternal = "UTF-32LE";
constexpr std::size_t kUnit = 4;
constexpr char kQuestionMark = '?';

// Upper case without '-', '_' and blanks, so that "cp-866" and "CP866" are one name.
std::string folded(std::string_view name) {
  std::string result;
  for (const char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    result += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return result;
}

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

bool iconv_knows(const std::string& name) {
  const iconv_t cd = iconv_open(kInternal, name.c_str());
  if (cd == kNoDescriptor) return false;
  iconv_close(cd);
  return true;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Runs `cd` over all of `in`, appending to `out`. At a unit it cannot convert, `on_bad`
// appends its replacement and says how many input bytes to pass over. An unfinished unit
// at the end is dropped.
template <typename OnBad>
void run_iconv(iconv_t cd, std::string_view in, std::string& out, OnBad on_bad) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // from the initial state
  char* in_ptr = const_cast<char*>(in.data());    // iconv takes the input as char**
  std::size_t in_left = in.size();
  std::string chunk(4 * in.size() + 16, '\0');
  bool flushing = false;
  for (;;) {
    char* out_ptr = chunk.data();
    std::size_t out_left = chunk.size();
    const std::size_t result = flushing ? iconv(cd, nullptr, nullptr, &out_ptr, &out_left)
                                        : iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    const int error = errno;
    out.append(chunk.data(), chunk.size() - out_left);
    if (result != static_cast<std::size_t>(-1)) {
      if (flushing) return;
      flushing = true;  // the input is used up: a stateful target may owe a last shift
      continue;
    }
    if (error == E2BIG) continue;  // the chunk is full: go on with an empty one
    if (error == EILSEQ && in_left > 0) {
      const std::size_t skip = std::min(on_bad(out), in_left);
      in_ptr += skip;
      in_left -= skip;
      continue;
    }
    // EINVAL: the input ends inside a character, which is left out.
    in_left = 0;
    flushing = true;
  }
}

}  // namespace

std::optional<Charset> find_message_charset(std::string_view name) {
  const std::string key = folded(name);
  if (key.empty()) return std::nullopt;
  for (const KnownCharset& known : kKnownCharsets) {
    for (const std::string_view alias : known.aliases) {
      if (!alias.empty() && alias == key) {
        return Charset{std::string(known.iconv_name), std::string(known.chrs_name), known.level,
                       known.level == 4};
      }
    }
  }
  return std::nullopt;
}

std::optional<Charset> find_text_charset(std::string_view name) {
  if (auto known = find_message_charset(name)) return known;
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string iconv_name(name);
  if (!iconv_knows(iconv_name)) return std::nullopt;
  return Charset{iconv_name, "", 0, folded(name) == "UTF8"};
}

Text chrs_line(const Charset& charset) {
  return Text(
             "\x01"
             "CHRS: ") +
         charset.chrs_name + " " + std::to_string(charset.level);
}

std::string_view cut_whole_chars(std::string_view text, std::size_t max_bytes,
                                 const Charset& charset) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  if (charset.utf8) {
    // The first byte left out continues a letter: leave out the whole letter. A run of
    // more continuation bytes than a letter has is no letter, and is cut where it stands.
    std::size_t back = end;
    while (back > 0 && end - back < 3 && is_continuation(static_cast<unsigned char>(text[back]))) {
      --back;
    }
    if (!is_continuation(static_cast<unsigned char>(text[back]))) end = back;
  }
  return text.substr(0, end);
}

struct CharsetConverter::Descriptors {
  iconv_t to_internal = kNoDescriptor;
  iconv_t to_target = kNoDescriptor;
  ~Descriptors() {
    if (to_internal != kNoDescriptor) iconv_close(to_internal);
    if (to_target != kNoDescriptor) iconv_close(to_target);
  }
};

CharsetConverter::CharsetConverter(std::unique_ptr<Descriptors> descriptors)
    : descriptors_(std::move(descriptors)) {}

CharsetConverter::~CharsetConverter() = default;

std::unique_ptr<CharsetConverter> CharsetConverter::open(const Charset& from, const Charset& to) {
  auto descriptors = std::make_unique<Descriptors>();
  descriptors->to_internal = iconv_open(kInternal, from.iconv_name.c_str());
  descriptors->to_target = iconv_open(to.iconv_name.c_str(), kInternal);
  if (descriptors->to_internal == kNoDescriptor || descriptors->to_target == kNoDescriptor) {
    return nullptr;
  }
  return std::unique_ptr<CharsetConverter>(new CharsetConverter(std::move(descriptors)));
}

std::string CharsetConverter::convert(std::string_view text, std::size_t& replaced) {
  // Two stages, so that a character the target lacks is always one unit long and can be
  // passed over whole, whatever the source charset.
  std::string units;
  run_iconv(descriptors_->to_internal, text, units, [&](std::string& out) {
    out.append(std::string_view("?\0\0\0", kUnit));
    ++replaced;
    return std::size_t{1};  // a byte that begins no character of the source
  });
  std::string result;
  run_iconv(descriptors_->to_target, units, result, [&](std::string& out) {
    out += kQuestionMark;
    ++replaced;
    return kUnit;
  });
  return result;
}

}  // namespace pellmor
