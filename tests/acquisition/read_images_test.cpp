// Batches of disk images read over real images made at test time: raw dumps from mkfs.fat and
// mtools, archival formats converted from them by libdsk's dsktrans, gzip and zip files.
#include "acquisition/read_images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <map>

#include "tests/platform/image_tools.h"
#include "tests/support/fake_presenter.h"

namespace torvik {
namespace {

namespace fs = std::filesystem;
using test::MustRun;
using test::TempDir;
using testing::FakePresenter;

// The Volume exists dialog played from a script: "overwrite", "cancel", or a typed name.
class ScriptedPrompt : public VolumeExistsPrompt {
 public:
  // Records the label asked about, then plays script steps in order. "overwrite" and "cancel"
  // answer at once; any other step goes to rename. A renamed outcome ends the dialog, a failed
  // write ends it as cancel, and any other outcome, such as a refused name, takes the next step. A
  // script that runs out answers cancel, so a test with too few steps cannot loop forever.
  int AskVolumeExists(const VolumeEntry& entry,
                      const std::function<RenameOutcome(std::string_view)>& rename) override {
    asked.push_back(entry.label.str());
    while (!script.empty()) {
      const std::string step = script.front();
      script.pop_front();
      if (step == "overwrite") return kVolumeOverwrite;
      if (step == "cancel") return kVolumeCancel;
      const RenameOutcome outcome = rename(step);
      if (outcome == RenameOutcome::kRenamed) return kVolumeRenamed;
      if (outcome == RenameOutcome::kWriteFailed) return kVolumeCancel;
    }
    return kVolumeCancel;
  }
  std::deque<std::string> script;
  std::vector<std::string> asked;
};

// Records each call as a short text so a test can compare the order of events.
class RecordingProgress : public BatchProgress {
 public:
  void Started(std::size_t total) override { events.push_back("started " + std::to_string(total)); }
  void ImageStarted(std::size_t index, const std::string& name) override {
    events.push_back("image " + std::to_string(index) + " " + fs::path(name).filename().string());
  }
  void ImageDone(std::size_t index, const ImageReport&) override {
    events.push_back("done " + std::to_string(index));
  }
  // Counts every query and says yes only on the cancelAfter-th. The count starts at 1, so the
  // default -1 never matches and the batch is never cancelled.
  bool CancelRequested() override { return ++asked == cancelAfter; }
  void Finished(const BatchSummary& summary) override {
    events.push_back("finished " + std::to_string(summary.images.size()));
  }
  std::vector<std::string> events;
  int asked = 0;
  int cancelAfter = -1;
};

// Every byte of every file under a folder: shows any write to an image.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& folder) {
  // Maps each regular file's path to its bytes. Two snapshots are equal only if no file was added,
  // removed or changed.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path().string()] = test::ReadBytes(e.path().string());
  }
  return files;
}

// The files of a volume as the catalog holds them.
std::vector<std::string> FilesOf(const VolumeEntry& volume) {
  // One string per file: directory and name, size and attribute letters. Two readings of the same
  // disk therefore compare equal list for list.
  std::vector<std::string> files;
  for (const FileEntry& f : volume.fileList) {
    files.push_back(f.directory.str() + f.name.str() + " " + std::to_string(f.size) + " " +
                    f.attributes.str());
  }
  return files;
}

class ReadImagesTest : public ::testing::Test {
 protected:
  // context holds references to the members declared above it. Members are built in declaration
  // order, so it must remain the last one.
  ReadImagesTest() : context{catalog, autoLabel, false, services, presenter, prompt} {}

