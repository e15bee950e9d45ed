/*
 * Tests the catalog's item list and its bookkeeping: appending and finding items, single and full
 * removal, the type and group name lists, the path limit, and how an ItemGuard reacts as items or
 * the catalog itself go. The removal tests attach a Log observer after their setup, so each
 * notification is recorded together with the modified flag, disk count and item count the catalog
 * reported at that moment. That pins down the order of state changes against the notifications
 * views receive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/item_guard.h"
#include "tests/catalog/catalog_fixtures.h"

namespace torvik {
namespace {

using testing::kFullRefresh;
using testing::MakeVolume;
using testing::RecordingPanel;

// Writes every notification and what the catalog looked like at that moment into one log.
class Log : public CatalogObserver {
 public:
  // Registers itself on construction, so only events after that point are logged; the tests build
  // it after their setup.
  explicit Log(Catalog& c) : catalog(c) { catalog.AddObserver(this); }
  void ItemAppended(CatalogItem& item, std::size_t row) override {
    add("appended " + item.volume.label.str() + "@" + std::to_string(row));
  }
  void ItemAboutToBeRemoved(CatalogItem& item, std::size_t row) override {
    add("about-to-remove " + item.volume.label.str() + "@" + std::to_string(row));
  }
  void ItemRemoved(std::size_t row) override { add("removed@" + std::to_string(row)); }
  void Repaint() override { add("repaint"); }
  void BulkChangeBegin() override { add("bulk-begin"); }
  void BulkChangeEnd() override { add("bulk-end"); }

  void add(const std::string& what) {
    // The state seen by the view at each step: modified flag, disks counted, items held.
    entries.push_back(what + " [m=" + std::to_string(catalog.IsModified()) +
                      " disks=" + std::to_string(catalog.stats().disksAll) +
                      " items=" + std::to_string(catalog.size()) + "]");
  }
  Catalog& catalog;
  std::vector<std::string> entries;
};

TEST(Catalog, StartsEmptyUntitledAndUnmodified) {
  Catalog c;
  EXPECT_EQ(c.size(), 0u);
  EXPECT_TRUE(c.IsUntitled());
  EXPECT_FALSE(c.IsModified());
  EXPECT_EQ(c.currentItem(), nullptr);
  EXPECT_EQ(c.path(), "");
  EXPECT_EQ(c.stats(), CatalogStats{});
}

TEST(Catalog, AppendItemTakesTheVolumeAndCountsItAsVisible) {
  Catalog c;
  VolumeEntry v = MakeVolume("DISK1", 3, 1000, 2000);
  v.date = {5, 3, 1994};
  v.floppyClass = 4;
  // AppendItem returns a reference to the stored item, the same one item(0) gives, and appending
  // alone leaves the catalog unmodified.
  CatalogItem& item = c.AppendItem(v);
  EXPECT_EQ(&item, &c.item(0));
  EXPECT_EQ(item.volume.used, 1000u);
  EXPECT_EQ(item.volume.free, 2000u);
  EXPECT_EQ(item.volume.files, 3u);
  EXPECT_EQ(item.volume.date, (CatalogDate{5, 3, 1994}));
  // Floppy class 4 gives the same text and icon that FloppyText and FloppyIcon give for it.
  EXPECT_EQ(item.floppyText(), "360k");
  EXPECT_EQ(item.icon(), 5014);
  EXPECT_FALSE(item.tagged || item.hidden);
  // A fresh item is neither hidden nor tagged, so its figures go into the All and Visible columns
  // and the Tagged column stays zero.
  CatalogStats counted;
  counted.disksAll = counted.disksVisible = 1;
  counted.filesAll = counted.filesVisible = 3;
  counted.usedAll = counted.usedVisible = 1000;
  counted.freeAll = counted.freeVisible = 2000;
  EXPECT_EQ(c.stats(), counted);
  EXPECT_FALSE(c.IsModified());
}

TEST(Catalog, FindItemByLabelTakesTheFirstExactMatchHiddenIncluded) {
  Catalog c;
  CatalogItem& first = c.AppendItem(MakeVolume("SAME"));
  c.AppendItem(MakeVolume("SAME"));
  CatalogItem& hidden = c.AppendItem(MakeVolume("HIDDEN"));
  hidden.hidden = true;
  CatalogItem& empty = c.AppendItem(MakeVolume(""));
  // Duplicates resolve to the earliest row; hidden items and the empty label are matched like any
  // other label.
  EXPECT_EQ(c.FindItemByLabel("SAME"), &first);
  EXPECT_EQ(c.FindItemByLabel("HIDDEN"), &hidden);
  EXPECT_EQ(c.FindItemByLabel(""), &empty);
  EXPECT_EQ(c.FindItemByLabel("same"), nullptr);  // letter case matters
  EXPECT_EQ(c.FindItemByLabel("SAM"), nullptr);   // the whole text
  EXPECT_EQ(c.FindItemByLabel("SAME "), nullptr);
}

TEST(Catalog, RemoveItemStepsInOrder) {
  Catalog c;
  c.AppendItem(MakeVolume("A"));
  CatalogItem& b = c.AppendItem(MakeVolume("B"));
  c.AppendItem(MakeVolume("C"));
  Log log(c);
  // The removed item is made current first so the test can see the current pointer reset.
  c.SetCurrentItem(&b);
  RecordingPanel panel;
  c.SetStatusPanel(&panel);

  c.RemoveItem(b);

  // Modified and uncounted before the removal is announced.
  EXPECT_EQ(log.entries, (std::vector<std::string>{
                             "about-to-remove B@1 [m=1 disks=2 items=3]",
                             "removed@1 [m=1 disks=2 items=2]",
                         }));
  // Rows after the removed one shift down by one.
  EXPECT_EQ(c.currentItem(), nullptr);
  EXPECT_EQ(c.item(0).volume.label, "A");
  EXPECT_EQ(c.item(1).volume.label, "C");
  EXPECT_TRUE(panel.writes.empty());  // the caller refreshes
}

// Only removing the current item itself resets the current pointer.
TEST(Catalog, RemovingAnotherItemKeepsTheCurrentOne) {
  Catalog c;
  CatalogItem& a = c.AppendItem(MakeVolume("A"));
  CatalogItem& b = c.AppendItem(MakeVolume("B"));
  c.SetCurrentItem(&a);
  c.RemoveItem(b);
  EXPECT_EQ(c.currentItem(), &a);
}

// A clear opens a bulk change, removes items from the last row to the first, uncounting each
// before its notice, and keeps the modified flag set until after bulk-end; it drops only before
// the final repaint.
TEST(Catalog, ClearCatalogRemovesLastFirstThenResets) {
  Catalog c;
  CatalogItem& a = c.AppendItem(MakeVolume("A", 2, 10, 20));
  c.AppendItem(MakeVolume("B"));
  c.AddTypeName("T");
  c.AddGroupName("G");
  c.SetCurrentItem(&a);
  c.SetModified(true);
  c.SetUntitled(false);
  ASSERT_TRUE(c.SetPath("/tmp/x.cat"));
  // Sort order and path are set here so the test can show that clearing keeps them.
  c.order() = {kSortFiles, true};
  // Tags A, so the tag counters are nonzero before the clear.
  c.SelectionChanged(a);
  Log log(c);
  RecordingPanel panel;
  c.SetStatusPanel(&panel);

  c.ClearCatalog();

  EXPECT_EQ(log.entries, (std::vector<std::string>{
                             "bulk-begin [m=1 disks=2 items=2]",
                             "about-to-remove B@1 [m=1 disks=1 items=2]",
                             "removed@1 [m=1 disks=1 items=1]",
                             "about-to-remove A@0 [m=1 disks=0 items=1]",
                             "removed@0 [m=1 disks=0 items=0]",
                             "bulk-end [m=1 disks=0 items=0]",
                             "repaint [m=0 disks=0 items=0]",
                         }));
  // A clear rewrites all twelve status fields, and field 2020, the disk count, reads 0.
  EXPECT_EQ(panel.Ids(), kFullRefresh);
  EXPECT_EQ(panel.Text(2020), "0");
  EXPECT_EQ(c.stats(), CatalogStats{});
  EXPECT_FALSE(c.IsModified());
  EXPECT_TRUE(c.IsUntitled());
  EXPECT_EQ(c.currentItem(), nullptr);
  EXPECT_TRUE(c.typeNames().names().empty());
  EXPECT_TRUE(c.groupNames().names().empty());
  EXPECT_EQ(c.path(), "/tmp/x.cat");  // kept, unused while untitled
  EXPECT_EQ(c.order().key, kSortFiles);
  EXPECT_TRUE(c.order().reverse);
}

// With no items to remove, clearing still leaves the initial state.
TEST(Catalog, ClearingAnEmptyCatalog) {
  Catalog c;
  c.ClearCatalog();
  EXPECT_EQ(c.size(), 0u);
  EXPECT_TRUE(c.IsUntitled());
  EXPECT_FALSE(c.IsModified());
  EXPECT_EQ(c.stats(), CatalogStats{});
}

// Duplicates are dropped by exact, case-sensitive comparison; the empty name is a valid entry and
// is stored once.
TEST(Catalog, NameListsAppendDistinctNamesInFirstInsertionOrder) {
  Catalog c;
  for (const char* name : {"Games", "", "Apps", "Games", "games", "", "Apps"}) c.AddTypeName(name);
  c.AddGroupName("Games");
  std::vector<std::string> types;
  for (const auto& n : c.typeNames().names()) types.push_back(n.str());
  EXPECT_EQ(types, (std::vector<std::string>{"Games", "", "Apps", "games"}));
  ASSERT_EQ(c.groupNames().names().size(), 1u);  // the lists are separate
}

// 259 bytes is the longest accepted path; a refused SetPath returns false and keeps the previous
// path.
TEST(Catalog, PathLongerThan259BytesIsRefused) {
  Catalog c;
  EXPECT_TRUE(c.SetPath(std::string(259, 'a')));
  EXPECT_FALSE(c.SetPath(std::string(260, 'b')));
  EXPECT_EQ(c.path(), std::string(259, 'a'));
}

// A window's guard fires once, before the first of its items goes (only its own items count), on
// a clear, and when the catalog itself goes; the window may destroy the guard from inside.
TEST(ItemGuard, FiresBeforeAWatchedItemGoesOrTheCatalog) {
  // Held on the heap so the last phase can destroy the catalog while guards still refer to it.
  auto catalog = std::make_unique<Catalog>();
  CatalogItem& listed = catalog->AppendItem(MakeVolume("A"));
  CatalogItem& other = catalog->AppendItem(MakeVolume("B"));
  catalog->AppendItem(MakeVolume("C"));

  int closed = 0;
  std::unique_ptr<ItemGuard> guard;
  // Each call replaces the guard, and its callback resets the guard from inside its own call.
  auto open = [&](const CatalogItem& item) {
    guard = std::make_unique<ItemGuard>(*catalog, [&] {
      ++closed;
      guard.reset();
    });
    guard->Watch(item);
  };
  open(listed);
  // Removing an item the guard does not watch must not fire it.
  catalog->RemoveItem(other);
  EXPECT_EQ(closed, 0);
  catalog->RemoveItem(listed);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(guard, nullptr);

  // Watches C, now at row 0; the clear fires the guard without C being removed on its own.
  open(catalog->item(0));
  catalog->ClearCatalog();
  EXPECT_EQ(closed, 2);

  open(catalog->AppendItem(MakeVolume("D")));
  ItemGuard bystander(*catalog, [&] { closed += 10; });  // watches nothing: only the end counts
  // Destroying the catalog fires both guards: the watching one adds 1 and resets itself, the
  // bystander adds 10, taking closed from 2 to 13.
  catalog.reset();
  EXPECT_EQ(closed, 13);
  EXPECT_EQ(guard, nullptr);
}

}  // namespace
}  // namespace torvik
