#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace torvik::fat {

// The on-disk layout of FAT12/16/32. Every field is a byte or an array of bytes, so the structs
// have neither padding nor alignment, and a field reads the same on any host: multi-byte fields
// are little-endian and go through Le().

// The BIOS parameter block: the first 36 bytes of the boot sector, alike on FAT12, FAT16 and
// FAT32.
struct BiosParameterBlock {
  uint8_t jump[3];             // 0: a jump over the block to the boot code
  uint8_t oemName[8];          // 3: the name of the system that formatted the volume
  uint8_t bytesPerSector[2];   // 11: 512 to 4096, a power of two
  uint8_t sectorsPerCluster;   // 13: a power of two; a cluster holds at most 64 KiB
  uint8_t reservedSectors[2];  // 14: sectors before the first FAT, the boot sector included
  uint8_t fatCount;            // 16: copies of the FAT, one after the other
  uint8_t rootEntries[2];      // 17: entries of the FAT12/16 root region; 0 on FAT32
  uint8_t totalSectors16[2];   // 19: sectors of the volume; 0 when totalSectors32 holds them
  uint8_t media;               // 21: media descriptor, 0xF0 or 0xF8 to 0xFF
  uint8_t fatSectors16[2];     // 22: sectors of one FAT copy; 0 on FAT32
  uint8_t sectorsPerTrack[2];  // 24: geometry for the firmware; not used here
  uint8_t heads[2];            // 26: geometry for the firmware; not used here
  uint8_t hiddenSectors[4];    // 28: sectors before the volume on its disk; not used here
  uint8_t totalSectors32[4];   // 32: sectors of the volume when totalSectors16 is 0
};
static_assert(sizeof(BiosParameterBlock) == 36);

// The extended boot record after the block: at 36 on FAT12/16, at 64 on FAT32.
struct ExtendedBootRecord {
  uint8_t driveNumber;      // the firmware's drive number; not used here
  uint8_t reserved;         // not used
  uint8_t signature;        // kExtendedSignature when the three fields below are there
  uint8_t volumeId[4];      // serial number; not used here
  uint8_t volumeLabel[11];  // the label, blank-padded; kept in step with the root's label entry
  uint8_t fsType[8];        // "FAT12   " and the like; informative only, never trusted
};
static_assert(sizeof(ExtendedBootRecord) == 26);
inline constexpr uint8_t kExtendedSignature = 0x29;

struct Fat16BootSector {
  BiosParameterBlock bpb;  // 0
  ExtendedBootRecord ext;  // 36
};
static_assert(sizeof(Fat16BootSector) == 62);

struct Fat32BootSector {
  BiosParameterBlock bpb;       // 0
  uint8_t fatSectors32[4];      // 36: sectors of one FAT copy
  uint8_t flags[2];             // 40: which FAT copy is active; not used here
  uint8_t version[2];           // 42: 0.0
  uint8_t rootCluster[4];       // 44: first cluster of the root directory
  uint8_t infoSector[2];        // 48: the free-count hint sector; not used here
  uint8_t backupBootSector[2];  // 50: a copy of the boot sector within the reserved ones; 0: none
  uint8_t reserved[12];         // 52: not used
  ExtendedBootRecord ext;       // 64
};
static_assert(sizeof(Fat32BootSector) == 90);

// Where the boot sector's label field lies, by FAT type.
inline constexpr std::size_t kFat16LabelOffset =
    offsetof(Fat16BootSector, ext) + offsetof(ExtendedBootRecord, volumeLabel);
inline constexpr std::size_t kFat32LabelOffset =
    offsetof(Fat32BootSector, ext) + offsetof(ExtendedBootRecord, volumeLabel);
static_assert(kFat16LabelOffset == 43 && kFat32LabelOffset == 71);

// One 32-byte directory entry.
struct DirEntry {
  uint8_t name[8];         // 0: blank-padded; first byte kEndMark ends the directory, kDeleted
                           //    marks a free slot, 0x05 stands for a leading 0xE5
  uint8_t extension[3];    // 8: blank-padded
  uint8_t attributes;      // 11: kFat* bits; kLongNameMark in the low six bits: a long-name entry
  uint8_t reserved;        // 12: not used
  uint8_t createTenths;    // 13: not used here
  uint8_t createTime[2];   // 14: not used here
  uint8_t createDate[2];   // 16: not used here
  uint8_t accessDate[2];   // 18: not used here
  uint8_t clusterHigh[2];  // 20: FAT32: high word of the first cluster; other data on FAT12/16
  uint8_t writeTime[2];    // 22: packed: 2-second units 0-4, minutes 5-10, hours 11-15
  uint8_t writeDate[2];    // 24: packed: day 0-4, month 5-8, year - 1980 9-15
  uint8_t clusterLow[2];   // 26: low word of the first cluster
  uint8_t size[4];         // 28: bytes of a file; 0 for directories
};
static_assert(sizeof(DirEntry) == 32);
inline constexpr std::size_t kEntrySize = sizeof(DirEntry);
inline constexpr uint8_t kEndMark = 0x00;
inline constexpr uint8_t kDeleted = 0xE5;
inline constexpr uint8_t kLongNameMark = 0x0F;

// The little-endian number of N bytes at p.
template <std::size_t N>
constexpr uint32_t ReadLe(const uint8_t* p) {
  static_assert(N >= 1 && N <= 4);
  uint32_t value = 0;
  for (std::size_t i = N; i-- > 0;) value = value << 8 | p[i];
  return value;
}
template <std::size_t N>
constexpr uint32_t Le(const uint8_t (&field)[N]) {
  return ReadLe<N>(field);
}
template <std::size_t N>
constexpr void PutLe(uint8_t (&field)[N], uint32_t value) {
  for (std::size_t i = 0; i < N; ++i, value >>= 8) field[i] = static_cast<uint8_t>(value & 0xFF);
}

// A copy of the layout `T` from the first sizeof(T) bytes at p.
template <typename T>
T LayoutAt(const uint8_t* p) {
  T out;
  std::memcpy(&out, p, sizeof out);
  return out;
}

inline bool IsLongName(const DirEntry& e) { return (e.attributes & 0x3F) == kLongNameMark; }

// Where a directory's entries end: at the first entry that begins with kEndMark (nothing after
// it is an entry), or at the end of the bytes.
inline std::size_t EntriesEnd(std::span<const uint8_t> bytes) {
  for (std::size_t off = 0; off + kEntrySize <= bytes.size(); off += kEntrySize) {
    if (bytes[off] == kEndMark) return off;
  }
  return bytes.size();
}

// The walk over a directory's live entries, in on-disk order, from byte offset `from` until the
// end mark, looking at `limit` entries at the most. Deleted entries and long-name entries are
// passed over; volume labels and "." and ".." are live entries and reach `visit(offset, entry)`,
// which returns true to stop. Returns the entries looked at, those passed over and the end mark
// included: what a walk costs.
template <typename Visit>
uint64_t ForEachLiveEntry(std::span<const uint8_t> bytes, Visit&& visit, std::size_t from = 0,
                          uint64_t limit = UINT64_MAX) {
  uint64_t looked = 0;
  for (std::size_t off = from; looked < limit && off + kEntrySize <= bytes.size();
       off += kEntrySize) {
    ++looked;
    const DirEntry e = LayoutAt<DirEntry>(bytes.data() + off);
    if (e.name[0] == kEndMark) break;
    if (e.name[0] == kDeleted || IsLongName(e)) continue;
    if (visit(off, e)) break;
  }
  return looked;
}

}  // namespace torvik::fat