  // A 720k diskette with a label (none when empty) and files that tell images apart.
  std::string Diskette(const std::string& name, const std::string& label, int files = 2) {
    // mkfs.fat gets -n only for a non-empty label. Odd-numbered files go to DOCS and even ones to
    // the root. File i is 100 * (i + 1) bytes plus the image name's length, so files of different
    // images differ: F0 of sub_disk.img is 112 bytes.
    const std::string img = dir / name;
    MustRun("mkfs.fat " + (label.empty() ? std::string() : "-n " + label) + " -C '" + img +
            "' 720");
    MustRun("mmd -i '" + img + "' ::DOCS");
    for (int i = 0; i < files; ++i) {
      const std::string file = dir / ("F" + std::to_string(i) + ".TXT");
      test::WriteMarkedFile(file, 100u * static_cast<std::size_t>(i + 1) + name.size());
      MustRun("mcopy -i '" + img + "' '" + file + "' ::" + (i % 2 ? "DOCS/" : ""));
      // The source is removed so no stray file stays in the folder that a batch later reads.
      fs::remove(file);
    }
    return img;
  }
  // Converts a raw diskette with dsktrans and removes the raw one.
  std::string Convert(const std::string& raw, const std::string& otype, const std::string& name) {
    MustRun("dsktrans -otype " + otype + " '" + raw + "' '" + (dir / name) + "'");
    fs::remove(raw);
    return dir / name;
  }

  BatchSummary Read(const std::vector<std::string>& paths, const BatchOptions& options = {}) {
    return ReadImages(paths, options, context, progress);
  }
  // Matches by suffix, since a report's name may be a full path or a zip followed by its member,
  // as in "set.zip: g.imd". It returns null when nothing matches.
  const ImageReport* Report(const BatchSummary& s, const std::string& file) {
    for (const ImageReport& r : s.images) {
      if (r.name.size() >= file.size() && r.name.substr(r.name.size() - file.size()) == file) {
        return &r;
      }
    }
    return nullptr;
  }

  TempDir dir;
  Catalog catalog;
  AutoLabelSettings autoLabel;
  FatServices services;
  FakePresenter presenter;
  ScriptedPrompt prompt;
  RecordingProgress progress;
  BatchContext context;
};

