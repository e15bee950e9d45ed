// The user interface over the synthetic catalog (10,000 volumes of 100 files):
//   the view showing a catalog opened with File > Open ÷ the load itself  (target <= 0.2)
//   Tag all ÷ Untag all, each with exactly one refresh of the Tag column  (target <= 1.5)
//   a files window of 10,000 rows opened and drawn ÷ reading every cell of its rows once,
//   with one layout pass                                                 (target <= 3)
#include <QApplication>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "bench/bench_timing.h"
#include "bench/qt_bench.h"
#include "bench/quiet_progress.h"
#include "bench/synthetic_catalog.h"
#include "storage/catalog_file.h"
#include "ui/application.h"
#include "ui/dialogs/document_ui.h"
#include "ui/files_window.h"
#include "ui/item_views.h"
#include "ui/main_dialog.h"
#include "ui/main_window.h"
#include "ui/volume_container.h"
#include "ui/volume_model.h"

namespace {

using namespace torvik;
using namespace torvik::bench;

}  // namespace

int main(int argc, char* argv[]) {
  UseOffscreenUnlessDisplay();
  QApplication app(argc, argv);
  char folder[] = "/tmp/torvik_bench_ui_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::filesystem::path file = std::filesystem::path(folder) / "synthetic.cat";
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

  // 1. File > Open with the view attached, then the view showing the result, beside loading the
  // same file into a catalog without a view. Best of three: the machine is shared, the least
  // disturbed run counts.
  SetFileDialogHookForTesting([&](FileDialogKind, std::string_view) { return file.string(); });
  QuietProgress progress;
  Catalog plain;  // the load alone, into a catalog emptied just before, as Open's is by New
  double load = 1e300, events = 1e300;
  PaintCounter painted;
  window.mainDialog()->container()->detailsView()->right()->viewport()->installEventFilter(
      &painted);
  for (int run = 0; run < 3; ++run) {
    state.catalog.SetModified(false);
    program.DispatchCommand(kCmdNew);
    Settle();
    state.catalog.FinishFreeing();  // as before the reference load below
    painted.Reset();
    program.DispatchCommand(kCmdOpen);
    // The posted layouts and the repaint of the window: the rows are on the screen after this.
    events = std::min(events, Seconds([] { Settle(); }));
    plain.ClearCatalog();
    plain.FinishFreeing();
    load = std::min(load, Seconds([&] { ReadCatalogFile(plain, file.string(), progress); }));
  }
  SetFileDialogHookForTesting({});
  plain.ClearCatalog();
  plain.FinishFreeing();
  const double show = events;
  std::printf("the view painted %d time(s) during and after the last Open, %d of them with rows\n",
              painted.paints, painted.withRows);
  std::printf("volumes loaded: %zu, rows shown by the view: %d\n", state.catalog.size(),
              window.mainDialog()->container()->proxy()->rowCount());
  Report("", "view after Open / load", show, load, 0.2);

  // 2. Tag all and Untag all, through the command table, each bringing up its BusyBox; best of
  // three, the event loop run in between as the user's next command would.
  MainDialog& dialog = *window.mainDialog();
  double tag = 1e300, untag = 1e300;
  int tagRefreshes = 0, untagRefreshes = 0;
  for (int run = 0; run < 3; ++run) {
    Settle();
    const int before = dialog.FieldWrites(2022);
    tag = std::min(tag, Seconds([&] { program.DispatchCommand(kCmdTagAll); }));
    tagRefreshes = dialog.FieldWrites(2022) - before;
    Settle();
    untag = std::min(untag, Seconds([&] { program.DispatchCommand(kCmdUntagAll); }));
    untagRefreshes = dialog.FieldWrites(2022) - before - tagRefreshes;
  }
  std::printf(
      "Tag column refreshes: Tag all %d, Untag all %d (expected 1 each); tagged after "
      "Tag all: all %zu\n",
      tagRefreshes, untagRefreshes, state.catalog.size());
  Report("", "Tag all / Untag all", tag, untag, 1.5);

  // 3. A files window of 10,000 rows.
  uint64_t seed = 7;
  VolumeEntry big = bench::MakeSyntheticVolume(seed, 999999, 10000);
  CatalogItem& item = state.catalog.AppendItem(std::move(big));
  FilesWindow* files = nullptr;
  double open = 1e300;
  for (int run = 0; run < 3; ++run) {
    if (files != nullptr) {
      files->close();
      Settle();
    }
    open = std::min(open, Seconds([&] {
                      files = FilesWindow::OpenFilesWindow(state.catalog, &item);
                      Settle();
                    }));
  }
  double cells = 1e300;
  for (int run = 0; run < 3; ++run) {
    cells = std::min(cells, Seconds([&] {
                       const FilesModel& m = *files->model();
                       qsizetype sum = 0;
                       for (int r = 0; r < m.rowCount(); ++r) {
                         for (int c = 0; c < kFileColumnCount; ++c) {
                           sum += m.data(m.index(r, c), Qt::DisplayRole).toString().size();
                         }
                       }
                       if (sum < 0) std::puts("");
                     }));
  }
  std::printf("files window rows: %d, layout passes: %d\n", files->model()->rowCount(),
              files->layoutPasses());
  Report("", "files window of 10,000 rows / every cell read once", open, cells, 3.0);
  files->close();
  Settle();
  std::filesystem::remove_all(folder);
  return 0;
}
