#include "platform/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include "base/ascii.h"
#include "platform/diagnostics.h"
#include "platform/fat_layout.h"

namespace torvik {

namespace {

using fat::DirEntry;
using fat::kEntrySize;
using fat::Le;

constexpr std::size_t kBootBytes = 512;
// FAT allows a directory at most 65536 entries; a longer chain is corrupt.
constexpr uint64_t kMaxDirectoryBytes = 65536 * kEntrySize;
// Directories kept in memory at most; beyond this they are read again when needed.
constexpr uint64_t kMaxCachedBytes = 64u << 20;
// Largest FAT we load (64 Mi clusters of FAT32); larger volumes are not diskettes.
constexpr uint64_t kMaxFatBytes = 256u << 20;
constexpr char kNoName[] = "NO NAME    ";
// Directories read from the medium in one batch at most, and how far ahead of the walk a
// directory may be found among those expected next.
constexpr uint64_t kPrefetchBytes = 1u << 20;
constexpr std::size_t kExpectedWindow = 64;
// Entries a lookup tries after the last one found before it asks the index.
constexpr std::size_t kHintReach = 16;

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

DirEntry EntryAt(const std::vector<uint8_t>& bytes, std::size_t offset) {
  return fat::LayoutAt<DirEntry>(bytes.data() + offset);
}

// The 8.3 name as the file-system services report it: blanks of either part dropped, a dot
// only when there is an extension, and 0x05 standing for a leading 0xE5.
std::string ShortName(const DirEntry& e) {
  std::size_t base = sizeof e.name;
  while (base > 0 && e.name[base - 1] == ' ') --base;
  std::size_t ext = sizeof e.extension;
  while (ext > 0 && e.extension[ext - 1] == ' ') --ext;
  char name[12];
  std::memcpy(name, e.name, base);
  if (base > 0 && static_cast<uint8_t>(name[0]) == 0x05) name[0] = '\xE5';
  std::size_t size = base;
  if (ext > 0) {
    name[size++] = '.';
    std::memcpy(name + size, e.extension, ext);
    size += ext;
  }
  return std::string(name, size);
}

bool HasControlBytes(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; });
}

std::string UpperShortName(const DirEntry& e) { return UpperAscii(ShortName(e)); }

// FNV-1a; never 0, which marks a free slot of a name index.
uint32_t NameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (const char c : name) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h == 0 ? 1 : h;
}

// A live entry a path can name: a subdirectory other than "." and "..".
bool IsSubdirectoryEntry(const DirEntry& e) {
  if ((e.attributes & kFatVolumeLabel) != 0 || (e.attributes & kFatDirectory) == 0) return false;
  const uint8_t* n = e.name;
  return !(n[0] == '.' && (n[1] == ' ' || (n[1] == '.' && n[2] == ' ')));
}

void PackNow(uint16_t* packedDate, uint16_t* packedTime) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (localtime_r(&now, &tm) == nullptr || tm.tm_year < 80) {
    *packedDate = (1 << 5) | 1;  // 1 January 1980
    *packedTime = 0;
    return;
  }
  *packedDate =
      static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *packedTime =
      static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (std::min(tm.tm_sec, 59) / 2));
}

}  // namespace

struct FatVolume::Geometry {
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t clusterBytes = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  uint32_t fatSectors = 0;
  uint32_t rootEntries = 0;  // FAT12/16 root region
  uint64_t rootOffset = 0;   // FAT12/16 root region
  uint64_t dataOffset = 0;
  uint32_t clusterCount = 0;
  uint32_t rootCluster = 0;    // FAT32; 0 stands for the FAT12/16 root region
  uint64_t fatBytes = 0;       // bytes of one FAT copy that hold entries 0..count+1
  std::size_t labelField = 0;  // offset of the boot sector's label field, 0 when none
  uint32_t backupBoot = 0;     // FAT32 backup boot sector, 0 when none

  uint64_t ClusterOffset(uint32_t cluster) const {
    return dataOffset + static_cast<uint64_t>(cluster - 2) * clusterBytes;
  }
  bool IsDataCluster(uint32_t cluster) const { return cluster >= 2 && cluster - 2 < clusterCount; }
};

