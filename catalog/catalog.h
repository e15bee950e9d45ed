#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalog/item_reaper.h"
#include "catalog/records.h"
#include "catalog/stats.h"
#include "catalog/volume_order.h"

namespace torvik {

class CatalogSearchIndex;

// One volume as held by the catalog. Items live on the heap and keep their address while the
// order changes, so views and files windows may point at them until they are removed (see
// ItemGuard).
class CatalogItem {
 public:
  explicit CatalogItem(VolumeEntry entry);

  // Where the catalog's search index keeps this volume's files; the index's own business. First,
  // beside the start of the volume (its file list), so that a search that looks at many items
  // reads one cache line of each.
  uint32_t searchSlot = 0;
  bool tagged = false;
  bool hidden = false;
  VolumeEntry volume;

  std::string_view floppyText() const { return FloppyText(volume.floppyClass); }
  int icon() const { return FloppyIcon(volume.floppyClass); }
};

constexpr std::size_t kPrefetchRows = 16;  // how far ahead of a walk PrefetchItem is asked to look

// Starts fetching the item at row, if there is one, so that a walk over every item does not wait
// for memory at each: items are allocated one by one, between their file lists, and a walk over a
// hundred thousand of them otherwise stalls on nearly every one. The fields a walk reads (flags,
// label, counts, search slot) lie in the item's first two cache lines.
inline void PrefetchItem(const std::vector<std::unique_ptr<CatalogItem>>& items, std::size_t row) {
  if (row >= items.size()) return;
  const char* item = reinterpret_cast<const char*>(items[row].get());
  __builtin_prefetch(item);
  __builtin_prefetch(item + 64);
}

// Ordered distinct names, first insertion first. The empty name is a name like any other.
class NameList {
 public:
  void Add(std::string_view name);  // insert-if-absent, exact byte comparison, appended at the end
  void Clear() {
    names_.clear();
    index_.clear();
  }
  const std::vector<FixedText<10>>& names() const { return names_; }

 private:
  std::vector<FixedText<10>> names_;
  // The same names for lookup: a file may bring a new type with each of many volumes, and adding
  // must not walk the whole list each time.
  std::unordered_set<std::string> index_;
};

// Told of every change the view must mirror. Removal is announced before it happens so a Qt model
// can bracket it exactly; rows are positions in Catalog::items().
class CatalogObserver {
 public:
  virtual ~CatalogObserver() = default;
  virtual void ItemAppended(CatalogItem& /*item*/, std::size_t /*row*/) {}
  virtual void ItemAboutToBeRemoved(CatalogItem& /*item*/, std::size_t /*row*/) {}
  virtual void ItemRemoved(std::size_t /*row*/) {}
  virtual void OrderAboutToChange() {}
  virtual void OrderChanged() {}
  // Many items may have changed (hidden flags after a filter, a load): redraw everything.
  virtual void Repaint() {}
  // A label, description, type or group of one item changed outside the view's own edit.
  virtual void ItemChanged(CatalogItem& /*item*/) {}
  // The catalog changed an item's tagged flag (Tag all, Untag all, the filter); the view makes its
  // selection follow without reporting the change back.
  virtual void TaggedChanged(CatalogItem& /*item*/) {}
  // Around loads and clears that touch every item; a view may rebuild once instead of per row.
  virtual void BulkChangeBegin() {}
  virtual void BulkChangeEnd() {}
  // The catalog is being destroyed (only for observers added with AddObserverUntilEnd): the
  // observer must not call it again, not even to remove itself.
  virtual void CatalogDestroyed() {}
};

// The open document. Owns its items in order; one per run.
class Catalog {
 public:
  Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  ~Catalog();

  const std::vector<std::unique_ptr<CatalogItem>>& items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  CatalogItem& item(std::size_t row) { return *items_[row]; }
  // Position of the item in the order, or size() when it is not in this catalog.
  std::size_t RowOf(const CatalogItem* item) const;

  // Creates the item for a complete volume, counts it as visible and untagged, and appends it.
  // Does not sort: the caller sorts after its last append.
  CatalogItem& AppendItem(VolumeEntry volume);
  // First item in the current order whose label equals text byte for byte; hidden items too.
  CatalogItem* FindItemByLabel(std::string_view text);
  // Sets modified, uncounts the volume, announces the removal and frees it. Neither repaints
  // nor refreshes the status panel.
  void RemoveItem(CatalogItem& item);
  // RemoveItem for every item doomed picks, as one change however many there are: between
  // BulkChangeBegin and BulkChangeEnd each is announced by ItemAboutToBeRemoved at the row it would
  // hold had the ones before it gone one by one; ItemRemoved is not sent. Returns how many went.
  std::size_t RemoveItems(const std::function<bool(const CatalogItem&)>& doomed);
  // Returns once the memory of every item removed so far is handed back (removals free it on a
  // thread of their own): for memory figures.
  void FinishFreeing() { reaper_.Drain(); }
  // Removes every item (last first), clears modified, sets untitled, zeroes the counters,
  // repaints, refreshes the whole status panel, empties the name lists, leaves no current item.
  // The path, the order and the run-wide settings stay.
  void ClearCatalog();

