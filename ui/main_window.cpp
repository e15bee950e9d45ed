#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "catalog/volume_order.h"
#include "storage/description_io.h"
#include "ui/codepage.h"
#include "ui/dialog_template.h"
#include "ui/main_dialog.h"
#include "ui/resources/dialog_templates.h"
#include "ui/resources/menus.h"
#include "ui/volume_container.h"
#include "ui/volume_model.h"

namespace torvik {

MainClient::MainClient(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Hauptfenster"));
}

void MainClient::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (dialog_ == nullptr) return;
  const int cx = width();
  const int cy = height();
  // The dialog's own border lies outside the client on every side.
  dialog_->setGeometry(-5, -5, cx + 10, cy + 10);
  dialog_->show();
  dialog_->LayoutMainDialog(cx, cy);
}

MainWindow::MainWindow(AppState& state, SystemServices* services, QWidget* parent)
    : QMainWindow(parent), state_(state), services_(services), findResults_(state.catalog) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Torvik"));
  setWindowIcon(ResourceIcon(1));
  setAcceptDrops(true);
  BuildMenuBar(menuBar(), MainMenuTable());
  connect(menuBar(), &QMenuBar::triggered, this, [this](QAction* action) {
    if (action->data().isValid()) DispatchCommand(action->data().toInt());
  });

  client_ = new MainClient(this);
  setCentralWidget(client_);
  dialog_ = new MainDialog(state.catalog, presenter_, services, client_);
  client_->SetDialog(dialog_);
  presenter_.SetOwner(dialog_);
  dialog_->onCommand = [this](int id) { DispatchCommand(id); };
  dialog_->onPopupCommand = [this](int id) { DispatchCommand(id); };
  dialog_->container()->onEnter = [this](CatalogItem& item) {
    FilesWindow::OpenFilesWindow(state_.catalog, &item);
  };
  dialog_->container()->model()->onLabelChanged = [](CatalogItem& item) {
    if (auto* window = dynamic_cast<FilesWindow*>(item.filesWindow)) window->LabelChanged();
  };
  resize(720, 520);
}

MainWindow::~MainWindow() {
  findResults_.DestroyResultsWindow();
  delete client_;
  client_ = nullptr;
  dialog_ = nullptr;
}

void MainWindow::SetCommandHandler(int id, CommandHandler handler) {
  if (handler) {
    handlers_[id] = std::move(handler);
  } else {
    handlers_.erase(id);
  }
}

void MainWindow::DispatchCommand(int id) {
  if (const auto it = handlers_.find(id); it != handlers_.end()) {
    // A copy: the handler may replace itself.
    CommandHandler handler = it->second;
    if (id == kCmdDelete && state_.catalog.stats().disksTagged <= 0) return;
    handler();
    return;
  }
  DocumentContext doc = Doc();
  Catalog& catalog = state_.catalog;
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
    case kCmdImport:
      ImportDescriptions(catalog, presenter_, DocUi());
      break;
    case kCmdExport:
      ExportDescriptions(catalog, presenter_, DocUi());
      break;
    case kCmdExit:
      ExitProgram(doc);
      break;
    case kCmdFiles:
      FilesWindow::OpenFilesWindow(catalog, catalog.currentItem());
      break;
    case kCmdTagAll:
      TagAll(true);
      break;
    case kCmdUntagAll:
      TagAll(false);
      break;
    case kCmdAutoTypeGroup:
      ToggleAutoTypeGroup();
      break;
    case kCmdProductInfo:
      ShowAbout();
      break;
    case kCmdViewIcon:
    case kCmdViewName:
    case kCmdViewText:
    case kCmdViewDetail:
      dialog_->container()->SetView(id);
      break;
    case kCmdReverseSort:
      ReverseSort(catalog);
      break;
    default:
      // Sort keys 1221..1228; every other id (the help items, the dialogs of the catalog and
      // volume commands while none is installed) does nothing.
      SortByCommand(catalog, id);
      break;
  }
}

void MainWindow::TagAll(bool tag) {
  presenter_.ShowBusy(tag ? kTagAllText : kUntagAllText);
  if (tag) {
    state_.catalog.TagAll();
  } else {
    state_.catalog.UntagAll();
  }
  dialog_->container()->FlushSelection();
  presenter_.HideBusy();
}

void MainWindow::ToggleAutoTypeGroup() {
  state_.autoTypeGroup = !state_.autoTypeGroup;
  if (auto* item = menuBar()->findChild<QAction*>(QString::number(kCmdAutoTypeGroup))) {
    item->setCheckable(state_.autoTypeGroup);
    item->setChecked(state_.autoTypeGroup);
  }
}

QDialog* MainWindow::BuildAboutBox() { return new TemplateDialog(AboutTemplate(), client_); }

void MainWindow::ShowAbout() {
  std::unique_ptr<QDialog> about(BuildAboutBox());
  if (aboutRunner_) {
    aboutRunner_(*about);
  } else {
    about->exec();
  }
}

std::optional<std::string> MainWindow::ChooseFile(bool save, std::string_view pattern,
                                                  std::string_view title) {
  if (fileChooser_) return fileChooser_(save, pattern, title);
  const QString filter = pattern == "*" ? QString() : FromCodePage(pattern);
  const QString caption = FromCodePage(title);
  const QString path = save ? QFileDialog::getSaveFileName(dialog_, caption, QString(), filter)
                            : QFileDialog::getOpenFileName(dialog_, caption, QString(), filter);
  if (path.isEmpty()) return std::nullopt;
  return QFile::encodeName(path).toStdString();
}

std::optional<std::string> MainWindow::ChooseOpenFile(std::string_view pattern,
                                                      std::string_view title) {
  return ChooseFile(false, pattern, title);
}

std::optional<std::string> MainWindow::ChooseSaveFile(std::string_view pattern,
                                                      std::string_view title) {
  return ChooseFile(true, pattern, title);
}

void MainWindow::SetWindowTitle(std::string_view title) { setWindowTitle(FromCodePage(title)); }

void MainWindow::PostQuit() {
  quitPosted_ = true;
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                            Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window stays unless Exit ends the program.
  event->ignore();
  DispatchCommand(kCmdExit);
}

std::vector<std::string> MainWindow::DroppedPaths(const QMimeData& data) {
  std::vector<std::string> paths;
  if (!data.hasUrls()) return paths;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (dropHandler_ && !DroppedPaths(*event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (dropHandler_ && !DroppedPaths(*event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = DroppedPaths(*event->mimeData());
  if (!dropHandler_ || paths.empty()) return;
  event->acceptProposedAction();
  // The batch runs modal dialogs; the program that dragged waits for nothing of that.
  QMetaObject::invokeMethod(
      this, [this, paths = std::move(paths)] { dropHandler_(paths); }, Qt::QueuedConnection);
}

}  // namespace torvik
