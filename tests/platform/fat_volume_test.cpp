/*
 * Checks FatVolume against mkfs.fat, mcopy, mattrib and fsck.fat as oracles: the tools format and
 * fill an image, then the volume opens it and its allocation counts, labels, listings, attributes
 * and packed timestamps are compared with what the tools report or were given. Expected timestamps
 * are packed with the same bit layout as FatDirEntry's date and time fields, so they compare as
 * raw numbers. Scan walks a volume breadth-first the way a full read would. The cost tests count
 * reads through a RecordingDevice wrapped around the image file, or read the volume's walk
 * statistics afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "platform/drive_table.h"
#include "platform/fat_volume.h"
#include "tests/platform/image_tools.h"
#include "tests/support/wide_image.h"

namespace torvik {
namespace {

using test::MustRun;
using test::TempDir;

// "N files, U/T clusters" from fsck.fat: an oracle for the allocation we count.
void FsckClusters(const std::string& image, std::uint32_t* used, std::uint32_t* total) {
  // The -n flag makes fsck.fat check without repairing; its summary line ends in "N files, U/T
  // clusters", so for example " files, 10/2847 clusters" gives used 10 and total 2847.
  const std::string out = MustRun("fsck.fat -n '" + image + "'");
  const auto at = out.find(" files, ");
  // An ASSERT in a void helper only returns from the helper, leaving the outputs as the caller set
  // them.
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + at, " files, %u/%u clusters", used, total), 2) << out;
}

// Every test here opens read-only, so the image the tools wrote stays exactly as they left it.
std::unique_ptr<FatVolume> OpenImage(const std::string& path) {
  return DriveTable::OpenPath(path, DeviceAccess::kReadOnly);
}

std::vector<std::string> Names(const std::vector<FatDirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Year offset from 1980 goes in bits 9 and up, month in bits 5 to 8, day in bits 0 to 4;
// 1994-01-01 gives (14 << 9) | (1 << 5) | 1 = 7201.
constexpr std::uint16_t PackDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are stored in two-second units, so an odd second is lost; 08:30:42 gives (8 << 11) | (30
// << 5) | 21 = 17365.
constexpr std::uint16_t PackTime(int h, int m, int s) {
  return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2));
}

struct FloppyCase {
  int kilobytes;
};

class FloppyGeometry : public ::testing::TestWithParam<FloppyCase> {};

TEST_P(FloppyGeometry, AllocationMatchesFsckAndLabelIsRead) {
  TempDir dir;
  const std::string img = dir / "f.img";
  MustRun("mkfs.fat -n FLOPPY -C '" + img + "' " + std::to_string(GetParam().kilobytes));
  // A 5000-byte file takes several clusters, so the used count checked against fsck.fat is above
  // zero.
  test::WriteMarkedFile(dir / "DATA.BIN", 5000);
  MustRun("mcopy -i '" + img + "' '" + (dir / "DATA.BIN") + "' ::");
  std::uint32_t used = 0, total = 0;
  FsckClusters(img, &used, &total);

  auto volume = OpenImage(img);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->Type(), FatType::kFat12);
  FatAllocation a;
  ASSERT_TRUE(volume->QueryAllocation(&a));
  EXPECT_EQ(a.bytesPerSector, 512);
  EXPECT_EQ(a.totalUnits, total);
  // The volume keeps only the free count, so used is derived as total minus free.
  EXPECT_EQ(a.totalUnits - a.freeUnits, used);
  // The data area of the medium, below the raw size by the boot sector, FATs and root.
  const std::uint64_t capacity = std::uint64_t{a.totalUnits} * a.sectorsPerUnit * 512;
  // On 1440 KB the data area is 2847 * 512 = 1457664 bytes, below the raw 1474560 and above its
  // 97%, 1430323.
  EXPECT_LT(capacity, std::uint64_t(GetParam().kilobytes) * 1024);
  EXPECT_GT(capacity, std::uint64_t(GetParam().kilobytes) * 1024 * 97 / 100);
  std::string label;
  ASSERT_TRUE(volume->ReadLabel(&label));
  EXPECT_EQ(label, "FLOPPY");
}

// All five sizes are formatted by mkfs.fat as FAT12, which the test asserts.
INSTANTIATE_TEST_SUITE_P(StandardDiskettes, FloppyGeometry,
                         ::testing::Values(FloppyCase{360}, FloppyCase{720}, FloppyCase{1200},
                                           FloppyCase{1440}, FloppyCase{2880}),
                         [](const auto& p) { return std::to_string(p.param.kilobytes); });

TEST(FatVolume, StandardHighDensityDisketteHas2847UnitsOfOneSector) {
  TempDir dir;
  const std::string img = dir / "f.img";
  MustRun("mkfs.fat -C '" + img + "' 1440");
  auto volume = OpenImage(img);
  ASSERT_NE(volume, nullptr);
  FatAllocation a;
  ASSERT_TRUE(volume->QueryAllocation(&a));
  EXPECT_EQ(a.sectorsPerUnit, 1u);
  // 2880 sectors less 1 boot sector, two FATs of 9 sectors and 14 root sectors leaves 2847
  // one-sector units.
  EXPECT_EQ(a.totalUnits, 2847u);
  EXPECT_EQ(a.freeUnits, 2847u);
  std::string label = "stale";
  ASSERT_TRUE(volume->ReadLabel(&label));
  // Starting from "stale" shows that ReadLabel overwrites its output even when no label entry
  // exists.
  EXPECT_EQ(label, "");  // mkfs puts "NO NAME" in the boot sector only
}

// A tree as mtools writes it: attributes, timestamps, long names, nested directories.
class FatListing : public ::testing::Test {
 protected:
  void Build(const std::string& mkfs_options, int kilobytes) {
    img_ = dir_ / "t.img";
    const std::string src = dir_ / "src";
    std::filesystem::create_directories(src + "/SUB/DEEPER");
    std::filesystem::create_directories(src + "/EMPTY");
    test::WriteMarkedFile(src + "/A.TXT", 3, "1994-01-01 12:00:00");
    // A long name that does not fit 8.3 is listed under the short alias mcopy makes for it,
    // LONGFI~1.TXT.
    test::WriteMarkedFile(src + "/Long File Name.txt", 1234, "2001-07-15 08:30:42");
    // 1980-01-01 00:00:00 is the earliest FAT time and packs to zero; 70000 bytes spans many
    // clusters.
    test::WriteMarkedFile(src + "/lower.txt", 70000, "1980-01-01 00:00:00");
    // 2107-12-31 23:59:58 is the latest time FAT can hold: year offset 127 fills its seven bits
    // and seconds are even.
    test::WriteMarkedFile(src + "/NOEXT", 0, "2107-12-31 23:59:58");
    test::WriteMarkedFile(src + "/SUB/DEEPER/D.BIN", 512, "2020-02-29 13:14:16");
    MustRun("mkfs.fat " + mkfs_options + " -C '" + img_ + "' " + std::to_string(kilobytes));
    // The -m flag keeps the source modification times, which the expectations below check.
    MustRun("mcopy -s -m -i '" + img_ + "' '" + src + "'/* ::");
    // Attributes are set after copying; A.TXT gains read-only and hidden and loses archive, so its
    // expected value lacks kFatArchived.
    MustRun("mattrib -i '" + img_ + "' +r +h -a ::A.TXT");
    MustRun("mattrib -i '" + img_ + "' +s ::NOEXT");
  }

  void ExpectTree() {
    auto volume = OpenImage(img_);
    ASSERT_NE(volume, nullptr);
    std::vector<FatDirEntry> root;
    ASSERT_TRUE(volume->ListDirectory("/", &root));
    std::vector<std::string> names = Names(root);
    // Sorting removes any dependence on the order entries sit on disk.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "EMPTY", "LONGFI~1.TXT", "LOWER.TXT",
                                               "NOEXT", "SUB"}));
    for (const auto& e : root) {
      if (e.name == "A.TXT") {
        EXPECT_EQ(e.attributes, kFatReadOnly | kFatHidden);
        EXPECT_EQ(e.size, 3u);
        EXPECT_EQ(e.date, PackDate(1994, 1, 1));
        EXPECT_EQ(e.time, PackTime(12, 0, 0));
      } else if (e.name == "LONGFI~1.TXT") {
        EXPECT_EQ(e.attributes, kFatArchived);
        EXPECT_EQ(e.size, 1234u);
        EXPECT_EQ(e.date, PackDate(2001, 7, 15));
        EXPECT_EQ(e.time, PackTime(8, 30, 42));
      } else if (e.name == "LOWER.TXT") {
        EXPECT_EQ(e.size, 70000u);
        EXPECT_EQ(e.date, PackDate(1980, 1, 1));
        EXPECT_EQ(e.time, 0);
      } else if (e.name == "NOEXT") {
        EXPECT_EQ(e.attributes, kFatArchived | kFatSystem);
        EXPECT_EQ(e.size, 0u);
        EXPECT_EQ(e.date, PackDate(2107, 12, 31));
        EXPECT_EQ(e.time, PackTime(23, 59, 58));
      } else {
        EXPECT_EQ(e.attributes & kFatDirectory, kFatDirectory) << e.name;
        EXPECT_EQ(e.size, 0u);
      }
    }

    std::vector<FatDirEntry> sub;
    ASSERT_TRUE(volume->ListDirectory("/SUB/", &sub));
    // Subdirectory listings keep on-disk order, with "." and ".." first.
    EXPECT_EQ(Names(sub), (std::vector<std::string>{".", "..", "DEEPER"}));
    std::vector<FatDirEntry> deeper;
    // Names match without regard to ASCII case; separators at either end are optional.
    ASSERT_TRUE(volume->ListDirectory("sub\\Deeper", &deeper));
    ASSERT_EQ(Names(deeper), (std::vector<std::string>{".", "..", "D.BIN"}));
    EXPECT_EQ(deeper[2].size, 512u);
    EXPECT_EQ(deeper[2].date, PackDate(2020, 2, 29));
    EXPECT_EQ(deeper[2].time, PackTime(13, 14, 16));
    std::vector<FatDirEntry> empty;
    ASSERT_TRUE(volume->ListDirectory("/EMPTY/", &empty));
    EXPECT_EQ(Names(empty), (std::vector<std::string>{".", ".."}));

    std::vector<FatDirEntry> none;
    EXPECT_FALSE(volume->ListDirectory("/NOPE/", &none));
    EXPECT_FALSE(volume->ListDirectory("/A.TXT/", &none));  // a file is not a directory
    // ".." in a path is not resolved, so this path is refused.
    EXPECT_FALSE(volume->ListDirectory("/SUB/../", &none));
  }

  TempDir dir_;
  std::string img_;
};

TEST_F(FatListing, Fat12Diskette) {
  Build("", 1440);
  ExpectTree();
}

TEST_F(FatListing, Fat16Volume) {
  Build("-F 16", 65536);
  ExpectTree();
  EXPECT_EQ(OpenImage(img_)->Type(), FatType::kFat16);
}

TEST_F(FatListing, Fat32Volume) {
  Build("-F 32 -s 1", 65536);
  ExpectTree();
  EXPECT_EQ(OpenImage(img_)->Type(), FatType::kFat32);
}

TEST(FatVolume, LeadingE5IsStoredAs05AndShownAsE5) {
  TempDir dir;
  const std::string img = dir / "f.img";
  MustRun("mkfs.fat -C '" + img + "' 720");
  test::WriteMarkedFile(dir / "XBC.TXT", 10);
  MustRun("mcopy -i '" + img + "' '" + (dir / "XBC.TXT") + "' ::");
  auto bytes = test::ReadBytes(img);
  // 720k: 1 reserved sector, two FATs of 3 sectors, then the root directory.
  const std::size_t root = 7 * 512;
  ASSERT_EQ(std::string(bytes.begin() + root, bytes.begin() + root + 11), "XBC     TXT");
  // Writing 0x05 straight into the first name byte makes the stored form that mcopy did not
  // produce; a leading 0xE5 would mark the entry deleted, so ListDirectory must turn 0x05 back
  // into 0xE5.
  bytes[root] = 0x05;
  test::WriteBytes(img, bytes);
  std::vector<FatDirEntry> entries;
  ASSERT_TRUE(OpenImage(img)->ListDirectory("/", &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name,
            "\xE5"
            "BC.TXT");
}

// Reads a whole volume the way a scan does: label, allocation, every directory
// breadth-first. Returns the number of directories listed.
int Scan(FatVolume& volume) {
  std::string label;
  FatAllocation a;
  EXPECT_TRUE(volume.ReadLabel(&label));
  EXPECT_TRUE(volume.QueryAllocation(&a));
  std::deque<std::string> queue{"/"};
  int listed = 0;
  while (!queue.empty()) {
    std::vector<FatDirEntry> entries;
    // Each directory path is asked for once, the way the volume accepts it.
    EXPECT_TRUE(volume.ListDirectory(queue.front(), &entries)) << queue.front();
    ++listed;
    for (const auto& e : entries) {
      // Skipping "." and ".." keeps the walk from queueing a directory again or climbing to its
      // parent.
      if ((e.attributes & kFatDirectory) != 0 && e.name != "." && e.name != "..") {
        queue.push_back(queue.front() + e.name + "/");
      }
    }
    queue.pop_front();
  }
  return listed;
}

TEST(FatVolume, ScanReadsEachNeededSectorOnceAndNoFileData) {
  for (const char* options : {"", "-F 16"}) {
    SCOPED_TRACE(options);
    TempDir dir;
    const std::string img = dir / "f.img";
    const std::string src = dir / "src";
    // 5 directories of 20 files: each directory takes 22 entries, two 512-byte clusters
    // on the diskette and one 2048-byte cluster on the FAT16 volume.
    for (int d = 0; d < 5; ++d) {
      const std::string sub = src + "/DIR" + std::to_string(d);
      std::filesystem::create_directories(sub);
      for (int f = 0; f < 20; ++f) {
        test::WriteMarkedFile(sub + "/F" + std::to_string(f) + ".DAT",
                              static_cast<std::size_t>(100 + 37 * f));
      }
    }
    test::WriteMarkedFile(src + "/ROOT.TXT", 3000);
    // An empty option string means a 1440 KB FAT12 diskette; "-F 16" gets a 65536 KB FAT16 volume.
    MustRun(std::string("mkfs.fat ") + options + " -C '" + img + "' " +
            (*options == 0 ? "1440" : "65536"));
    MustRun("mcopy -s -i '" + img + "' '" + src + "'/* ::");

    std::vector<test::RecordingDevice::Range> ranges;
    bool saw_file_data = false;
    auto recording = std::make_unique<test::RecordingDevice>(
        FileBlockDevice::Open(img, DeviceAccess::kReadOnly));
    // The recording device fills these through pointers, so they stay readable after the device
    // moves into the volume.
    recording->ranges = &ranges;
    recording->saw_file_data = &saw_file_data;
    auto volume = FatVolume::Open(std::move(recording));
    ASSERT_NE(volume, nullptr);
    // The root and the five DIR directories make six listings.
    EXPECT_EQ(Scan(*volume), 6);
    // A directory is listed once per volume: asking again is refused and reads nothing.
    const std::size_t reads = ranges.size();
    std::vector<FatDirEntry> again;
    EXPECT_FALSE(volume->ListDirectory("/DIR3/", &again));
    EXPECT_FALSE(volume->ListDirectory("dir3", &again));
    EXPECT_EQ(ranges.size(), reads);

    EXPECT_FALSE(saw_file_data);
    // Sorted by offset, each range must end at or before the next begins, so no byte is read
    // twice.
    std::sort(ranges.begin(), ranges.end(),
              [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      total += ranges[i].length;
      if (i > 0) {
        EXPECT_LE(ranges[i - 1].offset + ranges[i - 1].length, ranges[i].offset);
      }
    }
    // The exact byte total is checked only on the diskette, whose layout is fixed by mkfs.fat.
    if (*options == 0) {
      // Boot sector, one FAT of 9 sectors, root of 14 sectors, 5 directories of 2 clusters.
      EXPECT_EQ(total, 512u + 9 * 512 + 14 * 512 + 5 * 2 * 512);
    }
  }
}

// A walk costs a few steps per directory entry, however many subdirectories one directory
// holds: finding each of them must not read their parent again.
TEST(FatVolume, WideDirectoryWalkIsLinear) {
  TempDir dir;
  const std::string img = dir / "w.img";
  // One sector per cluster makes each directory cluster small, so the wide directory's entries
  // span many clusters.
  MustRun("mkfs.fat -F 16 -s 1 -C '" + img + "' 2400");
  auto bytes = test::ReadBytes(img);
  constexpr std::uint32_t kCount = 4000;
  ASSERT_TRUE(testing::AddWideDirectory(bytes, kCount, true));
  // The helper edits the raw image bytes, which must be written back before the volume opens the
  // file.
  test::WriteBytes(img, bytes);
  auto volume = OpenImage(img);
  ASSERT_NE(volume, nullptr);
  // kCount + 2 listings are the root, the wide directory and each of its kCount subdirectories.
  EXPECT_EQ(Scan(*volume), static_cast<int>(kCount) + 2);
  const FatVolume::WalkStats& walk = volume->Stats();
  // Listings and directories listed agree, so no directory was listed twice to find its
  // subdirectories.
  EXPECT_EQ(walk.listings, kCount + 2);
  EXPECT_EQ(walk.directoriesListed, kCount + 2);
  // D's entries listed and indexed once, each subdirectory's "." and "..", one lookup each.
  EXPECT_LE(walk.entriesVisited, 2 * (kCount + 2) + 3 * kCount + 3 * kCount + 64);
}

}  // namespace
}  // namespace torvik
