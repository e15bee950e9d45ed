#include "ui/volume_container.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <unordered_set>
#include <vector>

#include "ui/item_views.h"
#include "ui/volume_model.h"

namespace torvik {

namespace {

CatalogItem* ItemOf(const QModelIndex& index) {
  return static_cast<CatalogItem*>(index.data(kItemRole).value<void*>());
}

}  // namespace

VolumeContainer::VolumeContainer(Catalog& catalog, Presenter& presenter, SystemServices* services,
                                 QWidget* parent)
    : QWidget(parent), catalog_(catalog) {
  model_ = new VolumeModel(catalog, presenter, services, this);
  proxy_ = new HiddenFilter(this);
  proxy_->setDynamicSortFilter(false);
  proxy_->setSourceModel(model_);
  selection_ = new QItemSelectionModel(proxy_, this);

  stack_ = new QStackedWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  using L = ColumnLayout;
  details_ = new SplitDetailsView(proxy_, selection_, kColDescription, 260, VolumeEditLimit,
                                  {{L::kNames, 11},
                                   {L::kFreeText, 30},
                                   {L::kNames, 7},
                                   {L::kNames, 7},
                                   {L::kDigits, 10},
                                   {L::kDigits, 10},
                                   {L::kDigits, 6},
                                   {L::kDate},
                                   {L::kNames, 4}},
                                  stack_, VolumeEditValidator);
  list_ = new QListView(stack_);
  list_->setObjectName(QStringLiteral("volumeList"));
  list_->setModelColumn(kColVolume);
  // Every item is as large as its own label: one size for all would cut the longer ones.
  list_->setUniformItemSizes(false);
  list_->setLayoutMode(QListView::Batched);
  list_->setBatchSize(500);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  list_->setTabKeyNavigation(false);
  listDelegate_ = new TextDelegate(VolumeEditLimit, true, list_, VolumeEditValidator);
  list_->setItemDelegate(listDelegate_);
  for (TextDelegate* delegate :
       {details_->leftDelegate(), details_->rightDelegate(), listDelegate_}) {
    connect(delegate, &TextDelegate::editEnded, this,
            [this](const QModelIndex& index) { model_->EditEnded(proxy_->mapToSource(index)); });
  }
  stack_->addWidget(details_);
  stack_->addWidget(list_);
  stack_->setCurrentWidget(details_);

  connect(selection_, &QItemSelectionModel::selectionChanged, this,
          &VolumeContainer::OnSelectionChanged);
  connect(selection_, &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { OnCurrentChanged(current); });
  connect(details_, &SplitDetailsView::activated, this, &VolumeContainer::OnActivated);
  connect(list_, &QListView::activated, this, &VolumeContainer::OnActivated);
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    selectionStale_ = true;
    FlushSelection();
  });

  // After a reset or a reorder the details view lays itself out at once, so that what it paints
  // first is final.
  const auto layOutNow = [this] {
    if (stack_->currentWidget() == details_) details_->LayOutNow();
  };
  connect(proxy_, &QAbstractItemModel::modelReset, this, layOutNow);
  connect(proxy_, &QAbstractItemModel::layoutChanged, this, layOutNow);

  connect(model_, &VolumeModel::structureChanging, this,
          [this](bool begins) { syncing_ += begins ? 1 : -1; });
  connect(model_, &VolumeModel::hiddenChanged, this, [this] {
    ++syncing_;
    proxy_->Refresh();
    --syncing_;
    selectionStale_ = true;
    FlushSelection();
  });
  connect(model_, &VolumeModel::taggedByCatalog, this, [this] {
    selectionStale_ = true;
    ScheduleFlush();
  });
}

VolumeContainer::~VolumeContainer() {
  // Views first, then the proxy, then the model (which stops observing the catalog). Nothing
  // tells the catalog of a change meanwhile, so the model signals nothing back here.
  ++syncing_;
  delete stack_;
  delete selection_;
  delete proxy_;
  delete model_;
}

void VolumeContainer::SetView(int command) {
  switch (command) {
    case kCmdViewIcon:
      // The icon with the whole label under it, in rows.
      list_->setViewMode(QListView::IconMode);
      list_->setFlow(QListView::LeftToRight);
      list_->setWrapping(true);
      list_->setIconSize(QSize(32, 32));
      list_->setSpacing(8);
      listDelegate_->SetShowIcons(true);
      break;
    case kCmdViewName:
    case kCmdViewText:
      // The label beside its icon (name) or alone (text), flowed into columns.
      list_->setViewMode(QListView::ListMode);
      list_->setFlow(QListView::TopToBottom);
      list_->setWrapping(true);
      list_->setIconSize(QSize(16, 16));
      list_->setSpacing(2);
      listDelegate_->SetShowIcons(command == kCmdViewName);
      break;
    case kCmdViewDetail:
      stack_->setCurrentWidget(details_);
      details_->InvalidateColumns();
      view_ = command;
      return;
    default:
      return;
  }
  // The list view joins the model when it is first shown: until then it would lay out every
  // change of a long list for nobody.
  if (list_->model() == nullptr) {
    list_->setModel(proxy_);
    QItemSelectionModel* own = list_->selectionModel();
    list_->setSelectionModel(selection_);
    delete own;
  }
  // The list view keeps its modes between switches; re-applying them relays it out.
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  list_->doItemsLayout();
  stack_->setCurrentWidget(list_);
  view_ = command;
}

