/*
 * Opens the FAT volume in a disk image by inspecting its content, not its name. OpenDiskImage
 * stats the path first. A block device goes straight to FatVolume. A gzip file or a zip member is
 * unpacked into memory and passed to FromBytes. A plain file is tried in turn as a libdsk format
 * by its first bytes, as a raw FAT image, and last as CFI. Each failure returns an OpenedImage
 * whose fault, detail and format show how far recognition got, and Unrecognised decides between
 * kNotFat and kUnknownFormat. For file images, the read-only reason comes from the access mode and
 * the file's permissions.
 */
#include "platform/disk_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/archive_file.h"
#include "platform/libdsk_image.h"

namespace torvik {

namespace {

// The file's first bytes are read once and reused for the container, libdsk, boot-sector and CFI
// checks; in a shorter file the rest of the buffer stays zero.
constexpr std::size_t kHeadBytes = 512;
// CFI images are small (runs of equal bytes are packed); a larger file is not tried as one.
constexpr uint64_t kMaxCfiBytes = 8u << 20;

// Sizes of the standard diskettes: a file of such a size is a raw image, FAT or not.
constexpr uint64_t kFloppySizes[] = {163840,  184320,  327680,  368640,  737280,
                                     1228800, 1474560, 1720320, 1763328, 2949120};

std::string Errno(int error) { return std::strerror(error); }

constexpr const char* kCompressedReadOnly = "images inside a compressed file are read-only";

// An image unpacked from a gzip or zip file: there is no file to write a label back into.
class UnpackedImageDevice : public MemoryBlockDevice {
 public:
  explicit UnpackedImageDevice(std::vector<std::uint8_t> bytes)
      : MemoryBlockDevice(std::move(bytes), true) {}
  std::string ReadOnlyReason() const override { return kCompressedReadOnly; }
};

// Builds a failed result with a null volume; format stays empty unless the caller knows how far
// recognition got, such as "zip" when the archive itself failed.
OpenedImage Fault(ImageFault fault, std::string detail, std::string format = {}) {
  OpenedImage image;
  image.fault = fault;
  image.detail = std::move(detail);
  image.format = std::move(format);
  return image;
}

// CFI has no signature, but its structure is strict: track records of a 16-bit length and that
// many bytes, which together fill the file exactly.
bool LooksLikeCfi(const uint8_t* bytes, std::size_t have, uint64_t size, int fd) {
  if (size < 4 || size > kMaxCfiBytes) return false;
  uint64_t at = 0;
  // At most 4096 records are walked, and the last must end exactly at the file's end. Example:
  // records of lengths 256 and 2 end at 258 and then 262, so a 262-byte file passes.
  for (int tracks = 0; tracks < 4096 && at < size; ++tracks) {
    uint8_t length[2];
    // Lengths inside the head come from memory and the rest from fd. With fd -1 the bytes are all
    // in memory, so only a length straddling the end reaches pread and fails.
    if (at + 2 <= have) {
      std::memcpy(length, bytes + at, 2);
    } else if (fd < 0 || ::pread(fd, length, 2, static_cast<off_t>(at)) != 2) {
      return false;
    }
    const uint64_t n = uint64_t{length[0]} | (uint64_t{length[1]} << 8);
    // A zero length is taken as not CFI, and it also keeps every round of the walk moving forward.
    if (n == 0) return false;
    at += 2 + n;
  }
  return at == size;
}

bool IsFloppySize(uint64_t size) {
  for (const uint64_t s : kFloppySizes) {
    if (s == size) return true;
  }
  return false;
}

// Nothing we could open: a boot sector or a diskette's size says "a disk, but not FAT".
OpenedImage Unrecognised(const uint8_t* head, std::size_t have, uint64_t size,
                         const std::string& prefix) {
  // The 0x55 0xAA signature at bytes 510-511, or a short or near jump at byte 0, marks a boot
  // sector even though FatVolume refused the volume.
  const bool bootSector = have >= 512 && head[510] == 0x55 && head[511] == 0xAA;
  const bool jump = have >= 3 && (head[0] == 0xEB || head[0] == 0xE9);
  // Any such sign reports kNotFat with a "raw" format carrying the container prefix, so a summary
  // can tell a non-FAT disk from an unknown file.
  if (bootSector || jump || IsFloppySize(size)) {
    return Fault(ImageFault::kNotFat, "no FAT volume in the image", prefix + "raw");
  }
  return Fault(ImageFault::kUnknownFormat, "not a disk image format Torvik knows");
}

OpenedImage FromLibdsk(const std::string& path, const std::string& driver, std::string writePath,
                       std::string readOnlyReason, const std::string& prefix,
                       const ChildLimits& limits) {
  // The format is named before the read so that every failure below still reports the libdsk
  // driver.
  const std::string format = prefix + LibdskFormatName(driver);
  LibdskRead read = ReadWithLibdsk(path, driver, limits);
  if (!read.ok) {
    // A read that found no geometry counts as a disk that is not FAT rather than an unreadable
    // file.
    return Fault(read.noGeometry ? ImageFault::kNotFat : ImageFault::kUnreadable, read.error,
                 format);
  }
  auto device = std::make_unique<LibdskBlockDevice>(std::move(read.image), std::move(writePath),
                                                    driver, std::move(readOnlyReason));
  OpenedImage image;
  image.format = format;
  // The device is moved into FatVolume::Open, so its reason must be taken first.
  image.readOnlyReason = device->ReadOnlyReason();
  image.volume = FatVolume::Open(std::move(device));
  if (!image.volume) return Fault(ImageFault::kNotFat, "no FAT volume in the image", format);
  return image;
}

// libdsk opens images by name; unpacked bytes reach it through a memory file.
OpenedImage FromLibdskBytes(const std::vector<uint8_t>& bytes, const std::string& driver,
                            const std::string& prefix, const ChildLimits& limits) {
  // An anonymous in-memory file that libdsk opens through its /proc/self/fd path; that path is
  // only usable until the close below.
  const int fd = ::memfd_create("torvik-image", MFD_CLOEXEC);
  if (fd < 0) return Fault(ImageFault::kUnreadable, Errno(errno));
  OpenedImage image;
  if (!WriteAll(fd, bytes.data(), bytes.size())) {
    image = Fault(ImageFault::kUnreadable, Errno(errno));
  } else {
    image = FromLibdsk("/proc/self/fd/" + std::to_string(fd), driver, {}, {}, prefix, limits);
  }
  ::close(fd);
  return image;
}

OpenedImage FromBytes(std::vector<uint8_t> bytes, const std::string& prefix,
                      const ChildLimits& limits) {
  const std::size_t size = bytes.size();
  // A libdsk signature in the unpacked bytes is chosen before any raw attempt.
  if (const char* driver = LibdskDriverFor(bytes.data(), size)) {
    return FromLibdskBytes(bytes, driver, prefix, limits);
  }
  // The head is copied now because the bytes move into the device below, and Unrecognised still
  // needs them.
  std::vector<uint8_t> head(
      bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, kHeadBytes)));
  // A CFI image is tried once the bytes are known not to be a raw FAT image.
  std::vector<uint8_t> cfi;
  // The CFI check also runs before the move, and the full copy is kept only when the record
  // structure fits.
  if (LooksLikeCfi(bytes.data(), size, size, -1)) cfi = bytes;
  OpenedImage image;
  image.format = prefix + "raw";
  // The raw route reports the compressed-file reason for label writes.
  image.readOnlyReason = kCompressedReadOnly;
  image.volume = FatVolume::Open(std::make_unique<UnpackedImageDevice>(std::move(bytes)));
  if (image.volume) return image;
  if (!cfi.empty()) {
    image = FromLibdskBytes(cfi, "cfi", prefix, limits);
    if (image.volume) return image;
  }
  return Unrecognised(head.data(), head.size(), size, prefix);
}

}  // namespace

