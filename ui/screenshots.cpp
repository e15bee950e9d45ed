// Renders the main window with a sample catalog and every dialog to PNG files, for the README.
// Usage: torvik_screenshots DIR   (run with QT_QPA_PLATFORM=offscreen, or under a display)
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <cstdio>

#include "catalog/file_search.h"
#include "ui/application.h"
#include "ui/dialog_template.h"
#include "ui/files_window.h"
#include "ui/main_dialog.h"
#include "ui/main_window.h"
#include "ui/print/print_preview.h"
#include "ui/resources/dialog_templates.h"
#include "ui/volume_container.h"

#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/volume_dialogs.h"

namespace torvik {
namespace {

// Set once by main before Run starts. Every PNG from Save and both PDFs from the print hook are
// written into this directory.
QString g_dir;

// Five passes of event processing let pending layout, paint and queued calls finish before the
// widget is grabbed.
void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Shows the widget, lets events settle, then grabs it to DIR/name.png. A failed save is only
// reported on stderr, and the run goes on.
void Save(QWidget* w, const char* name) {
  w->show();
  Settle();
  const QString path =
      g_dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
  if (!w->grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

// Every sample file gets the same attributes string and the same time; only its name, size,
// directory, description and date differ.
FileEntry File(const char* name, uint32_t size, const char* dir, const char* description,
               CatalogDate date) {
  FileEntry f;
  f.name.Assign(name);
  f.size = size;
  f.directory.Assign(dir);
  f.description.Assign(description);
  f.attributes.Assign("shrA");
  f.date = date;
  f.time = {14, 32, 10, 0};
  return f;
}

// Used is the sum of the file sizes, and the file count is the number of files. Type and group
// names are registered with the catalog before the volume is appended.
void AddSample(Catalog& catalog, const char* label, const char* description, const char* type,
               const char* group, int16_t floppy, CatalogDate date, std::vector<FileEntry> files) {
  VolumeEntry v;
  v.label.Assign(label);
  v.description.Assign(description);
  v.type.Assign(type);
  v.group.Assign(group);
  v.floppyClass = floppy;
  v.date = date;
  uint32_t used = 0;
  for (const auto& f : files) used += f.size;
  v.used = used;
  // Capacity is chosen by floppy class, with any class other than 1, 2 or 3 getting the smallest.
  // For BACKUP01 (class 1), used is 512311 + 210944 + 1820 = 725075, so free is 1457664 − 725075 =
  // 732589; free is clamped at zero if used ever exceeds capacity.
  const uint32_t capacity = floppy == 1   ? 1457664
                            : floppy == 3 ? 730112
                            : floppy == 2 ? 1213952
                                          : 362496;
  v.free = capacity > used ? capacity - used : 0;
  v.fileList = std::move(files);
  v.files = static_cast<uint32_t>(v.fileList.size());
  catalog.AddTypeName(v.type.view());
  catalog.AddGroupName(v.group.view());
  catalog.AppendItem(std::move(v));
}

void FillSample(Catalog& catalog) {
  const CatalogDate d1{5, 3, 1994}, d2{12, 10, 1994}, d3{21, 1, 1995};
  AddSample(catalog, "BACKUP01", "Letters and invoices 1993", "BACKUP", "OFFICE", 1, d1,
            {File("LETTERS.ZIP", 512311, "A:/", "all letters of 1993", d1),
             File("INVOICE.DBF", 210944, "A:/", "invoices", d1),
             File("README.TXT", 1820, "A:/", "", d1)});
  AddSample(catalog, "BACKUP02", "Letters and invoices 1994", "BACKUP", "OFFICE", 1, d2,
            {File("LETTERS.ZIP", 688128, "A:/", "all letters of 1994", d2),
             File("INVOICE.DBF", 301056, "A:/", "invoices", d2)});
  AddSample(catalog, "GAMES01", "Puzzles and card games", "GAMES", "HOME", 3, d2,
            {File("SOLITR.EXE", 120832, "A:/CARDS/", "solitaire", d2),
             File("MINES.EXE", 65536, "A:/PUZZLE/", "mine sweeper", d2),
             File("SCORES.DAT", 512, "A:/PUZZLE/", "", d2)});
  AddSample(catalog, "DRIVERS", "Printer and mouse drivers", "SYSTEM", "TOOLS", 2, d1,
            {File("PRINTER.DRV", 88064, "A:/PRINT/", "laser printer", d1),
             File("MOUSE.SYS", 24576, "A:/", "serial mouse", d1)});
  AddSample(catalog, "PHOTOS95", "Holiday pictures", "IMAGES", "HOME", 1, d3,
            {File("BEACH.GIF", 402112, "A:/SUMMER/", "the beach at noon", d3),
             File("HARBOUR.GIF", 377856, "A:/SUMMER/", "", d3),
             File("SNOW.GIF", 298000, "A:/WINTER/", "first snow", d3)});
  AddSample(catalog, "UTIL360", "Old disk utilities", "SYSTEM", "TOOLS", 4, d1,
            {File("DISKCOPY.COM", 11264, "A:/", "", d1), File("FORMAT.COM", 22016, "A:/", "", d1)});
  // The volumes are sorted once all six are added. The modified flag is then cleared so the sample
  // starts as an unchanged catalog.
  catalog.SortVolumes();
  catalog.SetModified(false);
  catalog.RefreshStatus(false);
}

// The order of shots matters. The plain main window comes first, then the tagged state and each
// view, then the dialogs through the exec hook, and finally printing after the tags are cleared.
int Run() {
  Application app;
  MainWindow& w = app.window();
  Catalog& catalog = app.state().catalog;
  FillSample(catalog);
  w.setWindowTitle(QStringLiteral("Torvik : photos.cat"));
  w.resize(860, 560);
  Save(&w, "main_window");

  // Tag two volumes and make one current, then the other views.
  catalog.SetTagged(catalog.item(0), true);
  catalog.SetTagged(catalog.item(1), true);
  catalog.RefreshStatus(true);
  // Brings the container's selection in line with the new tagged flags before the grab, so the two
  // tagged rows show as selected.
  w.mainDialog()->container()->FlushSelection();
  Save(&w, "main_window_tagged");
  app.DispatchCommand(kCmdViewIcon);
  Save(&w, "view_icon");
  app.DispatchCommand(kCmdViewName);
  Save(&w, "view_name");
  app.DispatchCommand(kCmdViewText);
  Save(&w, "view_text");
  // The detail view is restored without a shot, so everything after this starts from it.
  app.DispatchCommand(kCmdViewDetail);

  // The popup is owned here and freed when Run returns.
  std::unique_ptr<QMenu> popup = w.mainDialog()->LoadPopupMenu();
  Save(popup.get(), "popup_menu");

  FilesWindow* files = FilesWindow::OpenFilesWindow(catalog, catalog.FindItemByLabel("PHOTOS95"));
  files->resize(640, 260);
  Save(files, "files_window");
  files->close();

  FindOptions options;
  options.text.Assign("LETTERS");
  // findResults may have no window when nothing matches, which is why the window pointer is
  // checked before use.
  FindFiles(catalog, options, w.presenter(), w.findResults());
  if (FilesWindow* found = w.findResults().window()) {
    found->resize(640, 220);
    Save(found, "find_results");
    found->close();
  }

  std::unique_ptr<QDialog> about(w.BuildAboutBox());
  Save(about.get(), "about_2150");
  TemplateDialog busy(BusyBoxTemplate());
  Save(&busy, "busybox_2200");

  // While this hook is set, each template dialog is saved as dialog_<templateId> instead of being
  // run, and 2 is handed back as its result. The hook is cleared right after the four commands.
  SetDialogExecHookForTesting([](TemplateDialog& d) {
    const std::string name = "dialog_" + std::to_string(d.templateId());
    Save(&d, name.c_str());
    return 2;
  });
  for (int id : {kCmdNewDisk, kCmdDelete, kCmdFilter, kCmdFind}) app.DispatchCommand(id);
  SetDialogExecHookForTesting({});
  // These two dialogs are built directly and only shown for the grab.
  AutoLabelDialog autoLabel(app.state().autoLabel, catalog);
  Save(&autoLabel, "dialog_2650");
  VolumeExistsDialog exists(catalog.item(0).volume, {});
  Save(&exists, "dialog_2600");

  // File -> Print: the preview of the catalog list with files, and one page of each layout as
  // PDF (scripts/screenshots turns them into PNG).
  catalog.SetUntitled(false);
  // A real path and no tags are set before printing.
  catalog.SetPath("/home/user/disks/photos.cat");
  catalog.SetTagged(catalog.item(0), false);
  catalog.SetTagged(catalog.item(1), false);
  // Code page 850 on paper: "Zürich" and "Málaga".
  catalog.FindItemByLabel("PHOTOS95")
      ->volume.description.Assign("Holiday pictures, Z\x81rich and M\xA0laga");
  // Inside the preview: A4 paper, first the list layout with files (saved as a PDF and a shot),
  // then the disk-card layout, with Settle before its PDF. The final reject closes the preview so
  // DispatchCommand returns.
  SetPrintPreviewHookForTesting([](PrintPreview& preview) {
    preview.printer().setPageSize(QPageSize(QPageSize::A4));
    PrintOptions list;
    list.listFiles = true;
    preview.SetOptions(list);
    preview.SavePdf(g_dir + QStringLiteral("/print_list.pdf"));
    preview.dialog().resize(900, 720);
    Save(&preview.dialog(), "print_preview");
    PrintOptions cards;
    cards.layout = PrintLayout::kDiskCards;
    preview.SetOptions(cards);
    Settle();
    preview.SavePdf(g_dir + QStringLiteral("/print_cards.pdf"));
    Save(&preview.dialog(), "print_preview_cards");
    preview.dialog().reject();
  });
  app.DispatchCommand(kCmdPrint);
  SetPrintPreviewHookForTesting({});
  return 0;
}

}  // namespace
}  // namespace torvik

// The QApplication must exist before any widget. Without a DIR argument the program exits with 2;
// otherwise the directory and its parents are created and Run's result is returned.
int main(int argc, char* argv[]) {
  QApplication qapp(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: torvik_screenshots DIR\n");
    return 2;
  }
  torvik::g_dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(torvik::g_dir);
  return torvik::Run();
}
