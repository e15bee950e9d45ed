/*
 * Shared helpers for the catalog tests: MakeVolume builds a volume with numbered files and given
 * used and free figures, RecordingPanel is a StatusPanel that keeps every field write in order,
 * and the two id lists give the field order of a full and of a tag-only status refresh.
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/stats.h"
#include "tests/support/volumes.h"

namespace torvik::testing {

// A volume with `files` file entries named F0, F1, ...
inline VolumeEntry MakeVolume(std::string_view label, uint32_t files = 1, uint32_t used = 0,
                              uint32_t free = 0) {
  VolumeEntry v = VolumeWith(label, NumberedFiles(files));
  v.used = used;
  v.free = free;
  return v;
}

// Records every field written, in order.
class RecordingPanel : public StatusPanel {
 public:
  void SetStatusField(int id, std::string_view text) override {
    writes.emplace_back(id, std::string(text));
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const auto& w : writes) ids.push_back(w.first);
    return ids;
  }
  std::string Text(int id) const {
    // Searches from the newest write, so a field written twice reports its latest text; a field
    // never written gives "<unset>".
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
      if (it->first == id) return it->second;
    }
    return "<unset>";
  }
  std::vector<std::pair<int, std::string>> writes;
};

// The four tag fields come last, after the All and Visible pair of each figure.
inline const std::vector<int> kFullRefresh = {2020, 2021, 2023, 2024, 2026, 2027,
                                              2029, 2030, 2022, 2025, 2028, 2031};
inline const std::vector<int> kTagRefresh = {2022, 2025, 2028, 2031};

}  // namespace torvik::testing