FatVolume::FatVolume(std::unique_ptr<BlockDevice> device, std::unique_ptr<Geometry> geometry)
    : device_(std::move(device)), geo_(std::move(geometry)) {}

FatVolume::~FatVolume() = default;

std::unique_ptr<FatVolume> FatVolume::Open(std::unique_ptr<BlockDevice> device) {
  if (!device || device->Size() < kBootBytes) return nullptr;
  std::vector<uint8_t> boot(kBootBytes);
  if (!device->Read(0, boot)) return nullptr;
  const auto fat16 = fat::LayoutAt<fat::Fat16BootSector>(boot.data());
  const auto fat32 = fat::LayoutAt<fat::Fat32BootSector>(boot.data());
  const fat::BiosParameterBlock& bpb = fat16.bpb;

  auto geo = std::make_unique<Geometry>();
  const uint32_t bps = Le(bpb.bytesPerSector);
  const uint32_t spc = bpb.sectorsPerCluster;
  const uint32_t reserved = Le(bpb.reservedSectors);
  const uint32_t fats = bpb.fatCount;
  const uint32_t rootEntries = Le(bpb.rootEntries);
  const uint32_t total16 = Le(bpb.totalSectors16);
  const uint8_t media = bpb.media;
  const uint32_t fat16Sectors = Le(bpb.fatSectors16);
  const uint32_t total32 = Le(bpb.totalSectors32);
  const uint32_t fat32Sectors = Le(fat32.fatSectors32);
  const auto refuse = [](const char* why) -> std::unique_ptr<FatVolume> {
    if (Diagnosing()) Diagnose(std::string("not a FAT volume we trust: ") + why);
    return nullptr;
  };

  if (bps < 512 || bps > 4096 || !IsPowerOfTwo(bps)) return refuse("bytes per sector");
  if (!IsPowerOfTwo(spc) || spc * bps > 65536) return refuse("sectors per cluster");
  if (reserved == 0 || fats == 0) return refuse("no reserved sector or no FAT");
  if (media != 0xF0 && media < 0xF8) return refuse("media descriptor");
  const uint64_t total = total16 != 0 ? total16 : total32;
  const uint64_t fatSectors = fat16Sectors != 0 ? fat16Sectors : fat32Sectors;
  if (fatSectors == 0 || total == 0) return refuse("no sectors in the FAT or the volume");

  const uint64_t rootSectors = (rootEntries * kEntrySize + bps - 1) / bps;
  const uint64_t dataSector = reserved + fats * fatSectors + rootSectors;
  if (dataSector >= total) return refuse("no data area");
  // Boot sector, FATs and root directory must be on the device; what we hold in memory
  // is thus never more than the medium holds. The data area may end early, as in images
  // trimmed after their last used sector: clusters beyond the end fail to read.
  if (dataSector > device->Size() / bps) return refuse("the medium ends before the data area");
  const uint64_t clusters = (total - dataSector) / spc;
  if (clusters == 0 || clusters > 0x0FFFFFF4) return refuse("cluster count");

  FatType type;
  uint64_t fatBytes;
  if (clusters < 4085) {
    type = FatType::kFat12;
    fatBytes = ((clusters + 2) * 3 + 1) / 2;
  } else if (clusters < 65525) {
    type = FatType::kFat16;
    fatBytes = (clusters + 2) * 2;
  } else {
    type = FatType::kFat32;
    fatBytes = (clusters + 2) * 4;
  }
  if (fatBytes > fatSectors * bps || fatBytes > kMaxFatBytes) return refuse("FAT size");

  geo->bytesPerSector = bps;
  geo->sectorsPerCluster = spc;
  geo->clusterBytes = spc * bps;
  geo->reservedSectors = reserved;
  geo->fatCount = fats;
  geo->fatSectors = static_cast<uint32_t>(fatSectors);
  geo->rootEntries = rootEntries;
  geo->rootOffset = (reserved + fats * fatSectors) * bps;
  geo->dataOffset = dataSector * bps;
  geo->clusterCount = static_cast<uint32_t>(clusters);
  // Read whole sectors of the FAT, but only those that hold entries.
  geo->fatBytes = (fatBytes + bps - 1) / bps * bps;

  if (type == FatType::kFat32) {
    if (fat16Sectors != 0 || rootEntries != 0) return refuse("FAT32 with FAT12/16 fields");
    geo->rootCluster = Le(fat32.rootCluster);
    if (!geo->IsDataCluster(geo->rootCluster)) return refuse("root cluster");
    if (fat32.ext.signature == fat::kExtendedSignature) geo->labelField = fat::kFat32LabelOffset;
    const uint32_t backup = Le(fat32.backupBootSector);
    if (backup != 0 && backup < reserved) geo->backupBoot = backup;
  } else {
    if (fat16Sectors == 0 || rootEntries == 0) return refuse("FAT12/16 without a root region");
    // Without the extended signature these bytes belong to the boot code.
    if (fat16.ext.signature == fat::kExtendedSignature) geo->labelField = fat::kFat16LabelOffset;
  }

  std::unique_ptr<FatVolume> volume(new FatVolume(std::move(device), std::move(geo)));
  volume->type_ = type;
  volume->boot_ = std::move(boot);
  return volume;
}

