#pragma once

#include <string_view>

#include "catalog/presenter.h"

namespace torvik::testing {

// Shows nothing and answers every message box with OK: for runs that measure or fuzz the
// logic behind the user interface.
class SilentPresenter : public Presenter {
 public:
  int ShowMessage(std::string_view, std::string_view, MessageStyle) override { return kMbidOk; }
  void ShowBusy(std::string_view) override {}
  void HideBusy() override {}
  void Beep() override {}
};

}  // namespace torvik::testing
