#pragma once

#include <string_view>

#include "storage/catalog_file.h"

namespace torvik::bench {

// A load's progress that nobody watches: the reference loads take the catalog without a view.
class QuietProgress : public ReadProgress {
 public:
  void Accepted() override {}
  void VolumeRead(std::string_view) override {}
  void Warning(std::string_view) override {}
  void Done() override {}
};

}  // namespace torvik::bench
