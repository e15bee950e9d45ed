// Every kind of target a Save or an Export may meet, through the one writer both use: what is
// written, what is refused and why, and that nothing is ever left half done or behind.
#include "storage/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/catalog_file.h"
#include "storage/description_io.h"
#include "storage/document_commands.h"
#include "tests/catalog/catalog_fixtures.h"
#include "tests/support/fake_document_ui.h"
#include "tests/support/fake_presenter.h"
#include "tests/support/temp_dir.h"

namespace torvik {
namespace {

namespace fs = std::filesystem;
using testing::FakePresenter;
using testing::FakeUi;

// Chooses the command a Writer test runs; the suite is instantiated once with each value.
enum class Command { kSave, kExport };

// Everything below the folder, as "name" or "sub/name", to show a stray temporary file. Links
// are not followed (a loop of them is one of the targets).
void Walk(const fs::path& dir, const fs::path& under, std::vector<std::string>* names) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const fs::path name = under / e.path().filename();
    names->push_back(name.string());
    // symlink_status describes the entry itself, so only real folders are descended into, and a
    // link to a folder is listed but not entered; in the dangling-link case "sub" and
    // "sub/made.cat" both appear.
    if (fs::is_directory(e.symlink_status())) Walk(e.path(), name, names);
  }
}
// Sorted so that two listings of the same folder compare equal whatever order the directory
// iterator returns.
std::vector<std::string> Tree(const fs::path& dir) {
  std::vector<std::string> names;
  Walk(dir, {}, &names);
  std::sort(names.begin(), names.end());
  return names;
}

struct Stat {
  bool exists = false;
  struct stat st {};
};
// lstat describes a link rather than what it points to; when the path is absent `exists` is false
// and `st` stays zeroed, so two absent states compare equal field by field.
Stat LStat(const fs::path& p) {
  Stat s;
  s.exists = ::lstat(p.c_str(), &s.st) == 0;
  return s;
}

// Each test gets a fresh folder and a catalog of 200 tagged volumes marked modified; GetParam()
// decides whether Run saves or exports.
class Writer : public ::testing::TestWithParam<Command> {
 protected:
  void SetUp() override {
    dir = testing::MakeTestFolder("torvik_writer_");
    // The fault offsets in Targets (up to 4096) are only reached because the written bytes run
    // past them; a smaller catalog would let those writes finish before any fault.
    for (int i = 0; i < 200; ++i) {
      VolumeEntry v = testing::MakeVolume("DISK" + std::to_string(i), 3);
      v.fileList[0].description.Assign("described " + std::to_string(i));
      catalog.AppendItem(std::move(v)).tagged = true;
    }
    // Starts modified so a test can see Save clear the flag when it writes.
    catalog.SetModified(true);
  }
  void TearDown() override {
    // Clears the hook first so a fault cannot leak into the next test, then gives the owner back
    // the folder rights a case may have taken so remove_all can enter it.
    SetWriteFaultHookForTesting({});
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }

  // The bytes the command writes.
  std::string Expected() const {
    return GetParam() == Command::kSave ? CatalogFileBytes(catalog) : ExportText(catalog);
  }
  // Save as, or Export, to path, answering a question about writing in place with `answer`;
  // true when the command wrote.
  bool Run(const std::string& path, int answer = kMbidNo) {
    // The save dialog returns this path, as if the user had chosen it.
    ui.answer = path;
    presenter.messages.clear();
    // Only the first message box gets `answer`; FakePresenter answers any later one with kMbidOk.
    presenter.answers = {answer};
    if (GetParam() == Command::kSave) {
      DocumentContext doc{catalog, presenter, ui};
      return SaveCatalogAs(doc) == SaveOutcome::kWritten;
    }
    // Export reports no outcome, so success is read from the messages: a "Cannot write" error, or
    // a yes/no question answered anything but Yes, means nothing was written.
    ExportDescriptions(catalog, presenter, ui);
    for (const auto& m : presenter.messages) {
      if (m.text.rfind("Cannot write", 0) == 0) return false;
      if (m.style == MessageStyle::kQueryYesNo && answer != kMbidYes) return false;
    }
    return true;
  }
  // Empty when nothing was shown, so a comparison with an expected error then fails instead of
  // reading past the end.
  std::string LastMessage() const {
    return presenter.messages.empty() ? std::string() : presenter.messages.back().text;
  }

