#pragma once

#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/stats.h"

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

struct FileSpec {
  FileSpec(std::string n, std::string dir = "A:/", std::string desc = "", uint32_t bytes = 0)
      : name(std::move(n)), directory(std::move(dir)), description(std::move(desc)), size(bytes) {}
  std::string name;
  std::string directory;
  std::string description;
  uint32_t size;
};

inline FileEntry MakeFile(const FileSpec& spec) {
  FileEntry f;
  f.name.Assign(spec.name);
  f.directory.Assign(spec.directory);
  f.description.Assign(spec.description);
  f.size = spec.size;
  f.attributes.Assign("shra");
  return f;
}

inline VolumeEntry MakeVolume(std::string label, std::vector<FileSpec> files = {{"A.TXT"}}) {
  VolumeEntry v;
  v.label.Assign(label);
  v.used = 1000;
  v.free = 2000;
  v.date = {5, 3, 1994};
  v.floppyClass = 1;
  for (const FileSpec& f : files) v.fileList.push_back(MakeFile(f));
  v.files = static_cast<uint32_t>(v.fileList.size());
  return v;
}

// Appends and counts a volume the way loading does.
inline CatalogItem& AddVolume(Catalog& catalog, VolumeEntry volume) {
  catalog.AddVolumeToStats(volume);
  return catalog.AppendItem(std::move(volume));
}

}  // namespace torvik::testing
