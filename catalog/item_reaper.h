#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace torvik {

class CatalogItem;

// Frees removed volumes on a thread of its own. Handing back the memory of a hundred thousand
// volumes and their million files takes about as long as loading them did, and the user who
// deleted them, or opened another catalog, should not wait for it. Nothing else is shared with that
// thread: a removed item is no longer reachable from the catalog, its views or its index.
class ItemReaper {
 public:
  ItemReaper() = default;
  ~ItemReaper();  // frees whatever is still queued before it returns
  ItemReaper(const ItemReaper&) = delete;
  ItemReaper& operator=(const ItemReaper&) = delete;

  // Takes the items and frees them. A few are freed at once, where handing them over would cost
  // more than it saves; so is everything when no thread can be started.
  void Dispose(std::vector<std::unique_ptr<CatalogItem>> items);
  // Returns once everything handed over so far is freed.
  void Drain();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::vector<std::vector<std::unique_ptr<CatalogItem>>> queue_;
  bool freeing_ = false;
  bool stopping_ = false;
  std::thread worker_;  // started by the first batch large enough
};

}  // namespace torvik