  fs::path dir;
  Catalog catalog;
  FakePresenter presenter;
  FakeUi ui;
};

// One target: how it is made, and what a Save or Export to it must come to.
struct Target {
  // Shown by SCOPED_TRACE, and its "character device" prefix lets the loop skip that case when the
  // node could not be made.
  const char* name;
  // Makes the target in the folder and returns the path to write to.
  std::function<std::string(const fs::path& dir)> make;
  // Empty: written, and `check` looks at the result; otherwise the reason of the refusal, and
  // what was there stays exactly as it was.
  std::string refusal;
  // May be empty; it is called only for targets that are written.
  std::function<void(const fs::path& dir, const std::string& expected)> check;
  // An empty hook injects no faults.
  WriteFaultHook faults;
};

// Sets the mode after writing, so the file gets exactly `mode` whatever the umask; the returned
// string lets a `make` lambda return it directly.
std::string Put(const fs::path& p, std::string_view bytes, fs::perms mode = fs::perms(0644)) {
  testing::WriteBytes(p, bytes);
  fs::permissions(p, mode);
  return p.string();
}

// Fails the write that reaches `offset` with `err`, after writing what comes before it.
WriteFaultHook FailWriteAt(std::uint64_t offset, int err) {
  // Example with offset 1000: a 4096-byte write at 0 is cut to 1000 bytes and goes through, and
  // the next write, at 1000, fails with `err`. With offset 0 the very first write fails. Steps
  // other than kWrite are never failed.
  return [offset, err](WriteStep step, std::uint64_t at, std::size_t* size) {
    if (step != WriteStep::kWrite) return 0;
    if (at >= offset) return err;
    if (at + *size > offset) *size = offset - at;
    return 0;
  };
}
WriteFaultHook FailStep(WriteStep failing, int err) {
  return [failing, err](WriteStep step, std::uint64_t, std::size_t*) {
    return step == failing ? err : 0;
  };
}

// Root passes permission checks, so the read-only cases expect different outcomes for it.
const bool kRoot = ::geteuid() == 0;

