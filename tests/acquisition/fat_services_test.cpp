// The acquisition logic over real FAT images made with dosfstools and mtools at test time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/add_volume.h"
#include "acquisition/fat_services.h"
#include "acquisition/volume_scan.h"
#include "tests/support/fake_presenter.h"

namespace torvik {
namespace {

namespace fs = std::filesystem;
using testing::FakePresenter;

// Output is silenced; the std::system status is returned, so 0 means the tool succeeded.
int Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// Collects the command's stdout and trims spaces and newlines at both ends. Output that is empty
// or only whitespace, or a failed popen, gives "".
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    out += buffer.data();
  }
  pclose(pipe);
  const auto first = out.find_first_not_of(" \n");
  const auto last = out.find_last_not_of(" \n");
  return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

// Always cancels; used where no label clash is expected.
class NoVolumeExists : public VolumeExistsPrompt {
 public:
  int AskVolumeExists(const VolumeEntry&,
                      const std::function<RenameOutcome(std::string_view)>&) override {
    return kVolumeCancel;
  }
};

class FatImageTest : public ::testing::Test {
 protected:
  // Each test works in its own mkdtemp folder, and the image path is put in TORVIK_DRIVE_A so the
  // scans of "A:/" reach that image. MTOOLS_SKIP_CHECK makes mtools skip its sanity checks. TZ=UTC
  // with tzset keeps the timestamps written by touch and mcopy from depending on the host zone.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "torvik-acq-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    image_ = (dir_ / "drive-a.img").string();
    setenv("TORVIK_DRIVE_A", image_.c_str(), 1);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TORVIK_DRIVE_A");
    // The error_code form of remove_all does not throw, so a failed cleanup cannot fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A fresh image of `kilobytes` with a label, or none when `label` is empty.
  void Format(int kilobytes, const std::string& label = "") {
    // mkfs.fat -C creates the image file and does not overwrite an existing one, so any earlier
    // image is removed first.
    fs::remove(image_);
    const std::string name = label.empty() ? "" : " -n " + label;
    ASSERT_EQ(Shell("mkfs.fat -C" + name + " " + image_ + " " + std::to_string(kilobytes)), 0);
  }
  // mtools command on the image, e.g. Mtools("mmd", "::/GAMES").
  void Mtools(const std::string& tool, const std::string& args) {
    ASSERT_EQ(Shell(tool + " -i " + image_ + " " + args), 0) << tool << " " << args;
  }
  void Copy(const std::string& name, const std::string& target, const std::string& content = "x") {
    const fs::path source = dir_ / name;
    FILE* f = std::fopen(source.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(content.c_str(), f);
    std::fclose(f);
    // The file is written on the host and then copied in with mcopy -m, which keeps its
    // modification time. The quotes let names with spaces, such as "Long File Name.text", pass
    // through the shell.
    Mtools("mcopy -m", "'" + source.string() + "' '::" + target + "'");
  }
  std::optional<VolumeEntry> Scan() {
    return ScanVolume("A:/", catalog, false, services, presenter);
  }

  fs::path dir_;
  std::string image_;
  Catalog catalog;
  FatServices services;
  FakePresenter presenter;
};

TEST_F(FatImageTest, StandardGeometriesGiveTheirClasses) {
  const struct {
    int kilobytes;
    FloppyClass expected;
  } cases[] = {{360, 4}, {720, 3}, {1200, 2}, {1440, 1}, {2880, 0}};
  for (const auto& c : cases) {
    Format(c.kilobytes);
    Copy("f.txt", "/F.TXT", std::string(3000, 'x'));
    auto v = Scan();
    ASSERT_TRUE(v) << c.kilobytes;
    EXPECT_EQ(v->floppyClass, c.expected) << c.kilobytes;
    EXPECT_GT(v->used, 0u);
    // Whatever the cluster rounding, used plus free can never exceed the image.
    EXPECT_LE(v->used + v->free, static_cast<uint32_t>(c.kilobytes) * 1024);
  }
}

TEST_F(FatImageTest, NestedDirectoriesComeBreadthFirstWithShortenedTexts) {
  Format(1440, "NESTED");
  Copy("r", "/README.TXT");
  Mtools("mmd", "::/GAMES ::/ABCDEFGH ::/GAMES/SAVE ::/ABCDEFGH/IJKLMN ::/ABCDEFGH/IJKLM");
  Copy("g", "/GAMES/G.EXE");
  Copy("s", "/GAMES/SAVE/S.DAT");
  Copy("n", "/ABCDEFGH/IJKLMN/N.TXT");
  Copy("m", "/ABCDEFGH/IJKLM/M.TXT");
  Copy("long", "/Long File Name.text");
  auto v = Scan();
  ASSERT_TRUE(v);
  std::vector<std::string> seen;
  for (const auto& f : v->fileList) seen.push_back(f.name.str() + "@" + f.directory.str());
  // Root files come first, then each directory level in creation order. The long name shows as its
  // short alias. "A:/ABCDEFGH/IJKLMN/" is 19 characters and is expected as "~" plus its last 17;
  // the 18-character IJKLM path stays whole.
  EXPECT_EQ(seen, (std::vector<std::string>{"README.TXT@A:/", "LONGFI~1.TEX@A:/", "G.EXE@A:/GAMES/",
                                            "S.DAT@A:/GAMES/SAVE/", "N.TXT@~/ABCDEFGH/IJKLMN/",
                                            "M.TXT@A:/ABCDEFGH/IJKLM/"}));
  EXPECT_EQ(v->label, "NESTED");
}

TEST_F(FatImageTest, AttributesAndTimestampsComeBack) {
  Format(720);
  const fs::path source = dir_ / "stamp";
  Copy("stamp", "/PLAIN.TXT");
  // touch runs after the copy, so PLAIN.TXT keeps a current time and only STAMP.TXT gets the fixed
  // one.
  ASSERT_EQ(Shell("touch -d '1994-03-05 13:45:30' " + source.string()), 0);
  Mtools("mcopy -m", source.string() + " ::/STAMP.TXT");
  Mtools("mattrib", "+r +h +s -a ::/STAMP.TXT");
  auto v = Scan();
  ASSERT_TRUE(v);
  ASSERT_EQ(v->files, 2u);
  // Flags come in the order S H R A, upper case when set; the plain copy has only the archive bit.
  EXPECT_EQ(v->fileList[0].attributes, "shrA");
  const FileEntry& stamp = v->fileList[1];
  EXPECT_EQ(stamp.name, "STAMP.TXT");
  EXPECT_EQ(stamp.attributes, "SHRa");
  EXPECT_EQ(stamp.date, (CatalogDate{5, 3, 1994}));
  // FAT keeps seconds in steps of two, so the even 30 comes back exact.
  EXPECT_EQ(stamp.time, (CatalogTime{13, 45, 30, 0}));
  EXPECT_EQ(stamp.size, 1u);
}

TEST_F(FatImageTest, WrittenLabelsReadBackWithTheStandardTools) {
  Format(1440);
  Copy("f", "/F.TXT");
  // The label is read back with fatlabel rather than with the code that wrote it.
  ASSERT_TRUE(WriteVolumeLabel("FIRST", 1, services));
  EXPECT_EQ(Output("fatlabel " + image_), "FIRST");

  // An in-place change finds the diskette by its old label and writes the new one.
  CatalogItem& item = catalog.AppendItem(*Scan());
  // The lower-case edit is expected back upper-cased. The old label "FIRST" is how CommitLabelEdit
  // finds the diskette, and the Ok answer serves its one message.
  item.volume.label.Assign("second");
  presenter.answers = {kMbidOk};
  EXPECT_TRUE(CommitLabelEdit(item, "FIRST", services, presenter));
  EXPECT_EQ(Output("fatlabel " + image_), "SECOND");
  EXPECT_EQ(Output("mlabel -s -i " + image_ + " ::"), "Volume label is SECOND");
  // With -n, fsck.fat only checks and reports; 0 means it found nothing wrong.
  EXPECT_EQ(Shell("fsck.fat -n " + image_), 0);
  EXPECT_EQ(Scan()->label, "SECOND");
}

TEST_F(FatImageTest, ReadOnlyImageRefusesAndAutoLabelAsks) {
  Format(720, "KEEP");
  Copy("f", "/F.TXT");
  // Write permission is removed from the image file itself, so every label write should fail.
  ASSERT_EQ(chmod(image_.c_str(), 0444), 0);
  EXPECT_FALSE(WriteVolumeLabel("NEW", 1, services));

  AutoLabelSettings settings;
  settings.enabled = true;
  NoVolumeExists prompt;
  AcquisitionContext context{catalog, settings, false, services, presenter, prompt};
  presenter.answers = {kMbidNo};
  EXPECT_EQ(AddVolume("A:/", context), nullptr);
  // Why first, then the question whether to try again.
  ASSERT_EQ(presenter.messages.size(), 2u);
  EXPECT_EQ(presenter.messages[0].text,
            "The volume label cannot be written to drive A:\nThe image file is write-protected.");
  EXPECT_EQ(presenter.messages[1].text,
            "Can not write Label [VELKOR000] to Drive [A:] \n Try again ?");
  EXPECT_EQ(Output("fatlabel " + image_), "KEEP");
}

TEST_F(FatImageTest, ImageWithoutFilesIsNotCatalogued) {
  Format(1440, "HOLLOW");
  Mtools("mmd", "::/EMPTY");
  AutoLabelSettings settings;
  NoVolumeExists prompt;
  AcquisitionContext context{catalog, settings, false, services, presenter, prompt};
  EXPECT_EQ(AddVolume("A:/", context), nullptr);
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text,
            "can't find a file on this volume\nVolume will not be cataloged");
  EXPECT_EQ(presenter.messages[0].title, "HOLLOW");
  EXPECT_EQ(catalog.size(), 0u);
}

// Gives the subdirectory entry "A" of every directory of a FAT12/16 image a twin in the next
// free slot, as fsck.fat's "Duplicate directory entry" finds on a damaged diskette. Every
// other twin is named "a": a lookup ignores ASCII case, so it names the same directory.
void TwinEveryA(std::vector<std::uint8_t>& img) {
  const auto le16 = [&](std::size_t at) {
    return std::size_t{img[at]} | std::size_t{img[at + 1]} << 8;
  };
  const std::size_t bps = le16(11);
  // In the FAT boot sector, offset 11 holds bytes per sector, 13 sectors per cluster, 14 reserved
  // sectors, 16 the FAT count, 17 the root entry count and 22 sectors per FAT. With 512-byte
  // sectors, 1 reserved sector and 2 FATs of 2 sectors, the root starts at (1 + 2*2)*512 = 2560.
  const std::size_t root = (le16(14) + img[16] * le16(22)) * bps;
  // 32-byte root entries, rounded up to whole sectors: 112 entries take 3584 bytes, so the data
  // area would start at 2560 + 3584 = 6144.
  const std::size_t data = root + (le16(17) * 32 + bps - 1) / bps * bps;
  const std::size_t cluster = bps * img[13];
  std::vector<std::pair<std::size_t, std::size_t>> regions{{root, data}};
  for (std::size_t at = data; at + cluster <= img.size(); at += cluster) {
    // A cluster that opens with a "." entry is taken as the first cluster of a subdirectory; only
    // that cluster of each directory is searched.
    if (std::memcmp(&img[at], ".          ", 11) == 0) regions.emplace_back(at, at + cluster);
  }
  bool lower = false;
  for (const auto& [from, to] : regions) {
    std::size_t a = 0;
    // A first byte of 0 ends a directory's entries; bit 0x10 of the attribute byte marks a
    // subdirectory.
    for (std::size_t at = from; at + 32 <= to && img[at] != 0; at += 32) {
      if (std::memcmp(&img[at], "A          ", 11) == 0 && (img[at + 11] & 0x10) != 0) a = at;
    }
    std::size_t free = from;
    while (free + 32 <= to && img[free] != 0) free += 32;
    // Directories with no "A" entry, or with no free slot left in the region, are left alone.
    if (a == 0 || free + 32 > to) continue;
    std::memcpy(&img[free], &img[a], 32);
    if (lower) img[free] = 'a';
    lower = !lower;
  }
}

// Each directory is listed once, whatever entries lead to it: a damaged diskette whose
// nested directories each appear twice is read in one pass and every file once.
TEST_F(FatImageTest, TwinDirectoryEntriesAreReadOnce) {
  // The deeper case makes the twinned entries multiply along a 40-level chain, which a scan that
  // re-read every path could not finish in one pass.
  for (const int depth : {10, 40}) {
    SCOPED_TRACE(depth);
    Format(360);
    std::string dirs;
    std::string path;
    Copy("f", "/F.TXT");
    for (int level = 0; level < depth; ++level) {
      path += "/A";
      dirs += " ::" + path;
    }
    Mtools("mmd", dirs);
    path.clear();
    for (int level = 0; level < depth; ++level) {
      path += "/A";
      Copy("f", path + "/F" + std::to_string(level) + ".TXT");
    }
    std::vector<std::uint8_t> img(fs::file_size(image_));
    FILE* f = std::fopen(image_.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The image is read whole, patched in memory, and written back over itself from the start.
    ASSERT_EQ(std::fread(img.data(), 1, img.size(), f), img.size());
    TwinEveryA(img);
    std::rewind(f);
    std::fwrite(img.data(), 1, img.size(), f);
    std::fclose(f);

    const auto v = Scan();
    ASSERT_TRUE(v);
    // F.TXT in the root plus one distinct F<level>.TXT per level; a unique count equal to the list
    // size shows that no file was listed twice.
    ASSERT_EQ(v->files, static_cast<uint32_t>(depth + 1));
    std::set<std::string> names;
    for (const auto& file : v->fileList) names.insert(file.name.str());
    EXPECT_EQ(names.size(), v->fileList.size());
  }
}

TEST_F(FatImageTest, MissingOrForeignMediumIsAnEmptyDrive) {
  // Before anything is written the image file does not exist, and the scan treats that as an empty
  // drive.
  EXPECT_FALSE(Scan());  // no image yet
  FILE* f = std::fopen(image_.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a FAT volume", f);
  std::fclose(f);
  EXPECT_FALSE(Scan());
  // Neither case is expected to show any message.
  EXPECT_TRUE(presenter.messages.empty());
  EXPECT_FALSE(WriteVolumeLabel("X", 1, services));
}

}  // namespace
}  // namespace torvik
