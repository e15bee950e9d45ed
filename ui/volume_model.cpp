#include "ui/volume_model.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QTime>
#include <algorithm>

#include "acquisition/volume_label.h"
#include "ui/codepage.h"
#include "ui/dialog_template.h"

namespace torvik {

int VolumeEditLimit(int column) {
  switch (column) {
    case kColVolume:
      return 11;
    case kColDescription:
      return 49;
    case kColType:
    case kColGroup:
      return 7;
    default:
      return 0;
  }
}

QValidator* VolumeEditValidator(int column, int limit, QObject* parent) {
  if (column == kColVolume) return new LabelValidator(parent);
  return new CodePageValidator(limit, parent);
}

QString DateText(const CatalogDate& date) {
  const QDate d(date.year, date.month, date.day);
  if (d.isValid()) return QLocale().toString(d, QLocale::ShortFormat);
  return QStringLiteral("%1.%2.%3")
      .arg(date.day, 2, 10, QLatin1Char('0'))
      .arg(date.month, 2, 10, QLatin1Char('0'))
      .arg(date.year, 4, 10, QLatin1Char('0'));
}

QString TimeText(const CatalogTime& time) {
  const QTime t(time.hours, time.minutes, time.seconds);
  if (t.isValid()) return t.toString(QStringLiteral("HH:mm:ss"));
  return QStringLiteral("%1:%2:%3")
      .arg(time.hours, 2, 10, QLatin1Char('0'))
      .arg(time.minutes, 2, 10, QLatin1Char('0'))
      .arg(time.seconds, 2, 10, QLatin1Char('0'));
}

VolumeModel::VolumeModel(Catalog& catalog, Presenter& presenter, SystemServices* services,
                         QObject* parent)
    : QAbstractTableModel(parent),
      catalog_(catalog),
      presenter_(presenter),
      services_(services),
      icon35_(ResourceIcon(kIcon35)),
      icon525_(ResourceIcon(kIcon525)) {
  rows_ = static_cast<int>(catalog_.size());
  catalog_.AddObserver(this);
}

VolumeModel::~VolumeModel() { catalog_.RemoveObserver(this); }

CatalogItem* VolumeModel::ItemAt(int row) const {
  if (row < 0 || row >= rows_ || static_cast<std::size_t>(row) >= catalog_.size()) return nullptr;
  return catalog_.items()[static_cast<std::size_t>(row)].get();
}

int VolumeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int VolumeModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kVolumeColumnCount;
}

QVariant VolumeModel::data(const QModelIndex& index, int role) const {
  const CatalogItem* item = ItemAt(index.row());
  if (item == nullptr) return {};
  const VolumeEntry& v = item->volume;
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      switch (column) {
        case kColVolume:
          return FromCodePage(v.label.view());
        case kColDescription:
          return FromCodePage(v.description.view());
        case kColType:
          return FromCodePage(v.type.view());
        case kColGroup:
          return FromCodePage(v.group.view());
        case kColUsed:
          return QString::number(item->volume.used);
        case kColFree:
          return QString::number(item->volume.free);
        case kColFiles:
          return QString::number(item->volume.files);
        case kColDate:
          return DateText(item->volume.date);
        case kColFloppy:
          return FromCodePage(item->floppyText());
      }
      return {};
    case Qt::DecorationRole:
      // Every view may ask; those that show no icons leave it out.
      if (column != kColVolume) return {};
      if (item->icon() == kIcon35) return icon35_;
      if (item->icon() == kIcon525) return icon525_;
      return {};
    case Qt::TextAlignmentRole:
      if (column == kColUsed || column == kColFree || column == kColFiles) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      }
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case kItemRole:
      return QVariant::fromValue(static_cast<void*>(const_cast<CatalogItem*>(item)));
    case kRawRole:
      switch (column) {
        case kColUsed:
          return static_cast<qulonglong>(item->volume.used);
        case kColFree:
          return static_cast<qulonglong>(item->volume.free);
        case kColFiles:
          return static_cast<qulonglong>(item->volume.files);
        case kColDate:
          return QDate(item->volume.date.year, item->volume.date.month, item->volume.date.day);
      }
      return {};
  }
  return {};
}

QVariant VolumeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  static const char* const kTitles[kVolumeColumnCount] = {
      "Volume:", "Description:", "Type:", "Group:", "Used:", "Free:", "Files:", "Date:", "Floppy:"};
  if (section < 0 || section >= kVolumeColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(kTitles[section]);
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue((section == kColDescription ? Qt::AlignLeft : Qt::AlignHCenter) |
                               Qt::AlignVCenter);
  }
  return {};
}

Qt::ItemFlags VolumeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (VolumeEditLimit(index.column()) > 0) f |= Qt::ItemIsEditable;
  return f;
}

