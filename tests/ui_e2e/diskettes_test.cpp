/*
 * Runs end-to-end diskette scenarios against real FAT image files: reading one diskette twice
 * (overwrite, rename, cancel), editing a label in place, blank and empty drives, and Auto-Label
 * numbering. Expect sets up a handler for each template dialog before the toolbar or menu action
 * that opens it. Labels are then checked in the catalog rows, in the status panel and on the
 * image, and fsck.fat checks that each written image is still consistent.
 */
#include <QFocusEvent>

#include "tests/ui_e2e/e2e_fixture.h"

namespace torvik::e2e {
namespace {

using Strings = std::vector<std::string>;

// Clicking into the name field of Volume exists and typing there.
void TypeNewName(TemplateDialog& d, const QString& name) {
  // The focus event comes before the text because focusing the field is what chooses rename in
  // Volume exists.
  auto* edit = Control<QLineEdit>(&d, 2603);
  ASSERT_NE(edit, nullptr);
  QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(edit, &focus);
  edit->setText(name);
}

TEST_F(E2eTest, ReadingADisketteAgainOverwritesRenamesOrCancels) {
  const std::string games =
      MakeImage("games.img", "GAMES", {{"README.TXT", "r"}, {"GAME.EXE", "gg"}});
  ReadDisks({games});
  EditInPlace(container().detailsView(), RowOf("GAMES", kColDescription), QStringLiteral("arcade"));
  FilesWindow* files = OpenFiles("GAMES");
  ASSERT_NE(files, nullptr);
  EditInPlace(files->view(),
              files->model()->index(RowOfFile(files, "README.TXT"), kFileColDescription),
              QStringLiteral("start here"));

  // Overwrite: the new reading (one more file) keeps the descriptions.
  AddFile(games, {"EXTRA.BIN", "xyz"});
  // The Read Disk handler inserts the image again and reads drive A:; Volume exists (2600) answers
  // the duplicate label raised by that drive click.
  Expect(2450, [&](TemplateDialog& d) {
    InsertDiskA(games);
    Click(&d, 2451);
    Click(&d, 2);
    return d.result();
  });
  Expect(2600, [](TemplateDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("GAMES"));
    Click(&d, 1);
    return d.result();
  });
  ClickToolbar(kCmdNewDisk);
  EXPECT_EQ(Rows(), Strings{"GAMES"});
  // After the overwrite, the volume keeps its edited description and shows the new file count, now
  // 3 with EXTRA.BIN.
  EXPECT_EQ(Rows(kColDescription), Strings{"arcade"});
  EXPECT_EQ(Rows(kColFiles), Strings{"3"});
  EXPECT_EQ(Status(2020), "1");
  // The 2026 panel shows the file total; the 2020 panel follows the row count.
  EXPECT_EQ(Status(2026), "3");
  files = OpenFiles("GAMES");
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->model()->rowCount(), 3);
  EXPECT_EQ(
      Column(files, kFileColDescription)[static_cast<std::size_t>(RowOfFile(files, "README.TXT"))],
      "start here");

  // Rename: a name in use only beeps; a free one is written to the diskette in uppercase.
  const int beeps = window().presenter().beeps();
  Expect(2450, [&](TemplateDialog& d) {
    Click(&d, 2451);
    Click(&d, 2);
    return d.result();
  });
  Expect(2600, [&](TemplateDialog& d) {
    TypeNewName(d, QStringLiteral("games"));
    Click(&d, 1);
    // "games" matches GAMES apart from case, so OK only beeps and leaves the dialog visible for a
    // second try.
    EXPECT_EQ(window().presenter().beeps(), beeps + 1);
    EXPECT_TRUE(d.isVisible());
    TypeNewName(d, QStringLiteral("games two"));
    Click(&d, 1);
    return d.result();
  });
  ClickToolbar(kCmdNewDisk);
  EXPECT_EQ(Rows(), (Strings{"GAMES", "GAMES TWO"}));
  EXPECT_EQ(Rows(kColDescription), (Strings{"arcade", ""}));
  EXPECT_EQ(Status(2020), "2");
  EXPECT_EQ(FatLabel(games), "GAMES TWO");
  EXPECT_TRUE(Shell("fsck.fat -n " + Quote(games)));

