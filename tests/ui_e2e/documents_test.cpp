/*
 * Runs end-to-end document scenarios through the main window: reading images, editing descriptions
 * in place, Save as, New, Open, Exit, and description export and import. Answers for message boxes
 * are queued in answers, and each message shown is collected in shown for checks. The status
 * panel, the title and the catalog's modified flag are checked after each step against the rows
 * the views show.
 */
#include <QPointer>

#include "tests/ui_e2e/e2e_fixture.h"

namespace torvik::e2e {
namespace {

using Strings = std::vector<std::string>;

// The file counts of the shown rows added up, as the status panel must show them.
std::string SumOf(const Strings& counts) {
  long long sum = 0;
  // std::stoll throws on a count that is not a number, which fails the test.
  for (const std::string& c : counts) sum += std::stoll(c);
  return std::to_string(sum);
}

TEST_F(E2eTest, ReadEditSaveNewAndOpenAgain) {
  const std::string zeta = MakeImage(
      "zeta.img", "ZETA", {{"README.TXT", "hello"}, {"DOCS/NOTES.TXT", std::string(3000, 'n')}});
  const std::string alpha =
      MakeImage("alpha.img", "ALPHA", {{"GAME.EXE", std::string(20000, 'g')}});
  ReadDisks({zeta, alpha});
  // Without a sort key chosen the volumes go by label.

  EXPECT_EQ(Rows(), (Strings{"ALPHA", "ZETA"}));
  // Each image is read as a 1.4M floppy.
  EXPECT_EQ(Rows(kColFloppy), (Strings{"1.4M", "1.4M"}));
  EXPECT_EQ(Status(2020), "2");
  EXPECT_EQ(Status(2021), "2");
  EXPECT_EQ(Status(2022), "0");
  // The 2026 panel must equal the sum of the files column over the shown rows; the next line rules
  // out an empty sum.
  EXPECT_EQ(Status(2026), SumOf(Rows(kColFiles)));
  EXPECT_NE(Status(2026), "0");
  EXPECT_EQ(Status(2027), Status(2026));
  EXPECT_TRUE(catalog().IsModified());
  // A catalog that has never been saved shows the bare program name.
  EXPECT_EQ(Title(), "Torvik");
  EXPECT_TRUE(shown.empty()) << shown.front().text;
  EXPECT_EQ(window().presenter().busyBox(), nullptr);

  EditInPlace(container().detailsView(), RowOf("ZETA", kColDescription),
              QStringLiteral("holiday photos"));
  EXPECT_EQ(RowOf("ZETA", kColDescription).data().toString(), QStringLiteral("holiday photos"));

  // Save as: the title names the file, as after Open.
  const std::string cat = Path("disks.cat").string();
  ExpectFileDialog(FileDialogKind::kSave, cat);
  ChooseMenu(kCmdSaveAs);
  EXPECT_FALSE(catalog().IsModified());
  EXPECT_EQ(Title(), "Torvik : disks.cat");
  // The busy box logs the save, and it is closed again once the save ends.
  EXPECT_EQ(window().presenter().busyLog().back(),
            QString::fromStdString("saving data to file: " + cat));
  EXPECT_EQ(window().presenter().busyBox(), nullptr);
  const std::string bytes = ReadFile(cat);
  // The saved file starts with the catalog header and holds the edited description as text.
  EXPECT_EQ(bytes.substr(0, 6), "CaT 2 ");
  EXPECT_NE(bytes.find("holiday photos"), std::string::npos);

  // New: nothing unsaved, so no question.
  ClickToolbar(kCmdNew);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Status(2020), "0");
  EXPECT_EQ(Status(2026), "0");
  EXPECT_EQ(Title(), "Torvik : noname");

  ExpectFileDialog(FileDialogKind::kOpen, cat);
  ClickToolbar(kCmdOpen);
  EXPECT_EQ(Rows(), (Strings{"ALPHA", "ZETA"}));
  EXPECT_EQ(RowOf("ZETA", kColDescription).data().toString(), QStringLiteral("holiday photos"));
  EXPECT_EQ(Status(2020), "2");
  EXPECT_EQ(Status(2026), SumOf(Rows(kColFiles)));
  EXPECT_EQ(Title(), "Torvik : disks.cat");
  EXPECT_FALSE(catalog().IsModified());
  // Each loaded volume is logged with the file path and its label.
  EXPECT_TRUE(window().presenter().busyLog().contains(
      QString::fromStdString("loading data from file: " + cat + " , Volume: ZETA")));
  EXPECT_TRUE(shown.empty()) << shown.front().text;

