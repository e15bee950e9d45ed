/*
 * Writes the catalog to path through WriteCatalogFile, handing it AskInPlace(presenter) for any
 * question it puts.
 */
#include "cli/catalog_writer.h"

#include "storage/catalog_file.h"
#include "storage/document_commands.h"

namespace torvik::cli {

FileResult SaveCatalogFile(const Catalog& catalog, const std::string& path, Presenter& presenter) {
  return WriteCatalogFile(catalog, path, AskInPlace(presenter));
}

}  // namespace torvik::cli
