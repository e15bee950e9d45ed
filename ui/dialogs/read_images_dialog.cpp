/*
 * RunReadImages asks for paths and label policies in ReadImagesDialog, then runs ReadImages on the
 * UI thread with a BatchProgressWindow as its progress sink. From the Started, ImageStarted and
 * ImageDone calls the window repaints and pumps events at most every kRefreshMs, and that is the
 * only time Cancel can be clicked. Cancel sets a flag that the batch reads through
 * CancelRequested. After Finished, the same button becomes Close and the window shows the summary,
 * which can be copied.
 */
#include "ui/dialogs/read_images_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/dialogs/volume_dialogs.h"

namespace torvik {

namespace {

// How often the progress window is brought up to date while a batch runs: often enough to look
// alive and let Cancel through, seldom enough to cost the batch little. Each time, the main
// window's views paint the rows that came in, which costs more than the progress window.
constexpr qint64 kRefreshMs = 100;

// Both hooks start empty, so the real exec() loops run until a test sets them.
ReadImagesHooks& Hooks() {
  static ReadImagesHooks hooks;
  return hooks;
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The choices in the order of LabelPolicy.
void FillPolicies(QComboBox* box, LabelPolicy chosen) {
  box->addItem(QStringLiteral("ask each time"), static_cast<int>(LabelPolicy::kAsk));
  box->addItem(QStringLiteral("overwrite the catalog's volume"),
               static_cast<int>(LabelPolicy::kOverwrite));
  box->addItem(QStringLiteral("skip the image"), static_cast<int>(LabelPolicy::kSkip));
  box->addItem(QStringLiteral("use the image's file name"),
               static_cast<int>(LabelPolicy::kFileName));
  // findData looks the policy up by its enum value rather than by row, so the right entry is
  // chosen whatever the order of the rows.
  box->setCurrentIndex(box->findData(static_cast<int>(chosen)));
}

LabelPolicy PolicyOf(const QComboBox* box) {
  // The item data holds the LabelPolicy value that FillPolicies stored, so this cast reverses it.
  return static_cast<LabelPolicy>(box->currentData().toInt());
}

}  // namespace

// ---- Read Images ------------------------------------------------------------------------------

ReadImagesDialog::ReadImagesDialog(const std::vector<std::string>& paths, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Read Images"));
  setObjectName(QStringLiteral("ReadImages"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(
      QStringLiteral("Disk images and folders of them (searched with their subfolders):"), this));
  paths_ = new QListWidget(this);
  paths_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(paths_);

  auto* pathButtons = new QHBoxLayout();
  auto* addFiles = new QPushButton(QStringLiteral("Add &Files..."), this);
  auto* addFolder = new QPushButton(QStringLiteral("Add F&older..."), this);
  auto* remove = new QPushButton(QStringLiteral("&Remove"), this);
  pathButtons->addWidget(addFiles);
  pathButtons->addWidget(addFolder);
  pathButtons->addWidget(remove);
  pathButtons->addStretch();
  layout->addLayout(pathButtons);

  auto* form = new QFormLayout();
  conflicts_ = new QComboBox(this);
  // A freshly built BatchOptions supplies the starting choices, so the dialog opens on the batch's
  // own defaults.
  FillPolicies(conflicts_, BatchOptions{}.conflicts);
  unlabeled_ = new QComboBox(this);
  FillPolicies(unlabeled_, BatchOptions{}.unlabeled);
  form->addRow(QStringLiteral("Label already in the catalog:"), conflicts_);
  form->addRow(QStringLiteral("Image without a label:"), unlabeled_);
  layout->addLayout(form);
  write_ = new QCheckBox(QStringLiteral("Write labels into the images (AutoLabel, rename)"), this);
  write_->setChecked(BatchOptions{}.mayWrite);
  layout->addWidget(write_);

  auto* buttons = new QDialogButtonBox(this);
  read_ = buttons->addButton(QStringLiteral("Read"), QDialogButtonBox::AcceptRole);
  read_->setDefault(true);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(addFiles, &QPushButton::clicked, this, [this] {
    const QStringList chosen =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Add disk images"));
    std::vector<std::string> added;
    // Cancel in the file dialog gives an empty list, and AddPaths of nothing only rechecks the
    // Read button.
    for (const QString& p : chosen) added.push_back(p.toStdString());
    AddPaths(added);
  });
  connect(addFolder, &QPushButton::clicked, this, [this] {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Add a folder of disk images"));
    if (!folder.isEmpty()) AddPaths({folder.toStdString()});
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    // Deleting a QListWidgetItem also removes it from its list. The button is rechecked because
    // the list may now be empty.
    qDeleteAll(paths_->selectedItems());
    UpdateButtons();
  });
  AddPaths(paths);
  resize(560, 380);
}

void ReadImagesDialog::AddPaths(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    const QString text = FromUtf8(p);
    // An exact text match drops duplicates, so the same path given twice is read once. Differently
    // spelled paths to one file are not merged.
    if (paths_->findItems(text, Qt::MatchExactly).isEmpty()) paths_->addItem(text);
  }
  UpdateButtons();
}

// With Read disabled on an empty list, the dialog cannot be accepted through it. RunReadImages
// still returns early on empty Paths() for an ask hook that answers yes.
void ReadImagesDialog::UpdateButtons() { read_->setEnabled(paths_->count() > 0); }

std::vector<std::string> ReadImagesDialog::Paths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < paths_->count(); ++i) paths.push_back(paths_->item(i)->text().toStdString());
  return paths;
}

