#include "ui/application.h"

#include <fstream>

#include "acquisition/fat_services.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/document_ui.h"
#include "ui/dialogs/read_images_dialog.h"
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
  FatServices& drives = *services_;
  w.SetCommandHandler(kCmdReadImages, [&c, &drives] { RunReadImages(c, drives, {}); });
  w.SetDropHandler(
      [&c, &drives](const std::vector<std::string>& paths) { RunReadImages(c, drives, paths); });
}

namespace {

bool IsCatalogFile(const std::string& path) {
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".cat") == 0) return true;
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && std::string_view(magic, 4) == "CaT ";
}

// The document commands' file dialog, answered once with a path given on the command line.
class GivenPathUi : public DocumentUi {
 public:
  GivenPathUi(DocumentUi& ui, std::string path) : ui_(ui), path_(std::move(path)) {}
  std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view) override {
    return path_;
  }
  std::optional<std::string> ChooseSaveFile(std::string_view pattern,
                                            std::string_view title) override {
    return ui_.ChooseSaveFile(pattern, title);
  }
  void SetWindowTitle(std::string_view title) override { ui_.SetWindowTitle(title); }
  void PostQuit() override { ui_.PostQuit(); }

 private:
  DocumentUi& ui_;
  std::string path_;
};

}  // namespace

void Application::OpenArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> images;
  bool opened = false;
  for (const std::string& argument : arguments) {
    if (!opened && IsCatalogFile(argument)) {
      opened = true;
      GivenPathUi given(*documentUi_, argument);
      DocumentContext doc{state_.catalog, window_->presenter(), given};
      OpenCatalog(doc);
    } else {
      images.push_back(argument);
    }
  }
  if (!images.empty()) RunReadImages(*context_, *services_, images);
}

Application::~Application() {
  // The window (and with it every view of the catalog) before the services and the state.
  window_.reset();
}

}  // namespace torvik
