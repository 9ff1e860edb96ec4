/*
 * Lets a test lay out and inspect files, directories, FIFOs and links by names relative to one
 * root, which lives as long as the object. The helpers return no status: make_dir and make_link
 * throw on failure, and get gives an empty string for a file it can't open.
 */
#pragma once

// A fresh directory under /tmp for one test, removed with everything in it afterwards.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace pellmor {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = "/tmp/pellmor-files-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // A copy would share the root, and the first one destroyed would remove it under the other.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view name) const { return root_ + "/" + std::string(name); }

  void put(std::string_view name, std::string_view bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string get(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool has(std::string_view name) const {
    std::error_code ignored;
    // Looks at the entry itself, so a dangling link counts as present.
    return std::filesystem::exists(std::filesystem::symlink_status(path(name), ignored));
  }
  void make_dir(std::string_view name) const { std::filesystem::create_directory(path(name)); }
  void make_fifo(std::string_view name) const { ::mkfifo(path(name).c_str(), 0666); }
  // The target is stored as given; a relative one is resolved from the link's own directory.
  void make_link(std::string_view target, std::string_view name) const {
    std::filesystem::create_symlink(target, path(name));
  }

 private:
  std::string root_;
};

}  // namespace pellmor
