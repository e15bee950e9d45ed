// Where the user waits, through the program as main() builds it (Application, its presenter with
// the BusyBox, the main window with its views), on two shapes of catalog: 10,000 volumes of 100
// files and 100,000 volumes of 10 files. Each step is timed from its command to the last paint of
// the volume view it brings, best of three (Open: five), beside a reference from the same run:
//   Open ÷ loading the same file into a catalog without a view              (target <= 1.3)
//   the view's part of Open (after the command returned) ÷ that load         (target <= 0.2)
//   Import Description ÷ a plain read of the import file                     (target <= 10),
//     for 1,000,000 lines of other names and for the catalog's own export with empty descriptions
//   Disk-Filter through its dialog ÷ ApplyDiskFilter on a catalog without a view (target <= 3),
//     for a filter and for showing every volume again, and ÷ its floor, the filter plus one paint
//     of the volume view
// The BusyBox texts painted per second of Open are printed beside their limit of about 20.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/qt_bench.h"
#include "bench/quiet_progress.h"
#include "bench/synthetic_catalog.h"
#include "storage/catalog_file.h"
#include "storage/description_io.h"
#include "storage/replacing_file.h"
#include "ui/application.h"
#include "ui/dialog_template.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/document_ui.h"
#include "ui/item_views.h"
#include "ui/main_dialog.h"
#include "ui/main_window.h"
#include "ui/volume_container.h"
#include "ui/volume_model.h"

namespace {

using namespace torvik;
using namespace torvik::bench;

bool WriteText(const std::string& path, const std::string& text) {
  return static_cast<bool>(
      ReplaceFile(path, [&](const ByteSink& sink) { return sink(std::string_view(text)); }));
}

// The plain read of a file the user's step reads: 64 KiB at a time into one buffer.
double PlainRead(const std::string& path) {
  return Seconds([&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<char> buffer(1u << 16);
    std::size_t total = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (total == 1) std::puts("");
  });
}

// One shape's files: the catalog, the same catalog without file descriptions, and the import files.
struct Files {
  std::string catalog;
  std::string bare;
  std::string lines;
  std::string ownExport;
};

Files WriteFiles(const std::string& folder, const SyntheticOptions& shape) {
  Files f{folder + "/shape.cat", folder + "/bare.cat", folder + "/lines.txt",
          folder + "/own_export.txt"};
  Catalog source;
  BuildSyntheticCatalog(source, shape);
  WriteCatalogFile(source, f.catalog);
  for (const auto& item : source.items()) {
    item->tagged = true;
    for (FileEntry& file : item->volume.fileList) file.description.Assign("");
  }
  WriteCatalogFile(source, f.bare);
  WriteText(f.ownExport, ExportText(source));
  // A million records of names the catalog does not hold, then one that fills: every record is
  // read and looked up, none walks a file.
  std::string lines;
  lines.reserve(40u << 20);
  char line[64];
  for (int i = 0; i < 1000000; ++i) {
    const int n = std::snprintf(line, sizeof line, "Z%07d.TXT  description of file %d\r\n", i, i);
    lines.append(line, static_cast<std::size_t>(n));
  }
  lines += "README.TXT  the last record fills\r\n";
  WriteText(f.lines, lines);
  return f;
}

class Bench {
 public:
  Bench() {
    window_.presenter().SetAnswerer([](const MessageRequest&) { return int{kMbidOk}; });
    window_.resize(1000, 700);
    window_.show();
    SetFileDialogHookForTesting(
        [this](FileDialogKind, std::string_view) -> std::optional<std::string> { return chosen_; });
    window_.mainDialog()->container()->detailsView()->right()->viewport()->installEventFilter(
        &painted_);
    Settle();
  }
  ~Bench() {
    SetFileDialogHookForTesting({});
    SetDialogExecHookForTesting({});
  }

  // Runs the event loop until the volume view has painted (at most 20 s).
  void UntilPainted() {
    const auto start = Clock::now();
    while (painted_.paints == 0 && Clock::now() - start < std::chrono::seconds(20)) {
      QCoreApplication::processEvents();
    }
  }
  // The command, then the event loop until what it changed is on the screen. The step ends with
  // the volume view's last paint, which may come inside the command: the BusyBox's last text is
  // handed to the window system, which paints what is pending, the loaded rows among it.
  double Step(int command, double* eventsPart = nullptr, bool repaints = true) {
    painted_.Reset();
    const auto start = Clock::now();
    program_.DispatchCommand(command);
    const auto returned = Clock::now();
    auto end = returned;
    Settle();
    if (repaints) {
      UntilPainted();
      end = std::max(returned, painted_.last);
    } else {
      end = Clock::now();
    }
    if (eventsPart != nullptr) *eventsPart = std::chrono::duration<double>(end - returned).count();
    return std::chrono::duration<double>(end - start).count();
  }
  // An empty window, its last catalog's memory back, as the reference load begins with.
  void Empty() {
    program_.state().catalog.SetModified(false);
    program_.DispatchCommand(kCmdNew);
    Settle();
    program_.state().catalog.FinishFreeing();
  }
  void Open(const std::string& path) {
    Empty();
    chosen_ = path;
    program_.DispatchCommand(kCmdOpen);
    Settle();
  }

