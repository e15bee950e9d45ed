#include "platform/fat_volume.h"
#include "base/ascii.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

namespace torvik {

namespace {

constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kBootBytes = 512;
// FAT allows a directory at most 65536 entries; a longer chain is corrupt.
constexpr std::uint64_t kMaxDirectoryBytes = 65536 * kEntrySize;
// Directories kept in memory at most; beyond this they are read again when needed.
constexpr std::uint64_t kMaxCachedBytes = 64u << 20;
// Largest FAT we load (64 Mi clusters of FAT32); larger volumes are not diskettes.
constexpr std::uint64_t kMaxFatBytes = 256u << 20;
constexpr char kNoName[] = "NO NAME    ";
// Directories read from the medium in one batch at most, and how far ahead of the walk a
// directory may be found among those expected next.
constexpr std::uint64_t kPrefetchBytes = 1u << 20;
constexpr std::size_t kExpectedWindow = 64;
// Entries a lookup tries after the last one found before it asks the index.
constexpr std::size_t kHintReach = 16;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool IsLongNameEntry(const std::uint8_t* e) { return (e[11] & 0x3F) == 0x0F; }

// The 8.3 name the way the system showed it: blanks of either part dropped, a dot only
// when there is an extension, and 0x05 standing for a leading 0xE5.
std::string ShortName(const std::uint8_t* e) {
  std::size_t base = 8;
  while (base > 0 && e[base - 1] == ' ') --base;
  std::size_t ext = 3;
  while (ext > 0 && e[8 + ext - 1] == ' ') --ext;
  char name[12];
  std::memcpy(name, e, base);
  if (base > 0 && static_cast<std::uint8_t>(name[0]) == 0x05) name[0] = '\xE5';
  std::size_t size = base;
  if (ext > 0) {
    name[size++] = '.';
    std::memcpy(name + size, e + 8, ext);
    size += ext;
  }
  return std::string(name, size);
}

bool HasControlBytes(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<std::uint8_t>(c) < 0x20; });
}

std::string UpperShortName(const std::uint8_t* e) { return UpperAscii(ShortName(e)); }

// FNV-1a; never 0, which marks a free slot of a name index.
std::uint32_t NameHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (const char c : name) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h == 0 ? 1 : h;
}

// An entry a path can name: a live subdirectory other than "." and "..".
bool IsSubdirectoryEntry(const std::uint8_t* e) {
  if (e[0] == 0xE5 || IsLongNameEntry(e) || (e[11] & kFatVolumeLabel) != 0) return false;
  if ((e[11] & kFatDirectory) == 0) return false;
  return !(e[0] == '.' && (e[1] == ' ' || (e[1] == '.' && e[2] == ' ')));
}

void PackNow(std::uint16_t* fdate, std::uint16_t* ftime) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (localtime_r(&now, &tm) == nullptr || tm.tm_year < 80) {
    *fdate = (1 << 5) | 1;  // 1 January 1980
    *ftime = 0;
    return;
  }
  *fdate =
      static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *ftime = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) |
                                      (std::min(tm.tm_sec, 59) / 2));
}

}  // namespace

struct FatVolume::Geometry {
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t cluster_bytes = 0;
  std::uint32_t reserved_sectors = 0;
  std::uint32_t num_fats = 0;
  std::uint32_t fat_sectors = 0;
  std::uint32_t root_entries = 0;  // FAT12/16 root region
  std::uint64_t root_offset = 0;   // FAT12/16 root region
  std::uint64_t data_offset = 0;
  std::uint32_t cluster_count = 0;
  std::uint32_t root_cluster = 0;  // FAT32; 0 stands for the FAT12/16 root region
  std::uint64_t fat_bytes = 0;     // bytes of one FAT copy that hold entries 0..count+1
  std::size_t label_field = 0;     // offset of the boot sector's label field, 0 when none
  std::uint32_t backup_boot = 0;   // FAT32 backup boot sector, 0 when none

  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return data_offset + static_cast<std::uint64_t>(cluster - 2) * cluster_bytes;
  }
  bool IsDataCluster(std::uint32_t cluster) const {
    return cluster >= 2 && cluster - 2 < cluster_count;
  }
};

