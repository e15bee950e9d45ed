#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "storage/file_result.h"
#include "storage/replacing_file.h"

namespace torvik {

// How the reader reaches the user while a catalog file loads. Calls come in this order: Accepted
// once right after the header check, then VolumeRead once per volume and Warning any number of
// times (interleaved as they happen), then Done once. A rejected or unreadable file gets none.
class ReadProgress {
 public:
  virtual ~ReadProgress() = default;
  virtual void Accepted() = 0;
  virtual void VolumeRead(std::string_view label) = 0;
  // Shown at once in a message box titled "Attention"; loading goes on.
  virtual void Warning(std::string_view text) = 0;
  virtual void Done() = 0;
};

// The texts a caller shows around the reader.
inline constexpr std::string_view kNotCatalogText =
    "You can't load this file, it is not in VELKOR- Format.";

// The memory a catalog load may take: three quarters of what the system has available (no
// limit where it does not say).
uint64_t LoadMemoryLimit();

// Reads the catalog file at path into catalog, which the caller has just cleared. Only a regular
// file is read ("Cannot read <path>: not a regular file" otherwise). Volumes before any damage are
// kept; damage and mismatched counts are reported through progress.Warning, volume by volume for
// the first five and then once for all the others. On kLoaded the totals are rebuilt from the
// volumes, the status panel refreshed in full, modified and untitled cleared and the items sorted
// by the catalog's current order. The path is neither stored nor changed in the catalog (the
// caller does that on Accepted).
//
// kRejected when the first word is not "CaT": nothing was read, and the caller shows
// kNotCatalogText. kFailed, with the reason, when the file could not be opened or read at all:
// nothing was read.
//
// A load that would take more than memoryLimit bytes, or cannot get memory, stops: the catalog
// is cleared again (empty and untitled, as the load found it), Done is called and the result is
// kFailed with "Cannot read <path>: not enough memory to load it".
FileResult ReadCatalogFile(Catalog& catalog, const std::string& path, ReadProgress& progress,
                           uint64_t memoryLimit = LoadMemoryLimit());

// The same reader over bytes already in memory; path only fills the warning texts.
FileResult ReadCatalogData(Catalog& catalog, std::string_view data, std::string_view path,
                           ReadProgress& progress, uint64_t memoryLimit = UINT64_MAX);

// Writes the whole catalog (hidden volumes included) to path through ReplaceFile
// (storage/replacing_file.h): whole or not at all, the earlier file kept until the new one is
// complete, links followed, special files refused, owner and mode kept; `ask` is asked before a
// write in place. Touches no flag of the catalog.
FileResult WriteCatalogFile(const Catalog& catalog, const std::string& path,
                            const InPlaceQuestion& ask = {});

// The exact bytes WriteCatalogFile stores.
std::string CatalogFileBytes(const Catalog& catalog);

}  // namespace torvik