std::string ImageSource::DisplayName() const {
  // Example: path "/d/set.zip" with member "A.IMA" gives "/d/set.zip: A.IMA".
  return member.empty() ? path : path + ": " + member;
}

std::string ImageSource::FileName() const {
  // A member's own name is used for zip images, so "dir/A.IMA" gives "A.IMA"; a name without a
  // slash is returned whole.
  const std::string& whole = member.empty() ? path : member;
  const auto slash = whole.find_last_of('/');
  return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

const char* ImageFaultText(ImageFault fault) {
  switch (fault) {
    case ImageFault::kNone:
      return "";
    case ImageFault::kUnreadable:
      return "unreadable";
    case ImageFault::kUnknownFormat:
      return "unknown format";
    case ImageFault::kNotFat:
      return "not a FAT volume";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

bool IsZipFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO or device. Only a regular file whose first
  // four bytes ContainerOf calls zip counts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  uint8_t head[4] = {};
  const bool zip = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, head, 4, 0) == 4 &&
                   ContainerOf(head, 4) == Container::kZip;
  ::close(fd);
  return zip;
}

OpenedImage OpenDiskImageBytes(std::vector<uint8_t> bytes, const ChildLimits& limits) {
  // Bytes already in memory carry no container prefix in their format name.
  return FromBytes(std::move(bytes), "", limits);
}

OpenedImage OpenDiskImage(const ImageSource& source, DeviceAccess access,
                          const ChildLimits& limits) {
  if (!source.member.empty()) {
    // A named member is unpacked whole from the zip, and its format names gain the "zip: " prefix.
    Unpacked unpacked = UnpackZipMember(source.path, source.member);
    if (!unpacked.ok) return Fault(ImageFault::kUnreadable, unpacked.error, "zip");
    return FromBytes(std::move(unpacked.bytes), "zip: ", limits);
  }

  struct stat st {};
  if (::stat(source.path.c_str(), &st) != 0) return Fault(ImageFault::kUnreadable, Errno(errno));
  // A block device skips content sniffing and is tried only as a raw FAT volume, with the caller's
  // access.
  if (S_ISBLK(st.st_mode)) {
    auto device = FileBlockDevice::Open(source.path, access);
    if (!device) return Fault(ImageFault::kUnreadable, Errno(errno));
    OpenedImage image;
    image.format = "device";
    image.readOnlyReason = device->ReadOnlyReason();
    image.volume = FatVolume::Open(std::move(device));
    if (!image.volume) return Fault(ImageFault::kNotFat, "no FAT volume on the medium", "device");
    return image;
  }
  if (S_ISDIR(st.st_mode)) return Fault(ImageFault::kUnreadable, "a folder, not a file");
  if (!S_ISREG(st.st_mode)) return Fault(ImageFault::kUnreadable, "not a regular file");

  const int fd = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fault(ImageFault::kUnreadable, Errno(errno));
  uint8_t head[kHeadBytes] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  if (got < 0) {
    // errno is saved because close may overwrite it.
    const int error = errno;
    ::close(fd);
    return Fault(ImageFault::kUnreadable, Errno(error));
  }
  const std::size_t have = static_cast<std::size_t>(got);
  // The size comes from stat, not from the read, so CFI and floppy-size checks see the whole file.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  ::close(fd);

  switch (ContainerOf(head, have)) {
    case Container::kGzip: {
      Unpacked unpacked = UnpackGzip(source.path);
      if (!unpacked.ok) return Fault(ImageFault::kUnreadable, unpacked.error, "gzip");
      return FromBytes(std::move(unpacked.bytes), "gzip: ", limits);
    }
    case Container::kZip: {
      // A zip file given as one image: its only member.
      std::vector<std::string> members;
      std::string error;
      if (!ListZipMembers(source.path, &members, &error)) {
        return Fault(ImageFault::kUnreadable, error, "zip");
      }
      // Only a single-member zip stands for one image; any other reports its count, such as "a zip
      // file of 3 files".
      if (members.size() != 1) {
        return Fault(ImageFault::kUnknownFormat,
                     "a zip file of " + std::to_string(members.size()) + " files", "zip");
      }
      // The recursive call takes the member branch at the top.
      return OpenDiskImage(ImageSource{source.path, members.front()}, access, limits);
    }
    case Container::kNone:
      break;
  }

  // Root may write any file; an image nobody may write is write-protected all the same.
  std::string readOnlyReason;
  // Read-only access gives its own reason. Otherwise the file counts as write-protected when no
  // write bit is set at all, or when access() denies this process writing.
  if (access == DeviceAccess::kReadOnly) {
    readOnlyReason = "the image was opened for reading only";
  } else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
             ::access(source.path.c_str(), W_OK) != 0) {
    readOnlyReason = "the image file is write-protected";
  }

  if (const char* driver = LibdskDriverFor(head, have)) {
    return FromLibdsk(source.path, driver, source.path, readOnlyReason, "", limits);
  }

  // The device's own reason is taken before the device moves into FatVolume::Open.
  if (auto device = FileBlockDevice::Open(source.path, access)) {
    std::string deviceReason = device->ReadOnlyReason();
    if (auto volume = FatVolume::Open(std::move(device))) {
      OpenedImage image;
      image.format = "raw";
      image.volume = std::move(volume);
      image.readOnlyReason = std::move(deviceReason);
      return image;
    }
  }

  // Only now, since a raw image is by far the most common: is it a CFI image?
  const int again = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool cfi = again >= 0 && LooksLikeCfi(head, have, size, again);
  if (again >= 0) ::close(again);
  if (cfi) {
    OpenedImage image = FromLibdsk(source.path, "cfi", source.path, readOnlyReason, "", limits);
    if (image.volume) return image;
  }
  // Every route failed, so only boot-sector signs and the file size decide the fault.
  return Unrecognised(head, have, size, "");
}

}  // namespace torvik