FatVolume::FatVolume(std::unique_ptr<BlockDevice> device, std::unique_ptr<Geometry> geometry)
    : device_(std::move(device)), geo_(std::move(geometry)) {}

FatVolume::~FatVolume() = default;

std::unique_ptr<FatVolume> FatVolume::Open(std::unique_ptr<BlockDevice> device) {
  if (!device || device->Size() < kBootBytes) return nullptr;
  std::vector<std::uint8_t> boot(kBootBytes);
  if (!device->Read(0, boot)) return nullptr;
  const std::uint8_t* b = boot.data();

  auto geo = std::make_unique<Geometry>();
  const std::uint32_t bps = Le16(b + 11);
  const std::uint32_t spc = b[13];
  const std::uint32_t reserved = Le16(b + 14);
  const std::uint32_t fats = b[16];
  const std::uint32_t root_entries = Le16(b + 17);
  const std::uint32_t total16 = Le16(b + 19);
  const std::uint8_t media = b[21];
  const std::uint32_t fat16_sectors = Le16(b + 22);
  const std::uint32_t total32 = Le32(b + 32);
  const std::uint32_t fat32_sectors = Le32(b + 36);

  if (bps < 512 || bps > 4096 || !IsPowerOfTwo(bps)) return nullptr;
  if (!IsPowerOfTwo(spc) || spc * bps > 65536) return nullptr;
  if (reserved == 0 || fats == 0) return nullptr;
  if (media != 0xF0 && media < 0xF8) return nullptr;
  const std::uint64_t total = total16 != 0 ? total16 : total32;
  const std::uint64_t fat_sectors = fat16_sectors != 0 ? fat16_sectors : fat32_sectors;
  if (fat_sectors == 0 || total == 0) return nullptr;

  const std::uint64_t root_sectors = (root_entries * kEntrySize + bps - 1) / bps;
  const std::uint64_t data_sector = reserved + fats * fat_sectors + root_sectors;
  if (data_sector >= total) return nullptr;
  // Boot sector, FATs and root directory must be on the device; what we hold in memory
  // is thus never more than the medium holds. The data area may end early, as in images
  // trimmed after their last used sector: clusters beyond the end fail to read.
  if (data_sector > device->Size() / bps) return nullptr;
  const std::uint64_t clusters = (total - data_sector) / spc;
  if (clusters == 0 || clusters > 0x0FFFFFF4) return nullptr;

  FatType type;
  std::uint64_t fat_bytes;
  if (clusters < 4085) {
    type = FatType::kFat12;
    fat_bytes = ((clusters + 2) * 3 + 1) / 2;
  } else if (clusters < 65525) {
    type = FatType::kFat16;
    fat_bytes = (clusters + 2) * 2;
  } else {
    type = FatType::kFat32;
    fat_bytes = (clusters + 2) * 4;
  }
  if (fat_bytes > fat_sectors * bps || fat_bytes > kMaxFatBytes) return nullptr;

  geo->bytes_per_sector = bps;
  geo->sectors_per_cluster = spc;
  geo->cluster_bytes = spc * bps;
  geo->reserved_sectors = reserved;
  geo->num_fats = fats;
  geo->fat_sectors = static_cast<std::uint32_t>(fat_sectors);
  geo->root_entries = root_entries;
  geo->root_offset = (reserved + fats * fat_sectors) * bps;
  geo->data_offset = data_sector * bps;
  geo->cluster_count = static_cast<std::uint32_t>(clusters);
  // Read whole sectors of the FAT, but only those that hold entries.
  geo->fat_bytes = (fat_bytes + bps - 1) / bps * bps;

  if (type == FatType::kFat32) {
    if (fat16_sectors != 0 || root_entries != 0) return nullptr;
    geo->root_cluster = Le32(b + 44);
    if (!geo->IsDataCluster(geo->root_cluster)) return nullptr;
    if (b[66] == 0x29) geo->label_field = 71;
    const std::uint32_t backup = Le16(b + 50);
    if (backup != 0 && backup < reserved) geo->backup_boot = backup;
  } else {
    if (fat16_sectors == 0 || root_entries == 0) return nullptr;
    // Without the extended signature these bytes belong to the boot code.
    if (b[38] == 0x29) geo->label_field = 43;
  }

  std::unique_ptr<FatVolume> volume(new FatVolume(std::move(device), std::move(geo)));
  volume->type_ = type;
  volume->boot_ = std::move(boot);
  return volume;
}

