/*
 * Tests for the file search. A fake results window logs each call, and a plain reference matcher
 * joins the chosen fields, lowers ASCII letters when case is ignored, and looks for the needle;
 * table-driven and randomized tests compare FileMatches with it. Fixture tests drive FindFiles
 * over three small volumes to check hit order, totals, window and message sequences, volume
 * scopes, and the lowering of the stored text. A randomized test repeats whole searches while the
 * catalog is edited, shrunk, grown and re-sorted between rounds.
 */
#include "catalog/file_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "catalog/catalog.h"
#include "catalog/stats.h"
#include "tests/query/query_fixture.h"
#include "tests/support/fake_presenter.h"

namespace torvik {
namespace {

using testing::FakePresenter;
using testing::FileSpec;
using testing::MakeFile;
using testing::MakeVolume;

// Destroying a window that is not open logs nothing, so events show only real closes; rows gathers
// every appended batch in order.
class FakeResultsUi : public FindResultsUi {
 public:
  void DestroyResultsWindow() override {
    if (open) events.push_back("destroy");
    open = false;
    rows.clear();
  }
  void CreateResultsWindow(std::string_view title) override {
    events.push_back("create:" + std::string(title));
    open = true;
  }
  void AppendRows(std::vector<FindHit> more) override {
    events.push_back("rows:" + std::to_string(more.size()));
    rows.insert(rows.end(), more.begin(), more.end());
  }
  void ShowResultsWindow(std::string_view files, std::string_view used,
                         std::string_view free) override {
    events.push_back("show:" + std::string(files) + "|" + std::string(used) + "|" +
                     std::string(free));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const FindHit& h : rows) names.push_back(h.file->name.str());
    return names;
  }

