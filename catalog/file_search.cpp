#include "catalog/file_search.h"

#include <cstdint>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "catalog/search_index.h"
#include "catalog/stats.h"
#include "catalog/text_scanner.h"

namespace torvik {

namespace {

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

SearchFields FieldsOf(const FindOptions& options) {
  return {options.filename, options.directory, options.description, options.caseSensitive};
}

bool IsSearched(const FindOptions& options, const CatalogItem& item) {
  return options.all || (item.tagged && options.selected) || (!item.tagged && options.visible);
}

}  // namespace

bool FileMatches(const FileEntry& file, const FindOptions& options, std::string_view needle) {
  TextScanner scanner(FieldsOf(options), needle.substr(0, 50));
  return scanner.Matches(file);
}

void FindFiles(Catalog& catalog, FindOptions& options, Presenter& presenter, FindResultsUi& ui) {
  presenter.ShowBusy("searching for files");
  ui.DestroyResultsWindow();
  // The title keeps the text as typed, before this search lowers it.
  const std::string typed = options.text.str();
  ui.CreateResultsWindow("Find: " + typed);

  const std::string needle = options.caseSensitive ? typed : LowerText(typed);
  TextScanner scanner(FieldsOf(options), needle);
  std::vector<FindHit> hits;
  // 64 bits: a million hits easily pass 4 GB.
  int64_t totalSize = 0;
  const auto& items = catalog.items();
  // Whether a file was compared at all; the first volume nearly always tells.
  bool examined = false;
  for (std::size_t v = 0; v < items.size() && !examined; ++v) {
    examined = IsSearched(options, *items[v]) && !items[v]->volume.fileList.empty();
  }
  switch (scanner.kind()) {
    case TextScanner::Kind::kNever:
      break;
    case TextScanner::Kind::kEmpty:
      for (const auto& item : items) {
        if (!IsSearched(options, *item)) continue;
        for (FileEntry& file : item->volume.fileList) {
          hits.push_back({item.get(), &file});
          totalSize += file.size;
        }
      }
      break;
    case TextScanner::Kind::kOneByte:
    case TextScanner::Kind::kLonger: {
      // The index holds every volume, searched or not: one pass over its streams, then the
      // volumes of the hits are sorted out. A file's record is read only for a hit.
      CatalogSearchIndex& index = catalog.searchIndex();
      std::vector<uint32_t> found;
      scanner.Search(index.Prepare(), found);
      const std::vector<CatalogSearchIndex::Run> runs = index.RunsInOrder(found);
      hits.reserve(found.size());
      // Hits lie all over the records, so items and records are asked for ahead of their use.
      constexpr std::size_t kAhead = 8;
      for (std::size_t r = 0; r < runs.size(); ++r) {
        if (r + kAhead < runs.size()) __builtin_prefetch(runs[r + kAhead].item);
        const CatalogSearchIndex::Run& run = runs[r];
        if (!IsSearched(options, *run.item)) continue;
        FileEntry* files = run.item->volume.fileList.data();
        for (std::size_t k = run.begin; k < run.end; ++k) {
          hits.push_back({run.item, files + (found[k] - run.first)});
        }
      }
      for (std::size_t k = 0; k < hits.size(); ++k) {
        if (k + kAhead < hits.size()) __builtin_prefetch(hits[k + kAhead].file);
        totalSize += hits[k].file->size;
      }
      break;
    }
  }
  const auto hitCount = static_cast<int64_t>(hits.size());
  if (!hits.empty()) ui.AppendRows(std::move(hits));
  // The dialog shows the lowered text next time, but only once a file was actually compared.
  if (!options.caseSensitive && examined) options.text.Assign(needle);
  presenter.HideBusy();

  if (hitCount > 0) {
    ui.ShowResultsWindow(SizeText(hitCount), SizeText(totalSize), SizeText(0));
  } else {
    ui.DestroyResultsWindow();
    ShowInformation(presenter, "no files found");
  }
}

}  // namespace torvik