TEST_F(ReadImagesTest, AFolderOfEveryFormatIsCataloguedInOneBatch) {
  // What each volume must look like: its raw twin read on its own.
  std::map<std::string, std::vector<std::string>> expected;
  // Reads one raw image alone, with its own catalog, services and prompt. It stores that image's
  // file list under the label the batch must give the converted or compressed copy.
  auto twin = [&](const std::string& raw, const std::string& label) {
    Catalog single;
    AutoLabelSettings settings;
    FakePresenter quiet;
    ScriptedPrompt none;
    FatServices drives;
    BatchContext c{single, settings, false, drives, quiet, none};
    RecordingProgress ignored;
    ReadImages(std::vector<std::string>{raw}, {}, c, ignored);
    ASSERT_EQ(single.size(), 1u) << raw;
    expected[label] = FilesOf(single.item(0).volume);
  };
  // Each raw diskette is labelled L plus the format name and read as a twin. It is then converted
  // by dsktrans, and the raw file is removed, so only the archival copy is in the batch.
  const std::pair<const char*, const char*> archival[] = {{"imd", "b.imd"},
                                                          {"tele", "c.td0"},
                                                          {"copyqm", "d.cqm"},
                                                          {"cfi", "x.cfi"},
                                                          {"ldbs", "y.ldbs"}};
  twin(Diskette("a.img", "ALPHA", 3), "ALPHA");
  for (const auto& [otype, name] : archival) {
    const std::string label = std::string("L") + otype;
    const std::string raw = Diskette(std::string(otype) + ".img", label);
    twin(raw, label);
    Convert(raw, otype, name);
  }
  twin(Diskette("e.img", "ECHO"), "ECHO");
  MustRun("gzip '" + (dir / "e.img") + "'");
  fs::create_directories(dir / "zipped");
  twin(Diskette("zipped/f.img", "FOXTROT"), "FOXTROT");
  twin(Diskette("zipped/g.raw", "GOLF"), "GOLF");
  // The zip holds f.img raw and g.raw converted to IMD. The twin for GOLF was read from g.raw,
  // which is then deleted with the zipped folder.
  MustRun("dsktrans -otype imd '" + (dir / "zipped/g.raw") + "' '" + (dir / "zipped/g.imd") + "'");
  MustRun("cd '" + (dir / "zipped") + "' && zip -q ../set.zip f.img g.imd");
  fs::remove_all(dir / "zipped");
  fs::create_directories(dir / "sub");
  twin(Diskette("sub/h.ima", "HOTEL"), "HOTEL");
  // An unlabeled image is catalogued under a name taken from its file, here NOLABEL.
  twin(Diskette("nolabel.img", ""), "NOLABEL");
  test::WriteMarkedFile(dir / "notes.txt", 4000);
  // blank.img has the size of a 720 KB diskette but holds no FAT volume. empty.img is FAT with no
  // files. .hidden.img must be left out of the batch.
  test::WriteMarkedFile(dir / "blank.img", 737280);
  MustRun("mkfs.fat -n EMPTY -C '" + (dir / "empty.img") + "' 360");
  Diskette(".hidden.img", "HIDDEN");
  // The twins used catalogs of their own, so clearing the flag here makes the later IsModified
  // check depend on this batch alone.
  catalog.SetModified(false);
  const auto before = Snapshot(dir.path());

  const BatchSummary summary = Read({dir.path()});

  // Fourteen images: a.img, five archival files, e.img.gz, two zip members, h.ima, nolabel.img,
  // notes.txt, blank.img and empty.img. All but the last three are read, and those eleven match
  // the eleven twins.
  EXPECT_EQ(summary.total, 14u);
  EXPECT_EQ(summary.Count(ImageOutcome::kRead), 11u) << summary.Text();
  EXPECT_EQ(summary.Count(ImageOutcome::kFailed), 3u) << summary.Text();
  ASSERT_EQ(catalog.size(), expected.size());
  for (const auto& [label, files] : expected) {
    const CatalogItem* item = catalog.FindItemByLabel(label);
    ASSERT_NE(item, nullptr) << label << "\n" << summary.Text();
    EXPECT_EQ(FilesOf(item->volume), files) << label;
  }
  EXPECT_EQ(catalog.stats().disksAll, 11);
  EXPECT_TRUE(catalog.IsModified());
  EXPECT_EQ(Report(summary, "notes.txt")->reason,
            "unknown format (not a disk image format Torvik knows)");
  EXPECT_EQ(Report(summary, "blank.img")->reason, "not a FAT volume (no FAT volume in the image)");
  // The reason is the scan's no-file refusal, with its line break turned into a space.
  EXPECT_EQ(Report(summary, "empty.img")->reason,
            "can't find a file on this volume Volume will not be cataloged");
  EXPECT_EQ(Report(summary, "nolabel.img")->reason, "no label: named after its file");
  EXPECT_NE(Report(summary, "set.zip: g.imd"), nullptr);
  // No message box appears during a batch, and no byte of any image changes.
  EXPECT_TRUE(presenter.messages.empty()) << "a batch stops for no notice";
  EXPECT_EQ(Snapshot(dir.path()), before) << "nothing is written to any image";
  EXPECT_EQ(progress.events.front(), "started 14");
  EXPECT_EQ(progress.events[1], "image 0 a.img");
  EXPECT_EQ(progress.events.back(), "finished 14");
}

// One conflict setting: the policy, the answers for the dialog, and whether images may be written.
// It also holds what the catalog and the second image must show afterwards.
struct PolicyCase {
  const char* name;
  LabelPolicy policy;
  std::deque<std::string> answers;  // of the Volume exists dialog
  bool mayWrite;
  ImageOutcome outcome;
  std::vector<std::string> labels;  // of the catalog afterwards, in order
  const char* description;          // of the volume labelled DUP afterwards
  const char* onImage;              // the second image's label afterwards
};

class ConflictPolicy : public ReadImagesTest, public ::testing::WithParamInterface<PolicyCase> {};