bool FatVolume::LoadFat() {
  if (fatLoaded_) return true;
  if (fatFailed_) return false;
  fat_.resize(geo_->fatBytes);
  // A bad sector in the first copy is what the other copies are for.
  for (uint32_t copy = 0; copy < geo_->fatCount; ++copy) {
    const uint64_t offset =
        (geo_->reservedSectors + static_cast<uint64_t>(copy) * geo_->fatSectors) *
        geo_->bytesPerSector;
    if (device_->Read(offset, fat_)) {
      fatLoaded_ = true;
      return true;
    }
  }
  fat_.clear();
  fatFailed_ = true;
  return false;
}

uint32_t FatVolume::NextCluster(uint32_t cluster) const {
  switch (type_) {
    case FatType::kFat12: {
      const uint32_t v = fat::ReadLe<2>(fat_.data() + cluster + cluster / 2);
      return (cluster & 1) != 0 ? v >> 4 : v & 0x0FFF;
    }
    case FatType::kFat16:
      return fat::ReadLe<2>(fat_.data() + 2 * static_cast<std::size_t>(cluster));
    case FatType::kFat32:
      return fat::ReadLe<4>(fat_.data() + 4 * static_cast<std::size_t>(cluster)) & 0x0FFFFFFF;
  }
  return 0;
}

bool FatVolume::QueryAllocation(FatAllocation* allocation) {
  if (!LoadFat()) return false;
  uint32_t freeUnits = 0;
  for (uint32_t c = 2; c - 2 < geo_->clusterCount; ++c) {
    if (NextCluster(c) == 0) ++freeUnits;
  }
  allocation->sectorsPerUnit = geo_->sectorsPerCluster;
  allocation->totalUnits = geo_->clusterCount;
  allocation->freeUnits = freeUnits;
  allocation->bytesPerSector = static_cast<uint16_t>(geo_->bytesPerSector);
  return true;
}

void FatVolume::ChainOf(uint32_t first, std::vector<uint32_t>* chain) {
  chain->clear();
  marks_.Reserve(uint64_t{geo_->clusterCount} + 2);
  const uint64_t maxClusters = kMaxDirectoryBytes / geo_->clusterBytes;
  uint32_t c = first;
  for (; geo_->IsDataCluster(c) && chain->size() < maxClusters; c = NextCluster(c)) {
    if (marks_.Contains(c)) {
      if (Diagnosing()) {
        Diagnose("directory at cluster " + std::to_string(first) + ": its chain loops back to " +
                 std::to_string(c) + "; read up to the loop");
      }
      break;
    }
    marks_.Insert(c);
    chain->push_back(c);
  }
  if (Diagnosing() && !geo_->IsDataCluster(c) && c < EndOfChain()) {
    Diagnose("directory at cluster " + std::to_string(first) +
             ": its chain leaves the data area at " + std::to_string(c) + "; read up to there");
  } else if (Diagnosing() && chain->size() == maxClusters && geo_->IsDataCluster(c)) {
    Diagnose("directory at cluster " + std::to_string(first) +
             ": longer than FAT allows; read up to 65536 entries");
  }
  for (const uint32_t k : *chain) marks_.Erase(k);
}

