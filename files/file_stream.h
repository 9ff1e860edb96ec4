// Text files reached through the file-system seam, as byte sources and sinks
// for TextReader and TextWriter.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "files/file_system.h"
#include "ftn/text_file.h"

namespace pellmor {

// A failed read, write or close of these streams leaves its code in last_io_error (101 for
// a write that transferred less than it was given), so a caller can tell the reason;
// success does not change it.
//
// The name that stands for standard input as a source and standard output as a sink.
inline constexpr std::string_view kStandardStreamName = "-";

// Opens an existing file for reading. Null, with `code` set, when it cannot be opened.
std::unique_ptr<ByteSource> open_byte_source(FileSystem& fs, std::string_view name,
                                             std::uint16_t& code);
// Opens a file to be read once from start to end: a regular file, a pipe, a FIFO or a
// character device; "-" is standard input; a directory is refused. `regular` (when given)
// tells whether it is a regular file, which could be opened and read again.
std::unique_ptr<ByteSource> open_input_stream(FileSystem& fs, std::string_view name,
                                              std::uint16_t& code, bool* regular = nullptr);
// Opens an existing pipe, FIFO, device or file to be written from its start, without
// emptying it; "-" is standard output; a directory is refused.
std::unique_ptr<ByteSink> open_output_stream(FileSystem& fs, std::string_view name,
                                             std::uint16_t& code);
// Streams over a file that is open already; they close it when they go.
std::unique_ptr<ByteSource> byte_source_over(FileSystem& fs, FileHandle file);
std::unique_ptr<ByteSink> byte_sink_over(FileSystem& fs, FileHandle file);
// Creates the file, or empties an existing one, for writing. Null, with `code` set,
// when it cannot be created.
std::unique_ptr<ByteSink> create_byte_sink(FileSystem& fs, std::string_view name,
                                           std::uint16_t& code);
// Reads the existing file `name` whole into `bytes`. False, with `code` set, when it cannot
// be opened or read.
bool read_whole_file(FileSystem& fs, std::string_view name, std::string& bytes,
                     std::uint16_t& code);
// True when both names lead to the same file (device and inode).
bool same_file(FileSystem& fs, std::string_view a, std::string_view b);

}  // namespace pellmor
