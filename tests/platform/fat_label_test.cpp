#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drive_table.h"
#include "platform/fat_volume.h"
#include "tests/platform/image_tools.h"

namespace torvik {
namespace {

using test::MustRun;
using test::TempDir;

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

// What dosfstools and mtools make of the label, and whether fsck.fat finds the volume clean.
void ExpectToolsAgree(const std::string& img, const std::string& label) {
  EXPECT_EQ(Trimmed(MustRun("fatlabel '" + img + "'")), label);
  const std::string mlabel = Trimmed(MustRun("mlabel -s -i '" + img + "' ::"));
  if (label.empty()) {
    EXPECT_EQ(mlabel, "Volume has no label");
  } else {
    EXPECT_EQ(mlabel, "Volume label is " + label);
  }
  std::string fsck;
  EXPECT_EQ(test::Run("fsck.fat -n '" + img + "'", &fsck), 0) << fsck;
  auto volume = DriveTable::OpenPath(img, DeviceAccess::kReadOnly);
  ASSERT_NE(volume, nullptr);
  std::string ours;
  ASSERT_TRUE(volume->ReadLabel(&ours));
  EXPECT_EQ(ours, label);
}

struct LabelCase {
  const char* name;
  const char* mkfs;  // options and size
  const char* label;
};

class LabelWrite : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelWrite, ToolsReadWhatWeWroteAndFsckIsClean) {
  TempDir dir;
  const std::string img = dir / "l.img";
  MustRun(std::string("mkfs.fat -C '") + img + "' " + GetParam().mkfs);
  test::WriteMarkedFile(dir / "FILE.TXT", 700);
  MustRun("mcopy -i '" + img + "' '" + (dir / "FILE.TXT") + "' ::");

