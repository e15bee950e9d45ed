#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace torvik {

// A medium seen as a flat run of bytes: a disk image file, a block device, or memory.
// Every read is counted so that tests and benchmarks can hold the FAT layer to reading
// only the sectors it needs.
class BlockDevice {
 public:
  virtual ~BlockDevice() = default;

  // Size of the medium in bytes.
  virtual uint64_t Size() const = 0;
  // True when writes are refused (read-only image, write-protected diskette, a drive in use).
  virtual bool IsReadOnly() const = 0;
  // True when another user holds the medium (a mounted file system on the drive): it is read,
  // but never written.
  virtual bool IsInUse() const { return false; }
  // Why writes are refused, as the end of a sentence ("the image file is write-protected");
  // empty when they are not.
  virtual std::string ReadOnlyReason() const;

  // Fills `out` from `offset`. False when the range does not lie wholly inside the
  // medium or the medium fails; `out` is then unspecified.
  bool Read(uint64_t offset, std::span<uint8_t> out);
  // Writes `data` at `offset` and makes it durable. False on a read-only medium, a
  // range outside the medium, or any failure of the medium.
  bool Write(uint64_t offset, std::span<const uint8_t> data);

  uint64_t BytesRead() const { return bytesRead_; }
  uint64_t ReadCalls() const { return readCalls_; }
  void ResetCounters() { bytesRead_ = readCalls_ = 0; }

 protected:
  // Called only with ranges inside the medium.
  virtual bool DoRead(uint64_t offset, std::span<uint8_t> out) = 0;
  virtual bool DoWrite(uint64_t offset, std::span<const uint8_t> data) = 0;

 private:
  uint64_t bytesRead_ = 0;
  uint64_t readCalls_ = 0;
};

// A medium held in memory; tests and the fuzz target build volumes from byte strings.
class MemoryBlockDevice : public BlockDevice {
 public:
  explicit MemoryBlockDevice(std::vector<uint8_t> bytes, bool readOnly = false)
      : bytes_(std::move(bytes)), readOnly_(readOnly) {}

  uint64_t Size() const override { return bytes_.size(); }
  bool IsReadOnly() const override { return readOnly_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 protected:
  bool DoRead(uint64_t offset, std::span<uint8_t> out) override;
  bool DoWrite(uint64_t offset, std::span<const uint8_t> data) override;

 private:
  std::vector<uint8_t> bytes_;
  bool readOnly_;
};

enum class DeviceAccess {
  kPreferWrite,  // read-write when the medium allows it, read-only otherwise
  kReadOnly,
};

// A disk image file (a plain sector dump: .img, .ima, .vfd, .dsk) or a block device
// such as /dev/fd0.
class FileBlockDevice : public BlockDevice {
 public:
  // Null when the path cannot be opened for reading or is neither a regular file nor a
  // block device. With kPreferWrite, an image file without any write permission bit is
  // opened read-only even for root, so that "chmod a-w" protects an image like the
  // write-protect tab protects a diskette; a device that refuses write access (EROFS,
  // EACCES) or reports itself read-only is opened read-only. A block device is opened for
  // writing exclusively (O_EXCL), so no label is written under a mounted file system: when
  // the kernel says it is busy, it is opened read-only and IsInUse() says why.
  static std::unique_ptr<FileBlockDevice> Open(const std::string& path,
                                               DeviceAccess access = DeviceAccess::kPreferWrite);
  ~FileBlockDevice() override;
  FileBlockDevice(const FileBlockDevice&) = delete;
  FileBlockDevice& operator=(const FileBlockDevice&) = delete;

  uint64_t Size() const override { return size_; }
  bool IsReadOnly() const override { return readOnly_; }
  bool IsInUse() const override { return inUse_; }
  std::string ReadOnlyReason() const override;

 protected:
  bool DoRead(uint64_t offset, std::span<uint8_t> out) override;
  bool DoWrite(uint64_t offset, std::span<const uint8_t> data) override;

 private:
  FileBlockDevice(int fd, uint64_t size, bool readOnly, bool inUse, bool isBlock,
                  bool askedReadOnly)
      : fd_(fd),
        size_(size),
        readOnly_(readOnly),
        inUse_(inUse),
        isBlock_(isBlock),
        askedReadOnly_(askedReadOnly) {}
  int fd_;
  uint64_t size_;
  bool readOnly_;
  bool inUse_;
  bool isBlock_;
  bool askedReadOnly_;
};

}  // namespace torvik
