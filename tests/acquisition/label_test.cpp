/*
 * Checks how volume labels are made and changed. GenerateAutoLabel turns a prefix, a digit count
 * and an in/out counter into the next label not yet in a Catalog, and the dialog limits keep
 * counters inside 32 bits. LabelDriveOf picks the drive a label edit talks to. FinishLabelEdit and
 * CommitLabelEdit prompt through a presenter until the right disk is in that drive, write the
 * label through a services object, and restore the old label on cancel. The edit tests run against
 * FakeServices drives and against real FAT images built with mkfs.fat and mtools.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "acquisition/fat_services.h"
#include "acquisition/volume_label.h"
#include "platform/disk_image.h"
#include "tests/platform/image_tools.h"
#include "tests/support/fake_presenter.h"
#include "tests/support/fake_services.h"
#include "tests/support/volumes.h"

namespace torvik {
namespace {

using testing::FakePresenter;
using testing::FakeServices;
using testing::FileSpec;
using testing::VolumeWith;

// Each directory becomes one file named F in it, so a test controls which directories the volume
// seems to hold; the default single root A:/ gives a volume read from drive A.
VolumeEntry Volume(std::string_view label, std::vector<std::string_view> dirs = {"A:/"}) {
  std::vector<FileSpec> files;
  for (auto dir : dirs) files.emplace_back("F", std::string(dir));
  return VolumeWith(label, files);
}

TEST(AutoLabelSettings, StartValues) {
  AutoLabelSettings s;
  EXPECT_EQ(s.prefix, "VELKOR");
  EXPECT_EQ(s.digits, 3);
  EXPECT_EQ(s.begin, 0);
  EXPECT_EQ(s.step, 1);
  EXPECT_FALSE(s.enabled);
}

// Each row runs on a fresh catalog holding the taken labels. The prefix is uppercased and cut so
// that prefix plus digits fit in 11 characters: "ABCDEFGHIJ" with 3 digits keeps 8 letters, and 11
// digits leave no room for a prefix. A taken label is skipped by adding the step, and a step of 0
// still moves on by one. A counter needing more digits than allowed gives fits false: with 999
// taken the counter moves to 1000, which shows as VELKOR000 yet does not fit.
TEST(GenerateAutoLabel, Examples) {
  const struct {
    const char* prefix;
    int digits;
    int32_t counter, step;
    std::vector<const char*> taken;
    const char* label;
    bool fits;
    int32_t counterAfter;
  } cases[] = {
      {"VELKOR", 3, 0, 1, {}, "VELKOR000", true, 0},
      {"VELKOR", 3, 0, 1, {"VELKOR000", "VELKOR001"}, "VELKOR002", true, 2},
      {"VELKOR", 3, 1000, 1, {}, "VELKOR000", false, 1000},
      {"VELKOR", 3, 999, 1, {"VELKOR999"}, "VELKOR000", false, 1000},
      {"VELKOR", 3, 5, 10, {"VELKOR005"}, "VELKOR015", true, 15},
      {"ABCDEFGHIJ", 3, 0, 1, {}, "ABCDEFGH000", true, 0},
      {"velkor", 11, 42, 1, {}, "00000000042", true, 42},
      {"disk", 3, 7, 1, {"disk007"}, "DISK007", true, 7},        // lookup is case-sensitive
      {"VELKOR", 3, 0, 0, {"VELKOR000"}, "VELKOR001", true, 1},  // a step of 0 still moves on
  };
  for (const auto& c : cases) {
    Catalog catalog;
    for (const char* label : c.taken) catalog.AppendItem(Volume(label));
    // The counter is passed by reference and comes back as the number of the returned label, not
    // one past it. With nothing taken, 0 stays 0; with VELKOR000 and VELKOR001 taken, it ends at
    // 2.
    int32_t counter = c.counter;
    const AutoLabel result = GenerateAutoLabel(c.prefix, c.digits, counter, c.step, catalog);
    EXPECT_EQ(result.label, c.label) << c.prefix << " " << c.counter;
    EXPECT_EQ(result.fits, c.fits) << c.label;
    EXPECT_EQ(counter, c.counterAfter) << c.label;
    EXPECT_EQ(AutoLabelPreviewText(result), c.fits ? c.label : "!! overflow !!");
  }
}

// With an empty prefix and 11 digits, the label at INT32_MAX is "02147483647". It is taken, so the
// next step would leave the int32_t range; the counter must stay at the maximum with fits false.
TEST(GenerateAutoLabel, CounterAtThe32BitEdgeOverflowsInsteadOfWrapping) {
  Catalog catalog;
  catalog.AppendItem(Volume("02147483647"));
  int32_t counter = std::numeric_limits<int32_t>::max();
  const AutoLabel result = GenerateAutoLabel("", 11, counter, 1, catalog);
  EXPECT_FALSE(result.fits);
  EXPECT_EQ(counter, std::numeric_limits<int32_t>::max());
}

TEST(GenerateAutoLabel, DialogLimitsStayInside32Bits) {
  // The begin limit is 10^digits - 1 and the step limit one digit shorter, so 3 digits give 999
  // and 99. Once that value would pass INT32_MAX (10 digits for begin, 11 for step), it is capped
  // there.
  EXPECT_EQ(AutoLabelBeginLimit(3), 999);
  EXPECT_EQ(AutoLabelStepLimit(3), 99);
  EXPECT_EQ(AutoLabelBeginLimit(9), 999999999);
  EXPECT_EQ(AutoLabelStepLimit(10), 999999999);
  EXPECT_EQ(AutoLabelBeginLimit(10), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(AutoLabelStepLimit(11), std::numeric_limits<int32_t>::max());
}

TEST(LabelDrive, ComesFromTheReadingThenTheDirectoriesThenA) {
  VolumeEntry read = Volume("X", {"~/ABCDEFGH/IJKLMN/"});
  read.driveLetter = 'B';
  EXPECT_EQ(LabelDriveOf(read), 'B');
  // Without a stored letter, the first directory naming a drive decides, uppercased from b:.
  // Shortened ~ directories are passed over, and a volume with none falls back to A.
  EXPECT_EQ(LabelDriveOf(Volume("X", {"b:/"})), 'B');
  EXPECT_EQ(LabelDriveOf(Volume("X", {"~/ABCDEFGH/IJKLMN/", "B:/X/"})), 'B');
  EXPECT_EQ(LabelDriveOf(Volume("X", {"~/ABCDEFGH/IJKLMN/"})), 'A');
}

class CommitLabelEditTest : public ::testing::Test {
 protected:
  // The item after an in-place edit from "OLD" to `edited`, read from drive B:.
  CatalogItem& Edited(std::string_view edited) {
    // The label is changed in the catalog's own item, the way an in-place edit leaves it; the
    // returned reference points into catalog.
    VolumeEntry v = Volume("OLD", {"B:/"});
    CatalogItem& item = catalog.AppendItem(std::move(v));
    item.volume.label.Assign(edited);
    return item;
  }
  static constexpr std::string_view kPrompt =
      "Insert 'OLD' in drive B: to save changed Volume label";

  Catalog catalog;
  FakeServices services;
  FakePresenter presenter;
};

TEST_F(CommitLabelEditTest, WritesOnceTheRightDiskIsInTheDrive) {
  // B: holds OLD, so one OK is enough. The lowercase edit is written uppercased to disk and item
  // after exactly one OK/Cancel prompt.
  auto& b = services.drive('B');
  b.label = "OLD";
  CatalogItem& item = Edited("new");
  presenter.answers = {kMbidOk};
  EXPECT_TRUE(FinishLabelEdit(catalog, item, "OLD", services, presenter));
  EXPECT_EQ(b.label, "NEW");
  EXPECT_EQ(item.volume.label, "NEW");
  EXPECT_TRUE(catalog.IsModified());
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, kPrompt);
  EXPECT_EQ(presenter.messages[0].title, "Information");
  EXPECT_EQ(presenter.messages[0].style, MessageStyle::kInfoOkCancel);
}

TEST_F(CommitLabelEditTest, WrongDiskAsksAgainAndCancelRestores) {
  // Each OK re-reads the label in B:, which is wrong, and prompts again. The closing Cancel leaves
  // no write, the item back at OLD and the catalog unmodified.
  services.drive('B').label = "OTHER";
  CatalogItem& item = Edited("NEW");
  presenter.answers = {kMbidOk, kMbidOk, kMbidCancel};
  EXPECT_FALSE(FinishLabelEdit(catalog, item, "OLD", services, presenter));
  EXPECT_EQ(presenter.messages.size(), 3u);
  EXPECT_EQ(services.labelQueries, 2);
  EXPECT_EQ(services.labelWrites, 0);
  EXPECT_EQ(item.volume.label, "OLD");
  EXPECT_FALSE(catalog.IsModified());
}

TEST_F(CommitLabelEditTest, RefusedWriteAsksAgain) {
  auto& b = services.drive('B');
  b.label = "OLD";
  // Only the first write fails; it leads straight to another prompt with no notice between.
  b.failWrites = 1;
  CatalogItem& item = Edited("NEW");
  presenter.answers = {kMbidOk, kMbidOk};
  EXPECT_TRUE(CommitLabelEdit(item, "OLD", services, presenter));
  EXPECT_EQ(presenter.messages.size(), 2u);
  EXPECT_EQ(b.label, "NEW");
}

TEST_F(CommitLabelEditTest, SameLabelInOtherCaseAsksNothing) {
  // A change of case only counts as no change: nothing is asked and the old uppercase label
  // returns.
  CatalogItem& item = Edited("old");
  EXPECT_FALSE(FinishLabelEdit(catalog, item, "OLD", services, presenter));
  EXPECT_TRUE(presenter.messages.empty());
  EXPECT_EQ(item.volume.label, "OLD");
  EXPECT_FALSE(catalog.IsModified());
}

TEST_F(CommitLabelEditTest, AnyAnswerButOkEndsTheLoop) {
  services.drive('B').label = "OLD";
  CatalogItem& item = Edited("NEW");
  presenter.answers = {0};  // a box closed some other way must not spin forever
  EXPECT_FALSE(CommitLabelEdit(item, "OLD", services, presenter));
  EXPECT_EQ(services.labelWrites, 0);
}

// A drive in use (mounted) is read but never written; the user learns why before being asked
// for the diskette again, and Cancel restores the label as always.
TEST_F(CommitLabelEditTest, DriveInUseSaysSoAndWritesNothing) {
  // A drive in use still reports OLD, but must not be written; the in-use notice comes between two
  // prompts.
  auto& b = services.drive('B');
  b.label = "OLD";
  b.inUse = true;
  CatalogItem& item = Edited("NEW");
  presenter.answers = {kMbidOk, kMbidOk, kMbidCancel};
  EXPECT_FALSE(FinishLabelEdit(catalog, item, "OLD", services, presenter));
  ASSERT_EQ(presenter.messages.size(), 3u);
  EXPECT_EQ(presenter.messages[0].text, kPrompt);
  EXPECT_EQ(presenter.messages[1].text,
            "Drive B: is in use by the system or another program (it may be mounted).\n"
            "Its volume label cannot be written.");
  EXPECT_EQ(presenter.messages[1].style, MessageStyle::kInfoOk);
  EXPECT_EQ(presenter.messages[2].text, kPrompt);
  EXPECT_EQ(b.label, "OLD");
  EXPECT_EQ(item.volume.label, "OLD");
  EXPECT_FALSE(catalog.IsModified());
}

// An image that cannot take a label: its file name in the folder, the shell command that makes it
// from OLD.img, and the reason the notice must give.
struct UnwritableImage {
  const char* name;
  const char* make;  // shell command over OLD.img in the test's folder, "$D"
  const char* why;   // the second line of the message
};

class UnwritableImageTest : public CommitLabelEditTest,
                            public ::testing::WithParamInterface<UnwritableImage> {};

// An image in drive B: that cannot take a label says why, between the requests for the diskette,
// and the edit ends with nothing written and the old label back.
TEST_P(UnwritableImageTest, SaysWhyAndWritesNothing) {
  // Builds a 720 KB FAT image labelled OLD holding one file, then lets the case's command turn it
  // into the image under test. Names beginning with "locked" are made read-only with mode 0444.
  // Drive B: opens the image preferring write access, and every other letter gives no volume.
  const UnwritableImage& c = GetParam();
  test::TempDir dir;
  test::MustRun("mkfs.fat -n OLD -C '" + (dir / "OLD.img") + "' 720");
  test::MustRun("mcopy -i '" + (dir / "OLD.img") + "' /etc/hostname ::A.TXT");
  test::MustRun(std::string("D='") + dir.path() + "'; " + c.make);
  const std::string image = dir / c.name;
  if (std::string(c.name).rfind("locked", 0) == 0) ::chmod(image.c_str(), 0444);
  const std::vector<std::uint8_t> before = test::ReadBytes(image);
  FatServices drives([&](char letter) {
    return letter == 'B' ? OpenDiskImage({image, {}}, DeviceAccess::kPreferWrite).volume : nullptr;
  });
  CatalogItem& item = Edited("NEW");
  presenter.answers = {kMbidOk, kMbidOk, kMbidCancel};

  EXPECT_FALSE(FinishLabelEdit(catalog, item, "OLD", drives, presenter));

  ASSERT_EQ(presenter.messages.size(), 3u);
  EXPECT_EQ(presenter.messages[0].text, kPrompt);
  EXPECT_EQ(presenter.messages[1].text,
            std::string("The volume label cannot be written to drive B:\n") + c.why + ".");
  EXPECT_EQ(presenter.messages[1].style, MessageStyle::kInfoOk);
  EXPECT_EQ(presenter.messages[2].text, kPrompt);
  EXPECT_EQ(item.volume.label, "OLD");
  EXPECT_FALSE(catalog.IsModified());
  EXPECT_EQ(test::ReadBytes(image), before);
}

INSTANTIATE_TEST_SUITE_P(
    Images, UnwritableImageTest,
    ::testing::Values(UnwritableImage{"OLD.img.gz", "gzip \"$D/OLD.img\"",
                                      "Images inside a compressed file are read-only"},
                      UnwritableImage{"set.zip", "cd \"$D\" && zip -q set.zip OLD.img",
                                      "Images inside a compressed file are read-only"},
                      UnwritableImage{"locked.img", "mv \"$D/OLD.img\" \"$D/locked.img\"",
                                      "The image file is write-protected"},
                      UnwritableImage{"locked.imd",
                                      "dsktrans -otype imd \"$D/OLD.img\" \"$D/locked.imd\"",
                                      "The image file is write-protected"}),
    [](const auto& p) {
      // Test names accept only letters, digits and underscores, so OLD.img.gz becomes OLD_img_gz.
      std::string name = p.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace torvik
