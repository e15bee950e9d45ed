#include "catalog/volume_deletion.h"

#include <functional>
#include <string_view>
#include <unordered_set>

namespace torvik {

namespace {

void DeleteUnderBusyBox(Catalog& catalog, Presenter& presenter,
                        const std::function<bool(const CatalogItem&)>& doomed) {
  presenter.ShowBusy("Delete is in progress.");
  catalog.RemoveItems(doomed);
  presenter.HideBusy();
  catalog.RefreshStatus(false);
  catalog.NotifyRepaint();
}

}  // namespace

void DeleteSelectedVolumes(Catalog& catalog, Presenter& presenter,
                           const std::vector<std::string>& selectedLabels) {
  // A list entry holds at most 11 characters of its label; an entry matches every tagged volume
  // of that text, wherever it stands in the list.
  std::unordered_set<std::string_view> selected;
  selected.reserve(selectedLabels.size());
  for (const std::string& entry : selectedLabels) {
    selected.insert(std::string_view(entry).substr(0, 11));
  }
  DeleteUnderBusyBox(catalog, presenter, [&selected](const CatalogItem& item) {
    return item.tagged && selected.count(item.volume.label.view()) != 0;
  });
}

void DeleteTaggedVolumes(Catalog& catalog, Presenter& presenter) {
  DeleteUnderBusyBox(catalog, presenter, [](const CatalogItem& item) { return item.tagged; });
}

}  // namespace torvik
