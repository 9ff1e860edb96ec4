// Real nodelists and pointlists through rollcall, read back with pelm's address-list
// reader: one entry per node or point line, every name whole and every address right.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "converter/convert_list.h"
#include "converter/rollcall.h"
#include "files/posix_file_system.h"
#include "ftn/text_utils.h"
#include "generator/address_list.h"
#include "testing/temp_dir.h"
#include "testing/test_data.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR, LF and 0x1A as they stand in the file. A file that cannot be opened gives
// an empty string and no error, so callers need a check of their own: the file's existence, an
// exit status or a count of entries.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of a DOS text file up to its 0x1A, for any of CR LF, CR and LF.
std::vector<std::string> lines_of(std::string bytes) {
  // Without a 0x1A, find gives npos and substr keeps the whole text. Whatever follows the first
  // 0x1A is dropped, in the source lists and in rollcall's output alike.
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      // Steps over the LF of a CR LF pair, so that the pair ends one line: "a\r\nb" gives "a" and
      // "b", with no empty line between them.
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += bytes[i];
    }
  }
  // A last line without a line end still counts, while text that ends with a line end adds no
  // empty line here.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Comma-separated fields, empty ones kept.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    // At the last field comma is npos, and substr cuts the oversized count down to what is left.
    // The result therefore has at least one field, even for an empty line, and f[0] may be read
    // unchecked. ",1,S" gives "", "1" and "S": the empty keyword of an ordinary node line.
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// stoul stops at the first character that is no digit, which the Boss branch relies on: "5020/8"
// gives 5020. Text that does not begin with a number throws and fails the test; a value above
// 65535 would lose its high bits in the cast.
std::uint16_t number(const std::string& text) {
  return static_cast<std::uint16_t>(std::stoul(text));
}

// Gives a list's name the form in which the address-list reader returns it: "Zone_Three" is
// expected back as "Zone Three".
std::string spaced(std::string name) {
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

struct ListCase {
  const char* file;
  bool is_pointlist;
  std::size_t nodes;   // ",node" and Pvt lines of a nodelist (SOURCES.md)
  std::size_t points;  // Point and Pvt lines under Boss lines
};

class RealListTest : public testing::TestWithParam<ListCase> {};

// The list is read twice by separate code: once by rollcall, and once by the plain walk below,
// which keeps the current zone, net and boss node and works out what each line should have given.
// The two are matched by order alone, through `next`, so a single missing or extra entry makes the
// comparisons after it fail too.
TEST_P(RealListTest, EveryNodeAndPointComesBackWithItsNameAndAddress) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const ListCase& c = GetParam();
  const fs::path list = test_support::shared_testdata() / c.file;
  ASSERT_TRUE(fs::exists(list)) << list;

  const test_support::TempDir dir;
  const fs::path output = dir.file("mail.lst");

  char* out_buffer = nullptr;
  std::size_t out_size = 0;
  std::FILE* out_stream = open_memstream(&out_buffer, &out_size);
  PosixFileSystem files;
  Console console(out_stream, false);
  Console errors(stderr, false);
  const int status = run_rollcall({list.string(), output.string()}, files, console, errors);
  // open_memstream sets the buffer and its size only at a flush or close, so the stream is closed
  // before they are read. The buffer then belongs to the caller, who frees it once `said` has its
  // copy.
  std::fclose(out_stream);
  const std::string said(out_buffer, out_size);
  std::free(out_buffer);
  EXPECT_EQ(status, 0);
  // The message must name the right kind of list, so this also fails when a pointlist is taken for
  // a nodelist or the other way round.
  EXPECT_NE(
      said.find((c.is_pointlist ? "Pointlist " : "Nodelist ") + list.string() + " converted.\n"),
      std::string::npos)
      << said;

  const std::vector<std::string> entries = lines_of(read_file(output));
  // Not fatal on purpose of the walk below: it still runs on a wrong count and shows at which line
  // the entries and the list part.
  EXPECT_EQ(entries.size(), c.nodes + c.points);

  // Walk the list as a sysop reads it, and hold every entry against its line.
  const NetAddress nobody{9999, 9999, 9999, 0};
  NetAddress section;
  std::size_t next = 0, nodes = 0, points = 0;
  std::set<std::tuple<int, int, int, int>> seen;
  for (const std::string& line : lines_of(read_file(list))) {
    if (line.empty() || line[0] == ';') continue;
    const std::vector<std::string> f = fields_of(line);
    const std::string& keyword = f[0];
    if (keyword == "Zone") {
      // A zone line also opens the net of the same number: after "Zone,3", node 7 is expected at
      // 3:3/7 until a Region or Host line changes the net.
      section.zone = section.net = number(f[1]);
      continue;
    }
    if (keyword == "Region" || keyword == "Host") {
      section.net = number(f[1]);
      continue;
    }
    if (keyword == "Boss") {
      // For "Boss,2:5020/8;art" the part from ';' on is cut off first, leaving "2:5020/8". The
      // zone is then read from "2", the net from "5020/8", where number() stops at the slash, and
      // the node from "8".
      const std::string boss = f[1].substr(0, f[1].find(';'));
      section.zone = number(boss.substr(0, boss.find(':')));
      section.net = number(boss.substr(boss.find(':') + 1));
      section.node = number(boss.substr(boss.find('/') + 1));
      continue;
    }
    // A copy, so that this line's node or point number does not leak into the next line. Points
    // keep the node that the last Boss line put into section.
    NetAddress expected = section;
    // Pvt means a node in a nodelist and a point in a pointlist, so the keyword alone does not
    // decide which part of the address the number fills.
    if (!c.is_pointlist && (keyword.empty() || keyword == "Pvt")) {
      expected.node = number(f[1]);
      ++nodes;
    } else if (c.is_pointlist && (keyword == "Point" || keyword == "Pvt")) {
      expected.point = number(f[1]);
      ++points;
    } else {
      continue;  // Hub, Hold and Down lines write no entry
    }
    // Fatal, because the next line indexes entries: with too few of them, the walk stops at the
    // first list line that has none.
    ASSERT_LT(next, entries.size()) << line;
    const AddressLine back = read_address_line(Text(entries[next]), nobody);
    EXPECT_EQ(back.name, spaced(f[4])) << entries[next] << " from " << line;
    EXPECT_EQ(back.to_address, expected) << entries[next] << " from " << line;
    // A compiled nodelist names every system once (hand-kept pointlists may not:
    // pnt1998 gives point 13 of 1998/17 twice).
    if (!c.is_pointlist) {
      EXPECT_TRUE(seen.insert({back.to_address.zone, back.to_address.net, back.to_address.node,
                               back.to_address.point})
                      .second)
          << entries[next];
    }
    ++next;
  }
  // Holds the walk itself against the fixed counts. Together with the check on the number of
  // entries, this shows that no entry is left over unexamined.
  EXPECT_EQ(nodes, c.nodes);
  EXPECT_EQ(points, c.points);
}

