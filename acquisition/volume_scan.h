#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "acquisition/system_services.h"
#include "catalog/catalog.h"
#include "catalog/presenter.h"
#include "catalog/records.h"

namespace torvik {

// "SHRA" with a capital letter for each attribute that is set: system, hidden, read-only,
// archived.
std::string AttributeText(uint32_t attributes);
CatalogDate DecodeFileDate(uint16_t packed);
CatalogTime DecodeFileTime(uint16_t packed);
// A path of up to 18 characters whole, a longer one as "~" and its last 17 characters.
std::string DirectoryText(std::string_view path);
// Class 0 ("2.8M") .. 4 ("360k") of a capacity in bytes; each bound is exclusive.
FloppyClass FloppyClassOf(uint64_t capacity);

// Reads the diskette under `rootPath` ("A:/" or "B:/") into a new volume: label, space,
// class, today's date and every file of every directory in breadth-first order. With
// `autoTypeGroup` on, type and group come from the catalog's current item, if there is one.
// Shows its progress in the BusyBox and hides it on every path. Nothing when the drive cannot
// be read (silently) or holds no file (after telling the user). A directory whose path would be
// longer than kMaxPathBytes is not listed; the scan tells the user once that some were left out.
std::optional<VolumeEntry> ScanVolume(std::string_view rootPath, const Catalog& catalog,
                                      bool autoTypeGroup, SystemServices& services,
                                      Presenter& presenter);

}  // namespace torvik
