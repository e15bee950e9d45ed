// File -> Print over the synthetic catalog (10,000 volumes of 100 files), through the preview the
// program opens, with its progress box and its slices of work, for each layout:
//   the preview built and shown ÷ the same pages painted in one go into a bare preview widget
//   (no slices, no progress box, no dialog), best of three each          (target <= 1.25)
//   the longest time the event loop waited while the preview was built, worst of the three
//                                                                        (target <= 100 ms)
//   time per page and resident memory per page of the preview            (reported)
// and Save as PDF of every page of the list with files: time, pages, size, longest wait.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/qt_bench.h"
#include "bench/quiet_progress.h"
#include "bench/synthetic_catalog.h"
#include "storage/catalog_file.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/print/print_preview.h"

namespace {

using namespace torvik;
using namespace torvik::bench;

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Watches the event loop from a timer that wants to run every 5 ms: the longest wait between two
// of its runs is the longest time the program could not answer the user.
class FreezeWatch {
 public:
  FreezeWatch() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      const qint64 now = clock_.elapsed();
      Gap(now);
      last_ = now;
      ++turns_;
    });
  }
  void Start() {
    longest_ = 0;
    turns_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  // Ends the watch: the wait from the last turn to now counts too.
  void Stop() {
    timer_.stop();
    total_ = clock_.elapsed();
    Gap(total_);
  }
  qint64 longest() const { return longest_; }
  // When the longest wait began, and how long the whole watch was.
  qint64 longestAt() const { return longestAt_; }
  qint64 total() const { return total_; }
  int turns() const { return turns_; }

 private:
  void Gap(qint64 now) {
    if (now - last_ > longest_) {
      longest_ = now - last_;
      longestAt_ = last_;
    }
  }

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  qint64 longestAt_ = 0;
  qint64 total_ = 0;
  int turns_ = 0;
};

struct Case {
  const char* name;
  PrintOptions options;
};

std::vector<Case> Cases() {
  PrintOptions withFiles;
  withFiles.listFiles = true;
  PrintOptions cards;
  cards.layout = PrintLayout::kDiskCards;
  return {{"catalog list", PrintOptions{}},
          {"catalog list with files", withFiles},
          {"disk cards", cards}};
}

// Run in a fresh process, so that no earlier preview's freed memory is reused: loads the
// catalog, opens the preview of one case by the Print command and prints its pages and how much
// resident memory showing it took, in KB.
int MeasureMemory(std::size_t which, const char* file) {
  Application program;
  QuietProgress progress;
  ReadCatalogFile(program.state().catalog, file, progress);
  SetPrintPreviewHookForTesting([&](PrintPreview& preview) {
    preview.printer().setPageSize(QPageSize(QPageSize::A4));
    preview.SetOptions(Cases()[which].options);
    const long before = ResidentKb();
    preview.dialog().show();
    Settle();
    std::printf("%d %ld\n", preview.previewPages(), ResidentKb() - before);
  });
  program.DispatchCommand(kCmdPrint);
  SetPrintPreviewHookForTesting({});
  return 0;
}