std::vector<Target> Targets() {
  std::vector<Target> t;
  t.push_back({"regular file: replaced, its owner, group and mode kept",
               [](const fs::path& d) {
                 // Only root can give the file ids it does not own; the check then proves that the
                 // replacement carried owner, group and mode over.
                 const std::string p = Put(d / "disks.cat", "old", fs::perms(0640));
                 if (kRoot) {
                   EXPECT_EQ(::chown(p.c_str(), 4321, 4322), 0);
                 }
                 return p;
               },
               "",
               [](const fs::path& d, const std::string&) {
                 const Stat s = LStat(d / "disks.cat");
                 EXPECT_EQ(s.st.st_mode & 07777, 0640u);
                 if (kRoot) {
                   EXPECT_EQ(s.st.st_uid, 4321u);
                   EXPECT_EQ(s.st.st_gid, 4322u);
                 }
               },
               {}});
  t.push_back({"absent: created with the usual mode",
               [](const fs::path& d) { return (d / "new.cat").string(); },
               "",
               [](const fs::path& d, const std::string&) {
                 // The umask can only be read by setting it, so it is set to 0 and put straight
                 // back; with a mask of 022 the file must have mode 0644.
                 const mode_t mask = ::umask(0);
                 ::umask(mask);
                 EXPECT_EQ(LStat(d / "new.cat").st.st_mode & 07777, 0666u & ~mask);
               },
               {}});
  t.push_back({"symbolic link: what it points to is replaced, the link stays",
               [](const fs::path& d) {
                 Put(d / "real.cat", "old");
                 // The relative target resolves against the link's folder, so the writer has to
                 // follow it to d/real.cat.
                 fs::create_symlink("real.cat", d / "link.cat");
                 return (d / "link.cat").string();
               },
               "",
               [](const fs::path& d, const std::string& expected) {
                 EXPECT_TRUE(fs::is_symlink(d / "link.cat"));
                 EXPECT_TRUE(testing::ReadBytes(d / "real.cat") == expected);
               },
               {}});
  t.push_back({"dangling link: its target is created, the link stays",
               [](const fs::path& d) {
                 fs::create_directory(d / "sub");
                 fs::create_symlink("sub/made.cat", d / "link.cat");
                 return (d / "link.cat").string();
               },
               "",
               [](const fs::path& d, const std::string& expected) {
                 EXPECT_TRUE(fs::is_symlink(d / "link.cat"));
                 EXPECT_TRUE(testing::ReadBytes(d / "sub" / "made.cat") == expected);
               },
               {}});
  t.push_back({"link loop",
               [](const fs::path& d) {
                 // Two links pointing at each other; the refusal text is the system's message for
                 // ELOOP.
                 fs::create_symlink("b.cat", d / "a.cat");
                 fs::create_symlink("a.cat", d / "b.cat");
                 return (d / "a.cat").string();
               },
               "Too many levels of symbolic links",
               {},
               {}});
  t.push_back({"FIFO",
               [](const fs::path& d) {
                 EXPECT_EQ(::mkfifo((d / "pipe").c_str(), 0644), 0);
                 return (d / "pipe").string();
               },
               "not a regular file",
               {},
               {}});
  // mknod needs a privilege; its result is ignored on purpose and the loop skips this case when no
  // node was made.
  t.push_back({"character device (a null device made in the folder; skipped without the right)",
               [](const fs::path& d) {
                 ::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3));
                 return (d / "null").string();
               },
               "not a regular file",
               {},
               {}});
  t.push_back({"folder",
               [](const fs::path& d) {
                 fs::create_directory(d / "folder.cat");
                 return (d / "folder.cat").string();
               },
               "Is a directory",
               {},
               {}});
  if (kRoot) {  // for others the folder's refusal leads to the question, tested on its own
    // Root may write in a 0555 folder, so this case is only added for root.
    t.push_back({"read-only folder: root may write in it",
                 [](const fs::path& d) {
                   fs::create_directory(d / "ro");
                   const std::string p = Put(d / "ro" / "disks.cat", "old");
                   fs::permissions(d / "ro", fs::perms(0555));
                   return p;
                 },
                 "",
                 {},
                 {}});
  }
  // For root the file is rewritten and keeps mode 0444; for others it is refused and left as it
  // was.
  t.push_back({"read-only file: written by root as a plain overwrite would, else refused",
               [](const fs::path& d) { return Put(d / "disks.cat", "old", fs::perms(0444)); },
               kRoot ? "" : "Permission denied",
               [](const fs::path& d, const std::string&) {
                 EXPECT_EQ(LStat(d / "disks.cat").st.st_mode & 07777, 0444u);
               },
               {}});
  // 251 bytes plus ".cat" is 255, the usual longest name a Linux file system allows.
  t.push_back({"255-byte name",
               [](const fs::path& d) { return (d / std::string(251, 'n')).string() + ".cat"; },
               "",
               {},
               {}});
  // 244 bytes plus ".cat" is 248, and an older file already stands under that name.
  t.push_back({"248-byte name over an older file",
               [](const fs::path& d) { return Put(d / (std::string(244, 'n') + ".cat"), "old"); },
               "",
               {},
               {}});
  // The replacement is a new inode: other.cat still holds "old" and disks.cat ends with a link
  // count of 1.
  t.push_back({"hard link: the path gets the new file, the other link keeps the old one",
               [](const fs::path& d) {
                 const std::string p = Put(d / "disks.cat", "old");
                 fs::create_hard_link(p, d / "other.cat");
                 return p;
               },
               "",
               [](const fs::path& d, const std::string&) {
                 EXPECT_EQ(testing::ReadBytes(d / "other.cat"), "old");
                 EXPECT_EQ(LStat(d / "disks.cat").st.st_nlink, 1u);
               },
               {}});
  // Three cases with the same name: the fault hits the first write, a write in the middle of the
  // output, and the write at 4096.
  for (const std::uint64_t offset : {0u, 1000u, 4096u}) {
    t.push_back({"EIO while writing",
                 [](const fs::path& d) { return Put(d / "disks.cat", "old"); },
                 "Input/output error",
                 {},
                 FailWriteAt(offset, EIO)});
  }
  t.push_back({"disk full",
               [](const fs::path& d) { return Put(d / "disks.cat", "old"); },
               "No space left on device",
               {},
               FailWriteAt(2000, ENOSPC)});
  // Refusing the unnamed temporary file makes the writer fall back to a named one; the unchanged
  // tree then shows that this file was removed after the disk filled up.
  t.push_back({"disk full without unnamed temporary files: the named one is removed",
               [](const fs::path& d) { return Put(d / "disks.cat", "old"); },
               "No space left on device",
               {},
               [](WriteStep step, std::uint64_t at, std::size_t* size) {
                 if (step == WriteStep::kUnnamedTemp) return EOPNOTSUPP;
                 return FailWriteAt(2000, ENOSPC)(step, at, size);
               }});
  // The kSync step fails after every byte was written, and the old file must still be there.
  t.push_back({"flush fails",
               [](const fs::path& d) { return Put(d / "disks.cat", "old"); },
               "Input/output error",
               {},
               FailStep(WriteStep::kSync, EIO)});
  // The fallback to a named temporary file must still succeed and keep the old file's 0600 mode.
  t.push_back({"named temporary file where unnamed ones are not to be had",
               [](const fs::path& d) { return Put(d / "disks.cat", "old", fs::perms(0600)); }, "",
               [](const fs::path& d, const std::string&) {
                 EXPECT_EQ(LStat(d / "disks.cat").st.st_mode & 07777, 0600u);
               },
               FailStep(WriteStep::kUnnamedTemp, EOPNOTSUPP)});
  return t;
}

