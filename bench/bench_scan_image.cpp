// Scans disk images the way a volume scan does and prints the bytes read from the image
// beside the least a scan must read (boot sector, one FAT copy, every directory), and
// the scan time beside mtools' "mdir -/ -a" over the same image.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "platform/fat_volume.h"

namespace {

using torvik::FatVolume;
using Clock = std::chrono::steady_clock;

struct Scenario {
  const char* title;
  const char* options;  // of mkfs.fat
  const char* kilobytes;
  int dirs;
  int files_per_dir;
};

bool Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uint32_t Le(const std::vector<char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// The least a scan reads, from the boot sector and the tree we made: the boot sector, one
// FAT copy, the root directory region, and each subdirectory's clusters ("." and ".."
// plus one short-name entry per file).
std::uint64_t MinimumBytes(const std::string& image, const Scenario& s) {
  std::ifstream in(image, std::ios::binary);
  std::vector<char> boot(512);
  in.read(boot.data(), 512);
  const std::uint64_t bps = Le(boot, 11, 2);
  const std::uint64_t cluster = bps * static_cast<std::uint8_t>(boot[13]);
  const std::uint64_t fat_sectors = Le(boot, 22, 2);
  const std::uint64_t root_bytes = (Le(boot, 17, 2) * 32 + bps - 1) / bps * bps;
  const std::uint64_t dir_bytes =
      (static_cast<std::uint64_t>(s.files_per_dir + 2) * 32 + cluster - 1) / cluster * cluster;
  return 512 + fat_sectors * bps + root_bytes + static_cast<std::uint64_t>(s.dirs) * dir_bytes;
}

// Label, allocation, then every directory breadth-first. Returns the files seen.
int Scan(FatVolume& volume) {
  std::string label;
  torvik::FatAllocation allocation;
  volume.ReadLabel(&label);
  volume.QueryAllocation(&allocation);
  int files = 0;
  std::deque<std::string> queue{"/"};
  std::vector<torvik::FatDirEntry> entries;
  while (!queue.empty()) {
    volume.ListDirectory(queue.front(), &entries);
    for (const auto& e : entries) {
      if ((e.attributes & torvik::kFatDirectory) == 0) {
        ++files;
      } else if (e.name != "." && e.name != "..") {
        queue.push_back(queue.front() + e.name + "/");
      }
    }
    queue.pop_front();
  }
  return files;
}

double BestOf(int rounds, auto&& work) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

bool RunScenario(const std::filesystem::path& work, const Scenario& s) {
  const std::filesystem::path src = work / "src";
  std::filesystem::remove_all(src);
  for (int d = 0; d < s.dirs; ++d) {
    const auto dir = src / ("DIR" + std::to_string(d));
    std::filesystem::create_directories(dir);
    for (int f = 0; f < s.files_per_dir; ++f) {
      std::ofstream(dir / ("FILE" + std::to_string(f) + ".DAT"))
          << std::string(static_cast<std::size_t>(100 + (f * 7) % 900), 'x');
    }
  }
  const std::string image = (work / "scan.img").string();
  std::filesystem::remove(image);
  if (!Run(std::string("mkfs.fat ") + s.options + " -C '" + image + "' " + s.kilobytes +
           " >/dev/null") ||
      !Run("mcopy -s -i '" + image + "' '" + src.string() + "'/* ::")) {
    std::printf("%s: could not make the image (mkfs.fat, mcopy)\n", s.title);
    return false;
  }

  auto volume = torvik::DriveTable::OpenPath(image, torvik::DeviceAccess::kReadOnly);
  if (!volume) {
    std::printf("%s: image did not open\n", s.title);
    return false;
  }
  const int files = Scan(*volume);
  const std::uint64_t read = volume->Device().BytesRead();
  const std::uint64_t minimum = MinimumBytes(image, s);

  const double ours = BestOf(5, [&] {
    auto v = torvik::DriveTable::OpenPath(image, torvik::DeviceAccess::kReadOnly);
    Scan(*v);
  });
  const double mdir = BestOf(5, [&] { Run("mdir -/ -a -i '" + image + "' :: >/dev/null"); });

  std::printf("%s: %d files in %d directories\n", s.title, files, s.dirs);
  std::printf("  bytes read: ours %llu / minimum %llu = %.3f (target <= 1.0)\n",
              static_cast<unsigned long long>(read), static_cast<unsigned long long>(minimum),
              static_cast<double>(read) / static_cast<double>(minimum));
  std::printf("  scan time: ours %.2f ms / mdir -/ -a %.2f ms = %.3f (for the record)\n", ours,
              mdir, ours / mdir);
  return files == s.dirs * s.files_per_dir;
}

}  // namespace

int main() {
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string tmpl = (std::filesystem::temp_directory_path() / "torvik-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return 1;
  const std::filesystem::path work = tmpl;
  const Scenario scenarios[] = {
      {"1.44 MB diskette", "", "1440", 20, 10},
      {"64 MB FAT16 volume", "-F 16", "65536", 100, 100},
  };
  bool ok = true;
  for (const auto& s : scenarios) ok = RunScenario(work, s) && ok;
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
