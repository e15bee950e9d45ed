/*
 * Tests the document commands New, Open, Save, Save As and Exit. ScriptedUi answers file dialogs
 * from a queue and logs each dialog, title change and quit into the FakePresenter's event list
 * next to its busy texts and messages. Each test can therefore check the exact order of questions,
 * dialogs, busy boxes, titles and messages, while presenter.answers scripts the yes/no/cancel
 * replies. The fixture binds a catalog, the presenter and the UI into one DocumentContext in a
 * temporary folder. Cases cover unsaved-change prompts, non-catalog, missing, device and oversized
 * files, failed writes and how the title is derived from a path.
 */
#include "storage/document_commands.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "storage/catalog_file.h"
#include "tests/support/fake_presenter.h"
#include "tests/support/volumes.h"

namespace torvik {
namespace {

namespace fs = std::filesystem;
using testing::FakePresenter;
using testing::VolumeWith;

// File dialogs answered from a script (cancelled when it has run out); every call is logged into
// the presenter's event list so the order of questions and dialogs can be checked.
class ScriptedUi : public DocumentUi {
 public:
  // log_ is a reference: in the fixture, presenter is declared before ui, so it already exists
  // when ui is built.
  explicit ScriptedUi(FakePresenter& log) : log_(log) {}
  std::optional<std::string> ChooseOpenFile(std::string_view pattern,
                                            std::string_view dialogTitle) override {
    // The logged event joins the pattern and the dialog title with no separator between them.
    return Answer("open-dialog " + std::string(pattern) + std::string(dialogTitle));
  }
  std::optional<std::string> ChooseSaveFile(std::string_view pattern,
                                            std::string_view dialogTitle) override {
    return Answer("save-dialog " + std::string(pattern) + std::string(dialogTitle));
  }
  void SetWindowTitle(std::string_view text) override {
    title = text;
    log_.events.push_back("title:" + std::string(text));
  }
  void PostQuit() override { log_.events.push_back("quit"); }

  std::deque<std::optional<std::string>> files;
  std::string title = "Torvik";

 private:
  // The event is logged before the answer is taken. An empty queue means cancel, and a queued
  // nullopt is also a cancel but uses up one entry.
  std::optional<std::string> Answer(std::string event) {
    log_.events.push_back(std::move(event));
    if (files.empty()) return std::nullopt;
    auto answer = files.front();
    files.pop_front();
    return answer;
  }
  FakePresenter& log_;
};

// Every volume holds one FILE.TXT, so volumes differ only by label.
VolumeEntry Volume(std::string_view label) { return VolumeWith(label, {{"FILE.TXT"}}); }

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing::MakeTestFolder("torvik_doc_"); }
  void TearDown() override { fs::remove_all(dir); }

  // Marks the catalog modified as an edit would. Tests that need an unmodified catalog reset the
  // flag afterwards.
  void AddVolume(std::string_view label) {
    VolumeEntry v = Volume(label);
    catalog.AppendItem(std::move(v));
    catalog.SetModified(true);
  }
  // A catalog file holding the given volumes.
  std::string SavedCatalog(const std::string& name, const std::vector<std::string>& labels) {
    Catalog other;
    for (const auto& l : labels) {
      VolumeEntry v = Volume(l);
      other.AppendItem(std::move(v));
    }
    const std::string path = (dir / name).string();
    EXPECT_TRUE(WriteCatalogFile(other, path));
    return path;
  }
  static std::string Read(const std::string& p) { return testing::ReadBytes(p); }
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (const auto& item : catalog.items()) out.push_back(item->volume.label.str());
    return out;
  }

  fs::path dir;
  Catalog catalog;
  FakePresenter presenter;
  ScriptedUi ui{presenter};
  // Declared after catalog, presenter and ui, because members are built in declaration order and
  // doc binds all three.
  DocumentContext doc{catalog, presenter, ui};
};

const std::string kAsk = "message:You changed some data without saving, do you want to save ?";

// An unmodified catalog is cleared without a question, and the title falls back to noname.
TEST_F(DocumentTest, NewWithoutChangesAsksNothingAndSetsNoname) {
  AddVolume("A");
  catalog.SetModified(false);
  EXPECT_TRUE(NewCatalog(doc));
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"busy:removing all entrys",
                                                        "title:Torvik : noname", "hide-busy"}));
  EXPECT_EQ(catalog.size(), 0u);
  EXPECT_TRUE(catalog.IsUntitled());
}