  // Cancel: nothing changes, on the diskette or in the catalog.
  const std::string cat = Path("games.cat").string();
  // Saving first clears the modified flag, so the cancelled read below can be shown to change
  // neither the flag nor the title.
  ExpectFileDialog(FileDialogKind::kSave, cat);
  ChooseMenu(kCmdSaveAs);
  ASSERT_FALSE(catalog().IsModified());
  const std::string title = Title();
  Expect(2450, [&](TemplateDialog& d) {
    Click(&d, 2451);
    Click(&d, 2);
    return d.result();
  });
  Expect(2600, [](TemplateDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("GAMES TWO"));
    Click(&d, 2);
    return d.result();
  });
  ClickToolbar(kCmdNewDisk);
  EXPECT_EQ(Rows(), (Strings{"GAMES", "GAMES TWO"}));
  EXPECT_EQ(Status(2020), "2");
  // The file total is 3 + 3 = 6 for the two volumes read from the same image.
  EXPECT_EQ(Status(2026), "6");
  EXPECT_FALSE(catalog().IsModified());
  EXPECT_EQ(Title(), title);
  EXPECT_EQ(FatLabel(games), "GAMES TWO");
  // The stream expression is only evaluated when shown is not empty.
  EXPECT_TRUE(shown.empty()) << shown.front().text;
}

TEST_F(E2eTest, LabelEditedInPlaceIsWrittenToTheDiskette) {
  const std::string disk = MakeImage("disk.img", "OLDNAME", {{"README.TXT", "r"}});
  ReadDisks({disk});
  // Queues OK for the message box that asks for the diskette before the label is written.
  answers = {kMbidOk};
  EditInPlace(container().detailsView(), RowOf("OLDNAME"), QStringLiteral("new name"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Insert 'OLDNAME' in drive A: to save changed Volume label");
  // The new label is stored uppercased, both in the row and on the image.
  EXPECT_EQ(Rows(), Strings{"NEW NAME"});
  EXPECT_EQ(FatLabel(disk), "NEW NAME");
  EXPECT_TRUE(Shell("fsck.fat -n " + Quote(disk)));
}

TEST_F(E2eTest, BlankDisketteAndEmptyDriveAddNothing) {
  const std::string blank = MakeImage("blank.img", "BLANK", {});
  Expect(2450, [&](TemplateDialog& d) {
    InsertDiskA(blank);
    Click(&d, 2451);
    // Drive B: has no diskette inserted, and that read adds nothing.
    Click(&d, 2452);  // B: holds no diskette: nothing is said
    Click(&d, 2);
    return d.result();
  });
  ClickToolbar(kCmdNewDisk);
  ASSERT_EQ(shown.size(), 1u);
  // Only the blank diskette produces a message, titled with its label, and it is not cataloged.
  EXPECT_EQ(shown[0].text, "can't find a file on this volume\nVolume will not be cataloged");
  EXPECT_EQ(shown[0].title, "BLANK");
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Status(2020), "0");
  EXPECT_FALSE(catalog().IsModified());
  EXPECT_EQ(window().presenter().busyBox(), nullptr);
}

TEST_F(E2eTest, AutoLabelWritesNumberedLabelsToEachDiskette) {
  const std::string first = MakeImage("first.img", "OLDONE", {{"README.TXT", "1"}});
  const std::string second = MakeImage("second.img", "OLDTWO", {{"GAME.EXE", "2"}});
  Expect(2450, [&](TemplateDialog& d) {
    // Turning AutoLabel on runs the 2650 handler below first; the label shows the first number,
    // VELKOR000.
    Click(&d, 2454);  // AutoLabel on: its settings are asked for first
    EXPECT_EQ(Control<QLabel>(&d, 2453)->text(), QStringLiteral("VELKOR000"));
    InsertDiskA(first);
    Click(&d, 2451);
    // After a successful read the preview steps to the next label for the next diskette.
    EXPECT_EQ(Control<QLabel>(&d, 2453)->text(), QStringLiteral("VELKOR001"));
    InsertDiskA(second);
    Click(&d, 2451);
    Click(&d, 2);
    return d.result();
  });
  Expect(2650, [](TemplateDialog& d) {
    EXPECT_EQ(Control<QLabel>(&d, 2651)->text(), QStringLiteral("VELKOR000"));
    Click(&d, 1);
    return d.result();
  });
  ClickToolbar(kCmdNewDisk);
  EXPECT_EQ(Rows(), (Strings{"VELKOR000", "VELKOR001"}));
  EXPECT_EQ(FatLabel(first), "VELKOR000");
  EXPECT_EQ(FatLabel(second), "VELKOR001");
  EXPECT_TRUE(Shell("fsck.fat -n " + Quote(first)));
  EXPECT_TRUE(Shell("fsck.fat -n " + Quote(second)));
  EXPECT_TRUE(shown.empty()) << shown.front().text;
}

}  // namespace
}  // namespace torvik::e2e
