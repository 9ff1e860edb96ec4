// Where rollcall's entries go, so that no file is ever lost on the way: a list file is
// written as a new file beside it and takes the list's name only when the whole
// conversion has succeeded; for a pipe, FIFO or device ("-" is standard output) the
// entries are held in memory and written only then, so that a reader such as pelm never
// gets the first part of a list whose conversion failed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/file_system.h"
#include "ftn/text_file.h"

namespace pellmor {

class OutputList {
 public:
  // Why the list cannot be written.
  enum class Refusal {
    none,
    cannot_create,  // "Error creating NAME: cause"
    looks_like_nodelist,
    read_failed,  // the old file could not be read through to see what it holds
  };

  OutputList(FileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {}
  // Removes a new file that did not take the list's name.
  ~OutputList();
  OutputList(const OutputList&) = delete;
  OutputList& operator=(const OutputList&) = delete;

  // Looks at what the name holds now. An existing file must be one this program may
  // replace: writable, and not a nodelist or pointlist (a line that begins with a
  // nodelist keyword and a comma, or a ;A or ;S comment): arguments given the wrong way
  // round must not cost the sysop the nodelist.
  Refusal inspect();
  // Opens the place the entries are written to: a new file in the list's directory, with
  // the old file's permissions when there is one (with those of any new file otherwise),
  // or the stream itself, whose entries are held until commit().
  Refusal open();
  // Where the entries go, once open() succeeded.
  ByteSink& sink() { return *sink_; }
  // After a conversion that succeeded: closes the new file (data still on its way can be
  // lost at the close) and gives it the list's name, or writes the held entries to the
  // stream and closes it. False when either failed; the old file is then as it was.
  // `failed_in_close` tells which (a failed write to the stream counts as one).
  bool commit(bool& failed_in_close);
  // Drops what was written: a new file is removed, and the old file stays as it was.
  void discard();

  // The code of the latest failure, and the system's error number behind it.
  std::uint16_t code() const { return code_; }
  int system_errno() const { return errno_; }

 private:
  Refusal refuse(Refusal why, std::uint16_t code);
  // Makes name_ the file that a symbolic link (or a chain of them) leads to, so that the
  // file is replaced and the link stays; a link that leads nowhere yet names the file to
  // make.
  Refusal follow_links();
  // Removes the new files that killed runs left in the list's directory, once nobody
  // changed them for 36 hours; a failure to do so is no failure of the run.
  void remove_stale_new_files();
  // Whether the open file holds a line of a nodelist or pointlist; false with code_ set
  // when it cannot be read.
  bool holds_nodelist_lines(FileHandle file, bool& holds);

  FileSystem& fs_;
  std::string name_;       // the list's name, and once inspected the file a link leads to
  bool stream_ = false;    // written in place
  bool replaces_ = false;  // a file of that name is there now
  std::uint32_t mode_ = 0;
  std::string new_name_;  // the new file, until it took the list's name
  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<ByteSink> stream_sink_;  // the stream, while its entries are held in sink_
  std::uint16_t code_ = 0;
  int errno_ = 0;
};

}  // namespace pellmor
