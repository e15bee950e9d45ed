/*
 * Maps drive letters to a device or image path and opens the FAT volume there through
 * OpenDiskImage, keeping only the volume and dropping any fault details.
 */
#include "platform/drive_table.h"

#include <cstdlib>

#include "base/ascii.h"
#include "platform/disk_image.h"

namespace torvik {

std::string DriveTable::PathFor(char letter) {
  const char* env = nullptr;
  const char* fallback = nullptr;
  letter = UpperAscii(letter);
  if (letter == 'A') {
    env = std::getenv("TORVIK_DRIVE_A");
    fallback = "/dev/fd0";
  } else if (letter == 'B') {
    env = std::getenv("TORVIK_DRIVE_B");
    fallback = "/dev/fd1";
  } else {
    return {};
  }
  // An unset or empty variable falls back to the floppy device; lower-case letters were
  // upper-cased above.
  return env != nullptr && *env != '\0' ? std::string(env) : std::string(fallback);
}

std::unique_ptr<FatVolume> DriveTable::Open(char letter) {
  const std::string path = PathFor(letter);
  if (path.empty()) return nullptr;
  return OpenPath(path);
}

std::unique_ptr<FatVolume> DriveTable::OpenPath(const std::string& path, DeviceAccess access) {
  return OpenDiskImage(ImageSource{path, {}}, access).volume;
}

}  // namespace torvik
