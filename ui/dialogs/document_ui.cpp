#include "ui/dialogs/document_ui.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QWidget>
#include <utility>

namespace torvik {

namespace {

FileDialogHook& Hook() {
  static FileDialogHook hook;
  return hook;
}

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void SetFileDialogHookForTesting(FileDialogHook hook) { Hook() = std::move(hook); }

std::optional<std::string> AskForFile(QWidget* owner, FileDialogKind kind, std::string_view pattern,
                                      std::string_view title) {
  if (Hook()) return Hook()(kind, pattern);
  QFileDialog dialog(owner);
  if (!title.empty()) dialog.setWindowTitle(Utf8(title));
  dialog.setDirectory(QDir::current());
  // The pattern is the dialog's starting file name: it lists the files that match it.
  const QString filter = Utf8(pattern);
  if (!filter.isEmpty() && filter != QStringLiteral("*")) dialog.setNameFilter(filter);
  if (kind == FileDialogKind::kOpen) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Choosing an existing name is the answer: the save replaces it without a second question.
    // Nothing is lost on a failed save, since the writer renames a finished temporary file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
  return QFile::encodeName(path).toStdString();
}

QtDocumentUi::QtDocumentUi(QWidget* owner, QWidget* frame, std::function<void()> quit)
    : owner_(owner), frame_(frame), quit_(std::move(quit)) {}

std::optional<std::string> QtDocumentUi::ChooseOpenFile(std::string_view pattern,
                                                        std::string_view title) {
  return AskForFile(owner_, FileDialogKind::kOpen, pattern, title);
}

std::optional<std::string> QtDocumentUi::ChooseSaveFile(std::string_view pattern,
                                                        std::string_view title) {
  return AskForFile(owner_, FileDialogKind::kSave, pattern, title);
}

void QtDocumentUi::SetWindowTitle(std::string_view title) {
  // The title carries a file name, which is in the file system's encoding.
  if (frame_ != nullptr) {
    frame_->setWindowTitle(
        QFile::decodeName(QByteArray(title.data(), static_cast<qsizetype>(title.size()))));
  }
}

void QtDocumentUi::PostQuit() {
  if (quit_) quit_();
}

}  // namespace torvik