void VolumeContainer::SetTabOrderAfter(QWidget* previous) {
  setTabOrder(previous, details_->left());
  setTabOrder(details_->left(), details_->right());
  setTabOrder(details_->right(), list_);
}

QModelIndex VolumeContainer::IndexOf(const CatalogItem* item) const {
  const std::size_t row = catalog_.RowOf(item);
  if (row == catalog_.size()) return {};
  return proxy_->mapFromSource(model_->index(static_cast<int>(row), 0));
}

void VolumeContainer::OnSelectionChanged(const QItemSelection& selected,
                                         const QItemSelection& deselected) {
  if (syncing_ > 0) return;
  // Each row once, whatever columns its ranges span; only real changes of the tagged state.
  std::vector<CatalogItem*> changed;
  std::unordered_set<CatalogItem*> seen;
  auto collect = [&](const QItemSelection& ranges, bool nowSelected) {
    for (const QItemSelectionRange& range : ranges) {
      for (int row = range.top(); row <= range.bottom(); ++row) {
        CatalogItem* item = ItemOf(proxy_->index(row, 0));
        if (item == nullptr || item->tagged == nowSelected || !seen.insert(item).second) continue;
        changed.push_back(item);
      }
    }
  };
  collect(deselected, false);
  collect(selected, true);
  if (changed.empty()) return;
  if (changed.size() == 1) {
    catalog_.SelectionChanged(*changed.front());
    return;
  }
  // Many rows at once (a range, select all): one refresh instead of one per row.
  const bool wasBulk = catalog_.bulkSelection();
  catalog_.SetBulkSelection(true);
  for (CatalogItem* item : changed) catalog_.SelectionChanged(*item);
  catalog_.SetBulkSelection(wasBulk);
  if (!wasBulk) catalog_.RefreshStatus(true);
}

void VolumeContainer::OnCurrentChanged(const QModelIndex& current) {
  if (syncing_ > 0) return;
  catalog_.SetCurrentItem(current.isValid() ? ItemOf(current) : nullptr);
}

void VolumeContainer::OnActivated(const QModelIndex& index) {
  CatalogItem* item = index.isValid() ? ItemOf(index) : nullptr;
  if (item != nullptr) emit volumeEntered(*item);
}

void VolumeContainer::ScheduleFlush() {
  if (flushScheduled_) return;
  flushScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        flushScheduled_ = false;
        FlushSelection();
      },
      Qt::QueuedConnection);
}

void VolumeContainer::FlushSelection() {
  if (!selectionStale_) return;
  selectionStale_ = false;
  if (catalog_.stats().disksTagged == 0) {
    // Nothing tagged (after a load, a clear, Untag all): no need to look at every row.
    if (selection_->hasSelection()) {
      ++syncing_;
      selection_->clearSelection();
      --syncing_;
    }
    return;
  }
  // One selection built from the tagged flags in shown order, as ranges of consecutive rows.
  QItemSelection wanted;
  const int rows = proxy_->rowCount();
  const int lastColumn = proxy_->columnCount() - 1;
  // While the proxy leaves no row out, its rows are the model's in the same order: the items are
  // read straight from the model, not through an index and a variant per row of the proxy.
  const bool allShown = rows == model_->rowCount();
  const auto taggedAt = [&](int row) {
    const CatalogItem* item = allShown ? model_->ItemAt(row) : ItemOf(proxy_->index(row, 0));
    return item != nullptr && item->tagged;
  };
  int start = -1;
  for (int row = 0; row <= rows; ++row) {
    const bool tagged = row < rows && taggedAt(row);
    if (tagged && start < 0) start = row;
    if (!tagged && start >= 0) {
      wanted.append(
          QItemSelectionRange(proxy_->index(start, 0), proxy_->index(row - 1, lastColumn)));
      start = -1;
    }
  }
  ++syncing_;
  selection_->select(wanted, QItemSelectionModel::ClearAndSelect);
  --syncing_;
}

}  // namespace torvik
