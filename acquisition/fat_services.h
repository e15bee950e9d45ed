#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/system_services.h"
#include "platform/fat_volume.h"

namespace torvik {

// The system services over our FAT layer: drive letters map to devices or image files through
// the DriveTable, and a drive whose medium is missing, unreadable or not FAT behaves like an
// empty drive. A volume, once opened, serves the listings that follow, so one reading of a
// diskette loads its FAT and each directory once; the label query that begins every reading
// opens the medium afresh, and every label write works on a freshly opened medium.
class FatServices : public SystemServices {
 public:
  FatServices();
  ~FatServices() override;

  bool QueryVolumeLabel(int drive, std::string* label) override;
  bool QueryAllocation(int drive, FsAllocation* allocation) override;
  bool SetVolumeLabel(int drive, std::string_view label) override;
  bool FindFirst(std::string_view pattern, FindHandle* handle, FindEntry* entry) override;
  bool FindNext(FindHandle handle, FindEntry* entry) override;
  void FindClose(FindHandle handle) override;
  CatalogDate Today() override;

  // Lets go of every open medium (the UI calls it when a reading is over, so a drive is not
  // held open between diskettes).
  void ReleaseDrives();

 private:
  struct Search {
    std::vector<FatDirEntry> entries;
    std::size_t next = 0;
  };

  // The volume of the drive, opened on first use; null like an empty drive.
  FatVolume* VolumeOf(int drive);

  std::map<int, std::unique_ptr<FatVolume>> volumes_;
  std::map<FindHandle, Search> searches_;
  FindHandle nextHandle_ = 1;
};

}  // namespace torvik