// The whole table, once for Save and once for Export.
TEST_P(Writer, EveryKindOfTarget) {
  const std::vector<Target> targets = Targets();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Target& target = targets[i];
    SCOPED_TRACE(target.name);
    // Each case gets its own numbered sub-folder, so nothing one case leaves behind affects the
    // tree another compares.
    const fs::path case_dir = dir / std::to_string(i);
    fs::create_directory(case_dir);
    const std::string path = target.make(case_dir);
    if (std::string(target.name).rfind("character device", 0) == 0 && !fs::exists(path)) continue;
    const std::vector<std::string> before = Tree(case_dir);
    const Stat was = LStat(path);
    // Only a regular file is read: opening the FIFO for reading would block until a writer opened
    // it.
    const std::string old = was.exists && S_ISREG(was.st.st_mode) ? testing::ReadBytes(path) : "";
    // The hook is set only around Run, so the test's own file handling never meets a fault.
    SetWriteFaultHookForTesting(target.faults);
    const bool written = Run(path);
    SetWriteFaultHookForTesting({});
    // A catalog keeps at most 259 bytes of path; Save refuses a longer one before writing.
    const std::string refusal = GetParam() == Command::kSave && path.size() > 259
                                    ? "the path is longer than 259 characters"
                                    : target.refusal;
    if (refusal.empty()) {
      EXPECT_TRUE(written) << LastMessage();
      EXPECT_TRUE(testing::ReadBytes(path) == Expected());
      if (target.check) target.check(case_dir, Expected());
      std::vector<std::string> after = Tree(case_dir);
      // Tree also lists sub-folders, so a stray file beside a link's target, such as in sub/, is
      // caught too.
      for (const auto& name : after) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(LastMessage(), "Cannot write " + path + ": " + refusal);
      // Nothing was added or removed; equal mode and inode below show it is the same file, not a
      // copy with the same bytes.
      EXPECT_EQ(Tree(case_dir), before);
      const Stat is = LStat(path);
      EXPECT_EQ(is.exists, was.exists);
      EXPECT_EQ(is.st.st_mode, was.st.st_mode);
      EXPECT_EQ(is.st.st_ino, was.st.st_ino);
      // `old` is empty for absent and non-regular targets, whose contents are not compared.
      if (!old.empty()) {
        EXPECT_EQ(testing::ReadBytes(path), old);
      }
    }
    if (GetParam() == Command::kSave) {
      // Save clears the modified flag exactly when it wrote: written true must leave IsModified
      // false.
      EXPECT_NE(catalog.IsModified(), written);
    }
    catalog.SetModified(true);
    // Restores rights a case took away, such as the 0555 "ro" folder, so the next Tree and
    // TearDown can enter every folder.
    fs::permissions(case_dir, fs::perms::owner_all, fs::perm_options::add);
    for (const std::string& name : Tree(case_dir)) {
      if (fs::is_directory(fs::symlink_status(case_dir / name))) {
        fs::permissions(case_dir / name, fs::perms::owner_all);
      }
    }
  }
}

