// Queries over the synthetic catalog against references measured in the same run:
//   FindFiles, not case sensitive, name + directory + description, all volumes, 1,000,000 files
//     ÷ GNU grep -c -i -F of the same text over the text export of the same catalog (target <= 1);
//     the first search, which makes the per-volume index, is reported apart
//   ApplyDiskFilter over 100,000 volumes ÷ one pass that only reads each volume's fields
//                                                                          (target <= 3)
//   import of a 1,000,000-line description file into the 1,000,000-file catalog: the time, beside
//   a plain read of the same file
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/synthetic_catalog.h"
#include "catalog/disk_filter.h"
#include "catalog/file_search.h"
#include "storage/description_io.h"

namespace {

using namespace torvik;
using namespace torvik::bench;

void Ratio(const char* what, double ours, double reference, double target) {
  std::printf("%-40s ours %8.2f ms / reference %8.2f ms = %5.2f (target <= %g)\n", what, ours * 1e3,
              reference * 1e3, ours / reference, target);
}

class NullPresenter : public Presenter {
 public:
  int ShowMessage(std::string_view text, std::string_view, MessageStyle) override {
    last = text;
    return kMbidOk;
  }
  void ShowBusy(std::string_view text) override { busyBytes += text.size(); }
  void HideBusy() override {}
  void Beep() override {}
  std::string last;
  std::size_t busyBytes = 0;
};

class CountingResults : public FindResultsUi {
 public:
  void DestroyResultsWindow() override { rows.clear(); }
  void CreateResultsWindow(std::string_view) override {}
  void AppendRows(std::vector<FindHit> more) override { rows = std::move(more); }
  void ShowResultsWindow(std::string_view, std::string_view, std::string_view) override {}
  std::vector<FindHit> rows;
};

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("torvik_bench_query_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

void BenchFind(Catalog& catalog, const std::string& exportPath) {
  {
    // The first search makes each volume's index of its texts (see FileSearchIndex); the ratios
    // below are for the searches after it.
    FindOptions options;
    options.directory = true;
    options.description = true;
    options.text.Assign("zq");
    NullPresenter presenter;
    CountingResults results;
    const double first = Seconds([&] { FindFiles(catalog, options, presenter, results); });
    std::size_t bytes = 0;
    std::size_t files = 0;
    for (const auto& item : catalog.items()) {
      const FileSearchIndex& index = item->searchIndex;
      bytes += index.names.capacity() + index.directories.capacity() +
               index.directoryOf.capacity() * sizeof(uint32_t) +
               index.described.capacity() * sizeof(uint32_t) + index.descriptions.capacity();
      files += item->volume.fileList.size();
    }
    std::printf("first FindFiles, index made: %.2f ms; index %.1f bytes per file\n", first * 1e3,
                static_cast<double>(bytes) / static_cast<double>(files));
  }
  for (const char* text : {"readme", "Letters", "zq"}) {
    FindOptions options;
    options.directory = true;
    options.description = true;
    NullPresenter presenter;
    CountingResults results;
    std::size_t hits = 0;
    // The C locale folds ASCII only, as the search does. The count goes to a file: with its
    // output on /dev/null grep would stop at the first hit.
    const std::string command = std::string("LC_ALL=C grep -c -i -F '") + text + "' " + exportPath +
                                " > " + exportPath + ".count";
    const auto [ours, grep] = BestOfPairs(
        15,
        [&] {
          options.text.Assign(text);
          FindFiles(catalog, options, presenter, results);
          hits = results.rows.size();
        },
        [&] {
          if (std::system(command.c_str()) == -1) std::perror("grep");
        });
    char what[96];
    std::snprintf(what, sizeof what, "FindFiles \"%s\" (%zu hits) / grep", text, hits);
    Ratio(what, ours, grep, 1.0);
  }
}

void BenchFilter() {
  Catalog catalog;
  bench::BuildSyntheticCatalog(catalog, {100000, 1, 7});
  FilterCriteria criteria;
  criteria.type.Assign("a");
  criteria.usedThreshold = 100 * 1024;
  criteria.usedMore = true;
  criteria.freeMore = true;
  criteria.filesMore = true;
  criteria.date = {12, 10, 1994};
  criteria.before = true;
  criteria.floppy = -1;
  std::size_t shown = 0;
  volatile uint64_t sink = 0;
  const auto [ours, reference] = BestOfPairs(
      15,
      [&] {
        ApplyDiskFilter(catalog, criteria);
        shown = static_cast<std::size_t>(catalog.stats().disksVisible);
      },
      [&] {
        uint64_t sum = 0;
        for (const auto& item : catalog.items()) {
          const VolumeEntry& v = item->volume;
          sum += v.label.size() + v.type.size() + v.group.size() + v.description.size() + v.used +
                 v.free + v.files + v.date.year + v.date.month + v.date.day +
                 static_cast<uint64_t>(v.floppyClass);
        }
        sink = sum;
      });
  (void)sink;
  char what[96];
  std::snprintf(what, sizeof what, "ApplyDiskFilter 100000 volumes (%zu shown)", shown);
  Ratio(what, ours, reference, 3.0);
}

void BenchImport(Catalog& catalog) {
  // Mostly names the catalog does not hold, so the import keeps finding empty descriptions and
  // reads the whole file; every thousandth line names one of the catalog's files.
  const std::string path = TempPath("import.txt");
  {
    std::ofstream out(path, std::ios::binary);
    const char* known[] = {"readme.txt", "setup.exe", "doom.wad", "tetris.com"};
    for (int i = 0; i < 1000000; ++i) {
      if (i % 1000 == 999) {
        out << known[(i / 1000) % 4] << "   imported description " << i << "\r\n";
      } else {
        out << "X" << i << ".DAT\t\tnot in the catalog\r\n";
      }
    }
  }
  catalog.TagAll();
  const auto size = std::filesystem::file_size(path);
  int64_t count = 0;
  NullPresenter presenter;
  const double ours = Seconds([&] {
    const FileResult r = ImportDescriptionFile(catalog, path, &presenter);
    count = r.count;
  });
  const double read = Best(3, [&] {
    std::vector<char> buffer(1 << 16);
    const int fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  });
  std::printf(
      "Import 1000000 lines (%.1f MB) into 1000000 files: %.2f ms, %lld assigned "
      "(plain read of the file: %.2f ms)\n",
      static_cast<double>(size) / 1e6, ours * 1e3, static_cast<long long>(count), read * 1e3);
  std::filesystem::remove(path);
}

}  // namespace

int main() {
  Catalog catalog;
  bench::BuildSyntheticCatalog(catalog, {10000, 100, 1994});
  catalog.TagAll();
  const std::string exportPath = TempPath("export.txt");
  if (const FileResult written = ExportDescriptionFile(catalog, exportPath); !written) {
    std::fprintf(stderr, "%s\n", written.error.c_str());
    return 1;
  }
  std::printf("catalog: %zu volumes, 1000000 files; text export %.1f MB\n", catalog.size(),
              static_cast<double>(std::filesystem::file_size(exportPath)) / 1e6);
  BenchFind(catalog, exportPath);
  std::filesystem::remove(exportPath);
  std::filesystem::remove(exportPath + ".count");
  BenchFilter();
  BenchImport(catalog);
  return 0;
}
