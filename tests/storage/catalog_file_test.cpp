/*
 * Tests the catalog file reader and writer against a golden byte string, hand-built damaged
 * inputs, truncations at every offset, memory limits and real files on disk. Every allocation in
 * the test binary goes through a replacement allocator. That allocator can record allocation
 * sizes, and it can be told to fail one allocation at a chosen point. Tests set those globals just
 * before a read and reset them right after it. A Log object records, as strings and in order,
 * everything the reader reports through its progress, observer and status-panel hooks, so each
 * test compares an event or warning list. Small builders make the damaged inputs. The on-disk
 * fixture gives each test its own folder and deletes it in TearDown.
 */
#include "storage/catalog_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "tests/catalog/catalog_fixtures.h"

// Every allocation of this test binary passes here, so a test can see how large the reader's
// allocations are while it runs, and can make one fail as an exhausted machine would.
namespace {
// Sizes are recorded only while this is true, so gtest's own allocations outside the watched read
// are not counted.
std::atomic<bool> gWatchAllocations{false};
// Largest single request seen while watching.
std::atomic<std::size_t> gLargestAllocation{0};
// Sum of all watched requests of 4096 bytes or more.
std::atomic<std::size_t> gLargeAllocationBytes{0};
// When positive: allocations still granted before one fails (the memory a failed load gives
// back lets the later ones succeed).
std::atomic<long> gAllocationsBeforeFailure{0};
}  // namespace

