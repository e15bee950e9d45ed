// Catalog load, save and sort against plain references measured in the same run:
//   load  ÷ a buffered sequential read of the same file        (target <= 10)
//   save  ÷ a sequential write + fsync of as many bytes         (target <= 5)
//   peak resident memory of a load, per file entry               (target <= 200 bytes)
//   peak resident memory of a load ÷ the file's size, for the synthetic catalog and for the
//   worst file there is, a header followed by zero bytes         (target <= 4)
//   SortVolumes of 100,000 volumes per key ÷ std::sort of their precomputed comparison texts
//                                                                (target <= 2)
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/synthetic_catalog.h"
#include "storage/catalog_file.h"

namespace {

using namespace torvik;
using namespace torvik::bench;

void Ratio(const char* what, double ours, double reference, double target, const char* unit) {
  std::printf("%-34s ours %9.2f %s / reference %9.2f %s = %6.2f (target <= %g)\n", what, ours, unit,
              reference, unit, ours / reference, target);
}

class Silent : public ReadProgress {
 public:
  explicit Silent(bool damaged = false) : damaged_(damaged) {}
  void Accepted() override {}
  void VolumeRead(std::string_view) override {}
  void Warning(std::string_view text) override {
    if (damaged_) return;
    std::fprintf(stderr, "unexpected warning: %.*s\n", static_cast<int>(text.size()), text.data());
  }
  void Done() override {}

 private:
  bool damaged_;
};

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  }
  return -1;
}

// Run in a fresh process: loads the file and prints the peak growth of resident memory in bytes.
int MeasureLoad(const char* path) {
  const long before = StatusKb("VmRSS");
  Catalog catalog;
  Silent silent(/*damaged=*/true);
  if (!ReadCatalogFile(catalog, path, silent).ok()) return 1;
  const long peak = StatusKb("VmHWM");
  std::printf("%ld %lld\n", (peak - before) * 1024,
              static_cast<long long>(catalog.stats().filesAll));
  return 0;
}

// Loads path in a fresh process: its peak growth of resident memory and the files it read.
bool PeakOfLoad(const char* self, const std::string& path, long long* peak, long long* files) {
  const std::string command = std::string(self) + " --measure-load " + path;
  std::FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return false;
  const bool ok = std::fscanf(child, "%lld %lld", peak, files) == 2 && *files > 0;
  ::pclose(child);
  return ok;
}

void MemoryRatio(const char* what, long long peak, std::uintmax_t size) {
  const double ratio = static_cast<double>(peak) / static_cast<double>(size);
  std::printf("%-44s %6.2f (target <= 4: %s)\n", what, ratio, ratio <= 4 ? "met" : "MISSED");
}

double ReadReference(const std::string& path) {
  std::vector<char> buffer(1 << 20);
  std::size_t total = 0;
  const double t = Best(5, [&] {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::size_t got;
    total = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
      total += got + static_cast<unsigned char>(buffer[0]);
    std::fclose(f);
  });
  if (total == 0) std::puts("");
  return t;
}

double WriteReference(const std::string& path, std::size_t bytes) {
  std::vector<char> buffer(1 << 20, 'x');
  return Best(3, [&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t left = bytes; left > 0;) {
      const std::size_t n = std::min(left, buffer.size());
      if (::write(fd, buffer.data(), n) != static_cast<ssize_t>(n)) std::abort();
      left -= n;
    }
    ::fsync(fd);
    ::close(fd);
  });
}

