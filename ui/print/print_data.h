#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/records.h"

namespace torvik {

// What a printout shows, taken from the catalog when Print is chosen: the volumes in the order of
// the view and the header's texts. The volumes are the catalog's own records; the preview is
// modal, so nothing changes them while pages are made.
struct PrintData {
  std::string catalogName;  // code-page bytes: the file name, or "noname" while untitled
  std::string catalogPath;  // the catalog file's path; empty while untitled
  CatalogDate printed;      // the day of printing, shown in every page header
  std::vector<const VolumeEntry*> volumes;
};

// The tagged volumes, or every visible volume when none is tagged, in the catalog's order.
PrintData CollectPrintData(const Catalog& catalog, const CatalogDate& today);

// The last part of a path, the name the header shows.
std::string_view CatalogFileName(std::string_view path);

}  // namespace torvik
