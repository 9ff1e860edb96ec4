#include "ftn/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellmor {
namespace {

// Every line a reader gives for `bytes`, read as a generator reads a list: the test for
// the end comes after each line.
std::vector<std::string> lines_of(const std::string& bytes, std::size_t piece) {
  StringByteSource source(bytes, piece);
  TextReader reader(source);
  std::vector<std::string> lines;
  do {
    std::string line;
    EXPECT_TRUE(reader.read_line(line));
    lines.push_back(line);
  } while (!reader.at_end());
  return lines;
}

TEST(TextReaderTest, LineEndsAndEndOfFile) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\nb\x1A\r\nc", {"a", "b"}},
      {"\x1A", {""}},
      {"a\x1A", {"a"}},
      {"a\r\n\x1A\r\n", {"a"}},
      {std::string(300, 'x') + "\r\ny", {std::string(255, 'x'), "y"}},
      {std::string("n\0l\r\n", 5), {std::string("n\0l", 3)}},
  };
  for (const auto& c : cases) {
    // Small pieces put the CR of a CR LF at the end of one read and the LF in the next.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
      EXPECT_EQ(lines_of(c.bytes, piece), c.lines) << "piece " << piece;
    }
  }
}

class FailingSource final : public ByteSource {
 public:
  bool read(char*, std::size_t, std::size_t& got) override {
    got = 0;
    return false;
  }
};

TEST(TextReaderTest, ReadErrorIsReportedAndSticks) {
  FailingSource source;
  TextReader reader(source);
  std::string line;
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_TRUE(reader.failed());
  EXPECT_TRUE(reader.at_end());
  EXPECT_FALSE(reader.read_line(line));
}

class FullSink final : public ByteSink {
 public:
  bool write(const char*, std::size_t) override { return false; }
};

TEST(TextWriterTest, WritesCrLfAndReportsAFailedWrite) {
  StringByteSink sink;
  TextWriter writer(sink);
  EXPECT_TRUE(writer.write_line("one"));
  EXPECT_TRUE(writer.write_line(""));
  EXPECT_TRUE(writer.flush());
  EXPECT_EQ(sink.bytes(), "one\r\n\r\n");

  FullSink full;
  TextWriter failing(full);
  EXPECT_TRUE(failing.write_line("x"));  // only gathered so far
  EXPECT_FALSE(failing.flush());
  EXPECT_FALSE(failing.write_line("y"));
  EXPECT_TRUE(failing.failed());
}

}  // namespace
}  // namespace pellmor
