#include "ui/print/print_preview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <optional>
#include <string>

#include "storage/document_commands.h"
#include "storage/replacing_file.h"
#include "ui/codepage.h"

namespace torvik {
namespace {

std::function<void(PrintPreview&)>& PreviewHook() {
  static std::function<void(PrintPreview&)> hook;
  return hook;
}

// What the PDF writer writes, handed on to the file writer's sink in blocks of 64 KiB: the PDF
// engine writes many small pieces and only ever appends.
class SinkDevice : public QIODevice {
 public:
  explicit SinkDevice(const ByteSink& sink) : sink_(sink) {
    buffer_.reserve(kBlock);
    open(QIODevice::WriteOnly);
  }
  bool isSequential() const override { return true; }
  // Hands on what is still buffered; false when the sink refused anything so far.
  bool Finish() { return Flush(); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    buffer_.append(data, static_cast<std::size_t>(size));
    if (buffer_.size() >= kBlock && !Flush()) return -1;
    return size;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  bool Flush() {
    if (!failed_ && !buffer_.empty()) failed_ = !sink_(buffer_);
    buffer_.clear();
    return !failed_;
  }
  const ByteSink& sink_;
  std::string buffer_;
  bool failed_ = false;
};

CatalogDate Today() {
  const QDate today = QDate::currentDate();
  return CatalogDate{static_cast<uint8_t>(today.day()), static_cast<uint8_t>(today.month()),
                     static_cast<uint16_t>(today.year())};
}

// Work in slices. Nothing is handed to the event loop during the first 50 ms, so a short job runs
// straight through; after that a modal progress box comes up (keeping every other window still,
// so nothing can change under the pages) and events are handled whenever a slice of 40 ms has
// passed: after a page, or while the pages are laid out.
class ProgressPump {
 public:
  ProgressPump(QWidget* owner, QString what) : owner_(owner), what_(std::move(what)) {
    clock_.start();
  }

  // After each page; false once the user has cancelled.
  bool Step(int done, int total) {
    done_ = done;
    total_ = total;
    return Tick();
  }

  // Between steps of work that has no pages to count yet.
  bool Tick() {
    const qint64 now = clock_.elapsed();
    if (now - lastTurn_ < kSliceMs || cancelled_) return !cancelled_;
    if (box_ == nullptr) {
      if (now < kQuietMs) return true;
      box_ = std::make_unique<QProgressDialog>(what_, QStringLiteral("Cancel"), 0, 0, owner_);
      box_->setWindowTitle(QStringLiteral("Please wait..."));
      box_->setWindowModality(Qt::ApplicationModal);
      box_->setMinimumDuration(0);
      box_->setAutoClose(false);
      box_->setAutoReset(false);
      // Sized for its longest text and put over the middle of its owner, so that it neither
      // grows as the numbers do nor is left where the window manager happens to put it.
      box_->setLabelText(Label(std::max(total_, 1), std::max(total_, 1)));
      box_->adjustSize();
      if (owner_ != nullptr) {
        const QRect frame = owner_->window()->frameGeometry();
        box_->move(frame.center() - box_->rect().center());
      }
      box_->show();
    }
    if (total_ > 0) {
      box_->setMaximum(total_);
      box_->setLabelText(Label(done_, total_));
      box_->setValue(done_);
    }
    QCoreApplication::processEvents();
    lastTurn_ = clock_.elapsed();
    cancelled_ = box_->wasCanceled();
    return !cancelled_;
  }

  bool cancelled() const { return cancelled_; }
  QString Label(int done, int total) const {
    return QStringLiteral("%1: page %2 of %3").arg(what_).arg(done).arg(total);
  }
  PageProgress steps() {
    return [this](int done, int total) { return Step(done, total); };
  }
  std::function<void()> ticks() {
    return [this] { Tick(); };
  }

 private:
  static constexpr qint64 kQuietMs = 50;
  static constexpr qint64 kSliceMs = 40;

