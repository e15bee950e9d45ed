#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/block_device.h"

namespace torvik {

enum class FatType { kFat12, kFat16, kFat32 };

// Attribute bits of a directory entry, as the file-system services report them.
inline constexpr std::uint8_t kFatReadOnly = 0x01;
inline constexpr std::uint8_t kFatHidden = 0x02;
inline constexpr std::uint8_t kFatSystem = 0x04;
inline constexpr std::uint8_t kFatVolumeLabel = 0x08;
inline constexpr std::uint8_t kFatDirectory = 0x10;
inline constexpr std::uint8_t kFatArchived = 0x20;

// Longest volume label, in bytes.
inline constexpr std::size_t kFatLabelMax = 11;

// What a volume's allocation query answers (the FSALLOCATE values).
struct FatAllocation {
  std::uint32_t sectors_per_unit = 0;  // sectors per cluster
  std::uint32_t total_units = 0;       // clusters of the data area
  std::uint32_t free_units = 0;        // clusters marked free in the FAT
  std::uint16_t bytes_per_sector = 0;
};

// One listed directory entry.
struct FatDirEntry {
  std::string name;             // 8.3 short name: "NAME.EXT", "NAME", "." or ".."
  std::uint8_t attributes = 0;  // kFat* bits as stored
  std::uint32_t size = 0;       // bytes; 0 for directories
  std::uint16_t fdate = 0;      // packed last-write date: day 0-4, month 5-8, year-1980 9-15
  std::uint16_t ftime = 0;  // packed last-write time: 2-second units 0-4, minutes 5-10, hours 11-15
};

// A FAT12/16/32 volume on a block device. Open once per scan: the volume keeps the boot
// sector, the FAT and each directory it has read, so that a full scan reads every one of
// them from the medium once and never reads a file's data. A changed medium needs a new
// Open. Corrupt media give failures, never a crash or an endless walk.
class FatVolume {
 public:
  // Null when the device does not hold a FAT volume we can trust: unreadable boot
  // sector, nonsense BPB, or a device that ends before the data area. A device that ends
  // inside the data area (a trimmed image) opens; what lies beyond its end fails to read.
  static std::unique_ptr<FatVolume> Open(std::unique_ptr<BlockDevice> device);

  FatType Type() const { return type_; }
  bool IsReadOnly() const { return device_->IsReadOnly(); }
  const BlockDevice& Device() const { return *device_; }

  // The root directory's volume-label entry, trailing blanks removed; empty when the
  // volume has none. False only when the root directory cannot be read.
  bool ReadLabel(std::string* label);

  // Clusters in all and free, counted from the first readable copy of the FAT.
  bool QueryAllocation(FatAllocation* allocation);

  // Lists the directory at `path` ("/", "/SUB/", "/SUB/DEEPER/"; "\" also separates,
  // leading and trailing separators are optional, names match case-insensitively in
  // ASCII) in on-disk order. Long-name entries, deleted entries and volume labels are
  // left out; "." and ".." of subdirectories are listed. False when the path does not
  // name a readable directory, including a directory reached a second time through a
  // loop or a cross-link of a corrupt volume, so that walking every listed subdirectory
  // always ends.
  bool ListDirectory(std::string_view path, std::vector<FatDirEntry>* entries);

  // Writes the volume label: rewrites the root directory's label entry or creates one in
  // the first free slot (never grows the root directory), and keeps the boot sector's
  // label field in step. An empty label removes the label. False, with nothing written,
  // on a read-only medium, a full root directory, or a label that FAT forbids (see
  // IsValidFatLabel); false also when the medium fails during the write.
  bool WriteLabel(std::string_view label);

  // A label we may write: at most 11 bytes of printable ASCII except
  // * ? . , ; : / \ | + = < > [ ] ", not beginning with a blank. Letter case is the
  // caller's business: the bytes are stored as given.
  static bool IsValidFatLabel(std::string_view label);

  ~FatVolume();
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

 private:
  struct Geometry;
  struct Directory {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> clusters;  // empty for the FAT12/16 root region
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  FatVolume(std::unique_ptr<BlockDevice> device, std::unique_ptr<Geometry> geometry);

  bool LoadFat();
  std::uint32_t NextCluster(std::uint32_t cluster) const;
  std::uint32_t RootKey() const;
  std::uint32_t EntryCluster(const std::uint8_t* entry) const;
  Directory* ReadDirectory(std::uint32_t first_cluster);
  bool ResolveDirectory(std::string_view path, std::uint32_t* first_cluster,
                        std::string* canonical);
  static std::size_t FindLabelEntry(const Directory& root);
  bool WriteSectorOf(const Directory& dir, std::size_t entry_offset);
  bool WriteBootLabel(const std::uint8_t* padded);

  std::unique_ptr<BlockDevice> device_;
  std::unique_ptr<Geometry> geo_;
  FatType type_ = FatType::kFat12;
  std::vector<std::uint8_t> boot_;  // first 512 bytes of the volume
  std::vector<std::uint8_t> fat_;   // the sectors of one FAT copy that hold cluster entries
  bool fat_loaded_ = false;
  bool fat_failed_ = false;
  // Directory contents by first cluster (0 = FAT12/16 root region), each read once.
  std::map<std::uint32_t, Directory> dirs_;
  std::unique_ptr<Directory> scratch_;  // a directory read once the cache is full
  std::uint64_t cached_bytes_ = 0;
  // The path under which each directory was first listed; another path reaching the same
  // directory is a loop or a cross-link.
  std::map<std::uint32_t, std::string> dir_paths_;
};

}  // namespace torvik
