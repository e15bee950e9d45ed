// Queries over the synthetic catalog against references measured in the same run:
//   FindFiles, not case sensitive, name + directory + description, all volumes, 1,000,000 files
//     as 10,000 volumes x 100 files and as 100,000 x 10, loaded from their file as Open does
//     ÷ GNU grep -c -i -F of the same text over the text export of the same catalog, less grep's
//     start-up: the first search after the load (target <= 1.5) and the later ones (target <= 1)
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
#include "bench/quiet_progress.h"
#include "bench/synthetic_catalog.h"
#include "catalog/disk_filter.h"
#include "catalog/file_search.h"
#include "catalog/search_index.h"
#include "storage/catalog_file.h"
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

const char* Verdict(double ratio, double target) { return ratio <= target ? "met" : "MISSED"; }

// The reference for every search: GNU grep as a process over the text export. The C locale folds
// ASCII only, as the search does. The count goes to a file: with its output on /dev/null grep
// would stop at the first hit.
std::string GrepCommand(const std::string& text, const std::string& path) {
  return "LC_ALL=C grep -c -i -F '" + text + "' " + path + " > " + path + ".count";
}

void RunCommand(const std::string& command) {
  if (std::system(command.c_str()) == -1) std::perror("grep");
}

// Find over a catalog as Open leaves it: loaded from its file, so its search index was made by
// the load. The first search after the load and the searches after it, each ÷ grep over the
// export of the same catalog. grep runs as a process (through the shell, as std::system starts
// it); its start-up, measured over an empty file, is taken off its time, so the ratios compare
// the searching alone.
void BenchFind(const std::string& catalogPath, const std::string& exportPath, std::size_t files) {
  const std::string empty = exportPath + ".empty";
  { std::ofstream touch(empty); }
  const double startup = Best(31, [&] { RunCommand(GrepCommand("zq", empty)); });
  std::printf("grep's start-up over an empty file: %.2f ms (taken off every grep time below)\n",
              startup * 1e3);
  QuietProgress silent;
  for (const char* text : {"readme", "Letters", "zq"}) {
    FindOptions options;
    options.directory = true;
    options.description = true;
    NullPresenter presenter;
    CountingResults results;
    std::size_t hits = 0;
    const std::string command = GrepCommand(text, exportPath);
    auto find = [&](Catalog& catalog) {
      options.text.Assign(text);
      FindFiles(catalog, options, presenter, results);
      hits = results.rows.size();
    };
    // The first search, each time after a fresh load.
    double first = 1e300;
    double grepFirst = 1e300;
    std::size_t indexBytes = 0;
    for (int run = 0; run < 7; ++run) {
      Catalog catalog;
      if (!ReadCatalogFile(catalog, catalogPath, silent).ok()) std::abort();
      first = std::min(first, Seconds([&] { find(catalog); }));
      grepFirst = std::min(grepFirst, Seconds([&] { RunCommand(command); }));
      indexBytes = catalog.searchIndex().MemoryBytes();
    }
    Catalog catalog;
    if (!ReadCatalogFile(catalog, catalogPath, silent).ok()) std::abort();
    find(catalog);
    const auto [later, grep] = BestOfPairs(
        15, [&] { find(catalog); }, [&] { RunCommand(command); });
    // grep after a load meets the same caches as the first search (the load has filled them with
    // other data); the later greps, like the later searches, find their data in the cache.
    const double cold = grepFirst - startup;
    const double warm = grep - startup;
    std::printf(
        "  \"%s\" (%zu hits): first Find after Open %7.2f ms, grep after a load %7.2f ms; "
        "later Finds %7.2f ms, grep %7.2f ms\n"
        "    first / grep = %5.2f (target <= 1.5: %s); later / grep = %5.2f (target <= 1: %s); "
        "against grep's whole process: %.2f, %.2f\n",
        text, hits, first * 1e3, cold * 1e3, later * 1e3, warm * 1e3, first / cold,
        Verdict(first / cold, 1.5), later / warm, Verdict(later / warm, 1.0), first / grepFirst,
        later / grep);
    if (text[0] == 'r') {
      std::printf("  search index: %.1f bytes per file (made by the load)\n",
                  static_cast<double>(indexBytes) / static_cast<double>(files));
    }
  }
  std::filesystem::remove(empty);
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
  // The same million files in two shapes: large volumes, and ten times as many small ones, where
  // what a search spends per volume shows.
  const SyntheticOptions shapes[] = {{10000, 100, 1994}, {100000, 10, 1994}};
  for (const SyntheticOptions& shape : shapes) {
    const std::string catalogPath = TempPath("catalog.cat");
    const std::string exportPath = TempPath("export.txt");
    std::size_t files = 0;
    {
      Catalog catalog;
      bench::BuildSyntheticCatalog(catalog, shape);
      catalog.TagAll();  // the export writes the tagged volumes
      files = static_cast<std::size_t>(catalog.stats().filesAll);
      if (!WriteCatalogFile(catalog, catalogPath).ok()) return 1;
      if (const FileResult written = ExportDescriptionFile(catalog, exportPath); !written) {
        std::fprintf(stderr, "%s\n", written.error.c_str());
        return 1;
      }
    }
    std::printf("Find, %d volumes x %d files; text export %.1f MB\n", shape.volumes,
                shape.filesPerVolume,
                static_cast<double>(std::filesystem::file_size(exportPath)) / 1e6);
    BenchFind(catalogPath, exportPath, files);
    std::filesystem::remove(catalogPath);
    std::filesystem::remove(exportPath);
    std::filesystem::remove(exportPath + ".count");
  }
  Catalog catalog;
  bench::BuildSyntheticCatalog(catalog, {10000, 100, 1994});
  catalog.TagAll();
  BenchFilter();
  BenchImport(catalog);
  return 0;
}