  for (const std::string& label :
       std::vector<std::string>{GetParam().label, "SECOND", "", "THIRD LABEL"}) {
    SCOPED_TRACE(label);
    auto volume = DriveTable::OpenPath(img);
    ASSERT_NE(volume, nullptr);
    ASSERT_FALSE(volume->IsReadOnly());
    ASSERT_TRUE(volume->WriteLabel(label));
    std::string read_back;
    ASSERT_TRUE(volume->ReadLabel(&read_back));  // the open volume sees its own write
    EXPECT_EQ(read_back, label);
    volume.reset();
    ExpectToolsAgree(img, label);
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, LabelWrite,
                         ::testing::Values(LabelCase{"Fat12Labelled", "-n OLDLABEL 1440", "NEW"},
                                           LabelCase{"Fat12Unlabelled", "360", "A-B_C~1!#$%"},
                                           LabelCase{"Fat12_2880", "2880", "lower case"},
                                           LabelCase{"Fat16", "-F 16 65536", "FAT16 VOL"},
                                           LabelCase{"Fat32Labelled", "-F 32 -s 1 -n OLD 65536",
                                                     "FAT32 VOL"},
                                           LabelCase{"Fat32Unlabelled", "-F 32 -s 1 65536", "X"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LabelWrite, RefusedLabelsWriteNothing) {
  TempDir dir;
  const std::string img = dir / "l.img";
  MustRun("mkfs.fat -n KEEP -C '" + img + "' 720");
  const auto before = test::ReadBytes(img);
  auto volume = DriveTable::OpenPath(img);
  ASSERT_NE(volume, nullptr);
  for (const std::string& bad : std::vector<std::string>{"TWELVE CHARS",
                                                         "A*",
                                                         "A?",
                                                         "A.B",
                                                         "A,B",
                                                         "A;B",
                                                         "A:B",
                                                         "A/B",
                                                         "A\\B",
                                                         "A|B",
                                                         "A+B",
                                                         "A=B",
                                                         "A<B",
                                                         "A>B",
                                                         "A[B",
                                                         "A]B",
                                                         "A\"B",
                                                         std::string("A\tB"),
                                                         std::string("A\x7F"),
                                                         " LEADING"}) {
    EXPECT_FALSE(FatVolume::IsValidFatLabel(bad)) << bad;
    EXPECT_FALSE(volume->WriteLabel(bad)) << bad;
  }
  EXPECT_TRUE(FatVolume::IsValidFatLabel("ELEVEN CHAR"));
  EXPECT_TRUE(FatVolume::IsValidFatLabel("a~b!#$%&'()"));
  // Code-page letters are FAT-legal, but fsck.fat would call the label invalid.
  EXPECT_FALSE(FatVolume::IsValidFatLabel("\x8E\x99\x9A"));
  volume.reset();
  EXPECT_EQ(test::ReadBytes(img), before);
}

TEST(LabelWrite, ReadOnlyImagesAndDevicesRefuse) {
  TempDir dir;
  const std::string img = dir / "l.img";
  MustRun("mkfs.fat -n KEEP -C '" + img + "' 1440");
  const auto before = test::ReadBytes(img);

  // Asked for read-only access.
  auto volume = DriveTable::OpenPath(img, DeviceAccess::kReadOnly);
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(volume->IsReadOnly());
  EXPECT_FALSE(volume->WriteLabel("NEW"));

  // An image nobody may write is write-protected, even though tests may run as root.
  ASSERT_EQ(::chmod(img.c_str(), 0444), 0);
  volume = DriveTable::OpenPath(img);
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(volume->IsReadOnly());
  EXPECT_FALSE(volume->WriteLabel("NEW"));
  std::string label;
  ASSERT_TRUE(volume->ReadLabel(&label));
  EXPECT_EQ(label, "KEEP");

  // A write-protected medium in memory.
  MemoryBlockDevice* raw = nullptr;
  {
    auto mem = std::make_unique<MemoryBlockDevice>(before, /*readOnly=*/true);
    raw = mem.get();
    volume = FatVolume::Open(std::move(mem));
  }
  ASSERT_NE(volume, nullptr);
  EXPECT_FALSE(volume->WriteLabel("NEW"));
  EXPECT_EQ(raw->Bytes(), before);
  volume.reset();
  EXPECT_EQ(test::ReadBytes(img), before);
}

// A medium whose writes land and then report failure, as a diskette does when the flush
// after a write meets a bad sector: `fail_count` writes from the `fail_from`-th (counting
// from 1).
class LandsThenFailsDevice : public MemoryBlockDevice {
 public:
  LandsThenFailsDevice(std::vector<std::uint8_t> bytes, int fail_from, int fail_count)
      : MemoryBlockDevice(std::move(bytes)), fail_from_(fail_from), fail_count_(fail_count) {}

 protected:
  bool DoWrite(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    MemoryBlockDevice::DoWrite(offset, data);
    ++writes_;
    return writes_ < fail_from_ || writes_ >= fail_from_ + fail_count_;
  }

 private:
  int fail_from_;
  int fail_count_;
  int writes_ = 0;
};

// A label write that fails keeps the old label on the medium, wherever it failed: the
// catalog keeps the old label, and a retry must find the diskette holding it.
TEST(LabelWrite, FailedWriteLeavesTheOldLabelOnTheMedium) {
  TempDir dir;
  const std::string img = dir / "l.img";
  MustRun("mkfs.fat -n KEEP -C '" + img + "' 1440");
  const auto before = test::ReadBytes(img);
  // 1: the entry's sector fails; 2: the boot sector fails (the entry went back with write 3).
  for (const int fail_from : {1, 2}) {
    SCOPED_TRACE(fail_from);
    MemoryBlockDevice* raw = nullptr;
    auto device = std::make_unique<LandsThenFailsDevice>(before, fail_from, 1);
    raw = device.get();
    auto volume = FatVolume::Open(std::move(device));
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(volume->WriteLabel("NEW"));
    auto check = FatVolume::Open(std::make_unique<MemoryBlockDevice>(raw->Bytes()));
    std::string label;
    ASSERT_TRUE(check->ReadLabel(&label));
    EXPECT_EQ(label, "KEEP");
    EXPECT_TRUE(raw->Bytes() == before);
  }
}

TEST(LabelWrite, FullRootDirectoryIsNeverGrown) {
  TempDir dir;
  const std::string img = dir / "l.img";
  // Sixteen root entries, all taken by files.
  MustRun("mkfs.fat -r 16 -C '" + img + "' 1440");
  std::string files;
  for (int i = 0; i < 16; ++i) {
    const std::string name = dir / ("F" + std::to_string(i) + ".TXT");
    test::WriteMarkedFile(name, 1);
    files += " '" + name + "'";
  }
  MustRun("mcopy -i '" + img + "'" + files + " ::");
  const auto before = test::ReadBytes(img);
  auto volume = DriveTable::OpenPath(img);
  ASSERT_NE(volume, nullptr);
  EXPECT_FALSE(volume->WriteLabel("NOROOM"));
  EXPECT_TRUE(volume->WriteLabel(""));  // removing a label that is not there needs no slot
  volume.reset();
  EXPECT_EQ(test::Run("fsck.fat -n '" + img + "'"), 0);
  auto after = test::ReadBytes(img);
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 512, after.end()),
            std::vector<std::uint8_t>(before.begin() + 512, before.end()));
}

// A block device that another user holds (a mounted file system, here an exclusive opener)
// is read but never written. Needs a loop device; skipped where the machine gives none.
TEST(LabelWrite, BlockDeviceInUseIsReadButNotWritten) {
  TempDir dir;
  const std::string img = dir / "l.img";
  MustRun("mkfs.fat -n KEEP -C '" + img + "' 1440");
  std::string loop;
  if (test::Run("losetup -f --show '" + img + "'", &loop) != 0 || loop.empty()) {
    GTEST_SKIP() << "no loop device";
  }
  loop = Trimmed(loop);
  struct Detach {
    std::string device;
    ~Detach() { test::Run("losetup -d '" + device + "'"); }
  } detach{loop};

  {  // free: opened for writing
    auto volume = DriveTable::OpenPath(loop);
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(volume->IsInUse());
    EXPECT_FALSE(volume->IsReadOnly());
  }
  const int holder = ::open(loop.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  auto volume = DriveTable::OpenPath(loop);
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(volume->IsInUse());
  EXPECT_TRUE(volume->IsReadOnly());
  std::string label;
  EXPECT_TRUE(volume->ReadLabel(&label));
  EXPECT_EQ(label, "KEEP");
  EXPECT_FALSE(volume->WriteLabel("NEW"));
  volume.reset();
  ::close(holder);
  EXPECT_EQ(Trimmed(MustRun("fatlabel '" + img + "'")), "KEEP");
}

}  // namespace
}  // namespace torvik