bool FatVolume::LoadFat() {
  if (fat_loaded_) return true;
  if (fat_failed_) return false;
  fat_.resize(geo_->fat_bytes);
  // A bad sector in the first copy is what the other copies are for.
  for (std::uint32_t copy = 0; copy < geo_->num_fats; ++copy) {
    const std::uint64_t offset =
        (geo_->reserved_sectors + static_cast<std::uint64_t>(copy) * geo_->fat_sectors) *
        geo_->bytes_per_sector;
    if (device_->Read(offset, fat_)) {
      fat_loaded_ = true;
      return true;
    }
  }
  fat_.clear();
  fat_failed_ = true;
  return false;
}

std::uint32_t FatVolume::NextCluster(std::uint32_t cluster) const {
  switch (type_) {
    case FatType::kFat12: {
      const std::uint32_t v = Le16(fat_.data() + cluster + cluster / 2);
      return (cluster & 1) != 0 ? v >> 4 : v & 0x0FFF;
    }
    case FatType::kFat16:
      return Le16(fat_.data() + 2 * static_cast<std::size_t>(cluster));
    case FatType::kFat32:
      return Le32(fat_.data() + 4 * static_cast<std::size_t>(cluster)) & 0x0FFFFFFF;
  }
  return 0;
}

bool FatVolume::QueryAllocation(FatAllocation* allocation) {
  if (!LoadFat()) return false;
  std::uint32_t free_units = 0;
  for (std::uint32_t c = 2; c - 2 < geo_->cluster_count; ++c) {
    if (NextCluster(c) == 0) ++free_units;
  }
  allocation->sectors_per_unit = geo_->sectors_per_cluster;
  allocation->total_units = geo_->cluster_count;
  allocation->free_units = free_units;
  allocation->bytes_per_sector = static_cast<std::uint16_t>(geo_->bytes_per_sector);
  return true;
}

void FatVolume::ChainOf(std::uint32_t first, std::vector<std::uint32_t>* chain) {
  chain->clear();
  marks_.Reserve(std::uint64_t{geo_->cluster_count} + 2);
  const std::uint64_t max_clusters = kMaxDirectoryBytes / geo_->cluster_bytes;
  for (std::uint32_t c = first; geo_->IsDataCluster(c) && chain->size() < max_clusters;
       c = NextCluster(c)) {
    if (marks_.Contains(c)) break;  // a loop
    marks_.Insert(c);
    chain->push_back(c);
  }
  for (const std::uint32_t c : *chain) marks_.Erase(c);
}

FatVolume::Directory* FatVolume::ReadDirectory(std::uint32_t first_cluster) {
  if (auto it = dirs_.find(first_cluster); it != dirs_.end()) return &it->second;

  Directory dir;
  if (first_cluster == 0) {
    if (type_ == FatType::kFat32) return nullptr;
    dir.bytes.resize(geo_->data_offset - geo_->root_offset);
    if (!device_->Read(geo_->root_offset, dir.bytes)) return nullptr;
    return Keep(first_cluster, std::move(dir));
  }
  if (!geo_->IsDataCluster(first_cluster) || !LoadFat()) return nullptr;
  Prefetch(first_cluster);
  if (auto it = dirs_.find(first_cluster); it != dirs_.end()) return &it->second;

  // What lies before a broken link of the chain is still listed.
  ChainOf(first_cluster, &chain_);
  dir.bytes.resize(chain_.size() * geo_->cluster_bytes);
  // One read per run of consecutive clusters.
  for (std::size_t i = 0; i < chain_.size();) {
    std::size_t run = 1;
    while (i + run < chain_.size() && chain_[i + run] == chain_[i] + run) ++run;
    const std::span<std::uint8_t> out(dir.bytes.data() + i * geo_->cluster_bytes,
                                      run * geo_->cluster_bytes);
    if (!device_->Read(geo_->ClusterOffset(chain_[i]), out)) return nullptr;
    i += run;
  }
  if (first_cluster == RootKey()) dir.clusters = chain_;
  return Keep(first_cluster, std::move(dir));
}

