/*
 * Tests deleting tagged volumes chosen by label: DeleteSelectedVolumes removes each tagged volume
 * whose label matches one of the given entries, and DeleteTaggedVolumes removes every tagged one.
 * The fixture's six volumes have two files each and are tagged at rows 0, 1, 3 and 4, with a
 * duplicate TWIN and an 11-byte label. Watcher records each notification along with the catalog
 * size at that moment. That shows every removal is announced against the untouched list and the
 * list shrinks once inside the bulk change, while FakePresenter records the busy box.
 */
#include "catalog/volume_deletion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/item_guard.h"
#include "tests/catalog/catalog_fixtures.h"
#include "tests/support/fake_presenter.h"

namespace torvik {
namespace {

using testing::FakePresenter;
using testing::kFullRefresh;
using testing::MakeVolume;
using testing::RecordingPanel;

// Notes what the views and the files windows are told, and what the catalog held meanwhile.
class Watcher : public CatalogObserver {
 public:
  explicit Watcher(Catalog& c) : catalog(c) { catalog.AddObserver(this); }
  // Deregisters on destruction, so the catalog keeps no pointer to a Watcher after the test body
  // ends.
  ~Watcher() override { catalog.RemoveObserver(this); }
  void ItemAboutToBeRemoved(CatalogItem& item, std::size_t row) override {
    events.push_back("about-to-remove " + item.volume.label.str() + "@" + std::to_string(row) +
                     " of " + std::to_string(catalog.size()));
  }
  void ItemRemoved(std::size_t row) override { events.push_back("removed@" + std::to_string(row)); }
  void Repaint() override { events.push_back("repaint"); }
  void BulkChangeBegin() override { events.push_back("bulk-begin"); }
  void BulkChangeEnd() override {
    events.push_back("bulk-end with " + std::to_string(catalog.size()));
  }
  Catalog& catalog;
  std::vector<std::string> events;
};

class DeleteVolumesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog.SetStatusPanel(&panel);
    for (const char* label : {"ONE", "TWIN", "KEEP", "TWIN", "LONGLABEL11", "UNTAGGED"}) {
      catalog.AppendItem(MakeVolume(label, 2, 100, 50));
    }
    // The panel log is cleared after tagging so each test sees only what the deletion writes.
    for (std::size_t row : {0u, 1u, 3u, 4u}) catalog.SetTagged(catalog.item(row), true);
    panel.writes.clear();
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& item : catalog.items()) labels.push_back(item->volume.label.str());
    return labels;
  }
  Catalog catalog;
  RecordingPanel panel;
  FakePresenter presenter;
};

TEST_F(DeleteVolumesTest, RemovesTheTaggedVolumesNamedByTheEntries) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"every entry", {"ONE", "TWIN", "TWIN", "LONGLABEL11"}, {"KEEP", "UNTAGGED"}},
      {"one entry of a label names every tagged volume of it",
       {"TWIN"},
       {"ONE", "KEEP", "LONGLABEL11", "UNTAGGED"}},
      {"entries are cut to 11 bytes",
       {"LONGLABEL11 and more"},
       {"ONE", "TWIN", "KEEP", "TWIN", "UNTAGGED"}},
      {"an untagged volume stays whatever its label",
       {"UNTAGGED", "KEEP"},
       {"ONE", "TWIN", "KEEP", "TWIN", "LONGLABEL11", "UNTAGGED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts afresh: the clear empties the catalog, then SetUp appends and tags the six
    // volumes again and clears the panel log.
    catalog.ClearCatalog();
    SetUp();
    DeleteSelectedVolumes(catalog, presenter, c.entries);
    EXPECT_EQ(Labels(), c.left);
    EXPECT_EQ(catalog.stats().disksAll,
              static_cast<decltype(catalog.stats().disksAll)>(c.left.size()));
    EXPECT_EQ(catalog.stats().filesAll,
              static_cast<decltype(catalog.stats().filesAll)>(2 * c.left.size()));
    // Modified only when at least one of the six volumes went.
    EXPECT_EQ(catalog.IsModified(), c.left.size() < 6);
    // The whole status panel, whether anything went or not.
    EXPECT_EQ(panel.Ids(), kFullRefresh);
  }
}

TEST_F(DeleteVolumesTest, OneChangeUnderTheBusyBoxWithEachRemovalAnnounced) {
  Watcher watcher(catalog);
  // A files window of the second TWIN, as its guard sees the removal.
  ItemGuard window(catalog, [&] { watcher.events.push_back("destroy-window"); });
  // Row 3 is the second TWIN and row 1, made current, is the first, so the test sees both the
  // guard fire and the current pointer cleared.
  window.Watch(catalog.item(3));
  catalog.SetCurrentItem(&catalog.item(1));
  DeleteSelectedVolumes(catalog, presenter, {"ONE", "TWIN"});
  // The busy box is shown once and hidden once for the whole deletion.
  EXPECT_EQ(presenter.events,
            (std::vector<std::string>{"busy:Delete is in progress.", "hide-busy"}));
  // Rows as the views would see them were the volumes removed one after another; the list itself
  // changes once, inside the bulk change.
  EXPECT_EQ(watcher.events,
            (std::vector<std::string>{"bulk-begin", "about-to-remove ONE@0 of 6",
                                      "about-to-remove TWIN@0 of 6", "about-to-remove TWIN@1 of 6",
                                      "destroy-window", "bulk-end with 3", "repaint"}));
  EXPECT_EQ(catalog.currentItem(), nullptr);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"KEEP", "LONGLABEL11", "UNTAGGED"}));
  // Of the tagged volumes only LONGLABEL11 remains, so one disk stays tagged; KEEP and UNTAGGED
  // were never tagged.
  EXPECT_EQ(catalog.stats().disksTagged, 1);
}

// With no entry list every tagged volume goes, and the tag counter returns to zero.
TEST_F(DeleteVolumesTest, EveryEntrySelectedTakesEveryTaggedVolume) {
  DeleteTaggedVolumes(catalog, presenter);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"KEEP", "UNTAGGED"}));
  EXPECT_EQ(presenter.events,
            (std::vector<std::string>{"busy:Delete is in progress.", "hide-busy"}));
  EXPECT_EQ(panel.Ids(), kFullRefresh);
  EXPECT_EQ(catalog.stats().disksTagged, 0);
  EXPECT_TRUE(catalog.IsModified());
}

// Every third volume (i divisible by 3) stays untagged, so 1667 survive out of 5000, and they must
// keep their relative order V0, V3, V6 and so on.
TEST_F(DeleteVolumesTest, RemovesManyInOrder) {
  catalog.ClearCatalog();
  for (int i = 0; i < 5000; ++i) {
    CatalogItem& item = catalog.AppendItem(MakeVolume("V" + std::to_string(i), 1));
    catalog.SetTagged(item, i % 3 != 0);
  }
  std::vector<std::string> entries;
  for (int i = 0; i < 5000; ++i) entries.push_back("V" + std::to_string(i));
  DeleteSelectedVolumes(catalog, presenter, entries);
  ASSERT_EQ(catalog.size(), 1667u);
  for (std::size_t row = 0; row < catalog.size(); ++row) {
    EXPECT_EQ(catalog.item(row).volume.label.str(), "V" + std::to_string(3 * row));
  }
  EXPECT_EQ(catalog.stats().disksAll, 1667);
  EXPECT_EQ(catalog.stats().disksTagged, 0);
}

}  // namespace
}  // namespace torvik
