#pragma once

#include <memory>

#include "ui/app_state.h"

namespace torvik {

class DocumentUi;
class FatServices;
class MainWindow;
struct DialogContext;

// The whole running program: the run-wide state with its start values, the drives, the main
// window, and the dialogs of the catalog and volume commands hooked into DispatchCommand.
// Destroyed in the reverse order, so the catalog (which closes the files windows) goes last.
class Application {
 public:
  Application();
  ~Application();

  AppState& state() { return state_; }
  MainWindow& window() { return *window_; }
  FatServices& services() { return *services_; }

 private:
  AppState state_;
  std::unique_ptr<FatServices> services_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<DocumentUi> documentUi_;
  std::unique_ptr<DialogContext> context_;
};

}  // namespace torvik
