#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvik {

// The twelve running counters of the status panel. They are widened to 64 bits: a few thousand
// full diskettes already pass the 32-bit range in the used and free sums. The catalog file's
// header keeps writing them as plain decimal numbers.
struct CatalogStats {
  int64_t disksAll = 0, disksVisible = 0, disksTagged = 0;
  int64_t filesAll = 0, filesVisible = 0, filesTagged = 0;
  int64_t usedAll = 0, usedVisible = 0, usedTagged = 0;
  int64_t freeAll = 0, freeVisible = 0, freeTagged = 0;
  friend bool operator==(const CatalogStats&, const CatalogStats&) = default;
};

// Above 1048576 "%7.2fM" of value / 1048576.0, above 10240 "%7.2fk" of value / 1024.0, otherwise
// "%d" (negative values included). Both thresholds are exclusive.
std::string SizeText(int64_t value);

// The status panel of the main dialog; field ids 2020..2031.
class StatusPanel {
 public:
  virtual ~StatusPanel() = default;
  virtual void SetStatusField(int id, std::string_view text) = 0;
};

// Writes the counters into the panel: all twelve fields (2020, 2021, 2023, 2024, 2026, 2027, 2029,
// 2030, then the Tag column 2022, 2025, 2028, 2031), or with tagColumnOnly just the last four.
void RefreshStatus(const CatalogStats& stats, StatusPanel& panel, bool tagColumnOnly);

}  // namespace torvik
