#pragma once

#include <cstdint>
#include <string_view>

#include "catalog/fixed_text.h"
#include "catalog/records.h"

namespace torvik {

class Catalog;

// The choices of the Disk-Filter dialog. The dialog clears the whole record before it fills it;
// all zero is also the state at program start.
struct FilterCriteria {
  FixedText<11> volume;  // must occur in the label; held in uppercase (SetVolumeText)
  FixedText<8> type;     // must occur in the type, case-sensitive
  FixedText<8> group;    // must occur in the group, case-sensitive
  // The dialog's kB value times 1024. Up to 20000000 kB is allowed, which passes 32 bits, so the
  // thresholds are 64-bit and never wrap.
  uint64_t usedThreshold = 0;
  bool usedMore = false;  // true: keep at least the threshold; false: keep at most
  uint64_t freeThreshold = 0;
  bool freeMore = false;
  uint32_t filesThreshold = 0;
  bool filesMore = false;
  CatalogDate date;
  bool before = false;        // keep volumes read on or before date
  bool after = false;         // keep volumes read on or after date; neither flag: only on that day
  int16_t floppy = 0;         // the FloppyClass required; below 0: any
  FixedText<50> description;  // must occur in the volume description, case-sensitive

  // Stores text (cut to 11 bytes) with its ASCII letters in uppercase; other bytes stay.
  void SetVolumeText(std::string_view text);
};

// True when the volume fails at least one criterion. Tests in this order, the first failure
// deciding: volume text in label, type, group, description, used, free, files, date, floppy.
// Reads only the volume; allocates nothing.
bool FilterHidesVolume(const FilterCriteria& criteria, const VolumeEntry& volume);

// Re-evaluates every volume (hidden ones too) in order: the Visible counters are recounted over
// the volumes that pass, every volume is untagged through Catalog::SetTagged, the hidden flags are
// set from the criteria, then the view is told to redraw and the status panel refreshed in full.
void ApplyDiskFilter(Catalog& catalog, const FilterCriteria& criteria);

// The date as "%4d%2d%2d" of year, month and day, into out (at least 16 bytes, not terminated);
// returns its length. The filter compares dates by these texts, byte by byte.
std::size_t FormatFilterDate(const CatalogDate& date, char* out);

}  // namespace torvik
