#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/presenter.h"
#include "storage/document_commands.h"
#include "storage/file_result.h"
#include "storage/replacing_file.h"

namespace torvik {

// Import Description: asks for a text file of "name  description" lines and fills the empty
// descriptions of the files of the tagged volumes whose names match (ASCII case ignored). Stops
// after the first line that met no empty description. A file that cannot be read changes nothing
// and is reported in a message box with the reason.
void ImportDescriptions(Catalog& catalog, Presenter& presenter, DocumentUi& ui);

// Export Textfile: asks for a file name and writes "name\t\tdescription\r\n" for every file of the
// tagged volumes, through ReplaceFile (storage/replacing_file.h), so a failed export (reported
// with its reason) leaves any earlier file as it was.
void ExportDescriptions(const Catalog& catalog, Presenter& presenter, DocumentUi& ui);

// The import over bytes already in memory (the file as stored: CR and Ctrl-Z are handled here).
// Shows the per-record BusyBox texts through presenter when one is given. Returns the number of
// descriptions assigned.
int64_t ImportDescriptionData(Catalog& catalog, std::string_view bytes, Presenter* presenter);

// The import from the file at path, read in chunks; stops reading as soon as the import stops.
// `count` holds the descriptions assigned, also when a read error ends the import (kFailed).
FileResult ImportDescriptionFile(Catalog& catalog, const std::string& path, Presenter* presenter);

// The exact bytes of the export of the tagged volumes. A CR or LF inside a name or description is
// written as a blank, so that every file keeps to its line.
std::string ExportText(const Catalog& catalog);

// Writes ExportText to path through ReplaceFile; `ask` is asked before a write in place.
FileResult ExportDescriptionFile(const Catalog& catalog, const std::string& path,
                                 const InPlaceQuestion& ask = {});

}  // namespace torvik
