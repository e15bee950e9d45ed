#include "catalog/catalog.h"

#include <algorithm>

#include "catalog/search_index.h"

namespace torvik {

namespace {

// One column of the counters (All, Visible or Tagged).
struct Column {
  int64_t& disks;
  int64_t& files;
  int64_t& used;
  int64_t& free;
};

Column AllOf(CatalogStats& s) { return {s.disksAll, s.filesAll, s.usedAll, s.freeAll}; }
Column VisibleOf(CatalogStats& s) {
  return {s.disksVisible, s.filesVisible, s.usedVisible, s.freeVisible};
}
Column TaggedOf(CatalogStats& s) {
  return {s.disksTagged, s.filesTagged, s.usedTagged, s.freeTagged};
}

// Adds the volume to the column (sign 1) or takes it away (sign -1).
void Count(Column column, const VolumeEntry& v, int64_t sign) {
  column.disks += sign;
  column.files += sign * static_cast<int64_t>(v.files);
  column.used += sign * static_cast<int64_t>(v.used);
  column.free += sign * static_cast<int64_t>(v.free);
}

}  // namespace

CatalogItem::CatalogItem(VolumeEntry entry) : volume(std::move(entry)) {}

void NameList::Add(std::string_view name) {
  // Compared as the list stores it, so a longer text matches its stored (cut) form.
  const FixedText<10> text(name);
  if (!index_.insert(text.str()).second) return;
  names_.push_back(text);
}

Catalog::Catalog() : searchIndex_(std::make_unique<CatalogSearchIndex>(items_)) {}

Catalog::~Catalog() {
  // Windows that show the records (files windows, find results) close before the records go.
  // A copy: each may remove others while being told.
  const auto told = toldOfEnd_;
  for (CatalogObserver* o : told) {
    if (std::find(toldOfEnd_.begin(), toldOfEnd_.end(), o) != toldOfEnd_.end()) {
      RemoveObserver(o);
      o->CatalogDestroyed();
    }
  }
}

std::size_t Catalog::RowOf(const CatalogItem* item) const {
  // The last item first: removing from the end, one at a time, stays linear.
  if (!items_.empty() && items_.back().get() == item) return items_.size() - 1;
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (items_[row].get() == item) return row;
  }
  return items_.size();
}

CatalogItem& Catalog::AppendItem(VolumeEntry volume) {
  Count(AllOf(stats_), volume, 1);
  Count(VisibleOf(stats_), volume, 1);
  items_.push_back(std::make_unique<CatalogItem>(std::move(volume)));
  CatalogItem& item = *items_.back();
  searchIndex_->Add(item);
  const std::size_t row = items_.size() - 1;
  Notify([&](CatalogObserver& o) { o.ItemAppended(item, row); });
  return item;
}

CatalogItem* Catalog::FindItemByLabel(std::string_view text) {
  for (auto& item : items_) {
    if (item->volume.label == text) return item.get();
  }
  return nullptr;
}

void Catalog::LetGo(CatalogItem& item) {
  modified_ = true;
  Count(AllOf(stats_), item.volume, -1);
  if (!item.hidden) Count(VisibleOf(stats_), item.volume, -1);
  if (item.tagged) Count(TaggedOf(stats_), item.volume, -1);
  if (current_ == &item) current_ = nullptr;
}

void Catalog::RemoveItem(CatalogItem& item) {
  const std::size_t row = RowOf(&item);
  if (row == items_.size()) return;
  LetGo(item);
  Notify([&](CatalogObserver& o) { o.ItemAboutToBeRemoved(item, row); });
  searchIndex_->Remove(item);
  // Erasing the unique_ptr frees the volume with its files.
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(row));
  Notify([&](CatalogObserver& o) { o.ItemRemoved(row); });
}

std::size_t Catalog::RemoveItems(const std::function<bool(const CatalogItem&)>& doomed) {
  BeginBulkChange();
  // Told first, with every item still in place, for observers and files windows that look around
  // while they let go; then one pass closes the gaps. Erasing item by item moved the rest of the
  // list each time.
  std::vector<bool> goes(items_.size());
  std::size_t going = 0;
  for (std::size_t row = 0; row < items_.size(); ++row) {
    PrefetchItem(items_, row + kPrefetchRows);
    CatalogItem& item = *items_[row];
    if (!doomed(item)) continue;
    goes[row] = true;
    LetGo(item);
    const std::size_t shownRow = row - going;
    Notify([&](CatalogObserver& o) { o.ItemAboutToBeRemoved(item, shownRow); });
    searchIndex_->Forget(item);
    ++going;
  }
  searchIndex_->Settle();
  std::vector<std::unique_ptr<CatalogItem>> gone;
  gone.reserve(going);
  std::size_t kept = 0;
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (goes[row]) {
      gone.push_back(std::move(items_[row]));
    } else {
      if (kept != row) items_[kept] = std::move(items_[row]);
      ++kept;
    }
  }
  items_.resize(kept);
  EndBulkChange();
  reaper_.Dispose(std::move(gone));
  return going;
}

