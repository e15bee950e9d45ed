/*
 * Tests how file descriptions are imported into a catalog and exported from it. The parameterised
 * cases fix the import's parsing rules: names are cut to twelve characters and descriptions to
 * fifty, CR is dropped, Ctrl-Z ends the text, and reading stops after a record that meets no empty
 * description. A random test checks ImportDescriptionData against ReferenceImport, a plain walk,
 * comparing counts, descriptions, the modified flag and busy texts. Fixture tests drive
 * ExportDescriptions and ImportDescriptions through FakeUi and FakePresenter in a temporary
 * folder, checking file bytes, dialogs, presenter events and error texts.
 */
#include "storage/description_io.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fake_document_ui.h"
#include "tests/support/fake_presenter.h"
#include "tests/support/volumes.h"

namespace torvik {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::FakePresenter;
using testing::FakeUi;
using testing::FileSpec;
using testing::VolumeWith;

// Volumes given as lists of "NAME" or "NAME=description"; tagged unless listed in untagged.
void Fill(Catalog& catalog, const std::vector<std::vector<std::string>>& volumes,
          const std::vector<std::size_t>& untagged = {}) {
  // Each inner list becomes one volume labelled "V" plus its index, so the first is V0 and the
  // second V1.
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    std::vector<FileSpec> files;
    for (const std::string& spec : volumes[v]) {
      // A spec is split at its first '=': "GAME.EXE=The game" gives name GAME.EXE and description
      // "The game". With no '=', substr(0, npos) keeps the whole spec and the description is
      // empty.
      const std::size_t eq = spec.find('=');
      files.emplace_back(spec.substr(0, eq), "A:/",
                         eq != std::string::npos ? spec.substr(eq + 1) : std::string());
    }
    VolumeEntry volume = VolumeWith("V" + std::to_string(v), files);
    CatalogItem& item = catalog.AppendItem(std::move(volume));
    // Only volumes whose index is absent from untagged go through SelectionChanged, and the import
    // cases rely on this to leave the listed ones untagged.
    if (std::find(untagged.begin(), untagged.end(), v) == untagged.end()) {
      catalog.SelectionChanged(item);
    }
  }
}

// Returns every file's description, volume by volume in catalog order, untagged volumes included,
// so a test also sees the entries the import must leave alone.
std::vector<std::string> Descriptions(const Catalog& catalog) {
  std::vector<std::string> out;
  for (const auto& item : catalog.items()) {
    for (const FileEntry& f : item->volume.fileList) out.push_back(f.description.str());
  }
  return out;
}

// The import as a literal walk: every record examines every file of every tagged volume. The
// indexed import must behave exactly like this.
int64_t ReferenceImport(Catalog& catalog, std::string_view bytes, Presenter* presenter) {
  std::size_t pos = 0;
  bool ended = false;
  // get yields the next byte as 0..255 and skips CR (13) wherever it appears. It returns -1 at the
  // end of input or at Ctrl-Z (26), and ended stays set, so bytes after a Ctrl-Z are never read.
  auto get = [&]() -> int {
    while (!ended && pos < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[pos++]);
      if (c == 13) continue;
      if (c == 26) break;
      return c;
    }
    ended = true;
    return -1;
  };
  // Folds only ASCII A-Z, so high bytes such as 0xE9 compare unchanged.
  auto lower = [](int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  int64_t count = 0;
  // Starts true so that the first record is always read. Each record clears it, and a tagged file
  // that still has an empty description sets it again. The loop therefore stops one record after
  // the last empty description is filled, or after the first record if none was empty.
  bool emptySeen = true;
  while (emptySeen) {
    // Bytes up to 32 and from 128 up are skipped before a name, so blank lines, tabs and stray
    // high bytes between records are passed over.
    int c = get();
    while (c >= 0 && (c <= 32 || c >= 128)) c = get();
    if (c < 0) break;
    std::string name;
    // The name takes bytes 33..127, and only the first twelve are kept, though the rest are still
    // consumed: "abcdefgh.txtXYZ" matches ABCDEFGH.TXT. The byte that ends the name is not
    // dropped, so with "ab\xE9rest" the description starts with 0xE9.
    while (c >= 33 && c <= 127) {
      if (name.size() < 12) name += lower(c);
      c = get();
    }
    // The busy text shows this record's name and the count before its own assignments, so the
    // first record always reports 0.
    if (presenter != nullptr) {
      presenter->ShowBusy("loading file- descriptions: \n " + name + " \n" + std::to_string(count) +
                          " files found:");
    }
    while (c == ' ' || c == '\t') c = get();
    // Leading spaces and tabs were just skipped, and the description runs to the line end, keeping
    // at most fifty bytes. Trailing blanks stay, so "a x  " stores "x  ".
    std::string description;
    while (c >= 0 && c != '\n' && c != '\r') {
      if (description.size() < 50) description += static_cast<char>(c);
      c = get();
    }
    emptySeen = false;
    // Untagged volumes are skipped entirely, and they do not keep the loop going either.
    for (const auto& item : catalog.items()) {
      if (!item->tagged) continue;
      for (FileEntry& f : item->volume.fileList) {
        std::string fileName = f.name.str();
        for (char& ch : fileName) ch = lower(static_cast<unsigned char>(ch));
        // This is checked before the fill below, so a file that this record fills still counts as
        // empty and the next record is read.
        if (f.description.empty()) emptySeen = true;
        // A record with a name only assigns an empty description. It is counted and marks the
        // catalog modified, but the file stays empty.
        if (f.description.empty() && fileName == name) {
          f.description.Assign(description);
          catalog.SetModified(true);
          ++count;
        }
      }
    }
  }
  return count;
}

