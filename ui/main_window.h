#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/document_commands.h"
#include "ui/app_state.h"
#include "ui/files_window.h"
#include "ui/qt_presenter.h"

class QMimeData;

namespace torvik {

class MainDialog;
class SystemServices;

// Command ids of menus 1 and 1200 and the toolbar that the shell itself knows.
enum Command : int {
  kCmdNew = 2002,
  kCmdOpen = 2003,
  kCmdSave = 2004,
  kCmdPrint = 2005,
  kCmdExit = 2006,
  kCmdNewDisk = 2007,
  kCmdDelete = 2008,
  kCmdFilter = 2009,
  kCmdFiles = 2010,
  kCmdFind = 2011,
  kCmdTagAll = 2012,
  kCmdUntagAll = 2013,
  kCmdSaveAs = 2014,
  kCmdReadImages = 2016,
  kCmdImport = 1102,
  kCmdExport = 1103,
  kCmdAutoTypeGroup = 1301,
  kCmdHelpIndex = 1900,
  kCmdHelpGeneral = 1901,
  kCmdHelpUsing = 1902,
  kCmdHelpKeys = 1903,
  kCmdProductInfo = 1904,
};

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

// The main window "Torvik" with menu 1, and DispatchCommand, the one table every command of the
// menus and the toolbar goes through. Closing the window runs Exit, which may keep it open.
class MainWindow : public QMainWindow, public DocumentUi {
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

  void DispatchCommand(int id);

  // The commands that open the dialogs of the catalog and volume commands (2007 Read Disk, 2008
  // Delete, 2009 Disk-Filter, 2011 Find) are installed here by whoever builds those dialogs; any
  // other id may be overridden the same way. A command without a handler does nothing.
  using CommandHandler = std::function<void()>;
  void SetCommandHandler(int id, CommandHandler handler);
  bool HasCommandHandler(int id) const { return handlers_.count(id) != 0; }

  // The About box (2150), built but not run; the caller owns it.
  QDialog* BuildAboutBox();

  // DocumentUi.
  std::optional<std::string> ChooseOpenFile(std::string_view pattern,
                                            std::string_view title) override;
  std::optional<std::string> ChooseSaveFile(std::string_view pattern,
                                            std::string_view title) override;
  void SetWindowTitle(std::string_view title) override;
  void PostQuit() override;
  bool quitPosted() const { return quitPosted_; }

  // Tests script the file dialogs: (save?, pattern, title) -> the chosen path or nothing.
  using FileChooser =
      std::function<std::optional<std::string>(bool save, std::string_view, std::string_view)>;
  void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
  // The document commands talk to this one instead of the window's own file dialogs (null: the
  // window's own). Not owned.
  void SetDocumentUi(DocumentUi* ui) { documentUi_ = ui; }
  // Files and folders dropped on the window go here, after the drop has ended (null: drops are
  // refused).
  using DropHandler = std::function<void(const std::vector<std::string>& paths)>;
  void SetDropHandler(DropHandler handler) { dropHandler_ = std::move(handler); }
  // The local paths of a drop's URLs; empty when there is none.
  static std::vector<std::string> DroppedPaths(const QMimeData& data);

  // Tests and the screenshot tool replace the About box's modal loop.
  void SetAboutRunner(std::function<void(QDialog&)> runner) { aboutRunner_ = std::move(runner); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void TagAll(bool tag);
  void ToggleAutoTypeGroup();
  void ShowAbout();
  DocumentUi& DocUi() { return documentUi_ != nullptr ? *documentUi_ : *this; }
  DocumentContext Doc() { return {state_.catalog, presenter_, DocUi()}; }
  std::optional<std::string> ChooseFile(bool save, std::string_view pattern,
                                        std::string_view title);

  AppState& state_;
  SystemServices* services_;
  QtPresenter presenter_;
  MainClient* client_;
  MainDialog* dialog_;
  FindResultsWindows findResults_;
  std::map<int, CommandHandler> handlers_;
  FileChooser fileChooser_;
  DocumentUi* documentUi_ = nullptr;
  std::function<void(QDialog&)> aboutRunner_;
  DropHandler dropHandler_;
  bool quitPosted_ = false;
};

}  // namespace torvik
