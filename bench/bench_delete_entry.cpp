// Delete Entry as the program runs it, on two shapes of catalog (10,000 volumes of 100 files and
// 100,000 volumes of 10 files): the catalog opened with File > Open, every volume tagged with Tag
// all, then Edit > Delete, best of three, beside loading the same file into a catalog without a
// view:
//   Delete Entry with everything tagged, OK, until the emptied view painted ÷ the load (target <=
//   0.5) opening the dialog alone (its list filled, shown and painted) ÷ the load, for the record
#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/bench_timing.h"
#include "bench/qt_bench.h"
#include "bench/quiet_progress.h"
#include "bench/synthetic_catalog.h"
#include "storage/catalog_file.h"
#include "ui/application.h"
#include "ui/dialog_template.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/document_ui.h"
#include "ui/item_views.h"
#include "ui/main_dialog.h"
#include "ui/main_window.h"
#include "ui/volume_container.h"

namespace {

using namespace torvik;
using namespace torvik::bench;

constexpr double kTarget = 0.5;

}  // namespace

int main(int argc, char* argv[]) {
  UseOffscreenUnlessDisplay();
  QApplication qapp(argc, argv);
  char folder[] = "/tmp/torvik_bench_delete_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string file = std::string(folder) + "/tagged.cat";

  Application program;
  MainWindow& window = program.window();
  window.presenter().SetAnswerer([](const MessageRequest&) { return int{kMbidOk}; });
  window.resize(1000, 700);
  window.show();
  Settle();
  SetFileDialogHookForTesting([&](FileDialogKind, std::string_view) { return file; });
  PaintCounter painted;
  window.mainDialog()->container()->detailsView()->right()->viewport()->installEventFilter(
      &painted);

  for (const SyntheticOptions& shape : kBenchShapes) {
    {
      Catalog source;
      BuildSyntheticCatalog(source, shape);
      if (!WriteCatalogFile(source, file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
      }
    }
    const auto openAllTagged = [&] {
      program.state().catalog.SetModified(false);
      program.DispatchCommand(kCmdNew);
      Settle();
      program.DispatchCommand(kCmdOpen);
      program.DispatchCommand(kCmdTagAll);
      Settle();
    };
    // The load alone, into a catalog emptied just before, as Open's is by File > New.
    Catalog plain;
    QuietProgress quiet;
    double load = 1e300;
    for (int run = 0; run < 3; ++run) {
      plain.ClearCatalog();
      plain.FinishFreeing();
      load = std::min(load, Seconds([&] { ReadCatalogFile(plain, file, quiet); }));
    }
    plain.ClearCatalog();

    // Delete Entry up to its first paint, then Cancel.
    openAllTagged();
    int entries = 0;
    SetDialogExecHookForTesting([&](TemplateDialog& dialog) {
      dialog.show();
      Settle();
      entries = Control<QListView>(&dialog, 2101)->model()->rowCount();
      return int{TemplateDialog::kDidCancel};
    });
    const double dialog = Best(3, [&] { program.DispatchCommand(kCmdDelete); });

    // OK with every entry selected: all of them go, and the view paints its empty rows.
    SetDialogExecHookForTesting([&](TemplateDialog& d) {
      d.show();
      Settle();
      Control<QAbstractButton>(&d, TemplateDialog::kDidOk)->click();
      return d.result();
    });
    double deletion = 1e300;
    std::size_t left = 0;
    for (int run = 0; run < 3; ++run) {
      openAllTagged();
      deletion = std::min(
          deletion, Seconds([&] {
            program.DispatchCommand(kCmdDelete);
            painted.paints = 0;
            const auto start = Clock::now();
            while (painted.paints == 0 && Clock::now() - start < std::chrono::seconds(20)) {
              QCoreApplication::processEvents();
            }
          }));
      left = program.state().catalog.size();
    }

    std::printf("shape: %d volumes x %d files; tagged entries listed: %d, left after OK: %zu\n",
                shape.volumes, shape.filesPerVolume, entries, left);
    const double ratio = deletion / load;
    std::printf(
        "  Delete Entry with all tagged, OK / load: %.4f s / %.4f s = %.3f (target <= %.1f) %s\n",
        deletion, load, ratio, kTarget, ratio <= kTarget ? "met" : "MISSED");
    std::printf("  opening Delete Entry alone / load: %.4f s / %.4f s = %.3f\n", dialog, load,
                dialog / load);
  }
  SetDialogExecHookForTesting({});
  SetFileDialogHookForTesting({});
  std::filesystem::remove_all(folder);
  return 0;
}