FatVolume::Directory* FatVolume::ReadDirectory(uint32_t firstCluster) {
  if (auto it = dirs_.find(firstCluster); it != dirs_.end()) return &it->second;

  Directory dir;
  if (firstCluster == 0) {
    if (type_ == FatType::kFat32) return nullptr;
    dir.bytes.resize(geo_->dataOffset - geo_->rootOffset);
    if (!device_->Read(geo_->rootOffset, dir.bytes)) return nullptr;
    return Keep(firstCluster, std::move(dir));
  }
  if (!geo_->IsDataCluster(firstCluster) || !LoadFat()) return nullptr;
  Prefetch(firstCluster);
  if (auto it = dirs_.find(firstCluster); it != dirs_.end()) return &it->second;

  // What lies before a broken link of the chain is still listed.
  ChainOf(firstCluster, &chain_);
  dir.bytes.resize(chain_.size() * geo_->clusterBytes);
  // One read per run of consecutive clusters.
  for (std::size_t i = 0; i < chain_.size();) {
    std::size_t run = 1;
    while (i + run < chain_.size() && chain_[i + run] == chain_[i] + run) ++run;
    const std::span<uint8_t> out(dir.bytes.data() + i * geo_->clusterBytes,
                                 run * geo_->clusterBytes);
    if (!device_->Read(geo_->ClusterOffset(chain_[i]), out)) return nullptr;
    i += run;
  }
  if (firstCluster == RootKey()) dir.clusters = chain_;
  return Keep(firstCluster, std::move(dir));
}

FatVolume::Directory* FatVolume::Keep(uint32_t firstCluster, Directory dir) {
  // Nothing after the entry that ends a directory is ever looked at, except in the root, where a
  // label may be written into a free slot.
  if (firstCluster != RootKey()) {
    const std::size_t end = fat::EntriesEnd(dir.bytes);
    if (end < dir.bytes.size()) {
      dir.bytes.resize(end);
      dir.bytes.shrink_to_fit();
    }
  }
  if (cachedBytes_ + dir.bytes.size() > kMaxCachedBytes) {
    scratch_ = std::make_unique<Directory>(std::move(dir));
    return scratch_.get();
  }
  cachedBytes_ += dir.bytes.size();
  return &dirs_.emplace(firstCluster, std::move(dir)).first->second;
}