  bool open = false;
  std::vector<FindHit> rows;
  std::vector<std::string> events;
};

// Straightforward statement of when a file is a hit, to check the fast matcher against.
bool ReferenceMatch(const FileEntry& f, const FindOptions& o, std::string needle) {
  std::string joined;
  if (o.filename) joined += f.name.str();
  if (o.directory) joined += f.directory.str();
  if (o.description) joined += f.description.str();
  // Only ASCII A to Z are lowered, and bytes above 127 stay as they are. The needle is left
  // untouched, so callers pass it already lowered when case is ignored.
  if (!o.caseSensitive) {
    for (char& c : joined) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return joined.find(needle) != std::string::npos;
}

// One FileMatches call: the file built from FileSpec, the needle, the chosen fields, the case flag
// and the expected result.
struct MatchCase {
  const char* name;
  FileSpec file;
  const char* text;
  bool filename, directory, description, caseSensitive;
  bool hit;
};

class FileMatchesTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FileMatchesTest, Decides) {
  const MatchCase& c = GetParam();
  FindOptions o;
  o.filename = c.filename;
  o.directory = c.directory;
  o.description = c.description;
  o.caseSensitive = c.caseSensitive;
  EXPECT_EQ(FileMatches(MakeFile(c.file), o, c.text), c.hit);
}

// The chosen fields are searched as one string in name, directory, description order. A hit may
// cross a seam ("txta:/d" spans name and directory) but never wraps from the end back to the
// start. An empty needle hits even with no field chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileMatchesTest,
    ::testing::Values(
        MatchCase{"EmptyTextNoFields", {"X"}, "", false, false, false, false, true},
        MatchCase{"TextWithoutFields", {"X"}, "x", false, false, false, false, false},
        MatchCase{"NameIgnoringCase", {"README"}, "read", true, false, false, false, true},
        MatchCase{"CaseSensitiveMisses", {"README"}, "Read", true, false, false, true, false},
        MatchCase{
            "NameIntoDirectory", {"AB.TXT", "A:/DOCS/"}, "txta:/d", true, true, false, false, true},
        MatchCase{"DirectoryIntoDescription",
                  {"N", "A:/X/", "hello"},
                  "x/he",
                  false,
                  true,
                  true,
                  false,
                  true},
        MatchCase{"NameNotJoinedWhenOff",
                  {"AB.TXT", "A:/DOCS/"},
                  "txta",
                  false,
                  true,
                  false,
                  false,
                  false},
        MatchCase{"OverlappingStart", {"N", "A:/", "xaaab"}, "aab", false, false, true, true, true},
        MatchCase{"AccentsNotFolded", {"\xC9T\xC9"}, "\xE9t\xE9", true, false, false, false, false},
        MatchCase{"HighBytesExact", {"\xC9T\xC9"}, "\xC9t", true, false, false, false, true},
        MatchCase{"TailOfLongestText",
                  {"ABCDEFGH.IJK", "A:/0123456789ABCDE/",
                   "0123456789012345678901234567890123456789012345678Z"},
                  "78z",
                  true,
                  true,
                  true,
                  false,
                  true},
        MatchCase{"SingleByte", {"Q"}, "q", true, false, false, false, true},
        MatchCase{"LongTextOverBothSeams",
                  {"ABCDEFGH.IJK", "A:/0123456789ABCDE/", "xyz"},
                  "fgh.ijka:/0123456789abcde/xy",
                  true,
                  true,
                  true,
                  false,
                  true},
        MatchCase{"NameIntoDescriptionPastEmptyDirectory",
                  {"AB", "", "cd"},
                  "bc",
                  true,
                  true,
                  true,
                  false,
                  true},
        MatchCase{"NameEndIsNotTheTextEnd", {"AZ", "A:/"}, "za", true, false, false, false, false},
        MatchCase{
            "NoStartBeforeTheText", {"ZX", "A:/", "q"}, "qa", true, true, true, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

// Few letters, so that pairs and runs are common; both cases, bytes above 127 (whose case is not
// folded; 0xDA | 0x20 is 0xFA), and the separators of directories.
TEST(FileMatchesRandom, AgreesWithStraightforwardSearch) {
  // A fixed seed keeps failures reproducible, and the index i in the message locates the failing
  // draw.
  std::mt19937 rng(4711);
  const std::string alphabet = "aAbBzZ.:/ \xC1\xE1\xDA\xFA\x80\xFE\x7F";
  auto text = [&](std::size_t maxLen) {
    // A quarter of the fields empty, a quarter full.
    const std::size_t pick = rng() % 4;
    // pick 0 gives an empty field, 1 a full one of maxLen, and 2 or 3 a random length from 0 to
    // maxLen.
    std::string s(pick == 0 ? 0 : pick == 1 ? maxLen : rng() % (maxLen + 1), ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 50000; ++i) {
    // Field limits of 12, 19 and 50 bytes, the same widths as the table's TailOfLongestText file.
    FileEntry f = MakeFile({text(12), text(19), text(50)});
    FindOptions o;
    o.filename = rng() % 2;
    o.directory = rng() % 2;
    o.description = rng() % 2;
    o.caseSensitive = rng() % 2;
    std::string needle = text(5);
    // Often a piece of the joined text itself, up to 30 bytes long, so that hits across the seams
    // of the fields (also across a whole field) and needles longer than one 16-byte block are
    // common; sometimes with one byte changed, a near miss.
    std::string joined;
    if (o.filename) joined += f.name.str();
    if (o.directory) joined += f.directory.str();
    if (o.description) joined += f.description.str();
    if (rng() % 4 != 0 && !joined.empty()) {
      const std::size_t at = rng() % joined.size();
      // substr stops at the end of joined, so a needle drawn near the end can be shorter than the
      // length asked for.
      needle = joined.substr(at, 1 + rng() % 30);
      if (rng() % 3 == 0) needle[rng() % needle.size()] = alphabet[rng() % alphabet.size()];
    }
    if (rng() % 200 == 0) needle += '\xFF';  // a byte no catalog text holds
    // Lowered the same way ReferenceMatch lowers the fields, matching the lowered text FindFiles
    // passes on when case is ignored.
    if (!o.caseSensitive) {
      for (char& c : needle) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    ASSERT_EQ(FileMatches(f, o, needle), ReferenceMatch(f, o, needle))
        << i << " needle '" << needle << "' name '" << f.name.str() << "' dir '"
        << f.directory.str() << "' desc '" << f.description.str() << "' fields " << o.filename
        << o.directory << o.description << " case " << o.caseSensitive;
  }
}

class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // File sizes 100, 5, 1000 and 7. Searches for "read" or "E" pick among these four files.
    catalog.AppendItem(MakeVolume("ONE", {{"README", "A:/", "", 100}, {"GAME.EXE", "A:/", "", 5}}));
    catalog.AppendItem(MakeVolume("TWO", {{"readme.txt", "A:/DOC/", "notes", 1000}}));
    catalog.AppendItem(MakeVolume("THREE", {{"OTHER", "A:/", "", 7}}));
  }
  void Search(const std::string& text) {
    options.text.Assign(text);
    FindFiles(catalog, options, presenter, ui);
  }

  Catalog catalog;
  FindOptions options;
  FakePresenter presenter;
  FakeResultsUi ui;
};

TEST_F(FindFilesTest, HitsInOrderWithTotalsTitleAsTypedAndTextLowered) {
  Search("Read");
  EXPECT_EQ(ui.Names(), (std::vector<std::string>{"README", "readme.txt"}));
  // The used total is 100 + 1000 = 1100 from the two hits, and free is always 0. The title keeps
  // the text as typed.
  EXPECT_EQ(ui.events, (std::vector<std::string>{"create:Find: Read", "rows:2", "show:2|1100|0"}));
  // FindFiles lowers the stored text in place because case is ignored by default.
  EXPECT_EQ(options.text.str(), "read");
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"busy:searching for files", "hide-busy"}));
  // Rows are the catalog's own records.
  EXPECT_EQ(ui.rows[1].file, &catalog.item(1).volume.fileList[0]);
  EXPECT_EQ(ui.rows[1].item, &catalog.item(1));
}

