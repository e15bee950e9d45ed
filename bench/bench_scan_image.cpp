// Scans disk images the way a volume scan does and prints the bytes read from the image
// beside the least a scan must read (boot sector, one FAT copy, every directory), and
// the scan time beside mtools' "mdir -/ -a" over the same image.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/fat_services.h"
#include "acquisition/volume_scan.h"
#include "bench/bench_timing.h"
#include "catalog/catalog.h"
#include "catalog/presenter.h"
#include "platform/drive_table.h"
#include "platform/fat_volume.h"
#include "tests/support/silent_presenter.h"
#include "tests/support/wide_image.h"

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

// Reads the image as drive A: the way the program reads a diskette. Returns the files
// catalogued; `bytes_read` gets what the scan read from the image.
int Scan(const std::string& image, std::uint64_t* bytes_read = nullptr) {
  const FatVolume* volume = nullptr;
  torvik::FatServices services([&](char) {
    auto opened = torvik::DriveTable::OpenPath(image, torvik::DeviceAccess::kReadOnly);
    volume = opened.get();
    return opened;
  });
  torvik::Catalog catalog;
  torvik::testing::SilentPresenter presenter;
  const auto entry = torvik::ScanVolume("A:/", catalog, false, services, presenter);
  if (bytes_read != nullptr) *bytes_read = volume != nullptr ? volume->Device().BytesRead() : 0;
  return entry ? static_cast<int>(entry->files) : 0;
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

  std::uint64_t read = 0;
  const int files = Scan(image, &read);
  const std::uint64_t minimum = MinimumBytes(image, s);

  const double ours = BestOf(5, [&] { Scan(image); });
  const double mdir = BestOf(5, [&] { Run("mdir -/ -a -i '" + image + "' :: >/dev/null"); });

  std::printf("%s: %d files in %d directories\n", s.title, files, s.dirs);
  std::printf("  bytes read: ours %llu / minimum %llu = %.3f (target <= 1.0)\n",
              static_cast<unsigned long long>(read), static_cast<unsigned long long>(minimum),
              static_cast<double>(read) / static_cast<double>(minimum));
  std::printf("  scan time: ours %.2f ms / mdir -/ -a %.2f ms = %.3f (for the record)\n", ours,
              mdir, ours / mdir);
  return files == s.dirs * s.files_per_dir;
}

// A FAT32 volume from mkfs.fat with one directory of `count` entries in its root.
bool MakeWideImage(const std::string& image, std::uint32_t count, bool subdirectories) {
  std::filesystem::remove(image);
  if (!Run("mkfs.fat -F 32 -s 1 -S 512 -C '" + image + "' 40000 >/dev/null")) return false;
  std::vector<std::uint8_t> b(std::filesystem::file_size(image));
  std::ifstream(image, std::ios::binary)
      .read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!torvik::testing::AddWideDirectory(b, count, subdirectories)) return false;
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return true;
}

// A scan must stay linear in directory entries: a directory of 64k subdirectories costs a
// small multiple of a directory of 64k files.
bool RunWideDirectory(const std::filesystem::path& work) {
  constexpr std::uint32_t kCount = 65534;  // the most a FAT directory holds beside "." and ".."
  const std::string dirs = (work / "wide-dirs.img").string();
  const std::string files = (work / "wide-files.img").string();
  if (!MakeWideImage(dirs, kCount, true) || !MakeWideImage(files, kCount, false)) {
    std::printf("wide directory: could not make the images (mkfs.fat)\n");
    return false;
  }
  const int listed_files = Scan(files);
  const auto [dirs_time, files_time] = torvik::bench::BestOfPairs(
      3, [&] { Scan(dirs); }, [&] { Scan(files); });
  const double ratio = dirs_time / files_time;
  std::printf("wide directory: %u subdirectories / %u files in one directory (%d catalogued)\n",
              kCount, kCount, listed_files);
  std::printf("  scan time: %.1f ms / %.1f ms = %.2f (target <= 3: %s)\n", dirs_time * 1e3,
              files_time * 1e3, ratio, ratio <= 3 ? "met" : "MISSED");
  return listed_files == static_cast<int>(kCount);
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
  ok = RunWideDirectory(work) && ok;
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
