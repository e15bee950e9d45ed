#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/app_state.h"

namespace torvik {

class FatServices;
class MainWindow;
class QtDocumentUi;
class SystemServices;
struct DialogContext;

// The whole running program, as main() builds it and as the tests and benchmarks build it: the
// run-wide state with its start values, the drives, the main window, and DispatchCommand, the one
// table through which every command of the menus, the toolbar, the popup menu and the window's
// close runs. Destroyed in the reverse order, so the catalog (which closes the files windows) goes
// last.
class Application {
 public:
  // drives: the system services that read and label diskettes; null for the real drives A: and
  // B: (the drive table). Not owned. Read Images always reads through the real drives.
  explicit Application(SystemServices* drives = nullptr);
  ~Application();

  AppState& state() { return state_; }
  MainWindow& window() { return *window_; }

  void DispatchCommand(int id);
  // The program's arguments: a catalog file (by its "CaT " start or its .cat name) is opened,
  // the first of them only; every other path (disk images, folders of them) goes to one batch of
  // Read Images. Called once the window shows.
  void OpenArguments(const std::vector<std::string>& arguments);
  // Exit has ended the message loop (the program ends once the current command has returned).
  bool quitPosted() const { return quitPosted_; }

 private:
  void ShowAbout();
  void Quit();

  AppState state_;
  std::unique_ptr<FatServices> ownDrives_;
  SystemServices* drives_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<QtDocumentUi> documentUi_;
  std::unique_ptr<DialogContext> context_;
  bool quitPosted_ = false;
};

}  // namespace torvik
