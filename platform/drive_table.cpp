#include "platform/drive_table.h"

#include <cstdlib>

#include "platform/disk_image.h"

namespace torvik {

std::string DriveTable::PathFor(char letter) {
  const char* env = nullptr;
  const char* fallback = nullptr;
  if (letter == 'A' || letter == 'a') {
    env = std::getenv("TORVIK_DRIVE_A");
    fallback = "/dev/fd0";
  } else if (letter == 'B' || letter == 'b') {
    env = std::getenv("TORVIK_DRIVE_B");
    fallback = "/dev/fd1";
  } else {
    return {};
  }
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

char DriveTable::LetterOf(int drive_number) {
  return drive_number >= 1 && drive_number <= 26 ? static_cast<char>('A' + drive_number - 1) : '\0';
}

int DriveTable::NumberOf(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
}

}  // namespace torvik
