/*
 * Tests the status figures: SizeText formatting, RefreshStatus writing all twelve fields or only
 * the four tag ones, and how the catalog keeps its All, Visible and Tagged counters as items are
 * added, hidden, tagged, removed and cleared. StatsTest gives its three volumes 1, 2 and 4 files,
 * with used at 100 and free at 1000 per file, so every subset of them has a distinct sum. Sums can
 * then rebuild the expected stats from disk and file counts alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "catalog/catalog.h"
#include "catalog/stats.h"
#include "tests/catalog/catalog_fixtures.h"

namespace torvik {
namespace {

using testing::kFullRefresh;
using testing::kTagRefresh;
using testing::MakeVolume;
using testing::RecordingPanel;

// Values above 10240 up to 1048576 are shown in k (divided by 1024), larger ones in M (divided by
// 1048576), both with two decimals and padded to eight characters; 10240 and below, and every
// negative, print as plain integers. Example: 1457664 / 1048576 = 1.39, giving "   1.39M".
TEST(SizeText, ThresholdsAndFormats) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {1457664, "   1.39M"},  // a full 1.44 MB diskette
      {737280, " 720.00k"},
      {1048576, "1024.00k"},  // 1048576 itself is still shown in k
      {1048577, "   1.00M"},
      {10240, "10240"},  // and 10240 itself as a plain number
      {10241, "  10.00k"},
      {0, "0"},
      {1, "1"},
      {-1, "-1"},
      {-5000000, "-5000000"},  // negatives are never scaled
      {INT64_C(2147483648), "2048.00M"},
      {INT64_C(107374182400), "102400.00M"},  // wider than seven characters: not cut
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.value), c.text) << c.value;
}

TEST(RefreshStatus, FullWritesAllTwelveInOrderTagOnlyTheLastFour) {
  CatalogStats s;
  s.disksAll = 3;
  s.disksVisible = 2;
  s.disksTagged = 1;
  s.freeAll = 1457664;
  s.freeVisible = 737280;
  s.freeTagged = 10241;
  s.filesAll = 300;
  s.filesVisible = 200;
  s.filesTagged = -1;
  s.usedAll = 10240;
  s.usedVisible = 1048577;
  s.usedTagged = 0;
  RecordingPanel full;
  // false asks for a full refresh: the All and Visible pairs for disks, free, files and used, then
  // the four Tagged fields.
  RefreshStatus(s, full, false);
  EXPECT_EQ(full.writes, (std::vector<std::pair<int, std::string>>{{2020, "3"},
                                                                   {2021, "2"},
                                                                   {2023, "   1.39M"},
                                                                   {2024, " 720.00k"},
                                                                   {2026, "300"},
                                                                   {2027, "200"},
                                                                   {2029, "10240"},
                                                                   {2030, "   1.00M"},
                                                                   {2022, "1"},
                                                                   {2025, "  10.00k"},
                                                                   {2028, "-1"},
                                                                   {2031, "0"}}));
  RecordingPanel tag;
  // true writes only the Tagged fields, in the same order as the tail of a full refresh.
  RefreshStatus(s, tag, true);
  EXPECT_EQ(tag.Ids(), kTagRefresh);
}

// Counts TaggedChanged calls to show which items a bulk tag operation actually changed.
class CountingObserver : public CatalogObserver {
 public:
  void TaggedChanged(CatalogItem& /*item*/) override { ++taggedChanges; }
  int taggedChanges = 0;
};

// Three volumes with distinct figures so every sum shows which volumes it holds.
class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = &c.AppendItem(MakeVolume("A", 1, 100, 1000));
    b = &c.AppendItem(MakeVolume("B", 2, 200, 2000));
    d = &c.AppendItem(MakeVolume("D", 4, 400, 4000));
    c.SetStatusPanel(&panel);
  }
  // The parameters are grouped per column, but the braced list follows the CatalogStats member
  // order: disks, files, used, free, each as All, Visible, Tagged.
  static CatalogStats Sums(int64_t disksAll, int64_t filesAll, int64_t disksVis, int64_t filesVis,
                           int64_t disksTag, int64_t filesTag) {
    // used = 100 × files and free = 1000 × files for every fixture volume.
    return {disksAll,       disksVis,        disksTag,        filesAll,
            filesVis,       filesTag,        filesAll * 100,  filesVis * 100,
            filesTag * 100, filesAll * 1000, filesVis * 1000, filesTag * 1000};
  }
  Catalog c;
  RecordingPanel panel;
  CatalogItem* a = nullptr;
  CatalogItem* b = nullptr;
  CatalogItem* d = nullptr;
};

// The fixture's 1 + 2 + 4 files give 7; adding E with 8 files gives 15 across four disks.
TEST_F(StatsTest, AddingCountsAllAndVisible) {
  EXPECT_EQ(c.stats(), Sums(3, 7, 3, 7, 0, 0));
  c.AppendItem(MakeVolume("E", 8, 800, 8000));
  EXPECT_EQ(c.stats(), Sums(4, 15, 4, 15, 0, 0));
}

