// Our listings beside mtools' "mdir -/ -a" over random trees copied by mtools onto volumes
// made by mkfs.fat: every FAT type, several sector sizes, fixed seeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "platform/fat_volume.h"
#include "tests/platform/image_tools.h"

namespace torvik {
namespace {

using test::MustRun;
using test::TempDir;
namespace fs = std::filesystem;

// One listed entry as both sides can show it: the 8.3 name in uppercase ("NAME.EXT"),
// "<DIR>" or the size, and the last write to the minute.
using Listing = std::vector<std::string>;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Line(const std::string& name, bool directory, std::uint32_t size, int year, int month,
                 int day, int hour, int minute) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %s %04d-%02d-%02d %02d:%02d", Upper(name).c_str(),
                directory ? "<DIR>" : std::to_string(size).c_str(), year, month, day, hour, minute);
  return text;
}

// "Directory for ::/SUB" blocks of mdir, each entry line cut into its columns.
std::map<std::string, Listing> MdirListings(const std::string& image) {
  std::map<std::string, Listing> out;
  std::istringstream in(MustRun("mdir -/ -a -i '" + image + "' ::"));
  std::string line;
  Listing* current = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("Directory for ::", 0) == 0) {
      std::string path = line.substr(16);
      if (path.back() != '/') path += '/';
      current = &out[Upper(path)];
      continue;
    }
    if (!line.empty() && line[0] == ' ') current = nullptr;  // the block's totals
    if (current == nullptr || line.size() < 13) continue;
    std::string base = line.substr(0, 8);
    std::string ext = line.substr(9, 3);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    std::istringstream rest(line.substr(12));
    std::string size, date, time;
    rest >> size >> date >> time;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    std::sscanf(date.c_str(), "%d-%d-%d", &y, &mo, &d);
    std::sscanf(time.c_str(), "%d:%d", &h, &mi);
    const std::string name = ext.empty() ? base : base + "." + ext;
    current->push_back(Line(name, size == "<DIR>",
                            size == "<DIR>" ? 0u : static_cast<std::uint32_t>(std::stoul(size)), y,
                            mo, d, h, mi));
  }
  return out;
}

std::map<std::string, Listing> OurListings(const std::string& image) {
  std::map<std::string, Listing> out;
  auto volume = DriveTable::OpenPath(image, DeviceAccess::kReadOnly);
  EXPECT_NE(volume, nullptr);
  if (!volume) return out;
  std::deque<std::string> queue{"/"};
  while (!queue.empty()) {
    std::vector<FatDirEntry> entries;
    EXPECT_TRUE(volume->ListDirectory(queue.front(), &entries)) << queue.front();
    Listing& listing = out[Upper(queue.front())];
    for (const FatDirEntry& e : entries) {
      const bool directory = (e.attributes & kFatDirectory) != 0;
      listing.push_back(Line(e.name, directory, e.size, (e.date >> 9) + 1980, (e.date >> 5) & 0x0F,
                             e.date & 0x1F, e.time >> 11, (e.time >> 5) & 0x3F));
      if (directory && e.name != "." && e.name != "..") {
        queue.push_back(queue.front() + e.name + "/");
      }
    }
    queue.pop_front();
  }
  return out;
}

// With 2048-byte sectors the root's entries must fill whole sectors: mkfs.fat keeps 224, which
// mtools then places half a sector off from where mkfs.fat and fsck.fat put the data area.
struct Format {
  const char* options;
  const char* kilobytes;
};

// A random tree: a few directories up to three deep, files of random sizes and dates with
// short names, long names and names in lower case, some hidden, system or read-only.
void MakeTree(const std::string& image, const fs::path& src, std::mt19937& rng) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<fs::path> dirs{src};
  fs::create_directories(src);
  const int dir_count = 1 + pick(6);
  for (int i = 0; i < dir_count; ++i) {
    const fs::path parent = dirs[static_cast<std::size_t>(pick(static_cast<int>(dirs.size())))];
    if (std::distance(src.begin(), src.end()) + 3 < std::distance(parent.begin(), parent.end())) {
      continue;
    }
    const fs::path dir = parent / ("D" + std::to_string(i));
    fs::create_directory(dir);
    dirs.push_back(dir);
  }
  std::vector<std::string> flagged;
  const int file_count = 5 + pick(20);
  for (int i = 0; i < file_count; ++i) {
    const fs::path dir = dirs[static_cast<std::size_t>(pick(static_cast<int>(dirs.size())))];
    std::string name;
    switch (pick(3)) {
      case 0:
        name = "F" + std::to_string(i) + ".DAT";
        break;
      case 1:
        name = "lower" + std::to_string(i) + ".txt";
        break;
      default:
        name = "A long name " + std::to_string(i) + ".text";
        break;
    }
    const fs::path file = dir / name;
    test::WriteMarkedFile(file, static_cast<std::size_t>(pick(5000)));
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", 1981 + pick(40),
                  1 + pick(12), 1 + pick(28), pick(24), pick(60), pick(60));
    MustRun("touch -d '" + std::string(stamp) + "' '" + file.string() + "'");
    if (pick(4) == 0) flagged.push_back(fs::relative(file, src).string());
  }
  MustRun("mcopy -s -m -i '" + image + "' '" + src.string() + "'/* ::");
  for (std::size_t i = 0; i < flagged.size(); ++i) {
    static const char* const kFlags[] = {"+h", "+s", "+r", "+h +s +r -a"};
    MustRun("mattrib -i '" + image + "' " + kFlags[i % 4] + " '::" + flagged[i] + "'");
  }
}

TEST(FatDifferential, ListingsAgreeWithMdir) {
  const Format formats[] = {
      {"-F 12 -S 512", "1440"},         {"-F 12 -S 1024", "1440"},
      {"-F 12 -S 2048 -r 128", "2880"}, {"-F 16 -S 512", "16384"},
      {"-F 16 -S 4096 -s 1", "32768"},  {"-F 32 -S 512 -s 1", "34000"},
      {"-F 32 -S 1024 -s 1", "68000"},
  };
  for (unsigned seed = 1; seed <= 7; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Format& format = formats[(seed - 1) % std::size(formats)];
    SCOPED_TRACE(format.options);
    TempDir dir;
    const std::string image = dir / "d.img";
    MustRun(std::string("mkfs.fat ") + format.options + " -C '" + image + "' " + format.kilobytes);
    MakeTree(image, dir / "src", rng);
    const auto theirs = MdirListings(image);
    const auto ours = OurListings(image);
    ASSERT_GT(theirs.size(), 1u);
    EXPECT_EQ(ours, theirs);
  }
}

}  // namespace
}  // namespace torvik
