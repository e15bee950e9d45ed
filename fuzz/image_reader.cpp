// Any bytes as a disk image file, recognised the way Read Images and the drive table do (raw,
// the archival formats libdsk reads in its child process, gzip, zip) and scanned when a volume
// opens. Then any bytes as the diskette in drive A: read the way the program reads a diskette
// (label, allocation, every directory breadth-first through the system services), then a label
// written to an in-memory copy and read back. Oracles: no directory is listed twice, no
// more files are catalogued than the medium has room for, and the work of the scan stays
// within a fixed multiple of the directory entries the medium can hold and the path
// components the scan asks for, so a hostile image can neither repeat a subtree nor make
// the walk quadratic.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/fat_services.h"
#include "acquisition/volume_scan.h"
#include "catalog/catalog.h"
#include "catalog/presenter.h"
#include "platform/child_process.h"
#include "platform/diagnostics.h"
#include "platform/disk_image.h"
#include "platform/fat_volume.h"
#include "tests/support/silent_presenter.h"

namespace {

// Every directory is listed and indexed once, and each path component the scan asks for
// costs a lookup that tries at most 16 entries before the index answers.
constexpr std::uint64_t kStepsPerEntry = 3;
constexpr std::uint64_t kStepsPerComponent = 18;

// The bytes as an image file of any format; a volume that opens is scanned from drive A:.
void ReadAsImageFile(const std::uint8_t* data, std::size_t size) {
  using namespace torvik;
  const int fd = ::memfd_create("fuzzed-image", MFD_CLOEXEC);
  if (fd < 0) return;
  if (WriteAll(fd, data, size)) {
    ChildLimits limits;
    limits.time = std::chrono::milliseconds(3000);
    OpenedImage image = OpenDiskImage(ImageSource{"/proc/self/fd/" + std::to_string(fd), {}},
                                      DeviceAccess::kReadOnly, limits);
    if (image.volume) {
      auto held = std::make_shared<std::unique_ptr<FatVolume>>(std::move(image.volume));
      FatServices services([held](char) { return std::move(*held); });
      Catalog catalog;
      testing::SilentPresenter presenter;
      ScanVolume("A:/", catalog, false, services, presenter);
    }
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvik;
  // A listener, as the window program has one when its debug log is on, so that the messages
  // about a hostile medium are built (and checked) too.
  static const bool listening = [] {
    SetDiagnosticSink([](std::string_view message) {
      if (message.empty()) __builtin_trap();
    });
    return true;
  }();
  (void)listening;
  ReadAsImageFile(data, size);
  const std::vector<std::uint8_t> bytes(data, data + size);

  const FatVolume* scanned = nullptr;
  FatServices services([&](char) {
    auto volume = FatVolume::Open(std::make_unique<MemoryBlockDevice>(bytes));
    scanned = volume.get();
    return volume;
  });
  Catalog catalog;
  testing::SilentPresenter presenter;
  const std::optional<VolumeEntry> entry = ScanVolume("A:/", catalog, false, services, presenter);
  if (scanned != nullptr) {
    const FatVolume::WalkStats& walk = scanned->Stats();
    if (walk.listings != walk.directoriesListed) __builtin_trap();
    const std::uint64_t slots = size / 32 + 1;
    if (walk.entriesVisited > kStepsPerEntry * slots + kStepsPerComponent * walk.componentsAsked) {
      __builtin_trap();
    }
    if (entry && entry->fileList.size() > slots) __builtin_trap();
  }

  auto volume = FatVolume::Open(std::make_unique<MemoryBlockDevice>(bytes));
  if (!volume) return 0;
  if (volume->WriteLabel("FUZZED")) {
    std::string back;
    if (!volume->ReadLabel(&back) || back != "FUZZED") __builtin_trap();
  }
  volume->WriteLabel("");
  return 0;
}
