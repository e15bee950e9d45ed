// Any bytes as the diskette in drive A: read the way the program reads a diskette (label,
// allocation, every directory breadth-first through the system services), then a label
// written to an in-memory copy and read back. Oracles: no directory is listed twice, no
// more files are catalogued than the medium has room for, and the work of the scan stays
// within a fixed multiple of the directory entries the medium can hold and the path
// components the scan asks for, so a hostile image can neither repeat a subtree nor make
// the walk quadratic.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/fat_services.h"
#include "acquisition/volume_scan.h"
#include "catalog/catalog.h"
#include "catalog/presenter.h"
#include "platform/fat_volume.h"
#include "tests/support/silent_presenter.h"

namespace {

// Every directory is listed and indexed once, and each path component the scan asks for
// costs a lookup that tries at most 16 entries before the index answers.
constexpr std::uint64_t kStepsPerEntry = 3;
constexpr std::uint64_t kStepsPerComponent = 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvik;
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
    if (walk.listings != walk.directories_listed) __builtin_trap();
    const std::uint64_t slots = size / 32 + 1;
    if (walk.entries_visited >
        kStepsPerEntry * slots + kStepsPerComponent * walk.components_asked) {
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
