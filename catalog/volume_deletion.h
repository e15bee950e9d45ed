#pragma once

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/presenter.h"

namespace torvik {

// Deletes every tagged volume whose label equals one of `selectedLabels` (each cut to 11 bytes),
// under the BusyBox "Delete is in progress.", then refreshes the whole status panel and redraws
// the view. Labels are matched by text, so two tagged volumes of one label go or stay together.
// All of them go in one change of the catalog, however many there are.
void DeleteSelectedVolumes(Catalog& catalog, Presenter& presenter,
                           const std::vector<std::string>& selectedLabels);
// The same with every entry selected: every tagged volume goes, no label compared.
void DeleteTaggedVolumes(Catalog& catalog, Presenter& presenter);

}  // namespace torvik
