#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/fixed_text.h"
#include "catalog/presenter.h"
#include "catalog/records.h"

namespace torvik {

// The choices of the Find Files dialog, kept for the whole run. all, visible and selected are one
// radio group: exactly one of them is true.
struct FindOptions {
  FixedText<50> text;
  bool all = true;
  bool visible = false;   // the volumes that are NOT tagged, hidden ones included
  bool selected = false;  // the tagged volumes
  bool filename = true;
  bool directory = false;
  bool description = false;
  bool caseSensitive = false;
};

// One row of the find results: the catalog's own records, not copies, so an edit in the results
// window changes the catalog. Valid until the item is removed (see ItemGuard).
struct FindHit {
  CatalogItem* item;  // the volume the file belongs to (its label is shown)
  FileEntry* file;
};

// The application's single find results window, as FindFiles drives it. The UI implements it.
class FindResultsUi {
 public:
  virtual ~FindResultsUi() = default;
  // Destroys the open results window, if there is one; does nothing otherwise.
  virtual void DestroyResultsWindow() = 0;
  // Creates a new, not yet visible results window titled title.
  virtual void CreateResultsWindow(std::string_view title) = 0;
  // Appends rows at the end of the new window's list, in order, without a redraw per row.
  virtual void AppendRows(std::vector<FindHit> rows) = 0;
  // Shows the window with its status fields 2402 (hits), 2403 (total size), 2404 (free) filled,
  // then redraws its list.
  virtual void ShowResultsWindow(std::string_view filesText, std::string_view usedText,
                                 std::string_view freeText) = 0;
};

// Runs one complete search with the options as the dialog left them: BusyBox "searching for
// files", the previous results window destroyed, a new one titled "Find: <text as typed>" filled
// with the hits and shown, or destroyed again with "no files found" when nothing matched. A search
// that is not case sensitive leaves options.text in lowercase once it has examined a file.
// The search reads the catalog's search index (CatalogSearchIndex), not the file records.
void FindFiles(Catalog& catalog, FindOptions& options, Presenter& presenter, FindResultsUi& ui);

// Whether a file is a hit: the joined text of the chosen fields (name, directory, description, in
// that order, without separator) contains needle. needle must already be in lowercase when
// caseSensitive is false. For tests and callers that search one file.
bool FileMatches(const FileEntry& file, const FindOptions& options, std::string_view needle);

}  // namespace torvik