TEST_F(FindFilesTest, NoHitClosesThePreviousWindowAndSaysSo) {
  Search("readme");
  ASSERT_TRUE(ui.open);
  // The second search has no hit, so it destroys the window the first opened before reporting
  // through the presenter.
  Search("nothing");
  EXPECT_FALSE(ui.open);
  EXPECT_EQ(ui.events.back(), "destroy");
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "no files found");
  EXPECT_EQ(presenter.messages[0].title, "Information");
  EXPECT_EQ(presenter.messages[0].style, MessageStyle::kInfoOk);
  // The BusyBox is gone before the message appears.
  EXPECT_EQ(presenter.events.back(), "message:no files found");
}

struct ScopeCase {
  const char* name;
  bool all, visible, selected;
  std::vector<std::size_t> tagged;
  std::vector<std::size_t> hidden;
  std::vector<std::string> hits;
};

class FindScopeTest : public FindFilesTest, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(FindScopeTest, SearchesTheChosenVolumes) {
  const ScopeCase& c = GetParam();
  // SelectionChanged on an untagged row tags it, as in the filter tests.
  for (std::size_t row : c.tagged) catalog.SelectionChanged(catalog.item(row));
  for (std::size_t row : c.hidden) catalog.item(row).hidden = true;
  options.all = c.all;
  options.visible = c.visible;
  options.selected = c.selected;
  options.text.Assign("E");
  FindFiles(catalog, options, presenter, ui);
  EXPECT_EQ(ui.Names(), c.hits);
  EXPECT_EQ(presenter.messages.size(), c.hits.empty() ? 1u : 0u);
  // The text is lowered only when some file was compared.
  const bool examined =
      c.all || (c.selected && !c.tagged.empty()) || (c.visible && c.tagged.size() < 3);
  EXPECT_EQ(options.text.str(), examined ? "e" : "E");
}

// all ignores hidden flags. visible searches untagged volumes whether hidden or not: row 2 is
// hidden, yet OTHER is found. selected searches only tagged ones.
INSTANTIATE_TEST_SUITE_P(
    Scopes, FindScopeTest,
    ::testing::Values(
        ScopeCase{"AllIncludesHidden",
                  true,
                  false,
                  false,
                  {},
                  {0, 1, 2},
                  {"README", "GAME.EXE", "readme.txt", "OTHER"}},
        ScopeCase{"SelectedNoneTagged", false, false, true, {}, {}, {}},
        ScopeCase{"SelectedTagged", false, false, true, {1}, {}, {"readme.txt"}},
        ScopeCase{
            "VisibleMeansUntagged", false, true, false, {1}, {2}, {"README", "GAME.EXE", "OTHER"}},
        ScopeCase{"VisibleAllTagged", false, true, false, {0, 1, 2}, {}, {}}),
    [](const auto& param) { return std::string(param.param.name); });