namespace {
// The countdown is checked before any recording. With a budget of 500, calls 1 to 499 bring it
// down to 1, call 500 brings it to 0 and gets null, and from then on the check fails, so exactly
// one call is refused.
void* Allocate(std::size_t size) noexcept {
  if (gAllocationsBeforeFailure.load(std::memory_order_relaxed) > 0 &&
      --gAllocationsBeforeFailure == 0) {
    return nullptr;
  }
  if (gWatchAllocations.load(std::memory_order_relaxed)) {
    std::size_t largest = gLargestAllocation.load();
    // On failure compare_exchange_weak reloads largest, so the loop ends once the stored value is
    // at least size, even under spurious failures or other threads.
    while (size > largest && !gLargestAllocation.compare_exchange_weak(largest, size)) {
    }
    if (size >= 4096) gLargeAllocationBytes += size;
  }
  // A request for 0 bytes asks malloc for 1, because malloc(0) may return null and operator new
  // would then throw for a legal empty request.
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// The whole family, so that every new is paired with the delete of the same origin. An optimised
// build sees malloc behind new and free behind delete and would warn about the pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // The throwing forms turn a refused allocation into bad_alloc as the standard requires; the
  // nothrow forms below hand the null back instead.
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Every form frees with free, matching the malloc in Allocate; the sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace torvik {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::MakeVolume;

// One log for everything the reader tells the outside, in the order it happens.
class Log : public ReadProgress, public CatalogObserver, public StatusPanel {
 public:
  // Registration happens here and removal in the destructor, so the Catalog must outlive the Log;
  // the tests declare the Catalog first for that reason.
  explicit Log(Catalog& c) : catalog(c) {
    catalog.AddObserver(this);
    catalog.SetStatusPanel(this);
  }
  ~Log() override {
    catalog.RemoveObserver(this);
    catalog.SetStatusPanel(nullptr);
  }
  void Accepted() override { events.push_back("accepted"); }
  void VolumeRead(std::string_view label) override {
    events.push_back("volume " + std::string(label));
  }
  void Warning(std::string_view text) override { events.push_back("warning " + std::string(text)); }
  void Done() override { events.push_back("done"); }
  void Repaint() override { events.push_back("repaint"); }
  void BulkChangeBegin() override { events.push_back("bulk-begin"); }
  void BulkChangeEnd() override { events.push_back("bulk-end"); }
  void OrderChanged() override { events.push_back("sorted"); }
  // Only field 2020 is logged, as "full-refresh"; writes to any other field are dropped so the
  // expected event lists stay short.
  void SetStatusField(int id, std::string_view /*text*/) override {
    if (id == 2020) events.push_back("full-refresh");
  }
  // rfind with position 0 is a prefix test. The 8-character "warning " prefix is cut off, so a
  // test compares bare warning texts.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> w;
    for (const auto& e : events) {
      if (e.rfind("warning ", 0) == 0) w.push_back(e.substr(8));
    }
    return w;
  }
  Catalog& catalog;
  std::vector<std::string> events;
};

// Reads from memory under the name "test.cat", which is why the expected warnings read "Datafile:
// test.cat  may be corrupted".
FileResult::Status ReadBytes(Catalog& c, const std::string& bytes, Log& log) {
  return ReadCatalogData(c, bytes, "test.cat", log).status;
}

// Each label is followed by one space, so two volumes give "WORK GAMES1 " and an empty catalog
// gives "".
std::string Labels(const Catalog& c) {
  std::string out;
  for (const auto& item : c.items()) out += item->volume.label.str() + " ";
  return out;
}

// The golden catalog, byte by byte from the format: a header line, then per volume its block
// (label, description, type, group, used, free, files, date d/m/yy, class) and its file blocks
// (name, description, size, date, time h/m/s/0, attributes, directory, link).
const std::string kGolden =
    "CaT 2 3 1214976 1700352\n"
    // volume GAMES1
    "GAMES1\0"
    "Doom shareware\0"
    "Game\0"
    "Id\0"
    "\x00\x86\x12\x00"  // used 1213952
    "\x00\xB8\x03\x00"  // free 243712
    "\x02\x00\x00\x00"  // files 2
    "\x05\x03\xCA\x07"  // 5 March 1994
    "\x01\x00"          // 1.4M
    "DOOM.EXE\0"
    "Main program\0"
    "\x73\xDC\x08\x00"  // 580723 bytes
    "\x0A\x0C\xC9\x07"  // 10 December 1993
    "\x0C\x1E\x2C\x00"  // 12:30:44
    "shrA\0"
    "A:/DOOM/\0"
    "\x01\x00\x00\x00"  // another file follows
    "README.TXT\0"
    "\0"
    "\xD2\x04\x00\x00"  // 1234 bytes
    "\x01\x01\xCA\x07"  // 1 January 1994
    "\x00\x00\x00\x00"  // 00:00:00
    "shRA\0"
    "A:/\0"
    "\x00\x00\x00\x00"  // last file
    // volume WORK
    "WORK\0"
    "\0"
    "\0"
    "Misc\0"
    "\x00\x04\x00\x00"  // used 1024
    "\x00\x3A\x16\x00"  // free 1456640
    "\x01\x00\x00\x00"  // files 1
    "\x0C\x0A\xCA\x07"  // 12 October 1994
    "\x03\x00"          // 720k
    "NOTES.DOC\0"
    "Minutes\0"
    "\x00\x04\x00\x00"  // 1024 bytes
    "\x0C\x0A\xCA\x07"  // 12 October 1994
    "\x17\x3B\x3A\x00"  // 23:59:58
    "Shra\0"
    "A:/TEXT/\0"
    "\x00\x00\x00\x00"s;

// Builds one file entry from literal fields; the link is not set here because the writer derives
// it from the entry's position in the list.
FileEntry File(const char* name, const char* description, uint32_t size, CatalogDate date,
               CatalogTime time, const char* attributes, const char* directory) {
  FileEntry f;
  f.name.Assign(name);
  f.description.Assign(description);
  f.size = size;
  f.date = date;
  f.time = time;
  f.attributes.Assign(attributes);
  f.directory.Assign(directory);
  return f;
}

// The golden catalog built in memory, with one volume tagged and one hidden: neither is stored.
void BuildGolden(Catalog& c) {
  VolumeEntry games;
  games.label.Assign("GAMES1");
  games.description.Assign("Doom shareware");
  games.type.Assign("Game");
  games.group.Assign("Id");
  games.used = 1213952;
  games.free = 243712;
  games.date = {5, 3, 1994};
  games.floppyClass = 1;
  // Field values mirror the golden bytes exactly, e.g. 580723 is the little-endian 0x08DC73
  // written as 73 DC 08 00.
  games.fileList = {
      File("DOOM.EXE", "Main program", 580723, {10, 12, 1993}, {12, 30, 44, 0}, "shrA", "A:/DOOM/"),
      File("README.TXT", "", 1234, {1, 1, 1994}, {0, 0, 0, 0}, "shRA", "A:/")};
  games.files = 2;
  VolumeEntry work;
  work.label.Assign("WORK");
  work.group.Assign("Misc");
  work.used = 1024;
  work.free = 1456640;
  work.date = {12, 10, 1994};
  work.floppyClass = 3;
  work.fileList = {
      File("NOTES.DOC", "Minutes", 1024, {12, 10, 1994}, {23, 59, 58, 0}, "Shra", "A:/TEXT/")};
  work.files = 1;
  // Appended in the golden byte order, GAMES1 before WORK, because the writer stores volumes in
  // catalog order.
  for (VolumeEntry* v : {&games, &work}) c.AppendItem(*v);
  // Tagging and hiding happen after appending. Since the writer stores neither flag, the bytes
  // still equal kGolden, and the reader gives both back cleared.
  c.SetTagged(c.item(0), true);
  c.item(1).hidden = true;
}

// Compares only the stored fields, not tagged or hidden. ASSERT on the list sizes returns before
// the loop could index past the shorter list.
void ExpectSameVolume(const VolumeEntry& a, const VolumeEntry& b) {
  EXPECT_EQ(a.label, b.label);
  EXPECT_EQ(a.description, b.description);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.group, b.group);
  EXPECT_EQ(a.used, b.used);
  EXPECT_EQ(a.free, b.free);
  EXPECT_EQ(a.files, b.files);
  EXPECT_EQ(a.date, b.date);
  EXPECT_EQ(a.floppyClass, b.floppyClass);
  ASSERT_EQ(a.fileList.size(), b.fileList.size());
  for (std::size_t i = 0; i < a.fileList.size(); ++i) {
    const FileEntry& f = a.fileList[i];
    const FileEntry& g = b.fileList[i];
    EXPECT_EQ(f.name, g.name);
    EXPECT_EQ(f.description, g.description);
    EXPECT_EQ(f.size, g.size);
    EXPECT_EQ(f.date, g.date);
    EXPECT_EQ(f.time, g.time);
    EXPECT_EQ(f.attributes, g.attributes);
    EXPECT_EQ(f.directory, g.directory);
  }
}

// The header numbers are the catalog's own totals: 2 volumes, 2+1 = 3 files, used 1213952+1024 =
// 1214976, free 243712+1456640 = 1700352.
TEST(CatalogFile, WriterProducesTheGoldenBytes) {
  Catalog c;
  BuildGolden(c);
  EXPECT_EQ(CatalogFileBytes(c), kGolden);
}

TEST(CatalogFile, GoldenReadsBackVisibleUntaggedAndSorted) {
  Catalog original;
  BuildGolden(original);
  Catalog c;
  // Sorted by bytes in use, ascending: WORK has 1024 and GAMES1 has 1213952, so the read order
  // flips.
  c.order() = {kSortUsed, false};  // WORK has fewer bytes in use: it comes first
  // The modified flag is set before loading to show that a successful load clears it.
  c.SetModified(true);
  Log log(c);
  ASSERT_EQ(ReadBytes(c, kGolden, log), FileResult::kDone);

  // Sorted before the bulk change ends, so that a view takes the rows once, already in order.
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"accepted", "bulk-begin", "volume GAMES1", "volume WORK",
                                      "sorted", "bulk-end", "repaint", "done", "full-refresh"}));
  EXPECT_FALSE(c.IsModified());
  EXPECT_FALSE(c.IsUntitled());
  ASSERT_EQ(Labels(c), "WORK GAMES1 ");
  // The indices cross because of the sort: the catalog's item 1 is the golden file's first volume.
  ExpectSameVolume(c.item(1).volume, original.item(0).volume);
  ExpectSameVolume(c.item(0).volume, original.item(1).volume);
  for (const auto& item : c.items()) EXPECT_FALSE(item->tagged || item->hidden);
  EXPECT_EQ(c.item(0).floppyText(), "720k");
  // The stats come from the volumes actually read, and they agree with the header's 2, 3, 1214976
  // and 1700352.
  EXPECT_EQ(c.stats().disksAll, 2);
  EXPECT_EQ(c.stats().filesAll, 3);
  EXPECT_EQ(c.stats().usedAll, 1214976);
  // Nothing is hidden after a load, so the visible free total equals the sum over all volumes.
  EXPECT_EQ(c.stats().freeVisible, 1700352);
  EXPECT_EQ(c.stats().disksTagged, 0);
  std::vector<std::string> types, groups;
  for (const auto& n : c.typeNames().names()) types.push_back(n.str());
  for (const auto& n : c.groupNames().names()) groups.push_back(n.str());
  // WORK's empty type is kept as a name of its own.
  EXPECT_EQ(types, (std::vector<std::string>{"Game", ""}));
  EXPECT_EQ(groups, (std::vector<std::string>{"Id", "Misc"}));
}

