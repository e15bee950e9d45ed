#pragma once

#include <cstddef>
#include <functional>
#include <unordered_set>

#include "catalog/catalog.h"

namespace torvik {

// Keeps a window that shows the records of some volumes (a volume's files window, the find
// results) from outliving them: it watches the catalog and calls onInvalid, once, before any
// watched item is removed (a clear removes every item; a load begins with one) or when the catalog
// itself goes. The window then closes itself. The guard may be destroyed from inside onInvalid.
class ItemGuard : public CatalogObserver {
 public:
  ItemGuard(Catalog& catalog, std::function<void()> onInvalid);
  ~ItemGuard() override;
  ItemGuard(const ItemGuard&) = delete;
  ItemGuard& operator=(const ItemGuard&) = delete;

  void Watch(const CatalogItem& item) { watched_.insert(&item); }

  // Every removal is reported item by item, also within a bulk change (a clear, a deletion),
  // so only a watched item's removal fires.
  void ItemAboutToBeRemoved(CatalogItem& item, std::size_t row) override;
  void CatalogDestroyed() override;

 private:
  void Fire();

  Catalog* catalog_;  // null once the catalog is gone
  std::function<void()> onInvalid_;
  std::unordered_set<const CatalogItem*> watched_;
};

}  // namespace torvik
