/*
 * Formats the status panel's counters, sizes through SizeText with a k or M suffix past its
 * thresholds and counts as plain decimals, and writes each into the panel field with its id.
 */
#include "catalog/stats.h"

#include <cinttypes>
#include <cstdio>

namespace torvik {

std::string SizeText(int64_t value) {
  char buffer[64];
  // Exactly 1048576 is not above the threshold, so it takes the k branch: 1048576 / 1024.0 gives
  // "1024.00k".
  if (value > 1048576) {
    std::snprintf(buffer, sizeof buffer, "%7.2fM", static_cast<double>(value) / 1048576.0);
  } else if (value > 10240) {
    std::snprintf(buffer, sizeof buffer, "%7.2fk", static_cast<double>(value) / 1024.0);
  } else {
    // Values up to 10240, and every negative one, print as whole numbers: 10240 gives "10240".
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
  }
  return buffer;
}

namespace {
std::string CountText(int64_t value) { return std::to_string(value); }
}  // namespace

void RefreshStatus(const CatalogStats& s, StatusPanel& panel, bool tagColumnOnly) {
  if (!tagColumnOnly) {
    panel.SetStatusField(2020, CountText(s.disksAll));
    panel.SetStatusField(2021, CountText(s.disksVisible));
    panel.SetStatusField(2023, SizeText(s.freeAll));
    panel.SetStatusField(2024, SizeText(s.freeVisible));
    panel.SetStatusField(2026, CountText(s.filesAll));
    panel.SetStatusField(2027, CountText(s.filesVisible));
    panel.SetStatusField(2029, SizeText(s.usedAll));
    panel.SetStatusField(2030, SizeText(s.usedVisible));
  }
  panel.SetStatusField(2022, CountText(s.disksTagged));
  panel.SetStatusField(2025, SizeText(s.freeTagged));
  panel.SetStatusField(2028, CountText(s.filesTagged));
  panel.SetStatusField(2031, SizeText(s.usedTagged));
}

}  // namespace torvik
