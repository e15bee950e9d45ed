#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/document_commands.h"

class QWidget;

namespace torvik {

enum class FileDialogKind { kOpen, kSave };

// Answers a file dialog in place of the real one: the chosen full path, or nothing for Cancel.
using FileDialogHook =
    std::function<std::optional<std::string>(FileDialogKind kind, std::string_view pattern)>;
// Tests answer every file dialog through the hook; an empty hook brings the real dialogs back.
void SetFileDialogHookForTesting(FileDialogHook hook);

// The standard file dialog, modal for owner, starting in the current directory with the
// pattern's files listed. The path comes back in the file system's own encoding.
std::optional<std::string> AskForFile(QWidget* owner, FileDialogKind kind, std::string_view pattern,
                                      std::string_view title);

// The document commands' window services: the file dialogs above, the main frame's title, and
// the end of the message loop, which the shell that owns the loop passes in.
class QtDocumentUi : public DocumentUi {
 public:
  QtDocumentUi(QWidget* owner, QWidget* frame, std::function<void()> quit);

  std::optional<std::string> ChooseOpenFile(std::string_view pattern,
                                            std::string_view title) override;
  std::optional<std::string> ChooseSaveFile(std::string_view pattern,
                                            std::string_view title) override;
  void SetWindowTitle(std::string_view title) override;
  void PostQuit() override;

 private:
  QWidget* owner_;  // owner of the file dialogs: the MainDialog
  QWidget* frame_;  // the MainWindow whose title the commands set
  std::function<void()> quit_;
};

}  // namespace torvik