  // A change, then New answered with Cancel: everything stays.
  EditInPlace(container().detailsView(), RowOf("ALPHA", kColDescription), QStringLiteral("games"));
  // Cancel as the answer to the unsaved-changes question keeps the rows, the title and the
  // modified flag.
  answers = {kMbidCancel};
  ClickToolbar(kCmdNew);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "You changed some data without saving, do you want to save ?");
  EXPECT_EQ(shown[0].style, MessageStyle::kQueryYesNoCancel);
  EXPECT_EQ(Rows(), (Strings{"ALPHA", "ZETA"}));
  EXPECT_EQ(Title(), "Torvik : disks.cat");
  EXPECT_TRUE(catalog().IsModified());

  // Closing the window is Exit: Cancel keeps the program running.
  answers = {kMbidCancel};
  // Closing the window asks the quit variant of the question, and Cancel leaves the window
  // visible.
  window().close();
  ProcessEvents();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text,
            "You changed some data without saving, do you want to save before quit ?");
  EXPECT_TRUE(window().isVisible());
}

TEST_F(E2eTest, ExportThenImportIntoAClearedCopy) {
  const std::string work = MakeImage(
      "work.img", "WORK",
      {{"README.TXT", "r"}, {"GAME.EXE", "g"}, {"DOCS/NOTES.TXT", "n"}, {"DOCS/README.TXT", "d"}});
  ReadDisks({work});
  QPointer<FilesWindow> files = OpenFiles("WORK");
  ASSERT_NE(files, nullptr);
  const int readme = RowOfFile(files, "README.TXT");
  const int notes = RowOfFile(files, "NOTES.TXT");
  ASSERT_GE(readme, 0);
  ASSERT_GE(notes, 0);
  EditInPlace(files->view(), files->model()->index(readme, kFileColDescription),
              QStringLiteral("read me first"));
  EditInPlace(files->view(), files->model()->index(notes, kFileColDescription),
              QStringLiteral("  indented notes"));
  const Strings names = Column(files, kFileColName);
  const Strings before = Column(files, kFileColDescription);
  EXPECT_EQ(before[static_cast<std::size_t>(readme)], "read me first");

  ClickToolbar(kCmdTagAll);
  // Tagging all selects the one volume, as the 2022 panel shows.
  EXPECT_EQ(Status(2022), "1");
  const std::string text = Path("descriptions.txt").string();
  ExpectFileDialog(FileDialogKind::kSave, text);
  ChooseMenu(kCmdExport);
  std::string expected;
  // Export writes one line per file: name, two tabs, description, CRLF, in view order.
  for (std::size_t i = 0; i < names.size(); ++i) expected += names[i] + "\t\t" + before[i] + "\r\n";
  EXPECT_EQ(ReadFile(text), expected);

  // The cleared copy: the same diskette read into a new catalog, its descriptions empty.
  answers = {kMbidNo};
  ChooseMenu(kCmdNew);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(files.isNull());
  ReadDisks({work});
  files = OpenFiles("WORK");
  ASSERT_NE(files, nullptr);
  for (const std::string& d : Column(files, kFileColDescription)) EXPECT_EQ(d, "");
  // Clearing the flag after the fresh read makes the later IsModified check show the import's own
  // effect.
  catalog().SetModified(false);

  ClickToolbar(kCmdTagAll);
  ExpectFileDialog(FileDialogKind::kOpen, text);
  ChooseMenu(kCmdImport);
  ProcessEvents();
  // The blanks before a description are taken for the separator; the one README.TXT line fills
  // the README.TXT in DOCS as well.
  Strings after = before;
  // The leading blanks of "  indented notes" were taken as separator, so the description comes
  // back without them.
  after[static_cast<std::size_t>(notes)] = "indented notes";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Import matches lines by file name, so every README.TXT takes the one exported line.
    if (names[i] == "README.TXT") after[i] = "read me first";
  }
  EXPECT_EQ(Column(files, kFileColName), names);
  EXPECT_EQ(Column(files, kFileColDescription), after);
  EXPECT_TRUE(catalog().IsModified());
  // No further message appears during the import: shown still holds only the question from New.
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace torvik::e2e
