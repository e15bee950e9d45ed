#include "platform/block_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace torvik {

namespace {

bool InRange(uint64_t offset, std::size_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

bool BlockDevice::Read(uint64_t offset, std::span<uint8_t> out) {
  if (!InRange(offset, out.size(), Size())) return false;
  ++readCalls_;
  bytesRead_ += out.size();
  return DoRead(offset, out);
}

bool BlockDevice::Write(uint64_t offset, std::span<const uint8_t> data) {
  if (IsReadOnly() || !InRange(offset, data.size(), Size())) return false;
  return DoWrite(offset, data);
}

std::string BlockDevice::ReadOnlyReason() const {
  return IsReadOnly() ? "the medium is write-protected" : "";
}

std::string FileBlockDevice::ReadOnlyReason() const {
  if (!readOnly_) return {};
  if (inUse_) return "it is in use by the system or another program (it may be mounted)";
  if (askedReadOnly_) {
    return isBlock_ ? "the drive was opened for reading only"
                    : "the image was opened for reading only";
  }
  return isBlock_ ? "the diskette is write-protected" : "the image file is write-protected";
}

bool MemoryBlockDevice::DoRead(uint64_t offset, std::span<uint8_t> out) {
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

bool MemoryBlockDevice::DoWrite(uint64_t offset, std::span<const uint8_t> data) {
  if (!data.empty()) std::memcpy(bytes_.data() + offset, data.data(), data.size());
  return true;
}

std::unique_ptr<FileBlockDevice> FileBlockDevice::Open(const std::string& path,
                                                       DeviceAccess access) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  const bool isBlock = S_ISBLK(st.st_mode);
  if (!isBlock && !S_ISREG(st.st_mode)) return nullptr;

  // Root may open any file for writing; the permission bits still say what the owner
  // of an image wants, so an image nobody may write is treated as write-protected.
  bool wantWrite = access == DeviceAccess::kPreferWrite;
  if (!isBlock && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) wantWrite = false;

  int fd = -1;
  bool readOnly = true;
  bool inUse = false;
  if (wantWrite) {
    // On a block device O_EXCL fails with EBUSY while the kernel or another program holds it:
    // a label written under a mounted file system would be overwritten, or worse.
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (isBlock ? O_EXCL : 0));
    if (fd >= 0) readOnly = false;
    inUse = fd < 0 && isBlock && errno == EBUSY;
  }
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;

  uint64_t size = 0;
  if (isBlock) {
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
      ::close(fd);
      return nullptr;
    }
    int ro = 0;
    if (!readOnly && ::ioctl(fd, BLKROGET, &ro) == 0 && ro != 0) readOnly = true;
  } else {
    struct stat fst {};
    if (::fstat(fd, &fst) != 0 || fst.st_size < 0) {
      ::close(fd);
      return nullptr;
    }
    size = static_cast<uint64_t>(fst.st_size);
  }
  return std::unique_ptr<FileBlockDevice>(
      new FileBlockDevice(fd, size, readOnly, inUse, isBlock, access == DeviceAccess::kReadOnly));
}

FileBlockDevice::~FileBlockDevice() { ::close(fd_); }

bool FileBlockDevice::DoRead(uint64_t offset, std::span<uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // error, or the medium is shorter than it said
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileBlockDevice::DoWrite(uint64_t offset, std::span<const uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  // A diskette reports a failed write only when the data reaches it.
  return ::fsync(fd_) == 0;
}

}  // namespace torvik