  QWidget* owner_;
  QString what_;
  QElapsedTimer clock_;
  qint64 lastTurn_ = 0;
  int done_ = 0;
  int total_ = 0;
  std::unique_ptr<QProgressDialog> box_;
  bool cancelled_ = false;
};

}  // namespace

PrintPreview::PrintPreview(const Catalog& catalog, Presenter& presenter, QWidget* owner)
    : presenter_(presenter),
      owner_(owner),
      data_(CollectPrintData(catalog, Today())),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  printer_->setDocName(PrintText(data_.catalogName));
  printer_->setCreator(QStringLiteral("Torvik"));
  printer_->setPageMargins(QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm),
                           QPageLayout::Millimeter);
  dialog_ = std::make_unique<QPrintPreviewDialog>(printer_.get(), owner);
  dialog_->setObjectName(QStringLiteral("PrintPreview"));
  connect(dialog_.get(), &QPrintPreviewDialog::paintRequested, this,
          &PrintPreview::OnPaintRequested);
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setSingleShot(true);
  refreshTimer_->setInterval(300);
  connect(refreshTimer_, &QTimer::timeout, this, &PrintPreview::Refresh);
  BuildToolbar();

  // The dialog's own Print action would ask the preview to paint once more onto the printer,
  // which stops at the preview's page limit; ours prints every page.
  for (QAction* action : dialog_->findChildren<QAction*>()) {
    if (action->text() == QStringLiteral("Print")) {
      disconnect(action, &QAction::triggered, nullptr, nullptr);
      connect(action, &QAction::triggered, this, &PrintPreview::OnPrint);
    }
  }

  QSize size(960, 760);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  dialog_->resize(size);
}

PrintPreview::~PrintPreview() = default;

void PrintPreview::BuildToolbar() {
  auto* window = dialog_->findChild<QMainWindow*>();
  if (window == nullptr) return;
  window->addToolBarBreak();
  auto* bar = new QToolBar(QStringLiteral("Layout"), window);
  bar->setObjectName(QStringLiteral("LayoutBar"));
  bar->setMovable(false);
  window->addToolBar(bar);

  bar->addWidget(new QLabel(QStringLiteral(" Layout: "), bar));
  layoutBox_ = new QComboBox(bar);
  layoutBox_->setObjectName(QStringLiteral("Layout"));
  layoutBox_->addItem(QStringLiteral("Catalog list"));
  layoutBox_->addItem(QStringLiteral("Disk cards"));
  bar->addWidget(layoutBox_);
  filesBox_ = new QCheckBox(QStringLiteral("with files"), bar);
  filesBox_->setObjectName(QStringLiteral("ListFiles"));
  bar->addWidget(filesBox_);
  bar->addSeparator();
  bar->addWidget(new QLabel(QStringLiteral(" Card: "), bar));
  auto makeSpin = [&](const char* name, double value) {
    auto* spin = new QDoubleSpinBox(bar);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(kMinCardMm, kMaxCardMm);
    spin->setDecimals(1);
    spin->setSingleStep(1);
    spin->setSuffix(QStringLiteral(" mm"));
    spin->setValue(value);
    // A new layout of a large catalog takes a while: only finished entries count, and a run of
    // arrow clicks makes one new layout.
    spin->setKeyboardTracking(false);
    bar->addWidget(spin);
    return spin;
  };
  cardWidth_ = makeSpin("CardWidth", options_.cardSize.width());
  bar->addWidget(new QLabel(QStringLiteral(" × "), bar));
  cardHeight_ = makeSpin("CardHeight", options_.cardSize.height());
  bar->addSeparator();
  QAction* pdf = bar->addAction(QStringLiteral("Save as PDF..."));
  pdf->setObjectName(QStringLiteral("SavePdf"));
  connect(pdf, &QAction::triggered, this, &PrintPreview::OnSavePdf);
  bar->addSeparator();
  pageLabel_ = new QLabel(bar);
  pageLabel_->setObjectName(QStringLiteral("PageCount"));
  bar->addWidget(pageLabel_);

  connect(layoutBox_, &QComboBox::currentIndexChanged, this, [this] { ControlsChanged(false); });
  connect(filesBox_, &QCheckBox::toggled, this, [this] { ControlsChanged(false); });
  for (QDoubleSpinBox* spin : {cardWidth_, cardHeight_}) {
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { ControlsChanged(true); });
  }
  OptionsFromControls();
}

void PrintPreview::ControlsChanged(bool soon) {
  if (settingControls_) return;
  OptionsFromControls();
  if (soon) {
    refreshTimer_->start();
  } else {
    Refresh();
  }
}

