#include "ui/application.h"

#include <QCoreApplication>
#include <QThread>

#include "acquisition/fat_services.h"
#include "storage/description_io.h"
#include "storage/document_commands.h"
#include "storage/input_file.h"
#include "ui/commands.h"
#include "ui/debug_log.h"
#include "ui/dialog_template.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/document_ui.h"
#include "ui/dialogs/read_images_dialog.h"
#include "ui/main_dialog.h"
#include "ui/main_window.h"
#include "ui/print/print_preview.h"
#include "ui/volume_container.h"

namespace torvik {

Application::Application(SystemServices* drives) : ownDrives_(std::make_unique<FatServices>()) {
  InstallMediaLog();
  drives_ = drives != nullptr ? drives : ownDrives_.get();
  window_ = std::make_unique<MainWindow>(state_, drives_);
  MainWindow& w = *window_;
  documentUi_ = std::make_unique<QtDocumentUi>(w.mainDialog(), &w, [this] { Quit(); });
  context_ = std::make_unique<DialogContext>(
      DialogContext{state_.catalog, w.presenter(), *drives_, state_.filterCriteria,
                    state_.findOptions, state_.autoLabel, state_.autoTypeGroup, w.findResults(),
                    w.mainDialog(), &w, [this] { ownDrives_->ReleaseDrives(); }});
  // The window is the context: it goes before the application's state does.
  QObject::connect(&w, &MainWindow::commandIssued, &w, [this](int id) { DispatchCommand(id); });
  QObject::connect(&w, &MainWindow::filesDropped, &w,
                   [this](const std::vector<std::string>& paths) {
                     RunReadImages(*context_, *ownDrives_, paths);
                   });
}

namespace {

bool IsCatalogFile(const std::string& path) {
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".cat") == 0) return true;
  // Through the program's input opener: a FIFO or a device named on the command line must not
  // hold up the start.
  InputFile in(path);
  char magic[4] = {};
  std::size_t got = 0;
  while (in.IsOpen() && got < sizeof magic) {
    const std::size_t n = in.Read(magic + got, sizeof magic - got);
    if (n == 0) break;
    got += n;
  }
  return got == sizeof magic && std::string_view(magic, 4) == "CaT ";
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
  if (!images.empty()) RunReadImages(*context_, *ownDrives_, images);
}

Application::~Application() {
  // The window (and with it every view of the catalog) before the drives and the state.
  window_.reset();
}

void Application::Quit() {
  // The message loop ends once this command has returned; main() then takes the windows down
  // and returns 0. exit(), not quit(): quit() would first offer every window a close, and
  // closing the main window is Exit again.
  quitPosted_ = true;
  // Outside a running loop (a test driving the window) there is nothing to end, and exit() would
  // make every later modal loop return at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void Application::ShowAbout() {
  std::unique_ptr<TemplateDialog> about(window_->BuildAboutBox());
  ExecDialog(*about);
}

void Application::DispatchCommand(int id) {
  MainWindow& w = *window_;
  Catalog& catalog = state_.catalog;
  DialogContext& c = *context_;
  DocumentContext doc{catalog, w.presenter(), *documentUi_};
  switch (id) {
    case kCmdNew:
      NewCatalog(doc);
      break;
    case kCmdOpen:
      OpenCatalog(doc);
      break;
    case kCmdSave:
      SaveCatalog(doc);
      break;
    case kCmdSaveAs:
      SaveCatalogAs(doc);
      break;
    case kCmdExit:
      ExitProgram(doc);
      break;
    case kCmdImport:
      ImportDescriptions(catalog, w.presenter(), *documentUi_);
      break;
    case kCmdExport:
      ExportDescriptions(catalog, w.presenter(), *documentUi_);
      break;
    case kCmdPrint:
      RunPrint(catalog, w.presenter(), w.mainDialog());
      break;
    case kCmdReadImages:
      RunReadImages(c, *ownDrives_, {});
      break;
    case kCmdNewDisk:
      RunReadDiskDialog(c);
      break;
    case kCmdDelete:
      RunDeleteDialog(c);
      break;
    case kCmdFilter:
      RunDiskFilterDialog(c);
      break;
    case kCmdFind:
      RunFindFilesDialog(c);
      break;
    case kCmdFiles:
      FilesWindow::OpenFilesWindow(catalog, catalog.currentItem());
      break;
    case kCmdTagAll:
      w.TagAll(true);
      break;
    case kCmdUntagAll:
      w.TagAll(false);
      break;
    case kCmdAutoTypeGroup:
      w.ToggleAutoTypeGroup();
      break;
    case kCmdProductInfo:
      ShowAbout();
      break;
    case kCmdViewIcon:
    case kCmdViewName:
    case kCmdViewText:
    case kCmdViewDetail:
      w.mainDialog()->container()->SetView(id);
      break;
    case kCmdReverseSort:
      catalog.ReverseOrder();
      break;
    default:
      // The sort keys; every other id (the help items among them) does nothing.
      if (const SortKey key = SortKeyOfCommand(id); key != kSortNone) catalog.SortBy(key);
      break;
  }
}

}  // namespace torvik