  void AddTypeName(std::string_view name) { typeNames_.Add(name); }
  void AddGroupName(std::string_view name) { groupNames_.Add(name); }
  const NameList& typeNames() const { return typeNames_; }
  const NameList& groupNames() const { return groupNames_; }

  void SetCurrentItem(CatalogItem* item) { current_ = item; }
  CatalogItem* currentItem() const { return current_; }

  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  bool IsUntitled() const { return untitled_; }
  void SetUntitled(bool untitled) { untitled_ = untitled; }
  const std::string& path() const { return path_; }
  // Paths are kept to kMaxPathBytes; a longer path is refused.
  bool SetPath(std::string_view path);

  // Statistics.
  const CatalogStats& stats() const { return stats_; }
  // Untags every item, hides those whose volume `hides` picks and shows the others, and counts
  // the Visible column anew; one pass over the items (the disk filter). Neither repaints nor
  // refreshes the status panel.
  void HideWhere(const std::function<bool(const VolumeEntry&)>& hides);
  // The view reports that an item's selected state changed: the tagged flag is toggled and the
  // Tagged counters follow; outside a bulk selection the Tag column is refreshed.
  void SelectionChanged(CatalogItem& item);
  // The one path for the catalog's own tagging: toggles through SelectionChanged only when the
  // flag differs, and tells the observers so the view's selection follows.
  void SetTagged(CatalogItem& item, bool tagged);
  void SetBulkSelection(bool on) { bulkSelection_ = on; }
  bool bulkSelection() const { return bulkSelection_; }
  // Tag (or untag) every item that is not hidden, with the Tag column refreshed once at the end.
  void TagAll();
  void UntagAll();
  void SetStatusPanel(StatusPanel* panel) { statusPanel_ = panel; }
  void RefreshStatus(bool tagColumnOnly);

  // Order.
  VolumeOrder& order() { return order_; }
  const VolumeOrder& order() const { return order_; }
  // Reorders every item (hidden ones too) by CompareVolumes under the current order.
  void SortVolumes();
  // Sorts by the key; the direction stays.
  void SortBy(SortKey key);
  // Turns the direction over and sorts; the key stays.
  void ReverseOrder();

  // Every volume's files, packed for the file search; kept as items come and go.
  CatalogSearchIndex& searchIndex() { return *searchIndex_; }

  // Observers, called in the order added.
  void AddObserver(CatalogObserver* observer);
  // AddObserver, and the observer is told CatalogDestroyed when the catalog goes (the others are
  // not called then, so one that goes first without removing itself is never reached).
  void AddObserverUntilEnd(CatalogObserver* observer);
  void RemoveObserver(CatalogObserver* observer);
  void NotifyRepaint();
  void NotifyItemChanged(CatalogItem& item);
  void BeginBulkChange();
  void EndBulkChange();

 private:
  // What every removal does before the item goes: sets modified, uncounts the volume and forgets
  // it as the current item. Its files window is closed by the window's guard when the removal is
  // announced.
  void LetGo(CatalogItem& item);

  template <typename F>
  void Notify(F&& f) {
    // A copy: an observer may remove itself (a results window closing) while being told. The
    // usual few fit on the stack; a load tells of every volume it appends.
    constexpr std::size_t kInline = 8;
    if (observers_.size() <= kInline) {
      CatalogObserver* copy[kInline];
      const std::size_t n = observers_.size();
      std::copy(observers_.begin(), observers_.end(), copy);
      for (std::size_t i = 0; i < n; ++i) f(*copy[i]);
      return;
    }
    auto observers = observers_;
    for (CatalogObserver* o : observers) f(*o);
  }

  // Removed items are freed off the caller's thread; it ends, freeing the rest, after items_.
  ItemReaper reaper_;
  std::vector<std::unique_ptr<CatalogItem>> items_;
  std::unique_ptr<CatalogSearchIndex> searchIndex_;
  NameList typeNames_;
  NameList groupNames_;
  CatalogItem* current_ = nullptr;
  std::string path_;
  bool modified_ = false;
  bool untitled_ = true;
  bool bulkSelection_ = false;
  CatalogStats stats_;
  VolumeOrder order_;
  StatusPanel* statusPanel_ = nullptr;
  std::vector<CatalogObserver*> observers_;
  std::vector<CatalogObserver*> toldOfEnd_;  // those of observers_ told CatalogDestroyed
};

}  // namespace torvik
