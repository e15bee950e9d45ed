#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "catalog/fixed_text.h"

namespace torvik {

// The longest path the program keeps or walks, in bytes: a catalog's own path, and a directory
// path on a volume ("A:/" up to the final "/"). Longer ones are refused or left out, never cut.
inline constexpr std::size_t kMaxPathBytes = 259;

struct CatalogDate {
  uint8_t day = 0;
  uint8_t month = 0;
  uint16_t year = 0;
  friend bool operator==(const CatalogDate&, const CatalogDate&) = default;
};

struct CatalogTime {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t reserved = 0;
  friend bool operator==(const CatalogTime&, const CatalogTime&) = default;
};

// Capacity class 0..4. A catalog file may carry any other value; it is kept as read and has no
// text and no icon.
using FloppyClass = int16_t;

inline constexpr int kIcon35 = 5013;
inline constexpr int kIcon525 = 5014;

// "2.8M", "1.4M", "1.2M", "720k", "360k" for classes 0..4; empty for any other value.
std::string_view FloppyText(FloppyClass floppyClass);
// Pointer resource of the class: 5013 (3.5-inch) or 5014 (5.25-inch); 0 when the class has none.
int FloppyIcon(FloppyClass floppyClass);

// The order of the members is not the file's (the reader and writer go field by field): the texts
// come first so that 16-byte loads of the name and directory stay inside the record, and the
// rarely set description is out of line, which keeps the record at 64 bytes.
struct FileEntry {
  FixedText<12> name;
  FixedText<19> directory;  // drive, forward slashes, trailing slash; shortened by the scan
  FixedText<4> attributes;  // "SHRA": capital when set, small when clear
  uint32_t size = 0;
  CatalogDate date;
  CatalogTime time;
  FileDescription description;
};
static_assert(sizeof(FileEntry) <= 64, "a million of these are loaded and searched");

// One catalogued diskette. `files` equals fileList.size() for every volume in the catalog, and a
// catalogued volume always has at least one file. The file list never changes once the volume is
// in the catalog, so pointers to its entries stay valid until the volume is removed.
//
// The members are ordered so that none needs padding (the file's order is label, description,
// type, group, used, free, files, date, class): a catalog holds one per diskette.
struct VolumeEntry {
  std::vector<FileEntry> fileList;
  uint32_t used = 0;
  uint32_t free = 0;
  uint32_t files = 0;
  CatalogDate date;
  FloppyClass floppyClass = 0;
  FixedText<11> label;
  FixedText<50> description;
  FixedText<10> type;
  FixedText<10> group;
  // The drive ('A', 'B') the volume was read from in this run; 0 for a volume loaded from a
  // catalog file. Not part of the file format: a label change uses it to find the diskette.
  char driveLetter = 0;
};
static_assert(sizeof(VolumeEntry) <= 128, "one per diskette, a hundred thousand in a catalog");

}  // namespace torvik
