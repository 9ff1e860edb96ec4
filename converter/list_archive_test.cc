/*
 * Checks how archives are recognised and which of their files is taken as the list. Most archives
 * are built in memory from pairs of name and content, so a case is one table row: the files, the
 * archive's name and the expected outcome. Recognition sees bytes alone, while unpacking also
 * takes the archive's name, which matters once there are several files. The last test runs both
 * steps in turn on an archive from the shared test data.
 */
#include "converter/list_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_data.h"
#include "testing/zip_archive.h"

namespace pellmor {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

TEST(ListArchiveTest, KnowsArchivesByTheirFirstBytes) {
  std::string arc = std::string("\x1A\x08", 2) + "NODELIST.135" + std::string(1, '\0');
  // Filler after the name and its zero byte. The two-byte case below must be told as ARC too, so
  // recognition may not depend on these.
  arc += std::string(20, '\x01');
  const struct {
    std::string bytes;
    ArchiveKind kind;
  } cases[] = {
      {test_support::make_zip({{"NODELIST.135", "x"}}), ArchiveKind::zip},
      {test_support::make_zip({}), ArchiveKind::zip},
      {arc, ArchiveKind::arc},
      {std::string("\x1A\0", 2), ArchiveKind::arc},
      {";A FidoNet Nodelist\r\n", ArchiveKind::none},
      {"PK is a sysop's initials\r\n", ArchiveKind::none},
      {"\x1A", ArchiveKind::none},
      {"\x1A\r\n;A list after a stray end-of-file byte\r\n", ArchiveKind::none},
      {"", ArchiveKind::none},
  };
  for (const auto& c : cases) EXPECT_EQ(archive_kind(c.bytes), c.kind) << c.bytes;
}

TEST(ListArchiveTest, TakesTheOneFileOrTheArchivesList) {
  const struct {
    Files files;
    // With several files this picks one: Z35 takes NODEDIFF.135 and leaves NODELIST.135, while Z36
    // fits neither .134 nor .135 and is refused.
    const char* archive_name;
    // Compared in refused cases too, so a refusal must leave the member's name empty.
    const char* member;  // the file read, or nothing when refused
    UnpackedList::Status status;
  } cases[] = {
      {{{"anything.txt", "one"}}, "weekly.zip", "anything.txt", UnpackedList::Status::unpacked},
      {{{"files/", ""}, {"files/NODELIST.135", "one"}},
       "x.zip",
       "files/NODELIST.135",
       UnpackedList::Status::unpacked},
      {{{"README", "r"}, {"nodelist.135", "one"}, {"FILE_ID.DIZ", "d"}},
       "/var/nl/NODELIST.Z35",
       "nodelist.135",
       UnpackedList::Status::unpacked},
      {{{"NODEDIFF.135", "one"}, {"NODELIST.135", "two"}},
       "NODEDIFF.Z35",
       "NODEDIFF.135",
       UnpackedList::Status::unpacked},
      {{{"NODELIST.134", "a"}, {"NODELIST.135", "b"}},
       "NODELIST.Z36",
       "",
       UnpackedList::Status::several},
      {{{"README", "a"}, {"NODELIST.135", "b"}}, "weekly.zip", "", UnpackedList::Status::several},
      {{}, "NODELIST.Z35", "", UnpackedList::Status::empty},
      {{{"empty/", ""}}, "NODELIST.Z35", "", UnpackedList::Status::empty},
  };
  for (const auto& c : cases) {
    const UnpackedList list = unpack_list(test_support::make_zip(c.files), c.archive_name);
    EXPECT_EQ(list.status, c.status) << c.archive_name << " " << list.fault;
    EXPECT_EQ(list.member, c.member);
    if (c.status == UnpackedList::Status::unpacked) {
      // The name alone would not show whose bytes were read: in the NODEDIFF case the other file
      // holds "two", so mixing them up fails here.
      EXPECT_EQ(list.bytes, c.member == std::string("NODELIST.135") ? "two" : "one");
    }
  }
  const UnpackedList several =
      unpack_list(test_support::make_zip({{"README", "a"}, {"LIST.TXT", "b"}}), "NODELIST.Z35");
  // The archive's own order is expected; sorted names would put LIST.TXT first.
  EXPECT_EQ(several.members, (std::vector<std::string>{"README", "LIST.TXT"}));
}

TEST(ListArchiveTest, ADamagedArchiveIsToldWithLibarchivesWords) {
  std::string zip = test_support::make_zip({{"NODELIST.135", std::string(5000, 'n')}});
  // The first 100 bytes keep the entry's header and name (30 + 12 bytes) but lose the end of the
  // archive.
  const UnpackedList cut = unpack_list(zip.substr(0, 100), "NODELIST.Z35");
  EXPECT_EQ(cut.status, UnpackedList::Status::damaged);
  // Only some text is required, since the wording is libarchive's.
  EXPECT_FALSE(cut.fault.empty());
}

TEST(ListArchiveTest, TheRealArchiveHoldsTheWeeksList) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const std::filesystem::path week = test_support::shared_testdata() / "nodediff";
  const std::string zip = test_support::read_whole_file(week / "tqwnet.z35");
  ASSERT_EQ(archive_kind(zip), ArchiveKind::zip);
  const UnpackedList list = unpack_list(zip, "tqwnet.z35");
  ASSERT_EQ(list.status, UnpackedList::Status::unpacked) << list.fault;
  EXPECT_EQ(list.member, "tqwnet.135");
  EXPECT_EQ(list.bytes, test_support::read_whole_file(week / "tqwnet.135"));
}

}  // namespace
}  // namespace pellmor