// The volumes use the Fill spec form, untagged lists volume indexes, and descriptions is the
// expected Descriptions result in catalog order.
struct ImportCase {
  const char* name;
  std::vector<std::vector<std::string>> volumes;
  std::vector<std::size_t> untagged;
  std::string input;
  std::vector<std::string> descriptions;
  int64_t count;
};

class ImportTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportTest, FillsEmptyDescriptions) {
  const ImportCase& c = GetParam();
  Catalog catalog;
  Fill(catalog, c.volumes, c.untagged);
  EXPECT_EQ(ImportDescriptionData(catalog, c.input, nullptr), c.count);
  EXPECT_EQ(Descriptions(catalog), c.descriptions);
  // The modified flag must be set exactly when at least one file was filled.
  EXPECT_EQ(catalog.IsModified(), c.count > 0);
}

// Exactly fifty characters, the longest description the import keeps.
const std::string k50 = "01234567890123456789012345678901234567890123456789";

// In EveryTaggedVolumeAndDirectory, volume 2 is untagged, so three README files are filled and the
// fourth stays empty. In ExportedLinesReadBack, both tabs and the two spaces after the name are
// skipped, so "  lead" comes back as "lead". In CtrlZEndsText, the import stops at the Ctrl-Z, so
// B is never filled.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportTest,
    ::testing::Values(
        ImportCase{"NameBlanksDescription",
                   {{"README.TXT"}},
                   {},
                   "readme.txt   Project notes\n",
                   {"Project notes"},
                   1},
        ImportCase{"ExistingDescriptionKeptAndStops",
                   {{"README.TXT=old", "B=x"}},
                   {},
                   "readme.txt new\nb y\n",
                   {"old", "x"},
                   0},
        ImportCase{"EveryTaggedVolumeAndDirectory",
                   {{"README.TXT", "README.TXT"}, {"readme.txt"}, {"README.TXT"}},
                   {2},
                   "README.TXT both\n",
                   {"both", "both", "both", ""},
                   3},
        ImportCase{"NameCutToTwelve", {{"ABCDEFGH.TXT"}}, {}, "abcdefgh.txtXYZ d\n", {"d"}, 1},
        ImportCase{"HighByteEndsName", {{"AB"}}, {}, "ab\xE9rest of it\n", {"\xE9rest of it"}, 1},
        ImportCase{"ControlByteStartsDescription", {{"AB"}}, {}, "ab\x01x\n", {"\x01x"}, 1},
        ImportCase{
            "BlankLinesSkipped", {{"A", "B"}}, {}, "\n   \n\t\na 1\n\n  \nb 2\n", {"1", "2"}, 2},
        ImportCase{"LastLineWithoutLineEnd", {{"A"}}, {}, "a last", {"last"}, 1},
        ImportCase{"CtrlZEndsText", {{"A", "B"}}, {}, "a 1\x1A\nb 2\n", {"1", ""}, 1},
        ImportCase{"CrInsideLineDropped", {{"A"}}, {}, "a one\rtwo\r\n", {"onetwo"}, 1},
        ImportCase{"DescriptionCutToFifty", {{"A"}}, {}, "a " + k50 + "XYZ\n", {k50}, 1},
        ImportCase{"TrailingBlanksKept", {{"A"}}, {}, "a x  \n", {"x  "}, 1},
        ImportCase{"NameOnlyCountsButStaysEmpty", {{"A", "B"}}, {}, "a\nb 2\n", {"", "2"}, 2},
        // The first record meets no empty description: nothing after it is read.
        ImportCase{
            "StopsAfterRecordWithoutEmpty", {{"A=x", "B=y"}}, {}, "c 1\na 2\n", {"x", "y"}, 0},
        // One record after the last empty one was filled, the import stops.
        ImportCase{
            "StopsOneRecordAfterLastFill", {{"A", "B=y"}}, {}, "a 1\nz 0\nb 2\n", {"1", "y"}, 1},
        ImportCase{"UntaggedUntouched", {{"A"}, {"A"}}, {0}, "a 1\n", {"", "1"}, 1},
        ImportCase{"NothingTagged", {{"A"}}, {0}, "a 1\na 2\n", {""}, 0},
        ImportCase{
            "ExportedLinesReadBack", {{"A", "B"}}, {}, "A\t\t  lead\r\nB\t\t\r\n", {"lead", ""}, 2},
        ImportCase{"NulEndsStoredDescription", {{"A"}}, {}, "a x\0y\n"s, {"x"}, 1},
        ImportCase{"EmptyFile", {{"A"}}, {}, "", {""}, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// "A 1" is shown with the lowered name "a" and count 0. "b 2" is shown with count 1, because A was
// filled by then.
TEST(ImportBusyBox, ShowsEachRecordBeforeItsAssignments) {
  Catalog catalog;
  Fill(catalog, {{"A", "B", "C"}});
  FakePresenter presenter;
  ImportDescriptionData(catalog, "A 1\nb 2\n", &presenter);
  EXPECT_EQ(presenter.busyTexts,
            (std::vector<std::string>{"loading file- descriptions: \n a \n0 files found:",
                                      "loading file- descriptions: \n b \n1 files found:"}));
}

// The fixed seed makes a failing round reproducible. The names include case pairs, a
// twelve-character name and a high byte. The filler bytes include CR, LF, Ctrl-Z, tab, a control
// byte and a high byte, so every branch of the parser gets input.
TEST(ImportRandom, IndexedImportMatchesLiteralWalk) {
  std::mt19937 rng(1994);
  const std::vector<std::string> names = {
      "A", "a", "B", "README", "readme", "LONGNAME.TXT", "longname.txt", "X\xE9", "C"};
  const std::string bytes = "aAbBcCxX \t\r\n\x1A\xE9\x01=.";
  for (int round = 0; round < 3000; ++round) {
    // Each round uses one to three volumes of one to five files. About a third of the files get
    // the description "d" and about a quarter of the volumes are untagged.
    std::vector<std::vector<std::string>> volumes(1 + rng() % 3);
    for (auto& files : volumes) {
      const std::size_t n = 1 + rng() % 5;
      for (std::size_t i = 0; i < n; ++i) {
        std::string spec = names[rng() % names.size()];
        if (rng() % 3 == 0) spec += "=d";
        files.push_back(spec);
      }
    }
    std::vector<std::size_t> untagged;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      if (rng() % 4 == 0) untagged.push_back(v);
    }
    std::string input;
    const std::size_t records = rng() % 8;
    for (std::size_t r = 0; r < records; ++r) {
      // A record may lack a name, and one in four lacks its line end, so records can run together.
      if (rng() % 2) {
        input += names[rng() % names.size()];
        input += rng() % 2 ? " " : "\t";
      }
      const std::size_t n = rng() % 6;
      for (std::size_t i = 0; i < n; ++i) input += bytes[rng() % bytes.size()];
      if (rng() % 4 != 0) input += "\n";
    }

    // Two catalogs are filled the same way so that both imports start from identical state.
    Catalog fast;
    Catalog literal;
    Fill(fast, volumes, untagged);
    Fill(literal, volumes, untagged);
    FakePresenter fastBusy;
    FakePresenter literalBusy;
    const int64_t fastCount = ImportDescriptionData(fast, input, &fastBusy);
    const int64_t literalCount = ReferenceImport(literal, input, &literalBusy);
    ASSERT_EQ(fastCount, literalCount) << "round " << round;
    ASSERT_EQ(Descriptions(fast), Descriptions(literal)) << "round " << round;
    ASSERT_EQ(fast.IsModified(), literal.IsModified()) << "round " << round;
    // The busy texts must match too, so the indexed import must report the same names and counts
    // in the same order.
    ASSERT_EQ(fastBusy.busyTexts, literalBusy.busyTexts) << "round " << round;
  }
}

// The dialogs and window of the main window, scripted.

class DescriptionFileTest : public ::testing::Test {
 protected:
  // V0 is tagged and holds README.TXT with an empty description and GAME.EXE with "The game". V1
  // is untagged and holds X with "untagged".
  void SetUp() override {
    dir = testing::MakeTestFolder("torvik_desc_");
    Fill(catalog, {{"README.TXT", "GAME.EXE=The game"}, {"X=untagged"}}, {1});
  }
  void TearDown() override {
    // Permissions are reset to owner_all first, so remove_all is not stopped by a folder left
    // without access.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }
  static std::string Read(const fs::path& p) { return testing::ReadBytes(p); }
  static void Write(const fs::path& p, std::string_view bytes) { testing::WriteBytes(p, bytes); }
  std::vector<std::string> Entries() const { return testing::FolderEntries(dir); }

  fs::path dir;
  Catalog catalog;
  FakePresenter presenter;
  FakeUi ui;
};

// Each file of a tagged volume becomes "NAME\t\tdescription\r\n", and untagged V1 is left out. The
// old content of the target is replaced whole.
TEST_F(DescriptionFileTest, ExportWritesTaggedVolumesWithCrLf) {
  const fs::path target = dir / "out.txt";
  Write(target, "older content");
  ui.answer = target.string();
  ExportDescriptions(catalog, presenter, ui);
  EXPECT_EQ(Read(target), "README.TXT\t\t\r\nGAME.EXE\t\tThe game\r\n");
  EXPECT_EQ(ui.dialogs, (std::vector<std::string>{"save * ''"}));
  EXPECT_EQ(presenter.events, (std::vector<std::string>{
                                  "busy:saving data to file: " + target.string(), "hide-busy"}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.txt"}));  // no temporary left behind
  // Exporting does not mark the catalog as modified.
  EXPECT_FALSE(catalog.IsModified());
}

TEST_F(DescriptionFileTest, ExportWithNothingTaggedWritesEmptyFile) {
  catalog.UntagAll();
  EXPECT_EQ(ExportText(catalog), "");
  ASSERT_TRUE(ExportDescriptionFile(catalog, (dir / "e.txt").string()));
  EXPECT_EQ(Read(dir / "e.txt"), "");
}

// With RLIMIT_FSIZE at eight bytes, the export text cannot be written in full.
TEST_F(DescriptionFileTest, ExportFailureKeepsOldFileAndSaysWhy) {
  const fs::path target = dir / "out.txt";
  Write(target, "older content");
  ui.answer = target.string();
  // A file-size limit makes the write fail part-way, as a full disk would.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ would terminate the process by default. Ignoring it makes the oversized write fail
  // with EFBIG, whose text is "File too large".
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ExportDescriptions(catalog, presenter, ui);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  // The target keeps its old bytes and no other entry is left in the folder, even though the write
  // failed part-way.
  EXPECT_EQ(Read(target), "older content");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.txt"}));
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "Cannot write " + target.string() + ": File too large");
  EXPECT_EQ(presenter.messages[0].title, "Information");
  // The busy box is hidden before the message appears.
  EXPECT_EQ(presenter.events,
            (std::vector<std::string>{"busy:saving data to file: " + target.string(), "hide-busy",
                                      "message:" + presenter.messages[0].text}));
}

TEST_F(DescriptionFileTest, ExportIntoMissingFolderSaysWhy) {
  const std::string target = (dir / "missing" / "out.txt").string();
  const FileResult written = ExportDescriptionFile(catalog, target);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.error, "Cannot write " + target + ": No such file or directory");
}

// A line end inside a description (only a hand-made catalog carries one) would split its
// export line, and importing the export would give the rest to a file of that name: it is
// written as a blank, and the export reads back to the same files.
TEST(ExportText, LineEndsInsideTextsBecomeBlanks) {
  // The first description holds CR LF followed by text that looks like another record, and the
  // third starts with a LF.
  Catalog catalog;
  Fill(catalog, {{"A.TXT=one\r\nB.TXT evil", "B.TXT", "C.TXT=\nx"}});
  // Each CR and each LF becomes one blank: "one\r\nB.TXT evil" gives "one  B.TXT evil", and "\nx"
  // gives " x".
  EXPECT_EQ(ExportText(catalog), "A.TXT\t\tone  B.TXT evil\r\nB.TXT\t\t\r\nC.TXT\t\t x\r\n");
  const std::string exported = ExportText(catalog);
  // Only V0 is cleared and read back, so each of its files gets its own text again and B.TXT stays
  // empty.
  for (FileEntry& f : catalog.item(0).volume.fileList) f.description.clear();
  ImportDescriptionData(catalog, exported, nullptr);
  // The import drops a description's leading blanks, as it always has.
  EXPECT_EQ(Descriptions(catalog), (std::vector<std::string>{"one  B.TXT evil", "", "x"}));
}

// The leading blanks of "  padded" are lost on the way back. GAME.EXE is restored from the export,
// and X in untagged V1 was never cleared.
TEST_F(DescriptionFileTest, ExportThenImportRestoresDescriptions) {
  const fs::path file = dir / "round.txt";
  catalog.item(0).volume.fileList[0].description.Assign("  padded");
  ASSERT_TRUE(ExportDescriptionFile(catalog, file.string()));
  for (FileEntry& f : catalog.item(0).volume.fileList) f.description.clear();
  ui.answer = file.string();
  ImportDescriptions(catalog, presenter, ui);
  EXPECT_EQ(Descriptions(catalog), (std::vector<std::string>{"padded", "The game", "untagged"}));
  EXPECT_TRUE(catalog.IsModified());
  EXPECT_EQ(ui.dialogs, (std::vector<std::string>{"open * ''"}));
  // The first busy text is the plain heading, without a record name or count.
  EXPECT_EQ(presenter.busyTexts.front(), "loading file- descriptions");
  EXPECT_EQ(presenter.events.back(), "hide-busy");
}

// The cases are a missing file, a directory and a character device. The last two are refused as
// "not a regular file".
TEST_F(DescriptionFileTest, ImportOfUnreadableFileChangesNothingAndSaysWhy) {
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {{(dir / "missing.txt").string(), "No such file or directory"},
                                   {dir.string(), "not a regular file"},
                                   {"/dev/zero", "not a regular file"}};
  for (const Case& c : cases) {
    FakePresenter shown;
    ui.answer = c.path;
    ImportDescriptions(catalog, shown, ui);
    EXPECT_FALSE(catalog.IsModified()) << c.path;
    EXPECT_EQ(Descriptions(catalog), (std::vector<std::string>{"", "The game", "untagged"}));
    ASSERT_EQ(shown.messages.size(), 1u) << c.path;
    EXPECT_EQ(shown.messages[0].text, "Cannot read " + c.path + ": " + c.reason);
    // The second-to-last event is hide-busy, so the busy box is gone before the message, which
    // comes last.
    EXPECT_EQ(shown.events.end()[-2], "hide-busy");
  }
}

// ui.answer is never set, so both dialogs come back cancelled: two dialogs are logged and no other
// event appears.
TEST_F(DescriptionFileTest, CancelledDialogsDoNothing) {
  ImportDescriptions(catalog, presenter, ui);
  ExportDescriptions(catalog, presenter, ui);
  EXPECT_TRUE(presenter.events.empty());
  EXPECT_EQ(ui.dialogs.size(), 2u);
  EXPECT_FALSE(catalog.IsModified());
}

// Twenty thousand filler lines come before the matching line. README.TXT stays empty all the way,
// so every filler record keeps the import going until the last line fills it.
TEST_F(DescriptionFileTest, ImportReadsFilesLargerThanOneChunk) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "OTHER" + std::to_string(i) + " filler\r\n";
  text += "readme.txt found at last\r\n";
  Write(dir / "big.txt", text);
  const FileResult r = ImportDescriptionFile(catalog, (dir / "big.txt").string(), nullptr);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(catalog.item(0).volume.fileList[0].description.str(), "found at last");
}

}  // namespace
}  // namespace torvik