// Each input fails the magic word: an empty file, blanks only, the wrong letter case, an extra
// letter, a byte 255 glued to the magic, a leading non-blank, an embedded NUL, and the two-byte
// prefix "Ca". Leading white space alone is accepted, as the damaged-files table shows.
TEST(CatalogFile, RejectedHeadersReadNothing) {
  for (const std::string& bytes :
       {""s, "   \n"s, "CAT 0 0 0 0\n"s, "cat 0 0 0 0\n"s, "CaTT 0 0 0 0\n"s, "CaT\xFF 0 0 0 0\n"s,
        "xCaT 0\n"s, "Ca\0T 0 0 0 0\n"s, kGolden.substr(0, 2)}) {
    SCOPED_TRACE(bytes);
    Catalog c;
    Log log(c);
    EXPECT_EQ(ReadBytes(c, bytes, log), FileResult::kRejected);
    // A rejection happens before "accepted", so no event at all is sent and the catalog keeps its
    // untitled state.
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(c.size(), 0u);
    EXPECT_TRUE(c.IsUntitled());
  }
}

// With nothing to store, the writer emits only the header, with all four counts at zero.
TEST(CatalogFile, EmptyCatalogIsTheHeaderAloneAndReadsBackWithoutWarning) {
  Catalog empty;
  ASSERT_EQ(CatalogFileBytes(empty), "CaT 0 0 0 0\n");
  Catalog c;
  Log log(c);
  EXPECT_EQ(ReadBytes(c, "CaT 0 0 0 0\n", log), FileResult::kDone);
  EXPECT_TRUE(log.Warnings().empty());
  EXPECT_EQ(c.size(), 0u);
  // Unlike a rejection, a successful read of zero volumes still gives the catalog a title.
  EXPECT_FALSE(c.IsUntitled());
}

