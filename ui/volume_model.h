#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QValidator>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/presenter.h"

namespace torvik {

class SystemServices;

// The columns of the volume container's details view, in order.
enum VolumeColumn : int {
  kColVolume = 0,
  kColDescription,
  kColType,
  kColGroup,
  kColUsed,
  kColFree,
  kColFiles,
  kColDate,
  kColFloppy,
  kVolumeColumnCount
};

// The longest text, in bytes, an in-place edit of the column may leave; 0 for a column that cannot
// be edited. The label keeps to the 11 characters of a FAT label; description, type and group keep
// to what the catalog file's older readers accept, which is less than their fields hold.
int VolumeEditLimit(int column);
// The validator of an in-place editor of the column: a label editor refuses, as it is typed,
// whatever the diskette's label could not hold; the other columns take what the catalog holds.
QValidator* VolumeEditValidator(int column, int limit, QObject* parent);

// A date or time the way the views show them: the user's short format, or the plain numbers when
// the record holds no valid date.
QString DateText(const CatalogDate& date);
QString TimeText(const CatalogTime& time);

inline constexpr int kItemRole = Qt::UserRole + 1;  // the CatalogItem* of a row
inline constexpr int kRawRole = Qt::UserRole + 2;   // numbers and the date as numbers

// One model over the catalog's items, in the catalog's order, hidden ones included; it is the
// catalog's observer and the only way the views learn of changes. Edits go through setData, which
// applies the byte limits and marks the catalog modified; a label edit is finished by the
// acquisition logic (the diskette is asked for) once the editor has closed.
class VolumeModel : public QAbstractTableModel, public CatalogObserver {
  Q_OBJECT
 public:
  VolumeModel(Catalog& catalog, Presenter& presenter, SystemServices* services,
              QObject* parent = nullptr);
  ~VolumeModel() override;

  Catalog& catalog() const { return catalog_; }
  CatalogItem* ItemAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Whether the views were last told of any hidden item (at the end of a bulk change, or at a
  // repaint that found the hidden set changed).
  bool hidesAny() const { return hiddenCount_ > 0; }
  // Whether the item of a row is hidden as the views were told: the flags are kept by row, so
  // that filtering the rows reads no item.
  bool RowHidden(int row) const;

  // While a label change waits for its diskette, no other label edit is taken.
  bool labelEditPending() const { return labelEditPending_; }
  // Runs the end of a pending label change now (the view posts it after the editor closed).
  void FinishPendingLabelEdit();
  // The end of every in-place edit, taken or not: an edit of the type or the group adds the
  // volume's type or group, as it now stands, to its list of names.
  void EditEnded(const QModelIndex& index);

  // CatalogObserver.
  void ItemAppended(CatalogItem& item, std::size_t row) override;
  void ItemAboutToBeRemoved(CatalogItem& item, std::size_t row) override;
  void ItemRemoved(std::size_t row) override;
  void OrderAboutToChange() override;
  void OrderChanged() override;
  void Repaint() override;
  void ItemChanged(CatalogItem& item) override;
  void TaggedChanged(CatalogItem& item) override;
  void BulkChangeBegin() override;
  void BulkChangeEnd() override;

 signals:
  // What the views must mirror outside a row insert or removal.
  void hiddenChanged();                     // hidden flags may have changed
  void taggedByCatalog(CatalogItem& item);  // the catalog (not the view) tagged or untagged
  void labelChanged(CatalogItem& item);     // a label was written or restored
  void structureChanging(bool begins);      // true before, false after any change of rows,
                                            // order or reset

 private:
  Catalog& catalog_;
  Presenter& presenter_;
  SystemServices* services_;
  QIcon icon35_;
  QIcon icon525_;
  int bulkDepth_ = 0;
  // The rows the views know of: the catalog appends before it tells, so between a begin and an
  // end of an insertion or removal the model must still answer the old count.
  int rows_ = 0;
  bool labelEditPending_ = false;
  CatalogItem* labelItem_ = nullptr;
  FixedText<11> savedLabel_;
  std::vector<const CatalogItem*> pendingItems_;  // items of the persistent indexes during a sort
  // The hidden flags as the views last saw them, by row (empty while none is hidden), and how
  // many are set. Kept through inserts, removals and sorts so that they stay the rows' own.
  std::vector<char> hiddenRows_;
  std::size_t hiddenCount_ = 0;
  // The views were reset and the event loop has not run since: they have painted nothing and
  // hold no state worth carrying over, so what follows at once (a load's repaint and sort) can
  // be folded into that reset.
  bool resetFresh_ = false;
  bool sortAsReset_ = false;  // the sort under way is shown as a reset
  bool HiddenSetChanged();
  // Takes the hidden flags of every row as they are now.
  void TakeHiddenRows(std::vector<char> rows, std::size_t count);
  std::size_t HiddenRowsNow(std::vector<char>& rows) const;
  void MarkResetFresh();
};

// Leaves hidden items out of every view; nothing else (the order is the catalog's).
class HiddenFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // One layout change for the whole new set of rows: filtering anew range by range told the views
  // of every range on its own, and each told its header, which was slower the more rows it held.
  void Refresh() { invalidate(); }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

}  // namespace torvik
