/*
 * Tests how DriveTable maps drive letters to paths and opens them. A and B default to the floppy
 * devices unless TORVIK_DRIVE_A or TORVIK_DRIVE_B names another path, and other letters map to
 * nothing. Open gives null for anything that is not a readable FAT volume. TearDown removes both
 * variables so one test's settings do not leak into later tests.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/drive_table.h"
#include "tests/platform/image_tools.h"

namespace torvik {
namespace {

using test::MustRun;
using test::TempDir;

class DriveTableTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("TORVIK_DRIVE_A");
    ::unsetenv("TORVIK_DRIVE_B");
  }
};

TEST_F(DriveTableTest, FloppyDevicesUnlessTheEnvironmentNamesAnother) {
  ::unsetenv("TORVIK_DRIVE_A");
  ::unsetenv("TORVIK_DRIVE_B");
  EXPECT_EQ(DriveTable::PathFor('A'), "/dev/fd0");
  // Letters are accepted in either case.
  EXPECT_EQ(DriveTable::PathFor('b'), "/dev/fd1");
  EXPECT_EQ(DriveTable::PathFor('C'), "");
  ::setenv("TORVIK_DRIVE_B", "/images/disk.img", 1);
  EXPECT_EQ(DriveTable::PathFor('B'), "/images/disk.img");
  // Setting one drive's variable leaves the other drive on its default.
  EXPECT_EQ(DriveTable::PathFor('A'), "/dev/fd0");
}

TEST_F(DriveTableTest, MissingUnreadableOrForeignMediaAnswerLikeAnEmptyDrive) {
  TempDir dir;
  const std::string img = dir / "a.img";
  // 720 one-KiB blocks make a 720 KB volume labelled INDRIVE.
  MustRun("mkfs.fat -n INDRIVE -C '" + img + "' 720");
  ::setenv("TORVIK_DRIVE_A", img.c_str(), 1);
  auto volume = DriveTable::Open('A');
  ASSERT_NE(volume, nullptr);
  std::string label;
  ASSERT_TRUE(volume->ReadLabel(&label));
  EXPECT_EQ(label, "INDRIVE");

  ::setenv("TORVIK_DRIVE_A", (dir / "missing.img").c_str(), 1);
  // A missing file, a directory, non-FAT text and an empty file all answer null, like an empty
  // drive.
  EXPECT_EQ(DriveTable::Open('A'), nullptr);
  ::setenv("TORVIK_DRIVE_A", dir.path().c_str(), 1);  // a directory
  EXPECT_EQ(DriveTable::Open('A'), nullptr);
  test::WriteMarkedFile(dir / "text.img", 100000);
  ::setenv("TORVIK_DRIVE_A", (dir / "text.img").c_str(), 1);
  EXPECT_EQ(DriveTable::Open('A'), nullptr);
  test::WriteMarkedFile(dir / "empty.img", 0);
  ::setenv("TORVIK_DRIVE_A", (dir / "empty.img").c_str(), 1);
  EXPECT_EQ(DriveTable::Open('A'), nullptr);
  // C has no path, so there is nothing to open.
  EXPECT_EQ(DriveTable::Open('C'), nullptr);
}

}  // namespace
}  // namespace torvik