BatchOptions ReadImagesDialog::Options() const {
  BatchOptions options;
  options.conflicts = PolicyOf(conflicts_);
  options.unlabeled = PolicyOf(unlabeled_);
  options.mayWrite = write_->isChecked();
  return options;
}

// ---- progress window --------------------------------------------------------------------------

BatchProgressWindow::BatchProgressWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Reading Images"));
  setObjectName(QStringLiteral("ReadingImages"));
  auto* layout = new QVBoxLayout(this);
  count_ = new QLabel(this);
  current_ = new QLabel(this);
  current_->setTextFormat(Qt::PlainText);
  current_->setMinimumWidth(480);
  bar_ = new QProgressBar(this);
  summary_ = new QPlainTextEdit(this);
  summary_->setReadOnly(true);
  summary_->setLineWrapMode(QPlainTextEdit::NoWrap);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  summary_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  summary_->hide();
  layout->addWidget(count_);
  layout->addWidget(current_);
  layout->addWidget(bar_);
  layout->addWidget(summary_, 1);
  auto* buttons = new QHBoxLayout();
  copy_ = new QPushButton(QStringLiteral("&Copy summary"), this);
  copy_->hide();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(copy_);
  buttons->addStretch();
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Before Finished, a click only sets cancelled_, which the batch polls between images. It also
    // disables the button, so further clicks do nothing. After Finished, the button reads Close
    // and accepts.
    if (finished_) {
      accept();
      return;
    }
    cancelled_ = true;
    cancel_->setEnabled(false);
    current_->setText(QStringLiteral("stopping after this image..."));
  });
  connect(copy_, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(summary_->toPlainText()); });
  // Application modality blocks input to the other windows while Refresh pumps events during the
  // batch.
  setWindowModality(Qt::ApplicationModal);
  resize(620, 160);
}

void BatchProgressWindow::paintEvent(QPaintEvent* event) {
  // The count is exposed through paints(), so repaints during a batch can be observed.
  ++paints_;
  QDialog::paintEvent(event);
}

