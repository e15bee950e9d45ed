#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalog/records.h"

namespace torvik {

enum SortKey : int16_t {
  kSortNone = 0,
  kSortVolume = 1,
  kSortType = 2,
  kSortGroup = 3,
  kSortUsed = 4,
  kSortFree = 5,
  kSortFiles = 6,
  kSortDate = 7,
  kSortFloppy = 8,
};

struct VolumeOrder {
  int16_t key = kSortNone;
  bool reverse = false;
};

// Negative when a goes before b under the order, zero when their comparison texts are equal.
// Allocates nothing.
int CompareVolumes(const VolumeOrder& order, const VolumeEntry& a, const VolumeEntry& b);

// Puts volumes in the order CompareVolumes defines, stably. Each volume's comparison text is
// formatted once, when it is added, instead of once per comparison.
class VolumeSorter {
 public:
  VolumeSorter(const VolumeOrder& order, std::size_t count);
  void Add(const VolumeEntry& volume);
  // The positions in the order: element i is the index, counted in the order added, of the
  // volume that goes i-th.
  std::vector<uint32_t> Sort() const;

 private:
  struct Text {
    std::array<char, 64> bytes;
    uint8_t length;
  };
  VolumeOrder order_;
  std::vector<Text> texts_;
};

}  // namespace torvik