// D is tagged first so the test can show that HideWhere also untags.
TEST_F(StatsTest, HideWhereUntagsAndCountsTheVisibleColumnAnew) {
  c.SelectionChanged(*d);
  b->hidden = true;  // set without the catalog: counted from the flags, not adjusted
  c.HideWhere([](const VolumeEntry& v) { return v.label == "A"; });
  EXPECT_TRUE(a->hidden);
  // Hidden flags follow the predicate alone, so B's manual flag is cleared and only A leaves the
  // Visible column: 3 - 1 = 2 disks and 7 - 1 = 6 files.
  EXPECT_FALSE(b->hidden || d->hidden || d->tagged);
  EXPECT_EQ(c.stats(), Sums(3, 7, 2, 6, 0, 0));
}

// Tagging B adds its 2 files to the Tagged column; untagging it brings the column back to zero.
TEST_F(StatsTest, SelectionTogglesTheTagAndRefreshesTheTagColumn) {
  c.SelectionChanged(*b);
  EXPECT_TRUE(b->tagged);
  EXPECT_EQ(c.stats(), Sums(3, 7, 3, 7, 1, 2));
  EXPECT_EQ(panel.Ids(), kTagRefresh);
  // Field 2028 is the tagged file count.
  EXPECT_EQ(panel.Text(2028), "2");
  c.SelectionChanged(*b);
  EXPECT_FALSE(b->tagged);
  EXPECT_EQ(c.stats(), Sums(3, 7, 3, 7, 0, 0));
}

// Under bulk selection the counters still follow each tag, A and D giving 2 disks and 1 + 4 = 5
// files, but nothing is written to the panel, not even when bulk selection is switched off.
TEST_F(StatsTest, BulkSelectionRefreshesNothing) {
  c.SetBulkSelection(true);
  c.SelectionChanged(*a);
  c.SelectionChanged(*d);
  c.SetBulkSelection(false);
  EXPECT_EQ(c.stats(), Sums(3, 7, 3, 7, 2, 5));
  EXPECT_TRUE(panel.writes.empty());
}

// Each case subtracts only from the sets the item is in; a hidden item was never in Visible, so
// Visible still counts all three.
TEST_F(StatsTest, RemovalSubtractsFromTheSetsTheItemIsIn) {
  const struct {
    const char* name;
    bool hidden;
    bool tagged;
    CatalogStats after;
  } cases[] = {
      {"plain", false, false, Sums(2, 5, 2, 5, 0, 0)},
      {"hidden", true, false, Sums(2, 5, 3, 7, 0, 0)},  // Visible left alone
      {"tagged", false, true, Sums(2, 5, 2, 5, 0, 0)},  // Tagged back to before the tag
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Catalog cat;
    cat.AppendItem(MakeVolume("A", 1, 100, 1000));
    CatalogItem& item = cat.AppendItem(MakeVolume("B", 2, 200, 2000));
    cat.AppendItem(MakeVolume("D", 4, 400, 4000));
    item.hidden = k.hidden;
    if (k.tagged) cat.SelectionChanged(item);
    cat.RemoveItem(item);
    EXPECT_EQ(cat.stats(), k.after);
    // Every removal marks the catalog modified, whatever the item's flags.
    EXPECT_TRUE(cat.IsModified());
  }
}

// TagAll tags every visible item, writes the tag fields once at the end, and leaves bulk selection
// off afterwards.
TEST_F(StatsTest, TagAllSkipsHiddenAndRefreshesOnce) {
  CountingObserver observer;
  b->hidden = true;
  c.AddObserver(&observer);
  c.SelectionChanged(*d);  // already tagged: stays tagged, not toggled back
  panel.writes.clear();

  c.TagAll();
  EXPECT_TRUE(a->tagged);
  EXPECT_FALSE(b->tagged);
  EXPECT_TRUE(d->tagged);
  EXPECT_EQ(c.stats(), Sums(3, 7, 3, 7, 2, 5));
  EXPECT_EQ(panel.Ids(), kTagRefresh);
  EXPECT_EQ(observer.taggedChanges, 1);  // only A changed
  EXPECT_FALSE(c.bulkSelection());

  panel.writes.clear();
  // UntagAll clears A and D, taking the observer count from 1 to 3; B was never tagged, so it adds
  // nothing.
  c.UntagAll();
  EXPECT_FALSE(a->tagged || b->tagged || d->tagged);
  EXPECT_EQ(c.stats(), Sums(3, 7, 3, 7, 0, 0));
  EXPECT_EQ(panel.Ids(), kTagRefresh);
  EXPECT_EQ(observer.taggedChanges, 3);
  c.RemoveObserver(&observer);
}

// A clear writes the full set of twelve fields, not only the tag ones, even though only a tag
// changed before it.
TEST_F(StatsTest, ClearingZeroesEveryCounterAndRefreshesInFull) {
  c.SelectionChanged(*a);
  panel.writes.clear();
  c.ClearCatalog();
  EXPECT_EQ(c.stats(), CatalogStats{});
  EXPECT_EQ(panel.Ids(), kFullRefresh);
}

// Three volumes at UINT32_MAX each sum past the 32-bit range, so the counters must be wider than
// the per-volume fields.
TEST(Stats, CountersDoNotWrapAtThirtyTwoBits) {
  Catalog c;
  for (int i = 0; i < 3; ++i) c.AppendItem(MakeVolume("X", 1, UINT32_MAX, UINT32_MAX));
  EXPECT_EQ(c.stats().usedAll, 3 * int64_t{UINT32_MAX});
  EXPECT_EQ(c.stats().freeVisible, 3 * int64_t{UINT32_MAX});
}

}  // namespace
}  // namespace torvik
