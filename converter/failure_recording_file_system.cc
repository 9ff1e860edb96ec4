#include "converter/failure_recording_file_system.h"

#include "files/io_error.h"

namespace pellmor {

std::uint16_t FailureRecordingFileSystem::read(FileHandle file, void* dest, std::uint16_t count,
                                               std::uint16_t& done) {
  return noted(inner_.read(file, dest, count, done));
}

std::uint16_t FailureRecordingFileSystem::write(FileHandle file, const void* src,
                                                std::uint16_t count, std::uint16_t& done) {
  const std::uint16_t code = noted(inner_.write(file, src, count, done));
  // A write that stops short without an error is what a full disk gives.
  if (code == io_code::ok && done < count) last_failure_ = io_code::disk_full;
  return code;
}

std::uint16_t FailureRecordingFileSystem::close(FileHandle file) {
  return noted(inner_.close(file));
}

}  // namespace pellmor
