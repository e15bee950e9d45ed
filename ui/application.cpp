#include "ui/application.h"

#include "acquisition/fat_services.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/document_ui.h"
#include "ui/main_dialog.h"
#include "ui/main_window.h"
#include "ui/print/print_preview.h"

namespace torvik {

Application::Application() : services_(std::make_unique<FatServices>()) {
  window_ = std::make_unique<MainWindow>(state_, services_.get());
  MainWindow& w = *window_;
  documentUi_ = std::make_unique<QtDocumentUi>(w.mainDialog(), &w, [&w] { w.PostQuit(); });
  w.SetDocumentUi(documentUi_.get());
  context_ = std::make_unique<DialogContext>(
      DialogContext{state_.catalog, w.presenter(), *services_, state_.filterCriteria,
                    state_.findOptions, state_.autoLabel, state_.autoTypeGroup, w.findResults(),
                    *documentUi_, w.mainDialog(), &w, [this] { services_->ReleaseDrives(); }});
  DialogContext& c = *context_;
  w.SetCommandHandler(kCmdNewDisk, [&c] { RunReadDiskDialog(c); });
  w.SetCommandHandler(kCmdDelete, [&c] { RunDeleteDialog(c); });
  w.SetCommandHandler(kCmdFilter, [&c] { RunDiskFilterDialog(c); });
  w.SetCommandHandler(kCmdFind, [&c] { RunFindFilesDialog(c); });
  w.SetCommandHandler(kCmdNew, [&c] { RunNewCatalog(c); });
  w.SetCommandHandler(kCmdOpen, [&c] { RunOpenCatalog(c); });
  w.SetCommandHandler(kCmdSave, [&c] { RunSaveCatalog(c); });
  w.SetCommandHandler(kCmdSaveAs, [&c] { RunSaveCatalogAs(c); });
  w.SetCommandHandler(kCmdExit, [&c] { RunExitProgram(c); });
  w.SetCommandHandler(kCmdImport, [&c] { RunImportDescriptions(c); });
  w.SetCommandHandler(kCmdExport, [&c] { RunExportDescriptions(c); });
  w.SetCommandHandler(kCmdPrint, [&c] { RunPrint(c.catalog, c.presenter, c.owner); });
}

Application::~Application() {
  // The window (and with it every view of the catalog) before the services and the state.
  window_.reset();
}

}  // namespace torvik
