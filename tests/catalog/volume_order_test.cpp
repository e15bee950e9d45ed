/*
 * Checks how the catalog orders volumes. CompareVolumes is tried key by key on hand-made pairs.
 * Catalog's SortBy, ReverseOrder and SortVolumes are checked for the order they produce, the
 * direction they keep and the observer notices they send. Vol describes a volume with defaults,
 * Entry turns it into a VolumeEntry, and Sign reduces comparison results to -1, 0 or 1 so each
 * case states only a direction. The last test sorts random catalogs under every key and direction
 * and demands that each neighbouring pair already compares in order.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/volume_order.h"
#include "tests/catalog/catalog_fixtures.h"

namespace torvik {
namespace {

using testing::MakeVolume;

// Field order fixes the brace order of the cases: label, type, group, used, free, files, date,
// floppy class. Anything left out takes the default shown, so {"A"} is a one-file volume with
// empty type and group.
struct Vol {
  const char* label;
  const char* type = "";
  const char* group = "";
  uint32_t used = 0;
  uint32_t free = 0;
  uint32_t files = 1;
  CatalogDate date{};
  FloppyClass floppy = 1;
};

// Builds through MakeVolume from label, files, used and free, then assigns the fields MakeVolume
// does not take.
VolumeEntry Entry(const Vol& s) {
  VolumeEntry v = MakeVolume(s.label, s.files, s.used, s.free);
  v.type.Assign(s.type);
  v.group.Assign(s.group);
  v.date = s.date;
  v.floppyClass = s.floppy;
  return v;
}

// Maps any negative, zero or positive result to -1, 0 or 1 (for example -42 gives -1), so cases
// need not know the magnitude CompareVolumes returns.
int Sign(int v) { return (v > 0) - (v < 0); }

// Each case fixes one key and the expected sign for a against b; the loop also demands the
// opposite sign with the operands swapped and again with reverse set. In "type joined with group",
// type and group run together give ABC on both sides, so labels Z and Y decide and a sorts after
// b. In "used beyond 2^31", 0x80000000 must count as larger than 5. The floppy cases show the
// class order is not numeric: class 4 comes before 1, and 0 after 3.
TEST(CompareVolumes, EveryKeyBothDirections) {
  const struct {
    const char* name;
    int16_t key;
    Vol a, b;
    int expected;  // sign of CompareVolumes(a, b), not reversed
  } cases[] = {
      {"no key: labels by byte", kSortNone, {"abc"}, {"ABD"}, 1},
      {"volume: uppercase first", kSortVolume, {"abc"}, {"ABD"}, 1},
      {"volume: digits first", kSortVolume, {"A"}, {"1"}, 1},
      {"volume: prefix first", kSortVolume, {"AB"}, {"ABC"}, -1},
      {"volume: high bytes after ASCII", kSortVolume, {"\x80"}, {"z"}, 1},
      {"volume: equal", kSortVolume, {"SAME", "T1"}, {"SAME", "T2"}, 0},
      {"type before label", kSortType, {"A", "Z"}, {"Z", "B"}, 1},
      {"type joined with group: label decides", kSortType, {"Z", "A", "BC"}, {"Y", "AB", "C"}, 1},
      {"type: group breaks a type tie", kSortType, {"A", "T", "Z"}, {"B", "T", "A"}, 1},
      {"group before type", kSortGroup, {"A", "A", "Z"}, {"B", "Z", "A"}, 1},
      {"group joined with type", kSortGroup, {"Z", "C", "AB"}, {"Y", "BC", "A"}, 1},
      {"used 999 < 1000", kSortUsed, {"Z", "", "", 999}, {"A", "", "", 1000}, -1},
      {"used beyond 2^31", kSortUsed, {"A", "", "", 0x80000000u}, {"Z", "", "", 5}, 1},
      {"used tie by label", kSortUsed, {"B", "", "", 7}, {"A", "", "", 7}, 1},
      {"free", kSortFree, {"Z", "", "", 0, 10}, {"A", "", "", 0, 9}, 1},
      {"files", kSortFiles, {"Z", "", "", 0, 0, 2}, {"A", "", "", 0, 0, 10}, -1},
      {"date within a year",
       kSortDate,
       {"Z", "", "", 0, 0, 1, {5, 3, 1994}},
       {"A", "", "", 0, 0, 1, {12, 10, 1994}},
       -1},
      {"date: later year",
       kSortDate,
       {"A", "", "", 0, 0, 1, {1, 1, 1995}},
       {"Z", "", "", 0, 0, 1, {31, 12, 1994}},
       1},
      {"floppy: 360k before 1.4M",
       kSortFloppy,
       {"Z", "", "", 0, 0, 1, {}, 4},
       {"A", "", "", 0, 0, 1, {}, 1},
       -1},
      {"floppy: 2.8M last",
       kSortFloppy,
       {"A", "", "", 0, 0, 1, {}, 0},
       {"Z", "", "", 0, 0, 1, {}, 3},
       1},
      {"floppy: same class by label",
       kSortFloppy,
       {"B", "", "", 0, 0, 1, {}, 1},
       {"A", "", "", 0, 0, 1, {}, 1},
       1},
      {"floppy: equal",
       kSortFloppy,
       {"A", "", "", 0, 0, 1, {}, 2},
       {"A", "", "", 9, 9, 9, {}, 2},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VolumeEntry a = Entry(c.a);
    const VolumeEntry b = Entry(c.b);
    // The order argument is {key, reverse}.
    EXPECT_EQ(Sign(CompareVolumes({c.key, false}, a, b)), c.expected);
    EXPECT_EQ(Sign(CompareVolumes({c.key, false}, b, a)), -c.expected);
    // Reverse turns every order backwards, the label tie-break included.
    EXPECT_EQ(Sign(CompareVolumes({c.key, true}, a, b)), -c.expected);
  }
}

// Labels in current item order, each followed by a space, so three items give for example "a C B
// ".
std::string Labels(const Catalog& c) {
  std::string out;
  for (const auto& item : c.items()) out += item->volume.label.str() + " ";
  return out;
}

// Counts the two notices the catalog sends around a reorder, so a test can tell whether a sort
// moved anything.
class OrderObserver : public CatalogObserver {
 public:
  void OrderAboutToChange() override { ++aboutToChange; }
  void OrderChanged() override { ++changed; }
  int aboutToChange = 0, changed = 0;
};

// Walks a catalog of B (used 30, type t2), a (10, t1) and C (20, t1) through the order calls. With
// no key, labels compare by byte, so ascending is B C a and ReverseOrder yields a C B. SortBy then
// changes the key but keeps reverse set, so used comes out 30, 20, 10.
TEST(CatalogOrder, SortByKeepsTheDirectionReverseOrderFlipsIt) {
  Catalog c;
  Vol specs[] = {{"B", "t2", "", 30}, {"a", "t1", "", 10}, {"C", "t1", "", 20}};
  for (const auto& s : specs) c.AppendItem(Entry(s));
  OrderObserver observer;
  c.AddObserver(&observer);

  c.ReverseOrder();  // before any key: labels descending
  EXPECT_EQ(Labels(c), "a C B ");
  EXPECT_EQ(c.order().key, kSortNone);
  EXPECT_TRUE(c.order().reverse);

  c.SortBy(kSortUsed);
  EXPECT_EQ(Labels(c), "B C a ");  // used descending
  EXPECT_TRUE(c.order().reverse);
  c.SortBy(kSortUsed);  // same key again: sorts, direction stays
  EXPECT_TRUE(c.order().reverse);

  // Back to ascending: used 10, 20, 30.
  c.ReverseOrder();
  EXPECT_EQ(Labels(c), "a C B ");
  c.SortBy(kSortType);  // Type: t1 (C, a), then t2
  EXPECT_EQ(Labels(c), "C a B ");
  // An order that is already right is left alone, so the view does not rebuild.
  const int changes = observer.changed;
  c.SortVolumes();
  EXPECT_EQ(observer.changed, changes);
  // Notices come in pairs: each about-to-change is followed by its changed.
  EXPECT_EQ(observer.aboutToChange, observer.changed);
  c.RemoveObserver(&observer);
}

// Being hidden does not keep an item out of the sort. item(1) holds "A" and must end up at index 0
// as the very same object at the same address.
TEST(SortVolumes, HiddenItemsAreSortedAndAddressesStay) {
  Catalog c;
  for (const char* label : {"C", "A", "B"}) c.AppendItem(MakeVolume(label));
  CatalogItem* a = &c.item(1);
  a->hidden = true;
  c.SortVolumes();
  EXPECT_EQ(Labels(c), "A B C ");
  EXPECT_EQ(&c.item(0), a);
}

// Precomputed texts in SortVolumes must give exactly the order CompareVolumes defines, for every
// key and direction, on catalogs full of ties, odd bytes and classes outside 0..4.
TEST(SortVolumes, AgreesWithCompareVolumesOnRandomCatalogs) {
  // A fixed seed makes every round reproducible, so a failure naming key, reverse and index points
  // at the same catalog on every run.
  std::mt19937 rng(1234);
  // Gives a value in 0..n-1; n must be positive.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The texts overlap as prefixes and when joined (A+BC against AB+C), differ in case and spacing,
  // and include an empty text and a byte above ASCII, so ties and byte order get exercised.
  const char* texts[] = {"", "A", "AB", "B", "a", "\x80", "ABC", "BC", "C", " A", "Z9"};
  for (int round = 0; round < 20; ++round) {
    Catalog c;
    for (int i = 0; i < 150; ++i) {
      VolumeEntry v = MakeVolume(texts[pick(11)]);
      v.type.Assign(texts[pick(11)]);
      v.group.Assign(texts[pick(11)]);
      // One volume in three gets a used count just below the uint32 maximum (0xFFFFFFF0 plus
      // 0..9), which exposes any signed or narrowing comparison.
      v.used = pick(3) == 0 ? 0xFFFFFFF0u + static_cast<uint32_t>(pick(10))
                            : static_cast<uint32_t>(pick(2000));
      v.free = static_cast<uint32_t>(pick(5));
      v.files = static_cast<uint32_t>(pick(300));
      // Day 0..31 and month 0..12 include values no calendar has.
      v.date = {static_cast<uint8_t>(pick(32)), static_cast<uint8_t>(pick(13)),
                static_cast<uint16_t>(1990 + pick(12))};
      // Classes -2..5 reach past 0..4 on both sides.
      v.floppyClass = static_cast<FloppyClass>(pick(8) - 2);
      c.AppendItem(std::move(v));
    }
    // The loop relies on the keys being consecutive from kSortNone to kSortFloppy.
    for (int16_t key = kSortNone; key <= kSortFloppy; ++key) {
      for (bool reverse : {false, true}) {
        // Sets the order directly rather than through SortBy, so SortVolumes alone does the
        // sorting under test.
        c.order() = {key, reverse};
        c.SortVolumes();
        ASSERT_EQ(c.size(), 150u);
        // Checking neighbours suffices: if every adjacent pair compares at most 0 under a
        // consistent ordering, the whole list is in CompareVolumes order.
        for (std::size_t i = 0; i + 1 < c.size(); ++i) {
          ASSERT_LE(CompareVolumes(c.order(), c.item(i).volume, c.item(i + 1).volume), 0)
              << "key " << key << " reverse " << reverse << " at " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace torvik