INSTANTIATE_TEST_SUITE_P(
    SharedTestdata, RealListTest,
    testing::Values(ListCase{"nodelists/fidonet-1996-362.nodelist.362", false, 29150 + 511, 0},
                    ListCase{"nodelists/fidonet-1997-003-lf.nodelist.003", false, 29027 + 511, 0},
                    ListCase{"nodelists/fidonet-2014-122.NODELIST.122", false, 1832 + 215, 0},
                    ListCase{"nodelists/fidonet-z2daily-2025-067.txt", false, 815 + 84, 0},
                    ListCase{"nodelists/fsxnet-2021-036.FSXNET.036", false, 246 + 19, 0},
                    ListCase{"nodelists/retrox-2022-070.retrox.070", false, 3, 0},
                    ListCase{"nodelists/tqwnet-2026-233.tqwnet.233", false, 152 + 7, 0},
                    ListCase{"pointlists/R48PNT", true, 0, 1},
                    ListCase{"pointlists/pnt1998.pvt", true, 0, 76},
                    ListCase{"pointlists/pnt273.pvt", true, 0, 126},
                    ListCase{"pointlists/pnt5045.pvt", true, 0, 685}),
    [](const testing::TestParamInfo<ListCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and no name
      // twice in a suite. The directory is dropped, so the file names alone must differ:
      // "pnt1998.pvt" becomes "pnt1998_pvt".
      std::string name = fs::path(info.param.file).filename().string();
      for (char& ch : name) {
        // The cast is needed because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// rollcall over a real list with the given words; the entries, and what the console said.
struct ListRun {
  int status;
  std::vector<std::string> entries;
  std::string said;
};

ListRun run_on(const fs::path& list, std::vector<std::string> words) {
  const test_support::TempDir dir;
  char* out_buffer = nullptr;
  std::size_t out_size = 0;
  std::FILE* out_stream = open_memstream(&out_buffer, &out_size);
  PosixFileSystem files;
  Console console(out_stream, false);
  Console errors(stderr, false);
  // The options in `words` come first, then the list, then the output. `words` is a copy, so the
  // caller's vector stays as it was.
  words.push_back(list.string());
  words.push_back(dir.file("mail.lst"));
  ListRun run;
  run.status = run_rollcall(words, files, console, errors);
  std::fclose(out_stream);
  run.said.assign(out_buffer, out_size);
  std::free(out_buffer);
  // Read while `dir` is still in scope. If the run left no output file, the entries are simply
  // empty, so callers check the status and the count as well.
  run.entries = lines_of(read_file(dir.file("mail.lst")));
  return run;
}

// The 2025 list with its coordinators: every Zone, Region, Host, Hub and Hold line gives
// an entry at the coordinator's or the node's address, Down lines none; the list is
// walked here on its own to know what to expect.
TEST(RealLists, CoordinatorsOfTheZoneTwoList) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const fs::path list = test_support::shared_testdata() / "nodelists/fidonet-z2daily-2025-067.txt";
  ASSERT_TRUE(fs::exists(list)) << list;
  struct Expected {
    std::string name;
    NetAddress address;
  };
  std::vector<Expected> expected;
  // Counts each keyword, with "" for ordinary nodes. Asking for a keyword that never occurred
  // gives 0, so the sums below need no lookup first.
  std::map<std::string, std::size_t> per_keyword;
  std::uint16_t zone = 0, net = 0;
  for (const std::string& line : lines_of(read_file(list))) {
    if (line.empty() || line[0] == ';') continue;
    const std::vector<std::string> f = fields_of(line);
    const std::string& keyword = f[0];
    ++per_keyword[keyword];
    const std::uint16_t number_field = number(f[1]);
    if (keyword == "Zone") {
      zone = net = number_field;
      expected.push_back({spaced(f[4]), {zone, zone, 0, 0}});
    } else if (keyword == "Region" || keyword == "Host") {
      net = number_field;
      expected.push_back({spaced(f[4]), {zone, net, 0, 0}});
    } else if (keyword != "Down") {
      expected.push_back({spaced(f[4]), {zone, net, number_field, 0}});
    }
  }
  EXPECT_EQ(per_keyword[""] + per_keyword["Pvt"], 899u);
  EXPECT_EQ(per_keyword["Zone"] + per_keyword["Region"] + per_keyword["Host"], 191u);
  // 899 node and Pvt lines, 191 section lines, and the Hub and Hold lines must make up all that is
  // expected.
  EXPECT_EQ(expected.size(), 899u + 191u + per_keyword["Hub"] + per_keyword["Hold"]);
  // Without a Down line in the list, the test would not show that such lines are left out.
  EXPECT_GT(per_keyword["Down"], 0u);

  const ListRun run = run_on(list, {"--coordinators"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.said.find("converted: " + std::to_string(expected.size()) + " entries."),
            std::string::npos)
      << run.said;
  ASSERT_EQ(run.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const AddressLine back =
        read_address_line(Text(run.entries[i]), NetAddress{9999, 9999, 9999, 0});
    EXPECT_EQ(back.name, expected[i].name) << run.entries[i];
    EXPECT_EQ(back.to_address, expected[i].address) << run.entries[i];
  }
}

TEST(RealLists, OneNetOfTheZoneTwoList) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const fs::path list = test_support::shared_testdata() / "nodelists/fidonet-z2daily-2025-067.txt";
  // The node and Pvt lines between "Host,5020," and the next Host, Region or Zone line.
  std::size_t in_net = 0;
  bool inside = false;
  for (const std::string& line : lines_of(read_file(list))) {
    const std::string keyword = fields_of(line)[0];
    if (keyword == "Host" || keyword == "Region" || keyword == "Zone") {
      // rfind from position 0 tests only the start of the line. The comma after 5020 keeps a
      // longer number that begins with the same digits from matching, and any other section line
      // ends the net.
      inside = line.rfind("Host,5020,", 0) == 0;
    } else if (inside && (keyword.empty() || keyword == "Pvt")) {
      ++in_net;
    }
  }
  // Keeps the test from passing on nothing, with no line found and no entry written.
  ASSERT_GT(in_net, 10u);
  const ListRun run = run_on(list, {"--zone=2", "--net=5020"});
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.entries.size(), in_net);
  for (const std::string& entry : run.entries) {
    const AddressLine back = read_address_line(Text(entry), NetAddress{9999, 9999, 9999, 0});
    EXPECT_EQ(back.to_address.zone, 2) << entry;
    EXPECT_EQ(back.to_address.net, 5020) << entry;
  }
}

// `cat NODELIST pointlist`: the nodelist's end-of-file byte stands between the two, and
// every point after it is converted as it is from the pointlist alone.
TEST(RealLists, NodelistAndPointlistJoinedEndToEnd) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const fs::path data = test_support::shared_testdata();
  for (const char* pointlist : {"pointlists/pnt5045.pvt", "pointlists/pnt273.pvt"}) {
    const fs::path nodelist = data / "nodelists/fidonet-z2daily-2025-067.txt";
    const test_support::TempDir dir;
    const fs::path joined = dir.file("joined.lst");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before run_on opens it.
    std::ofstream(joined, std::ios::binary) << read_file(nodelist) << read_file(data / pointlist);
    std::vector<std::string> expected = run_on(nodelist, {}).entries;
    const std::vector<std::string> points = run_on(data / pointlist, {}).entries;
    ASSERT_GT(points.size(), 100u);
    expected.insert(expected.end(), points.begin(), points.end());
    const ListRun run = run_on(joined, {});
    EXPECT_EQ(run.status, 0);
    // The output is read only up to its first 0x1A, so an end-of-file byte carried over from the
    // middle of the input would cut the points off and fail here.
    EXPECT_EQ(run.entries, expected) << pointlist;
  }
}

