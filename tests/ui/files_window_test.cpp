/*
 * Tests the window that lists one volume's file records, or the find results across volumes,
 * opened through FilesWindow::OpenFilesWindow or FindFiles over the fixture's catalog. The
 * window's model holds rows that point into the catalog's own file lists, so an edit there changes
 * the catalog and sets its modified flag. Each window is tied to the volumes it shows:
 * FilesWindow::Of finds the open one, and removing a listed volume or clearing the catalog
 * destroys the window at once, which the QPointer checks observe without running events.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include "catalog/file_search.h"
#include "tests/ui/ui_fixture.h"
#include "ui/dialog_template.h"
#include "ui/files_window.h"
#include "ui/item_views.h"

namespace torvik::testing {
namespace {

class FilesWindowTest : public ShellTest {};

TEST_F(FilesWindowTest, ShowsTheVolumesOwnRecordsWithHeaderTotals) {
  // 5 files and 1457664 used bytes: 1457664 / 1048576 is 1.39, which the header shows
  // right-aligned in eight characters.
  CatalogItem& item = Add("BACKUP01", 5, 1457664, 0);
  item.volume.fileList[2].description.Assign("third");
  QPointer<FilesWindow> w = FilesWindow::OpenFilesWindow(catalog(), &item);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->objectName(), QStringLiteral("FileFenster"));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Volume: BACKUP01"));
  EXPECT_EQ(Control<QLabel>(w->filesDialog(), 2402)->text(), QStringLiteral("5"));
  EXPECT_EQ(Control<QLabel>(w->filesDialog(), 2403)->text(), QStringLiteral("   1.39M"));
  EXPECT_EQ(Control<QLabel>(w->filesDialog(), 2404)->text(), QStringLiteral("0"));
  EXPECT_EQ(w->layoutPasses(), 1);
  ASSERT_EQ(w->model()->rowCount(), 5);
  for (int r = 0; r < 5; ++r) {
    // Rows hold pointers to the volume's own file entries, which is why a description edit lands
    // in the catalog.
    EXPECT_EQ(w->model()->rows()[static_cast<std::size_t>(r)].file,
              &item.volume.fileList[static_cast<std::size_t>(r)]);
    EXPECT_EQ(w->model()->index(r, kFileColName).data().toString(),
              QStringLiteral("F%1").arg(r));  // the file list's order
  }
  EXPECT_EQ(w->model()->index(2, kFileColDescription).data().toString(), QStringLiteral("third"));
  EXPECT_EQ(w->model()->index(0, kFileColVolume).data().toString(), QStringLiteral("BACKUP01"));
  // The view is split in two panes over one model; the size column is hidden on the left and shown
  // on the right.
  EXPECT_EQ(w->view()->left()->isColumnHidden(kFileColSize), true);
  EXPECT_EQ(w->view()->right()->isColumnHidden(kFileColSize), false);
}

TEST_F(FilesWindowTest, OnlyDescriptionsAreEditedWithinTheirLimit) {
  CatalogItem& item = Add("VOL", 2);
  FilesWindow* w = FilesWindow::OpenFilesWindow(catalog(), &item);
  FilesModel* m = w->model();
  catalog().SetModified(false);
  // Fifty characters are one over the description limit: refused, and the modified flag stays
  // clear; 49 are taken.
  EXPECT_FALSE(
      m->setData(m->index(0, kFileColDescription), QString(50, QLatin1Char('x')), Qt::EditRole));
  EXPECT_FALSE(catalog().IsModified());
  EXPECT_TRUE(
      m->setData(m->index(0, kFileColDescription), QString(49, QLatin1Char('x')), Qt::EditRole));
  EXPECT_TRUE(catalog().IsModified());
  EXPECT_EQ(item.volume.fileList[0].description.size(), 49u);
  // Only the description column is editable; every other column refuses a set as well as showing
  // no edit flag.
  for (int c = 0; c < kFileColumnCount; ++c) {
    EXPECT_EQ(m->flags(m->index(0, c)).testFlag(Qt::ItemIsEditable), c == kFileColDescription) << c;
    if (c != kFileColDescription) {
      EXPECT_FALSE(m->setData(m->index(0, c), QStringLiteral("x"), Qt::EditRole)) << c;
    }
  }
}

TEST_F(FilesWindowTest, EscClosesAndTheNextEnterOpensANewWindow) {
  CatalogItem& item = Add("VOL");
  QPointer<FilesWindow> w = FilesWindow::OpenFilesWindow(catalog(), &item);
  w->activateWindow();
  ProcessEvents();
  // Esc in the right pane closes the window, and FilesWindow::Of then finds nothing, so the next
  // open builds a new window rather than raising the old one.
  QTest::keyClick(w->view()->right(), Qt::Key_Escape);
  ProcessEvents();
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(FilesWindow::Of(item), nullptr);

  QPointer<FilesWindow> again = FilesWindow::OpenFilesWindow(catalog(), &item);
  ASSERT_FALSE(again.isNull());
  again->close();  // the frame's Close
  ProcessEvents();
  EXPECT_TRUE(again.isNull());
  EXPECT_EQ(FilesWindow::Of(item), nullptr);
}

TEST_F(FilesWindowTest, RemovingTheVolumeDestroysItsWindow) {
  CatalogItem& item = Add("VOL");
  Add("OTHER");
  QPointer<FilesWindow> w = FilesWindow::OpenFilesWindow(catalog(), &item);
  // Removal destroys the window synchronously: no events are processed before the QPointer is
  // checked.
  catalog().RemoveItem(item);
  EXPECT_TRUE(w.isNull());
  CatalogItem& other = *catalog().FindItemByLabel("OTHER");
  QPointer<FilesWindow> w2 = FilesWindow::OpenFilesWindow(catalog(), &other);
  // ClearCatalog does the same for the window of any volume.
  catalog().ClearCatalog();
  EXPECT_TRUE(w2.isNull());
}

TEST_F(FilesWindowTest, FindResultsEditTheCatalogAndCloseWhenVolumesGo) {
  CatalogItem& a = Add("A", 2);
  CatalogItem& b = Add("B", 2);
  FindResultsWindows& results = window->findResults();
  state().findOptions.text.Assign("F1");
  // Both volumes hold files named F0 and F1, so the search for F1 lists one file from each, in
  // catalog order.
  FindFiles(catalog(), state().findOptions, window->presenter(), results);
  QPointer<FilesWindow> w = results.window();
  ASSERT_FALSE(w.isNull());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->kind(), FilesWindow::Kind::kFindResults);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Find: F1"));
  ASSERT_EQ(w->model()->rowCount(), 2);
  EXPECT_EQ(w->model()->index(1, kFileColVolume).data().toString(), QStringLiteral("B"));
  EXPECT_EQ(Control<QLabel>(w->filesDialog(), 2402)->text(), QStringLiteral("2"));

  // An edit in the results is an edit of the volume's own file.
  catalog().SetModified(false);
  // Row 0 is A's second file, F1, so the description lands in a.volume.fileList[1].
  EXPECT_TRUE(w->model()->setData(w->model()->index(0, kFileColDescription),
                                  QStringLiteral("found"), Qt::EditRole));
  EXPECT_EQ(a.volume.fileList[1].description.view(), "found");
  EXPECT_TRUE(catalog().IsModified());

  // B is listed in the results, so removing it closes the whole results window and clears
  // results.window().
  catalog().RemoveItem(b);
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(results.window(), nullptr);

  // Esc closes a results window too.
  FindFiles(catalog(), state().findOptions, window->presenter(), results);
  QPointer<FilesWindow> w2 = results.window();
  ASSERT_FALSE(w2.isNull());
  // Sent straight to OnCommand, without a key event; the window is gone only after events run.
  w2->OnCommand(2405);
  ProcessEvents();
  EXPECT_TRUE(w2.isNull());
  EXPECT_EQ(results.window(), nullptr);
  (void)a;
}

// Deleting volumes that the find results do not list leaves the results open; deleting one they
// list closes them first.
TEST_F(FilesWindowTest, DeleteClosesFindResultsOnlyForTheirVolumes) {
  CatalogItem& listed = Add("LISTED", 2);
  VolumeEntry other = MakeVolume("OTHER", 1);
  // Renamed to X so the search for F1 does not list OTHER.
  other.fileList[0].name.Assign("X");
  CatalogItem& unlisted = catalog().AppendItem(std::move(other));
  state().findOptions.text.Assign("F1");
  FindFiles(catalog(), state().findOptions, window->presenter(), window->findResults());
  QPointer<FilesWindow> results = window->findResults().window();
  ASSERT_FALSE(results.isNull());
  // The confirmation dialog is answered with OK, so the Delete goes through.
  SetDialogExecHookForTesting([](TemplateDialog& d) {
    Control<QAbstractButton>(&d, TemplateDialog::kDidOk)->click();
    return d.result();
  });
  catalog().SetTagged(unlisted, true);
  // 2008 is Delete in the Edit menu; it acts on the tagged volumes only.
  Dispatch(2008);
  EXPECT_EQ(catalog().size(), 1u);
  EXPECT_FALSE(results.isNull());
  catalog().SetTagged(listed, true);
  Dispatch(2008);
  EXPECT_EQ(catalog().size(), 0u);
  EXPECT_TRUE(results.isNull());
  EXPECT_EQ(window->findResults().window(), nullptr);
}

}  // namespace
}  // namespace torvik::testing
