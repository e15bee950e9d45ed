#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/records.h"

namespace torvik::testing {

// One file of a test volume.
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

// The one builder of test volumes: the label and the files, counted; every other field as a
// fixture sets it.
inline VolumeEntry VolumeWith(std::string_view label, const std::vector<FileSpec>& files) {
  VolumeEntry v;
  v.label.Assign(label);
  for (const FileSpec& f : files) v.fileList.push_back(MakeFile(f));
  v.files = static_cast<uint32_t>(v.fileList.size());
  return v;
}

// Files F0, F1, ... in A:/.
inline std::vector<FileSpec> NumberedFiles(uint32_t count) {
  std::vector<FileSpec> files;
  for (uint32_t i = 0; i < count; ++i) files.emplace_back("F" + std::to_string(i));
  return files;
}

}  // namespace torvik::testing