TEST(RealLists, UniqueDropsTheRepeatedPointOfAPointlist) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const fs::path list = test_support::shared_testdata() / "pointlists/pnt1998.pvt";
  const ListRun run = run_on(list, {"--unique"});
  EXPECT_EQ(run.status, 0);
  // The list has 76 points, as the table above says, and one address occurs twice: 76 less 1
  // leaves 75.
  EXPECT_EQ(run.entries.size(), 75u);
  EXPECT_NE(run.said.find("converted: 75 entries, 1 duplicate dropped."), std::string::npos)
      << run.said;
  std::set<std::string> addresses;
  for (const std::string& entry : run.entries) {
    // The address is what follows the last blank, since names hold blanks too. insert reports
    // false for an address already seen.
    EXPECT_TRUE(addresses.insert(entry.substr(entry.rfind(' ') + 1)).second) << entry;
  }
}

// The entries whose layout needs care still come apart into the name and the address.
TEST(RoundTrip, EveryEntryComesApartIntoNameAndAddress) {
  const std::string long_name = "Anna_Maria_Konstantinovna_Rimskaya_Korsakova_of_Far_Harbour";
  const std::string name_40 = "Bartholomew_Theodore_Featherstonehaugh_X";
  const std::string name_39 = "Bartholomew_Theodore_Featherstonehaughs";
  // The lengths 39 and 40 are the point of these two names, so they are pinned: an edit to a name
  // cannot quietly move it off its length.
  ASSERT_EQ(name_40.size(), 40u);
  ASSERT_EQ(name_39.size(), 39u);
  // Each line has its own catch: three name lengths, a blank in a name, no name field at all
  // (expected as "Sysop"), a number with a leading zero, a zone without a Host line, and a Boss
  // line with text after ';'. The Boss line also leads back from zone 3 to zone 2, so point 9
  // belongs to 2:5020/8.
  StringByteSource source(
      "Zone,2\r\nHost,5020\r\n,1,S,L," + long_name + "\r\n,2,S,L," + name_40 + "\r\n,3,S,L," +
      name_39 +
      "\r\n,4,S,L,Ann Smith\r\n,5,S,L\r\nPvt,06,S,L,Private_One\r\n"
      "Zone,3\r\n,7,S,L,Zone_Three\r\nBoss,2:5020/8;\xC4\xC4 art\r\nPoint,9,S,L,Pointer\r\n");
  StringByteSink sink;
  TextReader reader(source);
  TextWriter writer(sink);
  convert_list(reader, writer);

  struct Expected {
    std::string name;
    NetAddress address;
  };
  const std::vector<Expected> expected = {
      {spaced(long_name), {2, 5020, 1, 0}}, {spaced(name_40), {2, 5020, 2, 0}},
      {spaced(name_39), {2, 5020, 3, 0}},   {"Ann Smith", {2, 5020, 4, 0}},
      {"Sysop", {2, 5020, 5, 0}},           {"Private One", {2, 5020, 6, 0}},
      {"Zone Three", {3, 3, 7, 0}},         {"Pointer", {2, 5020, 8, 9}},
  };
  const std::vector<std::string> entries = lines_of(sink.bytes());
  // Fatal, because the loop uses one index for both vectors.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const AddressLine back = read_address_line(Text(entries[i]), NetAddress{9999, 9999, 9999, 0});
    EXPECT_EQ(back.name, expected[i].name) << entries[i];
    EXPECT_EQ(back.to_address, expected[i].address) << entries[i];
  }
}

}  // namespace
}  // namespace pellmor
