#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalog/records.h"

namespace torvik {

// What the file search keeps of one volume between searches. A search that brought every 64-byte
// file record in from memory would be bound by that traffic. Here each searched field of all files
// lies packed in one stream of fixed-width slots, so a search reads only the fields it searches,
// in order, and tests 16 bytes at a time as if it were one long text; the field's NUL at the end
// of each slot keeps a match from running into the next file. Only files that may be hits are then
// tested exactly.
//
// A diskette holds few directories and many files in each, so the directories are kept once each
// and every file knows which is its own.
//
// The file list of a volume in the catalog never changes, so names and directories stay true for
// as long as the list they were taken from; the descriptions are taken again whenever any
// description changed anywhere (FileDescription::Changes()).
struct FileSearchIndex {
  // Slot widths: each field's bytes with its NUL and zero padding, as the record holds them.
  static constexpr std::size_t kNameBytes = 13;
  static constexpr std::size_t kDirectoryBytes = 20;
  // A description slot is 16, 32, 48 or 64 bytes wide, the least that holds the longest
  // description of the volume with its NUL.
  static constexpr std::size_t kDescriptionBlock = 16;
  // Zeros after the last slot of each stream, for loads that reach past it.
  static constexpr std::size_t kPaddingBytes = 32;

  const FileEntry* files = nullptr;  // the list the streams were taken from
  std::size_t count = 0;
  std::vector<char> names;            // kNameBytes per file, in the order of the list
  std::vector<char> directories;      // kDirectoryBytes per distinct directory
  std::size_t directoryCount = 0;     // how many distinct directories
  std::vector<uint32_t> directoryOf;  // per file: its directory's slot

  uint64_t descriptionChanges = 0;  // FileDescription::Changes() when the two below were taken
  std::vector<uint32_t> described;  // the files with a description, ascending
  std::size_t descriptionBytes = kDescriptionBlock;  // the width of a description slot
  std::vector<char> descriptions;                    // descriptionBytes per entry of `described`
};

}  // namespace torvik
