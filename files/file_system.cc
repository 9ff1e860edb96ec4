/*
 * Holds the default answers for the optional calls of FileSystem, so that an implementation
 * overrides only what its system offers. Most of them return not_supported and first reset the
 * handle they would have filled; a few fall back on a required call instead.
 */
#include "files/file_system.h"

#include "files/io_error.h"

namespace pellmor {

std::uint16_t FileSystem::open_stream(std::string_view name, FileHandle& out, EntryType& type) {
  // Always true here, because open() refuses anything but a regular file.
  type = EntryType::regular;
  return open(name, OpenAccess::read, out);
}

std::uint16_t FileSystem::open_output_stream(std::string_view, FileHandle& out, EntryType&) {
  out = FileHandle();
  return io_code::not_supported;
}

std::uint16_t FileSystem::rename_replacing(std::string_view, std::string_view) {
  return io_code::not_supported;
}

std::uint16_t FileSystem::set_mode(FileHandle, std::uint32_t) { return io_code::not_supported; }

std::uint16_t FileSystem::open_dir(std::string_view, DirHandle& out) {
  out = DirHandle();
  return io_code::not_supported;
}

// Nothing to release, as the default open_dir() gives out no open handle.
void FileSystem::close_dir(DirHandle) {}

std::uint16_t FileSystem::read_link(std::string_view, std::string&) {
  return io_code::not_supported;
}

std::uint16_t FileSystem::lstat_at(DirHandle dir, std::string_view name, FileStat& out) {
  // Without links, both lookups find the same thing.
  return stat_at(dir, name, out);
}

std::uint16_t FileSystem::watch_dir_at(DirHandle, std::string_view, DirWatch& out) {
  out = DirWatch();
  return io_code::not_supported;
}

std::uint16_t FileSystem::read_dir_changes(DirWatch, const std::function<void(std::string_view)>&,
                                           bool& complete) {
  // Tells the caller to read the directory again rather than rely on reports.
  complete = false;
  return io_code::not_supported;
}

void FileSystem::unwatch(DirWatch) {}

std::uint16_t FileSystem::watch_file_too(DirWatch&, std::string_view) {
  return io_code::not_supported;
}

std::uint16_t FileSystem::lock_exclusive(FileHandle) { return io_code::not_supported; }

}  // namespace pellmor