// Builders for hand-made damaged files.
std::string U32(uint32_t v) {
  // Little-endian, low byte first: U32(10) gives the bytes 0A 00 00 00.
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
// The same field order as a golden volume block. The description is fixed at "desc", the group at
// "grp", free at 100 and the date at 1/2/1994 (07CA is 1994). The class is split into two
// little-endian bytes, so -1 becomes FF FF.
std::string VolumeBlock(const std::string& label, uint32_t files, uint32_t used = 0,
                        const std::string& type = "", int16_t floppy = 1) {
  return label + '\0' + "desc\0"s + type + '\0' + "grp\0"s + U32(used) + U32(100) + U32(files) +
         "\x01\x02\xCA\x07"s + static_cast<char>(floppy & 0xFF) +
         static_cast<char>((floppy >> 8) & 0xFF);
}
// A file block with an empty description, size 10, the golden date layout, time 1:02:04 and
// directory "A:/". The link comes last, and 0 ends the volume's file list.
std::string FileBlock(const std::string& name, uint32_t link) {
  return name + "\0\0"s + U32(10) + "\x01\x02\xCA\x07"s + "\x01\x02\x04\x00"s + "shra\0"s +
         "A:/\0"s + U32(link);
}

// Each case must still load (kDone). The header counts give one "corrupted" warning at the end
// when they disagree with what was read; a volume whose files field differs from the blocks read
// gives a per-volume warning. Over-long texts are cut, e.g. the 16-letter label keeps its first 11
// bytes.
TEST(CatalogFile, DamagedFilesTable) {
  const struct {
    const char* name;
    std::string bytes;
    std::string labels;           // volumes loaded, in the order after the sort
    std::vector<uint32_t> files;  // their file counts
    std::vector<std::string> warnings;
  } cases[] = {
      {"a header announcing two volumes and nothing else",
       "CaT 2 0 0 0\n",
       "",
       {},
       {"Datafile: test.cat  may be corrupted"}},
      {"any non-zero link continues the list",
       "CaT 1 4 0 0\n"s + VolumeBlock("V", 4) + FileBlock("A", 1) + FileBlock("B", 2) +
           FileBlock("C", 0xFFFFFFFF) + FileBlock("D", 0),
       "V ",
       {4},
       {}},
      {"files field 5 with three blocks",
       "CaT 1 5 0 0\n"s + VolumeBlock("V", 5) + FileBlock("A", 1) + FileBlock("B", 1) +
           FileBlock("C", 0),
       "V ",
       {3},
       {"Data on Volume: V may be not correct"}},
      {"header count too high warns once at the end",
       "CaT 3 0 0 0\n"s + VolumeBlock("A", 1) + FileBlock("F", 0) + VolumeBlock("B", 1) +
           FileBlock("F", 0),
       "A B ",
       {1, 1},
       {"Datafile: test.cat  may be corrupted"}},
      {"header count too low",
       "CaT 1 0 0 0\n"s + VolumeBlock("A", 1) + FileBlock("F", 0) + VolumeBlock("B", 1) +
           FileBlock("F", 0),
       "A B ",
       {1, 1},
       {"Datafile: test.cat  may be corrupted"}},
      {"any white space in the header, and a label's leading blanks belong to it",
       " \t\nCaT\r\n1\v0 \f0\t0 \n\n   "s + VolumeBlock("LABEL", 1) + FileBlock("F", 0),
       "LABEL ",
       {1},
       {}},
      {"byte 255 in a label drops that volume and the rest",
       "CaT 2 0 0 0\n"s + VolumeBlock("A", 1) + FileBlock("F", 0) + VolumeBlock("B\xFF", 1) +
           FileBlock("F", 0),
       "A ",
       {1},
       {"Datafile: test.cat  may be corrupted"}},
      {"byte 255 in a file name ends the list; the next volume starts after it",
       "CaT 2 0 0 0\n"s + VolumeBlock("A", 2) + FileBlock("F", 1) + "X\xFF"s + VolumeBlock("B", 1) +
           FileBlock("F", 0),
       "A B ",
       {2, 1},
       {}},
      {"over-long texts keep their first bytes and reading stays in step",
       "CaT 1 0 0 0\n"s + VolumeBlock("ABCDEFGHIJKLMNOP", 1, 0, std::string(300, 'T')) +
           FileBlock(std::string(1000, 'N'), 0),
       "ABCDEFGHIJK ",
       {1},
       {}},
      {"numbers beyond 64 bits saturate; no allocation for two billion volumes",
       "CaT 2000000000 99999999999999999999999 -99999999999999999999 +7\n"s + VolumeBlock("A", 1) +
           FileBlock("F", 0),
       "A ",
       {1},
       {"Datafile: test.cat  may be corrupted"}},
      {"magic without numbers: volumes load, completeness unknown",
       "CaT\n"s + VolumeBlock("A", 1) + FileBlock("F", 0),
       "A ",
       {1},
       {"Datafile: test.cat  may be corrupted"}},
      {"a sign without digits", "CaT -\n"s, "", {}, {"Datafile: test.cat  may be corrupted"}},
      {"a volume block without any file block keeps one empty entry",
       "CaT 1 1 0 0\n"s + VolumeBlock("A", 3),
       "A ",
       {1},
       {"Data on Volume: A may be not correct"}},
  };
  // A fresh Catalog and Log per case, so no warning or volume carries over.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Catalog c;
    Log log(c);
    ASSERT_EQ(ReadBytes(c, k.bytes, log), FileResult::kDone);
    EXPECT_EQ(Labels(c), k.labels);
    std::vector<uint32_t> files;
    int64_t filesSum = 0;
    for (const auto& item : c.items()) {
      files.push_back(item->volume.files);
      // The files field is replaced by the number of entries actually read. "files field 5 with
      // three blocks" reads back 3, and a volume with no file block at all reads back 1.
      EXPECT_EQ(item->volume.fileList.size(), item->volume.files);
      filesSum += item->volume.files;
    }
    EXPECT_EQ(files, k.files);
    // The statistics use the corrected counts, not the fields from the file.
    EXPECT_EQ(c.stats().filesAll, filesSum);
    EXPECT_EQ(log.Warnings(), k.warnings);
    // Every load that reaches the end, damaged or not, ends with the full-refresh status write.
    EXPECT_EQ(log.events.back(), "full-refresh");
  }
}

