#include "catalog/search_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "catalog/catalog.h"

namespace torvik {

namespace {

// Where the texts sit in a record; a slot holds the same bytes, NUL and zero padding included.
constexpr std::size_t kNameAt = offsetof(FileEntry, name);
constexpr std::size_t kDirectoryAt = offsetof(FileEntry, directory);
static_assert(sizeof(FixedText<12>) == SearchStreams::kNameBytes);
static_assert(sizeof(FixedText<19>) == SearchStreams::kDirectoryBytes);

std::size_t HashDirectory(const char* slot) {
  uint64_t a = 0;
  uint64_t b = 0;
  uint32_t c = 0;
  std::memcpy(&a, slot, 8);
  std::memcpy(&b, slot + 8, 8);
  std::memcpy(&c, slot + 16, 4);
  const uint64_t h =
      (a * 0x9E3779B97F4A7C15u) ^ (b * 0xC2B2AE3D27D4EB4Fu) ^ (c * 0x165667B19E3779F9u);
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// Makes room for n more slots of width bytes at the end of stream, before its zero padding, and
// returns where they begin. The new slots and the padding after them are zero.
char* AppendSlots(std::vector<char>& stream, std::size_t used, std::size_t n, std::size_t width) {
  stream.resize((used + n) * width + SearchStreams::kPaddingBytes, '\0');
  return stream.data() + used * width;
}

}  // namespace

CatalogSearchIndex::CatalogSearchIndex(const ItemList& items) : items_(items) { Clear(); }

CatalogSearchIndex::~CatalogSearchIndex() = default;

void CatalogSearchIndex::Clear() {
  streams_ = {};
  streams_.names.assign(SearchStreams::kPaddingBytes, '\0');
  streams_.descriptions.assign(SearchStreams::kPaddingBytes, '\0');
  volumes_.clear();
  directoryTable_.assign(16, 0);
  // Slot 0 is the empty directory, which a removed volume's files are given too.
  streams_.directories.assign(SearchStreams::kPaddingBytes, '\0');
  const char empty[SearchStreams::kDirectoryBytes] = {};
  DirectorySlot(empty);
  liveFiles_ = 0;
  deadFiles_ = 0;
  nextRank_ = 0;
  // Nothing described, so nothing is out of date.
  descriptionChanges_ = FileDescription::Changes();
}

uint32_t CatalogSearchIndex::DirectorySlot(const char* slot) {
  constexpr std::size_t kWidth = SearchStreams::kDirectoryBytes;
  const std::size_t mask = directoryTable_.size() - 1;
  std::size_t at = HashDirectory(slot) & mask;
  for (;; at = (at + 1) & mask) {
    const uint32_t entry = directoryTable_[at];
    if (entry == 0) break;
    if (std::memcmp(streams_.directories.data() + (entry - 1) * kWidth, slot, kWidth) == 0) {
      return entry - 1;
    }
  }
  const auto id = static_cast<uint32_t>(streams_.directoryCount);
  std::memcpy(AppendSlots(streams_.directories, id, 1, kWidth), slot, kWidth);
  ++streams_.directoryCount;
  directoryTable_[at] = id + 1;
  // At most half full, so that a probe ends soon.
  if (2 * streams_.directoryCount > directoryTable_.size()) GrowDirectoryTable();
  return id;
}

void CatalogSearchIndex::GrowDirectoryTable() {
  std::vector<uint32_t> bigger(directoryTable_.size() * 2, 0);
  const std::size_t mask = bigger.size() - 1;
  for (uint32_t entry : directoryTable_) {
    if (entry == 0) continue;
    const char* slot = streams_.directories.data() + (entry - 1) * SearchStreams::kDirectoryBytes;
    std::size_t at = HashDirectory(slot) & mask;
    while (bigger[at] != 0) at = (at + 1) & mask;
    bigger[at] = entry;
  }
  directoryTable_ = std::move(bigger);
}

void CatalogSearchIndex::Add(CatalogItem& item) {
  // A new volume goes last in the order.
  Append(item, nextRank_++);
}

void CatalogSearchIndex::OrderChanged() {
  // Right after a sort, which has just read every item; they are asked for ahead all the same.
  constexpr std::size_t kAhead = 8;
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (row + kAhead < items_.size()) __builtin_prefetch(items_[row + kAhead].get());
    volumes_[items_[row]->searchSlot].rank = static_cast<uint32_t>(row);
  }
  nextRank_ = static_cast<uint32_t>(items_.size());
}

void CatalogSearchIndex::Append(CatalogItem& item, uint32_t rank) {
  constexpr std::size_t kNameBytes = SearchStreams::kNameBytes;
  constexpr std::size_t kDirectoryBytes = SearchStreams::kDirectoryBytes;
  const std::vector<FileEntry>& list = item.volume.fileList;
  const auto first = static_cast<uint32_t>(streams_.count);
  item.searchSlot = static_cast<uint32_t>(volumes_.size());
  volumes_.push_back({&item, first, rank});

  char* name = AppendSlots(streams_.names, streams_.count, list.size(), kNameBytes);
  streams_.directoryOf.resize(streams_.count + list.size());
  uint32_t* directoryOf = streams_.directoryOf.data() + streams_.count;
  const char* previous = nullptr;
  uint32_t id = 0;
  for (const FileEntry& file : list) {
    const char* record = reinterpret_cast<const char*>(&file);
    std::memcpy(name, record + kNameAt, kNameBytes);
    name += kNameBytes;
    // The files of one directory mostly follow each other.
    const char* directory = record + kDirectoryAt;
    if (previous == nullptr || std::memcmp(directory, previous, kDirectoryBytes) != 0) {
      id = DirectorySlot(directory);
      previous = directory;
    }
    *directoryOf++ = id;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].description.empty()) {
      AppendDescription(first + static_cast<uint32_t>(i), list[i].description);
    }
  }
  streams_.count += list.size();
  liveFiles_ += list.size();
}

