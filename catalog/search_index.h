#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "catalog/records.h"

namespace torvik {

class CatalogItem;

// The texts the file search reads, packed. A search that brought every 64-byte file record in
// from memory would be bound by that traffic. Here each searched field of all files lies in one
// stream of fixed-width slots, so a search reads only the fields it searches, in order, and tests
// 16 bytes at a time as if it were one long text; the field's NUL at the end of each slot keeps a
// match from running into the next file. Only files that may be hits are then tested exactly.
//
// Diskettes hold few directories and share most of them ("A:/"), so each distinct directory is
// kept once and every file knows which is its own.
struct SearchStreams {
  // Slot widths: each field's bytes with its NUL and zero padding, as the record holds them.
  static constexpr std::size_t kNameBytes = 13;
  static constexpr std::size_t kDirectoryBytes = 20;
  // A description slot is 16, 32, 48 or 64 bytes wide, the least that holds the longest
  // description with its NUL.
  static constexpr std::size_t kDescriptionBlock = 16;
  // Zeros after the last slot of each stream, for loads that reach past it.
  static constexpr std::size_t kPaddingBytes = 32;

  std::size_t count = 0;              // files, the slots of removed volumes included
  std::vector<char> names;            // kNameBytes per file
  std::vector<char> directories;      // kDirectoryBytes per distinct directory; slot 0 is empty
  std::size_t directoryCount = 0;     // how many distinct directories
  std::vector<uint32_t> directoryOf;  // per file: its directory's slot

  std::vector<uint32_t> described;                   // the files with a description, ascending
  std::size_t descriptionBytes = kDescriptionBlock;  // the width of a description slot
  std::vector<char> descriptions;                    // descriptionBytes per entry of `described`
};

// The catalog's search index: the SearchStreams of every volume's files, kept as the catalog
// changes, so that no search (the first after an Open included) has to read the file records.
//
// A volume's files take a run of positions in the streams, appended when the catalog takes the
// volume. The runs stay in the order the volumes came; the catalog's order is kept apart as a rank
// per run, so a sort moves nothing here. A removed volume's slots are cleared so they match no
// needle, and the streams are packed again once most of them are such gaps.
//
// A volume's file list never changes while it is in the catalog, so names and directories stay
// true; descriptions are edited in place, and are taken again from the records before a search
// whenever any description changed anywhere since (FileDescription::Changes()).
class CatalogSearchIndex {
 public:
  using ItemList = std::vector<std::unique_ptr<CatalogItem>>;

  // items is the catalog's list, in the catalog's order; it must outlive the index.
  explicit CatalogSearchIndex(const ItemList& items);
  ~CatalogSearchIndex();
  CatalogSearchIndex(const CatalogSearchIndex&) = delete;
  CatalogSearchIndex& operator=(const CatalogSearchIndex&) = delete;

  // The catalog took item (at the end of its order).
  void Add(CatalogItem& item);
  // The catalog is about to remove item.
  void Remove(CatalogItem& item);
  // The same for many items at once: Forget each, then Settle once. The index packs or starts
  // afresh once, not each time the gaps come to outweigh what is left; searches wait for Settle.
  void Forget(CatalogItem& item);
  void Settle();
  // The catalog's order changed: each volume's rank is taken from it.
  void OrderChanged();

  // The streams, with the descriptions brought up to date.
  const SearchStreams& Prepare();

  // A volume's share of a search's hits: found[begin, end) are positions of its files, each
  // `first` more than the file's place in the volume's list.
  struct Run {
    CatalogItem* item;
    uint32_t first;
    std::size_t begin;
    std::size_t end;
  };
  // Groups found (ascending positions from a search of Prepare()'s streams) by volume, the
  // volumes in the catalog's order.
  std::vector<Run> RunsInOrder(const std::vector<uint32_t>& found);

  // Bytes held, for the benchmarks.
  std::size_t MemoryBytes() const;

 private:
  struct Volume {
    CatalogItem* item;  // null once removed
    uint32_t first;     // its first position in the streams
    uint32_t rank;      // ascending in the catalog's order
  };

  void Append(CatalogItem& item, uint32_t rank);
  void AppendDescription(uint32_t file, const FileDescription& description);
  void RetakeDescriptions();
  void Blank(std::size_t volume);
  void Restart();
  void Repack();
  void Clear();
  uint32_t DirectorySlot(const char* slot);
  void GrowDirectoryTable();
  uint32_t EndOf(std::size_t volume) const;

  const ItemList& items_;
  std::vector<std::size_t> forgotten_;  // volumes whose slots still hold their files
  SearchStreams streams_;
  std::vector<Volume> volumes_;
  std::vector<uint32_t> directoryTable_;  // open addressing: a directory's slot + 1; 0 is free
  std::size_t liveFiles_ = 0;
  std::size_t deadFiles_ = 0;
  uint32_t nextRank_ = 0;
  uint64_t descriptionChanges_ = 0;  // FileDescription::Changes() when the descriptions were true
};

}  // namespace torvik
