/*
 * Tests the volume scan. Small helpers turn FAT attribute bits, packed FAT dates and times, long
 * directory paths and capacities into catalog values. ScanVolume walks a FakeServices drive into a
 * VolumeEntry. Every scan goes through one fixture helper that also checks the fake's bookkeeping,
 * and the tests look at file order, totals, busy texts, messages, refusals and limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/volume_scan.h"
#include "tests/support/fake_presenter.h"
#include "tests/support/fake_services.h"

namespace torvik {
namespace {

using testing::FakePresenter;
using testing::FakeServices;

constexpr std::string_view kNoFile =
    "can't find a file on this volume\nVolume will not be cataloged";

// Letters run system, hidden, read-only, archived: uppercase when the bit is set, lowercase when
// clear.
TEST(ScanPieces, AttributeLetters) {
  const struct {
    uint32_t attr;
    const char* text;
  } cases[] = {
      {0, "shra"},
      {kFileArchived, "shrA"},
      {kFileHidden | kFileReadOnly, "sHRa"},
      {kFileSystem, "Shra"},
      {kFileSystem | kFileHidden | kFileReadOnly | kFileArchived, "SHRA"},
  };
  for (const auto& c : cases) EXPECT_EQ(AttributeText(c.attr), c.text) << c.attr;
}

TEST(ScanPieces, PackedDateAndTime) {
  // FAT dates pack years since 1980 in bits 9–15, the month in 5–8 and the day in 0–4. So 14, 1, 1
  // is 1 January 1994, and all ones give day 31, month 15, year 2107, unchecked. Seconds are
  // stored in two-second units, so 29 gives 58.
  EXPECT_EQ(DecodeFileDate((14 << 9) | (1 << 5) | 1), (CatalogDate{1, 1, 1994}));
  EXPECT_EQ(DecodeFileDate(0xFFFF), (CatalogDate{31, 15, 2107}));
  EXPECT_EQ(DecodeFileTime(12 << 11), (CatalogTime{12, 0, 0, 0}));
  EXPECT_EQ(DecodeFileTime((23 << 11) | (59 << 5) | 29), (CatalogTime{23, 59, 58, 0}));
}

// At most 18 characters are kept. "A:/ABCDEFGH/IJKLMN/" has 19, so its drive part becomes ~ to
// leave 18.
TEST(ScanPieces, DirectoryTextKeepsEighteenCharacters) {
  EXPECT_EQ(DirectoryText("A:/"), "A:/");
  EXPECT_EQ(DirectoryText("A:/ABCDEFGH/IJKLM/"), "A:/ABCDEFGH/IJKLM/");
  EXPECT_EQ(DirectoryText("A:/ABCDEFGH/IJKLMN/"), "~/ABCDEFGH/IJKLMN/");
}

// Each class bound is exclusive from below: over 2800000 bytes is class 0, over 1400000 class 1,
// over 1200000 class 2, over 720000 class 3, and anything else class 4.
TEST(ScanPieces, CapacityClassesHaveExclusiveBounds) {
  const struct {
    uint64_t capacity;
    FloppyClass expected;
  } cases[] = {
      {2800001, 0}, {2800000, 1}, {1457664, 1}, {1400000, 2}, {1200001, 2},
      {1200000, 3}, {737280, 3},  {720000, 4},  {0, 4},       {uint64_t{1} << 40, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FloppyClassOf(c.capacity), c.expected) << c.capacity;
}

class ScanTest : public ::testing::Test {
 protected:
  // After every scan, the busy box is hidden, no handle is left open, the fake saw no misuse, and
  // every search opened was closed.
  std::optional<VolumeEntry> Scan(std::string_view root = "A:/", bool autoTypeGroup = false) {
    auto volume = ScanVolume(root, catalog, autoTypeGroup, services, presenter);
    EXPECT_FALSE(presenter.busyShown);
    EXPECT_EQ(services.OpenHandles(), 0u);
    EXPECT_EQ(services.misuses, 0);
    EXPECT_EQ(services.findCloses, services.findFirsts);
    return volume;
  }
  static std::vector<std::string> Names(const VolumeEntry& v) {
    std::vector<std::string> names;
    for (const auto& f : v.fileList) names.push_back(f.name.str() + "@" + f.directory.str());
    return names;
  }

  Catalog catalog;
  FakeServices services;
  FakePresenter presenter;
};

TEST_F(ScanTest, WalksBreadthFirstAndFillsTheEntry) {
  auto& a = services.drive('A');
  a.label = "GAMES1";
  // The expected values follow from 2847 - 1000 = 1847 units in use and 1000 free, at 512 bytes
  // each. The capacity, 1457664, falls in class 1. Files come breadth first: the root, then GAMES
  // and DOCS as listed, then GAMES/SAVE.
  a.allocation = {1, 2847, 1000, 512};
  services.AddDirectory("A:/", "GAMES");
  services.AddFile("A:/", "README.TXT", 1234, kFileArchived | kFileReadOnly,
                   (14 << 9) | (3 << 5) | 5, (13 << 11) | (45 << 5) | 15);
  services.AddDirectory("A:/", "DOCS");
  services.AddDirectory("A:/GAMES/", "SAVE");
  services.AddFile("A:/GAMES/", "G.EXE");
  services.AddFile("A:/DOCS/", "D.TXT");
  services.AddFile("A:/GAMES/SAVE/", "S.DAT");

  auto v = Scan();
  ASSERT_TRUE(v);
  EXPECT_EQ(Names(*v), (std::vector<std::string>{"README.TXT@A:/", "G.EXE@A:/GAMES/",
                                                 "D.TXT@A:/DOCS/", "S.DAT@A:/GAMES/SAVE/"}));
  EXPECT_EQ(v->label, "GAMES1");
  EXPECT_EQ(v->files, 4u);
  EXPECT_EQ(v->used, 1847u * 512);
  EXPECT_EQ(v->free, 1000u * 512);
  EXPECT_EQ(v->floppyClass, 1);
  EXPECT_EQ(v->date, (CatalogDate{5, 3, 1994}));
  EXPECT_EQ(v->driveLetter, 'A');
  EXPECT_TRUE(v->description.empty());
  const FileEntry& readme = v->fileList[0];
  EXPECT_EQ(readme.size, 1234u);
  EXPECT_EQ(readme.attributes, "shRA");
  EXPECT_EQ(readme.date, (CatalogDate{5, 3, 1994}));
  EXPECT_EQ(readme.time, (CatalogTime{13, 45, 30, 0}));

  EXPECT_EQ(presenter.busyTexts,
            (std::vector<std::string>{
                "reading Information from A:/", "reading Information from A:/*.*",
                "reading Information from A:/GAMES/*.*", "reading Information from A:/DOCS/*.*",
                "reading Information from A:/GAMES/SAVE/*.*"}));
  EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(ScanTest, FilesOnlyInDeepDirectoriesCarryShortenedTexts) {
  services.drive('B');
  services.AddDirectory("B:/", "ABCDEFGH");
  services.AddDirectory("B:/ABCDEFGH/", "IJKLM");
  services.AddDirectory("B:/ABCDEFGH/", "IJKLMN");
  services.AddFile("B:/ABCDEFGH/IJKLM/", "ONE");
  services.AddFile("B:/ABCDEFGH/IJKLMN/", "TWO");
  // The directories are 18 and 19 characters long, so only TWO's is shortened; directories without
  // files of their own add no entries.
  auto v = Scan("B:/");
  ASSERT_TRUE(v);
  EXPECT_EQ(Names(*v),
            (std::vector<std::string>{"ONE@B:/ABCDEFGH/IJKLM/", "TWO@~/ABCDEFGH/IJKLMN/"}));
  EXPECT_EQ(v->driveLetter, 'B');
}

TEST_F(ScanTest, UnreadableDriveFailsSilently) {
  // A missing drive or a failing allocation query ends the scan with no value, no message and no
  // directory search.
  services.drive('A').present = false;
  EXPECT_FALSE(Scan());
  services.drive('B').allocationFails = true;
  EXPECT_FALSE(Scan("B:/"));
  EXPECT_TRUE(presenter.messages.empty());
  EXPECT_EQ(services.findFirsts, 0);
  EXPECT_EQ(presenter.events.back(), "hide-busy");
}

TEST_F(ScanTest, VolumeWithoutFilesIsRefusedWithItsLabelAsTitle) {
  for (const char* label : {"EMPTY", ""}) {
    presenter.messages.clear();
    services.drive('A').label = label;
    services.AddDirectory("A:/", "ONLYDIR");  // "." and ".." are neither files nor queued
    EXPECT_FALSE(Scan());
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0].text, kNoFile);
    EXPECT_EQ(presenter.messages[0].title, label);
    EXPECT_EQ(presenter.messages[0].style, MessageStyle::kInfoOk);
    // The BusyBox is gone before the message shows.
    EXPECT_EQ(presenter.events[presenter.events.size() - 2], "hide-busy");
  }
}

TEST_F(ScanTest, UnlistableDirectoryContributesNothing) {
  // GHOST is listed as a directory but has no listing of its own. The scan makes two searches, the
  // root and GHOST, and keeps only the root file.
  services.drive('A').dirs["A:/"].push_back({"GHOST", 0, kFileDirectory, 0, 0});
  services.AddFile("A:/", "F.TXT");
  auto v = Scan();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->files, 1u);
  EXPECT_EQ(services.findFirsts, 2);
}

TEST_F(ScanTest, AutoTypeGroupCopiesFromTheCurrentItem) {
  services.AddFile("A:/", "F.TXT");
  VolumeEntry source;
  source.type.Assign("GAMES");
  source.group.Assign("KIDS");
  CatalogItem& current = catalog.AppendItem(source);

  // Type and group are copied only when the flag is set and a current item exists.
  EXPECT_TRUE(Scan("A:/", true)->type.empty());  // no current item
  catalog.SetCurrentItem(&current);
  EXPECT_TRUE(Scan("A:/", false)->group.empty());
  auto v = Scan("A:/", true);
  EXPECT_EQ(v->type, "GAMES");
  EXPECT_EQ(v->group, "KIDS");
}

TEST_F(ScanTest, DirectoriesBeyondThePathLimitAreLeftOutWithANotice) {
  services.AddFile("A:/", "TOP.TXT");
  std::string dir = "A:/";
  // Each level adds "DIRECTOR.IES/", 13 bytes, plus one file, until the path passes kMaxPathBytes.
  // The count is the root file plus one file per level that fits after the 3-byte root. Deeper
  // files are dropped with a single notice.
  while (dir.size() <= kMaxPathBytes) {
    services.AddDirectory(dir, "DIRECTOR.IES");
    dir += "DIRECTOR.IES/";
    services.AddFile(dir, "F");
  }
  auto v = Scan();
  ASSERT_TRUE(v);
  for (const auto& f : v->fileList) EXPECT_LE(f.directory.size(), 18u);
  EXPECT_EQ(v->files, 1 + (kMaxPathBytes - 3) / 13);
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_NE(presenter.messages[0].text.find("not read"), std::string::npos);
}

TEST_F(ScanTest, HugeMediaSaturateInsteadOfWrapping) {
  // Used and free are 1000000 units each of 64 * 512 bytes, about 32.8 GB, past UINT32_MAX. Both
  // stop at that value, and the class is 0.
  services.drive('A').allocation = {64, 2000000, 1000000, 512};  // about 65 GB
  services.AddFile("A:/", "F");
  auto v = Scan();
  EXPECT_EQ(v->used, UINT32_MAX);
  EXPECT_EQ(v->free, UINT32_MAX);
  EXPECT_EQ(v->floppyClass, 0);
}

}  // namespace
}  // namespace torvik