void CatalogSearchIndex::AppendDescription(uint32_t file, const FileDescription& description) {
  constexpr std::size_t kBlock = SearchStreams::kDescriptionBlock;
  SearchStreams& s = streams_;
  const std::string_view text = description.view();
  // Like the description's own block, a slot ends with the 16 bytes that hold the NUL.
  const std::size_t width = (text.size() / kBlock + 1) * kBlock;
  const std::size_t count = s.described.size();
  if (width > s.descriptionBytes) {
    std::vector<char> wider((count + 1) * width + SearchStreams::kPaddingBytes, '\0');
    for (std::size_t k = 0; k < count; ++k) {
      std::memcpy(wider.data() + k * width, s.descriptions.data() + k * s.descriptionBytes,
                  s.descriptionBytes);
    }
    s.descriptions = std::move(wider);
    s.descriptionBytes = width;
  }
  char* slot = AppendSlots(s.descriptions, count, 1, s.descriptionBytes);
  std::memcpy(slot, text.data(), text.size());
  s.described.push_back(file);
}

uint32_t CatalogSearchIndex::EndOf(std::size_t volume) const {
  return volume + 1 < volumes_.size() ? volumes_[volume + 1].first
                                      : static_cast<uint32_t>(streams_.count);
}

void CatalogSearchIndex::Forget(CatalogItem& item) {
  const std::size_t v = item.searchSlot;
  if (v >= volumes_.size() || volumes_[v].item != &item) return;
  volumes_[v].item = nullptr;
  const uint32_t files = EndOf(v) - volumes_[v].first;
  liveFiles_ -= files;
  deadFiles_ += files;
  forgotten_.push_back(v);
}

void CatalogSearchIndex::Remove(CatalogItem& item) {
  Forget(item);
  Settle();
}

void CatalogSearchIndex::Settle() {
  if (forgotten_.empty()) return;
  if (liveFiles_ == 0) {
    // The last volume went (a clear, a deletion of everything): start afresh.
    Restart();
  } else if (deadFiles_ > liveFiles_) {
    // Packing reads every record left, so it waits until the gaps outweigh them; that keeps the
    // removal of many volumes, one by one or at once, linear.
    Repack();
  } else {
    for (const std::size_t v : forgotten_) Blank(v);
  }
  forgotten_.clear();
}

