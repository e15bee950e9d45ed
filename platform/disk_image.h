#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/fat_volume.h"

namespace torvik {

// One disk image: a file, or a member of a zip file.
struct ImageSource {
  std::string path;    // the file (the zip file for a member)
  std::string member;  // the member's name inside the zip file; empty for a plain file

  // What a user calls it: "/disks/a.img", or "/disks/set.zip: DISK1.IMA".
  std::string DisplayName() const;
  // The file's own name without folders: "a.img", "DISK1.IMA".
  std::string FileName() const;
};

enum class ImageFault {
  kNone,
  kUnreadable,     // the file or its content could not be read
  kUnknownFormat,  // no disk image format we know
  kNotFat,         // a disk image, but not of a FAT volume
};

// The words of a fault in a summary: "unreadable", "unknown format", "not a FAT volume".
const char* ImageFaultText(ImageFault fault);

struct OpenedImage {
  std::unique_ptr<FatVolume> volume;  // null when `fault` says why
  ImageFault fault = ImageFault::kNone;
  std::string detail;          // more about the fault: the system's or the reader's words
  std::string format;          // "raw", "ImageDisk", "TeleDisk", "gzip: raw", ...
  std::string readOnlyReason;  // why label writes are refused; empty when they may be made
};

// Opens the FAT volume in a disk image, whatever its format, recognised by its content and not
// by its name: a raw sector dump or a block device on our own fast path; the archival formats
// that libdsk reads, in a child process under `limits`; a gzip file or a zip member unpacked
// into memory (read-only). kPreferWrite opens read-write where the image allows it.
OpenedImage OpenDiskImage(const ImageSource& source, DeviceAccess access = DeviceAccess::kReadOnly,
                          const ChildLimits& limits = {});

// Opens the FAT volume in a disk image held in memory (already unpacked), read-only.
OpenedImage OpenDiskImageBytes(std::vector<uint8_t> bytes, const ChildLimits& limits = {});

// True when `path` is a zip file (by its content); its members are images of their own.
bool IsZipFile(const std::string& path);

}  // namespace torvik
