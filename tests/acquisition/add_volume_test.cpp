/*
 * Tests AddVolume against FakeServices drives, a FakePresenter, a volume-exists dialog played from
 * a script, and a status panel that records the ids of the fields it is told to refresh. Each test
 * builds drive A with Diskette and then calls Add, which packs the catalog, the auto-label
 * settings, the AutoTypeGroup flag, the services, the presenter and the dialog into an
 * AcquisitionContext. Add also checks that every handle the acquisition opened was closed again.
 * Diskette replaces `services` whole, so drive flags and counters such as writtenLabels must be
 * set after it, and they only reflect the Add calls made since then.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "acquisition/add_volume.h"
#include "tests/support/fake_presenter.h"
#include "tests/support/fake_services.h"

namespace torvik {
namespace {

using testing::FakePresenter;
using testing::FakeServices;

// The exact text expected when auto-labelling has no label left to give; it is compared verbatim,
// line break included.
constexpr std::string_view kOverflow =
    "AutoLabel can not create a Label with current settings.\nAccept old Disklabel ?";

// Dialog 2600 played from a script: "overwrite", "cancel", or a name typed for "rename:" (the
// dialog stays open while the logic refuses a name, taking the next step of the script).
class ScriptedVolumeExists : public VolumeExistsPrompt {
 public:
  // Each pass takes one step off the front of the script. A refused rename leaves the dialog open
  // and moves on to the next step. A failed label write ends the dialog as a cancel, and so does
  // an empty script.
  int AskVolumeExists(const VolumeEntry& entry,
                      const std::function<RenameOutcome(std::string_view)>& rename) override {
    titles.push_back(entry.label.str());
    while (!script.empty()) {
      const std::string step = script.front();
      script.pop_front();
      if (step == "overwrite") return kVolumeOverwrite;
      if (step == "cancel") return kVolumeCancel;
      switch (rename(step)) {
        case RenameOutcome::kRenamed:
          return kVolumeRenamed;
        case RenameOutcome::kWriteFailed:
          return kVolumeCancel;
        case RenameOutcome::kRefused:
          break;
      }
    }
    return kVolumeCancel;
  }
  std::deque<std::string> script;
  std::vector<std::string> titles;
};

class RecordingPanel : public StatusPanel {
 public:
  // Only the ids are kept, so a test can count refreshes and check that a cancelled add triggered
  // none.
  void SetStatusField(int id, std::string_view) override { ids.push_back(id); }
  std::vector<int> ids;
};

class AddVolumeTest : public ::testing::Test {
 protected:
  AddVolumeTest() { catalog.SetStatusPanel(&panel); }

  // Drive A: holds a diskette labelled `label` with the given files in the root and in SUB.
  void Diskette(std::string_view label, std::vector<std::string> rootFiles,
                std::vector<std::string> subFiles = {}) {
    // Starting from a fresh FakeServices drops every file, label and counter left by an earlier
    // diskette.
    services = FakeServices();
    auto& a = services.drive('A');
    a.label = label;
    // With these numbers, each diskette is expected to count 613*1024 bytes used and 100*1024
    // free, which is (713-100) and 100 clusters of 2*512 bytes.
    a.allocation = {2, 713, 100, 512};
    for (auto& name : rootFiles) services.AddFile("A:/", name, 10);
    if (!subFiles.empty()) {
      services.AddDirectory("A:/", "SUB");
      for (auto& name : subFiles) services.AddFile("A:/SUB/", name, 20);
    }
  }
  CatalogItem* Add(std::string_view root = "A:/") {
    AcquisitionContext context{catalog, settings, autoTypeGroup, services, presenter, dialog};
    CatalogItem* item = AddVolume(root, context);
    // Checked after every add, including refused and cancelled ones.
    EXPECT_EQ(services.OpenHandles(), 0u);
    return item;
  }
  // Sets the description on every file called `name`, whichever directory it lies in.
  static void Describe(CatalogItem& item, std::string_view name, std::string_view text) {
    for (auto& f : item.volume.fileList) {
      if (f.name == name) f.description.Assign(text);
    }
  }

  Catalog catalog;
  RecordingPanel panel;
  AutoLabelSettings settings;
  bool autoTypeGroup = false;
  FakeServices services;
  FakePresenter presenter;
  ScriptedVolumeExists dialog;
};

TEST_F(AddVolumeTest, NewVolumeIsCountedAppendedSortedAndMarksTheCatalog) {
  Diskette("ZULU", {"A.TXT"});
  ASSERT_TRUE(Add());
  Diskette("ALPHA", {"B.TXT", "C.TXT"}, {"D.TXT"});
  // The lower-case root letter is accepted the same as "A:/".
  CatalogItem* item = Add("a:/");
  ASSERT_TRUE(item);
  EXPECT_EQ(catalog.RowOf(item), 0u);  // sorted by label before ZULU
  EXPECT_EQ(item->icon(), kIcon35);
  EXPECT_EQ(item->floppyText(), "720k");
  EXPECT_TRUE(catalog.IsModified());
  const CatalogStats& s = catalog.stats();
  EXPECT_EQ(s.disksAll, 2);
  EXPECT_EQ(s.disksVisible, 2);
  EXPECT_EQ(s.filesAll, 4);
  // Two diskettes of 613*1024 used bytes each; the files sum to 1 + 3 = 4.
  EXPECT_EQ(s.usedAll, 2 * 613 * 1024);
  EXPECT_EQ(s.freeVisible, 2 * 100 * 1024);
  EXPECT_EQ(s.disksTagged, 0);
  // Two adds at 12 field ids per refresh.
  EXPECT_EQ(panel.ids.size(), 24u);  // a full refresh per volume
  EXPECT_TRUE(dialog.titles.empty());
}

TEST_F(AddVolumeTest, VolumeAddedUnderAFilterCountsAsVisible) {
  Diskette("HIDDEN", {"A"});
  Add();
  catalog.HideWhere([](const VolumeEntry& v) { return v.label == "HIDDEN"; });
  Diskette("NEW", {"A", "B"});
  Add();
  EXPECT_EQ(catalog.stats().disksVisible, 1);
  EXPECT_EQ(catalog.stats().filesVisible, 2);
}

TEST_F(AddVolumeTest, OverwriteCarriesDescriptionsOver) {
  // The old list is KEEP, DUP, GONE, SUB/DUP, so indices 1 and 3 below are the root DUP.TXT and
  // the one in SUB.
  Diskette("SAME", {"KEEP.TXT", "DUP.TXT", "GONE.TXT"}, {"DUP.TXT"});
  CatalogItem* old = Add();
  old->volume.description.Assign("my disk");
  old->volume.type.Assign("TYPE");
  old->volume.group.Assign("GROUP");
  Describe(*old, "KEEP.TXT", "kept");
  old->volume.fileList[1].description.Assign("first dup");
  old->volume.fileList[3].description.Assign("last dup");
  catalog.SetModified(false);

  Diskette("SAME", {"KEEP.TXT", "NEW.TXT"}, {"DUP.TXT", "DUP.TXT"});
  services.drive('A').allocation = {2, 713, 50, 512};
  dialog.script = {"overwrite"};
  // The volume's own description, type and group are still expected to come from the old entry.
  autoTypeGroup = true;  // an overwrite replaces what AutoTypeGroup copied
  catalog.SetCurrentItem(old);
  CatalogItem* item = Add();
  ASSERT_TRUE(item);
  EXPECT_EQ(dialog.titles, std::vector<std::string>{"SAME"});
  ASSERT_EQ(catalog.size(), 1u);
  const VolumeEntry& v = item->volume;
  EXPECT_EQ(v.description, "my disk");
  EXPECT_EQ(v.type, "TYPE");
  EXPECT_EQ(v.group, "GROUP");
  EXPECT_EQ(v.files, 4u);
  EXPECT_EQ(v.free, 50u * 1024);
  std::vector<std::string> descriptions;
  for (const auto& f : v.fileList) descriptions.push_back(f.description.str());
  // Descriptions follow the file name alone. Where the old list held a name twice, the last one's
  // text ("last dup") goes to every new file of that name. NEW.TXT gets nothing, and GONE.TXT is
  // dropped.
  EXPECT_EQ(descriptions, (std::vector<std::string>{"kept", "", "last dup", "last dup"}));
  EXPECT_EQ(catalog.stats().disksAll, 1);
  EXPECT_EQ(catalog.stats().filesAll, 4);
  EXPECT_EQ(catalog.stats().freeAll, 50 * 1024);
  EXPECT_TRUE(catalog.IsModified());
}

TEST_F(AddVolumeTest, RenameRefusesTakenNamesThenWritesTheNewOne) {
  Diskette("OTHER", {"X"});
  Add();
  Diskette("SAME", {"A"});
  Add();
  // "same" and "other" are both taken labels and are refused with a beep each; "fresh" is written,
  // upper-cased.
  dialog.script = {"same", "other", "fresh"};
  ASSERT_TRUE(Add());
  EXPECT_EQ(presenter.beeps, 2);
  EXPECT_EQ(services.writtenLabels, std::vector<std::string>{"FRESH"});
  EXPECT_EQ(services.drive('A').label, "FRESH");
  EXPECT_EQ(catalog.size(), 3u);
  EXPECT_TRUE(catalog.FindItemByLabel("FRESH"));
  EXPECT_TRUE(catalog.FindItemByLabel("SAME"));
  EXPECT_EQ(catalog.stats().disksAll, 3);
}

TEST_F(AddVolumeTest, CancelOrFailedRenameLeavesEverythingAsItWas) {
  Diskette("SAME", {"A"});
  Add();
  catalog.SetModified(false);
  const CatalogStats before = catalog.stats();
  const std::size_t refreshes = panel.ids.size();
  // "renamed" is not a script command, so it is typed as a new name. On the write-protected drive
  // its label write fails and the dialog cancels.
  for (const char* ending : {"cancel", "renamed"}) {
    if (std::string_view(ending) == "renamed") services.drive('A').writeProtected = true;
    dialog.script = {ending};
    EXPECT_FALSE(Add()) << ending;
    EXPECT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog.stats(), before);
    EXPECT_FALSE(catalog.IsModified());
    EXPECT_EQ(panel.ids.size(), refreshes);
  }
  EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(AddVolumeTest, AutoLabelWritesTheNextFreeLabelBeforeReading) {
  settings.enabled = true;
  Diskette("", {"A"});
  Add();
  Diskette("", {"A"});
  Add();
  // Diskette reset the services, so only the second add's write is listed; the first disk still
  // got VELKOR000.
  EXPECT_EQ(services.writtenLabels, std::vector<std::string>{"VELKOR001"});
  EXPECT_TRUE(catalog.FindItemByLabel("VELKOR000"));
  EXPECT_TRUE(catalog.FindItemByLabel("VELKOR001"));
  EXPECT_EQ(settings.begin, 1);
  EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(AddVolumeTest, AutoLabelOverflowAsksWhetherToKeepTheOldLabel) {
  settings.enabled = true;
  // A start of 1000 leaves no free label, which triggers the overflow question before anything is
  // read.
  settings.begin = 1000;
  Diskette("OLDLABEL", {"A"});
  // No keeps nothing and adds nothing; Yes on the next try keeps the disk's existing label
  // unwritten.
  presenter.answers = {kMbidNo};
  EXPECT_FALSE(Add());
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, kOverflow);
  EXPECT_EQ(presenter.messages[0].title, "Information");
  EXPECT_EQ(presenter.messages[0].style, MessageStyle::kQueryYesNo);
  EXPECT_EQ(services.labelQueries, 0);  // nothing was read
  EXPECT_EQ(services.labelWrites, 0);

  presenter.answers = {kMbidYes};
  CatalogItem* item = Add();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->volume.label, "OLDLABEL");
  EXPECT_EQ(services.labelWrites, 0);
}

TEST_F(AddVolumeTest, FailedAutoLabelWriteAsksToTryAgain) {
  settings.enabled = true;
  Diskette("", {"A"});
  // Two failing writes, each answered Yes, then a third write that succeeds.
  services.drive('A').failWrites = 2;
  presenter.answers = {kMbidYes, kMbidYes};
  ASSERT_TRUE(Add());
  EXPECT_EQ(services.labelWrites, 3);
  ASSERT_EQ(presenter.messages.size(), 2u);
  EXPECT_EQ(presenter.messages[0].text,
            "Can not write Label [VELKOR000] to Drive [A:] \n Try again ?");
  EXPECT_EQ(presenter.messages[0].style, MessageStyle::kQueryYesNo);

  Diskette("", {"A"});
  services.drive('A').writeProtected = true;
  presenter.answers = {kMbidNo};
  presenter.messages.clear();
  EXPECT_FALSE(Add());
  EXPECT_EQ(presenter.messages.size(), 1u);
  // Write-protected: one attempt, then No stops the add before any read.
  EXPECT_EQ(services.labelWrites, 1);   // no further attempt after No
  EXPECT_EQ(services.labelQueries, 0);  // and nothing read
}

TEST_F(AddVolumeTest, NothingReadableAddsNothing) {
  Diskette("X", {});
  EXPECT_FALSE(Add());
  EXPECT_EQ(presenter.messages.size(), 1u);  // the scan's own "can't find a file"
  EXPECT_EQ(catalog.size(), 0u);
  EXPECT_FALSE(catalog.IsModified());
  // A root that names no drive is refused without adding anything.
  EXPECT_FALSE(Add("?"));
  EXPECT_FALSE(Add(""));
}

}  // namespace
}  // namespace torvik