bool VolumeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole) return false;
  CatalogItem* item = ItemAt(index.row());
  const int column = index.column();
  const int limit = VolumeEditLimit(column);
  if (item == nullptr || limit == 0) return false;
  VolumeEntry& v = item->volume;
  const std::optional<std::string> bytes = ToCodePage(value.toString());
  const bool fits = bytes && bytes->size() <= static_cast<std::size_t>(limit);
  bool accepted = false;
  switch (column) {
    case kColVolume:
      // The label is changed in the entry at once; whether it stays is decided once the
      // diskette has been asked for, after the editor has closed.
      if (fits && IsWritableLabel(*bytes) && !labelEditPending_) {
        savedLabel_ = v.label;
        v.label.TryAssign(*bytes);
        labelEditPending_ = true;
        labelItem_ = item;
        accepted = true;
        QMetaObject::invokeMethod(this, &VolumeModel::FinishPendingLabelEdit, Qt::QueuedConnection);
      }
      break;
    case kColDescription:
      accepted = fits && v.description.TryAssign(*bytes);
      break;
    case kColType:
      accepted = fits && v.type.TryAssign(*bytes);
      break;
    case kColGroup:
      accepted = fits && v.group.TryAssign(*bytes);
      break;
  }
  if (accepted && column != kColVolume) catalog_.SetModified(true);
  if (accepted) emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(kColFloppy));
  return accepted;
}

void VolumeModel::EditEnded(const QModelIndex& index) {
  CatalogItem* item = ItemAt(index.row());
  if (item == nullptr) return;
  // Whether the edit was taken, refused or dropped with Esc: the list learns the name the volume
  // now has.
  if (index.column() == kColType) catalog_.AddTypeName(item->volume.type.view());
  if (index.column() == kColGroup) catalog_.AddGroupName(item->volume.group.view());
}

void VolumeModel::FinishPendingLabelEdit() {
  if (!labelEditPending_) return;
  labelEditPending_ = false;
  CatalogItem* item = labelItem_;
  labelItem_ = nullptr;
  if (item == nullptr || catalog_.RowOf(item) == catalog_.size()) return;
  if (services_ != nullptr) {
    FinishLabelEdit(catalog_, *item, savedLabel_.view(), *services_, presenter_);
  } else {
    // No drives to write to: the label cannot change.
    item->volume.label = savedLabel_;
    catalog_.NotifyItemChanged(*item);
  }
}

void VolumeModel::ItemAppended(CatalogItem& item, std::size_t row) {
  if (bulkDepth_ > 0) return;
  emit structureChanging(true);
  const int r = static_cast<int>(row);
  beginInsertRows({}, r, r);
  ++rows_;
  // The proxy filters the new row as it is told of it.
  if (hidesAny() && row <= hiddenRows_.size()) {
    hiddenRows_.insert(hiddenRows_.begin() + r, item.hidden ? 1 : 0);
    if (item.hidden) ++hiddenCount_;
  }
  endInsertRows();
  emit structureChanging(false);
}

void VolumeModel::ItemAboutToBeRemoved(CatalogItem& item, std::size_t row) {
  if (&item == labelItem_) {
    labelEditPending_ = false;
    labelItem_ = nullptr;
  }
  // The end of a bulk change takes the hidden set afresh.
  if (bulkDepth_ > 0) return;
  if (row < hiddenRows_.size()) {
    if (hiddenRows_[row] != 0) --hiddenCount_;
    hiddenRows_.erase(hiddenRows_.begin() + static_cast<std::ptrdiff_t>(row));
    if (hiddenCount_ == 0) hiddenRows_.clear();
  }
  emit structureChanging(true);
  const int r = static_cast<int>(row);
  beginRemoveRows({}, r, r);
}

void VolumeModel::ItemRemoved(std::size_t /*row*/) {
  if (bulkDepth_ > 0) return;
  --rows_;
  endRemoveRows();
  emit structureChanging(false);
}

void VolumeModel::OrderAboutToChange() {
  if (bulkDepth_ > 0) return;
  emit structureChanging(true);
  if (resetFresh_) {
    // A load ends with its sort. A second reset costs the views less than a layout change right
    // after the first: no persistent indexes to carry, and the headers keep their sections where
    // a layout change would hide the other pane's columns anew and paint the rows a second time.
    sortAsReset_ = true;
    beginResetModel();
    return;
  }
  emit layoutAboutToBeChanged();
  // Items keep their address across a sort; remember each persistent index by its item.
  const QModelIndexList persistent = persistentIndexList();
  pendingItems_.clear();
  pendingItems_.reserve(static_cast<std::size_t>(persistent.size()));
  for (const QModelIndex& index : persistent) pendingItems_.push_back(ItemAt(index.row()));
}