void BatchProgressWindow::closeEvent(QCloseEvent* event) {
  // Closing the frame while the batch runs asks it to stop, like Cancel; the window stays.
  if (!finished_) {
    cancel_->click();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void BatchProgressWindow::reject() {
  // A reject while the batch runs, Escape for example, goes through Cancel. It stops the batch
  // instead of closing the window the batch still reports to.
  if (!finished_) {
    cancel_->click();
    return;
  }
  QDialog::reject();
}

void BatchProgressWindow::GrowOnScreen(QSize size) {
  // The window was placed for its small progress size; the summary grows it about its centre,
  // and all of it stays on the screen it is on so that Close and Copy can be reached.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // A hidden window has no placement to keep, so a plain resize is enough.
  if (!isVisible() || screen == nullptr) {
    resize(size);
    return;
  }
  const QRect area = screen->availableGeometry();
  const QRect frame = frameGeometry();
  // The decoration is the title bar and borders: the frame size minus the client size. The screen
  // limits then apply to the whole window.
  const QSize decoration = frame.size() - geometry().size();
  size = size.boundedTo(area.size() - decoration);
  QRect grown(QPoint(0, 0), size + decoration);
  grown.moveCenter(frame.center());
  // Example: area left 0 and right 1919, grown width 900. Left is clamped into 0..1020, so the
  // right edge stays at or before 1919.
  grown.moveLeft(std::clamp(grown.left(), area.left(), area.right() + 1 - grown.width()));
  grown.moveTop(std::clamp(grown.top(), area.top(), area.bottom() + 1 - grown.height()));
  resize(size);
  move(grown.topLeft());
}

QString BatchProgressWindow::CountText() const { return count_->text(); }
QString BatchProgressWindow::CurrentText() const { return current_->text(); }
QString BatchProgressWindow::SummaryText() const { return summary_->toPlainText(); }

void BatchProgressWindow::Refresh(bool now) {
  // Unless now is set, a call within kRefreshMs of the last refresh returns at once. The first
  // call always passes, because a default QElapsedTimer is invalid.
  if (!now && sinceRefresh_.isValid() && sinceRefresh_.elapsed() < kRefreshMs) return;
  sinceRefresh_.restart();
  count_->setText(QStringLiteral("%1 / %2").arg(done_).arg(total_));
  if (!cancelled_ && !finished_) current_->setText(FromUtf8(currentName_));
  // A maximum of at least 1 keeps an empty batch out of a 0..0 range, which QProgressBar draws as
  // a busy indicator.
  bar_->setMaximum(static_cast<int>(std::max<std::size_t>(total_, 1)));
  bar_->setValue(static_cast<int>(done_));
  // The batch holds the thread: this is where the window paints and Cancel is clicked.
  repaint();
  QCoreApplication::processEvents();
}

void BatchProgressWindow::Started(std::size_t total) {
  total_ = total;
  done_ = 0;
  show();
  Refresh(true);
}

void BatchProgressWindow::ImageStarted(std::size_t, const std::string& name) {
  currentName_ = name;
  Refresh(false);
}

void BatchProgressWindow::ImageDone(std::size_t index, const ImageReport&) {
  // Indices count from 0, so after the image at index 4, done_ is 5.
  done_ = index + 1;
  Refresh(false);
}

void BatchProgressWindow::Finished(const BatchSummary& summary) {
  finished_ = true;
  // The final count is the number of images in the summary, so it matches what the summary lists.
  done_ = summary.images.size();
  setWindowTitle(QStringLiteral("Read Images"));
  current_->setText(summary.cancelled ? QStringLiteral("Cancelled.") : QStringLiteral("Done."));
  summary_->setPlainText(FromUtf8(summary.Text()));
  summary_->show();
  copy_->show();
  cancel_->setText(QStringLiteral("Close"));
  cancel_->setEnabled(true);
  cancel_->setDefault(true);
  // The window grows to at least 860 by 440 to make room for the summary. A window already larger
  // keeps its size.
  GrowOnScreen(QSize(std::max(width(), 860), std::max(height(), 440)));
  Refresh(true);
}

// ---- the command --------------------------------------------------------------------------------

void SetReadImagesHooksForTesting(ReadImagesHooks hooks) { Hooks() = std::move(hooks); }

void RunReadImages(DialogContext& context, FatServices& services,
                   const std::vector<std::string>& paths) {
  ReadImagesDialog ask(paths, context.owner);
  const bool read = Hooks().ask ? Hooks().ask(ask) : ask.exec() == QDialog::Accepted;
  if (!read || ask.Paths().empty()) return;
  const std::vector<std::string> chosen = ask.Paths();
  const BatchOptions options = ask.Options();

  BatchProgressWindow window(context.mainWindow != nullptr ? context.mainWindow : context.owner);
  QtVolumeExistsPrompt prompt(&window);
  BatchContext batch{context.catalog, context.autoLabel, context.autoTypeGroup,
                     services,        context.presenter, prompt};
  // The busy cursor covers the whole synchronous batch. It is restored before the summary waits
  // for the user.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  ReadImages(chosen, options, batch, window);
  QApplication::restoreOverrideCursor();
  if (context.readingDone) context.readingDone();
  if (Hooks().done) {
    Hooks().done(window);
  } else {
    // By now the window is shown and finished_ is set, so Close, Escape or the frame's close
    // button end this loop.
    window.exec();
  }
}

}  // namespace torvik
