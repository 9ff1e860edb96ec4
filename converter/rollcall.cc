#include "converter/rollcall.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include "converter/convert_list.h"
#include "files/io_error_message.h"
#include "files/file_stream.h"
#include "files/io_state.h"
#include "ftn/text_file.h"

namespace pellmor {

namespace {

constexpr int kBannerColour = 15;
constexpr int kUsageColour = 11;
constexpr int kDoneColour = 14;
constexpr int kErrorColour = 12;

int fatal_io_error(Console& errors, std::uint16_t code) {
  errors.write_line(Text("Fatal I/O error: ") + io_error_message(code));
  return rollcall_exit::io_error;
}

}  // namespace

void show_rollcall_banner(Console& console) {
  console.write_line_in_colour(
      "Converter from node/point list to Pellmor's mail list, Version 1.0 for OS/2", kBannerColour);
  console.write_line_in_colour("Copyright (C) the Pellmor developers", kBannerColour);
}

void show_rollcall_usage(Console& console) {
  console.write_line_in_colour("     USAGE: ROLLCALL [NodeList] [MailList]", kUsageColour);
  console.write_line_in_colour("", kNormalColour);
  console.write_line_in_colour("            [NodeList] - nodelist or pointlist", kUsageColour);
  console.write_line_in_colour(
      "            [MailList] - file where addresses from node/point list are stored",
      kUsageColour);
}

int run_rollcall(const std::vector<std::string>& args, FileSystem& fs, Console& console,
                 Console& errors) {
  show_rollcall_banner(console);
  if (args.size() < 2) {
    show_rollcall_usage(console);
    return rollcall_exit::ok;
  }
  // Names are used whole: a name cut to fit some limit would lead to another file.
  const std::string& input_name = args[0];
  const std::string& output_name = args[1];

  // Creating the output would empty the very list that is to be read.
  if (same_file(fs, input_name, output_name)) {
    console.write_line_in_colour("Input and output are the same file", kErrorColour);
    return rollcall_exit::refused;
  }
  // The input is opened first, so an input that is not there leaves an existing output
  // list as it was.
  std::uint16_t code = 0;
  std::unique_ptr<ByteSource> input = open_byte_source(fs, input_name, code);
  if (!input) {
    console.write_line_in_colour(Text("Error opening ") + std::string_view(input_name),
                                 kErrorColour);
    return rollcall_exit::refused;
  }
  std::unique_ptr<ByteSink> output = create_byte_sink(fs, output_name, code);
  if (!output) {
    console.write_line_in_colour(Text("Error creating ") + std::string_view(output_name),
                                 kErrorColour);
    return rollcall_exit::refused;
  }

  TextReader reader(*input);
  TextWriter writer(*output);
  const ConversionResult result = convert_list(reader, writer);
  if (result.read_failed || result.write_failed) return fatal_io_error(errors, last_io_error);
  input.reset();
  // Data still on its way to the disk can be lost at the close.
  if (!output->close()) return fatal_io_error(errors, last_io_error);

  if (result.is_nodelist) {
    console.write_line_in_colour(Text("Nodelist ") + std::string_view(input_name) + " converted.",
                                 kDoneColour);
  } else if (result.is_pointlist) {
    console.write_line_in_colour(Text("Pointlist ") + std::string_view(input_name) + " converted.",
                                 kDoneColour);
  }
  return rollcall_exit::ok;
}

}  // namespace pellmor