FatVolume::Directory* FatVolume::Keep(std::uint32_t first_cluster, Directory dir) {
  // Nothing after the entry that ends a directory is ever looked at, except in the root, where a
  // label may be written into a free slot.
  if (first_cluster != RootKey()) {
    for (std::size_t off = 0; off + kEntrySize <= dir.bytes.size(); off += kEntrySize) {
      if (dir.bytes[off] == 0x00) {
        dir.bytes.resize(off);
        dir.bytes.shrink_to_fit();
        break;
      }
    }
  }
  if (cached_bytes_ + dir.bytes.size() > kMaxCachedBytes) {
    scratch_ = std::make_unique<Directory>(std::move(dir));
    return scratch_.get();
  }
  cached_bytes_ += dir.bytes.size();
  return &dirs_.emplace(first_cluster, std::move(dir)).first->second;
}

void FatVolume::Prefetch(std::uint32_t first_cluster) {
  // Only a directory the walk was expected to reach about now starts a batch.
  std::size_t at = expected_next_;
  const std::size_t window = std::min(expected_.size(), at + kExpectedWindow);
  while (at < window && expected_[at] != first_cluster) ++at;
  if (at == window || cached_bytes_ >= kMaxCachedBytes) return;
  in_batch_.Reserve(std::uint64_t{geo_->cluster_count} + 2);
  const std::uint64_t budget = std::min(kPrefetchBytes, kMaxCachedBytes - cached_bytes_);

  // The directories that come next, as long as they fit the budget: their first clusters, and
  // their chains one after the other in `pieces`.
  std::vector<std::uint32_t> firsts;
  std::vector<std::size_t> starts;  // where each directory's chain begins in pieces
  std::vector<std::uint32_t> pieces;
  std::size_t i = at;
  for (; i < expected_.size(); ++i) {
    const std::uint32_t c = expected_[i];
    if (c == RootKey() || dirs_.count(c) != 0) continue;
    // The same directory twice in the list (a cross-link) is read once.
    if (in_batch_.Contains(c)) continue;
    ChainOf(c, &chain_);
    if (!firsts.empty() && (pieces.size() + chain_.size()) * geo_->cluster_bytes > budget) break;
    in_batch_.Insert(c);
    firsts.push_back(c);
    starts.push_back(pieces.size());
    pieces.insert(pieces.end(), chain_.begin(), chain_.end());
  }
  starts.push_back(pieces.size());
  for (const std::uint32_t c : firsts) in_batch_.Erase(c);
  // Whatever happens below, these are not batched again: a failed read is left to the
  // directory's own read.
  expected_next_ = i;
  if (expected_next_ > 4096 && expected_next_ * 2 > expected_.size()) {
    expected_.erase(expected_.begin(), expected_.begin() + static_cast<long>(expected_next_));
    expected_next_ = 0;
  }

  // The distinct clusters in ascending order, read with one request per run of consecutive
  // ones into one buffer; a cluster two chains share (a cross-link) is read once.
  std::vector<std::uint32_t> sorted = pieces;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const std::size_t cb = geo_->cluster_bytes;
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(sorted.size() * cb);
  std::vector<bool> readable(sorted.size(), true);
  for (std::size_t from = 0; from < sorted.size();) {
    std::size_t to = from + 1;
    while (to < sorted.size() && sorted[to] == sorted[to - 1] + 1) ++to;
    const std::span<std::uint8_t> out(buffer.get() + from * cb, (to - from) * cb);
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
      const std::uint8_t* cluster = buffer.get() + slot * cb;
      std::size_t keep = cb;
      for (std::size_t off = 0; off < cb; off += kEntrySize) {
        if (cluster[off] == 0x00) {
          keep = off;
          ended = true;
          break;
        }
      }
      dir.bytes.insert(dir.bytes.end(), cluster, cluster + keep);
    }
    if (complete) Keep(firsts[d], std::move(dir));
  }
}

