// Delete Entry over a large catalog, as the program runs it: 20,000 volumes of 100 files opened
// with File > Open, all tagged with Tag all, then Edit > Delete.
//   opening Delete Entry (its list filled, shown and painted) ÷ opening the catalog  (target <=
//   0.5) the deletion of every tagged volume, for the record
#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_timing.h"
#include "bench/synthetic_catalog.h"
#include "storage/catalog_file.h"
#include "ui/application.h"
#include "ui/dialog_template.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/document_ui.h"
#include "ui/main_window.h"

namespace {

using namespace torvik;
using namespace torvik::bench;

constexpr int kVolumes = 20000;
constexpr double kTarget = 0.5;

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication qapp(argc, argv);
  char folder[] = "/tmp/torvik_bench_delete_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string file = std::string(folder) + "/tagged.cat";
  {
    Catalog source;
    SyntheticOptions options;
    options.volumes = kVolumes;
    BuildSyntheticCatalog(source, options);
    if (!WriteCatalogFile(source, file)) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
  }

  Application program;
  MainWindow& window = program.window();
  window.presenter().SetAnswerer([](const MessageRequest&) { return int{kMbidOk}; });
  window.resize(1000, 700);
  window.show();
  Settle();
  SetFileDialogHookForTesting([&](FileDialogKind, std::string_view) { return file; });

  // Open (with its question answered No after the first round), best of three.
  const double open = Best(3, [&] {
    program.state().catalog.SetModified(false);
    program.DispatchCommand(kCmdOpen);
    Settle();
  });
  program.DispatchCommand(kCmdTagAll);
  Settle();

  // Delete Entry up to its first paint, then Cancel; best of three.
  int entries = 0;
  SetDialogExecHookForTesting([&](TemplateDialog& dialog) {
    dialog.show();
    Settle();
    entries = Control<QListWidget>(&dialog, 2101)->count();
    return int{TemplateDialog::kDidCancel};
  });
  const double dialog = Best(3, [&] { program.DispatchCommand(kCmdDelete); });

  // OK with every entry selected: all of them go.
  SetDialogExecHookForTesting([&](TemplateDialog& d) {
    d.show();
    Settle();
    Control<QAbstractButton>(&d, TemplateDialog::kDidOk)->click();
    return d.result();
  });
  const double deletion = Seconds([&] {
    program.DispatchCommand(kCmdDelete);
    Settle();
  });
  const std::size_t left = program.state().catalog.size();

  const double ratio = dialog / open;
  std::printf("volumes: %d, tagged entries listed: %d\n", kVolumes, entries);
  std::printf("Delete Entry opened / catalog opened: %.4f s / %.4f s = %.3f (target <= %.1f) %s\n",
              dialog, open, ratio, kTarget, ratio <= kTarget ? "met" : "MISSED");
  std::printf("deleting all %d tagged volumes: %.4f s (%zu left)\n", entries, deletion, left);
  SetDialogExecHookForTesting({});
  SetFileDialogHookForTesting({});
  std::filesystem::remove_all(folder);
  return 0;
}
