/*
 * Damages a FAT12 diskette image and checks that FatVolume either refuses to open it, or opens it
 * and lets a breadth-first walk finish with the expected counts of listed and refused directories
 * and of files. Helpers find entries by their 11-byte names, read and set start clusters, and
 * write FAT12 entries into both FAT copies, all at fixed 1.44 MB offsets. A further test checks
 * that each refusal reaches the diagnostic sink with its reason. BadSectorDevice fails reads over
 * one byte range to show which damage stays confined to one directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

#include "platform/diagnostics.h"
#include "platform/fat_volume.h"
#include "tests/platform/image_tools.h"

namespace torvik {
namespace {

using test::MustRun;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// The 1.44 MB layout that mkfs.fat gives: FAT at sector 1, root at 19, data at 33.
constexpr std::size_t kFat = 512;
// The root follows the boot sector and two 9-sector FATs: 1 + 2 × 9 = 19. It holds 14 sectors (224
// entries of 32 bytes), so data starts at 19 + 14 = 33.
constexpr std::size_t kRoot = 19 * 512;
constexpr std::size_t kData = 33 * 512;
// Clusters are one sector and numbered from 2, so cluster 3 lies at 33 × 512 + 512 = 17408.
constexpr std::size_t ClusterAt(std::uint32_t c) { return kData + (c - 2) * 512; }

// Offset of the entry named `name11` (blank-padded 8+3) in the directory at `dir`.
std::size_t EntryAt(const Bytes& img, std::size_t dir, const char* name11) {
  // Searches 14 sectors of 32-byte entries, the size of the root.
  for (std::size_t off = dir; off < dir + 14 * 512; off += 32) {
    if (std::memcmp(img.data() + off, name11, 11) == 0) return off;
  }
  ADD_FAILURE() << "no entry " << name11;
  // After reporting the failure, the directory's own offset is returned so that callers still
  // write inside the image.
  return dir;
}
std::uint16_t ClusterOf(const Bytes& img, std::size_t entry) {
  // The start cluster is the little-endian word at byte 26 of an entry.
  return static_cast<std::uint16_t>(img[entry + 26] | (img[entry + 27] << 8));
}
void SetCluster(Bytes& img, std::size_t entry, std::uint16_t c) {
  img[entry + 26] = static_cast<std::uint8_t>(c);
  img[entry + 27] = static_cast<std::uint8_t>(c >> 8);
}
// FAT12 packs two 12-bit entries into three bytes, so entry c starts at byte c + c/2. For c = 3
// that is byte 4: its high nibble gets the value's low 4 bits and byte 5 gets the upper 8. Both
// copies are written, the second 9 sectors after the first, so no undamaged copy remains.
void SetFat12(Bytes& img, std::uint32_t c, std::uint16_t value) {
  for (std::size_t fat : {kFat, kFat + 9 * 512}) {
    std::uint8_t* p = img.data() + fat + c + c / 2;
    if ((c & 1) != 0) {
      p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | ((value & 0x0F) << 4));
      p[1] = static_cast<std::uint8_t>(value >> 4);
    } else {
      p[0] = static_cast<std::uint8_t>(value);
      p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
    }
  }
}

// A 1.44 MB diskette: /SUB/DEEPER/D.TXT, /SUB/S.TXT, /OTHER/, /A.TXT.
const Bytes& BaseImage() {
  // Built once per test program and copied by each case, so mkfs.fat and mtools run only once.
  static const Bytes image = [] {
    TempDir dir;
    const std::string img = dir / "c.img";
    MustRun("mkfs.fat -C '" + img + "' 1440");
    MustRun("mmd -i '" + img + "' ::SUB ::SUB/DEEPER ::OTHER");
    test::WriteMarkedFile(dir / "A.TXT", 600);
    MustRun("mcopy -i '" + img + "' '" + (dir / "A.TXT") + "' ::A.TXT ");
    MustRun("mcopy -i '" + img + "' '" + (dir / "A.TXT") + "' ::SUB/S.TXT");
    MustRun("mcopy -i '" + img + "' '" + (dir / "A.TXT") + "' ::SUB/DEEPER/D.TXT");
    return test::ReadBytes(img);
  }();
  return image;
}

struct Outcome {
  bool opened = false;
  int listed = 0;   // directories listed by a breadth-first walk
  int refused = 0;  // directories the walk found but could not list
  int files = 0;
  bool walk_ended = false;
};

// Takes the image by value, so each walk gets its own copy on a MemoryBlockDevice. ReadLabel,
// QueryAllocation and the final WriteLabel run against the damaged data only to show they do not
// crash; their results are not checked.
Outcome Walk(Bytes bytes) {
  Outcome out;
  auto volume = FatVolume::Open(std::make_unique<MemoryBlockDevice>(std::move(bytes)));
  if (!volume) return out;
  out.opened = true;
  std::string label;
  FatAllocation a;
  volume->ReadLabel(&label);
  volume->QueryAllocation(&a);
  std::deque<std::string> queue{"/"};
  // Far more than any of these images holds; reaching it means the walk did not end.
  for (int step = 0; step < 1000 && !queue.empty(); ++step) {
    std::vector<FatDirEntry> entries;
    if (volume->ListDirectory(queue.front(), &entries)) {
      ++out.listed;
    } else {
      ++out.refused;
    }
    for (const auto& e : entries) {
      if ((e.attributes & kFatDirectory) == 0) {
        ++out.files;
      } else if (e.name != "." && e.name != "..") {
        queue.push_back(queue.front() + e.name + "/");
      }
    }
    queue.pop_front();
  }
  // False means the 1000-step cap stopped the walk.
  out.walk_ended = queue.empty();
  volume->WriteLabel("AFTER");
  return out;
}

struct CorruptCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  bool opens;
  int listed;
  int refused;
  int files;
};

class CorruptMedia : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptMedia, NeverCrashesAndEveryWalkEnds) {
  Bytes img = BaseImage();
  GetParam().damage(img);
  const Outcome out = Walk(std::move(img));
  EXPECT_EQ(out.opened, GetParam().opens);
  // When opening fails, as expected or not, the counts are not looked at.
  if (!out.opened) return;
  EXPECT_TRUE(out.walk_ended);
  // -1: whatever garbage makes of it, as long as nothing crashes and the walk ends.
  if (GetParam().listed >= 0) {
    EXPECT_EQ(out.listed, GetParam().listed);
  }
  if (GetParam().refused >= 0) {
    EXPECT_EQ(out.refused, GetParam().refused);
  }
  if (GetParam().files >= 0) {
    EXPECT_EQ(out.files, GetParam().files);
  }
}

// Sub finds SUB in the root; Deeper finds DEEPER inside SUB's first cluster.
std::size_t Sub(const Bytes& b) { return EntryAt(b, kRoot, "SUB        "); }
std::size_t Deeper(const Bytes& b) {
  return EntryAt(b, ClusterAt(ClusterOf(b, Sub(b))), "DEEPER     ");
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The intact image lists /, SUB, OTHER and SUB/DEEPER and finds A.TXT, S.TXT and D.TXT. Damage
// that makes DEEPER unlistable drops it and D.TXT (3, 1, 2). Pointing OTHER at SUB's cluster
// refuses OTHER but keeps all three files. Loops or exits after SUB's first cluster leave the
// intact counts. The rest break boot-sector fields at their standard offsets and must be refused
// at open.
const CorruptCase kCases[] = {
    {"Intact", [](Bytes&) {}, true, 4, 0, 3},
    {"DirectoryChainLoopsOnItself",
     [](Bytes& b) { SetFat12(b, ClusterOf(b, Sub(b)), ClusterOf(b, Sub(b))); }, true, 4, 0, 3},
    {"DirectoryChainLeavesVolume", [](Bytes& b) { SetFat12(b, ClusterOf(b, Sub(b)), 0xF00); }, true,
     4, 0, 3},
    {"DirectoryStartsOutsideVolume", [](Bytes& b) { SetCluster(b, Deeper(b), 0xFF0); }, true, 3, 1,
     2},
    {"DirectoryStartsAtCluster0", [](Bytes& b) { SetCluster(b, Deeper(b), 0); }, true, 3, 1, 2},
    {"DirectoryContainsItself", [](Bytes& b) { SetCluster(b, Deeper(b), ClusterOf(b, Sub(b))); },
     true, 3, 1, 2},
    {"TwoDirectoriesCrossLinked",
     [](Bytes& b) { SetCluster(b, EntryAt(b, kRoot, "OTHER      "), ClusterOf(b, Sub(b))); }, true,
     3, 1, 3},
    // Trimmed images keep what they hold; the FAT and the root must be there.
    {"TruncatedInsideTheData", [](Bytes& b) { b.resize(b.size() / 2); }, true, 4, 0, 3},
    {"TruncatedAfterSub", [](Bytes& b) { b.resize(ClusterAt(ClusterOf(b, Sub(b)) + 1)); }, true, 2,
     2, 2},
    {"TruncatedInsideTheRoot", [](Bytes& b) { b.resize(kRoot + 512); }, false, 0, 0, 0},
    {"ShorterThanABootSector", [](Bytes& b) { b.resize(100); }, false, 0, 0, 0},
    {"ZeroBytesPerSector", [](Bytes& b) { Put16(b, 11, 0); }, false, 0, 0, 0},
    {"OddBytesPerSector", [](Bytes& b) { Put16(b, 11, 600); }, false, 0, 0, 0},
    {"ClusterSizeNotAPowerOfTwo", [](Bytes& b) { b[13] = 3; }, false, 0, 0, 0},
    {"NoReservedSectors", [](Bytes& b) { Put16(b, 14, 0); }, false, 0, 0, 0},
    {"NoFats", [](Bytes& b) { b[16] = 0; }, false, 0, 0, 0},
    {"NoRootEntries", [](Bytes& b) { Put16(b, 17, 0); }, false, 0, 0, 0},
    {"MoreSectorsThanTheFatCovers", [](Bytes& b) { Put16(b, 19, 5760); }, false, 0, 0, 0},
    {"FatTooSmallForTheClusters", [](Bytes& b) { Put16(b, 22, 1); }, false, 0, 0, 0},
    {"FatsLargerThanTheVolume",
     [](Bytes& b) {
       // 255 FATs of 12 sectors need 3060 sectors, more than the 2880 the image has.
       b[16] = 255;
       Put16(b, 22, 12);
     },
     false, 0, 0, 0},
    {"BadMediaByte", [](Bytes& b) { b[21] = 0x00; }, false, 0, 0, 0},
    {"AllZero", [](Bytes& b) { std::fill(b.begin(), b.end(), 0); }, false, 0, 0, 0},
    {"RootFullOfGarbage",
     [](Bytes& b) {
       // Fills the root with a varied byte pattern; the -1 counts accept whatever results.
       for (std::size_t i = kRoot; i < kData; ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
     },
     true, -1, -1, -1},
};

// Whoever debugs a medium learns why a directory or the whole volume was refused: each kind of
// damage reaches the diagnostic sink with its reason, and an intact medium says nothing.
TEST(CorruptMediaDiagnostics, RefusalsAreToldToTheSink) {
  // Reasons are matched as substrings of any message; nullptr means the sink must stay silent.
  const std::pair<const char*, const char*> told[] = {
      {"Intact", nullptr},
      {"DirectoryChainLoopsOnItself", "loops back"},
      {"DirectoryChainLeavesVolume", "leaves the data area"},
      {"DirectoryStartsOutsideVolume", "outside the data area"},
      {"DirectoryContainsItself", "(a loop)"},
      {"TwoDirectoriesCrossLinked", "listed before"},
      {"BadMediaByte", "media descriptor"},
  };
  for (const auto& [name, reason] : told) {
    SCOPED_TRACE(name);
    const auto kase = std::find_if(std::begin(kCases), std::end(kCases), [&](const CorruptCase& c) {
      return std::string(c.name) == name;
    });
    ASSERT_NE(kase, std::end(kCases));
    Bytes img = BaseImage();
    kase->damage(img);
    std::vector<std::string> messages;
    SetDiagnosticSink([&](std::string_view m) { messages.emplace_back(m); });
    Walk(std::move(img));
    // Resetting the sink stops later walks from writing into this test's vector.
    SetDiagnosticSink({});
    if (reason == nullptr) {
      // The streamed front() is evaluated only when the check fails, that is only when messages is
      // not empty.
      EXPECT_TRUE(messages.empty()) << messages.front();
      continue;
    }
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
      return m.find(reason) != std::string::npos;
    })) << ::testing::PrintToString(messages);
  }
}

TEST(CorruptMediaSetup, BaseImageHasTheExpectedLayout) {
  const Bytes& b = BaseImage();
  // 2880 sectors of 512 bytes.
  ASSERT_EQ(b.size(), 1474560u);
  const std::size_t sub = Sub(b);
  // Byte 11 of an entry holds its attributes.
  EXPECT_EQ(b[sub + 11] & kFatDirectory, kFatDirectory);
  EXPECT_EQ(b[Deeper(b) + 11] & kFatDirectory, kFatDirectory);
}

INSTANTIATE_TEST_SUITE_P(Damage, CorruptMedia, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A medium with unreadable bytes (bad sectors) in [from, to).
class BadSectorDevice : public MemoryBlockDevice {
 public:
  BadSectorDevice(std::vector<std::uint8_t> bytes, std::uint64_t from, std::uint64_t to)
      : MemoryBlockDevice(std::move(bytes)), from_(from), to_(to) {}

 protected:
  bool DoRead(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // Any read that overlaps [from, to) fails as a whole, even if most of its bytes are good.
    if (offset < to_ && offset + out.size() > from_) return false;
    return MemoryBlockDevice::DoRead(offset, out);
  }

 private:
  std::uint64_t from_, to_;
};

TEST(BadSectors, SecondFatCopyStandsInForTheFirstAndBadDirectoriesFailAlone) {
  // The first sector of the first FAT copy is unreadable. The volume must still open and count
  // 2847 clusters (2880 sectors minus the 33 before the data, one sector each), with some in use,
  // taken from the second copy.
  auto volume = FatVolume::Open(std::make_unique<BadSectorDevice>(BaseImage(), kFat, kFat + 512));
  ASSERT_NE(volume, nullptr);
  FatAllocation a;
  ASSERT_TRUE(volume->QueryAllocation(&a));
  EXPECT_EQ(a.totalUnits, 2847u);
  EXPECT_LT(a.freeUnits, a.totalUnits);
  std::vector<FatDirEntry> entries;
  EXPECT_TRUE(volume->ListDirectory("/SUB/DEEPER/", &entries));

  const Bytes& b = BaseImage();
  // Only SUB's first cluster is bad: SUB fails, while OTHER and the root's label still read.
  const std::size_t sub = ClusterAt(ClusterOf(b, Sub(b)));
  volume = FatVolume::Open(std::make_unique<BadSectorDevice>(b, sub, sub + 512));
  ASSERT_NE(volume, nullptr);
  EXPECT_FALSE(volume->ListDirectory("/SUB/", &entries));
  EXPECT_TRUE(volume->ListDirectory("/OTHER/", &entries));
  std::string label;
  EXPECT_TRUE(volume->ReadLabel(&label));

  // Unreadable root: no label can be read, nothing can be listed.
  volume = FatVolume::Open(std::make_unique<BadSectorDevice>(b, kRoot, kRoot + 512));
  ASSERT_NE(volume, nullptr);
  EXPECT_FALSE(volume->ReadLabel(&label));
  EXPECT_FALSE(volume->ListDirectory("/", &entries));
  EXPECT_FALSE(volume->WriteLabel("X"));
}

}  // namespace
}  // namespace torvik