// Cancel makes NewCatalog return false and leaves both the volume and the modified flag as they
// were.
TEST_F(DocumentTest, NewQuestionUsesYesNoCancelAndCancelKeepsEverything) {
  AddVolume("A");
  presenter.answers = {kMbidCancel};
  EXPECT_FALSE(NewCatalog(doc));
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].title, "Information");
  EXPECT_EQ(presenter.messages[0].style, MessageStyle::kQueryYesNoCancel);
  EXPECT_EQ(catalog.size(), 1u);
  EXPECT_TRUE(catalog.IsModified());
}

// The dialog comes first, so a cancelled dialog means the unsaved-changes question is never asked.
TEST_F(DocumentTest, OpenCancelledInDialogAsksNothing) {
  AddVolume("A");
  OpenCatalog(doc);
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"open-dialog *.cat"}));
  EXPECT_EQ(catalog.size(), 1u);
  EXPECT_TRUE(catalog.IsModified());
}

// The question follows the chosen file. Cancel keeps volume A, the modified flag and the untouched
// initial title.
TEST_F(DocumentTest, OpenAsksAfterTheFileWasChosenAndCancelKeepsCatalog) {
  AddVolume("A");
  ui.files = {SavedCatalog("other.cat", {"X"})};
  presenter.answers = {kMbidCancel};
  OpenCatalog(doc);
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"open-dialog *.cat", kAsk}));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(catalog.IsModified());
  EXPECT_EQ(ui.title, "Torvik");
}

TEST_F(DocumentTest, OpenLoadsWithBusyTextsWarningsAndTitleRuleA) {
  const std::string path = SavedCatalog("DISKS.CAT", {"ONE", "TWO"});
  // Announce one volume more than the file holds: the reader warns at the end.
  std::string bytes = Read(path);
  bytes.replace(0, 5, "CaT 3");
  std::ofstream(path, std::ios::binary) << bytes;
  ui.files = {path};
  OpenCatalog(doc);
  const std::string loading = "busy:loading data from file: " + path;
  // Opening first clears the catalog as New does. The title then takes the file name before the
  // volumes are read, each volume shows its own busy text, and the warning comes last, before
  // hide-busy.
  EXPECT_EQ(presenter.events,
            (std::vector<std::string>{
                "open-dialog *.cat", "busy:removing all entrys", "title:Torvik : noname",
                "hide-busy", loading, "title:Torvik : DISKS.CAT", loading + " , Volume: ONE",
                loading + " , Volume: TWO", "message:Datafile: " + path + "  may be corrupted",
                "hide-busy"}));
  EXPECT_EQ(presenter.messages[0].title, "Attention");
  EXPECT_EQ(presenter.messages[0].style, MessageStyle::kInfoOk);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"ONE", "TWO"}));
  EXPECT_EQ(catalog.path(), path);
  EXPECT_FALSE(catalog.IsUntitled());
  EXPECT_FALSE(catalog.IsModified());
}

// Yes on an untitled catalog opens a save dialog, and the queued nullopt cancels it. The beep
// follows, and Open still goes on to load X, dropping A.
TEST_F(DocumentTest, OpenWithYesOnUntitledCatalogAndCancelledSaveGoesOn) {
  AddVolume("A");
  ui.files = {SavedCatalog("other.cat", {"X"}), std::nullopt};
  presenter.answers = {kMbidYes};
  OpenCatalog(doc);
  EXPECT_EQ(std::vector<std::string>(presenter.events.begin(), presenter.events.begin() + 4),
            (std::vector<std::string>{"open-dialog *.cat", kAsk, "save-dialog *.cat", "beep"}));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"X"}));
}

// The file is refused, and the catalog is left empty and untitled rather than named after
// notes.txt.
TEST_F(DocumentTest, RejectedFileLeavesEmptyUntitledCatalogAndIsNotSavedOver) {
  AddVolume("A");
  const std::string notCatalog = (dir / "notes.txt").string();
  std::ofstream(notCatalog) << "cat 1 2 3 4\n";
  ui.files = {notCatalog};
  presenter.answers = {kMbidNo};
  OpenCatalog(doc);
  EXPECT_EQ(presenter.messages.back().text, kNotCatalogText);
  EXPECT_EQ(presenter.messages.back().title, "Information");
  EXPECT_EQ(catalog.size(), 0u);
  EXPECT_TRUE(catalog.IsUntitled());
  EXPECT_EQ(ui.title, "Torvik : noname");

  presenter.events.clear();
  // The empty queue cancels the dialog, so the refused file keeps its bytes.
  EXPECT_EQ(SaveCatalog(doc), SaveOutcome::kNoName);
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"save-dialog *.cat", "beep"}));
  EXPECT_EQ(Read(notCatalog), "cat 1 2 3 4\n");
}

