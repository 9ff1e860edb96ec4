#include "ftn/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_data.h"

namespace pellmor {
namespace {

// Every line a reader gives for `bytes`, read as a generator reads a list: the test for
// the end comes after each line.
std::vector<std::string> lines_of(const std::string& bytes, std::size_t piece,
                                  const std::function<void(TextReader&)>& mode = {}) {
  StringByteSource source(bytes, piece);
  TextReader reader(source);
  if (mode) mode(reader);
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

// Lists joined end to end (cat NODELIST pointlist) carry an end-of-file byte between
// them; a reader that reads past it loses no line and never joins two lines into one.
TEST(TextReaderTest, ReadsPastEndOfFileBytesWhenAsked) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"1:1/1\x1A"
       "9",
       {"1:1/1", "9"}},
      {"a\x1A\r\nb", {"a", "b"}},
      {"a\x1A\rb", {"a", "b"}},
      {"a\x1A\nb", {"a", "b"}},
      {"a\x1A\n\nb", {"a", "", "b"}},
      {"a\r\n\x1A;A pointlist\r\n", {"a", ";A pointlist"}},
      {"a\r\n\x1A\r\nb\r\n", {"a", "b"}},
      {"a\r\n\x1A\x1A\x1A\r\n\x1A\nb", {"a", "b"}},
      {"a\r\n\x1A", {"a"}},
      {"a\r\n\x1A\r\n", {"a"}},
      {"a\x1A", {"a"}},
      {"\x1A", {""}},
      {"", {""}},
      {std::string(300, 'x') + "\x1A" + "y", {std::string(255, 'x'), "y"}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
      EXPECT_EQ(lines_of(c.bytes, piece, [](TextReader& r) { r.read_past_end_of_file_byte(); }),
                c.lines)
          << "piece " << piece << " [" << c.bytes << "]";
    }
  }
}

TEST(TextReaderTest, TakesWholeLinesWhenAsked) {
  using Lines = std::vector<std::string>;
  const std::string long_line = std::string(100000, 'x') + "end";
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {std::string(300, 'x') + "\r\ny", {std::string(300, 'x'), "y"}},
      {long_line + "\r" + long_line + "\n" + long_line, {long_line, long_line, long_line}},
      {std::string(256, 'x') + "\x1A" + "z", {std::string(256, 'x')}},
      {"short\r\n", {"short"}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      EXPECT_EQ(lines_of(c.bytes, piece, [](TextReader& r) { r.take_whole_lines(); }), c.lines)
          << "piece " << piece << " [" << c.bytes.substr(0, 20) << "]";
    }
  }
}

// Real lists joined as `cat NODELIST pointlist` joins them: every line of both, in order.
TEST(TextReaderTest, JoinedRealListsReadWhole) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const std::filesystem::path data = test_support::shared_testdata();
  const auto slurp = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Both end with an end-of-file byte; their line counts before it are known.
  const std::string nodelist = slurp(data / "nodelists/fidonet-z2daily-2025-067.txt");
  const std::string pointlist = slurp(data / "pointlists/pnt5045.pvt");
  ASSERT_EQ(nodelist.back(), '\x1A');
  ASSERT_EQ(pointlist.back(), '\x1A');
  const auto past = [](TextReader& r) { r.read_past_end_of_file_byte(); };
  const std::vector<std::string> first = lines_of(nodelist, 4096, past);
  const std::vector<std::string> second = lines_of(pointlist, 4096, past);
  EXPECT_EQ(first.size(), 1426u);
  EXPECT_EQ(second.size(), 949u);
  std::vector<std::string> both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(lines_of(nodelist + pointlist, 4096, past), both);
  EXPECT_EQ(lines_of(nodelist + pointlist, 4096), first);  // the old rule stops at the byte
}

// A source that never ends, as /dev/zero: `head` first, then zeros without end.
class EndlessZeros final : public ByteSource {
 public:
  explicit EndlessZeros(std::string head) : head_(std::move(head)) {}
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override {
    got = std::min(capacity, std::size_t{1000});
    for (std::size_t i = 0; i < got; ++i) buffer[i] = pos_ < head_.size() ? head_[pos_++] : '\0';
    return true;
  }

 private:
  std::string head_;
  std::size_t pos_ = 0;
};

TEST(TextReaderTest, StopsAtTheFirstZeroByteWhenAsked) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string head;
    Lines lines;  // up to the line that holds the 0
  } cases[] = {
      {"", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\n", {"a", ""}},
      // A 0 past the 255 characters that are kept still stops the line that holds it.
      {std::string(2000, 'x'), {std::string(255, 'x')}},
  };
  for (const auto& c : cases) {
    EndlessZeros source(c.head);
    TextReader reader(source);
    reader.stop_at_zero_byte();
    Lines lines;
    do {
      std::string line;
      ASSERT_TRUE(reader.read_line(line));
      lines.push_back(line);
    } while (!reader.at_end());
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(reader.zero_byte_seen());
    EXPECT_FALSE(reader.failed());
  }
  // Without a 0 nothing changes.
  StringByteSource plain("a\r\nb");
  TextReader reader(plain);
  reader.stop_at_zero_byte();
  std::string line;
  while (!reader.at_end()) reader.read_line(line);
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(reader.zero_byte_seen());
}

// The lines through the copy-free reading, with the reader's own blocks as small as
// `block`: a line spread over many blocks comes back whole.
std::vector<std::string> viewed_lines_of(const std::string& bytes, std::size_t block,
                                         bool stop_at_zero, bool& zero) {
  StringByteSource source(bytes);
  TextReader reader(source, block);
  if (stop_at_zero) reader.stop_at_zero_byte();
  std::vector<std::string> lines;
  do {
    std::string_view line;
    EXPECT_TRUE(reader.read_line(line));
    lines.emplace_back(line);
  } while (!reader.at_end());
  zero = reader.zero_byte_seen();
  return lines;
}

TEST(TextReaderTest, ViewsGiveTheSameLinesAndAZeroByteCanEndTheText) {
  using Lines = std::vector<std::string>;
  const std::string long_line = std::string(300, 'x');
  const struct {
    std::string bytes;
    Lines lines;
    Lines stopped;  // with stop_at_zero_byte()
    bool zero;
  } cases[] = {
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}, false},
      {long_line + "\r\ny\x1A", {std::string(255, 'x'), "y"}, {std::string(255, 'x'), "y"}, false},
      {std::string("a\r\nn\0l\r\nz", 9), {"a", std::string("n\0l", 3), "z"}, {"a", "n"}, true},
      // A 0 past the 255 bytes taken still ends the text.
      {long_line + std::string("\0tail\r\nnext", 11),
       {std::string(255, 'x'), "next"},
       {std::string(255, 'x')},
       true},
      {std::string(5000, '\0'), {std::string(255, '\0')}, {""}, true},
  };
  for (const auto& c : cases) {
    for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{8192}}) {
      bool zero = true;
      EXPECT_EQ(viewed_lines_of(c.bytes, block, false, zero), c.lines) << "block " << block;
      EXPECT_FALSE(zero);
      EXPECT_EQ(viewed_lines_of(c.bytes, block, true, zero), c.stopped) << "block " << block;
      EXPECT_EQ(zero, c.zero) << "block " << block;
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