std::uint32_t FatVolume::RootKey() const {
  return type_ == FatType::kFat32 ? geo_->root_cluster : 0;
}

std::uint32_t FatVolume::EntryCluster(const std::uint8_t* e) const {
  std::uint32_t cluster = Le16(e + 26);
  // On FAT12/16 the high word is not part of the cluster number; other data may stand there.
  if (type_ == FatType::kFat32) cluster |= static_cast<std::uint32_t>(Le16(e + 20)) << 16;
  return cluster;
}

void FatVolume::IndexSubdirectories(Directory& dir) {
  if (dir.indexed) return;
  dir.indexed = true;
  std::vector<std::uint32_t> offsets;
  for (std::size_t off = 0; off + kEntrySize <= dir.bytes.size(); off += kEntrySize) {
    const std::uint8_t* e = dir.bytes.data() + off;
    ++stats_.entries_visited;
    if (e[0] == 0x00) break;
    if (IsSubdirectoryEntry(e)) offsets.push_back(static_cast<std::uint32_t>(off));
  }
  std::size_t size = 8;
  while (size < offsets.size() * 2) size *= 2;
  dir.index.assign(size, IndexSlot{});
  dir.first_of_name.assign((dir.bytes.size() / kEntrySize + 63) / 64, 0);
  const std::size_t mask = size - 1;
  for (const std::uint32_t off : offsets) {
    const std::string name = UpperShortName(dir.bytes.data() + off);
    const std::uint32_t hash = NameHash(name);
    std::size_t slot = hash & mask;
    bool known = false;
    for (; dir.index[slot].hash != 0; slot = (slot + 1) & mask) {
      if (dir.index[slot].hash == hash &&
          UpperShortName(dir.bytes.data() + dir.index[slot].offset) == name) {
        known = true;
        break;
      }
    }
    if (known) continue;
    dir.index[slot] = {hash, off};
    const std::size_t entry = off / kEntrySize;
    dir.first_of_name[entry / 64] |= std::uint64_t{1} << (entry % 64);
  }
  // The index counts against the memory kept for directories.
  cached_bytes_ += size * sizeof(IndexSlot) + dir.first_of_name.size() * 8;
}

bool FatVolume::FindSubdirectory(std::uint32_t parent, std::string_view name,
                                 std::uint32_t* cluster) {
  if (name == "." || name == "..") return false;
  Directory* dir = ReadDirectory(parent);
  if (dir == nullptr) return false;
  IndexSubdirectories(*dir);
  ++stats_.entries_visited;
  const std::string upper = UpperAscii(name);
  const auto found = [&](std::size_t off) {
    dir->hint = off + kEntrySize;
    *cluster = EntryCluster(dir->bytes.data() + off);
    return true;
  };
  // A few entries from where the last lookup ended, then the index.
  for (std::size_t off = dir->hint, n = 0; n < kHintReach && off + kEntrySize <= dir->bytes.size();
       off += kEntrySize, ++n) {
    const std::uint8_t* e = dir->bytes.data() + off;
    ++stats_.entries_visited;
    if (e[0] == 0x00) break;
    const std::size_t entry = off / kEntrySize;
    if ((dir->first_of_name[entry / 64] >> (entry % 64) & 1) != 0 && UpperShortName(e) == upper) {
      return found(off);
    }
  }
  const std::uint32_t hash = NameHash(upper);
  const std::size_t mask = dir->index.size() - 1;
  for (std::size_t slot = hash & mask; dir->index[slot].hash != 0; slot = (slot + 1) & mask) {
    const std::uint32_t off = dir->index[slot].offset;
    if (dir->index[slot].hash == hash && UpperShortName(dir->bytes.data() + off) == upper) {
      return found(off);
    }
  }
  return false;
}

