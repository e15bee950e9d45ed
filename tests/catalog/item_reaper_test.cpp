#include "catalog/item_reaper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "tests/catalog/catalog_fixtures.h"

namespace torvik {
namespace {

using testing::MakeVolume;

std::vector<std::unique_ptr<CatalogItem>> Items(std::size_t n) {
  std::vector<std::unique_ptr<CatalogItem>> items;
  for (std::size_t i = 0; i < n; ++i) {
    VolumeEntry v = MakeVolume("V" + std::to_string(i), 3);
    v.fileList[0].description.Assign("freed on the reaper's thread");
    items.push_back(std::make_unique<CatalogItem>(std::move(v)));
  }
  return items;
}

// Batches small and large, waited for or left queued when the reaper goes: every item is freed
// exactly once (the sanitizers report a leak or a double free), and neither Drain nor the
// destructor waits for ever.
TEST(ItemReaper, FreesEveryBatchOnceAndEndsWithWorkQueued) {
  {
    ItemReaper reaper;
    reaper.Drain();  // nothing handed over, no thread yet
    reaper.Dispose(Items(5));
    reaper.Dispose(Items(3000));
    reaper.Dispose(Items(2000));
    reaper.Drain();
    reaper.Dispose(Items(4000));
  }
  // A catalog hands over what it removes and waits for it on request.
  Catalog catalog;
  for (int i = 0; i < 3000; ++i) catalog.AppendItem(MakeVolume("C" + std::to_string(i), 2));
  catalog.RemoveItems([](const CatalogItem& item) { return item.volume.label.str() < "C2"; });
  catalog.FinishFreeing();
  catalog.ClearCatalog();
  EXPECT_EQ(catalog.size(), 0u);
  EXPECT_EQ(catalog.stats().filesAll, 0);
}

}  // namespace
}  // namespace torvik
