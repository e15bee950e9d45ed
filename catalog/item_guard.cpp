#include "catalog/item_guard.h"

#include <utility>

namespace torvik {

ItemGuard::ItemGuard(Catalog& catalog, std::function<void()> onInvalid)
    : catalog_(&catalog), onInvalid_(std::move(onInvalid)) {
  catalog_->AddObserverUntilEnd(this);
}

ItemGuard::~ItemGuard() {
  if (catalog_ != nullptr) catalog_->RemoveObserver(this);
}

void ItemGuard::ItemAboutToBeRemoved(CatalogItem& item, std::size_t /*row*/) {
  if (watched_.count(&item) != 0) Fire();
}

void ItemGuard::CatalogDestroyed() {
  catalog_ = nullptr;
  Fire();
}

void ItemGuard::Fire() {
  if (!onInvalid_) return;
  // Moved out first: the callback usually destroys the window that owns this guard.
  std::function<void()> callback = std::move(onInvalid_);
  onInvalid_ = nullptr;
  callback();
}

}  // namespace torvik
