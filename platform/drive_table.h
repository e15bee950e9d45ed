#pragma once

#include <memory>
#include <string>

#include "platform/fat_volume.h"

namespace torvik {

// Maps the drive letters A: and B: to the device or image file that stands for the drive:
// /dev/fd0 and /dev/fd1, unless the environment variables TORVIK_DRIVE_A / TORVIK_DRIVE_B
// name another device or an image file. Other letters name no drive.
class DriveTable {
 public:
  // The path that stands for `letter` (either case), or empty for a letter without a drive.
  static std::string PathFor(char letter);

  // Opens the volume in the drive: null, like an empty drive, when the letter names no
  // drive or its device or image is missing, unreadable or holds no FAT volume. Opened
  // read-write when the medium allows it, so that a write-protected one refuses label
  // writes.
  static std::unique_ptr<FatVolume> Open(char letter);

  // Opens the FAT volume on a device or disk image file by path, with the same rules; any image
  // format that OpenDiskImage knows.
  static std::unique_ptr<FatVolume> OpenPath(const std::string& path,
                                             DeviceAccess access = DeviceAccess::kPreferWrite);
};

}  // namespace torvik
