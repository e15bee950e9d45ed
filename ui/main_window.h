#pragma once

#include <QMainWindow>
#include <string>
#include <vector>

#include "ui/app_state.h"
#include "ui/commands.h"
#include "ui/files_window.h"
#include "ui/qt_presenter.h"

class QMimeData;

namespace torvik {

class MainDialog;
class SystemServices;
class TemplateDialog;

inline constexpr char kTagAllText[] = "selecting all entrys";
inline constexpr char kUntagAllText[] = "deselecting all entrys";

// The main client of the main window (class "Hauptfenster"): it holds the main dialog and keeps
// it stretched over itself, one size step beyond each edge.
class MainClient : public QWidget {
  Q_OBJECT
 public:
  explicit MainClient(QWidget* parent = nullptr);
  void SetDialog(MainDialog* dialog) { dialog_ = dialog; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  MainDialog* dialog_ = nullptr;
};

// The main window "Torvik" with menu 1. Every command of the menus, the toolbar and the popup
// menu, and the window's close (which is Exit), goes out as commandIssued to the program's one
// command table (Application::DispatchCommand). The window itself never ends the program.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // services may be null (no drives: label edits cannot be written).
  MainWindow(AppState& state, SystemServices* services, QWidget* parent = nullptr);
  ~MainWindow() override;

  AppState& state() { return state_; }
  Catalog& catalog() { return state_.catalog; }
  QtPresenter& presenter() { return presenter_; }
  MainDialog* mainDialog() const { return dialog_; }
  MainClient* client() const { return client_; }
  FindResultsWindows& findResults() { return findResults_; }

  // The local paths of a drop's URLs; empty when there is none.
  static std::vector<std::string> DroppedPaths(const QMimeData& data);

  // The shell's own commands, run by the command table.
  void TagAll(bool tag);
  void ToggleAutoTypeGroup();
  // The About box (2150), owned by the main client, built but not run; the caller owns it.
  TemplateDialog* BuildAboutBox();

 signals:
  // Every command of the menus, the toolbar and the popup menu, and the window's close.
  void commandIssued(int id);
  // Files and folders dropped on the window, once the drop has ended.
  void filesDropped(const std::vector<std::string>& paths);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Issue(int id);

  AppState& state_;
  QtPresenter presenter_;
  MainClient* client_;
  MainDialog* dialog_;
  FindResultsWindows findResults_;
};

}  // namespace torvik