// A header followed by nothing but zero bytes reads as one damaged volume per 42 bytes: the
// first few are told one by one, the rest in one box, not one box each.
TEST(CatalogFile, ManyDamagedVolumesAreToldInOneBoxAfterTheFirstFive) {
  Catalog c;
  Log log(c);
  // Each zero-filled volume is 22 bytes (four empty strings, three 4-byte numbers, a 4-byte date,
  // a 2-byte class) plus a 20-byte empty file block with link 0, so 42000 bytes give 1000 volumes.
  ASSERT_EQ(ReadBytes(c, "CaT 1 0 0 0\n"s + std::string(42 * 1000, '\0'), log), FileResult::kDone);
  EXPECT_EQ(c.size(), 1000u);
  // The first five mismatching volumes are reported one by one, the other 995 in a single summary,
  // then the header's count of 1 against 1000 adds the corrupted warning.
  std::vector<std::string> expected(5, "Data on Volume:  may be not correct");
  expected.push_back("Data on 995 more Volumes may be not correct");
  expected.push_back("Datafile: test.cat  may be corrupted");
  EXPECT_EQ(log.Warnings(), expected);
}

// A load that cannot get memory, or would take more than it may, says so and leaves the
// catalog empty and untitled, as the load found it: never half a catalog that a Save would
// write over the whole file.
TEST(CatalogFile, LoadWithoutMemoryLeavesTheCatalogEmptyAndSaysSo) {
  // 300 volumes of one file each, enough that both cases fail partway through.
  std::string bytes = "CaT 300 0 0 0\n"s;
  for (int i = 0; i < 300; ++i)
    bytes += VolumeBlock("V" + std::to_string(i), 1) + FileBlock("F", 0);
  const struct {
    const char* name;
    uint64_t limit;
    long allocations;  // granted before allocations fail; 0 for none failing
  } cases[] = {
      {"more than the limit", 100 * sizeof(CatalogItem), 0},
      {"the allocator refuses", UINT64_MAX, 500},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path path = testing::MakeTestFolder("torvik_oom_") / "big.cat";
    testing::WriteBytes(path, bytes);
    Catalog c;
    Log log(c);
    // Armed just before the read and reset right after it, so the Log and the EXPECTs are never
    // refused. The reset also covers a read that made fewer than 500 allocations.
    gAllocationsBeforeFailure = k.allocations;
    const FileResult result = ReadCatalogFile(c, path, log, k.limit);
    gAllocationsBeforeFailure = 0;
    EXPECT_EQ(result.status, FileResult::kFailed);
    EXPECT_EQ(result.error, "Cannot read " + path.string() + ": not enough memory to load it");
    EXPECT_EQ(c.size(), 0u);
    // The statistics drop back to their defaults along with the volumes.
    EXPECT_EQ(c.stats(), CatalogStats{});
    EXPECT_TRUE(c.IsUntitled());
    EXPECT_FALSE(c.IsModified());
    // "accepted" still comes first and "done" is still sent, so a progress display opened for the
    // load is closed even though it failed.
    EXPECT_EQ(log.events.front(), "accepted");
    EXPECT_NE(std::find(log.events.begin(), log.events.end(), "done"), log.events.end());
    fs::remove_all(path.parent_path());
  }
}

// Class 7 and class -1 have no table entry. They are stored unchanged, give empty floppy text and
// icon 0.
TEST(CatalogFile, FloppyClassOutsideTheTableIsKept) {
  Catalog c;
  Log log(c);
  ReadBytes(c,
            "CaT 2 0 0 0\n"s + VolumeBlock("A", 1, 0, "", 7) + FileBlock("F", 0) +
                VolumeBlock("B", 1, 0, "", -1) + FileBlock("F", 0),
            log);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c.item(0).volume.floppyClass, 7);
  EXPECT_EQ(c.item(1).volume.floppyClass, -1);
  EXPECT_EQ(c.item(0).floppyText(), "");
  EXPECT_EQ(c.item(1).icon(), 0);
  // And written back as it came.
  EXPECT_NE(CatalogFileBytes(c).find(VolumeBlock("B", 1, 0, "", -1)), std::string::npos);
}

