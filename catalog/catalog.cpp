#include "catalog/catalog.h"

#include <algorithm>

namespace torvik {

CatalogItem::CatalogItem(VolumeEntry entry)
    : volume(std::move(entry)),
      used(volume.used),
      free(volume.free),
      files(volume.files),
      date(volume.date),
      floppyText(FloppyText(volume.floppyClass)),
      icon(FloppyIcon(volume.floppyClass)) {}

void NameList::Add(std::string_view name) {
  // Compared as the list stores it, so a longer text matches its stored (cut) form.
  const FixedText<10> text(name);
  if (!index_.insert(text.str()).second) return;
  names_.push_back(text);
}

Catalog::~Catalog() {
  // Files windows outlive nothing: close them before their volumes go.
  for (auto& item : items_) {
    if (item->filesWindow != nullptr) item->filesWindow->DestroyFilesWindow();
  }
}

std::size_t Catalog::RowOf(const CatalogItem* item) const {
  // Clearing removes the last item each time; finding it first keeps clearing linear.
  if (!items_.empty() && items_.back().get() == item) return items_.size() - 1;
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (items_[row].get() == item) return row;
  }
  return items_.size();
}

CatalogItem& Catalog::AppendItem(VolumeEntry volume) {
  items_.push_back(std::make_unique<CatalogItem>(std::move(volume)));
  CatalogItem& item = *items_.back();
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

void Catalog::RemoveItem(CatalogItem& item) {
  const std::size_t row = RowOf(&item);
  if (row == items_.size()) return;
  modified_ = true;
  RemoveVolumeFromStats(item);
  if (item.filesWindow != nullptr) {
    FilesWindowLink* window = item.filesWindow;
    item.filesWindow = nullptr;
    window->DestroyFilesWindow();
  }
  if (current_ == &item) current_ = nullptr;
  Notify([&](CatalogObserver& o) { o.ItemAboutToBeRemoved(item, row); });
  // Erasing the unique_ptr frees the volume with its files.
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(row));
  Notify([&](CatalogObserver& o) { o.ItemRemoved(row); });
}

void Catalog::ClearCatalog() {
  BeginBulkChange();
  while (!items_.empty()) RemoveItem(*items_.back());
  EndBulkChange();
  modified_ = false;
  untitled_ = true;
  ResetStats();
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

void Catalog::AddVolumeToStats(const VolumeEntry& v) {
  stats_.disksAll += 1;
  stats_.filesAll += v.files;
  stats_.usedAll += v.used;
  stats_.freeAll += v.free;
  stats_.disksVisible += 1;
  stats_.filesVisible += v.files;
  stats_.usedVisible += v.used;
  stats_.freeVisible += v.free;
}

void Catalog::RemoveVolumeFromStats(const CatalogItem& item) {
  const VolumeEntry& v = item.volume;
  stats_.disksAll -= 1;
  stats_.filesAll -= v.files;
  stats_.usedAll -= v.used;
  stats_.freeAll -= v.free;
  if (!item.hidden) {
    stats_.disksVisible -= 1;
    stats_.filesVisible -= v.files;
    stats_.usedVisible -= v.used;
    stats_.freeVisible -= v.free;
  }
  if (item.tagged) {
    stats_.disksTagged -= 1;
    stats_.filesTagged -= v.files;
    stats_.usedTagged -= v.used;
    stats_.freeTagged -= v.free;
  }
}

void Catalog::SelectionChanged(CatalogItem& item) {
  const VolumeEntry& v = item.volume;
  const int64_t sign = item.tagged ? -1 : 1;
  item.tagged = !item.tagged;
  stats_.disksTagged += sign;
  stats_.filesTagged += sign * static_cast<int64_t>(v.files);
  stats_.usedTagged += sign * static_cast<int64_t>(v.used);
  stats_.freeTagged += sign * static_cast<int64_t>(v.free);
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

void Catalog::AddObserver(CatalogObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void Catalog::RemoveObserver(CatalogObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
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
