#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>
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
// window changes the catalog. Valid until the item is removed (see FindResultsGuard).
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
//
// With kKeepIndex each searched volume keeps a FileSearchIndex, which makes the searches after the
// first fast; with kOnce the records are read once and nothing is kept, the cheaper choice for a
// program that ends after one search. The hits are the same.
enum class SearchReuse { kKeepIndex, kOnce };
void FindFiles(Catalog& catalog, FindOptions& options, Presenter& presenter, FindResultsUi& ui,
               SearchReuse reuse = SearchReuse::kKeepIndex);

// Whether a file is a hit: the joined text of the chosen fields (name, directory, description, in
// that order, without separator) contains needle. needle must already be in lowercase when
// caseSensitive is false. For tests and callers that search one file.
bool FileMatches(const FileEntry& file, const FindOptions& options, std::string_view needle);

// Keeps the rows of a results window from outliving their records: it watches the catalog and
// calls onInvalid (once) before any item whose files are listed is removed (a clear removes every
// item; a load begins with one). The window then closes itself. The guard must not outlive the
// catalog; it may be destroyed from inside onInvalid.
class FindResultsGuard : public CatalogObserver {
 public:
  FindResultsGuard(Catalog& catalog, std::function<void()> onInvalid);
  ~FindResultsGuard() override;
  FindResultsGuard(const FindResultsGuard&) = delete;
  FindResultsGuard& operator=(const FindResultsGuard&) = delete;

  // The items whose files the window lists.
  void Watch(const std::vector<FindHit>& rows);

  // Every removal is reported item by item, also within a bulk change (a clear, a deletion),
  // so only a watched item's removal closes the window.
  void ItemAboutToBeRemoved(CatalogItem& item, std::size_t row) override;

 private:
  void Fire();

  Catalog& catalog_;
  std::function<void()> onInvalid_;
  std::unordered_set<const CatalogItem*> watched_;
};

}  // namespace torvik