void CatalogSearchIndex::Blank(std::size_t volume) {
  // Its slots are made to match nothing: empty names, the empty directory, empty descriptions.
  const uint32_t first = volumes_[volume].first;
  const uint32_t end = EndOf(volume);
  SearchStreams& s = streams_;
  std::memset(s.names.data() + std::size_t{first} * SearchStreams::kNameBytes, 0,
              std::size_t{end - first} * SearchStreams::kNameBytes);
  std::fill(s.directoryOf.begin() + first, s.directoryOf.begin() + end, 0u);
  const auto from = std::lower_bound(s.described.begin(), s.described.end(), first);
  const auto to = std::lower_bound(from, s.described.end(), end);
  std::memset(s.descriptions.data() +
                  static_cast<std::size_t>(from - s.described.begin()) * s.descriptionBytes,
              0, static_cast<std::size_t>(to - from) * s.descriptionBytes);
}

void CatalogSearchIndex::Restart() {
  // Only where the next volume goes in the order is kept.
  const uint32_t next = nextRank_;
  Clear();
  nextRank_ = next;
}

void CatalogSearchIndex::Repack() {
  std::vector<Volume> live;
  live.reserve(volumes_.size());
  for (const Volume& v : volumes_) {
    if (v.item != nullptr) live.push_back(v);
  }
  const uint32_t next = nextRank_;
  Clear();
  for (const Volume& v : live) Append(*v.item, v.rank);
  nextRank_ = next;
}

void CatalogSearchIndex::RetakeDescriptions() {
  SearchStreams& s = streams_;
  s.described.clear();
  s.descriptionBytes = SearchStreams::kDescriptionBlock;
  s.descriptions.assign(SearchStreams::kPaddingBytes, '\0');
  for (const Volume& v : volumes_) {
    if (v.item == nullptr) continue;
    const std::vector<FileEntry>& list = v.item->volume.fileList;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].description.empty()) {
        AppendDescription(v.first + static_cast<uint32_t>(i), list[i].description);
      }
    }
  }
  descriptionChanges_ = FileDescription::Changes();
}

const SearchStreams& CatalogSearchIndex::Prepare() {
  if (descriptionChanges_ != FileDescription::Changes()) RetakeDescriptions();
  return streams_;
}

std::vector<CatalogSearchIndex::Run> CatalogSearchIndex::RunsInOrder(
    const std::vector<uint32_t>& found) {
  std::vector<std::pair<uint32_t, Run>> runs;
  std::size_t v = 0;
  for (std::size_t k = 0; k < found.size();) {
    // found ascends, so the volume of each hit lies at or after the last one's.
    const auto after = std::upper_bound(
        volumes_.begin() + static_cast<std::ptrdiff_t>(v), volumes_.end(), found[k],
        [](uint32_t file, const Volume& volume) { return file < volume.first; });
    v = static_cast<std::size_t>(after - volumes_.begin()) - 1;
    const uint32_t end = EndOf(v);
    std::size_t stop = k;
    while (stop < found.size() && found[stop] < end) ++stop;
    const Volume& volume = volumes_[v];
    if (volume.item != nullptr) runs.push_back({volume.rank, {volume.item, volume.first, k, stop}});
    k = stop;
  }
  auto byRank = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(runs.begin(), runs.end(), byRank)) {
    std::sort(runs.begin(), runs.end(), byRank);
  }
  std::vector<Run> ordered;
  ordered.reserve(runs.size());
  for (const auto& run : runs) ordered.push_back(run.second);
  return ordered;
}

std::size_t CatalogSearchIndex::MemoryBytes() const {
  const SearchStreams& s = streams_;
  return s.names.capacity() + s.directories.capacity() +
         s.directoryOf.capacity() * sizeof(uint32_t) + s.described.capacity() * sizeof(uint32_t) +
         s.descriptions.capacity() + volumes_.capacity() * sizeof(Volume) +
         directoryTable_.capacity() * sizeof(uint32_t);
}

}  // namespace torvik
