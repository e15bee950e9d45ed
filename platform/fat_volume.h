#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/block_device.h"

namespace torvik {

namespace fat {
struct DirEntry;  // platform/fat_layout.h
}

enum class FatType { kFat12, kFat16, kFat32 };

// Attribute bits of a directory entry, as the file-system services report them.
inline constexpr uint8_t kFatReadOnly = 0x01;
inline constexpr uint8_t kFatHidden = 0x02;
inline constexpr uint8_t kFatSystem = 0x04;
inline constexpr uint8_t kFatVolumeLabel = 0x08;
inline constexpr uint8_t kFatDirectory = 0x10;
inline constexpr uint8_t kFatArchived = 0x20;

// Longest volume label, in bytes.
inline constexpr std::size_t kFatLabelMax = 11;

// What a volume's allocation query answers.
struct FatAllocation {
  uint32_t sectorsPerUnit = 0;  // sectors per cluster
  uint32_t totalUnits = 0;      // clusters of the data area
  uint32_t freeUnits = 0;       // clusters marked free in the FAT
  uint16_t bytesPerSector = 0;
};

// One listed directory entry.
struct FatDirEntry {
  std::string name;        // 8.3 short name: "NAME.EXT", "NAME", "." or ".."
  uint8_t attributes = 0;  // kFat* bits as stored
  uint32_t size = 0;       // bytes; 0 for directories
  uint16_t date = 0;       // packed last-write date: day 0-4, month 5-8, year-1980 9-15
  uint16_t time = 0;       // packed last-write time: 2-second units 0-4, minutes 5-10, hours 11-15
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
  // The medium is held by another user (a mounted file system): it is read, never written.
  bool IsInUse() const { return device_->IsInUse(); }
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
  // name a readable directory, and for a directory this volume has listed before, under
  // whatever path: a corrupt volume may reach one directory through a loop, a cross-link
  // or two entries of one name, and a walk that lists every subdirectory it finds must
  // still list each directory once and end. One scan, one FatVolume.
  bool ListDirectory(std::string_view path, std::vector<FatDirEntry>* entries);

  // What the walks over this volume cost so far: entries looked at by listings, indexes and
  // lookups (one step per lookup besides), the path components asked for, and the listings
  // made. A walk stays within a small multiple of the entries on the medium plus the
  // components of the paths it asks for, and lists each directory once.
  struct WalkStats {
    uint64_t entriesVisited = 0;
    uint64_t componentsAsked = 0;
    uint64_t listings = 0;
    uint64_t directoriesListed = 0;
  };
  const WalkStats& Stats() const { return stats_; }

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
  // One bit per cluster number.
  class ClusterSet {
   public:
    void Reserve(uint64_t clusters) {
      if (bits_.empty()) bits_.assign((clusters + 63) / 64, 0);
    }
    bool Contains(uint32_t c) const { return (bits_[c / 64] >> (c % 64) & 1) != 0; }
    void Insert(uint32_t c) { bits_[c / 64] |= uint64_t{1} << (c % 64); }
    void Erase(uint32_t c) { bits_[c / 64] &= ~(uint64_t{1} << (c % 64)); }

   private:
    std::vector<uint64_t> bits_;
  };
  // One slot of a directory's name index: the hash of a subdirectory's name in ASCII
  // uppercase (0 marks a free slot) and the offset of its entry.
  struct IndexSlot {
    uint32_t hash = 0;
    uint32_t offset = 0;
  };
  struct Directory {
    std::vector<uint8_t> bytes;
    // The root directory's clusters on FAT32, where its label entry is written; empty
    // otherwise (the FAT12/16 root region has none, and no other directory is written).
    std::vector<uint32_t> clusters;
    // Subdirectories by name, made on the first path lookup through this directory, so that
    // finding each of many subdirectories does not read the whole directory again. Open
    // addressing; of two entries of one name the first is the one a path names, and only
    // such entries are marked in `firstOfName` (one bit per entry).
    std::vector<IndexSlot> index;
    std::vector<uint64_t> firstOfName;
    bool indexed = false;
    // Where the entry after the last one looked up lies: a walk asks for subdirectories in
    // the order they are listed, so the next one is usually right there.
    std::size_t hint = 0;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  FatVolume(std::unique_ptr<BlockDevice> device, std::unique_ptr<Geometry> geometry);

  bool LoadFat();
  uint32_t NextCluster(uint32_t cluster) const;
  uint32_t RootKey() const;
  // The smallest FAT value that ends a chain.
  uint32_t EndOfChain() const;
  uint32_t EntryCluster(const fat::DirEntry& entry) const;
  // The clusters of the directory starting at `first`, up to its end, a link leaving the
  // volume, a loop, or the largest directory FAT allows.
  void ChainOf(uint32_t first, std::vector<uint32_t>* chain);
  Directory* ReadDirectory(uint32_t firstCluster);
  void Prefetch(uint32_t firstCluster);
  Directory* Keep(uint32_t firstCluster, Directory dir);
  // Tells the diagnostic sink why a path was refused.
  void RefusedPath(std::string_view path, uint32_t cluster);
  bool ResolveDirectory(std::string_view path, uint32_t* firstCluster);
  bool FindSubdirectory(uint32_t parent, std::string_view name, uint32_t* cluster);
  void IndexSubdirectories(Directory& dir);
  static std::size_t FindLabelEntry(const Directory& root);
  bool WriteSectorOf(const Directory& dir, std::size_t entryOffset);
  bool WriteBootLabel(const uint8_t* padded);

  std::unique_ptr<BlockDevice> device_;
  std::unique_ptr<Geometry> geo_;
  FatType type_ = FatType::kFat12;
  std::vector<uint8_t> boot_;  // first 512 bytes of the volume
  std::vector<uint8_t> fat_;   // the sectors of one FAT copy that hold cluster entries
  bool fatLoaded_ = false;
  bool fatFailed_ = false;
  // Set while a chain is walked or a batch gathered, cleared after: loops and repeats are
  // found without a set per walk.
  ClusterSet marks_;
  ClusterSet inBatch_;           // first clusters of the directories a batch read gathers
  std::vector<uint32_t> chain_;  // the chain of the directory being read
  // Directory contents by first cluster (0 = FAT12/16 root region), each read once.
  std::unordered_map<uint32_t, Directory> dirs_;
  std::unique_ptr<Directory> scratch_;  // a directory read once the cache is full
  uint64_t cachedBytes_ = 0;
  // Subdirectories in the order the listings found them: a breadth-first walk lists them in
  // this order, so they are read from the medium together, one request per run of clusters.
  std::vector<uint32_t> expected_;
  std::size_t expectedNext_ = 0;
  // The directory part of the last path looked up, and the directories on it from the root.
  std::string lastParent_;
  std::vector<uint32_t> lastParentChain_;
  ClusterSet listed_;  // first clusters of the directories listed so far
  WalkStats stats_;
};

}  // namespace torvik