void Catalog::ClearCatalog() {
  BeginBulkChange();
  std::vector<std::unique_ptr<CatalogItem>> gone;
  gone.reserve(items_.size());
  while (!items_.empty()) {
    const std::size_t row = items_.size() - 1;
    CatalogItem& item = *items_.back();
    LetGo(item);
    Notify([&](CatalogObserver& o) { o.ItemAboutToBeRemoved(item, row); });
    searchIndex_->Forget(item);
    gone.push_back(std::move(items_.back()));
    items_.pop_back();
    Notify([&](CatalogObserver& o) { o.ItemRemoved(row); });
  }
  searchIndex_->Settle();
  EndBulkChange();
  reaper_.Dispose(std::move(gone));
  modified_ = false;
  untitled_ = true;
  stats_ = {};
  NotifyRepaint();
  RefreshStatus(false);
  typeNames_.Clear();
  groupNames_.Clear();
  current_ = nullptr;
}

bool Catalog::SetPath(std::string_view path) {
  if (path.size() > kMaxPathBytes) return false;
  path_.assign(path);
  return true;
}

void Catalog::HideWhere(const std::function<bool(const VolumeEntry&)>& hides) {
  // Counted from nothing rather than adjusted, so the column is right whatever set the flags.
  stats_.disksVisible = stats_.filesVisible = stats_.usedVisible = stats_.freeVisible = 0;
  for (const auto& owned : items_) {
    CatalogItem& item = *owned;
    // The one tagging path, so the Tagged counters and the view's selection follow.
    SetTagged(item, false);
    item.hidden = hides(item.volume);
    if (!item.hidden) Count(VisibleOf(stats_), item.volume, 1);
  }
}

void Catalog::SelectionChanged(CatalogItem& item) {
  item.tagged = !item.tagged;
  Count(TaggedOf(stats_), item.volume, item.tagged ? 1 : -1);
  if (!bulkSelection_) RefreshStatus(true);
}

void Catalog::SetTagged(CatalogItem& item, bool tagged) {
  if (item.tagged == tagged) return;
  SelectionChanged(item);
  Notify([&](CatalogObserver& o) { o.TaggedChanged(item); });
}

void Catalog::TagAll() {
  bulkSelection_ = true;
  for (auto& item : items_) {
    if (!item->hidden) SetTagged(*item, true);
  }
  bulkSelection_ = false;
  RefreshStatus(true);
}

void Catalog::UntagAll() {
  bulkSelection_ = true;
  for (auto& item : items_) SetTagged(*item, false);
  bulkSelection_ = false;
  RefreshStatus(true);
}

void Catalog::RefreshStatus(bool tagColumnOnly) {
  if (statusPanel_ != nullptr) torvik::RefreshStatus(stats_, *statusPanel_, tagColumnOnly);
}

void Catalog::SortVolumes() {
  VolumeSorter sorter(order_, items_.size());
  for (const auto& item : items_) sorter.Add(item->volume);
  const std::vector<uint32_t> order = sorter.Sort();

  bool same = true;
  for (std::size_t i = 0; i < order.size() && same; ++i) same = order[i] == i;
  if (same) return;

  Notify([](CatalogObserver& o) { o.OrderAboutToChange(); });
  std::vector<std::unique_ptr<CatalogItem>> sorted;
  sorted.reserve(order.size());
  // Only the owners move; the items stay where they are in memory.
  for (const uint32_t i : order) sorted.push_back(std::move(items_[i]));
  items_ = std::move(sorted);
  searchIndex_->OrderChanged();
  Notify([](CatalogObserver& o) { o.OrderChanged(); });
}

void Catalog::SortBy(SortKey key) {
  order_.key = key;
  SortVolumes();
}

void Catalog::ReverseOrder() {
  order_.reverse = !order_.reverse;
  SortVolumes();
}

void Catalog::AddObserver(CatalogObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void Catalog::AddObserverUntilEnd(CatalogObserver* observer) {
  AddObserver(observer);
  if (std::find(toldOfEnd_.begin(), toldOfEnd_.end(), observer) == toldOfEnd_.end()) {
    toldOfEnd_.push_back(observer);
  }
}

void Catalog::RemoveObserver(CatalogObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  toldOfEnd_.erase(std::remove(toldOfEnd_.begin(), toldOfEnd_.end(), observer), toldOfEnd_.end());
}

void Catalog::NotifyRepaint() {
  Notify([](CatalogObserver& o) { o.Repaint(); });
}

void Catalog::NotifyItemChanged(CatalogItem& item) {
  Notify([&](CatalogObserver& o) { o.ItemChanged(item); });
}

void Catalog::BeginBulkChange() {
  Notify([](CatalogObserver& o) { o.BulkChangeBegin(); });
}

void Catalog::EndBulkChange() {
  Notify([](CatalogObserver& o) { o.BulkChangeEnd(); });
}

}  // namespace torvik
