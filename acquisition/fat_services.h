#pragma once

#include <functional>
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
  // Opens the medium of a drive letter; null like an empty drive.
  using Opener = std::function<std::unique_ptr<FatVolume>(char letter)>;

  // The drives of the DriveTable, or whatever `open` hands out (tests and the fuzz target
  // serve images from memory).
  explicit FatServices(Opener open = {});
  ~FatServices() override;

  bool QueryVolumeLabel(int drive, std::string* label) override;
  bool QueryAllocation(int drive, FsAllocation* allocation) override;
  bool SetVolumeLabel(int drive, std::string_view label) override;
  bool DriveInUse(int drive) override;
  std::string WriteRefusal(int drive) override;
  bool FindFirst(std::string_view pattern, FindHandle* handle, FindEntry* entry) override;
  bool FindNext(FindHandle handle, FindEntry* entry) override;
  void FindClose(FindHandle handle) override;
  CatalogDate Today() override;

  // Lets go of every open medium (the UI calls it when a reading is over, so a drive is not
  // held open between diskettes).
  void ReleaseDrives();

  // Puts a medium into a drive in place of what the drive table names there: `open` is asked
  // for the volume whenever the drive is opened afresh (each reading, each label write). An
  // empty function gives the drive back to the drive table.
  using MediumOpener = std::function<std::unique_ptr<FatVolume>()>;
  void InsertMedium(int drive, MediumOpener open);

 private:
  struct Search {
    FindHandle handle = 0;
    std::vector<FatDirEntry> entries;
    std::size_t next = 0;
  };
  Search* SearchOf(FindHandle handle);

  // The volume of the drive, opened on first use; null like an empty drive.
  FatVolume* VolumeOf(int drive);

  Opener open_;
  std::map<int, std::unique_ptr<FatVolume>> volumes_;
  std::map<int, MediumOpener> media_;
  std::map<int, bool> inUse_;            // what the last opening of each drive found
  std::map<int, std::string> refusals_;  // why the last label write to each drive was refused
  // Open searches; a scan keeps one open at a time, so a short list serves. The entries of
  // the last closed search are kept for their memory, which the next listing reuses.
  std::vector<Search> searches_;
  std::vector<FatDirEntry> spare_;
  FindHandle nextHandle_ = 1;
};

}  // namespace torvik
