#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/read_images.h"
#include "ui/dialogs/dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace torvik {

// The batch's own dialog "Read Images": the files and folders to read, what to do with a label
// the catalog holds and with an image without a label, and whether labels may be written into
// the images (off at first). Read starts the batch.
class ReadImagesDialog : public QDialog {
 public:
  ReadImagesDialog(const std::vector<std::string>& paths, QWidget* parent = nullptr);

  std::vector<std::string> Paths() const;
  BatchOptions Options() const;

  // Tests and the screenshot tool work these directly.
  QListWidget* pathList() const { return paths_; }
  QComboBox* conflictsBox() const { return conflicts_; }
  QComboBox* unlabeledBox() const { return unlabeled_; }
  QCheckBox* writeBox() const { return write_; }
  QPushButton* readButton() const { return read_; }
  void AddPaths(const std::vector<std::string>& paths);

 private:
  void UpdateButtons();

  QListWidget* paths_;
  QComboBox* conflicts_;
  QComboBox* unlabeled_;
  QCheckBox* write_;
  QPushButton* read_;
};

// The progress window of a batch: done / total, the image being read, Cancel (which stops after
// that image), and at the end the summary, which the user can select and copy. The batch runs on
// the UI thread; the window keeps itself painted (and Cancel clickable) from the progress calls.
class BatchProgressWindow : public QDialog, public BatchProgress {
 public:
  explicit BatchProgressWindow(QWidget* parent = nullptr);

  void Started(std::size_t total) override;
  void ImageStarted(std::size_t index, const std::string& name) override;
  void ImageDone(std::size_t index, const ImageReport& report) override;
  bool CancelRequested() override { return cancelled_; }
  void Finished(const BatchSummary& summary) override;

  QString CountText() const;
  QString CurrentText() const;
  QString SummaryText() const;
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* copyButton() const { return copy_; }
  int paints() const { return paints_; }
  bool finished() const { return finished_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Refresh(bool now);
  void GrowOnScreen(QSize size);

  QLabel* count_;
  QLabel* current_;
  QProgressBar* bar_;
  QPlainTextEdit* summary_;
  QPushButton* cancel_;
  QPushButton* copy_;
  QElapsedTimer sinceRefresh_;
  std::size_t total_ = 0;
  std::size_t done_ = 0;
  std::string currentName_;
  bool cancelled_ = false;
  bool finished_ = false;
  int paints_ = 0;
};

// Edit -> Read Images... (and files dropped on the main window, and image paths on the command
// line): the Read Images dialog with `paths` filled in, then the batch in its progress window,
// which stays open with the summary until the user closes it.
void RunReadImages(DialogContext& context, FatServices& services,
                   const std::vector<std::string>& paths);

// Tests and the screenshot tool replace the two modal loops: the first gets the Read Images
// dialog and returns whether to read, the second the progress window once the batch is over.
struct ReadImagesHooks {
  std::function<bool(ReadImagesDialog&)> ask;
  std::function<void(BatchProgressWindow&)> done;
};
void SetReadImagesHooksForTesting(ReadImagesHooks hooks);

}  // namespace torvik
