#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "catalog/records.h"

namespace torvik {

// Attribute bits of a listed directory entry.
inline constexpr uint32_t kFileReadOnly = 0x01;
inline constexpr uint32_t kFileHidden = 0x02;
inline constexpr uint32_t kFileSystem = 0x04;
inline constexpr uint32_t kFileDirectory = 0x10;
inline constexpr uint32_t kFileArchived = 0x20;

// Allocation of a volume: sectors per unit, units in all, free units, bytes per sector.
struct FsAllocation {
  uint32_t sectorsPerUnit = 0;
  uint32_t totalUnits = 0;
  uint32_t freeUnits = 0;
  uint16_t bytesPerSector = 0;
};

// One entry of a directory listing: the name, the size in bytes, the attribute bits and the
// last write. `date` packs day (bits 0-4), month (5-8) and year - 1980 (9-15); `time` packs
// seconds / 2 (0-4), minutes (5-10), hours (11-15).
struct FindEntry {
  std::string name;
  uint32_t size = 0;
  uint32_t attributes = 0;
  uint16_t date = 0;
  uint16_t time = 0;
};

using FindHandle = int;

// The operating-system services the acquisition logic calls. Drive numbers are the drive
// letter's code minus 64 (A is 1, B is 2). Every call waits for its result; false means the
// service refused (no medium, unreadable, write-protected, no entry).
class SystemServices {
 public:
  virtual ~SystemServices() = default;

  // The label of the volume in the drive (at most 11 bytes, empty when it has none). False when
  // the drive holds no readable volume. This is the first call of every reading of a drive, so an
  // implementation takes a changed medium into account here.
  virtual bool QueryVolumeLabel(int drive, std::string* label) = 0;
  virtual bool QueryAllocation(int drive, FsAllocation* allocation) = 0;
  // True exactly when the label is now on the volume; nothing is written otherwise.
  virtual bool SetVolumeLabel(int drive, std::string_view label) = 0;
  // True when the drive was last found in use by the system or another program (a mounted
  // file system): it can be read, but its label is not written.
  virtual bool DriveInUse(int /*drive*/) { return false; }
  // Why the last label write to the drive was refused when the medium itself cannot be written
  // (a write-protected image or diskette, an image inside a compressed file), as the end of a
  // sentence; empty otherwise.
  virtual std::string WriteRefusal(int /*drive*/) { return {}; }

  // Directory listing, one entry per call. `pattern` is a directory path ("A:/", "A:/SUB/")
  // followed by "*.*". FindFirst always hands out a handle, whatever it returns, and the caller
  // closes every handle exactly once with FindClose. Subdirectories list "." and ".." too.
  virtual bool FindFirst(std::string_view pattern, FindHandle* handle, FindEntry* entry) = 0;
  virtual bool FindNext(FindHandle handle, FindEntry* entry) = 0;
  virtual void FindClose(FindHandle handle) = 0;

  // Today's local date.
  virtual CatalogDate Today() = 0;
};

// The drive number of a drive letter (either case): A is 1, B is 2; 0 for anything else.
inline int DriveNumberOf(char letter) {
  letter = UpperAscii(letter);
  if (letter < 'A' || letter > 'Z') return 0;
  return letter - 64;
}

inline char DriveLetterOf(int drive) {
  if (drive < 1 || drive > 26) return '\0';
  return static_cast<char>(drive + 64);
}

}  // namespace torvik
