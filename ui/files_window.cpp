/*
 * Lists catalog files in top-level windows of two kinds: one window per volume, kept to at most
 * one per catalog item by a static registry, and the find-results window that FindResultsWindows
 * creates, fills and shows. FilesModel holds FileRow pointers into the catalog and feeds a
 * SplitDetailsView built into the files dialog template. Only the description column is editable,
 * and an accepted edit marks the catalog modified. A per-volume window is registered, filled in
 * one batch, shown, then has its columns laid out. An ItemGuard deletes the window when a watched
 * volume goes, and both closing and deletion remove it from the registry.
 */
#include "ui/files_window.h"

#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QShortcut>
#include <QTableView>
#include <unordered_map>

#include "catalog/stats.h"
#include "ui/codepage.h"
#include "ui/dialog_template.h"
#include "ui/item_views.h"
#include "ui/main_dialog.h"
#include "ui/resources/dialog_templates.h"
#include "ui/volume_model.h"

namespace torvik {

namespace {

// The open window of each volume. A window enters when it is made for its volume and leaves when
// it closes or is destroyed; its guard destroys it before the volume goes.
std::unordered_map<const CatalogItem*, FilesWindow*>& VolumeWindows() {
  // A function-local static, built on first use, so the registry exists before any window
  // registers.
  static std::unordered_map<const CatalogItem*, FilesWindow*> windows;
  return windows;
}

// Erases only when the entry is this very window, so a window closing late never removes a newer
// window registered for the same item. Entries are only made under a real item's address, so a
// null item finds nothing.
void Unregister(const CatalogItem* item, const FilesWindow* window) {
  auto& windows = VolumeWindows();
  const auto at = windows.find(item);
  if (at != windows.end() && at->second == window) windows.erase(at);
}

}  // namespace

// The limit counts code-page bytes, not characters; setData measures the converted text against
// it.
int FileEditLimit(int column) { return column == kFileColDescription ? 49 : 0; }

FilesModel::FilesModel(Catalog& catalog, QObject* parent)
    : QAbstractTableModel(parent), catalog_(catalog) {}

// An empty batch returns early, since beginInsertRows would be given a last row before its first.
// With 3 rows present, appending 2 announces rows 3 to 4.
void FilesModel::AppendRows(std::vector<FileRow> rows) {
  if (rows.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  endInsertRows();
}

void FilesModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void FilesModel::InvalidateAll() {
  // An empty model returns early: index(-1, …) would be invalid.
  if (rows_.empty()) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, kFileColumnCount - 1));
}

int FilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FilesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kFileColumnCount;
}

QVariant FilesModel::data(const QModelIndex& index, int role) const {
  // A row past the end gives an empty value rather than reading outside rows_.
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const FileRow& row = rows_[static_cast<std::size_t>(index.row())];
  const FileEntry& f = *row.file;
  const int column = index.column();
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    switch (column) {
      case kFileColName:
        return FromCodePage(f.name.view());
      case kFileColDescription:
        return FromCodePage(f.description.view());
      case kFileColSize:
        return QString::number(f.size);
      case kFileColAttributes:
        return FromCodePage(f.attributes.view());
      case kFileColDate:
        return DateText(f.date);
      case kFileColTime:
        return TimeText(f.time);
      case kFileColDirectory:
        return FromCodePage(f.directory.view());
      case kFileColVolume:
        return FromCodePage(row.volume->label.view());
    }
    return {};
  }
  if (role == Qt::TextAlignmentRole) {
    const bool right = column == kFileColSize || column == kFileColDate || column == kFileColTime;
    return QVariant::fromValue((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  // The size column also answers kRawRole with the size as a number instead of its text.
  if (role == kRawRole && column == kFileColSize) return static_cast<qulonglong>(f.size);
  return {};
}

QVariant FilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kFileColumnCount) return {};
  static const char* const kTitles[kFileColumnCount] = {
      "Filename:", "Description:", "Size:", "Attrib:", "Date:", "Time:", "Directory:", "Volume:"};
  if (role == Qt::DisplayRole) return QString::fromLatin1(kTitles[section]);
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue((section == kFileColDescription ? Qt::AlignLeft : Qt::AlignHCenter) |
                               Qt::AlignVCenter);
  }
  return {};
}

Qt::ItemFlags FilesModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // Editable exactly where the limit is positive, which is only the description column.
  if (FileEditLimit(index.column()) > 0) f |= Qt::ItemIsEditable;
  return f;
}

bool FilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != kFileColDescription) {
    return false;
  }
  // Text the code page cannot hold comes back empty and is refused, as is any result over 49
  // bytes; a 50-byte description leaves the model unchanged. TryAssign may still refuse it.
  const std::optional<std::string> bytes = ToCodePage(value.toString());
  if (!bytes || bytes->size() > static_cast<std::size_t>(FileEditLimit(index.column()))) {
    return false;
  }
  FileEntry& file = *rows_[static_cast<std::size_t>(index.row())].file;
  if (!file.description.TryAssign(*bytes)) return false;
  catalog_.SetModified(true);
  // The end of the edit redraws every row of this window.
  InvalidateAll();
  return true;
}

