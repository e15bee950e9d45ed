/*
 * Builds the data a printout shows from a catalog: the header's name and path, plus the volumes
 * chosen by tag or by visibility.
 */
#include "ui/print/print_data.h"

namespace torvik {

std::string_view CatalogFileName(std::string_view path) {
  // With no '/' the whole path is the name; a path ending in '/' gives an empty name.
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

PrintData CollectPrintData(const Catalog& catalog, const CatalogDate& today) {
  PrintData data;
  data.catalogName =
      catalog.IsUntitled() ? std::string("noname") : std::string(CatalogFileName(catalog.path()));
  if (!catalog.IsUntitled()) data.catalogPath = catalog.path();
  data.printed = today;
  bool anyTagged = false;
  // A first pass over all items, so the filter below knows whether any item is tagged.
  for (const auto& item : catalog.items()) anyTagged = anyTagged || item->tagged;
  for (const auto& item : catalog.items()) {
    // Once anything is tagged, tagged items are taken even when hidden, and untagged ones never
    // are.
    if (anyTagged ? item->tagged : !item->hidden) data.volumes.push_back(&item->volume);
  }
  return data;
}

}  // namespace torvik
