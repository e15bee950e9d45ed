#include "catalog/volume_deletion.h"

#include <string_view>
#include <unordered_set>

namespace torvik {

void DeleteSelectedVolumes(Catalog& catalog, Presenter& presenter,
                           const std::vector<std::string>& selectedLabels) {
  presenter.ShowBusy("Delete is in progress.");
  // A list entry holds at most 11 characters of its label; an entry matches every tagged volume
  // of that text, wherever it stands in the list.
  std::unordered_set<std::string_view> selected;
  selected.reserve(selectedLabels.size());
  for (const std::string& entry : selectedLabels) {
    selected.insert(std::string_view(entry).substr(0, 11));
  }
  catalog.RemoveItems([&selected](const CatalogItem& item) {
    return item.tagged && selected.count(item.volume.label.view()) != 0;
  });
  presenter.HideBusy();
  catalog.RefreshStatus(false);
  catalog.NotifyRepaint();
}

}  // namespace torvik