// When no temporary file can be made beside a file the user may write, the user decides: Yes
// writes it in place (the same file, new contents), No leaves it and says nothing more.
TEST_P(Writer, NoRoomForATemporaryFileAsksBeforeWritingInPlace) {
  for (const int answer : {kMbidYes, kMbidNo}) {
    SCOPED_TRACE(answer);
    const std::string path = Put(dir / "disks.cat", "old");
    const Stat was = LStat(path);
    // EACCES on the unnamed temporary file leads to the question, whereas EOPNOTSUPP makes the
    // writer fall back to a named one without asking.
    SetWriteFaultHookForTesting(FailStep(WriteStep::kUnnamedTemp, EACCES));
    const bool written = Run(path, answer);
    SetWriteFaultHookForTesting({});
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0].text, "Torvik cannot write a temporary file beside " + path +
                                              ". Overwrite " + path + " in place?");
    EXPECT_EQ(presenter.messages[0].style, MessageStyle::kQueryYesNo);
    EXPECT_EQ(written, answer == kMbidYes);
    EXPECT_TRUE(testing::ReadBytes(path) == (answer == kMbidYes ? Expected() : "old"));
    // The same inode proves that Yes rewrote the existing file rather than replacing it.
    EXPECT_EQ(LStat(path).st.st_ino, was.st.st_ino);
    EXPECT_EQ(Tree(dir), std::vector<std::string>{"disks.cat"});
    // Save clears the flag after a Yes; setting it again lets the No round start from the same
    // state.
    catalog.SetModified(true);
  }
}

// A save killed while it writes leaves the old file and nothing else: the temporary file has
// no name until it is complete.
TEST_P(Writer, KilledWriteLeavesNothingBehind) {
  // 2000 more volumes of 50 files make the output long enough that the kill points land in
  // separate writes.
  for (int i = 0; i < 2000; ++i) catalog.AppendItem(testing::MakeVolume("MORE", 50)).tagged = true;
  const std::string path = Put(dir / "disks.cat", "old");
  const std::uint64_t size = Expected().size();
  for (const std::uint64_t at : {std::uint64_t{0}, size / 2, size - 1}) {
    SCOPED_TRACE(at);
    // The child takes the SIGKILL, so the parent survives to inspect the folder; the hook kills it
    // when a write would reach `at`.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetWriteFaultHookForTesting([at](WriteStep step, std::uint64_t offset, std::size_t* n) {
        if (step == WriteStep::kWrite && offset + *n > at) ::raise(SIGKILL);
        return 0;
      });
      Run(path);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves the child really died mid-write and did not finish and exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(testing::ReadBytes(path), "old");
    EXPECT_EQ(Tree(dir), std::vector<std::string>{"disks.cat"});
  }
}

// Names the two instances Save and Export in test output.
INSTANTIATE_TEST_SUITE_P(SaveAndExport, Writer, ::testing::Values(Command::kSave, Command::kExport),
                         [](const auto& param) {
                           return param.param == Command::kSave ? "Save" : "Export";
                         });

// The writer promises the folder's flush too: when it fails the new file is in place, but the
// caller is told, since the rename may not survive a crash.
TEST(ReplaceFile, FailedFolderFlushIsReported) {
  const fs::path dir = testing::MakeTestFolder("torvik_writer_flush_");
  const std::string path = (dir / "x.txt").string();
  SetWriteFaultHookForTesting(FailStep(WriteStep::kFolderSync, EIO));
  // Calls the writer directly with a producer that sends "new" to the sink; only the folder flush
  // fails.
  const FileResult result = ReplaceFile(path, [](const ByteSink& sink) { return sink("new"); });
  SetWriteFaultHookForTesting({});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error, "Cannot write " + path + ": Input/output error");
  // The contents are already in place even though the result reports an error.
  EXPECT_EQ(testing::ReadBytes(path), "new");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace torvik