// A's files field says 9 but one block is read, so filesAll is 1+1 = 2, not 10. Removing A
// subtracts the corrected 1, leaving 1.
TEST(CatalogFile, CorrectedCountIsWhatDeletionLaterSubtracts) {
  Catalog c;
  Log log(c);
  ReadBytes(c,
            "CaT 2 0 0 0\n"s + VolumeBlock("A", 9) + FileBlock("F", 0) + VolumeBlock("B", 1) +
                FileBlock("F", 0),
            log);
  ASSERT_EQ(c.stats().filesAll, 2);
  c.RemoveItem(c.item(0));
  EXPECT_EQ(c.stats().filesAll, 1);
  EXPECT_EQ(c.stats().filesVisible, 1);
}

// Truncating a good file anywhere keeps every volume whose block is whole, keeps the file entries
// read so far (the damaged one included) and warns exactly where the counts no longer match.
TEST(CatalogFile, TruncatedAtEveryOffset) {
  // Offsets where each block ends. Where one name starts, the block before it is whole: DOOM.EXE
  // ends the GAMES1 volume block, README.TXT ends its first file block, NOTES.DOC ends the WORK
  // volume block.
  const std::size_t headerEnd = kGolden.find('\n') + 1;
  const std::size_t games = kGolden.find("GAMES1");
  const std::size_t gamesBlockEnd = kGolden.find("DOOM.EXE");
  const std::size_t firstFileEnd = kGolden.find("README.TXT");
  const std::size_t workBlockEnd = kGolden.find("NOTES.DOC");
  ASSERT_EQ(games, headerEnd);
  const std::string corrupted = "Datafile: test.cat  may be corrupted";
  const std::string gamesWrong = "Data on Volume: GAMES1 may be not correct";

  for (std::size_t n = 0; n < kGolden.size(); ++n) {
    SCOPED_TRACE(n);
    Catalog c;
    Log log(c);
    const FileResult::Status result = ReadBytes(c, kGolden.substr(0, n), log);
    // Fewer than 3 bytes cannot hold the magic "CaT", so the read is rejected rather than damaged.
    if (n < 3) {
      EXPECT_EQ(result, FileResult::kRejected);
      continue;
    }
    ASSERT_EQ(result, FileResult::kDone);
    std::string labels;
    std::vector<std::string> warnings;
    // GAMES1 is kept as soon as its volume block is whole. Until its first file block is whole, it
    // holds one partial entry against a files field of 2, hence the warning. A cut inside
    // README.TXT still yields two entries, so no warning.
    if (n >= gamesBlockEnd) {
      labels += "GAMES1 ";
      if (n < firstFileEnd) warnings.push_back(gamesWrong);
    }
    if (n >= workBlockEnd) labels += "WORK ";
    // Until WORK's volume block is whole, only one volume or none is read against the header's 2.
    if (n < workBlockEnd) warnings.push_back(corrupted);
    EXPECT_EQ(Labels(c), labels);
    EXPECT_EQ(log.Warnings(), warnings);
    if (n >= gamesBlockEnd) {
      const VolumeEntry& g = c.item(0).volume;
      EXPECT_EQ(g.fileList.size(), n < firstFileEnd ? 1u : 2u);
      EXPECT_EQ(g.files, g.fileList.size());
      // A partly read name is a prefix of the real one, possibly empty, never other text.
      EXPECT_TRUE(std::string("DOOM.EXE").starts_with(g.fileList[0].name.view()));
    }
    if (n >= workBlockEnd) {
      // Its damaged entry holds nothing of the earlier volume's files.
      const FileEntry& f = c.item(1).volume.fileList.at(0);
      EXPECT_TRUE(std::string("NOTES.DOC").starts_with(f.name.view()));
      EXPECT_TRUE(std::string("Minutes").starts_with(f.description.view()));
      EXPECT_TRUE(f.size == 0 || f.size == 1024);
      EXPECT_TRUE(f.date == CatalogDate{} || f.date == (CatalogDate{12, 10, 1994}));
      EXPECT_TRUE(f.time == CatalogTime{} || f.time == (CatalogTime{23, 59, 58, 0}));
      EXPECT_TRUE(std::string("Shra").starts_with(f.attributes.view()));
      EXPECT_TRUE(std::string("A:/TEXT/").starts_with(f.directory.view()));
    }
    // disksAll follows the volumes kept at every cut.
    EXPECT_EQ(c.stats().disksAll, static_cast<int64_t>(c.size()));
  }
}

