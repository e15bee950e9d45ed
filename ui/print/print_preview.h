#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "catalog/catalog.h"
#include "catalog/presenter.h"
#include "ui/print/page_layouts.h"
#include "ui/print/print_data.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPrinter;
class QPrintPreviewDialog;
class QPrintPreviewWidget;
class QTimer;
class QWidget;

namespace torvik {

// The preview keeps every page it shows as a recording in memory, so it shows at most this many;
// Print and Save as PDF always give every page.
inline constexpr int kPreviewPageLimit = 1000;

// File -> Print: the print preview of the catalog with the layout chosen in its own toolbar
// (Catalog list, with or without files; Disk cards of an adjustable size), printing to a printer
// and saving as PDF. Making pages takes time for a large catalog: the work is cut into short
// slices between which the window is kept alive and a progress box (which can cancel) is shown.
class PrintPreview : public QObject {
  Q_OBJECT
 public:
  PrintPreview(const Catalog& catalog, Presenter& presenter, QWidget* owner);
  ~PrintPreview() override;

  // The modal preview, until the user closes it.
  void Run();

  QPrintPreviewDialog& dialog() { return *dialog_; }
  QPrinter& printer() { return *printer_; }
  const PrintData& data() const { return data_; }
  const PrintOptions& options() const { return options_; }
  // As the toolbar does: takes the options into its controls and makes the preview again.
  void SetOptions(const PrintOptions& options);
  // Pages of the whole printout as last laid out, and of those the preview shows.
  int documentPages() const { return documentPages_; }
  int previewPages() const;

  // Every page into path (".pdf" added when it has no suffix), through a temporary file beside
  // it that replaces path only once complete. A failure is told to the user. Returns whether the
  // file was written.
  bool SavePdf(QString path);
  // Every page (or the range chosen in the print dialog) to the printer.
  bool PrintAll();

  // Tests answer the PDF file dialog: a path, or an empty text for Cancel.
  void SetPdfFileChooser(std::function<QString()> chooser) { pdfChooser_ = std::move(chooser); }

 private:
  void BuildToolbar();
  void OptionsFromControls();
  // A control changed: the preview is made again now, or soon for a run of spin-box steps.
  void ControlsChanged(bool soon);
  void Refresh();
  void OnPaintRequested(QPrinter* printer);
  void OnPrint();
  void OnSavePdf();
  void UpdatePageLabel();
  QPrintPreviewWidget* previewWidget() const;
  // Where the progress box goes: the preview once it is on the screen.
  QWidget* progressOwner() const;

  Presenter& presenter_;
  QWidget* owner_;
  PrintData data_;
  PrintOptions options_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPrintPreviewDialog> dialog_;
  QComboBox* layoutBox_ = nullptr;
  QCheckBox* filesBox_ = nullptr;
  QDoubleSpinBox* cardWidth_ = nullptr;
  QDoubleSpinBox* cardHeight_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
  std::function<QString()> pdfChooser_;
  int documentPages_ = 0;
  bool building_ = false;
  bool refreshPending_ = false;
  bool settingControls_ = false;
};

// Command 2005 (File -> Print and the Print button). Tests replace the modal preview with a hook
// that works it (an empty hook restores it).
void RunPrint(const Catalog& catalog, Presenter& presenter, QWidget* owner);
void SetPrintPreviewHookForTesting(std::function<void(PrintPreview&)> hook);

}  // namespace torvik
