// Any bytes as a catalog file: the reader must load what it can, keep every invariant of the
// catalog, write back a file that reads again to the same catalog, and ask the user to dismiss
// a handful of warnings at most, however damaged the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "storage/catalog_file.h"

namespace {

class Quiet : public torvik::ReadProgress {
 public:
  void Accepted() override { accepted = true; }
  void VolumeRead(std::string_view /*label*/) override {}
  void Warning(std::string_view /*text*/) override { ++warnings; }
  void Done() override { done = true; }
  bool accepted = false;
  bool done = false;
  int warnings = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torvik;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Catalog catalog;
  Quiet progress;
  const FileResult result = ReadCatalogData(catalog, bytes, "fuzz.cat", progress);
  if (!result) {
    Check(!progress.accepted && catalog.size() == 0);
    return 0;
  }
  Check(progress.accepted && progress.done);
  // Five volumes told one by one, the rest in one box, and the check of the volume count.
  Check(progress.warnings <= 7);

  int64_t files = 0;
  for (const auto& item : catalog.items()) {
    const VolumeEntry& v = item->volume;
    Check(!v.fileList.empty() && v.files == v.fileList.size());
    Check(!item->tagged && !item->hidden);
    files += v.files;
  }
  Check(catalog.stats().disksAll == static_cast<int64_t>(catalog.size()));
  Check(catalog.stats().filesAll == files);
  for (std::size_t i = 0; i + 1 < catalog.size(); ++i) {
    Check(CompareVolumes(catalog.order(), catalog.item(i).volume, catalog.item(i + 1).volume) <= 0);
  }

  // What was loaded survives a save and a load. The header's closing white-space skip takes the
  // leading blanks of the first label, the one thing the format cannot carry back.
  const std::string written = CatalogFileBytes(catalog);
  Catalog again;
  Quiet second;
  Check(ReadCatalogData(again, written, "fuzz.cat", second).ok());
  Check(again.stats() == catalog.stats());
  const std::string_view first = catalog.size() > 0 ? catalog.item(0).volume.label.view() : "";
  const bool blankFirst =
      !first.empty() && std::string_view(" \t\n\v\f\r").find(first[0]) != std::string_view::npos;
  if (!blankFirst) Check(CatalogFileBytes(again) == written);
  return 0;
}