void LoadAndSave(const char* self) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string path =
      (dir / ("bench_catalog_" + std::to_string(::getpid()) + ".cat")).string();
  const std::string plain = path + ".plain";

  Catalog catalog;
  bench::BuildSyntheticCatalog(catalog);
  std::printf("synthetic catalog: %lld volumes, %lld files\n",
              static_cast<long long>(catalog.stats().disksAll),
              static_cast<long long>(catalog.stats().filesAll));

  const double save = Best(3, [&] {
    if (!WriteCatalogFile(catalog, path).ok()) std::abort();
  });
  const std::size_t bytes = std::filesystem::file_size(path);
  std::printf("file: %zu bytes (%.1f per file entry)\n", bytes,
              static_cast<double>(bytes) / static_cast<double>(catalog.stats().filesAll));
  const double write = WriteReference(plain, bytes);
  Ratio("save / write+fsync", save * 1e3, write * 1e3, 5, "ms");

  const double read = ReadReference(path);
  Silent silent;
  // Freeing the loaded catalog afterwards is not part of loading it.
  double load = 1e300;
  for (int run = 0; run < 5; ++run) {
    Catalog loaded;
    load = std::min(load, Seconds([&] {
                      if (!ReadCatalogFile(loaded, path, silent).ok()) std::abort();
                    }));
  }
  Ratio("load / buffered read", load * 1e3, read * 1e3, 10, "ms");

  // Where a load's time goes: a million file records must be materialised in fresh memory, and
  // the page faults for it cost what they cost on this machine. The first line below is that
  // floor alone (allocating and filling as many records, nothing parsed); the second is the load
  // again with the allocator keeping freed memory, so the faults drop out and the parse remains.
  const auto records = static_cast<std::size_t>(catalog.stats().filesAll);
  const double floor = Best(5, [&] {
    std::vector<std::vector<FileEntry>> lists;
    lists.reserve(records / 100 + 1);
    const std::vector<FileEntry> block(100);
    for (std::size_t i = 0; i < records; i += 100) lists.emplace_back(block.begin(), block.end());
  });
  Ratio("  fresh memory for the records alone", floor * 1e3, read * 1e3, 10, "ms");
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  double warm = 1e300;
  for (int run = 0; run < 5; ++run) {
    Catalog loaded;
    warm = std::min(warm, Seconds([&] {
                      if (!ReadCatalogFile(loaded, path, silent).ok()) std::abort();
                    }));
  }
  ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  Ratio("  load, freed memory kept", warm * 1e3, read * 1e3, 10, "ms");

  long long peak = 0, files = 1;
  if (PeakOfLoad(self, path, &peak, &files)) {
    std::printf("%-34s %9.1f bytes per file entry (target <= 200)\n", "peak memory of a load",
                static_cast<double>(peak) / static_cast<double>(files));
    MemoryRatio("  the same ÷ the file's size", peak, bytes);
  }
  // The least a volume takes in a file is 42 bytes: a header followed by nothing but zero
  // bytes reads as one empty, damaged volume per 42 bytes.
  {
    std::ofstream zeros(plain, std::ios::binary);
    zeros << "CaT 1 0 0 0\n";
    const std::string block(1 << 20, '\0');
    for (int i = 0; i < 16; ++i) zeros << block;
  }
  if (PeakOfLoad(self, plain, &peak, &files)) {
    MemoryRatio("peak of a 16 MB zero-filled file ÷ its size", peak,
                std::filesystem::file_size(plain));
  }
  std::filesystem::remove(path);
  std::filesystem::remove(plain);
}

void Sorts() {
  constexpr int kVolumes = 100000;
  std::vector<VolumeEntry> volumes;
  uint64_t state = 7;
  for (int i = 0; i < kVolumes; ++i) {
    volumes.push_back(bench::MakeSyntheticVolume(state, i, 1));
    volumes.back().files = static_cast<uint32_t>(state % 300);  // a spread for the Files key
  }
  const char* names[] = {"none", "Volume", "Type", "Group", "Used",
                         "Free", "Files",  "Date", "Floppy"};
  std::mt19937 rng(42);
  for (int16_t key = kSortVolume; key <= kSortFloppy; ++key) {
    // Each run starts from a shuffled catalog.
    auto shuffled = [&] {
      std::shuffle(volumes.begin(), volumes.end(), rng);
      auto catalog = std::make_unique<Catalog>();
      for (const auto& v : volumes) catalog->AppendItem(v);
      catalog->order() = {key, false};
      return catalog;
    };
    double ours = 1e300;
    for (int run = 0; run < 3; ++run) {
      auto catalog = shuffled();
      ours = std::min(ours, Seconds([&] { catalog->SortVolumes(); }));
    }
    auto catalog = shuffled();
    // The reference: the same comparison texts, made beforehand, sorted as strings. (For Floppy
    // the exchanged texts order classes the other way round; the work is the same.)
    std::vector<std::string> texts;
    texts.reserve(kVolumes);
    char buffer[64];
    for (const auto& item : catalog->items()) {
      const VolumeEntry& v = item->volume;
      switch (key) {
        case kSortType:
          std::snprintf(buffer, sizeof buffer, "%s%s%s", v.type.c_str(), v.group.c_str(),
                        v.label.c_str());
          break;
        case kSortGroup:
          std::snprintf(buffer, sizeof buffer, "%s%s%s", v.group.c_str(), v.type.c_str(),
                        v.label.c_str());
          break;
        case kSortUsed:
          std::snprintf(buffer, sizeof buffer, "%12u%s", v.used, v.label.c_str());
          break;
        case kSortFree:
          std::snprintf(buffer, sizeof buffer, "%12u%s", v.free, v.label.c_str());
          break;
        case kSortFiles:
          std::snprintf(buffer, sizeof buffer, "%12u%s", v.files, v.label.c_str());
          break;
        case kSortDate:
          std::snprintf(buffer, sizeof buffer, "%4u%2u%2u%s", unsigned{v.date.year},
                        unsigned{v.date.month}, unsigned{v.date.day}, v.label.c_str());
          break;
        case kSortFloppy:
          std::snprintf(buffer, sizeof buffer, "%12d%s", int{v.floppyClass}, v.label.c_str());
          break;
        default:
          std::snprintf(buffer, sizeof buffer, "%s", v.label.c_str());
      }
      texts.emplace_back(buffer);
    }
    double reference = 1e300;
    for (int run = 0; run < 3; ++run) {
      std::vector<std::string> copy = texts;
      reference = std::min(reference, Seconds([&] { std::sort(copy.begin(), copy.end()); }));
    }
    char what[64];
    std::snprintf(what, sizeof what, "sort 100,000 by %s", names[key]);
    Ratio(what, ours * 1e3, reference * 1e3, 2, "ms");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--measure-load") == 0) return MeasureLoad(argv[2]);
  LoadAndSave(argv[0]);
  Sorts();
  return 0;
}
