#pragma once

#include <memory>
#include <string>
#include <vector>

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

  // The program's arguments: a catalog file (by its "CaT " start or its .cat name) is opened,
  // the first of them only; every other path (disk images, folders of them) goes to one batch of
  // Read Images. Called once the window shows.
  void OpenArguments(const std::vector<std::string>& arguments);

 private:
  AppState state_;
  std::unique_ptr<FatServices> services_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<DocumentUi> documentUi_;
  std::unique_ptr<DialogContext> context_;
};

}  // namespace torvik