// The whole search over volumes of different lengths finds exactly the files the straightforward
// search finds, in the catalog's order, with their sizes, with any choice of fields, and still
// after descriptions were given, changed and removed, volumes removed and added and the catalog
// sorted again between searches (the index keeps its own order of volumes and packs itself again
// once removed volumes outweigh the rest).
TEST(FindFilesRandom, HitsAndTotalsAgreeWithStraightforwardSearch) {
  std::mt19937 rng(1994);
  const std::string alphabet = "aAbB.:/ \xC1\xE1";
  auto text = [&](std::size_t maxLen) {
    std::string s(rng() % (maxLen + 1), ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  Catalog catalog;
  // The longest description of a volume, around the 16-byte blocks the search reads them in.
  const std::size_t longest[] = {7, 15, 16, 31, 47, 50};
  auto addVolume = [&](const std::string& label, std::size_t v) {
    // Like a diskette, most files share a few directories.
    const std::vector<std::string> directories = {text(19), text(19), text(19), "", "a:/"};
    std::vector<FileSpec> files;
    // One to 90 files per volume, so volumes of very different lengths sit side by side.
    const int count = 1 + static_cast<int>(rng() % 90);
    for (int i = 0; i < count; ++i) {
      files.push_back(
          {text(12), rng() % 4 == 0 ? text(19) : directories[rng() % directories.size()],
           rng() % 4 == 0 ? text(longest[v % 6]) : "", static_cast<uint32_t>(rng() % 4000000000u)});
    }
    catalog.AppendItem(MakeVolume(label, files));
  };
  for (std::size_t v = 0; v < 12; ++v) addVolume("V" + std::to_string(v), v);
  for (int round = 0; round < 8; ++round) {
    for (const char* typed : {"a", "Ab", "b.", "a:/", "ba a", "/a",
                              "\xE1"
                              "b"}) {
      FindOptions o;
      o.filename = rng() % 4 != 0;
      o.directory = rng() % 2;
      o.description = rng() % 2;
      o.caseSensitive = rng() % 4 == 0;
      o.text.Assign(typed);
      FakePresenter presenter;
      FakeResultsUi ui;
      FindFiles(catalog, o, presenter, ui);
      std::vector<const FileEntry*> expected;
      // int64_t because sizes reach almost four billion each and their sums exceed 32 bits.
      int64_t total = 0;
      for (const auto& item : catalog.items()) {
        for (const FileEntry& f : item->volume.fileList) {
          if (ReferenceMatch(f, o, o.text.str())) {
            expected.push_back(&f);
            total += f.size;
          }
        }
      }
      std::vector<const FileEntry*> found;
      for (const FindHit& h : ui.rows) found.push_back(h.file);
      EXPECT_EQ(found, expected) << round << " '" << typed << "' fields " << o.filename
                                 << o.directory << o.description << " case " << o.caseSensitive;
      if (!expected.empty()) {
        EXPECT_EQ(ui.events.back(), "show:" + SizeText(static_cast<int64_t>(expected.size())) +
                                        "|" + SizeText(total) + "|" + SizeText(0))
            << typed;
      }
    }
    // What an import or an edit in a files window does to the catalog's own records.
    for (std::size_t v = 0; v < catalog.size(); ++v) {
      for (FileEntry& f : catalog.item(v).volume.fileList) {
        if (rng() % 8 == 0) f.description.Assign(rng() % 3 == 0 ? "" : text(longest[(v + 1) % 6]));
      }
    }
    // What Delete, Read Images and the sort commands do.
    for (int removed = 0; removed < 3 && catalog.size() > 3; ++removed) {
      // One random volume at a time, never taking the catalog below three.
      catalog.RemoveItem(catalog.item(rng() % catalog.size()));
    }
    // Many at once: a few gaps, mostly gaps, or nothing left.
    const unsigned share = round == 5 ? 1 : 2 + rng() % 4;
    catalog.RemoveItems([&](const CatalogItem&) { return rng() % share == 0; });
    // The two new volumes keep the catalog non-empty after round 5 and add volumes after the index
    // has packed or grown.
    addVolume("W" + std::to_string(round), static_cast<std::size_t>(round));
    addVolume("X" + std::to_string(round), static_cast<std::size_t>(round) + 1);
    // One of the eight sort keys from kSortVolume on, with a random direction, so the catalog's
    // order changes between searches.
    catalog.order() = {static_cast<int16_t>(kSortVolume + rng() % 8), rng() % 2 == 0};
    catalog.SortVolumes();
  }
}

TEST(FindFilesCount, ManyHitsShownInKiloForm) {
  Catalog catalog;
  VolumeEntry v = MakeVolume("BIG", {});
  for (int i = 0; i < 10241; ++i) v.fileList.push_back(MakeFile({"F", "A:/", "", 2048}));
  // files is set by hand because the entries were pushed straight onto fileList.
  v.files = static_cast<uint32_t>(v.fileList.size());
  catalog.AppendItem(std::move(v));
  FindOptions options;  // empty text: every file
  FakePresenter presenter;
  FakeResultsUi ui;
  FindFiles(catalog, options, presenter, ui);
  // 10241 hits of 2048 bytes give 20,973,568 bytes. Divided by 1024 and 1048576 these are about
  // 10.001 and 20.002, shown with two decimals and k or M.
  EXPECT_EQ(ui.events.back(), "show:  10.00k|  20.00M|0");
}

}  // namespace
}  // namespace torvik
