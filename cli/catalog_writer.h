#pragma once

#include <string>

#include "catalog/catalog.h"
#include "catalog/presenter.h"

namespace torvik::cli {

// Every file the command line writes goes through here, to the writer the window's Save uses:
// a temporary file beside the target, renamed over it only when complete. False with error set
// (ready to show, naming the file and the reason) when the catalog could not be written; the
// earlier file is then as it was.
bool SaveCatalogFile(const Catalog& catalog, const std::string& path, Presenter& presenter,
                     std::string* error);

}  // namespace torvik::cli