void FatVolume::Prefetch(uint32_t firstCluster) {
  // Only a directory the walk was expected to reach about now starts a batch.
  std::size_t at = expectedNext_;
  const std::size_t window = std::min(expected_.size(), at + kExpectedWindow);
  while (at < window && expected_[at] != firstCluster) ++at;
  if (at == window || cachedBytes_ >= kMaxCachedBytes) return;
  inBatch_.Reserve(uint64_t{geo_->clusterCount} + 2);
  const uint64_t budget = std::min(kPrefetchBytes, kMaxCachedBytes - cachedBytes_);

  // The directories that come next, as long as they fit the budget: their first clusters, and
  // their chains one after the other in `pieces`.
  std::vector<uint32_t> firsts;
  std::vector<std::size_t> starts;  // where each directory's chain begins in pieces
  std::vector<uint32_t> pieces;
  std::size_t i = at;
  for (; i < expected_.size(); ++i) {
    const uint32_t c = expected_[i];
    if (c == RootKey() || dirs_.count(c) != 0) continue;
    // The same directory twice in the list (a cross-link) is read once.
    if (inBatch_.Contains(c)) continue;
    ChainOf(c, &chain_);
    if (!firsts.empty() && (pieces.size() + chain_.size()) * geo_->clusterBytes > budget) break;
    inBatch_.Insert(c);
    firsts.push_back(c);
    starts.push_back(pieces.size());
    pieces.insert(pieces.end(), chain_.begin(), chain_.end());
  }
  starts.push_back(pieces.size());
  for (const uint32_t c : firsts) inBatch_.Erase(c);
  // Whatever happens below, these are not batched again: a failed read is left to the
  // directory's own read.
  expectedNext_ = i;
  if (expectedNext_ > 4096 && expectedNext_ * 2 > expected_.size()) {
    expected_.erase(expected_.begin(), expected_.begin() + static_cast<long>(expectedNext_));
    expectedNext_ = 0;
  }

  // The distinct clusters in ascending order, read with one request per run of consecutive
  // ones into one buffer; a cluster two chains share (a cross-link) is read once.
  std::vector<uint32_t> sorted = pieces;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const std::size_t cb = geo_->clusterBytes;
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(sorted.size() * cb);
  std::vector<bool> readable(sorted.size(), true);
  for (std::size_t from = 0; from < sorted.size();) {
    std::size_t to = from + 1;
    while (to < sorted.size() && sorted[to] == sorted[to - 1] + 1) ++to;
    const std::span<uint8_t> out(buffer.get() + from * cb, (to - from) * cb);
    if (!device_->Read(geo_->ClusterOffset(sorted[from]), out)) {
      std::fill(readable.begin() + static_cast<long>(from),
                readable.begin() + static_cast<long>(to), false);
    }
    from = to;
  }

  // Each directory from its clusters, in chain order, up to the entry that ends it.
  for (std::size_t d = 0; d < firsts.size(); ++d) {
    Directory dir;
    bool complete = true;
    bool ended = false;
    for (std::size_t k = starts[d]; k < starts[d + 1] && !ended; ++k) {
      const std::size_t slot = static_cast<std::size_t>(
          std::lower_bound(sorted.begin(), sorted.end(), pieces[k]) - sorted.begin());
      if (!readable[slot]) {
        complete = false;
        break;
      }
      const uint8_t* cluster = buffer.get() + slot * cb;
      const std::size_t keep = fat::EntriesEnd(std::span<const uint8_t>(cluster, cb));
      ended = keep < cb;
      dir.bytes.insert(dir.bytes.end(), cluster, cluster + keep);
    }
    if (complete) Keep(firsts[d], std::move(dir));
  }
}

uint32_t FatVolume::EndOfChain() const {
  switch (type_) {
    case FatType::kFat12:
      return 0xFF8;
    case FatType::kFat16:
      return 0xFFF8;
    case FatType::kFat32:
      return 0x0FFFFFF8;
  }
  return 0;
}

uint32_t FatVolume::RootKey() const { return type_ == FatType::kFat32 ? geo_->rootCluster : 0; }

uint32_t FatVolume::EntryCluster(const fat::DirEntry& e) const {
  uint32_t cluster = Le(e.clusterLow);
  // On FAT12/16 the high word is not part of the cluster number; other data may stand there.
  if (type_ == FatType::kFat32) cluster |= Le(e.clusterHigh) << 16;
  return cluster;
}

void FatVolume::IndexSubdirectories(Directory& dir) {
  if (dir.indexed) return;
  dir.indexed = true;
  std::vector<uint32_t> offsets;
  stats_.entriesVisited +=
      fat::ForEachLiveEntry(dir.bytes, [&](std::size_t off, const DirEntry& e) {
        if (IsSubdirectoryEntry(e)) offsets.push_back(static_cast<uint32_t>(off));
        return false;
      });
  std::size_t size = 8;
  while (size < offsets.size() * 2) size *= 2;
  dir.index.assign(size, IndexSlot{});
  dir.firstOfName.assign((dir.bytes.size() / kEntrySize + 63) / 64, 0);
  const std::size_t mask = size - 1;
  for (const uint32_t off : offsets) {
    const std::string name = UpperShortName(EntryAt(dir.bytes, off));
    const uint32_t hash = NameHash(name);
    std::size_t slot = hash & mask;
    bool known = false;
    for (; dir.index[slot].hash != 0; slot = (slot + 1) & mask) {
      if (dir.index[slot].hash == hash &&
          UpperShortName(EntryAt(dir.bytes, dir.index[slot].offset)) == name) {
        known = true;
        break;
      }
    }
    if (known) continue;
    dir.index[slot] = {hash, off};
    const std::size_t entry = off / kEntrySize;
    dir.firstOfName[entry / 64] |= uint64_t{1} << (entry % 64);
  }
  // The index counts against the memory kept for directories.
  cachedBytes_ += size * sizeof(IndexSlot) + dir.firstOfName.size() * 8;
}