  void Run(const SyntheticOptions& shape, const Files& files) {
    std::printf("shape: %d volumes x %d files\n", shape.volumes, shape.filesPerVolume);
    // The load alone, into a catalog emptied just before as Open's catalog is by File > New, so
    // that both reuse the memory the allocator already holds.
    Catalog plain;
    auto load = [&] {
      plain.ClearCatalog();
      plain.FinishFreeing();
      QuietProgress quiet;
      return Seconds([&] { ReadCatalogFile(plain, files.catalog, quiet); });
    };

    // Open into an empty window, best of five in turns with the load: both vary by a quarter
    // from run to run on the shared machine, more than the view adds.
    double open = 1e300, view = 1e300, reference = 1e300;
    int texts = 0;
    for (int run = 0; run < 5; ++run) {
      Empty();
      chosen_ = files.catalog;
      const int before = window_.presenter().busyPaints();
      double events = 0;
      const double s = Step(kCmdOpen, &events);
      if (s < open) {
        open = s;
        texts = window_.presenter().busyPaints() - before;
      }
      view = std::min(view, events);
      reference = std::min(reference, load());
    }
    std::printf("  last text: %s\n", qPrintable(window_.presenter().busyLog().back()));
    std::printf("  volumes shown: %d; BusyBox texts painted during Open: %d (%.0f per second)\n",
                window_.mainDialog()->container()->proxy()->rowCount(), texts, texts / open);
    // Where Open's time goes beyond the load: the BusyBox brought up and painted once, each later
    // paint of it, and the view's part after the command returned.
    const double boxUp = Best(3, [&] {
      window_.presenter().ShowBusy("loading data from file");
      window_.presenter().HideBusy();
      Settle();
    });
    window_.presenter().ShowBusy("loading data from file");
    double boxPaint = 1e300;
    for (int run = 0; run < 3; ++run) {
      QThread::msleep(60);  // past the pause between paints, so the next text is painted
      boxPaint = std::min(boxPaint, Seconds([&] {
                            window_.presenter().ShowBusy("loading data from file: the next one");
                          }));
    }
    window_.presenter().HideBusy();
    Settle();
    std::printf("  BusyBox brought up, painted and hidden: %.4f s; painted again: %.4f s\n", boxUp,
                boxPaint);
    Report("  ", "Open to the first paint / load", open, reference, 1.3);
    Report("  ", "view after Open / load", view, reference, 0.2);

    // Import Description, each run on a freshly opened catalog with every volume tagged.
    const auto import = [&](const char* what, const std::string& catalog, const std::string& text) {
      double ours = 1e300, read = 1e300;
      for (int run = 0; run < 3; ++run) {
        Open(catalog);
        program_.DispatchCommand(kCmdTagAll);
        Settle();
        chosen_ = text;
        ours = std::min(ours, Step(kCmdImport, nullptr, false));
        read = std::min(read, PlainRead(text));
      }
      double silent = 1e300;
      for (int run = 0; run < 3; ++run) {
        Open(catalog);
        program_.DispatchCommand(kCmdTagAll);
        Settle();
        silent = std::min(silent, Seconds([&] {
                            ImportDescriptionFile(program_.state().catalog, text, nullptr);
                          }));
      }
      Report("  ", what, ours, read, 10);
      std::printf("    the same import with no BusyBox: %.4f s\n", silent);
    };
    import("Import Description of 1,000,000 lines / plain read", files.catalog, files.lines);
    import("Import of the catalog's own export (no descriptions) / plain read", files.bare,
           files.ownExport);

    // Disk-Filter: volumes of type Game, then every volume again.
    Open(files.catalog);
    const auto filter = [&](const char* what, const QString& type) {
      SetDialogExecHookForTesting([&](TemplateDialog& dialog) {
        Control<QComboBox>(&dialog, 2302)->setEditText(type);
        Control<QAbstractButton>(&dialog, TemplateDialog::kDidOk)->click();
        return dialog.result();
      });
      // The floor of a step: the filter itself and one paint of the rows it leaves, both panes of
      // the volume view repainted as they stand after the step.
      const SplitDetailsView& panes = *window_.mainDialog()->container()->detailsView();
      double ours = 1e300, logic = 1e300, paint = 1e300;
      for (int run = 0; run < 3; ++run) {
        ours = std::min(ours, Step(kCmdFilter));
        paint = std::min(paint, Seconds([&] {
                           panes.left()->viewport()->repaint();
                           panes.right()->viewport()->repaint();
                         }));
        load();
        const FilterCriteria criteria = program_.state().filterCriteria;
        logic = std::min(logic, Seconds([&] { ApplyDiskFilter(plain, criteria); }));
      }
      std::printf("  %s: %d volumes shown\n", what,
                  window_.mainDialog()->container()->proxy()->rowCount());
      Report("  ", what, ours, logic, 3);
      std::printf(
          "    the floor, ApplyDiskFilter + one paint of the view: %.4f s + %.4f s; "
          "Disk-Filter / floor = %.2f\n",
          logic, paint, ours / (logic + paint));
      SetDialogExecHookForTesting({});
    };
    filter("Disk-Filter (type Game) / ApplyDiskFilter", QStringLiteral("Game"));
    filter("Disk-Filter showing all again / ApplyDiskFilter", QString());
    plain.ClearCatalog();
    plain.FinishFreeing();
    Empty();
  }

 private:
  Application program_;
  MainWindow& window_ = program_.window();
  PaintCounter painted_;
  std::string chosen_;
};

}  // namespace

int main(int argc, char* argv[]) {
  UseOffscreenUnlessDisplay();
  QApplication app(argc, argv);
  char folder[] = "/tmp/torvik_bench_waits_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  {
    Bench bench;
    for (const SyntheticOptions& shape : kBenchShapes) {
      const Files files = WriteFiles(folder, shape);
      bench.Run(shape, files);
    }
  }
  if (qEnvironmentVariableIsEmpty("TORVIK_BENCH_KEEP")) std::filesystem::remove_all(folder);
  return 0;
}