bool FatVolume::ResolveDirectory(std::string_view path, std::uint32_t* first_cluster) {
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
      ++stats_.components_asked;
    }
  }

  if (last_parent_chain_.empty() || parent != last_parent_) {
    std::vector<std::uint32_t> chain{RootKey()};
    std::size_t pos = 0;
    while (pos < parent.size()) {
      const std::size_t end = parent.find_first_of("/\\", pos);
      const std::string_view part = parent.substr(pos, end - pos);
      pos = end + 1;  // the directory part ends with a separator
      if (part.empty()) continue;
      std::uint32_t cluster = 0;
      if (!FindSubdirectory(chain.back(), part, &cluster)) return false;
      // A directory inside itself or inside one of its own subdirectories.
      if (!geo_->IsDataCluster(cluster) ||
          std::find(chain.begin(), chain.end(), cluster) != chain.end()) {
        return false;
      }
      chain.push_back(cluster);
    }
    last_parent_.assign(parent);
    last_parent_chain_ = std::move(chain);
  }
  if (last.empty()) {
    *first_cluster = last_parent_chain_.back();
    return true;
  }
  std::uint32_t cluster = 0;
  if (!FindSubdirectory(last_parent_chain_.back(), last, &cluster)) return false;
  if (!geo_->IsDataCluster(cluster) ||
      std::find(last_parent_chain_.begin(), last_parent_chain_.end(), cluster) !=
          last_parent_chain_.end()) {
    return false;
  }
  *first_cluster = cluster;
  return true;
}