TEST_F(DocumentTest, UnreadableFileIsReportedWithItsReason) {
  ui.files = {(dir / "gone.cat").string()};
  OpenCatalog(doc);
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_NE(presenter.messages[0].text.find("gone.cat"), std::string::npos);
  EXPECT_TRUE(catalog.IsUntitled());
}

// An Open that runs out of memory names the reason, and leaves nothing under the file's name
// that a Save could write over the whole file.
TEST_F(DocumentTest, OpenWithoutMemoryLeavesAnEmptyUntitledCatalog) {
  std::vector<std::string> labels;
  for (int i = 0; i < 50; ++i) labels.push_back("V" + std::to_string(i));
  const std::string path = SavedCatalog("big.cat", labels);
  const std::string before = Read(path);
  ui.files = {path};
  // A limit of ten CatalogItem sizes is set, while the file holds fifty volumes.
  doc.loadMemoryLimit = 10 * sizeof(CatalogItem);
  OpenCatalog(doc);
  ASSERT_FALSE(presenter.messages.empty());
  EXPECT_EQ(presenter.messages.back().text,
            "Cannot read " + path + ": not enough memory to load it");
  EXPECT_FALSE(presenter.busyShown);
  EXPECT_EQ(catalog.size(), 0u);
  EXPECT_TRUE(catalog.IsUntitled());
  EXPECT_EQ(ui.title, "Torvik : noname");
  presenter.events.clear();
  // No path was kept, so Save asks for a name, the empty queue cancels it, and big.cat keeps its
  // old bytes.
  EXPECT_EQ(SaveCatalog(doc), SaveOutcome::kNoName);
  EXPECT_EQ(Read(path), before);
}

// Special files are refused with the reason, at once.
TEST_F(DocumentTest, OpenOfADeviceSaysItIsNotARegularFile) {
  // alarm(20) kills the test after twenty seconds if reading the device never ends, since SIGALRM
  // terminates by default. alarm(0) cancels it.
  ui.files = {"/dev/zero"};
  ::alarm(20);
  OpenCatalog(doc);
  ::alarm(0);
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "Cannot read /dev/zero: not a regular file");
  EXPECT_TRUE(catalog.IsUntitled());
}

// The first Save asks for a name, shows the busy box, sets the title to the base name and hides
// the busy box.
TEST_F(DocumentTest, SaveAsksOnceThenWritesToTheSamePathAndTitlesTheFileName) {
  AddVolume("A");
  const std::string path = (dir / "a.cat").string();
  ui.files = {path};
  EXPECT_EQ(SaveCatalog(doc), SaveOutcome::kWritten);
  EXPECT_EQ(presenter.events,
            (std::vector<std::string>{"save-dialog *.cat", "busy:saving data to file: " + path,
                                      "title:Torvik : a.cat", "hide-busy"}));
  EXPECT_FALSE(catalog.IsModified());
  EXPECT_FALSE(catalog.IsUntitled());
  EXPECT_EQ(Read(path), CatalogFileBytes(catalog));

  // Unmodified, and still written, without a dialog.
  AddVolume("B");
  // The catalog now has a path, so Save writes at once even though the flag is clear, and the new
  // bytes include B.
  catalog.SetModified(false);
  presenter.events.clear();
  EXPECT_EQ(SaveCatalog(doc), SaveOutcome::kWritten);
  EXPECT_EQ(presenter.events.front(), "busy:saving data to file: " + path);
  EXPECT_EQ(Read(path), CatalogFileBytes(catalog));
}

TEST_F(DocumentTest, SaveAsCancelledBeepsKeepsTitleAndAsksAgainNextTime) {
  AddVolume("A");
  const std::string path = (dir / "a.cat").string();
  ui.files = {path};
  SaveCatalog(doc);
  AddVolume("B");
  presenter.events.clear();
  // The cancelled Save As beeps, keeps the modified flag and the a.cat title, and the next plain
  // Save opens the dialog again.
  EXPECT_EQ(SaveCatalogAs(doc), SaveOutcome::kNoName);
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"save-dialog *.cat", "beep"}));
  EXPECT_TRUE(catalog.IsModified());
  EXPECT_EQ(ui.title, "Torvik : a.cat");
  presenter.events.clear();
  SaveCatalog(doc);
  EXPECT_EQ(presenter.events.front(), "save-dialog *.cat");
}