FilesWindow::FilesWindow(Catalog& catalog, Kind kind, CatalogItem* owner)
    : QWidget(nullptr, Qt::Window), catalog_(catalog), kind_(kind), owner_(owner) {
  setObjectName(QStringLiteral("FileFenster"));
  setProperty("windowClass", QStringLiteral("FileFenster"));
  // A close deletes the window, and the destructor then unregisters it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(ResourceIcon(2));
  model_ = new FilesModel(catalog, this);

  dialog_ = new QWidget(this);
  QFont font = dialog_->font();
  font.setPointSize(8);
  dialog_->setFont(font);
  const DialogTemplate& tpl = FilesDialogTemplate();
  dialog_->setObjectName(QString::number(tpl.id));
  // The factory replaces only the files container with the split view; returning null for every
  // other row lets BuildControls make that control itself.
  const auto built = BuildControls(
      dialog_, tpl, {},
      [this](const ControlTemplate& row, QWidget* parent) -> QWidget* {
        if (row.id != kIdFilesContainer) return nullptr;
        auto* selection = new QItemSelectionModel(model_, this);
        using L = ColumnLayout;
        // The left pane shows the columns up to the description, split at 260 pixels; the column
        // layouts are listed in FileColumn order.
        view_ = new SplitDetailsView(model_, selection, kFileColDescription, 260, FileEditLimit,
                                     {{L::kNames, 12},
                                      {L::kFreeText, 30},
                                      {L::kDigits, 10},
                                      {L::kNames, 4},
                                      {L::kDate},
                                      {L::kTime},
                                      {L::kNames, 19},
                                      {L::kNames, 11}},
                                     parent);
        return view_;
      },
      kPixelDialogUnits);
  // These anchors are what Layout places on each resize.
  anchors_ = PixelAnchors(built, kPixelDialogUnits);
  for (const AcceleratorRow& accel : FilesAcceleratorTable()) {
    auto* shortcut = new QShortcut(QKeySequence(accel.key), this);
    const int command = accel.command;
    // Each accelerator is routed to OnCommand with its command id.
    connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
  }
  resize(560, 360);
}

// When closeEvent or DestroyFilesWindow has already cleared owner_, this Unregister finds nothing
// to erase.
FilesWindow::~FilesWindow() { Unregister(owner_, this); }

FilesWindow* FilesWindow::Of(const CatalogItem& item) {
  const auto& windows = VolumeWindows();
  const auto at = windows.find(&item);
  return at == windows.end() ? nullptr : at->second;
}

FilesWindow* FilesWindow::CreateFilesWindow(Catalog& catalog, CatalogItem& item) {
  auto* window = new FilesWindow(catalog, Kind::kVolume, &item);
  window->setWindowTitle(FromCodePage("Volume: " + item.volume.label.str()));
  // The guard belongs to the window and is destroyed with it, so its callback cannot outlive the
  // window.
  window->guard_ = std::make_unique<ItemGuard>(catalog, [window] { window->DestroyFilesWindow(); });
  window->guard_->Watch(item);
  VolumeWindows()[&item] = window;
  window->SetHeader(SizeText(item.volume.files), SizeText(item.volume.used),
                    SizeText(item.volume.free));
  std::vector<FileRow> rows;
  rows.reserve(item.volume.fileList.size());
  // Rows point into the volume's own file list; this window's item is the owner of each row.
  for (FileEntry& file : item.volume.fileList) rows.push_back({&file, &item.volume, &item});
  window->AppendRows(std::move(rows));
  window->show();
  // Columns are laid out once, after the window is shown and filled.
  window->InvalidateColumns();
  return window;
}

