/*
 * Runs small nodelists and pointlists held in strings through convert_list and compares the
 * address lines written, the kind told, the counts and the failure flags with what is expected.
 * Each conversion builds the same chain: a byte source under a TextReader, a TextWriter over a
 * byte sink, and convert_list between the two, with the sink looked at once the call has returned.
 * A table of cases covers how single lines are read. Later tests put in a source or sink that
 * fails, and the last ones pass a selection made from command line words. pad_to_width is tested
 * by itself.
 */
#include "converter/convert_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converter/rollcall_command.h"

namespace pellmor {
namespace {

// The text and the report of one and the same pass, so that a test can compare both without
// converting twice.
struct Converted {
  std::string output;
  ConversionResult result;
};

// `piece` is the size in which the source hands out the input. 4096 brings a short list in one go,
// while 1 puts a boundary between any two bytes.
Converted convert(const std::string& input, std::size_t piece = 4096) {
  StringByteSource source(input, piece);
  StringByteSink sink;
  TextReader reader(source);
  TextWriter writer(sink);
  Converted converted;
  converted.result = convert_list(reader, writer);
  // The writer is still alive here, so the bytes are complete only because convert_list itself
  // hands on the last block before it returns.
  converted.output = sink.bytes();
  return converted;
}

// One address list entry as rollcall lays it out: the name padded to 40, the address.
std::string entry(const std::string& name, const std::string& address) {
  std::string line = name;
  // resize() would cut a longer name, hence the test on the length. "Ann_Ode" has 7 characters and
  // gets 33 blanks. A name of 40 or more would touch the address here, while the converter puts
  // one blank between them, so the case with such names spells out its lines instead of calling
  // this.
  if (line.size() < 40) line.resize(40, ' ');
  return line + address + "\r\n";
}

// The two flags of a ConversionResult folded into one value; `none` stands for a list in which no
// line told the kind.
enum class Kind { none, nodelist, pointlist };

// The two flags exclude each other. EXPECT_FALSE notes a failure but does not stop the test, so
// with both set the answer would still be nodelist.
Kind kind_of(const ConversionResult& result) {
  EXPECT_FALSE(result.is_nodelist && result.is_pointlist);
  if (result.is_nodelist) return Kind::nodelist;
  if (result.is_pointlist) return Kind::pointlist;
  return Kind::none;
}

// One list and what must come of it. `kind` goes by the last line that was recognised, not by the
// entries written: a Hub line after the points makes the list a nodelist again.
struct Case {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // differ from case to case.
  const char* what;
  std::string input;
  std::string output;
  Kind kind;
};

// Holds no state of its own; it ties the table of cases to the test body, which runs once for
// each.
class ConvertListTest : public testing::TestWithParam<Case> {};

// The first pass is checked in full, the one-byte pass by its output alone.
TEST_P(ConvertListTest, WritesTheEntriesAndTellsTheKind) {
  const Case& c = GetParam();
  const Converted converted = convert(c.input);
  EXPECT_EQ(converted.output, c.output);
  EXPECT_EQ(kind_of(converted.result), c.kind);
  EXPECT_FALSE(converted.result.read_failed);
  EXPECT_FALSE(converted.result.write_failed);
  // Converting in one-byte pieces must not change anything: line ends and the end
  // marker may fall on any boundary.
  EXPECT_EQ(convert(c.input, 1).output, c.output);
}

// More than the 255 characters at which a line is cut. Behind a ';' this filler moves
// ",1,S,L,Hidden" to character 302 and beyond, where it must neither become an entry nor spoil the
// line that follows.
const std::string k300(300, 'x');

// In ",1,S,L,Name" the number is the first word after the keyword and the name the fourth. Empty
// fields do not count as words, so ",1,,L,Name,-Unpublished-" takes "-Unpublished-" as the name.
// Numbers are copied as text: 002, 0450 and 007 give 002:0450/007. A Boss address fills zone, net
// and node from the left, so "5020/1" with Point 3 becomes "5020:1/.3". CR, LF and CR LF each end
// a line, and a last line without an end still counts. A 0x1A ends the input, but what stands
// before it on its line is converted.
INSTANTIATE_TEST_SUITE_P(
    Sections, ConvertListTest,
    testing::Values(
        Case{"zone_host_and_nodes",
             "Zone,2,Europe,Here,Zone_Keeper,-Unpublished-,300\r\n"
             "Host,5020,Moscow,Moscow,Net_Keeper,7-095-000,9600,CM\r\n"
             ",1,Some_BBS,Moscow,Ivan_Petrov,7-095-111,9600\r\n"
             ",2,Other_BBS,Moscow,Olga_Sidorova,7-095-222,9600\r\n",
             entry("Ivan_Petrov", "2:5020/1") + entry("Olga_Sidorova", "2:5020/2"), Kind::nodelist},
        Case{"leading_zeros_stay", "Zone,002\r\nHost,0450\r\n,007,S,L,Ann_Ode\r\n",
             entry("Ann_Ode", "002:0450/007"), Kind::nodelist},
        Case{"no_zone_line_leaves_the_zone_empty", "Host,5020\r\n,1,S,L,Name\r\n",
             entry("Name", ":5020/1"), Kind::nodelist},
        Case{"nothing_above_the_nodes", ",1,S,L,Name\r\n", entry("Name", ":/1"), Kind::nodelist},
        Case{"nodes_under_zone_and_region_lines_get_that_net",
             "Zone,1,NA\r\n,100,S,L,Under_Zone\r\n"
             "Region,10,Calif\r\n,5,S,L,Under_Region\r\n"
             "Host,102,LA\r\n,7,S,L,Under_Host\r\n"
             "Region,11,Central\r\n,9,S,L,Next_Region\r\n"
             "Zone,2,Europe\r\n,20,S,L,Zone_Two\r\n",
             entry("Under_Zone", "1:1/100") + entry("Under_Region", "1:10/5") +
                 entry("Under_Host", "1:102/7") + entry("Next_Region", "1:11/9") +
                 entry("Zone_Two", "2:2/20"),
             Kind::nodelist},
        Case{"pvt_in_a_nodelist_is_a_node",
             "Zone,2\r\nHost,5020\r\nPvt,42,Home,Moscow,Private_Sysop,-Unpublished-\r\n",
             entry("Private_Sysop", "2:5020/42"), Kind::nodelist},
        Case{"hub_hold_down_and_host_lines_write_nothing",
             "Zone,2\r\nHost,5020,S,L,Host_Sysop\r\n,1,S,L,Plain\r\n"
             "Hub,100,S,L,Hub_Sysop\r\nHold,101,S,L,Held\r\nDown,102,S,L,Down\r\n"
             // The hub's number did not become the current node: this point hangs off 1.
             "Point,3,S,L,Point_Sysop\r\n",
             entry("Plain", "2:5020/1") + entry("Point_Sysop", "2:5020/1.3"), Kind::pointlist},
        Case{"keywords_are_matched_exactly",
             "Zone,2\r\nHost,10\r\nHOST,20\r\nhost,30\r\nREGION,40\r\nregion,50\r\n"
             "Hostel,60\r\n,1,S,L,Still_Net_10\r\n",
             entry("Still_Net_10", "2:10/1"), Kind::nodelist},
        Case{"lower_case_first_letters_are_not_recognised",
             "Zone,2\r\nHost,10\r\n,1,S,L,A\r\npoint,2,S,L,B\r\nzone,3\r\nboss,1:2/3\r\n",
             entry("A", "2:10/1"), Kind::nodelist},
        Case{"boss_and_points",
             "Boss,2:5020/1\r\nPoint,1,S,L,First_Point\r\nPoint,02,S,L,Second_Point\r\n"
             "Boss,2:5030/7\r\nPvt,3,S,L,Private_Point\r\n",
             entry("First_Point", "2:5020/1.1") + entry("Second_Point", "2:5020/1.02") +
                 entry("Private_Point", "2:5030/7.3"),
             Kind::pointlist},
        Case{"boss_without_zone_shifts_the_parts", "Boss,5020/1\r\nPoint,3,S,L,Name\r\n",
             entry("Name", "5020:1/.3"), Kind::pointlist},
        Case{"boss_line_comment_is_no_part_of_the_node",
             "Boss,100:273/666;\xC3\xC4 art \xB3\r\nPoint,6,S,L,Name,-Unpublished-,MO;\xC4\r\n",
             entry("Name", "100:273/666.6"), Kind::pointlist},
        Case{"any_word_beginning_with_p_is_a_point", "Boss,1:2/3\r\nPxyz,4,S,L,Name\r\n",
             entry("Name", "1:2/3.4"), Kind::pointlist},
        Case{"last_recognised_line_tells_the_kind",
             "Boss,1:2/3\r\nPoint,4,S,L,P\r\nZone,5,Z\r\n;comment\r\nHub,6\r\n",
             entry("P", "1:2/3.4"), Kind::nodelist},
        Case{"points_after_nodes_make_a_pointlist",
             "Zone,2\r\nHost,20\r\n,1,S,L,N\r\nBoss,2:20/1\r\nPoint,1,S,L,P\r\n",
             entry("N", "2:20/1") + entry("P", "2:20/1.1"), Kind::pointlist},
        Case{"blanks_comments_and_unknown_lines_are_skipped",
             "\r\n   \r\n \t\x01\r\n;S comment\r\n  ;A indented comment\r\n"
             "1,2,3\r\nDown,1\r\nXyz,2\r\n",
             "", Kind::none},
        Case{"leading_blanks_and_tabs_are_trimmed", "Host,9\r\n \t ,1,S,L,Name \t\r\n",
             entry("Name", ":9/1"), Kind::nodelist},
        Case{"an_empty_field_shifts_the_words", "Host,9\r\n,1,,L,Name,-Unpublished-\r\n",
             entry("-Unpublished-", ":9/1"), Kind::nodelist},
        Case{"a_missing_name_is_written_as_sysop",
             "Host,9\r\n,1,S,L\r\nBoss,1:2/3\r\nPoint,4,S,L\r\n",
             entry("Sysop", ":9/1") + entry("Sysop", "1:2/3.4"), Kind::pointlist},
        Case{"a_blank_inside_a_name_becomes_an_underscore", "Host,9\r\n,1,S,L,Ann Smith,1\r\n",
             entry("Ann_Smith", ":9/1"), Kind::nodelist},
        // pelm splits a line at blanks and tabs: "Ann\tSmith 2 3:..." would be mailed to
        // node Smith, or to node 2 of the sender's net; as one word each it is refused
        // with its line named, or read as it stands.
        Case{"blanks_and_tabs_inside_names_and_addresses_are_underscores",
             "Zone,2 3\r\nHost,50\t20\r\n,1 ,S,L,Ann\tSmith\r\nBoss,2:5020/1\r\nPoint,4\t,S,L,B "
             "C\r\n",
             entry("Ann_Smith", "2_3:50_20/1_") + entry("B_C", "2:5020/1.4_"), Kind::pointlist},
        // A line whose first word begins with ';' is a comment to pelm: that recipient
        // would get nothing.
        Case{"a_name_beginning_with_a_semicolon_is_no_comment", "Host,9\r\n,1,S,L,;A_Name,1\r\n",
             entry("_A_Name", ":9/1"), Kind::nodelist},
        Case{"names_of_39_40_and_more_characters",
             "Host,9\r\n,1,S,L," + std::string(39, 'a') + "\r\n,2,S,L," + std::string(40, 'b') +
                 "\r\n,3,S,L," + std::string(60, 'c') + "\r\n",
             std::string(39, 'a') + " :9/1\r\n" + std::string(40, 'b') + " :9/2\r\n" +
                 std::string(60, 'c') + " :9/3\r\n",
             Kind::nodelist},
        Case{"a_long_line_is_cut_at_255",
             // 3 + 245 + 5 = 253 characters before the name, so two of it remain.
             "Host,9\r\n,1," + std::string(245, 'S') + ",Loc,Nameless\r\n", entry("Na", ":9/1"),
             Kind::nodelist},
        Case{"a_long_line_does_not_leak_into_the_next",
             "Host,9\r\n;" + k300 + ",1,S,L,Hidden\r\n,2,S,L,Seen\r\n", entry("Seen", ":9/2"),
             Kind::nodelist},
        Case{"cr_lf_cr_and_lf_line_ends", "Host,9\r,1,S,L,A\n,2,S,L,B\r\n\n,3,S,L,C\r\r,4,S,L,D",
             entry("A", ":9/1") + entry("B", ":9/2") + entry("C", ":9/3") + entry("D", ":9/4"),
             Kind::nodelist},
        Case{"ctrl_z_ends_the_input", "Host,9\r\n,1,S,L,A\r\n\x1A,2,S,L,B\r\n", entry("A", ":9/1"),
             Kind::nodelist},
        Case{"ctrl_z_inside_a_line", "Host,9\r\n,1,S,L,A\x1A,junk\r\n,2,S,L,B\r\n",
             entry("A", ":9/1"), Kind::nodelist},
        Case{"empty_input", "", "", Kind::none},
        Case{"only_an_end_marker", "\x1A\r\n", "", Kind::none}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

// The width is a minimum, not a limit: six characters padded to 3 come back whole.
TEST(PadToWidth, PadsShortTextsAndNeverCuts) {
  struct PadCase {
    Text text;
    char fill;
    std::size_t width;
    Text expected;
  };
  // Covers a text shorter than, equal to and longer than the width, an empty text with and without
  // padding, and a long one, where 200 characters padded to 255 gain 55.
  const std::vector<PadCase> cases = {
      {"abc", '.', 5, "abc.."},
      {"abc", '.', 3, "abc"},
      {"abcdef", '.', 3, "abcdef"},
      {"", ' ', 4, "    "},
      {"", ' ', 0, ""},
      {std::string(200, 'x'), '-', 255, std::string(200, 'x') + std::string(55, '-')},
  };
  for (const PadCase& c : cases) {
    // The text and the width are printed on a failure, since all the cases share this one line.
    EXPECT_EQ(pad_to_width(c.text, c.fill, c.width), c.expected) << c.text.str() << "/" << c.width;
  }
}

// Pvt counts by what stands above it: under Host it is a node, under Boss a point. So ",1" and
// "Pvt,2" make 2 nodes, the three lines below Boss make 3 points, and the Hub line counts as
// neither.
TEST(ConvertList, CountsNodeAndPointEntries) {
  const Converted converted = convert(
      "Zone,2\r\nHost,20\r\n,1,S,L,A\r\nPvt,2,S,L,B\r\nHub,3,S,L,C\r\n"
      "Boss,2:20/1\r\nPoint,1,S,L,D\r\nPvt,2,S,L,E\r\nPoint,3,S,L,F\r\n");
  EXPECT_EQ(converted.result.node_entries, 2u);
  EXPECT_EQ(converted.result.point_entries, 3u);
}

// Found by fuzzing: a keyword line without its number copied its empty number from no
// bytes at all, undefined behaviour that the sanitizer build reports.
TEST(ConvertList, KeywordLinesWithoutTheirNumberAreRead) {
  // Zone, Host and Point appear without a number, and Zone also with a comma and nothing behind
  // it. A node line follows, to show that the pass goes on to the end. What is written for it is
  // not compared; only the two failure flags are.
  const Converted converted = convert("Zone\r\nHost\r\nZone,\r\nPoint\r\n,1,A_B,x,y\r\n");
  EXPECT_FALSE(converted.result.read_failed);
  EXPECT_FALSE(converted.result.write_failed);
}

// A source that hands out its bytes and then fails, counting what was asked of it.
class FailingSource final : public ByteSource {
 public:
  // Taken by value and moved, so the source owns its bytes and a literal can be passed straight
  // in.
  FailingSource(std::string bytes) : bytes_(std::move(bytes)) {}
  // Good bytes come first and the failure after them: the call that finds nothing left returns
  // false and leaves `got` as it was. A plain end of input is never reported.
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override {
    ++reads;
    if (pos_ >= bytes_.size()) return false;
    // Gives no more than the caller has room for and no more than is left. With 26 bytes and room
    // for 4096, the first call gives all 26 and the second one fails.
    got = std::min(capacity, bytes_.size() - pos_);
    bytes_.copy(buffer, got, pos_);
    pos_ += got;
    return true;
  }
  int reads = 0;

 private:
  std::string bytes_;
  // Stays between 0 and the size of bytes_, because it grows only by what was handed out.
  std::size_t pos_ = 0;
};

// Refuses the very first block and every later one, and counts the calls, so a test can tell
// whether a writer tries again after a failure.
class FailingSink final : public ByteSink {
 public:
  bool write(const char*, std::size_t) override {
    ++writes;
    return false;
  }
  int writes = 0;
};

// The source breaks off after ",2,S,L,B", a line that has not yet had its line end.
TEST(ConvertList, ReadErrorEndsThePassAndIsReported) {
  // The entries read before the error still reach the output; the error shows.
  FailingSource source("Host,9\r\n,1,S,L,A\r\n,2,S,L,B");
  StringByteSink sink;
  TextReader reader(source);
  TextWriter writer(sink);
  const ConversionResult result = convert_list(reader, writer);
  EXPECT_TRUE(result.read_failed);
  EXPECT_FALSE(result.write_failed);
  // B is left out although a last line without a line end is converted at a plain end of input.
  // After a read error the rest of such a line may be lost, and half an entry could name a wrong
  // address.
  EXPECT_EQ(sink.bytes(), entry("A", ":9/1"));
}

TEST(ConvertList, ReadErrorBeforeAnyLineIsReported) {
  // With no bytes to give, the first read already fails.
  FailingSource source("");
  StringByteSink sink;
  TextReader reader(source);
  TextWriter writer(sink);
  const ConversionResult result = convert_list(reader, writer);
  EXPECT_TRUE(result.read_failed);
  // No line was read, so neither kind may be claimed. read_failed is what sets this apart from an
  // empty list, which gives no kind either.
  EXPECT_FALSE(result.is_nodelist || result.is_pointlist);
}

// The input is about 329,000 bytes and would give about 989,000 bytes of output, so the first
// block is refused while most of the list is still unread.
TEST(ConvertList, WriteErrorStopsReadingAndIsReported) {
  // Enough node lines to make the writer hand out blocks long before the end.
  std::string list = "Host,9\r\n";
  for (int node = 1; node <= 20000; ++node) {
    list += ",";
    list += std::to_string(node);
    list += ",S,L,Name\r\n";
  }
  StringByteSource source(list, 1024);
  FailingSink sink;
  TextReader reader(source);
  TextWriter writer(sink);
  const ConversionResult result = convert_list(reader, writer);
  EXPECT_TRUE(result.write_failed);
  // One call and no more: after the refusal neither further entries nor the end of the pass may
  // offer the sink another block.
  EXPECT_EQ(sink.writes, 1);
  // Fewer entries than lines proves that the loop left early instead of reading on with nowhere to
  // write.
  EXPECT_LT(result.node_entries, 20000u);
}

// The single entry is 46 bytes: 40 for the name, 4 for ":9/1" and 2 for the line end. It waits in
// the writer until the pass ends, so the error first shows when the last block is handed on, and
// the result has to be filled in after that.
TEST(ConvertList, WriteErrorOfTheLastBlockIsReported) {
  StringByteSource source("Host,9\r\n,1,S,L,A\r\n");
  FailingSink sink;
  TextReader reader(source);
  TextWriter writer(sink);
  EXPECT_TRUE(convert_list(reader, writer).write_failed);
}

// The same pass with entries chosen by the words of the command line.
Converted convert_chosen(const std::string& input, const std::vector<std::string>& words) {
  const RollcallCommand command = read_rollcall_command(words);
  // A word the command reader refuses shows up here, as an error text, rather than as a puzzling
  // difference in the output.
  EXPECT_EQ(command.error, "");
  StringByteSource source(input);
  StringByteSink sink;
  TextReader reader(source);
  TextWriter writer(sink);
  Converted converted;
  // The selection is the only difference from convert(), which calls convert_list without one.
  converted.result = convert_list(reader, writer, command.selection);
  converted.output = sink.bytes();
  return converted;
}

// Built so that each choice has something to take and something to leave. Node 1 stands in nets
// 102, 5020 and 5030; IBN occurs bare, with a port and in lower case; the user flag ICQ occurs
// both as "U,ICQ" and as "UICQ". There is no Boss line, so the kind is nodelist throughout.
// Several expected outputs rest on each line, so a change here has to be followed through the
// table in the test below.
const std::string kSections =
    ";A A small nodelist of two zones\r\n"
    "Zone,1,NA,Here,Zone1_Keeper,-Unpublished-,300,CM\r\n"
    ",100,S,L,Zone1_Independent,-Unpublished-,300,CM\r\n"
    "Region,10,Calif,Here,Region10_Keeper,-Unpublished-,300,CM\r\n"
    ",5,S,L,Region10_Independent,-Unpublished-,300,CM,IBN\r\n"
    "Host,102,LA,Here,Host102_Keeper,-Unpublished-,300,CM\r\n"
    ",1,S,L,Node_102_1,-Unpublished-,300,CM,INA:la.example.org,IBN:24555\r\n"
    "Hub,200,S,L,Hub_102_200,-Unpublished-,300,CM\r\n"
    ",2,S,L,Node_102_2,-Unpublished-,300,XA,U,ICQ\r\n"
    "Hold,3,S,L,Held_102_3,-Unpublished-,300,CM\r\n"
    "Down,4,S,L,Down_102_4,-Unpublished-,300,CM\r\n"
    "Pvt,5,S,L,Private_102_5,-Unpublished-,300,UICQ\r\n"
    "Zone,2,Europe,Here,Zone2_Keeper,-Unpublished-,300,CM\r\n"
    "Region,50,Russia,Here,Region50_Keeper,-Unpublished-,300,CM\r\n"
    "Host,5020,Moscow,Here,Host5020_Keeper,-Unpublished-,300,CM,IBN\r\n"
    ",1,S,L,Node_5020_1,-Unpublished-,300,ibn:binkp.example.net\r\n"
    ",2,S,L,Node_5020_2,-Unpublished-,300,CM\r\n"
    "Host,5030,Other,Here,Host5030_Keeper,-Unpublished-,300,CM\r\n"
    ",1,S,L,Node_5030_1,-Unpublished-,300,IBN\r\n";

TEST(ConvertList, WordsChooseTheEntries) {
  // The keepers of Zone, Region and Host lines get node 0, and for a Zone line the net is the
  // zone's own number: Zone,1 gives 1:1/0. A Hub keeps the number on its line, as in 1:102/200.
  const std::string zone1_keeper = entry("Zone1_Keeper", "1:1/0");
  const std::string zone1_independent = entry("Zone1_Independent", "1:1/100");
  const std::string region10_keeper = entry("Region10_Keeper", "1:10/0");
  const std::string region10_independent = entry("Region10_Independent", "1:10/5");
  const std::string host102 = entry("Host102_Keeper", "1:102/0");
  const std::string node102_1 = entry("Node_102_1", "1:102/1");
  const std::string hub102 = entry("Hub_102_200", "1:102/200");
  const std::string node102_2 = entry("Node_102_2", "1:102/2");
  const std::string held102 = entry("Held_102_3", "1:102/3");
  const std::string private102 = entry("Private_102_5", "1:102/5");
  const std::string zone2_keeper = entry("Zone2_Keeper", "2:2/0");
  const std::string region50_keeper = entry("Region50_Keeper", "2:50/0");
  const std::string host5020 = entry("Host5020_Keeper", "2:5020/0");
  const std::string node5020_1 = entry("Node_5020_1", "2:5020/1");
  const std::string node5020_2 = entry("Node_5020_2", "2:5020/2");
  const std::string host5030 = entry("Host5030_Keeper", "2:5030/0");
  const std::string node5030_1 = entry("Node_5030_1", "2:5030/1");
  // Entries are expected in the order of the list, whatever the order of the words. Values of one
  // option are alternatives, while different options must all hold: regions 10 and 50 with nets
  // 102 and 5030 give the entries of those two nets, but zone 1 with net 5020 gives nothing. Hub
  // and Hold lines, like the keepers, come in only with --coordinators.
  const struct {
    std::vector<std::string> words;
    std::string entries;
  } cases[] = {
      {{},
       zone1_independent + region10_independent + node102_1 + node102_2 + private102 + node5020_1 +
           node5020_2 + node5030_1},
      // Down lines never give an entry.
      {{"--coordinators"},
       zone1_keeper + zone1_independent + region10_keeper + region10_independent + host102 +
           node102_1 + hub102 + node102_2 + held102 + private102 + zone2_keeper + region50_keeper +
           host5020 + node5020_1 + node5020_2 + host5030 + node5030_1},
      {{"--zone=2"}, node5020_1 + node5020_2 + node5030_1},
      {{"--zone=2", "--net=5020"}, node5020_1 + node5020_2},
      {{"--zone=1", "--net=5020"}, ""},
      {{"--net=5020", "--coordinators"}, host5020 + node5020_1 + node5020_2},
      {{"--net=1,10"}, zone1_independent + region10_independent},
      // A region covers every net listed under it, the region's own nodes too.
      {{"--region=50", "--coordinators"},
       region50_keeper + host5020 + node5020_1 + node5020_2 + host5030 + node5030_1},
      {{"--region=10"}, region10_independent + node102_1 + node102_2 + private102},
      {{"--region=10", "--region=50", "--net=102,5030"},
       node102_1 + node102_2 + private102 + node5030_1},
      // Flags by name, with their values or not, in any case; user flags in both forms.
      {{"--flag=IBN"}, region10_independent + node102_1 + node5020_1 + node5030_1},
      {{"--flag=ibn:24555"}, node102_1},
      {{"--flag=INA:LA.example.ORG"}, node102_1},
      {{"--flag=INA"}, node102_1},
      {{"--flag=ICQ"}, node102_2 + private102},
      {{"--flag=UICQ"}, node102_2 + private102},
      {{"--flag=U"}, node102_2},
      {{"--flag=XA", "--flag=UICQ"}, node102_2 + private102},
      {{"--flag=V34"}, ""},
      {{"--coordinators", "--flag=IBN", "--zone=2"}, host5020 + node5020_1 + node5030_1},
  };
  for (const auto& c : cases) {
    // Gathered only for the failure messages, to tell which row of the table went wrong.
    std::string words;
    for (const std::string& word : c.words) words += word + " ";
    const Converted converted = convert_chosen(kSections, c.words);
    EXPECT_EQ(converted.output, c.entries) << words;
    // Each expected entry ends in one "\r\n", so counting '\n' gives the number of entries without
    // stating it again in the table.
    EXPECT_EQ(converted.result.entries(),
              static_cast<std::size_t>(std::count(c.entries.begin(), c.entries.end(), '\n')))
        << words;
    // Holds even for rows that choose nothing: the kind comes from the lines read, not from the
    // entries written.
    EXPECT_EQ(kind_of(converted.result), Kind::nodelist) << words;
  }
}

// A point has no zone or net on its own line, so the Boss address is what --zone and --net are
// held against. Flags are looked up on the point's line itself: with --flag=IBN, First stays and
// Second, which has CM, goes, though both hang off 2:5020/1.
TEST(ConvertList, PointsStandInTheirBossesPlace) {
  const std::string points =
      "Boss,2:5020/1\r\nPoint,1,S,L,First,-,300,IBN\r\nPoint,2,S,L,Second,-,300,CM\r\n"
      "Boss,2:5030/7\r\nPoint,3,S,L,Third,-,300,IBN\r\n";
  EXPECT_EQ(convert_chosen(points, {"--net=5020"}).output,
            entry("First", "2:5020/1.1") + entry("Second", "2:5020/1.2"));
  EXPECT_EQ(convert_chosen(points, {"--zone=2", "--flag=IBN"}).output,
            entry("First", "2:5020/1.1") + entry("Third", "2:5030/7.3"));
  EXPECT_EQ(convert_chosen(points, {"--zone=1"}).output, "");
  // A pointlist does not tell the region of its bosses.
  EXPECT_EQ(convert_chosen(points, {"--region=50"}).output, "");
}

// Addresses are compared as numbers, so 01 equals 1 and 002:5020/0001 equals 2:5020/1, and point 0
// is the node itself. That makes three repeats: Node_One_Again, Point_13_Again and
// Node_One_As_Point.
TEST(ConvertList, UniqueWritesEveryAddressOnceTheFirstEntryWinning) {
  const std::string list =
      "Zone,2\r\nHost,5020\r\n,1,S,L,Node_One\r\n,01,S,L,Node_One_Again\r\n"
      "Boss,2:5020/1\r\nPoint,13,S,L,Point_13\r\nPoint,2,S,L,Point_2\r\n"
      "Boss,002:5020/0001\r\nPoint,13,S,L,Point_13_Again\r\nPoint,0,S,L,Node_One_As_Point\r\n"
      "Point,14,S,L,Point_14\r\n";
  const Converted plain = convert_chosen(list, {});
  // Without --unique all 2 nodes and 5 points are written, and repeats are not counted at all.
  EXPECT_EQ(plain.result.entries(), 7u);
  EXPECT_EQ(plain.result.duplicates, 0u);
  const Converted unique = convert_chosen(list, {"--unique"});
  // An entry that is kept keeps its address as the list spelled it: Point_14 is written with 002
  // and 0001, although they were compared as 2 and 1.
  EXPECT_EQ(unique.output, entry("Node_One", "2:5020/1") + entry("Point_13", "2:5020/1.13") +
                               entry("Point_2", "2:5020/1.2") +
                               entry("Point_14", "002:5020/0001.14"));
  EXPECT_EQ(unique.result.duplicates, 3u);
  EXPECT_EQ(unique.result.entries(), 4u);
}

}  // namespace
}  // namespace pellmor
