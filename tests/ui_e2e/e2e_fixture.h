#pragma once

#include <gtest/gtest.h>

#include "tests/support/qt_app.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/dialog_template.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/document_ui.h"
#include "ui/files_window.h"
#include "ui/item_views.h"
#include "ui/main_dialog.h"
#include "ui/main_window.h"
#include "ui/volume_container.h"
#include "ui/volume_model.h"

namespace torvik::e2e {

using torvik::testing::EnsureApplication;
using torvik::testing::ProcessEvents;

// Runs a shell command; its output goes to the test log only when it fails.
inline bool Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  if (status != 0) ADD_FAILURE() << command << " failed:\n" << output;
  return status == 0;
}

inline std::string Capture(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file to put on a diskette image: its path on the diskette ("DOCS/NOTES.TXT") and content.
struct DiskFile {
  std::string path;
  std::string content;
};

// The program as main() builds it, with drive A: mapped to images made in a temporary folder,
// every message box, modal dialog and file dialog answered by a script the test queues.
class E2eTest : public ::testing::Test {
 protected:
  struct Shown {
    std::string text;
    std::string title;
    MessageStyle style;
  };
  struct Script {
    int templateId;
    std::function<int(TemplateDialog&)> run;
  };
  struct FileAnswer {
    FileDialogKind kind;
    std::optional<std::string> path;
  };

  E2eTest() {
    EnsureApplication();
    char folder[] = "/tmp/torvik_e2e_XXXXXX";
    const char* made = mkdtemp(folder);
    dir_ = made != nullptr ? made : "/tmp";
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    // mkfs.fat, fatlabel and fsck.fat live in sbin, which a user's PATH may lack.
    const char* path = std::getenv("PATH");
    setenv("PATH",
           (std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin").c_str(), 1);
    // No real floppy drive is ever touched: B: is an image that does not exist (an empty drive).
    setenv("TORVIK_DRIVE_A", (dir_ / "no-diskette.img").c_str(), 1);
    setenv("TORVIK_DRIVE_B", (dir_ / "no-diskette.img").c_str(), 1);
    SetDialogExecHookForTesting([this](TemplateDialog& dialog) { return RunScript(dialog); });
    SetFileDialogHookForTesting([this](FileDialogKind kind, std::string_view pattern) {
      return AnswerFileDialog(kind, pattern);
    });
    app_ = std::make_unique<Application>();
    window().presenter().SetAnswerer([this](const MessageRequest& r) {
      shown.push_back({r.text.toStdString(), r.title.toStdString(), r.style});
      if (answers.empty()) return static_cast<int>(kMbidOk);
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
    window().resize(900, 600);
    window().show();
    ProcessEvents();
  }

  ~E2eTest() override {
    EXPECT_TRUE(scripts_.empty()) << scripts_.size() << " dialog(s) expected but never shown";
    EXPECT_TRUE(fileAnswers_.empty()) << "file dialog answer(s) left over";
    app_.reset();
    ProcessEvents();
    SetDialogExecHookForTesting({});
    SetFileDialogHookForTesting({});
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  Application& app() { return *app_; }
  MainWindow& window() { return app_->window(); }
  Catalog& catalog() { return app_->state().catalog; }
  MainDialog& mainDialog() { return *window().mainDialog(); }
  VolumeContainer& container() { return *mainDialog().container(); }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  // ---- diskettes ----

  // A 1.44M FAT12 image with the label and files, made with mkfs.fat, mmd and mcopy.
  std::string MakeImage(const std::string& name, const std::string& label,
                        const std::vector<DiskFile>& files) {
    const std::string img = Path(name).string();
    Shell("mkfs.fat -C -n " + Quote(label) + " " + Quote(img) + " 1440");
    std::vector<std::string> dirs;
    for (const DiskFile& f : files) {
      const auto slash = f.path.rfind('/');
      if (slash != std::string::npos) {
        const std::string d = f.path.substr(0, slash);
        if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) {
          dirs.push_back(d);
          Shell("mmd -i " + Quote(img) + " ::/" + d);
        }
      }
      AddFile(img, f);
    }
    return img;
  }
  // Copies a file onto an image (into a directory that exists there).
  void AddFile(const std::string& image, const DiskFile& file) {
    const std::filesystem::path host = Path("host.tmp");
    std::ofstream(host, std::ios::binary) << file.content;
    Shell("mcopy -i " + Quote(image) + " " + Quote(host.string()) + " ::/" + file.path);
  }
  // The diskette in drive A:.
  void InsertDiskA(const std::string& image) { setenv("TORVIK_DRIVE_A", image.c_str(), 1); }
  // The label as dosfstools reads it from the image.
  std::string FatLabel(const std::string& image) {
    std::string label = Capture("fatlabel " + Quote(image));
    while (!label.empty() && (label.back() == '\n' || label.back() == ' ')) label.pop_back();
    return label;
  }

  // ---- scripted dialogs ----

  // The next modal dialog must be templateId; run works its controls and returns its result.
  void Expect(int templateId, std::function<int(TemplateDialog&)> run) {
    scripts_.push_back({templateId, std::move(run)});
  }
  void ExpectFileDialog(FileDialogKind kind, std::optional<std::string> path) {
    fileAnswers_.push_back({kind, std::move(path)});
  }
  static void Click(QWidget* dialog, int id) {
    auto* button = Control<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    button->click();
  }
  static void Type(QWidget* dialog, int id, const QString& text) {
    auto* edit = Control<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr) << "no entry field " << id;
    edit->setFocus();
    edit->setText(text);
  }

  // New Disk from the toolbar; each image is put into drive A: in turn and read with the A:
  // button, then the dialog is left with Cancel.
  void ReadDisks(const std::vector<std::string>& images) {
    Expect(2450, [this, images](TemplateDialog& d) {
      for (const std::string& image : images) {
        InsertDiskA(image);
        Click(&d, 2451);
      }
      Click(&d, 2);
      return d.result();
    });
    ClickToolbar(kCmdNewDisk);
  }

  // ---- the main window as a user sees it ----

  void ClickToolbar(int id) { Click(&mainDialog(), id); }
  // Chooses the menu item: the action of menu 1 with that id.
  void ChooseMenu(int id) {
    auto* action = window().menuBar()->findChild<QAction*>(QString::number(id));
    ASSERT_NE(action, nullptr) << "no menu item " << id;
    action->trigger();
  }
  std::string Status(int id) {
    auto* label = Control<QLabel>(&mainDialog(), id);
    return label != nullptr ? label->text().trimmed().toStdString() : "<none>";
  }
  std::string Title() { return window().windowTitle().toStdString(); }

  // The shown rows of the volume view, one column.
  std::vector<std::string> Rows(int column = kColVolume) {
    std::vector<std::string> rows;
    QAbstractItemModel* m = container().proxy();
    for (int r = 0; r < m->rowCount(); ++r) {
      rows.push_back(m->index(r, column).data().toString().toStdString());
    }
    return rows;
  }
  QModelIndex RowOf(const std::string& label, int column = kColVolume) {
    QAbstractItemModel* m = container().proxy();
    for (int r = 0; r < m->rowCount(); ++r) {
      if (m->index(r, kColVolume).data().toString().toStdString() == label) {
        return m->index(r, column);
      }
    }
    ADD_FAILURE() << "no row " << label;
    return {};
  }
  // A click with Ctrl on a row: tags it beside the others.
  void TagRow(const std::string& label) {
    container().selectionModel()->select(RowOf(label),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ProcessEvents();
  }
  void MakeCurrent(const std::string& label) {
    container().selectionModel()->setCurrentIndex(RowOf(label), QItemSelectionModel::NoUpdate);
    ProcessEvents();
  }

  // Edits a cell in place in whichever pane of a split details view shows its column: opens the
  // editor, types the text and presses Enter.
  static void EditInPlace(SplitDetailsView* view, const QModelIndex& index, const QString& text) {
    ASSERT_TRUE(index.isValid());
    QAbstractItemView* pane =
        view->left()->isColumnHidden(index.column()) ? view->right() : view->left();
    pane->setCurrentIndex(index);
    pane->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(pane->indexWidget(index));
    ASSERT_NE(editor, nullptr) << "no editor opened";
    editor->selectAll();
    editor->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // Enter commits through a queued call, and what the commit queues in turn (the end of a label
    // edit) needs one more pass.
    ProcessEvents();
    ProcessEvents();
  }

  // The volume's files window (opened with Files on the current volume) and one of its columns.
  FilesWindow* OpenFiles(const std::string& label) {
    MakeCurrent(label);
    ClickToolbar(kCmdFiles);
    ProcessEvents();
    for (const auto& item : catalog().items()) {
      if (item->volume.label.view() == label) return FilesWindow::Of(*item);
    }
    return nullptr;
  }
  static std::vector<std::string> Column(FilesWindow* w, int column) {
    std::vector<std::string> out;
    if (w == nullptr) return out;
    for (int r = 0; r < w->model()->rowCount(); ++r) {
      out.push_back(w->model()->index(r, column).data().toString().toStdString());
    }
    return out;
  }
  static int RowOfFile(FilesWindow* w, const std::string& name) {
    const auto names = Column(w, kFileColName);
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
  }

  std::vector<Shown> shown;
  std::deque<int> answers;

 private:
  int RunScript(TemplateDialog& dialog) {
    if (scripts_.empty()) {
      ADD_FAILURE() << "unexpected dialog " << dialog.templateId();
      return TemplateDialog::kDidCancel;
    }
    Script script = std::move(scripts_.front());
    scripts_.pop_front();
    EXPECT_EQ(dialog.templateId(), script.templateId);
    dialog.show();
    ProcessEvents();
    return script.run(dialog);
  }

  std::optional<std::string> AnswerFileDialog(FileDialogKind kind, std::string_view) {
    if (fileAnswers_.empty()) {
      ADD_FAILURE() << "unexpected file dialog";
      return std::nullopt;
    }
    FileAnswer answer = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
    EXPECT_EQ(kind, answer.kind);
    return answer.path;
  }

  std::filesystem::path dir_;
  std::unique_ptr<Application> app_;
  std::deque<Script> scripts_;
  std::deque<FileAnswer> fileAnswers_;
};

}  // namespace torvik::e2e
