#pragma once

#include "acquisition/volume_label.h"
#include "catalog/catalog.h"
#include "catalog/disk_filter.h"
#include "catalog/file_search.h"

namespace torvik {

// The run-wide state, alive from start to exit, with the values every run starts from: an empty,
// untitled catalog (its VolumeOrder with no key, not reversed), Find over all volumes in the
// Filename field, AutoLabel "VELKOR" with 3 digits from 0 by 1 and switched off, no filter, and
// AutoTypeGroup off. Nothing of it is kept between runs.
struct AppState {
  Catalog catalog;
  FindOptions findOptions;
  FilterCriteria filterCriteria;
  AutoLabelSettings autoLabel;
  bool autoTypeGroup = false;
};

}  // namespace torvik
