#include "cli/catalog_writer.h"

#include "storage/catalog_file.h"
#include "storage/document_commands.h"

namespace torvik::cli {

bool SaveCatalogFile(const Catalog& catalog, const std::string& path, Presenter& presenter,
                     std::string* error) {
  const WriteResult result = WriteCatalogFile(catalog, path, AskInPlace(presenter));
  if (!result && error != nullptr) *error = result.error;
  return result.ok;
}

}  // namespace torvik::cli
