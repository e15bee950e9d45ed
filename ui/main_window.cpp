/*
 * Builds the main window around a client widget that keeps the main dialog stretched over itself,
 * and turns every user action into one signal. Menu actions, toolbar and popup commands from the
 * dialog, and the window's close all leave as commandIssued. Volumes entered in the container open
 * a files window, and label changes reach that volume's open files window. Dropped local files go
 * out as filesDropped once the drop itself has finished. The catalog in AppState is shared by the
 * dialog, the find results and the files windows.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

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
  // Resizes that come before SetDialog have nothing to place.
  if (dialog_ == nullptr) return;
  const int cx = width();
  const int cy = height();
  // The dialog's own border lies outside the client on every side.
  dialog_->setGeometry(-5, -5, cx + 10, cy + 10);
  dialog_->show();
  // Layout runs after setGeometry because LayoutMainDialog counts places from the dialog's bottom
  // edge through height(), which must already be cy + 10.
  dialog_->LayoutMainDialog(cx, cy);
}

MainWindow::MainWindow(AppState& state, SystemServices* services, QWidget* parent)
    : QMainWindow(parent), state_(state), findResults_(state.catalog) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Torvik"));
  setWindowIcon(ResourceIcon(1));
  setAcceptDrops(true);
  BuildMenuBar(menuBar(), MainMenuTable());
  // Only actions carrying a command id in their data are issued; actions without data do nothing
  // here.
  connect(menuBar(), &QMenuBar::triggered, this, [this](QAction* action) {
    if (action->data().isValid()) Issue(action->data().toInt());
  });

  client_ = new MainClient(this);
  setCentralWidget(client_);
  dialog_ = new MainDialog(state.catalog, presenter_, services, client_);
  client_->SetDialog(dialog_);
  presenter_.SetOwner(dialog_);
  connect(dialog_, &MainDialog::commandIssued, this, &MainWindow::Issue);
  connect(dialog_->container(), &VolumeContainer::volumeEntered, this,
          [this](CatalogItem& item) { FilesWindow::OpenFilesWindow(state_.catalog, &item); });
  connect(dialog_->container()->model(), &VolumeModel::labelChanged, this, [](CatalogItem& item) {
    if (FilesWindow* window = FilesWindow::Of(item)) window->LabelChanged();
  });
  // The client's minimum comes from the dialog's layout, so the window cannot shrink below it.
  client_->setMinimumSize(dialog_->MinimumClientSize());
  // The default size, but never more than the screen holds (a large scale factor makes the
  // default larger than some screens).
  QSize size(720, 520);
  if (const QScreen* screen = this->screen()) {
    const QSize room = screen->availableGeometry().size();
    // Example: on an 800 by 500 available area the bound is 720 by 450, so the default 720 by 520
    // becomes 720 by 450.
    size = size.boundedTo(QSize(room.width() * 9 / 10, room.height() * 9 / 10));
  }
  // The window's minimum size hint wins over the screen bound, so the window never starts smaller
  // than its layout allows.
  resize(size.expandedTo(minimumSizeHint()));
}

MainWindow::~MainWindow() {
  // The find-results window goes first, before the client and the dialog that show the same
  // catalog are deleted.
  findResults_.DestroyResultsWindow();
  // Deleting the client also deletes the dialog, its child; both pointers are cleared so nothing
  // later reaches them.
  delete client_;
  client_ = nullptr;
  dialog_ = nullptr;
}

void MainWindow::Issue(int id) { emit commandIssued(id); }

void MainWindow::TagAll(bool tag) {
  presenter_.ShowBusy(tag ? kTagAllText : kUntagAllText);
  if (tag) {
    state_.catalog.TagAll();
  } else {
    state_.catalog.UntagAll();
  }
  // The volume view's selection is brought in line with the catalog's new tags before the busy
  // indicator goes away.
  dialog_->container()->FlushSelection();
  presenter_.HideBusy();
}

void MainWindow::ToggleAutoTypeGroup() {
  state_.autoTypeGroup = !state_.autoTypeGroup;
  if (auto* item = menuBar()->findChild<QAction*>(QString::number(kCmdAutoTypeGroup))) {
    // The item is checkable only while the option is on, so it shows a check mark only then.
    item->setCheckable(state_.autoTypeGroup);
    item->setChecked(state_.autoTypeGroup);
  }
}

TemplateDialog* MainWindow::BuildAboutBox() { return new TemplateDialog(AboutTemplate(), client_); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing is Exit: the program ends when Exit ends the message loop, and the window stays
  // when the user cancels.
  event->ignore();
  Issue(kCmdExit);
}

std::vector<std::string> MainWindow::DroppedPaths(const QMimeData& data) {
  std::vector<std::string> paths;
  if (!data.hasUrls()) return paths;
  for (const QUrl& url : data.urls()) {
    // URLs that are not local files are skipped, so a drop of only remote links gives no paths.
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only if it carries at least one local path; dragMoveEvent repeats the test
  // for each move.
  if (!DroppedPaths(*event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedPaths(*event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = DroppedPaths(*event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  // The batch runs modal dialogs; the program that dragged waits for nothing of that.
  QMetaObject::invokeMethod(
      this, [this, paths = std::move(paths)] { emit filesDropped(paths); }, Qt::QueuedConnection);
}

}  // namespace torvik
