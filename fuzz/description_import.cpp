// The description import over arbitrary bytes, into a small catalog with tagged and untagged
// volumes whose files have names the seeds use, some with descriptions already.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/presenter.h"
#include "storage/description_io.h"

namespace {

class QuietPresenter : public torvik::Presenter {
 public:
  // Every message is answered with OK, so the import never waits for a choice.
  int ShowMessage(std::string_view, std::string_view, torvik::MessageStyle) override {
    return torvik::kMbidOk;
  }
  void ShowBusy(std::string_view text) override {
    // Each busy notice from the import has to carry a text.
    if (text.empty()) std::abort();
  }
  void HideBusy() override {}
  void Beep() override {}
};

void AddVolume(torvik::Catalog& catalog, const char* label, bool tagged,
               std::initializer_list<std::pair<const char*, const char*>> files) {
  torvik::VolumeEntry v;
  v.label.Assign(label);
  for (const auto& [name, description] : files) {
    torvik::FileEntry f;
    f.name.Assign(name);
    f.description.Assign(description);
    v.fileList.push_back(f);
  }
  // The file count is kept equal to the list, as the catalog's statistics expect.
  v.files = static_cast<uint32_t>(v.fileList.size());
  torvik::CatalogItem& item = catalog.AppendItem(std::move(v));
  if (tagged) catalog.SelectionChanged(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  torvik::Catalog catalog;
  // Names in different case, an 8.3 name, a one-letter name, and one file whose description "kept"
  // is already set.
  AddVolume(catalog, "ONE", true,
            {{"README.TXT", ""}, {"GAME.EXE", "kept"}, {"ABCDEFGH.TXT", ""}, {"A", ""}});
  AddVolume(catalog, "TWO", true, {{"readme.txt", ""}, {"B", ""}});
  AddVolume(catalog, "THREE", false, {{"README.TXT", ""}});
  QuietPresenter presenter;
  const int64_t count = torvik::ImportDescriptionData(
      catalog, std::string_view(reinterpret_cast<const char*>(data), size), &presenter);
  // The returned count may not be negative, and a non-zero count must go with a modified catalog
  // and zero with an unmodified one.
  if (count < 0 || (count > 0) != catalog.IsModified()) std::abort();
  for (const auto& item : catalog.items()) {
    for (const auto& f : item->volume.fileList) {
      // No imported description may exceed 50 bytes.
      if (f.description.size() > 50) std::abort();
    }
  }
  // The untagged volume is never touched.
  if (!catalog.item(2).volume.fileList[0].description.empty()) std::abort();
  return 0;
}
