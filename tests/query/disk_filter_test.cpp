/*
 * Tests for the volume filter. A table of single-change cases runs FilterHidesVolume against the
 * dialog's default criteria and one base volume, and each case edits only the fields it names.
 * Exhaustive loops check that FormatFilterDate matches printf's "%4u%2u%2u" text and that date
 * decisions follow the order of those texts. Fixture tests run ApplyDiskFilter on a three-volume
 * catalog, with a panel and an observer recording what it writes and announces.
 */
#include "catalog/disk_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "catalog/catalog.h"
#include "tests/query/query_fixture.h"

namespace torvik {
namespace {

using testing::MakeVolume;
using testing::RecordingPanel;

// Fields are day, month, year, the order the brace literals and the FormatFilterDate test use.
constexpr CatalogDate kToday{12, 10, 1994};

// The criteria the dialog takes when confirmed without changes.
FilterCriteria DialogDefaults() {
  FilterCriteria c;
  // Zero thresholds with the comparisons inclusive (see UsedMoreEqualShown and
  // FreeLessZeroShowsZero) let every volume pass the numeric tests. before with kToday keeps dates
  // up to today.
  c.usedMore = c.freeMore = c.filesMore = true;
  c.before = true;
  c.date = kToday;
  // With -1 the floppy class is not checked; FloppyRequired and FloppyMatches show that a set
  // value must equal the volume's floppyClass.
  c.floppy = -1;
  return c;
}

// criteria and volume are edits applied on top of DialogDefaults and the base volume; hidden is
// the expected answer.
struct HideCase {
  const char* name;
  std::function<void(FilterCriteria&)> criteria;
  std::function<void(VolumeEntry&)> volume;
  bool hidden;
};

class FilterHidesVolumeTest : public ::testing::TestWithParam<HideCase> {};

TEST_P(FilterHidesVolumeTest, DecidesByTheCriteria) {
  const HideCase& c = GetParam();
  FilterCriteria criteria = DialogDefaults();
  c.criteria(criteria);
  // Base texts: label XABY, type sp, group games, description xaaab. The cases rely on them; for
  // example, TypeOccurs finds "p" inside "sp" and TypeIsCaseSensitive misses with "Sp".
  VolumeEntry v = MakeVolume("XABY");
  v.type.Assign("sp");
  v.group.Assign("games");
  v.description.Assign("xaaab");
  c.volume(v);
  EXPECT_EQ(FilterHidesVolume(criteria, v), c.hidden);
}

// A generic lambda whose parameter type is deduced, so the same no-op fills either the criteria
// slot or the volume slot.
auto None = [](auto&) {};

INSTANTIATE_TEST_SUITE_P(Cases, FilterHidesVolumeTest,
                         ::testing::Values(HideCase{"DefaultsShowToday", None,
                                                    [](VolumeEntry& v) { v.date = kToday; }, false},
                                           HideCase{"DefaultsShowEarlier", None,
                                                    [](VolumeEntry& v) {
                                                      // 5 March 1994 lies before kToday, so the default
                                                      // before criterion keeps it.
                                                      v.date = {5, 3, 1994};
                                                    },
                                                    false},
                                           HideCase{"DefaultsHideLater", None,
                                                    [](VolumeEntry& v) {
                                                      // One day after kToday, so the before criterion
                                                      // hides it.
                                                      v.date = {13, 10, 1994};
                                                    },
                                                    true},
                                           HideCase{
                                               "VolumeTextHeldUppercase",
                                               [](FilterCriteria& c) { c.SetVolumeText("ab"); },
                                               None, false},
                                           HideCase{
                                               "LowercaseLabelNeverMatches",
                                               [](FilterCriteria& c) { c.SetVolumeText("ab"); },
                                               [](VolumeEntry& v) { v.label.Assign("xaby"); },
                                               true},
                                           HideCase{"TypeIsCaseSensitive",
                                                    [](FilterCriteria& c) { c.type.Assign("Sp"); },
                                                    None, true},
                                           HideCase{"TypeOccurs",
                                                    [](FilterCriteria& c) { c.type.Assign("p"); },
                                                    None, false},
                                           HideCase{
                                               "GroupMissing",
                                               [](FilterCriteria& c) { c.group.Assign("util"); },
                                               None, true},
                                           HideCase{"EmptyTextsMatchEmptyFields", None,
                                                    [](VolumeEntry& v) {
                                                      // The criteria texts stay at their defaults, and the
                                                      // volume is still shown, so empty criterion texts
                                                      // accept empty fields.
                                                      v.label.clear();
                                                      v.type.clear();
                                                      v.group.clear();
                                                      v.description.clear();
                                                    },
                                                    false},
                                           HideCase{"DescriptionOverlappingStart",
                                                    [](FilterCriteria& c) {
                                                      // In xaaab the match attempt at index 1 reads "aaa"
                                                      // and fails on its third byte, while the real match
                                                      // starts at index 2. A search that resumed after the
                                                      // failed partial match would skip it and wrongly
                                                      // hide the volume.
                                                      c.description.Assign("aab");
                                                    },
                                                    None, false},
                                           HideCase{"UsedMoreEqualShown",
                                                    [](FilterCriteria& c) {
                                                      // Used bytes equal to a "more" threshold pass, so
                                                      // the comparison is at least, not strictly greater.
                                                      c.usedThreshold = 100 * 1024;
                                                    },
                                                    [](VolumeEntry& v) { v.used = 100 * 1024; },
                                                    false},
                                           HideCase{"UsedMoreByteLessHidden",
                                                    [](FilterCriteria& c) {
                                                      // One byte short of the threshold hides the volume,
                                                      // so the threshold is compared in bytes, not rounded
                                                      // to kilobytes.
                                                      c.usedThreshold = 100 * 1024;
                                                    },
                                                    [](VolumeEntry& v) { v.used = 100 * 1024 - 1; },
                                                    true},
                                           HideCase{"UsedLessByteMoreHidden",
                                                    [](FilterCriteria& c) {
                                                      c.usedThreshold = 100 * 1024;
                                                      // With usedMore off the test becomes at most, and
                                                      // one byte over the threshold hides the volume.
                                                      c.usedMore = false;
                                                    },
                                                    [](VolumeEntry& v) { v.used = 100 * 1024 + 1; },
                                                    true},
                                           HideCase{"FreeLessZeroKeepsOnlyZero",
                                                    [](FilterCriteria& c) { c.freeMore = false; },
                                                    [](VolumeEntry& v) { v.free = 1; }, true},
                                           HideCase{"FreeLessZeroShowsZero",
                                                    [](FilterCriteria& c) { c.freeMore = false; },
                                                    [](VolumeEntry& v) { v.free = 0; }, false},
                                           HideCase{"FilesLessZeroHidesOne",
                                                    [](FilterCriteria& c) { c.filesMore = false; },
                                                    None, true},
                                           HideCase{"FilesMoreTwoHidesOne",
                                                    [](FilterCriteria& c) { c.filesThreshold = 2; },
                                                    None, true},
                                           HideCase{"ThresholdBeyond32BitsDoesNotWrap",
                                                    [](FilterCriteria& c) {
                                                      // 20,000,000 KiB is 20,480,000,000 bytes. Wrapped to
                                                      // 32 bits it would be 3,300,130,816, below
                                                      // 0xFFFFFFFF, and "less" would then hide the volume.
                                                      // Kept in 64 bits it stays above, so the volume is
                                                      // shown.
                                                      c.usedThreshold = uint64_t{20000000} * 1024;
                                                      c.usedMore = false;
                                                    },
                                                    [](VolumeEntry& v) { v.used = 0xFFFFFFFFu; },
                                                    false},
                                           HideCase{"ThresholdBeyond32BitsMoreHides",
                                                    [](FilterCriteria& c) {
                                                      // 5,000,000 KiB is 5,120,000,000 bytes. Wrapped to
                                                      // 32 bits it would be 825,032,704, which the
                                                      // volume's 0xFFFFFFFF exceeds. Only the unwrapped
                                                      // value makes "more" hide the volume.
                                                      c.usedThreshold = uint64_t{5000000} * 1024;
                                                    },
                                                    [](VolumeEntry& v) { v.used = 0xFFFFFFFFu; },
                                                    true},
                                           HideCase{"AtKeepsThatDay",
                                                    [](FilterCriteria& c) { c.before = false; },
                                                    [](VolumeEntry& v) { v.date = kToday; }, false},
                                           HideCase{"AtHidesEarlier",
                                                    [](FilterCriteria& c) { c.before = false; },
                                                    [](VolumeEntry& v) {
                                                      // With neither before nor after set the mode is
                                                      // "at", so only kToday itself passes and the day
                                                      // before is hidden.
                                                      v.date = {11, 10, 1994};
                                                    },
                                                    true},
                                           HideCase{"AfterKeepsLater",
                                                    [](FilterCriteria& c) {
                                                      c.before = false;
                                                      // after alone keeps kToday and later dates and hides
                                                      // earlier ones, the mirror of before.
                                                      c.after = true;
                                                    },
                                                    [](VolumeEntry& v) {
                                                      v.date = {1, 1, 1995};
                                                    },
                                                    false},
                                           HideCase{"AfterHidesEarlier",
                                                    [](FilterCriteria& c) {
                                                      c.before = false;
                                                      c.after = true;
                                                    },
                                                    [](VolumeEntry& v) {
                                                      // 30 September is earlier than kToday, so after
                                                      // hides it.
                                                      v.date = {30, 9, 1994};
                                                    },
                                                    true},
                                           // Dates compare as "%4d%2d%2d" texts: a single-digit
                                           // month sorts before October.
                                           HideCase{"DateTextMonthPadding", None,
                                                    [](VolumeEntry& v) {
                                                      // Formatted, this date is "1994 931" against
                                                      // kToday's "19941012". The space at index 4 sorts
                                                      // below '1', so it counts as earlier and before
                                                      // keeps it.
                                                      v.date = {31, 9, 1994};
                                                    },
                                                    false},
                                           HideCase{"FloppyRequired",
                                                    [](FilterCriteria& c) { c.floppy = 3; },
                                                    [](VolumeEntry& v) { v.floppyClass = 1; },
                                                    true},
                                           HideCase{"FloppyMatches",
                                                    [](FilterCriteria& c) { c.floppy = 3; },
                                                    [](VolumeEntry& v) { v.floppyClass = 3; },
                                                    false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Every value fits its field's type, so the casts lose nothing. The widths range from shorter than
// the padding to longer, where printf simply widens the text.
TEST(FilterDateText, MatchesPrintfForEveryWidth) {
  const unsigned years[] = {0, 7, 99, 1994, 9999, 10000, 65535};
  const unsigned parts[] = {0, 1, 9, 10, 31, 99, 100, 255};
  for (unsigned y : years) {
    for (unsigned m : parts) {
      for (unsigned d : parts) {
        CatalogDate date{static_cast<uint8_t>(d), static_cast<uint8_t>(m),
                         static_cast<uint16_t>(y)};
        char expected[64];
        // The widest case, 65535/255/255, prints 11 characters, which fits in got's 16.
        const int n = std::snprintf(expected, sizeof expected, "%4u%2u%2u", y, m, d);
        char got[16];
        // Only the returned len bytes of got are compared, so the function's length must equal
        // printf's count.
        const std::size_t len = FormatFilterDate(date, got);
        ASSERT_EQ(std::string(got, len), std::string(expected, static_cast<std::size_t>(n)));
      }
    }
  }
}

// Dates beyond the usual widths (from damaged files) still compare as their texts do.
TEST(FilterDate, DecidesAsTheDateTextsCompare) {
  // Includes values outside the calendar and wider than the padding, where text order and numeric
  // order differ. Year 10000 with month 9, day 9 prints "10000 9 9", which sorts before "1994 3 5"
  // because '0' < '9' at index 1.
  const std::vector<CatalogDate> dates = {
      {5, 3, 1994},   {12, 10, 1994}, {31, 9, 1994}, {1, 1, 0},     {0, 0, 1994},
      {100, 1, 1994}, {1, 255, 1994}, {9, 9, 10000}, {1, 1, 65535}, {99, 99, 9999}};
  auto text = [](const CatalogDate& d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%4u%2u%2u", unsigned{d.year}, unsigned{d.month},
                  unsigned{d.day});
    return std::string(buffer);
  };
  for (const CatalogDate& reference : dates) {
    for (const CatalogDate& date : dates) {
      const int order = text(date).compare(text(reference));
      for (int mode = 0; mode < 3; ++mode) {  // before, after, at
        FilterCriteria c = DialogDefaults();
        c.date = reference;
        c.before = mode == 0;
        c.after = mode == 1;
        VolumeEntry v = MakeVolume("X");
        v.date = date;
        // A later text is hidden unless after is set, an earlier one unless before is set, and an
        // equal one is never hidden, whatever the mode.
        const bool hidden = (order > 0 && !c.after) || (order < 0 && !c.before);
        EXPECT_EQ(FilterHidesVolume(c, v), hidden) << text(date) << " vs " << text(reference);
      }
    }
  }
}

// Three volumes, AAA, BBB and CCC, with used 100, 200, 400 and free 10, 20, 40; AAA has two listed
// files and CCC three. The panel and observer are registered before the items are appended.
class ApplyDiskFilterTest : public ::testing::Test {
 protected:
  // Logs the label of each volume whose tag changes, in order, and counts repaints, so a test can
  // check ApplyDiskFilter's notifications.
  struct Observer : CatalogObserver {
    void TaggedChanged(CatalogItem& item) override { untagged.push_back(item.volume.label.str()); }
    void Repaint() override { ++repaints; }
    std::vector<std::string> untagged;
    int repaints = 0;
  };

  void SetUp() override {
    catalog.SetStatusPanel(&panel);
    catalog.AddObserver(&observer);
    VolumeEntry a = MakeVolume("AAA", {{"A1"}, {"A2"}});
    a.used = 100;
    a.free = 10;
    VolumeEntry b = MakeVolume("BBB");
    b.used = 200;
    b.free = 20;
    b.type.Assign("work");
    VolumeEntry c = MakeVolume("CCC", {{"C1"}, {"C2"}, {"C3"}});
    c.used = 400;
    c.free = 40;
    catalog.AppendItem(std::move(a));
    catalog.AppendItem(std::move(b));
    catalog.AppendItem(std::move(c));
  }

  bool Hidden(std::size_t row) { return catalog.item(row).hidden; }

  Catalog catalog;
  RecordingPanel panel;
  Observer observer;
};

TEST_F(ApplyDiskFilterTest, RecountsVisibleUntagsAllAndRefreshesFully) {
  catalog.SelectionChanged(catalog.item(0));  // the user tags AAA and BBB
  catalog.SelectionChanged(catalog.item(1));
  catalog.item(2).hidden = true;  // hidden by an earlier filter, passes this one
  // Writes made while tagging are dropped, so the counts below cover only ApplyDiskFilter.
  panel.writes.clear();

  FilterCriteria criteria = DialogDefaults();
  criteria.usedThreshold = 150;  // "more": AAA fails
  ApplyDiskFilter(catalog, criteria);

  // BBB (200) and CCC (400) pass. CCC shows again although an earlier filter had hidden it, so
  // every hidden flag is recomputed from the new criteria alone.
  EXPECT_TRUE(Hidden(0));
  EXPECT_FALSE(Hidden(1));
  EXPECT_FALSE(Hidden(2));
  const CatalogStats& s = catalog.stats();
  EXPECT_EQ(s.disksVisible, 2);
  EXPECT_EQ(s.filesVisible, 4);
  // Visible sums are 200 + 400 used and 20 + 40 free. The All figures, such as 700 = 100 + 200 +
  // 400, ignore the filter.
  EXPECT_EQ(s.usedVisible, 600);
  EXPECT_EQ(s.freeVisible, 60);
  EXPECT_EQ(s.disksAll, 3);
  EXPECT_EQ(s.usedAll, 700);
  // Tagged counts are zero because applying the filter untags every volume, including BBB, which
  // stays visible.
  EXPECT_EQ(s.disksTagged, 0);
  EXPECT_EQ(s.filesTagged, 0);
  EXPECT_EQ(s.usedTagged, 0);
  for (const auto& item : catalog.items()) EXPECT_FALSE(item->tagged);
  EXPECT_EQ(observer.untagged, (std::vector<std::string>{"AAA", "BBB"}));
  EXPECT_EQ(observer.repaints, 1);

  // Each untag refreshes the Tag column; the walk ends with all twelve fields.
  ASSERT_EQ(panel.writes.size(), 4u + 4u + 12u);
  // After the eight Tag-column writes (two untags, four writes each), the full refresh writes all
  // twelve panel keys in this fixed order, checked against writes[8] to writes[19].
  const std::vector<int> fullOrder = {2020, 2021, 2023, 2024, 2026, 2027,
                                      2029, 2030, 2022, 2025, 2028, 2031};
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(panel.writes[8 + i].first, fullOrder[i]);
  EXPECT_EQ(panel.Last(2021), "2");
}

TEST_F(ApplyDiskFilterTest, FilterExcludingEverythingZeroesVisible) {
  FilterCriteria criteria = DialogDefaults();
  // None of the labels AAA, BBB or CCC contains zzz, so all three are hidden.
  criteria.SetVolumeText("zzz");
  ApplyDiskFilter(catalog, criteria);
  for (std::size_t row = 0; row < 3; ++row) EXPECT_TRUE(Hidden(row));
  EXPECT_EQ(panel.Last(2021), "0");
  EXPECT_EQ(panel.Last(2024), "0");
  EXPECT_EQ(panel.Last(2027), "0");
  EXPECT_EQ(panel.Last(2030), "0");
  EXPECT_EQ(panel.Last(2020), "3");

  // Applying again with criteria they meet shows them again.
  ApplyDiskFilter(catalog, DialogDefaults());
  // The second apply clears every hidden flag, so filters do not accumulate over earlier ones.
  for (std::size_t row = 0; row < 3; ++row) EXPECT_FALSE(Hidden(row));
  EXPECT_EQ(catalog.stats().disksVisible, 3);
  EXPECT_EQ(catalog.stats().usedVisible, catalog.stats().usedAll);
}

}  // namespace
}  // namespace torvik
