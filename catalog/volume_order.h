#pragma once

#include <cstdint>

namespace torvik {

class CatalogItem;
class Catalog;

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

inline constexpr int kCmdReverseSort = 1407;

// Negative when a goes before b under the order, zero when their comparison texts are equal.
// Allocates nothing.
int CompareVolumes(const VolumeOrder& order, const CatalogItem& a, const CatalogItem& b);

// The key a sort command (1221..1228) selects; kSortNone for any other id.
int16_t SortKeyOfCommand(int commandId);
// Sort command 1221..1228: sets the key and sorts; the direction stays. False for other ids.
bool SortByCommand(Catalog& catalog, int commandId);
// Reverse command 1407: flips the direction and sorts with the key unchanged.
void ReverseSort(Catalog& catalog);

}  // namespace torvik