TEST(CatalogFile, RoundTripKeepsEverything) {
  Catalog original;
  // Values change with i so that no two volumes are alike and file counts range from 1 to 7.
  for (int i = 0; i < 30; ++i) {
    VolumeEntry v =
        MakeVolume("VOL" + std::to_string(i), static_cast<uint32_t>(1 + i % 7),
                   static_cast<uint32_t>(i * 7919), 0xFFFFFFFFu - static_cast<uint32_t>(i));
    v.description.Assign(std::string(50, static_cast<char>('a' + i % 26)));
    // Bytes 80 and FE in a type must survive the round trip; only 255 ends a text, as the damaged
    // table shows.
    v.type.Assign(i % 2 ? "Type\x80\xFE" : "");
    v.group.Assign(std::to_string(i % 3));
    // i = 0 gives day 0, a date outside the calendar that must still be stored as it is.
    v.date = {static_cast<uint8_t>(i), 12, 1999};
    v.floppyClass = static_cast<FloppyClass>(i % 5);
    v.fileList[0].description.Assign("first file of " + std::to_string(i));
    v.fileList[0].time = {23, 59, 58, 0};
    original.AppendItem(std::move(v));
  }
  const std::string bytes = CatalogFileBytes(original);
  Catalog c;
  Log log(c);
  ASSERT_EQ(ReadBytes(c, bytes, log), FileResult::kDone);
  EXPECT_TRUE(log.Warnings().empty());
  ASSERT_EQ(c.size(), original.size());
  // The reader sorts what it loads, so the original is sorted the same way before comparing item
  // by item.
  original.SortVolumes();
  for (std::size_t i = 0; i < c.size(); ++i) {
    ExpectSameVolume(c.item(i).volume, original.item(i).volume);
  }
  EXPECT_EQ(c.stats(), original.stats());
  // Writing the loaded catalog reproduces the same bytes, so a load then save changes nothing.
  EXPECT_EQ(CatalogFileBytes(c), CatalogFileBytes(original));
}

// Files on disk.
class CatalogFileOnDisk : public ::testing::Test {
 protected:
  // A new folder per test, removed with everything in it in TearDown.
  void SetUp() override { dir = testing::MakeTestFolder("torvik_catalog_file_"); }
  void TearDown() override { fs::remove_all(dir); }

  static std::string Slurp(const fs::path& p) { return testing::ReadBytes(p); }
  static void Put(const fs::path& p, std::string_view bytes) { testing::WriteBytes(p, bytes); }
  std::vector<std::string> Entries() const { return testing::FolderEntries(dir); }
  fs::path dir;
};

// Room for a volume's files is reserved before they are read; the files field must not size it
// beyond what the input can hold. A sound file gets lists of exact length.
TEST_F(CatalogFileOnDisk, FilesFieldDoesNotSizeTheReservation) {
  // The files field claims two billion, while the input holds only two file blocks.
  const std::string bytes =
      "CaT 1 2 0 0\n"s + VolumeBlock("A", 2000000000) + FileBlock("F", 1) + FileBlock("G", 0);
  const fs::path path = dir / "lying.cat";
  Put(path, bytes);
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "file" : "memory");
    Catalog c;
    Log log(c);
    gLargestAllocation = 0;
    gLargeAllocationBytes = 0;
    gWatchAllocations = true;
    const FileResult::Status result =
        fromFile ? ReadCatalogFile(c, path, log).status : ReadBytes(c, bytes, log);
    gWatchAllocations = false;
    ASSERT_EQ(result, FileResult::kDone);
    // From a file, the reader's 1 MiB buffer is the only large allocation; the extra 4096 leaves
    // room for one more request at the threshold.
    if (fromFile) {
      // Only the reader's buffer of 1 MiB is large.
      EXPECT_LE(gLargeAllocationBytes.load(), (std::size_t{1} << 20) + 4096);
    } else {
      // From memory nothing is buffered, so every single allocation stays under 4096 bytes.
      EXPECT_LT(gLargestAllocation.load(), 4096u);
    }
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c.item(0).volume.files, 2u);
    // Capacity exactly 2 shows that the room reserved followed what the input held, not the files
    // field.
    EXPECT_EQ(c.item(0).volume.fileList.capacity(), 2u);
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Data on Volume: A may be not correct"});
  }

  Catalog c;
  Log log(c);
  ASSERT_EQ(ReadBytes(c, kGolden, log), FileResult::kDone);
  for (const auto& item : c.items()) {
    EXPECT_EQ(item->volume.fileList.capacity(), item->volume.fileList.size());
  }
}

TEST_F(CatalogFileOnDisk, SaveReplacesTheFileAndKeepsItsPermissions) {
  const fs::path target = dir / "disks.cat";
  Put(target, "old contents");
  ::chmod(target.c_str(), 0640);
  Catalog c;
  BuildGolden(c);
  c.SetModified(true);
  const FileResult result = WriteCatalogFile(c, target);
  ASSERT_TRUE(result.ok()) << result.error;
  // The save writes the same bytes as CatalogFileBytes.
  EXPECT_EQ(Slurp(target), kGolden);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Only the target is left in the folder, so no temporary file remains.
  EXPECT_EQ(Entries(), std::vector<std::string>{"disks.cat"});
  EXPECT_TRUE(c.IsModified());  // the document command clears it, not the writer

  Catalog back;
  Log log(back);
  EXPECT_TRUE(ReadCatalogFile(back, target, log).ok());
  EXPECT_EQ(back.size(), 2u);
  EXPECT_EQ(log.Warnings(), std::vector<std::string>{});
}

TEST_F(CatalogFileOnDisk, SaveThroughASymbolicLinkReplacesWhatItPointsTo) {
  const fs::path real = dir / "real.cat";
  const fs::path link = dir / "link.cat";
  Put(real, "old");
  fs::create_symlink(real, link);
  Catalog c;
  BuildGolden(c);
  ASSERT_TRUE(WriteCatalogFile(c, link).ok());
  // The link itself stays a link while the file it points to gets the new bytes.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(real), kGolden);
}