void PrintPreview::OptionsFromControls() {
  options_.layout =
      layoutBox_->currentIndex() == 1 ? PrintLayout::kDiskCards : PrintLayout::kCatalogList;
  options_.listFiles = filesBox_->isChecked();
  options_.cardSize = QSizeF(cardWidth_->value(), cardHeight_->value());
  const bool cards = options_.layout == PrintLayout::kDiskCards;
  filesBox_->setEnabled(!cards);
  cardWidth_->setEnabled(cards);
  cardHeight_->setEnabled(cards);
}

void PrintPreview::SetOptions(const PrintOptions& options) {
  settingControls_ = true;
  layoutBox_->setCurrentIndex(options.layout == PrintLayout::kDiskCards ? 1 : 0);
  filesBox_->setChecked(options.listFiles);
  cardWidth_->setValue(options.cardSize.width());
  cardHeight_->setValue(options.cardSize.height());
  settingControls_ = false;
  OptionsFromControls();
  Refresh();
}

int PrintPreview::previewPages() const { return std::min(documentPages_, kPreviewPageLimit); }

QPrintPreviewWidget* PrintPreview::previewWidget() const {
  return dialog_->findChild<QPrintPreviewWidget*>();
}

QWidget* PrintPreview::progressOwner() const {
  return dialog_->isVisible() ? static_cast<QWidget*>(dialog_.get()) : owner_;
}

void PrintPreview::Refresh() {
  refreshTimer_->stop();
  // The preview is made when it is first shown.
  if (!dialog_->isVisible()) return;
  // Events are handled while pages are made; a change then waits for the end of the build.
  if (building_) {
    refreshPending_ = true;
    return;
  }
  if (QPrintPreviewWidget* preview = previewWidget()) preview->updatePreview();
}

void PrintPreview::OnPaintRequested(QPrinter* printer) {
  building_ = true;
  // The preview drops its old pages when painting starts; until it has taken the new ones it
  // must not draw, or it would draw pages that are gone.
  QPrintPreviewWidget* preview = previewWidget();
  if (preview != nullptr) preview->setUpdatesEnabled(false);
  ProgressPump pump(progressOwner(), QStringLiteral("Preparing the preview"));
  const std::unique_ptr<PrintDocument> doc =
      PrintDocument::Create(data_, options_, *printer, pump.ticks());
  documentPages_ = doc->pageCount();
  bool complete = false;
  QPainter painter;
  if (!pump.cancelled() && painter.begin(printer)) {
    complete = PaintPages(painter, *printer, *doc, 0, previewPages() - 1, pump.steps());
    painter.end();
  }
  if (preview != nullptr) preview->setUpdatesEnabled(true);
  UpdatePageLabel();
  building_ = false;
  // Cancel while pages are made ends the preview.
  if (!complete) {
    QMetaObject::invokeMethod(dialog_.get(), &QDialog::reject, Qt::QueuedConnection);
  } else if (refreshPending_) {
    refreshPending_ = false;
    QMetaObject::invokeMethod(this, &PrintPreview::Refresh, Qt::QueuedConnection);
  }
}

void PrintPreview::UpdatePageLabel() {
  if (pageLabel_ == nullptr) return;
  if (documentPages_ > kPreviewPageLimit) {
    pageLabel_->setText(QStringLiteral(" %1 pages, the first %2 shown ")
                            .arg(documentPages_)
                            .arg(kPreviewPageLimit));
    pageLabel_->setToolTip(QStringLiteral("The preview shows the first %1 pages. Print and Save as "
                                          "PDF give all %2 of them.")
                               .arg(kPreviewPageLimit)
                               .arg(documentPages_));
  } else {
    pageLabel_->setText(documentPages_ == 1 ? QStringLiteral(" 1 page ")
                                            : QStringLiteral(" %1 pages ").arg(documentPages_));
    pageLabel_->setToolTip({});
  }
}

void PrintPreview::OnPrint() {
  QPrintDialog chooser(printer_.get(), dialog_.get());
  chooser.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  chooser.setOption(QAbstractPrintDialog::PrintSelection, false);
  chooser.setMinMax(1, std::max(1, documentPages_));
  if (chooser.exec() != QDialog::Accepted) return;
  if (PrintAll()) dialog_->accept();
}

