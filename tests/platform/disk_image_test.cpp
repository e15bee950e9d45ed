/*
 * Tests how disk images are opened and read, and how limited child processes run. Raw diskettes
 * built with mkfs.fat and mtools are converted by dsktrans into archival formats, packed with gzip
 * or zip, or left damaged. Each result goes through OpenDiskImage and is compared by ScanOf, a
 * breadth-first listing of label, allocation and every entry. Label writes must land in the image
 * file, or be refused when the file or its container is read-only. The last two tests drive
 * RunLimitedChild and ChildWorker with tight limits and check that crashes, hangs, floods and
 * refusals are reported and that the worker replaces its child.
 */
#include "platform/disk_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iterator>
#include <thread>

#include "platform/child_process.h"
#include "platform/drive_table.h"
#include "platform/libdsk_image.h"
#include "tests/platform/image_tools.h"

namespace torvik {
namespace {

using test::MustRun;
using test::TempDir;

// Everything a scan sees: the label, the allocation and every entry of every directory.
std::vector<std::string> ScanOf(FatVolume& volume) {
  std::vector<std::string> seen;
  std::string label;
  FatAllocation a;
  EXPECT_TRUE(volume.ReadLabel(&label));
  EXPECT_TRUE(volume.QueryAllocation(&a));
  // The first line sums up the volume as label, total/free units and sectors per unit, so a label
  // or allocation difference shows up as one differing string.
  seen.push_back("label " + label + " units " + std::to_string(a.totalUnits) + "/" +
                 std::to_string(a.freeUnits) + "x" + std::to_string(a.sectorsPerUnit));
  // Queued paths always end with "/", so a child's path is the parent's path plus its name plus
  // "/".
  std::deque<std::string> queue{"/"};
  while (!queue.empty()) {
    std::vector<FatDirEntry> entries;
    EXPECT_TRUE(volume.ListDirectory(queue.front(), &entries)) << queue.front();
    for (const FatDirEntry& e : entries) {
      // Size, attributes and the raw date and time fields all go into each line, so a converted
      // image must keep timestamps and attributes as well as contents.
      seen.push_back(queue.front() + e.name + " " + std::to_string(e.size) + " " +
                     std::to_string(e.attributes) + " " + std::to_string(e.date) + " " +
                     std::to_string(e.time));
      // The . and .. entries are recorded but not followed; following them would send the walk
      // back into a parent for ever.
      if ((e.attributes & kFatDirectory) != 0 && e.name != "." && e.name != "..") {
        queue.push_back(queue.front() + e.name + "/");
      }
    }
    // Popped only after the children are queued, because queue.front() names the directory being
    // listed.
    queue.pop_front();
  }
  return seen;
}

// A 1.44 MB diskette with a label, a tree and attributes, made by mkfs.fat and mtools.
std::string MakeDiskette(const TempDir& dir, const std::string& name, const std::string& label) {
  const std::string img = dir / name;
  // mkfs.fat -C creates the file itself; 1440 one-KiB blocks give the 1.44 MB size.
  MustRun("mkfs.fat -n " + label + " -C '" + img + "' 1440");
  test::WriteMarkedFile(dir / "README.TXT", 3000, "1994-01-01 12:00:00");
  test::WriteMarkedFile(dir / "GAME.EXE", 20000);
  MustRun("mmd -i '" + img + "' ::GAMES ::GAMES/SAVE");
  MustRun("mcopy -i '" + img + "' '" + (dir / "README.TXT") + "' ::");
  MustRun("mcopy -i '" + img + "' '" + (dir / "GAME.EXE") + "' ::GAMES/SAVE");
  // README.TXT ends up hidden and read-only, so attribute bits besides the directory bit reach the
  // scan.
  MustRun("mattrib -i '" + img + "' +h +r ::README.TXT");
  return img;
}

// Pairs the -otype that dsktrans writes with the format name OpenDiskImage must report for it.
struct FormatCase {
  const char* otype;   // dsktrans output type
  const char* format;  // what OpenDiskImage calls it
};

class ArchivalFormat : public ::testing::TestWithParam<FormatCase> {};

// Each archival image is made from the raw image by libdsk's own converter and must show the
// same volume.
TEST_P(ArchivalFormat, ScansLikeItsRawTwin) {
  // The raw twin is the reference; the converted copy must match it line for line.
  TempDir dir;
  const std::string raw = MakeDiskette(dir, "twin.img", "ARCHIVED");
  const std::string converted = dir / (std::string("twin.") + GetParam().otype);
  MustRun(std::string("dsktrans -otype ") + GetParam().otype + " '" + raw + "' '" + converted +
          "'");

  // A volume lists each directory once: every scan gets a volume of its own.
  OpenedImage twin = OpenDiskImage({raw, {}});
  OpenedImage image = OpenDiskImage({converted, {}});
  ASSERT_NE(twin.volume, nullptr);
  ASSERT_NE(image.volume, nullptr) << image.detail;
  // The detected format is reported by name, independent of the file's extension.
  EXPECT_EQ(image.format, GetParam().format);
  const std::vector<std::string> expected = ScanOf(*twin.volume);
  EXPECT_EQ(ScanOf(*image.volume), expected);
  // The same through the drive table, as TORVIK_DRIVE_A would name it.
  auto viaDrive = DriveTable::OpenPath(converted, DeviceAccess::kReadOnly);
  ASSERT_NE(viaDrive, nullptr);
  EXPECT_EQ(ScanOf(*viaDrive), expected);
}

// Test names take the otype, for example ArchivalFormat.ScansLikeItsRawTwin/imd.
INSTANTIATE_TEST_SUITE_P(Libdsk, ArchivalFormat,
                         ::testing::Values(FormatCase{"imd", "ImageDisk"},
                                           FormatCase{"tele", "TeleDisk"},
                                           FormatCase{"copyqm", "CopyQM"}, FormatCase{"cfi", "CFI"},
                                           FormatCase{"ldbs", "LDBS"}),
                         [](const auto& p) { return std::string(p.param.otype); });

// Packs a raw image and its ImageDisk copy with gzip each, and both together with README.TXT in
// one zip. Every packed image must scan like the raw one. It must come out read-only even though
// write access is preferred, and a label write must fail.
TEST(DiskImage, CompressedImagesAreUnpackedAndReadOnly) {
  TempDir dir;
  const std::string raw = MakeDiskette(dir, "one.img", "PACKED");
  MustRun("dsktrans -otype imd '" + raw + "' '" + (dir / "two.imd") + "'");
  MustRun("gzip -c '" + raw + "' > '" + (dir / "one.img.gz") + "'");
  MustRun("gzip -c '" + (dir / "two.imd") + "' > '" + (dir / "two.imd.gz") + "'");
  // zip runs inside the directory so members are stored under bare names, which the cases then use
  // as member names.
  MustRun("cd '" + dir.path() + "' && zip -q set.zip one.img two.imd README.TXT");
  // The opened raw image lives only for this expression; only its scan is kept.
  const std::vector<std::string> expected = ScanOf(*OpenDiskImage({raw, {}}).volume);

  struct Case {
    ImageSource source;
    const char* format;
  };
  // An ImageSource is a path plus a member name inside a zip; an empty member means the file
  // itself.
  const Case cases[] = {
      {{dir / "one.img.gz", {}}, "gzip: raw"},
      {{dir / "two.imd.gz", {}}, "gzip: ImageDisk"},
      {{dir / "set.zip", "one.img"}, "zip: raw"},
      {{dir / "set.zip", "two.imd"}, "zip: ImageDisk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.DisplayName());
    OpenedImage image = OpenDiskImage(c.source, DeviceAccess::kPreferWrite);
    ASSERT_NE(image.volume, nullptr) << image.detail;
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(ScanOf(*image.volume), expected);
    EXPECT_EQ(image.readOnlyReason, "images inside a compressed file are read-only");
    EXPECT_FALSE(image.volume->WriteLabel("CHANGED"));
  }

  std::vector<std::string> members;
  std::string error;
  ASSERT_TRUE(IsZipFile(dir / "set.zip"));
  EXPECT_FALSE(IsZipFile(raw));
  // A member that is no disk image gives kUnknownFormat; a member that does not exist gives
  // kUnreadable.
  OpenedImage text = OpenDiskImage({dir / "set.zip", "README.TXT"});
  EXPECT_EQ(text.fault, ImageFault::kUnknownFormat);
  OpenedImage missing = OpenDiskImage({dir / "set.zip", "NOPE.IMG"});
  EXPECT_EQ(missing.fault, ImageFault::kUnreadable);
}

// Each bad input must leave volume null and name a specific ImageFault with a non-empty detail. A
// missing file and a directory both count as unreadable, plain text as an unknown format, and
// images that open but hold no FAT as kNotFat.
TEST(DiskImage, FaultsSayWhatIsWrong) {
  TempDir dir;
  test::WriteMarkedFile(dir / "notes.txt", 5000);
  // A diskette's size alone must not let a file pass as a FAT volume.
  test::WriteMarkedFile(dir / "blank.img", 1474560);  // a diskette's size, but no FAT
  MustRun("head -c 1474560 /dev/zero > '" + (dir / "zero.img") + "'");
  // An all-zero diskette wrapped as ImageDisk: the container reads fine, so the fault has to come
  // from the FAT check.
  MustRun("dsktrans -itype raw -otype imd -format pcw1440 '" + (dir / "zero.img") + "' '" +
          (dir / "zero.imd") + "'");
  // broken.gz fails while unpacking and counts as unreadable, whereas broken.imd is expected as
  // kNotFat rather than as an unknown format.
  MustRun("printf '\\037\\213\\010garbage' > '" + (dir / "broken.gz") + "'");
  MustRun("printf 'IMD 1.18: garbage\\032' > '" + (dir / "broken.imd") + "'");

  struct Case {
    std::string path;
    ImageFault fault;
  };
  const Case cases[] = {
      {dir / "missing.img", ImageFault::kUnreadable},  {dir.path(), ImageFault::kUnreadable},
      {dir / "notes.txt", ImageFault::kUnknownFormat}, {dir / "blank.img", ImageFault::kNotFat},
      {dir / "zero.imd", ImageFault::kNotFat},         {dir / "broken.gz", ImageFault::kUnreadable},
      {dir / "broken.imd", ImageFault::kNotFat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OpenedImage image = OpenDiskImage({c.path, {}});
    EXPECT_EQ(image.volume, nullptr);
    EXPECT_EQ(image.fault, c.fault) << image.detail;
    EXPECT_FALSE(image.detail.empty());
  }
  EXPECT_STREQ(ImageFaultText(ImageFault::kNotFat), "not a FAT volume");
  // DisplayName joins path and member with ": ". FileName takes the last component of the member
  // when there is one, otherwise of the path.
  EXPECT_EQ((ImageSource{"/d/set.zip", "A/DISK1.IMA"}).DisplayName(), "/d/set.zip: A/DISK1.IMA");
  EXPECT_EQ((ImageSource{"/d/set.zip", "A/DISK1.IMA"}).FileName(), "DISK1.IMA");
  EXPECT_EQ((ImageSource{"/d/a.img", {}}).FileName(), "a.img");
}

// Label writes reach the image file through libdsk, and the file stays of its format.
TEST(DiskImage, LabelWritesGoIntoArchivalImagesUnlessWriteProtected) {
  TempDir dir;
  const std::string raw = MakeDiskette(dir, "w.img", "BEFORE");
  const std::string imd = dir / "w.imd";
  MustRun("dsktrans -otype imd '" + raw + "' '" + imd + "'");
  {
    OpenedImage image = OpenDiskImage({imd, {}}, DeviceAccess::kPreferWrite);
    ASSERT_NE(image.volume, nullptr);
    // An empty reason means the image was opened for writing.
    EXPECT_EQ(image.readOnlyReason, "");
    EXPECT_TRUE(image.volume->WriteLabel("AFTER"));
  }
  OpenedImage reopened = OpenDiskImage({imd, {}});
  ASSERT_NE(reopened.volume, nullptr);
  EXPECT_EQ(reopened.format, "ImageDisk");
  std::string label;
  ASSERT_TRUE(reopened.volume->ReadLabel(&label));
  EXPECT_EQ(label, "AFTER");
  // mtools agrees on the image converted back.
  MustRun("dsktrans -otype raw '" + imd + "' '" + (dir / "back.img") + "'");
  // mlabel -s prints the label of back.img without changing it.
  EXPECT_NE(MustRun("mlabel -s -i '" + (dir / "back.img") + "' ::").find("AFTER"),
            std::string::npos);
  // Five entries are expected: w.img, README.TXT, GAME.EXE, w.imd and back.img. Any further file
  // is a leftover of the label write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5)
      << "a temporary file was left";

  ::chmod(imd.c_str(), 0444);
  // The bytes before the attempt prove that the refused write leaves the file untouched.
  const auto before = test::ReadBytes(imd);
  OpenedImage locked = OpenDiskImage({imd, {}}, DeviceAccess::kPreferWrite);
  ASSERT_NE(locked.volume, nullptr);
  // A read-only file makes a write-preferring open fall back to read-only with this reason instead
  // of failing.
  EXPECT_EQ(locked.readOnlyReason, "the image file is write-protected");
  EXPECT_FALSE(locked.volume->WriteLabel("AGAIN"));
  EXPECT_EQ(test::ReadBytes(imd), before);
}

// RunLimitedChild runs the function in a child and hands it fd to write its output to. The time
// and output limits end the child when exceeded; quick allows 300 ms and 1000 bytes.
TEST(ChildProcess, CrashesHangsAndFloodsCostOnlyTheChild) {
  ChildLimits quick;
  quick.time = std::chrono::milliseconds(300);
  quick.output = 1000;
  const ChildResult crash = RunLimitedChild(
      [](int) {
        ::raise(SIGSEGV);
        return 0;
      },
      quick);
  // Death by a signal is not an exit; Failure names the signal number, which is 11 for SIGSEGV on
  // Linux.
  EXPECT_FALSE(crash.exited);
  EXPECT_EQ(crash.Failure(), "the reader crashed (signal 11)");

  const ChildResult hang = RunLimitedChild(
      [](int) {
        // pause returns only for a signal, so this child never finishes on its own.
        for (;;) ::pause();
        return 0;
      },
      quick);
  EXPECT_TRUE(hang.timedOut);
  EXPECT_EQ(hang.Failure(), "reading took too long");

  const ChildResult flood = RunLimitedChild(
      [](int fd) {
        const std::string chunk(4096, 'x');
        // Each 4096-byte chunk alone exceeds the 1000-byte limit.
        for (;;) WriteAll(fd, chunk.data(), chunk.size());
        return 0;
      },
      quick);
  EXPECT_TRUE(flood.tooLong);

  // Closing its end of the pipe is not ending: a child that hangs up and then hangs is killed
  // when its time is up, not waited on for ever.
  const auto start = std::chrono::steady_clock::now();
  const ChildResult silentHang = RunLimitedChild(
      [](int fd) {
        ::close(fd);
        for (;;) ::pause();
        return 0;
      },
      quick);
  EXPECT_TRUE(silentHang.timedOut);
  // 20 s only guards against waiting for ever; it is far above the 300 ms limit so a slow machine
  // still passes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  const ChildResult fine =
      RunLimitedChild([](int fd) { return WriteAll(fd, "hello", 5) ? 0 : 1; }, quick);
  // A clean exit with status 0 and exactly the bytes written means no failure.
  EXPECT_TRUE(fine.exited);
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(std::string(fine.output.begin(), fine.output.end()), "hello");
  EXPECT_EQ(fine.Failure(), "");
}

// One worker serves request after request; a crash, a hang or a flood costs that request and
// the child, and the next request gets a new child. A failed request ends its child too.
TEST(ChildWorker, ServesManyAndIsReplacedAfterAnyFailure) {
  ChildLimits quick;
  quick.time = std::chrono::milliseconds(500);
  quick.output = 1000;
  // The handler gets the request bytes, an fd sent along or -1, a shared buffer of the size given
  // last (4096), and a reply whose bytes become the result's output.
  ChildWorker worker(
      [](std::span<const std::uint8_t> request, int fd, std::span<std::uint8_t> shared,
         std::vector<std::uint8_t>* reply) {
        // The request text picks a behaviour; any other text is echoed into both the shared buffer
        // and the reply.
        const std::string what(request.begin(), request.end());
        if (what == "crash") ::raise(SIGSEGV);
        if (what == "hang") {
          for (;;) ::pause();
        }
        if (what == "flood") {
          // A 4000-byte reply goes over the 1000-byte output limit, so the request ends as
          // tooLong.
          reply->resize(4000);
          return 0;
        }
        if (what == "refuse") return 7;
        if (what == "file") {
          char byte = 0;
          // pread at offset 0 reads the first byte without relying on the file position.
          if (fd < 0 || ::pread(fd, &byte, 1, 0) != 1) return 9;
          reply->push_back(static_cast<std::uint8_t>(byte));
          return 0;
        }
        std::memcpy(shared.data(), what.data(), what.size());
        reply->assign(what.begin(), what.end());
        return 0;
      },
      quick, 4096);
  // Sends the text's bytes, plus fd unless it is -1.
  auto ask = [&](const std::string& what, int fd = -1) {
    return worker.Ask({reinterpret_cast<const std::uint8_t*>(what.data()), what.size()}, fd);
  };
  auto text = [](const ChildResult& r) { return std::string(r.output.begin(), r.output.end()); };

  EXPECT_EQ(text(ask("one")), "one");
  // Pid is the current child's process id, and 0 while there is none.
  const pid_t first = worker.Pid();
  EXPECT_EQ(text(ask("two")), "two");
  EXPECT_EQ(worker.Pid(), first) << "one child serves one request after another";
  // The shared buffer keeps what the child wrote: its first three bytes read "two" after the
  // second request.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(worker.Shared().data()), 3), "two");

  const ChildResult crash = ask("crash");
  EXPECT_EQ(crash.Failure(), "the reader crashed (signal 11)");
  // No child remains after the crash; the next Ask starts one.
  EXPECT_EQ(worker.Pid(), 0);
  EXPECT_EQ(text(ask("three")), "three");
  EXPECT_NE(worker.Pid(), first);

  EXPECT_EQ(ask("hang").Failure(), "reading took too long");
  // A hang and a flood each cost their child as well.
  EXPECT_TRUE(ask("flood").tooLong);
  const ChildResult refused = ask("refuse");
  EXPECT_TRUE(refused.exited);
  // Returning 7 counts as a normal exit with status 7, yet it still ends the child.
  EXPECT_EQ(refused.status, 7);
  EXPECT_EQ(worker.Pid(), 0) << "a failed request ends its child";

  TempDir dir;
  test::WriteBytes(dir / "f", {'Z'});
  // O_CLOEXEC keeps the descriptor from leaking into other children; it reaches the worker only
  // because Ask passes it.
  const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(text(ask("file", fd)), "Z") << "a file passed with the request";
  ::close(fd);

  // Killed from outside between requests: the next request starts a new child.
  const pid_t before = worker.Pid();
  ::kill(before, SIGKILL);
  ::usleep(50000);
  // The killed child is noticed at this Ask, which answers through a new one.
  EXPECT_EQ(text(ask("four")), "four");
}

}  // namespace
}  // namespace torvik