bool FatVolume::FindSubdirectory(uint32_t parent, std::string_view name, uint32_t* cluster) {
  if (name == "." || name == "..") return false;
  Directory* dir = ReadDirectory(parent);
  if (dir == nullptr) return false;
  IndexSubdirectories(*dir);
  ++stats_.entriesVisited;
  const std::string upper = UpperAscii(name);
  const auto found = [&](std::size_t off, const DirEntry& e) {
    dir->hint = off + kEntrySize;
    *cluster = EntryCluster(e);
    return true;
  };
  // A few entries from where the last lookup ended, then the index.
  bool near = false;
  stats_.entriesVisited += fat::ForEachLiveEntry(
      dir->bytes,
      [&](std::size_t off, const DirEntry& e) {
        const std::size_t entry = off / kEntrySize;
        near = (dir->firstOfName[entry / 64] >> (entry % 64) & 1) != 0 &&
               UpperShortName(e) == upper && found(off, e);
        return near;
      },
      dir->hint, kHintReach);
  if (near) return true;
  const uint32_t hash = NameHash(upper);
  const std::size_t mask = dir->index.size() - 1;
  for (std::size_t slot = hash & mask; dir->index[slot].hash != 0; slot = (slot + 1) & mask) {
    const uint32_t off = dir->index[slot].offset;
    if (dir->index[slot].hash != hash) continue;
    const DirEntry e = EntryAt(dir->bytes, off);
    if (UpperShortName(e) == upper) return found(off, e);
  }
  return false;
}

void FatVolume::RefusedPath(std::string_view path, uint32_t cluster) {
  if (!Diagnosing()) return;
  Diagnose(std::string(path) + ": names cluster " + std::to_string(cluster) +
           (geo_->IsDataCluster(cluster) ? ", a directory it lies in (a loop)"
                                         : ", outside the data area") +
           "; refused");
}

bool FatVolume::ResolveDirectory(std::string_view path, uint32_t* firstCluster) {
  // A walk asks for the subdirectories of one directory after another, so the directory
  // part of the path is usually the one looked up last time.
  std::string_view trimmed = path;
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) {
    trimmed.remove_suffix(1);
  }
  const std::size_t cut = trimmed.find_last_of("/\\");
  const std::string_view parent =
      cut == std::string_view::npos ? std::string_view() : trimmed.substr(0, cut + 1);
  const std::string_view last = cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1);
  for (std::size_t pos = 0; pos < trimmed.size(); ++pos) {
    if ((trimmed[pos] != '/' && trimmed[pos] != '\\') &&
        (pos == 0 || trimmed[pos - 1] == '/' || trimmed[pos - 1] == '\\')) {
      ++stats_.componentsAsked;
    }
  }

  if (lastParentChain_.empty() || parent != lastParent_) {
    std::vector<uint32_t> chain{RootKey()};
    std::size_t pos = 0;
    while (pos < parent.size()) {
      const std::size_t end = parent.find_first_of("/\\", pos);
      const std::string_view part = parent.substr(pos, end - pos);
      pos = end + 1;  // the directory part ends with a separator
      if (part.empty()) continue;
      uint32_t cluster = 0;
      if (!FindSubdirectory(chain.back(), part, &cluster)) return false;
      // A directory inside itself or inside one of its own subdirectories.
      if (!geo_->IsDataCluster(cluster) ||
          std::find(chain.begin(), chain.end(), cluster) != chain.end()) {
        RefusedPath(path, cluster);
        return false;
      }
      chain.push_back(cluster);
    }
    lastParent_.assign(parent);
    lastParentChain_ = std::move(chain);
  }
  if (last.empty()) {
    *firstCluster = lastParentChain_.back();
    return true;
  }
  uint32_t cluster = 0;
  if (!FindSubdirectory(lastParentChain_.back(), last, &cluster)) return false;
  if (!geo_->IsDataCluster(cluster) || std::find(lastParentChain_.begin(), lastParentChain_.end(),
                                                 cluster) != lastParentChain_.end()) {
    RefusedPath(path, cluster);
    return false;
  }
  *firstCluster = cluster;
  return true;
}