// The catalog holds DUP (described); a second image labelled DUP comes in a batch.
TEST_P(ConflictPolicy, SettlesALabelTheCatalogHolds) {
  // The first image, DUP with one file, is read and given a description. The second, also DUP but
  // with three files, then comes in a batch under the case's options.
  const PolicyCase& c = GetParam();
  Read({Diskette("first.img", "DUP", 1)});
  ASSERT_EQ(catalog.size(), 1u);
  catalog.item(0).volume.description.Assign("the first one");
  const std::string second = Diskette("second.img", "DUP", 3);
  prompt.script = c.answers;
  BatchOptions options;
  options.conflicts = c.policy;
  options.mayWrite = c.mayWrite;

  const BatchSummary summary = Read({second}, options);

  ASSERT_EQ(summary.images.size(), 1u);
  EXPECT_EQ(summary.images[0].outcome, c.outcome) << summary.Text();
  std::vector<std::string> labels;
  for (const auto& item : catalog.items()) labels.push_back(item->volume.label.str());
  EXPECT_EQ(labels, c.labels);
  const CatalogItem* dup = catalog.FindItemByLabel("DUP");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->volume.description.str(), c.description);
  std::string label;
  // The second image's label is read back from its file to see whether the batch wrote to it.
  ASSERT_TRUE(OpenDiskImage({second, {}}).volume->ReadLabel(&label));
  EXPECT_EQ(label, c.onImage);
  EXPECT_EQ(prompt.asked.empty(), c.policy != LabelPolicy::kAsk);
}

// Both overwrite cases keep a single DUP entry with the first description. Skip and cancel leave
// the catalog as it was. The file name policy adds SECOND, taken from second.img. Only a rename
// with leave to write changes the label on the image.
INSTANTIATE_TEST_SUITE_P(
    EveryChoice, ConflictPolicy,
    ::testing::Values(PolicyCase{"Overwrite",
                                 LabelPolicy::kOverwrite,
                                 {},
                                 false,
                                 ImageOutcome::kRead,
                                 {"DUP"},
                                 "the first one",
                                 "DUP"},
                      PolicyCase{"Skip",
                                 LabelPolicy::kSkip,
                                 {},
                                 false,
                                 ImageOutcome::kSkipped,
                                 {"DUP"},
                                 "the first one",
                                 "DUP"},
                      PolicyCase{"FileName",
                                 LabelPolicy::kFileName,
                                 {},
                                 false,
                                 ImageOutcome::kRead,
                                 {"DUP", "SECOND"},
                                 "the first one",
                                 "DUP"},
                      PolicyCase{"AskOverwrite",
                                 LabelPolicy::kAsk,
                                 {"overwrite"},
                                 false,
                                 ImageOutcome::kRead,
                                 {"DUP"},
                                 "the first one",
                                 "DUP"},
                      PolicyCase{"AskCancel",
                                 LabelPolicy::kAsk,
                                 {"cancel"},
                                 false,
                                 ImageOutcome::kSkipped,
                                 {"DUP"},
                                 "the first one",
                                 "DUP"},
                      // Without leave to write, "rename:" names only the catalog's entry; a refused
                      // name (the present one) beeps and the dialog takes the next.
                      PolicyCase{"AskRenameInCatalog",
                                 LabelPolicy::kAsk,
                                 {"dup", "renamed"},
                                 false,
                                 ImageOutcome::kRead,
                                 {"DUP", "RENAMED"},
                                 "the first one",
                                 "DUP"},
                      PolicyCase{"AskRenameOnImage",
                                 LabelPolicy::kAsk,
                                 {"renamed"},
                                 true,
                                 ImageOutcome::kRead,
                                 {"DUP", "RENAMED"},
                                 "the first one",
                                 "RENAMED"}),
    [](const auto& p) { return std::string(p.param.name); });