TEST_F(CatalogFileOnDisk, FailedSaveLeavesTheOldFileAndNoTemporary) {
  const fs::path existing = dir / "keep.cat";
  Put(existing, "precious");
  Put(dir / "plain", "a file, not a folder");
  fs::create_directory(dir / "folder.cat");
  const struct {
    const char* name;
    std::string path;
    std::string reason;
  } cases[] = {
      {"missing folder", (dir / "no" / "such" / "x.cat").string(), "No such file or directory"},
      {"parent is a file", (dir / "plain" / "x.cat").string(), "Not a directory"},
      {"target is a folder", (dir / "folder.cat").string(), "Is a directory"},
      {"kernel folder", "/proc/torvik.cat", ""},
  };
  Catalog c;
  BuildGolden(c);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const FileResult result = WriteCatalogFile(c, k.path);
    EXPECT_FALSE(result.ok());
    // The explicit bool conversion must agree with ok().
    EXPECT_FALSE(static_cast<bool>(result));
    EXPECT_NE(result.error.find(k.path), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(k.reason), std::string::npos) << result.error;
  }
  // Each failure leaves the neighbouring file untouched.
  EXPECT_EQ(Slurp(existing), "precious");
  // No temporary file is left behind by any failed attempt.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.cat", "keep.cat", "plain"}));
  EXPECT_TRUE(fs::is_empty(dir / "folder.cat"));
}

TEST_F(CatalogFileOnDisk, WriteErrorHalfwayLeavesTheOldFile) {
  // A file size limit makes the write itself fail part of the way, as a full disk would.
  const fs::path target = dir / "keep.cat";
  Put(target, "precious");
  Catalog c;
  // 200 volumes of 50 files each are far more than the 4096-byte limit set below.
  for (int i = 0; i < 200; ++i) c.AppendItem(MakeVolume("V" + std::to_string(i), 50));
  // SIGXFSZ is ignored so that going over the limit makes the write fail with EFBIG ("File too
  // large") instead of ending the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const FileResult result = WriteCatalogFile(c, target);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find("File too large"), std::string::npos) << result.error;
  EXPECT_EQ(Slurp(target), "precious");
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep.cat"});
}

TEST_F(CatalogFileOnDisk, UnreadableFilesAreReportedNotRejected) {
  // A missing path and a folder both fail with kFailed, not kRejected. The error names the path,
  // and nothing is sent to the Log.
  for (const fs::path& p : {dir / "missing.cat", dir}) {
    SCOPED_TRACE(p);
    Catalog c;
    Log log(c);
    const FileResult read = ReadCatalogFile(c, p, log);
    EXPECT_EQ(read.status, FileResult::kFailed);
    EXPECT_NE(read.error.find(p.string()), std::string::npos) << read.error;
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(c.IsUntitled());
  }
}

// Open reads regular files only: /dev/zero would spin in the header's first word forever and a
// FIFO would hold the program in the open call.
TEST_F(CatalogFileOnDisk, SpecialFilesAreRefusedAtOnce) {
  const fs::path fifo = dir / "pipe.cat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::alarm(20);  // a read that hangs ends the test binary instead of the run
  // Each special file gets the exact "not a regular file" error and no event, so none of them is
  // opened for reading.
  for (const fs::path& p : {fs::path("/dev/zero"), fifo, dir}) {
    SCOPED_TRACE(p);
    Catalog c;
    Log log(c);
    const FileResult read = ReadCatalogFile(c, p, log);
    EXPECT_EQ(read.status, FileResult::kFailed);
    EXPECT_EQ(read.error, "Cannot read " + p.string() + ": not a regular file");
    EXPECT_TRUE(log.events.empty());
  }
  ::alarm(0);
}

TEST_F(CatalogFileOnDisk, LargeFileReadsAcrossChunkBoundaries) {
  // Over a megabyte, so strings and numbers straddle the reader's refills.
  Catalog original;
  // 400 volumes of 100 files, each file with a 40-byte description, exceed the 2 MiB checked
  // below, twice the reader's 1 MiB buffer.
  for (int i = 0; i < 400; ++i) {
    VolumeEntry v = MakeVolume("V" + std::to_string(i), 100);
    for (auto& f : v.fileList) f.description.Assign(std::string(40, 'd'));
    original.AppendItem(std::move(v));
  }
  const fs::path target = dir / "big.cat";
  ASSERT_TRUE(WriteCatalogFile(original, target).ok());
  ASSERT_GT(fs::file_size(target), 2u << 20);
  Catalog c;
  Log log(c);
  ASSERT_TRUE(ReadCatalogFile(c, target, log).ok());
  EXPECT_TRUE(log.Warnings().empty());
  // Equal statistics mean no file entry was lost or split at a refill.
  EXPECT_EQ(c.stats(), original.stats());
  // Writing the loaded catalog gives exactly as many bytes as the file holds.
  EXPECT_EQ(CatalogFileBytes(c).size(), fs::file_size(target));
}

}  // namespace
}  // namespace torvik