bool PrintPreview::PrintAll() {
  ProgressPump pump(progressOwner(), QStringLiteral("Printing"));
  const std::unique_ptr<PrintDocument> doc =
      PrintDocument::Create(data_, options_, *printer_, pump.ticks());
  documentPages_ = doc->pageCount();
  if (pump.cancelled()) return false;
  int first = 0;
  int last = doc->pageCount() - 1;
  if (printer_->printRange() == QPrinter::PageRange && printer_->fromPage() > 0) {
    first = std::clamp(printer_->fromPage() - 1, 0, last);
    last = std::clamp(printer_->toPage() - 1, first, last);
  }
  QPainter painter;
  if (!painter.begin(printer_.get())) {
    ShowInformation(presenter_, "Cannot print: the printer could not be started.");
    return false;
  }
  const bool complete = PaintPages(painter, *printer_, *doc, first, last, pump.steps());
  if (!complete) printer_->abort();
  painter.end();
  return complete;
}

void PrintPreview::OnSavePdf() {
  QString path;
  if (pdfChooser_) {
    path = pdfChooser_();
  } else {
    const QString folder =
        data_.catalogPath.empty()
            ? QDir::homePath()
            : QFileInfo(QFile::decodeName(QByteArray::fromStdString(data_.catalogPath)))
                  .absolutePath();
    const QString suggested = QDir(folder).filePath(
        QFileInfo(PrintText(data_.catalogName)).completeBaseName() + QStringLiteral(".pdf"));
    path = QFileDialog::getSaveFileName(dialog_.get(), QStringLiteral("Save as PDF"), suggested,
                                        QStringLiteral("PDF files (*.pdf)"));
  }
  if (path.isEmpty()) return;
  SavePdf(path);
}

bool PrintPreview::SavePdf(QString path) {
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
  const std::string target = QFile::encodeName(path).toStdString();
  bool cancelled = false;
  bool started = true;
  std::optional<ProgressPump> pump;
  // Through the program's one writer: a temporary file beside path, linked in its place only once
  // complete, so a failed or cancelled save leaves whatever was at path as it was.
  const FileResult written = ReplaceFile(
      target,
      [&](const ByteSink& sink) {
        pump.emplace(progressOwner(), QStringLiteral("Saving as PDF"));
        SinkDevice device(sink);
        bool complete = false;
        {
          QPdfWriter writer(&device);
          writer.setPageLayout(printer_->pageLayout());
          writer.setResolution(printer_->resolution());
          writer.setTitle(PrintText(data_.catalogName));
          writer.setCreator(QStringLiteral("Torvik"));
          const std::unique_ptr<PrintDocument> doc =
              PrintDocument::Create(data_, options_, writer, pump->ticks());
          documentPages_ = doc->pageCount();
          if (pump->cancelled()) {
            cancelled = true;
            return false;
          }
          QPainter painter;
          if (!painter.begin(&writer)) {
            started = false;
            return false;
          }
          complete = PaintPages(painter, writer, *doc, 0, doc->pageCount() - 1, pump->steps());
          // Ending the painter writes the fonts and the file's tables, and the writer then syncs
          // the file: a turn of the event loop between the two keeps each a wait of its own.
          painter.end();
        }
        if (!device.Finish()) return false;
        cancelled = !complete || !pump->Tick();
        return !cancelled;
      },
      AskInPlace(presenter_));
  if (written.ok()) return true;
  if (cancelled || written.status == FileResult::kDeclined) return false;
  ShowInformation(presenter_, started
                                  ? written.error
                                  : "Cannot write " + target + ": the PDF could not be started");
  return false;
}

void PrintPreview::Run() { dialog_->exec(); }

void RunPrint(const Catalog& catalog, Presenter& presenter, QWidget* owner) {
  PrintPreview preview(catalog, presenter, owner);
  if (PreviewHook()) {
    PreviewHook()(preview);
  } else {
    preview.Run();
  }
}

void SetPrintPreviewHookForTesting(std::function<void(PrintPreview&)> hook) {
  PreviewHook() = std::move(hook);
}

}  // namespace torvik
