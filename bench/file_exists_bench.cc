// file_exists of a message name must cost a bounded number of system calls whatever the
// directory holds: the medians for 100 and 32,000 files should be close. A long name (one
// with many letters) is looked up by listing the directory, for contrast.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "files/fake_file_system.h"
#include "files/file_utils.h"
#include "files/posix_file_system.h"

namespace {

using pellmor::FakeFileSystem;
using pellmor::FsOp;

// A directory under /tmp holding 1.msg .. N.msg, made once per size and removed at exit.
class MessageDir {
 public:
  explicit MessageDir(int files) {
    std::string pattern = "/tmp/pellmor-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    pellmor::PosixFileSystem fs;
    for (int n = 1; n <= files; ++n) {
      pellmor::FileHandle h;
      if (fs.create(path_ + "/" + std::to_string(n) + ".msg", false, h) == 0) fs.close(h);
    }
  }
  ~MessageDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& directory_with(int files) {
  static std::map<int, std::unique_ptr<MessageDir>> dirs;
  auto& dir = dirs[files];
  if (!dir) dir = std::make_unique<MessageDir>(files);
  return dir->path();
}

void run(benchmark::State& state, const std::string& name, bool expected) {
  pellmor::PosixFileSystem fs;
  if (pellmor::file_exists(fs, name) != expected) {
    state.SkipWithError("unexpected result");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pellmor::file_exists(fs, name));
  FakeFileSystem counted;
  pellmor::file_exists(counted, name);
  state.counters["stats"] = counted.calls(FsOp::stat);
  state.counters["listings"] = counted.calls(FsOp::list_dir);
}

// Stored as N.msg, asked as N.MSG: found among the letter-case variants.
void BM_FileExistsMessageName(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  run(state, directory_with(files) + "/" + std::to_string(files / 2) + ".MSG", true);
}

// A number that is not there: every variant is tried.
void BM_FileExistsMissingMessageName(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  run(state, directory_with(files) + "/" + std::to_string(files + 1) + ".MSG", false);
}

// Too many letters for the variants: the directory is listed.
void BM_FileExistsLongName(benchmark::State& state) {
  run(state, directory_with(static_cast<int>(state.range(0))) + "/LastRead", false);
}

BENCHMARK(BM_FileExistsMessageName)->Arg(100)->Arg(32000)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_FileExistsMissingMessageName)
    ->Arg(100)
    ->Arg(32000)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK(BM_FileExistsLongName)->Arg(100)->Arg(32000)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