// Overwrite takes the second reading's three files but keeps a description set on a file of the
// first. The stats count one disk and three files, not the sum of both readings.
TEST_F(ReadImagesTest, OverwriteKeepsTheFirstReadingsDescriptions) {
  Read({Diskette("first.img", "DUP", 1)});
  catalog.item(0).volume.fileList.front().description.Assign("kept");
  BatchOptions options;
  options.conflicts = LabelPolicy::kOverwrite;
  Read({Diskette("second.img", "DUP", 3)}, options);
  ASSERT_EQ(catalog.size(), 1u);
  EXPECT_EQ(catalog.item(0).volume.files, 3u);
  EXPECT_EQ(catalog.item(0).volume.fileList.front().description.str(), "kept");
  EXPECT_EQ(catalog.stats().disksAll, 1);
  EXPECT_EQ(catalog.stats().filesAll, 3);
}

TEST_F(ReadImagesTest, UnlabeledImagesFollowTheirOwnChoice) {
  const std::string a = Diskette("disk.img", "");
  const std::string b = Diskette("sub_disk.img", "");
  fs::create_directories(dir / "other");
  const std::string c = Diskette("other/disk.img", "");

  // Read in the order a, c, b: both disk.img files give DISK, so the later one becomes DISK~2, and
  // sub_disk.img gives SUB_DISK.
  BatchSummary byName = Read({a, c, b});
  std::vector<std::string> labels;
  for (const auto& item : catalog.items()) labels.push_back(item->volume.label.str());
  EXPECT_EQ(labels, (std::vector<std::string>{"DISK", "DISK~2", "SUB_DISK"}));

  catalog.ClearCatalog();
  BatchOptions skip;
  skip.unlabeled = LabelPolicy::kSkip;
  const BatchSummary skipped = Read({a, b}, skip);
  EXPECT_EQ(catalog.size(), 0u);
  EXPECT_EQ(skipped.Count(ImageOutcome::kSkipped), 2u);
  EXPECT_EQ(skipped.images[1].reason, "no label");

  // Asked about each: a name for the first, cancel for the second.
  BatchOptions ask;
  ask.unlabeled = LabelPolicy::kAsk;
  prompt.script = {"first", "cancel"};
  // The skip left the catalog empty. Both questions carry an empty label; the typed "first" is
  // stored uppercased, and cancel leaves the second image out.
  Read({a, b}, ask);
  EXPECT_EQ(prompt.asked, (std::vector<std::string>{"", ""}));
  ASSERT_EQ(catalog.size(), 1u);
  EXPECT_EQ(catalog.item(0).volume.label.str(), "FIRST");

  // Overwrite: the empty label like any other, the later image replacing the earlier.
  catalog.ClearCatalog();
  BatchOptions overwrite;
  overwrite.unlabeled = LabelPolicy::kOverwrite;
  // Both images carry the empty label, so the second read replaces the first. Its first file is
  // 100 + 12 bytes, 12 being the length of "sub_disk.img".
  Read({a, b}, overwrite);
  ASSERT_EQ(catalog.size(), 1u);
  EXPECT_EQ(catalog.item(0).volume.label.str(), "");
  EXPECT_EQ(catalog.item(0).volume.fileList.front().size, 100u + 12u);  // sub_disk.img's
}

TEST_F(ReadImagesTest, AutoLabelWritesOnlyWithLeaveAndOnlyWhereTheImageAllows) {
  autoLabel.enabled = true;
  const std::string raw = Diskette("plain.img", "OLD");
  const std::string locked = Diskette("locked.img", "LOCKED");
  ::chmod(locked.c_str(), 0444);
  const auto before = Snapshot(dir.path());

  // Without leave to write, no image changes, the counter in the settings stays at 0, and the
  // catalog keeps the disk's own label.
  Read({raw, locked});
  EXPECT_EQ(Snapshot(dir.path()), before);
  EXPECT_EQ(autoLabel.begin, 0);
  EXPECT_NE(catalog.FindItemByLabel("OLD"), nullptr);

  catalog.ClearCatalog();
  BatchOptions write;
  write.mayWrite = true;
  // With leave, the writable image takes VELKOR000 in the catalog and on disk. The mode-0444 image
  // keeps LOCKED, stays byte for byte the same, and its report gives the reason.
  const BatchSummary summary = Read({raw, locked}, write);
  EXPECT_NE(catalog.FindItemByLabel("VELKOR000"), nullptr) << summary.Text();
  EXPECT_NE(catalog.FindItemByLabel("LOCKED"), nullptr);
  std::string label;
  ASSERT_TRUE(OpenDiskImage({raw, {}}).volume->ReadLabel(&label));
  EXPECT_EQ(label, "VELKOR000");
  EXPECT_EQ(test::ReadBytes(locked), before.at(locked));
  EXPECT_EQ(summary.images[1].reason, "no AutoLabel: the image file is write-protected");
}

