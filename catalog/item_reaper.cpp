#include "catalog/item_reaper.h"

#include <system_error>
#include <utility>

#include "catalog/catalog.h"

namespace torvik {

namespace {

// Below this, freeing at once takes microseconds.
constexpr std::size_t kHandOverItems = 1024;

}  // namespace

ItemReaper::~ItemReaper() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void ItemReaper::Dispose(std::vector<std::unique_ptr<CatalogItem>> items) {
  if (items.size() < kHandOverItems) return;  // freed here, as items goes
  std::unique_lock<std::mutex> lock(mutex_);
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      lock.unlock();
      return;  // no thread to be had: freed here after all
    }
  }
  queue_.push_back(std::move(items));
  lock.unlock();
  wake_.notify_one();
}

void ItemReaper::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  drained_.wait(lock, [this] { return queue_.empty() && !freeing_; });
}

void ItemReaper::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    auto batches = std::move(queue_);
    queue_.clear();
    freeing_ = true;
    lock.unlock();
    batches.clear();
    lock.lock();
    freeing_ = false;
    if (queue_.empty()) drained_.notify_all();
  }
}

}  // namespace torvik