// The reference: the same pages painted straight through into a bare preview widget.
double PlainPreview(const Catalog& catalog, const PrintOptions& options, int pages) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm),
                         QPageLayout::Millimeter);
  const PrintData data = CollectPrintData(catalog, {});
  QPrintPreviewWidget widget(&printer);
  widget.resize(900, 700);
  QObject::connect(&widget, &QPrintPreviewWidget::paintRequested, &widget, [&](QPrinter* p) {
    const auto doc = PrintDocument::Create(data, options, *p);
    QPainter painter(p);
    PaintPages(painter, *p, *doc, 0, std::min(pages, doc->pageCount()) - 1, {});
  });
  return bench::Seconds([&] {
    widget.show();
    Settle();
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  UseOffscreenUnlessDisplay();
  QApplication app(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
    return MeasureMemory(static_cast<std::size_t>(std::atoi(argv[2])), argv[3]);
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("torvik_bench_print_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "synthetic.cat";
  {
    Catalog source;
    bench::BuildSyntheticCatalog(source);
    if (!WriteCatalogFile(source, file.string())) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
  }

  Application program;
  AppState& state = program.state();
  MainWindow& window = program.window();
  window.presenter().SetAnswerer([](const MessageRequest&) { return int{kMbidOk}; });
  window.resize(1000, 700);
  window.show();
  Settle();

  QuietProgress progress;
  ReadCatalogFile(state.catalog, file.string(), progress);
  state.catalog.SetUntitled(false);
  std::printf("catalog: %zu volumes, %lld files\n", state.catalog.size(),
              static_cast<long long>(state.catalog.stats().filesAll));

  const std::vector<Case> cases = Cases();
  PrintOptions withFiles = cases[1].options;

  // Each case goes the way of the command: File -> Print opens the preview, which the hook
  // works instead of a user. Best of three runs, taken in turns with the reference so that both
  // meet the same load on the machine; the longest wait is the worst of the three.
  FreezeWatch watch;
  for (std::size_t which = 0; which < cases.size(); ++which) {
    const Case& c = cases[which];
    double build = 1e300;
    double plain = 1e300;
    qint64 longest = 0;
    qint64 longestAt = 0;
    qint64 total = 0;
    int pages = 0;
    int documentPages = 0;
    SetPrintPreviewHookForTesting([&](PrintPreview& preview) {
      preview.printer().setPageSize(QPageSize(QPageSize::A4));
      preview.SetOptions(c.options);  // not yet shown: nothing is built
      watch.Start();
      build = std::min(build, bench::Seconds([&] {
                         preview.dialog().show();  // builds the preview in slices
                         Settle();                 // and draws it
                       }));
      watch.Stop();
      if (watch.longest() > longest) {
        longest = watch.longest();
        longestAt = watch.longestAt();
        total = watch.total();
      }
      pages = preview.previewPages();
      documentPages = preview.documentPages();
      preview.dialog().reject();
      Settle();
    });
    for (int run = 0; run < 3; ++run) {
      program.DispatchCommand(kCmdPrint);
      plain = std::min(plain, PlainPreview(state.catalog, c.options, pages));
    }
    long kb = -1;
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --memory " +
                                std::to_string(which) + " '" + file.string() + "'";
    if (FILE* child = popen(command.c_str(), "r")) {
      int childPages = 0;
      if (std::fscanf(child, "%d %ld", &childPages, &kb) != 2) kb = -1;
      pclose(child);
    }
    std::printf("%-24s %5d of %5d pages in the preview: %.2f ms and %.1f KB per page\n", c.name,
                pages, documentPages, 1000 * build / pages, static_cast<double>(kb) / pages);
    const double ratio = build / plain;
    std::printf("  preview / bare preview: %.3f s / %.3f s = %.2f (target <= 1.25) %s\n", build,
                plain, ratio, ratio <= 1.25 ? "met" : "MISSED");
    std::printf(
        "  longest wait of the event loop: %lld ms, %lld ms into %lld ms (target <= 100 ms) %s\n",
        static_cast<long long>(longest), static_cast<long long>(longestAt),
        static_cast<long long>(total), longest <= 100 ? "met" : "MISSED");
  }

  SetPrintPreviewHookForTesting([&](PrintPreview& preview) {
    preview.printer().setPageSize(QPageSize(QPageSize::A4));
    preview.SetOptions(withFiles);
    const std::filesystem::path pdf = dir / "all.pdf";
    watch.Start();
    bool written = false;
    const double save =
        bench::Seconds([&] { written = preview.SavePdf(QString::fromStdString(pdf.string())); });
    watch.Stop();
    std::printf(
        "Save as PDF, catalog list with files: %s, %d pages, %.1f MB in %.1f s; longest "
        "wait %lld ms, %lld ms into %lld ms\n",
        written ? "written" : "FAILED", preview.documentPages(),
        written ? static_cast<double>(std::filesystem::file_size(pdf)) / 1e6 : 0.0, save,
        static_cast<long long>(watch.longest()), static_cast<long long>(watch.longestAt()),
        static_cast<long long>(watch.total()));
  });
  program.DispatchCommand(kCmdPrint);
  SetPrintPreviewHookForTesting({});
  std::filesystem::remove_all(dir);
  return 0;
}