void VolumeModel::OrderChanged() {
  if (bulkDepth_ > 0) return;
  // The proxy filters every row again at the end of a reset or a layout change; the hidden
  // items are the same ones, in their new rows.
  if (hidesAny()) {
    std::vector<char> rows;
    const std::size_t count = HiddenRowsNow(rows);
    TakeHiddenRows(std::move(rows), count);
  }
  if (sortAsReset_) {
    sortAsReset_ = false;
    endResetModel();
    emit structureChanging(false);
    return;
  }
  const QModelIndexList persistent = persistentIndexList();
  if (!persistent.isEmpty()) {
    // New rows of just the remembered items (a handful: the current index, the headers'),
    // found in one pass over the order.
    QHash<const CatalogItem*, int> rowOf;
    rowOf.reserve(static_cast<qsizetype>(pendingItems_.size()));
    for (const CatalogItem* item : pendingItems_) {
      if (item != nullptr) rowOf.insert(item, -1);
    }
    qsizetype missing = rowOf.size();
    for (std::size_t r = 0; r < catalog_.size() && missing > 0; ++r) {
      const auto found = rowOf.find(catalog_.items()[r].get());
      if (found == rowOf.end()) continue;
      *found = static_cast<int>(r);
      --missing;
    }
    QModelIndexList to;
    to.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i) {
      const CatalogItem* item = i < static_cast<qsizetype>(pendingItems_.size())
                                    ? pendingItems_[static_cast<std::size_t>(i)]
                                    : nullptr;
      const int row = rowOf.value(item, -1);
      to.push_back(row < 0 ? QModelIndex() : index(row, persistent[i].column()));
    }
    changePersistentIndexList(persistent, to);
  }
  pendingItems_.clear();
  emit layoutChanged();
  emit structureChanging(false);
}

bool VolumeModel::HiddenSetChanged() {
  // A repaint after a load or a filter: the rows need filtering anew only when the set of hidden
  // items differs from the one the views show. Comparing plain memory is far cheaper than
  // filtering every row through the proxy again.
  std::vector<char> rows;
  const std::size_t count = HiddenRowsNow(rows);
  if (count == 0 ? hiddenCount_ == 0 : rows == hiddenRows_) return false;
  TakeHiddenRows(std::move(rows), count);
  return true;
}

std::size_t VolumeModel::HiddenRowsNow(std::vector<char>& rows) const {
  const auto& items = catalog_.items();
  rows.assign(items.size(), 0);
  std::size_t count = 0;
  for (std::size_t r = 0; r < items.size(); ++r) {
    if (!items[r]->hidden) continue;
    rows[r] = 1;
    ++count;
  }
  return count;
}

void VolumeModel::TakeHiddenRows(std::vector<char> rows, std::size_t count) {
  hiddenCount_ = count;
  if (count == 0) rows.clear();
  hiddenRows_ = std::move(rows);
}

bool VolumeModel::RowHidden(int row) const {
  if (!hidesAny()) return false;
  const auto r = static_cast<std::size_t>(row);
  if (r < hiddenRows_.size()) return hiddenRows_[r] != 0;
  const CatalogItem* item = ItemAt(row);
  return item != nullptr && item->hidden;
}

void VolumeModel::Repaint() {
  if (bulkDepth_ > 0) return;
  if (HiddenSetChanged()) emit hiddenChanged();
  // Just after a reset the views repaint every row anyway.
  if (rows_ > 0 && !resetFresh_) {
    emit dataChanged(index(0, 0), index(rows_ - 1, kVolumeColumnCount - 1));
  }
}

void VolumeModel::ItemChanged(CatalogItem& item) {
  const std::size_t row = catalog_.RowOf(&item);
  if (row == catalog_.size() || bulkDepth_ > 0) return;
  const int r = static_cast<int>(row);
  emit dataChanged(index(r, 0), index(r, kVolumeColumnCount - 1));
  emit labelChanged(item);
}

void VolumeModel::TaggedChanged(CatalogItem& item) {
  if (bulkDepth_ > 0) return;
  emit taggedByCatalog(item);
}

void VolumeModel::BulkChangeBegin() {
  if (bulkDepth_++ > 0) return;
  emit structureChanging(true);
  beginResetModel();
}

void VolumeModel::BulkChangeEnd() {
  if (bulkDepth_ == 0 || --bulkDepth_ > 0) return;
  rows_ = static_cast<int>(catalog_.size());
  // The proxy filters every row afresh after a reset.
  TakeHiddenRows({}, 0);
  HiddenSetChanged();
  endResetModel();
  MarkResetFresh();
  emit structureChanging(false);
}

void VolumeModel::MarkResetFresh() {
  if (resetFresh_) return;
  resetFresh_ = true;
  // Anything the user can do to the views comes through the event loop; by then they have
  // painted and the next sort must keep their state (current row, scroll position).
  QMetaObject::invokeMethod(
      this, [this] { resetFresh_ = false; }, Qt::QueuedConnection);
}

bool HiddenFilter::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const {
  const auto* model = static_cast<const VolumeModel*>(sourceModel());
  // No item is read: in a sorted catalog, reading each row's flag fetched every item from wherever
  // it lay in memory, and most of a load's reset and of a filter's refresh went there.
  return model->ItemAt(sourceRow) != nullptr && !model->RowHidden(sourceRow);
}

}  // namespace torvik
