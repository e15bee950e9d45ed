#pragma once

#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/stats.h"
#include "tests/support/volumes.h"

namespace torvik::testing {

// Remembers the last text of every status field and the order they were written in.
class RecordingPanel : public StatusPanel {
 public:
  void SetStatusField(int id, std::string_view text) override {
    writes.emplace_back(id, std::string(text));
  }
  std::string Last(int id) const {
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
      if (it->first == id) return it->second;
    }
    return "<unset>";
  }
  std::vector<std::pair<int, std::string>> writes;
};

inline VolumeEntry MakeVolume(std::string label, std::vector<FileSpec> files = {{"A.TXT"}}) {
  VolumeEntry v = VolumeWith(label, files);
  v.used = 1000;
  v.free = 2000;
  v.date = {5, 3, 1994};
  v.floppyClass = 1;
  return v;
}

}  // namespace torvik::testing