FilesWindow* FilesWindow::OpenFilesWindow(Catalog& catalog, CatalogItem* item) {
  if (item == nullptr) return nullptr;
  if (FilesWindow* open = Of(*item)) {
    // Clears minimized and maximized before showing, so a reopened window returns to its normal
    // size.
    open->setWindowState(open->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    open->show();
    open->raise();
    open->activateWindow();
    return open;
  }
  return CreateFilesWindow(catalog, *item);
}

void FilesWindow::AppendRows(std::vector<FileRow> rows) { model_->AppendRows(std::move(rows)); }

void FilesWindow::SetHeader(std::string_view files, std::string_view used, std::string_view free) {
  const std::pair<int, std::string_view> fields[] = {
      {kIdFilesCount, files}, {kIdFilesUsed, used}, {kIdFilesFree, free}};
  for (const auto& [id, text] : fields) {
    // An id the dialog lacks gives no label and is skipped.
    if (auto* label = Control<QLabel>(dialog_, id)) label->setText(FromCodePage(text));
  }
}

void FilesWindow::LabelChanged() {
  // A find-results window has no owner and keeps its title, but its Volume column is still
  // redrawn.
  if (owner_ != nullptr) {
    setWindowTitle(FromCodePage("Volume: " + owner_->volume.label.str()));
  }
  model_->InvalidateAll();
}

void FilesWindow::InvalidateColumns() {
  ++layoutPasses_;
  view_->InvalidateColumns();
}

void FilesWindow::OnCommand(int id) {
  // Only the close command is handled; any other id is ignored.
  if (id == kCmdCloseFilesWindow) close();
}

void FilesWindow::DestroyFilesWindow() {
  // The volume goes right after this call: nothing may draw its rows any more.
  Unregister(owner_, this);
  owner_ = nullptr;
  // Unregistered and owner_ cleared first, so the destructor's Unregister is a no-op; the caller
  // must not touch the window after this call.
  delete this;
}

void FilesWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout(width(), height());
}

void FilesWindow::Layout(int cx, int cy) {
  // The dialog reaches 5 pixels past every edge, and its height h is the base that offsets from
  // the bottom are measured from. With cy = 360, h = 370, and the files container (bottom offset
  // 38, height 319) gets top 370 - 38 - 319 = 13. Negative sizes become 0.
  dialog_->setGeometry(-5, -5, cx + 10, cy + 10);
  const int h = cy + 10;
  auto place = [h](QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(x, h - y - std::max(0, height), std::max(0, width), std::max(0, height));
  };
  for (const PixelAnchor& a : anchors_) {
    // A control's id is read back from the object name BuildControls gave it.
    const int id = a.widget->objectName().toInt();
    if (id == kIdContainerFrame) {
      place(a.widget, 7, 35, cx - 7, cy - 28);
    } else if (id == kIdFilesContainer) {
      place(a.widget, 10, 38, cx - 13, cy - 41);
      a.widget->show();
    } else {
      // Every other control keeps its template size and its distance from the bottom edge.
      a.widget->setGeometry(FittingRect(a.widget, QRect(a.x, h - a.y - a.cy, a.cx, a.cy)));
    }
  }
}

void FilesWindow::closeEvent(QCloseEvent* event) {
  // The registry is cleared before the signal; the window is then deleted because of
  // WA_DeleteOnClose.
  Unregister(owner_, this);
  owner_ = nullptr;
  emit closedByUser();
  event->accept();
}

FindResultsWindows::FindResultsWindows(Catalog& catalog) : catalog_(catalog) {}

FindResultsWindows::~FindResultsWindows() { DestroyResultsWindow(); }

void FindResultsWindows::Forget() {
  // Only drops the pointer and guard: the window deletes itself after a user close.
  window_ = nullptr;
  guard_.reset();
}

void FindResultsWindows::DestroyResultsWindow() {
  FilesWindow* window = window_;
  // window_ is cleared before the delete, so nothing reached from the deletion finds a window
  // being destroyed.
  window_ = nullptr;
  delete window;  // a deletion is no close by the user: nothing is signalled
  guard_.reset();
}

void FindResultsWindows::CreateResultsWindow(std::string_view title) {
  // A new search replaces any earlier window outright.
  DestroyResultsWindow();
  auto* window = new FilesWindow(catalog_, FilesWindow::Kind::kFindResults, nullptr);
  window->setWindowTitle(FromCodePage(title));
  // A late close of a window already replaced must not forget its successor.
  QObject::connect(window, &FilesWindow::closedByUser, window, [this, window] {
    if (window_ == window) Forget();
  });
  window_ = window;
  // The guard starts with nothing watched; AppendRows adds each hit's volume.
  guard_ = std::make_unique<ItemGuard>(catalog_, [this] { DestroyResultsWindow(); });
}

void FindResultsWindows::AppendRows(std::vector<FindHit> hits) {
  // Without a window the hits are dropped.
  if (window_ == nullptr) return;
  if (guard_) {
    // Each hit's item is watched, so removing a volume with a listed file destroys the whole
    // results window.
    for (const FindHit& hit : hits) guard_->Watch(*hit.item);
  }
  std::vector<FileRow> rows;
  rows.reserve(hits.size());
  // Find-result rows have no owning window item.
  for (const FindHit& hit : hits) rows.push_back({hit.file, &hit.item->volume, nullptr});
  window_->AppendRows(std::move(rows));
}

void FindResultsWindows::ShowResultsWindow(std::string_view filesText, std::string_view usedText,
                                           std::string_view freeText) {
  if (window_ == nullptr) return;
  // Header first, then shown, laid out and redrawn once after the last batch.
  window_->SetHeader(filesText, usedText, freeText);
  window_->show();
  window_->InvalidateColumns();
  window_->model()->InvalidateAll();
}

}  // namespace torvik