bool FatVolume::ListDirectory(std::string_view path, std::vector<FatDirEntry>* entries) {
  entries->clear();
  uint32_t cluster = 0;
  if (!ResolveDirectory(path, &cluster)) return false;
  // A directory listed before was reached again through a loop, a cross-link or a
  // duplicate entry of a corrupt volume; listing it again would catalogue its files twice
  // and could make a walk over all subdirectories endless or exponential.
  listed_.Reserve(uint64_t{geo_->clusterCount} + 2);
  if (listed_.Contains(cluster)) {
    if (Diagnosing()) {
      Diagnose(std::string(path) + ": the directory at cluster " + std::to_string(cluster) +
               " was listed before (a loop, a cross-link or a duplicate entry); not listed again");
    }
    return false;
  }

  const Directory* dir = ReadDirectory(cluster);
  if (dir == nullptr) return false;
  ++stats_.listings;
  if (!listed_.Contains(cluster)) ++stats_.directoriesListed;
  listed_.Insert(cluster);
  const bool isRoot = cluster == RootKey();
  stats_.entriesVisited += fat::ForEachLiveEntry(dir->bytes, [&](std::size_t, const DirEntry& e) {
    if ((e.attributes & kFatVolumeLabel) != 0) return false;
    FatDirEntry entry;
    entry.name = ShortName(e);
    if (entry.name.empty() || HasControlBytes(entry.name)) return false;
    if (isRoot && (entry.name == "." || entry.name == "..")) return false;
    entry.attributes = e.attributes;
    entry.size = (e.attributes & kFatDirectory) != 0 ? 0 : Le(e.size);
    entry.time = static_cast<uint16_t>(Le(e.writeTime));
    entry.date = static_cast<uint16_t>(Le(e.writeDate));
    if (IsSubdirectoryEntry(e) && geo_->IsDataCluster(EntryCluster(e))) {
      expected_.push_back(EntryCluster(e));
    }
    entries->push_back(std::move(entry));
    return false;
  });
  return true;
}

bool FatVolume::ReadLabel(std::string* label) {
  label->clear();
  const Directory* root = ReadDirectory(RootKey());
  if (root == nullptr) return false;
  const std::size_t at = FindLabelEntry(*root);
  if (at == kNone) return true;
  const DirEntry e = EntryAt(root->bytes, at);
  std::string text(reinterpret_cast<const char*>(e.name), sizeof e.name);
  text.append(reinterpret_cast<const char*>(e.extension), sizeof e.extension);
  text.resize(std::min(text.size(), text.find('\0')));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && static_cast<uint8_t>(text[0]) == 0x05) text[0] = '\xE5';
  *label = std::move(text);
  return true;
}

std::size_t FatVolume::FindLabelEntry(const Directory& root) {
  std::size_t at = kNone;
  fat::ForEachLiveEntry(root.bytes, [&](std::size_t off, const DirEntry& e) {
    if ((e.attributes & kFatVolumeLabel) == 0) return false;
    at = off;
    return true;
  });
  return at;
}

