/*
 * Two end-to-end tests of queries in the main window: filtering volumes and finding files in them,
 * and deleting tagged volumes. Each test makes diskette images, reads them through New Disk, and
 * queues a script with Expect before the command that opens each dialog. It then checks the rows
 * and the status labels. Scripts are taken in order, so an unexpected dialog or one left unshown
 * fails the test.
 */
#include <QListWidget>
#include <QPointer>

#include "tests/ui_e2e/e2e_fixture.h"

namespace torvik::e2e {
namespace {

using Strings = std::vector<std::string>;

TEST_F(E2eTest, FilterHidesAVolumeAndFindListsTheHits) {
  const std::string alpha =
      MakeImage("alpha.img", "ALPHA", {{"README.TXT", "a"}, {"GAME.EXE", "gg"}});
  const std::string beta =
      MakeImage("beta.img", "BETA", {{"README.TXT", "b"}, {"DOCS/NOTES.TXT", "nnn"}});
  // ReadDisks queues its own New Disk script, so both images are read in one dialog through drive
  // A:, one after the other.
  ReadDisks({alpha, beta});
  TagRow("BETA");
  EXPECT_EQ(Status(2022), "1");

  // The script has to be queued before the toolbar click, because the dialog hook takes the front
  // of the queue the moment the dialog runs.
  Expect(2300, [](TemplateDialog& d) {
    Type(&d, 2301, QStringLiteral("alp"));
    Click(&d, 1);
    return d.result();
  });
  ClickToolbar(kCmdFilter);
  EXPECT_EQ(Rows(), Strings{"ALPHA"});
  EXPECT_EQ(Status(2020), "2");
  EXPECT_EQ(Status(2021), "1");
  EXPECT_EQ(Status(2022), "0");  // the filter untags
  // With only ALPHA shown, label 2027 must equal the Files cell of that one row, and label 2026
  // must differ from it.
  EXPECT_EQ(Status(2027), Rows(kColFiles)[0]);
  EXPECT_NE(Status(2026), Status(2027));

  // Find over all volumes, the hidden one included.
  Expect(2500, [](TemplateDialog& d) {
    EXPECT_TRUE(Control<QAbstractButton>(&d, 2502)->isChecked());
    EXPECT_TRUE(Control<QAbstractButton>(&d, 2505)->isChecked());
    Type(&d, 2501, QStringLiteral("readme"));
    Click(&d, 1);
    return d.result();
  });
  ChooseMenu(kCmdFind);
  ProcessEvents();
  // A QPointer turns null when its window is deleted, so a later check can see that the next
  // search destroyed this window.
  QPointer<FilesWindow> results = window().findResults().window();
  ASSERT_NE(results, nullptr);
  EXPECT_TRUE(results->isVisible());
  // BETA's README.TXT is found even though the filter hides BETA.
  EXPECT_EQ(Column(results, kFileColName), (Strings{"README.TXT", "README.TXT"}));
  EXPECT_EQ(Column(results, kFileColVolume), (Strings{"ALPHA", "BETA"}));

  // The next search replaces the window; the dialog shows the text of the last one.
  Expect(2500, [](TemplateDialog& d) {
    EXPECT_EQ(Control<QLineEdit>(&d, 2501)->text(), QStringLiteral("readme"));
    Type(&d, 2501, QStringLiteral("notes"));
    Click(&d, 1);
    return d.result();
  });
  ClickToolbar(kCmdFind);
  ProcessEvents();
  EXPECT_TRUE(results.isNull());
  FilesWindow* next = window().findResults().window();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(Column(next, kFileColName), Strings{"NOTES.TXT"});
  EXPECT_EQ(Column(next, kFileColVolume), Strings{"BETA"});
}

TEST_F(E2eTest, DeleteRemovesTheTaggedVolumesStillSelected) {
  const std::string one = MakeImage("one.img", "ONE", {{"A.TXT", "1"}});
  const std::string two = MakeImage("two.img", "TWO", {{"B.TXT", "2"}, {"C.TXT", "3"}});
  const std::string three = MakeImage("three.img", "THREE", {{"D.TXT", "4"}});
  ReadDisks({one, two, three});
  // No sort key has been chosen, so the rows come in label order: ONE, THREE, TWO.
  EXPECT_EQ(Rows(), (Strings{"ONE", "THREE", "TWO"}));  // no sort key: by label
  TagRow("ONE");
  TagRow("THREE");
  EXPECT_EQ(Status(2022), "2");
  // The flag is cleared here so the IsModified check afterwards shows that Delete itself set it.
  catalog().SetModified(false);

  Expect(2100, [](TemplateDialog& d) {
    auto* list = Control<QListView>(&d, 2101);
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
    const QModelIndex firstEntry = list->model()->index(0, 0);
    EXPECT_EQ(firstEntry.data().toString(), QStringLiteral("ONE"));
    // Deselecting ONE in the dialog's list leaves only THREE to be deleted, even though both were
    // tagged.
    list->selectionModel()->select(firstEntry, QItemSelectionModel::Deselect);  // keep ONE
    Click(&d, 1);
    return d.result();
  });
  ClickToolbar(kCmdDelete);
  ProcessEvents();
  EXPECT_EQ(Rows(), (Strings{"ONE", "TWO"}));
  EXPECT_EQ(Status(2020), "2");
  EXPECT_EQ(Status(2021), "2");
  EXPECT_EQ(Status(2022), "1");  // ONE stays tagged
  EXPECT_EQ(Status(2026), "3");
  EXPECT_EQ(Status(2028), "1");
  EXPECT_TRUE(catalog().IsModified());
  EXPECT_EQ(window().presenter().busyLog().back(), QStringLiteral("Delete is in progress."));

  // Nothing tagged: Delete shows no dialog (an unexpected one fails the test).
  ClickToolbar(kCmdUntagAll);
  EXPECT_EQ(Status(2022), "0");
  // No script is queued here, so if Delete opened a dialog, RunScript would report it as
  // unexpected.
  ChooseMenu(kCmdDelete);
  EXPECT_EQ(Rows(), (Strings{"ONE", "TWO"}));
}

}  // namespace
}  // namespace torvik::e2e