TEST_F(DocumentTest, FailedSaveSaysWhyAndKeepsNameFlagsAndTitle) {
  AddVolume("A");
  const std::string good = (dir / "a.cat").string();
  ui.files = {good};
  SaveCatalog(doc);
  AddVolume("B");
  const std::string bad = (dir / "missing" / "b.cat").string();
  ui.files = {bad};
  presenter.events.clear();
  // The parent folder does not exist, so the write fails. The old path, the modified flag and the
  // title all stay, and no file appears.
  EXPECT_EQ(SaveCatalogAs(doc), SaveOutcome::kFailed);
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_NE(presenter.messages[0].text.find(bad), std::string::npos);
  EXPECT_EQ(presenter.messages[0].style, MessageStyle::kInfoOk);
  EXPECT_EQ(presenter.events[2], "hide-busy");  // the BusyBox is gone before the message
  EXPECT_TRUE(catalog.IsModified());
  EXPECT_EQ(catalog.path(), good);
  EXPECT_EQ(ui.title, "Torvik : a.cat");
  EXPECT_FALSE(fs::exists(bad));
}

// A 260-character file name is refused with kFailed and one message, and the catalog stays
// untitled.
TEST_F(DocumentTest, TooLongPathIsRefused) {
  AddVolume("A");
  const std::string longPath = (dir / std::string(260, 'x')).string();
  ui.files = {longPath};
  EXPECT_EQ(SaveCatalog(doc), SaveOutcome::kFailed);
  EXPECT_TRUE(catalog.IsUntitled());
  EXPECT_EQ(presenter.messages.size(), 1u);
  // The error_code overload keeps exists from throwing on a name the file system rejects.
  std::error_code ec;
  EXPECT_FALSE(fs::exists(longPath, ec));
}

const std::string kAskQuit =
    "message:You changed some data without saving, do you want to save before quit ?";

// saveAs names the file to choose in the save dialog, or nullopt to leave it cancelled. written
// tells whether dir/a.cat must exist afterwards.
struct ExitCase {
  const char* name;
  bool modified;
  std::vector<int> answers;
  std::optional<std::string> saveAs;  // relative to the test folder
  std::vector<std::string> events;
  bool written;
};

class ExitTest : public DocumentTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTest, AsksThenQuits) {
  const ExitCase& c = GetParam();
  AddVolume("A");
  catalog.SetModified(c.modified);
  presenter.answers = {c.answers.begin(), c.answers.end()};
  if (c.saveAs) ui.files = {(dir / *c.saveAs).string()};
  ExitProgram(doc);
  std::vector<std::string> events;
  // Busy texts become "busy", any message other than the quit prompt becomes "message:<reason>",
  // and the first occurrence of the folder path becomes "<dir>".
  for (std::string e : presenter.events) {
    if (e.rfind("busy:", 0) == 0) e = "busy";
    if (e.rfind("message:", 0) == 0 && e != kAskQuit) e = "message:<reason>";
    if (const std::size_t at = e.find(dir.string()); at != std::string::npos) {
      e.replace(at, dir.string().size(), "<dir>");
    }
    events.push_back(e);
  }
  EXPECT_EQ(events, c.events);
  EXPECT_EQ(fs::exists(dir / "a.cat"), c.written);
}

// Cancel ends without quitting. Yes followed by a cancelled dialog still quits after the beep.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitTest,
    ::testing::Values(
        ExitCase{"Unmodified", false, {}, std::nullopt, {"quit"}, false},
        ExitCase{"AnswerNo", true, {kMbidNo}, std::nullopt, {kAskQuit, "quit"}, false},
        ExitCase{"AnswerCancel", true, {kMbidCancel}, std::nullopt, {kAskQuit}, false},
        ExitCase{
            "YesSaves",
            true,
            {kMbidYes},
            "a.cat",
            {kAskQuit, "save-dialog *.cat", "busy", "title:Torvik : a.cat", "hide-busy", "quit"},
            true},
        ExitCase{"YesButDialogCancelled",
                 true,
                 {kMbidYes},
                 std::nullopt,
                 {kAskQuit, "save-dialog *.cat", "beep", "quit"},
                 false},
        // Quitting after a failed write would lose the catalog: the program stays.
        ExitCase{"YesButWriteFails",
                 true,
                 {kMbidYes},
                 "missing/a.cat",
                 {kAskQuit, "save-dialog *.cat", "busy", "hide-busy", "message:<reason>"},
                 false}),
    [](const auto& param) { return std::string(param.param.name); });

// The DISKS.CAT case shows that a backslash separates when there is no slash, and the mixed case
// keeps "y\\z.cat", so a '/' wins over a later '\\'.
TEST(TitleRules, OpenAndSaveShowTheNameAfterTheLastSeparator) {
  struct Case {
    std::string path, name;
  };
  const std::vector<Case> cases = {
      {"/home/u/disks.cat", "disks.cat"},
      {"C:\\CATALOG\\DISKS.CAT", "DISKS.CAT"},
      {"C:\\x/y\\z.cat", "y\\z.cat"},
      {"plain.cat", "plain.cat"},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleFileName(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace torvik