TEST_F(ReadImagesTest, CancelStopsAfterTheCurrentImageAndKeepsWhatWasRead) {
  const std::vector<std::string> paths = {Diskette("1.img", "ONE"), Diskette("2.img", "TWO"),
                                          Diskette("3.img", "THREE")};
  // The second cancel query answers yes. Two images are read, the third counts as not read, and
  // Finished sees only the two images that got a report.
  progress.cancelAfter = 2;
  const BatchSummary summary = Read(paths);
  EXPECT_TRUE(summary.cancelled);
  EXPECT_EQ(catalog.size(), 2u);
  EXPECT_EQ(summary.Text().substr(0, summary.Text().find('\n')),
            "3 images: 2 read, 0 skipped, 0 failed, 1 not read (cancelled)");
  EXPECT_EQ(progress.events.back(), "finished 2");
}

TEST(FileNameLabel, CutUppercasedAndMadeUnique) {
  // The catalog already holds DISK, VERYLONGFIL and DISK~2. An extension, or .gz after one, is
  // dropped; the rest is uppercased and cut to 11 characters. A taken name gets ~n, with the base
  // cut further to make room: VERYLONGFIL is taken, so VERYLONGF~2. A bare ".img" is kept as the
  // name, and an empty name gives IMAGE.
  Catalog catalog;
  for (const char* taken : {"DISK", "VERYLONGFIL", "DISK~2"}) {
    VolumeEntry v;
    v.label.Assign(taken);
    catalog.AppendItem(std::move(v));
  }
  const std::pair<const char*, const char*> cases[] = {
      {"games-1.img", "GAMES-1"},
      {"Disk Two.ima.gz", "DISK TWO"},
      {"verylongfilename.img", "VERYLONGF~2"},
      {"disk.img", "DISK~3"},
      {"d\xC3\xAFsk.imd", "D__SK"},
      {".img", ".IMG"},
      {"noext", "NOEXT"},
      {"", "IMAGE"},
  };
  for (const auto& [file, label] : cases) EXPECT_EQ(FileNameLabel(file, catalog), label) << file;
}

TEST(FindImages, FilesFoldersAndZipMembersInNameOrder) {
  TempDir dir;
  fs::create_directories(dir / "b/.git");
  fs::create_directories(dir / "a");
  test::WriteMarkedFile(dir / "b/2.img", 10);
  test::WriteMarkedFile(dir / "b/.git/x.img", 10);
  test::WriteMarkedFile(dir / "a/1.img", 10);
  MustRun("cd '" + dir.path() + "/a' && zip -q ../b/z.zip 1.img");
  // The .git folder is skipped and entries come in name order, with a zip's members listed as
  // path:member. A path that does not exist still yields an entry, marked unreadable.
  const auto found = FindImages({dir.path(), dir / "missing"});
  std::vector<std::string> names;
  for (const FoundImage& f : found) {
    names.push_back(
        fs::relative(f.source.path, dir.path()).string() +
        (f.source.member.empty() ? "" : ":" + f.source.member) +
        (f.fault == ImageFault::kNone ? "" : " " + std::string(ImageFaultText(f.fault))));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a/1.img", "b/2.img", "b/z.zip:1.img",
                                             "missing unreadable"}));
}

}  // namespace
}  // namespace torvik
