#include "cli/catalog_writer.h"

#include "storage/catalog_file.h"

namespace torvik::cli {

bool SaveCatalogFile(const Catalog& catalog, const std::string& path, Presenter& /*presenter*/,
                     std::string* error) {
  const WriteResult result = WriteCatalogFile(catalog, path);
  if (!result && error != nullptr) *error = result.error;
  return result.ok;
}

}  // namespace torvik::cli