bool FatVolume::ListDirectory(std::string_view path, std::vector<FatDirEntry>* entries) {
  entries->clear();
  std::uint32_t cluster = 0;
  if (!ResolveDirectory(path, &cluster)) return false;
  // A directory listed before was reached again through a loop, a cross-link or a
  // duplicate entry of a corrupt volume; listing it again would catalogue its files twice
  // and could make a walk over all subdirectories endless or exponential.
  listed_.Reserve(std::uint64_t{geo_->cluster_count} + 2);
  if (listed_.Contains(cluster)) return false;

  const Directory* dir = ReadDirectory(cluster);
  if (dir == nullptr) return false;
  ++stats_.listings;
  if (!listed_.Contains(cluster)) ++stats_.directories_listed;
  listed_.Insert(cluster);
  const bool is_root = cluster == RootKey();
  for (std::size_t off = 0; off + kEntrySize <= dir->bytes.size(); off += kEntrySize) {
    const std::uint8_t* e = dir->bytes.data() + off;
    ++stats_.entries_visited;
    if (e[0] == 0x00) break;
    if (e[0] == 0xE5 || IsLongNameEntry(e) || (e[11] & kFatVolumeLabel) != 0) continue;
    FatDirEntry entry;
    entry.name = ShortName(e);
    if (entry.name.empty() || HasControlBytes(entry.name)) continue;
    if (is_root && (entry.name == "." || entry.name == "..")) continue;
    entry.attributes = e[11];
    entry.size = (e[11] & kFatDirectory) != 0 ? 0 : Le32(e + 28);
    entry.ftime = Le16(e + 22);
    entry.fdate = Le16(e + 24);
    if (IsSubdirectoryEntry(e) && geo_->IsDataCluster(EntryCluster(e))) {
      expected_.push_back(EntryCluster(e));
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

bool FatVolume::ReadLabel(std::string* label) {
  label->clear();
  const Directory* root = ReadDirectory(RootKey());
  if (root == nullptr) return false;
  const std::size_t at = FindLabelEntry(*root);
  if (at == kNone) return true;
  std::string text(reinterpret_cast<const char*>(root->bytes.data() + at), kFatLabelMax);
  text.resize(std::min(text.size(), text.find('\0')));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && static_cast<std::uint8_t>(text[0]) == 0x05) text[0] = '\xE5';
  *label = std::move(text);
  return true;
}

std::size_t FatVolume::FindLabelEntry(const Directory& root) {
  for (std::size_t off = 0; off + kEntrySize <= root.bytes.size(); off += kEntrySize) {
    const std::uint8_t* e = root.bytes.data() + off;
    if (e[0] == 0x00) break;
    if (e[0] == 0xE5 || IsLongNameEntry(e)) continue;
    if ((e[11] & kFatVolumeLabel) != 0) return off;
  }
  return kNone;
}

bool FatVolume::IsValidFatLabel(std::string_view label) {
  if (label.size() > kFatLabelMax) return false;
  if (!label.empty() && label[0] == ' ') return false;
  static constexpr std::string_view kForbidden = "*?.,;:/\\|+=<>[]\"";
  for (const char c : label) {
    const auto u = static_cast<std::uint8_t>(c);
    // Bytes above 0x7F are legal in FAT names, but fsck.fat flags a label holding them
    // as invalid and offers to remove it; we promise labels every checker accepts.
    if (u < 0x20 || u >= 0x7F || kForbidden.find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool FatVolume::WriteSectorOf(const Directory& dir, std::size_t entry_offset) {
  const std::uint32_t bps = geo_->bytes_per_sector;
  const std::size_t sector_start = entry_offset / bps * bps;
  std::uint64_t device_offset;
  if (dir.clusters.empty()) {
    device_offset = geo_->root_offset + sector_start;
  } else {
    const std::size_t index = sector_start / geo_->cluster_bytes;
    device_offset = geo_->ClusterOffset(dir.clusters[index]) + sector_start % geo_->cluster_bytes;
  }
  return device_->Write(device_offset,
                        std::span<const std::uint8_t>(dir.bytes.data() + sector_start, bps));
}

bool FatVolume::WriteBootLabel(const std::uint8_t* padded) {
  if (geo_->label_field == 0) return true;
  std::vector<std::uint8_t> boot = boot_;
  std::copy(padded, padded + kFatLabelMax, boot.begin() + static_cast<long>(geo_->label_field));
  if (!device_->Write(0, boot)) {
    device_->Write(0, boot_);  // it may have landed all the same
    return false;
  }
  if (geo_->backup_boot != 0) {
    // Keep the FAT32 backup a copy of the boot sector, as long as it is one.
    const std::uint64_t at = static_cast<std::uint64_t>(geo_->backup_boot) * geo_->bytes_per_sector;
    std::vector<std::uint8_t> backup(kBootBytes);
    if (device_->Read(at, backup) &&
        std::equal(backup.begin(), backup.begin() + 90, boot_.begin())) {
      std::copy(padded, padded + kFatLabelMax,
                backup.begin() + static_cast<long>(geo_->label_field));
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

  std::uint8_t padded[kFatLabelMax];
  std::fill(std::begin(padded), std::end(padded), static_cast<std::uint8_t>(' '));
  std::copy(label.begin(), label.end(), padded);

  std::size_t at = FindLabelEntry(*root);
  const bool create = at == kNone;
  if (label.empty() && create) {
    return WriteBootLabel(reinterpret_cast<const std::uint8_t*>(kNoName));
  }
  if (create) {
    for (std::size_t off = 0; off + kEntrySize <= root->bytes.size(); off += kEntrySize) {
      const std::uint8_t first = root->bytes[off];
      if (first == 0x00 || first == 0xE5) {
        at = off;
        break;
      }
    }
    if (at == kNone) return false;  // root directory full; we never grow it
  }

  const std::vector<std::uint8_t> before(root->bytes.begin() + static_cast<long>(at),
                                         root->bytes.begin() + static_cast<long>(at + kEntrySize));
  std::uint8_t* e = root->bytes.data() + at;
  if (label.empty()) {
    e[0] = 0xE5;
  } else {
    if (create) {  // a free slot keeps whatever a deleted entry left there
      std::fill(e, e + kEntrySize, std::uint8_t{0});
      e[11] = kFatVolumeLabel;
    }
    std::copy(std::begin(padded), std::end(padded), e);
    std::uint16_t fdate = 0;
    std::uint16_t ftime = 0;
    PackNow(&fdate, &ftime);
    PutLe16(e + 22, ftime);
    PutLe16(e + 24, fdate);
  }

  // A write that reports failure may still have reached the medium (a short write, or an
  // error that only the flush reports), so the old entry goes back on the medium too: the
  // diskette must keep the label the catalog keeps.
  const auto restore = [&] {
    std::copy(before.begin(), before.end(), e);
    WriteSectorOf(*root, at);
  };
  if (!WriteSectorOf(*root, at) ||
      !WriteBootLabel(label.empty() ? reinterpret_cast<const std::uint8_t*>(kNoName) : padded)) {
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
