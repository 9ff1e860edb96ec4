/*
 * Sorts the command line's words in one pass into help and version switches, options and file
 * names, without touching a file or the console. An option is matched by its name, its value is
 * split at commas where it is a list, and the outcome goes into the one RollcallCommand that is
 * returned. Errors travel as text in that same structure, so the caller decides whether help or
 * version outweighs them.
 */
#include "converter/rollcall_command.h"

#include <cstdint>
#include <string_view>

namespace pellmor {

namespace {

// The comma-separated items of an option's value; false when one is empty.
bool split_items(std::string_view value, std::vector<std::string_view>& items) {
  // "2,5" gives "2", then "5". An empty value still gives one empty item, so "--zone=" fails just
  // as "2," does.
  while (true) {
    const std::size_t comma = value.find(',');
    items.push_back(value.substr(0, comma));
    if (items.back().empty()) return false;
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

// Appends, so "--zone=1 --zone=2" lists both zones. On false, the numbers before the bad one stay
// in the vector.
bool add_numbers(std::string_view value, std::vector<std::uint16_t>& numbers) {
  std::vector<std::string_view> items;
  if (!split_items(value, items)) return false;
  for (const std::string_view item : items) {
    const std::optional<std::uint16_t> number = address_number(item);
    if (!number) return false;
    numbers.push_back(*number);
  }
  return true;
}

bool add_flags(std::string_view value, std::vector<std::string>& flags) {
  std::vector<std::string_view> items;
  if (!split_items(value, items)) return false;
  for (const std::string_view item : items) {
    std::string flag(item);
    for (char& c : flag) {
      // Only ASCII letters change, whatever the locale: "ina:host" is stored as "INA:HOST".
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    flags.push_back(std::move(flag));
  }
  return true;
}

// Takes one word that begins with "--"; returns the console line for a word that is no
// option or has a bad value, or an empty text.
std::string take_option(std::string_view word, RollcallCommand& command) {
  Selection& selection = command.selection;
  if (word == "--coordinators") {
    selection.coordinators = true;
    return {};
  }
  if (word == "--unique") {
    selection.unique = true;
    return {};
  }
  if (word == "--strict") {
    command.strict = true;
    return {};
  }
  if (word == "--update") {
    command.update = true;
    return {};
  }
  const std::size_t equals = word.find('=');
  // Without '=' the name is the whole word and the value is empty, so a bare "--zone" is told as a
  // bad value, not as unknown.
  const std::string_view name = word.substr(0, equals);
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
  std::vector<std::uint16_t>* numbers = nullptr;
  if (name == "--zone") numbers = &selection.zones;
  if (name == "--region") numbers = &selection.regions;
  if (name == "--net") numbers = &selection.nets;
  if (numbers != nullptr) {
    if (add_numbers(value, *numbers)) return {};
    return "Bad value in " + std::string(word) +
           ": numbers 0 to 65535 separated by commas are expected";
  }
  if (name == "--default-zone") {
    selection.default_zone = address_number(value);
    // Tests that a number was read, not its value: zone 0 passes.
    if (selection.default_zone) return {};
    return "Bad value in " + std::string(word) + ": a number 0 to 65535 is expected";
  }
  if (name == "--apply") {
    if (value.empty())
      return "Bad value in " + std::string(word) + ": a difference's name is expected";
    command.differences.emplace_back(value);
    return {};
  }
  if (name == "--flag") {
    if (add_flags(value, selection.flags)) return {};
    return "Bad value in " + std::string(word) + ": flags separated by commas are expected";
  }
  return "Unknown option " + std::string(word);
}

}  // namespace

RollcallCommand read_rollcall_command(const std::vector<std::string>& words) {
  RollcallCommand command;
  for (const std::string& word : words) {
    if (word == "-h" || word == "-?" || word == "--help") {
      command.help = true;
    } else if (word == "--version") {
      command.version = true;
    } else if (word.compare(0, 2, "--") == 0) {
      std::string error = take_option(word, command);
      // The first error is kept, but reading goes on, so a later --help still counts.
      if (command.error.empty()) command.error = std::move(error);
    } else {
      // A lone "-" lands here too, as the name of a standard stream.
      command.names.push_back(word);
    }
  }
  return command;
}

}  // namespace pellmor
