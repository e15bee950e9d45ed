#pragma once

#include <string>

#include "catalog/catalog.h"
#include "catalog/presenter.h"
#include "storage/file_result.h"

namespace torvik::cli {

// Every catalog the command line writes goes through here, to the writer the window's Save uses
// (storage/replacing_file.h): whole or not at all, the earlier file kept until the new one is
// complete. Where it can only overwrite the file in place it asks first, which here means at a
// terminal; without one the answer is No and nothing is written (kDeclined).
FileResult SaveCatalogFile(const Catalog& catalog, const std::string& path, Presenter& presenter);

}  // namespace torvik::cli
