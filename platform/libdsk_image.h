#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/block_device.h"
#include "platform/child_process.h"

namespace torvik {

// Disk images in the archival formats that libdsk reads (ImageDisk, TeleDisk, CopyQM, CFI,
// LDBS, APRIDISK and others). libdsk crashes and hangs on damaged images of several of these
// formats, so it only ever runs in a child process under ChildLimits: a bad file costs one
// failed image, never the program. Readings go to one worker child that serves image after
// image (forking the whole program for each would cost far more than the reading) and is
// replaced after any failure; writes run in a child of their own. The child hands back every
// logical sector; what the FAT layer then reads comes from memory.

// The libdsk driver for an image whose first bytes are `head`, or null when no archival
// format's signature is there. CFI has no signature and is never named here.
const char* LibdskDriverFor(const uint8_t* head, std::size_t size);
// The name users know the format by ("ImageDisk", "TeleDisk", ...), from the driver name.
std::string LibdskFormatName(const std::string& driver);

struct SectorImage {
  std::vector<uint8_t> bytes;  // every logical sector in order; unreadable ones zero
  std::vector<bool> bad;       // per sector: libdsk could not read it
  uint32_t sectorSize = 0;
};

struct LibdskRead {
  bool ok = false;
  SectorImage image;
  // Why not: "no disk geometry in the image", "the reader crashed (signal 11)", ...
  std::string error;
  bool noGeometry = false;  // libdsk opened the file but found no geometry in it
};

// Reads every logical sector of the image at `path` with libdsk's `driver`, in the worker
// child (one with `limits`).
LibdskRead ReadWithLibdsk(const std::string& path, const std::string& driver,
                          const ChildLimits& limits = {});

// The sectors of an image read through libdsk, held in memory. Writes go back into the image
// file through libdsk: a copy of the file beside it takes the write, is read back and checked,
// and then replaces the file, so a failed or crashed write leaves the image as it was.
class LibdskBlockDevice : public BlockDevice {
 public:
  // `path` empty: the image came from memory (an archive) and cannot be written; so does a
  // non-empty `readOnlyReason`.
  LibdskBlockDevice(SectorImage image, std::string path, std::string driver,
                    std::string readOnlyReason);

  uint64_t Size() const override { return image_.bytes.size(); }
  bool IsReadOnly() const override { return !readOnlyReason_.empty(); }
  std::string ReadOnlyReason() const override { return readOnlyReason_; }
  const std::string& Driver() const { return driver_; }

 protected:
  bool DoRead(uint64_t offset, std::span<uint8_t> out) override;
  bool DoWrite(uint64_t offset, std::span<const uint8_t> data) override;

 private:
  SectorImage image_;
  std::string path_;
  std::string driver_;
  std::string readOnlyReason_;
};

}  // namespace torvik
