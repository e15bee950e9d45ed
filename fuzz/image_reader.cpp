// Any bytes as a medium: open, read the label and the allocation, walk every directory
// breadth-first, then write a label to the in-memory copy and read it back.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/fat_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvik;
  auto volume = FatVolume::Open(
      std::make_unique<MemoryBlockDevice>(std::vector<std::uint8_t>(data, data + size)));
  if (!volume) return 0;
  std::string label;
  FatAllocation allocation;
  volume->ReadLabel(&label);
  volume->QueryAllocation(&allocation);

  std::deque<std::string> queue{"/"};
  // The volume refuses a directory reached a second time, so the walk ends on its own;
  // the bound only keeps a crafted tree of many small directories quick.
  for (int listed = 0; !queue.empty() && listed < 4096; ++listed) {
    std::vector<FatDirEntry> entries;
    volume->ListDirectory(queue.front(), &entries);
    for (const FatDirEntry& e : entries) {
      if ((e.attributes & kFatDirectory) != 0 && e.name != "." && e.name != ".." &&
          queue.front().size() < 1024) {
        queue.push_back(queue.front() + e.name + "/");
      }
    }
    queue.pop_front();
  }

  if (volume->WriteLabel("FUZZED")) {
    std::string back;
    if (!volume->ReadLabel(&back) || back != "FUZZED") __builtin_trap();
  }
  volume->WriteLabel("");
  return 0;
}