bool FatVolume::IsValidFatLabel(std::string_view label) {
  if (label.size() > kFatLabelMax) return false;
  if (!label.empty() && label[0] == ' ') return false;
  static constexpr std::string_view kForbidden = "*?.,;:/\\|+=<>[]\"";
  for (const char c : label) {
    const auto u = static_cast<uint8_t>(c);
    // Bytes above 0x7F are legal in FAT names, but fsck.fat flags a label holding them
    // as invalid and offers to remove it; we promise labels every checker accepts.
    if (u < 0x20 || u >= 0x7F || kForbidden.find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool FatVolume::WriteSectorOf(const Directory& dir, std::size_t entryOffset) {
  const uint32_t bps = geo_->bytesPerSector;
  const std::size_t sectorStart = entryOffset / bps * bps;
  uint64_t deviceOffset;
  if (dir.clusters.empty()) {
    deviceOffset = geo_->rootOffset + sectorStart;
  } else {
    const std::size_t index = sectorStart / geo_->clusterBytes;
    deviceOffset = geo_->ClusterOffset(dir.clusters[index]) + sectorStart % geo_->clusterBytes;
  }
  return device_->Write(deviceOffset,
                        std::span<const uint8_t>(dir.bytes.data() + sectorStart, bps));
}

bool FatVolume::WriteBootLabel(const uint8_t* padded) {
  if (geo_->labelField == 0) return true;
  std::vector<uint8_t> boot = boot_;
  std::copy(padded, padded + kFatLabelMax, boot.begin() + static_cast<long>(geo_->labelField));
  if (!device_->Write(0, boot)) {
    device_->Write(0, boot_);  // it may have landed all the same
    return false;
  }
  if (geo_->backupBoot != 0) {
    // Keep the FAT32 backup a copy of the boot sector, as long as it is one.
    const uint64_t at = static_cast<uint64_t>(geo_->backupBoot) * geo_->bytesPerSector;
    std::vector<uint8_t> backup(kBootBytes);
    if (device_->Read(at, backup) &&
        std::equal(backup.begin(), backup.begin() + sizeof(fat::Fat32BootSector), boot_.begin())) {
      std::copy(padded, padded + kFatLabelMax,
                backup.begin() + static_cast<long>(geo_->labelField));
      device_->Write(at, backup);
    }
  }
  boot_ = std::move(boot);
  return true;
}

bool FatVolume::WriteLabel(std::string_view label) {
  if (device_->IsReadOnly() || !IsValidFatLabel(label)) return false;
  Directory* root = ReadDirectory(RootKey());
  if (root == nullptr) return false;

  uint8_t padded[kFatLabelMax];
  std::fill(std::begin(padded), std::end(padded), static_cast<uint8_t>(' '));
  std::copy(label.begin(), label.end(), padded);

  std::size_t at = FindLabelEntry(*root);
  const bool create = at == kNone;
  if (label.empty() && create) {
    return WriteBootLabel(reinterpret_cast<const uint8_t*>(kNoName));
  }
  if (create) {
    // The first free slot: the end mark's or a deleted entry's.
    for (std::size_t off = 0; off + kEntrySize <= root->bytes.size(); off += kEntrySize) {
      const uint8_t first = root->bytes[off];
      if (first == fat::kEndMark || first == fat::kDeleted) {
        at = off;
        break;
      }
    }
    if (at == kNone) return false;  // root directory full; we never grow it
  }

  const DirEntry before = EntryAt(root->bytes, at);
  DirEntry e = before;
  if (label.empty()) {
    e.name[0] = fat::kDeleted;
  } else {
    if (create) {  // a free slot keeps whatever a deleted entry left there
      e = DirEntry{};
      e.attributes = kFatVolumeLabel;
    }
    std::copy(padded, padded + sizeof e.name, e.name);
    std::copy(padded + sizeof e.name, std::end(padded), e.extension);
    uint16_t packedDate = 0;
    uint16_t packedTime = 0;
    PackNow(&packedDate, &packedTime);
    fat::PutLe(e.writeTime, packedTime);
    fat::PutLe(e.writeDate, packedDate);
  }
  const auto put = [&](const DirEntry& entry) {
    std::memcpy(root->bytes.data() + at, &entry, kEntrySize);
  };
  put(e);

  // A write that reports failure may still have reached the medium (a short write, or an
  // error that only the flush reports), so the old entry goes back on the medium too: the
  // diskette must keep the label the catalog keeps.
  const auto restore = [&] {
    put(before);
    WriteSectorOf(*root, at);
  };
  if (!WriteSectorOf(*root, at) ||
      !WriteBootLabel(label.empty() ? reinterpret_cast<const uint8_t*>(kNoName) : padded)) {
    restore();
    return false;
  }
  // A label written into the end mark's slot may bring entries after it into view.
  root->indexed = false;
  root->index.clear();
  root->hint = 0;
  return true;
}

}  // namespace torvik
