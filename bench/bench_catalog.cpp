// Catalog load, save and sort against plain references measured in the same run, on two shapes of
// the same million files (10,000 volumes x 100 files, 100,000 x 10):
//   save  ÷ a sequential write + fsync of as many bytes         (target <= 5)
//   load  ÷ the floor: a buffered read of the same file plus a fresh allocation and fill of as
//         many plain bytes as the loaded catalog holds          (target <= 1.5)
//   memory the loaded catalog holds (search index included), per file entry (target <= 200
//   bytes) and per volume beyond its files (target <= 150 bytes), from the two shapes
//   peak resident memory of a load ÷ the file's size, for the synthetic catalog and for the
//   worst file there is, a header followed by zero bytes         (target <= 4)
//   SortVolumes of 100,000 volumes per key ÷ std::sort of their precomputed comparison texts
//                                                                (target <= 2)
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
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

// Bytes the allocator has handed out and not taken back.
long long HeldBytes() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
}

// Run in a fresh process: loads the file and prints the peak growth of resident memory, the
// files read and the bytes the loaded catalog holds.
int MeasureLoad(const char* path) {
  const long before = StatusKb("VmRSS");
  const long long heldBefore = HeldBytes();
  Catalog catalog;
  Silent silent(/*damaged=*/true);
  if (!ReadCatalogFile(catalog, path, silent).ok()) return 1;
  const long peak = StatusKb("VmHWM");
  std::printf("%ld %lld %lld\n", (peak - before) * 1024,
              static_cast<long long>(catalog.stats().filesAll), HeldBytes() - heldBefore);
  return 0;
}

struct LoadMemory {
  long long peak = 0;  // growth of resident memory
  long long files = 0;
  long long held = 0;  // what the loaded catalog holds
};

// Loads path in a fresh process.
bool MemoryOfLoad(const char* self, const std::string& path, LoadMemory* m) {
  const std::string command = std::string(self) + " --measure-load " + path;
  std::FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return false;
  const bool ok =
      std::fscanf(child, "%lld %lld %lld", &m->peak, &m->files, &m->held) == 3 && m->files > 0;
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

// Fresh memory, as a load gets it: mapped anew, every byte written.
double FreshMemory(std::size_t bytes) {
  return Best(5, [&] {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    std::memset(p, 1, bytes);
    ::munmap(p, bytes);
  });
}

struct ShapeResult {
  int volumes = 0;
  LoadMemory memory;
};

ShapeResult LoadShape(const char* self, const SyntheticOptions& shape, bool save) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string path =
      (dir / ("bench_catalog_" + std::to_string(::getpid()) + ".cat")).string();
  const std::string plain = path + ".plain";
  ShapeResult result;
  result.volumes = shape.volumes;
  {
    Catalog catalog;
    bench::BuildSyntheticCatalog(catalog, shape);
    std::printf("synthetic catalog: %lld volumes x %d files\n",
                static_cast<long long>(catalog.stats().disksAll), shape.filesPerVolume);
    const double saveTime = Best(3, [&] {
      if (!WriteCatalogFile(catalog, path).ok()) std::abort();
    });
    const std::size_t bytes = std::filesystem::file_size(path);
    std::printf("file: %zu bytes (%.1f per file entry)\n", bytes,
                static_cast<double>(bytes) / static_cast<double>(catalog.stats().filesAll));
    if (save) {
      const double write = WriteReference(plain, bytes);
      Ratio("save / write+fsync", saveTime * 1e3, write * 1e3, 5, "ms");
    }
  }
  const std::size_t bytes = std::filesystem::file_size(path);
  if (!MemoryOfLoad(self, path, &result.memory)) std::abort();
  const auto held = static_cast<std::size_t>(result.memory.held);

  // Taken in turns, so that both meet the same load on the machine.
  Silent silent;
  double load = 1e300;
  double read = 1e300;
  double fresh = 1e300;
  for (int run = 0; run < 5; ++run) {
    {
      Catalog loaded;
      load = std::min(load, Seconds([&] {
                        if (!ReadCatalogFile(loaded, path, silent).ok()) std::abort();
                      }));
      // Freeing the loaded catalog is not part of loading it.
    }
    read = std::min(read, ReadReference(path));
    fresh = std::min(fresh, FreshMemory(held));
  }
  std::printf(
      "  read of the file %.2f ms + fresh memory for the %.1f MB the catalog holds %.2f ms\n",
      read * 1e3, static_cast<double>(held) / 1e6, fresh * 1e3);
  const double ratio = load / (read + fresh);
  std::printf("%-34s ours %9.2f ms / floor %9.2f ms = %6.2f (target <= 1.5: %s)\n",
              "load / (read + fresh memory)", load * 1e3, (read + fresh) * 1e3, ratio,
              ratio <= 1.5 ? "met" : "MISSED");
  std::printf("  (÷ the read alone: %.2f)\n", load / read);
  MemoryRatio("peak memory of a load ÷ the file's size", result.memory.peak, bytes);
  std::filesystem::remove(path);
  std::filesystem::remove(plain);
  return result;
}

void LoadAndSave(const char* self) {
  const ShapeResult large = LoadShape(self, {10000, 100, 1994}, true);
  const ShapeResult small = LoadShape(self, {100000, 10, 1994}, false);
  // Both shapes hold the same million files, so the difference is what the extra volumes take.
  const double perVolume = static_cast<double>(small.memory.held - large.memory.held) /
                           static_cast<double>(small.volumes - large.volumes);
  const double perFile = (static_cast<double>(large.memory.held) - perVolume * large.volumes) /
                         static_cast<double>(large.memory.files);
  for (const ShapeResult* r : {&large, &small}) {
    const double each = static_cast<double>(r->memory.held) / static_cast<double>(r->memory.files);
    std::printf("memory held, %d volumes: %.1f MB, %.1f bytes per file entry (target <= 200: %s)\n",
                r->volumes, static_cast<double>(r->memory.held) / 1e6, each,
                each <= 200 ? "met" : "MISSED");
  }
  std::printf(
      "  of which per file entry %.1f bytes, per volume beyond its files %.1f bytes "
      "(target <= 150: %s)\n",
      perFile, perVolume, perVolume <= 150 ? "met" : "MISSED");

  // The least a volume takes in a file is 42 bytes: a header followed by nothing but zero
  // bytes reads as one empty, damaged volume per 42 bytes.
  const std::string zeros = (std::filesystem::temp_directory_path() /
                             ("bench_catalog_" + std::to_string(::getpid()) + ".zeros"))
                                .string();
  {
    std::ofstream out(zeros, std::ios::binary);
    out << "CaT 1 0 0 0\n";
    const std::string block(1 << 20, '\0');
    for (int i = 0; i < 16; ++i) out << block;
  }
  LoadMemory m;
  if (MemoryOfLoad(self, zeros, &m)) {
    MemoryRatio("peak of a 16 MB zero-filled file ÷ its size", m.peak,
                std::filesystem::file_size(zeros));
  }
  std::filesystem::remove(zeros);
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
