#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/file_search.h"
#include "catalog/item_guard.h"
#include "ui/dialog_template.h"

namespace torvik {

class SplitDetailsView;

// A row of a files window: the catalog's own records, never copies.
struct FileRow {
  FileEntry* file;
  const VolumeEntry* volume;  // whose label the "Volume:" column shows
  CatalogItem* owner;         // the volume whose window this is; null in the find results
};

enum FileColumn : int {
  kFileColName = 0,
  kFileColDescription,
  kFileColSize,
  kFileColAttributes,
  kFileColDate,
  kFileColTime,
  kFileColDirectory,
  kFileColVolume,
  kFileColumnCount
};

// 49 for the description, 0 (not editable) for every other column.
int FileEditLimit(int column);

// The rows of one files window, in the order they were appended (nothing sorts them).
class FilesModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit FilesModel(Catalog& catalog, QObject* parent = nullptr);

  // Appends in one batch: one insertion for all of them.
  void AppendRows(std::vector<FileRow> rows);
  void Clear();
  const std::vector<FileRow>& rows() const { return rows_; }
  // Every row drawn anew (a description or label changed).
  void InvalidateAll();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  Catalog& catalog_;
  std::vector<FileRow> rows_;
};

// A top-level window of class "FileFenster" listing files: the per-volume kind (at most one per
// item, found with Of) or the find-results kind. Esc and the frame's Close close it; a per-volume
// window is destroyed by its guard when its volume is removed or the catalog goes.
class FilesWindow : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { kVolume, kFindResults };

  FilesWindow(Catalog& catalog, Kind kind, CatalogItem* owner);
  ~FilesWindow() override;

  // Creates, fills and shows the window of an item that has none, and records it in the item.
  static FilesWindow* CreateFilesWindow(Catalog& catalog, CatalogItem& item);
  // The item's window restored and activated, or a new one: never a second window.
  static FilesWindow* OpenFilesWindow(Catalog& catalog, CatalogItem* item);
  // The item's open window, or null.
  static FilesWindow* Of(const CatalogItem& item);

  Kind kind() const { return kind_; }
  CatalogItem* owner() const { return owner_; }
  FilesModel* model() const { return model_; }
  SplitDetailsView* view() const { return view_; }
  QWidget* filesDialog() const { return dialog_; }
  // Times the columns were laid out (once per filling).
  int layoutPasses() const { return layoutPasses_; }

  void AppendRows(std::vector<FileRow> rows);
  // The header fields 2402, 2403, 2404 (texts already formatted).
  void SetHeader(std::string_view files, std::string_view used, std::string_view free);
  // After the volume's label changed: title and every row's "Volume:" column.
  void LabelChanged();
  // Lays the rows out and draws them once, after the last batch.
  void InvalidateColumns();
  // Accelerator commands; 2405 (Esc) closes the window.
  void OnCommand(int id);

  // Destroys the window at once: its volume goes right after.
  void DestroyFilesWindow();

 signals:
  // The user closed the window (Esc, Close); it goes right after.
  void closedByUser();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Layout(int cx, int cy);

  Catalog& catalog_;
  Kind kind_;
  CatalogItem* owner_;
  FilesModel* model_;
  QWidget* dialog_;
  SplitDetailsView* view_ = nullptr;
  int layoutPasses_ = 0;
  std::vector<PixelAnchor> anchors_;
  std::unique_ptr<ItemGuard> guard_;  // for the per-volume kind
};

// The application's single find-results window, as the search drives it: the window, and the
// guard that closes it before any of its rows' volumes go.
class FindResultsWindows : public FindResultsUi {
 public:
  explicit FindResultsWindows(Catalog& catalog);
  ~FindResultsWindows() override;

  FilesWindow* window() const { return window_; }

  void DestroyResultsWindow() override;
  void CreateResultsWindow(std::string_view title) override;
  void AppendRows(std::vector<FindHit> rows) override;
  void ShowResultsWindow(std::string_view filesText, std::string_view usedText,
                         std::string_view freeText) override;

 private:
  void Forget();

  Catalog& catalog_;
  QPointer<FilesWindow> window_;
  std::unique_ptr<ItemGuard> guard_;
};

}  // namespace torvik
