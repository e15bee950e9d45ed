/*
 * Carries out each subcommand of the program's command line. Run parses the arguments, answers
 * --version or --help, or else picks the output format and hands a Context to Dispatch, which
 * calls one command function by its name. Every catalog command loads the catalog file into a
 * local Catalog, may narrow it with the Disk-Filter options and tag volumes with --volumes, and
 * then reads its rows. Output goes into one Output buffer as a table for people, JSON or CSV; long
 * listings call Spill as rows are added, and Run flushes the rest at the end. The
 * import-descriptions and read commands write a changed catalog back through SaveChangedCatalog,
 * and label reads or writes a FAT volume label directly on an image or device.
 */
#include "cli/commands.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "acquisition/read_images.h"
#include "acquisition/volume_label.h"
#include "base/ascii.h"
#include "catalog/catalog.h"
#include "catalog/code_page.h"
#include "catalog/disk_filter.h"
#include "catalog/file_search.h"
#include "catalog/stats.h"
#include "cli/catalog_writer.h"
#include "cli/cli_presenter.h"
#include "cli/cli_text.h"
#include "cli/command_line.h"
#include "cli/output.h"
#include "platform/drive_table.h"
#include "platform/fat_volume.h"
#include "storage/catalog_file.h"
#include "storage/description_io.h"

namespace torvik::cli {

namespace {

using Json = nlohmann::ordered_json;

enum class Format { kPeople, kJson, kCsv };

// Everything a command works with.
struct Context {
  const Invocation& inv;
  const CommandDoc& command;
  Output& out;
  CliPresenter& presenter;
  // Set by Run from --json or --csv; a command that has no CSV or JSON form simply writes nothing
  // in that case.
  Format format = Format::kPeople;
};

// Prints the error, then a hint pointing at the command's own help when a command is known; with a
// null command the hint is Try '<program> --help'. It always returns kExitUsage, so callers can
// return its result directly.
int UsageError(const CommandDoc* command, std::string_view error) {
  PrintError(error);
  std::string hint = "Try '" + std::string(kProgram);
  if (command != nullptr) hint += " " + std::string(command->name);
  hint += " --help'.\n";
  std::fwrite(hint.data(), 1, hint.size(), stderr);
  return kExitUsage;
}

// Same as UsageError but without the help hint, for bad input files or devices rather than bad
// arguments.
int InputError(std::string_view error) {
  PrintError(error);
  return kExitInput;
}

// Wraps the text in single quotes without escaping anything inside it; used only in messages.
std::string Quoted(std::string_view utf8) { return "'" + std::string(utf8) + "'"; }

// An argument as catalog bytes; nullopt (after the usage message) when a character has no byte in
// the code page or the text is longer than limit bytes.
std::optional<std::string> CatalogText(const Context& ctx, std::string_view what,
                                       std::string_view arg, std::size_t limit, int* status) {
  // status is written only on failure, so on success the caller's kExitOk stays. The limit counts
  // code-page bytes, one per character, so a label with limit 11 takes at most 11 characters.
  std::optional<std::string> bytes = Utf8ToCodePage(arg);
  if (!bytes) {
    *status = UsageError(&ctx.command, std::string(what) + " " + Quoted(arg) +
                                           " holds a character that a catalog cannot store");
  } else if (bytes->size() > limit) {
    *status = UsageError(&ctx.command, std::string(what) + " " + Quoted(arg) + " is longer than " +
                                           std::to_string(limit) + " bytes");
    // Drops the converted bytes so that a too-long text returns nullopt, just like an
    // unconvertible one.
    bytes.reset();
  }
  return bytes;
}

// The whole text must be a number of type T. from_chars refuses a leading blank or '+' and an
// out-of-range value, and the end check refuses trailing characters, so both '12a' and '' give
// nullopt.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<CatalogDate> ParseDate(std::string_view text) {
  // Only YYYY-MM-DD with exactly four, two and two digits passes; '2024-2-09' already fails the
  // length check.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = ParseNumber<unsigned>(text.substr(0, 4));
  const auto month = ParseNumber<unsigned>(text.substr(5, 2));
  const auto day = ParseNumber<unsigned>(text.substr(8, 2));
  // Year 0 and months outside 1..12 are refused here, before kDays is indexed with month - 1.
  if (!year || !month || !day || *year == 0 || *month < 1 || *month > 12 || *day < 1) {
    return std::nullopt;
  }
  // February holds 29 here; the leap test below lowers it to 28 in common years.
  static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years and 1900 is not, so 2000-02-29 is accepted while
  // 1900-02-29 and 2023-02-29 are refused.
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  const unsigned last = *month == 2 && !leap ? 28 : kDays[*month - 1];
  if (*day > last) return std::nullopt;
  CatalogDate date;
  // The casts keep every digit: four digits give a year of at most 9999, and month and day are
  // already range-checked.
  date.year = static_cast<uint16_t>(*year);
  date.month = static_cast<uint8_t>(*month);
  date.day = static_cast<uint8_t>(*day);
  return date;
}

// ---------------------------------------------------------------------------------------------
// Loading and choosing volumes

// Reads the catalog; 0, or kExitInput after saying why. Warnings are shown as they come.
int LoadCatalog(const std::string& path, Catalog& catalog, int* warnings = nullptr) {
  // The progress object counts warnings while the file is read; the count is handed out whatever
  // the outcome.
  CliReadProgress progress;
  const FileResult result = ReadCatalogFile(catalog, path, progress);
  if (warnings != nullptr) *warnings = progress.warnings();
  switch (result.status) {
    case FileResult::kDone:
      // The path is recorded only after a complete read; later messages, such as the one in
      // SelectVolumes, use catalog.path().
      catalog.SetPath(path);
      return kExitOk;
    // kRejected means the file is not a catalog at all, so it gets its own message instead of the
    // reader's error text.
    case FileResult::kRejected:
      return InputError(path + ": " + std::string(kNotCatalogText));
    case FileResult::kFailed:
    case FileResult::kDeclined:
      break;
  }
  // Failed and declined reads end up here, using the reader's own message when it gave one.
  return InputError(result.error.empty() ? "Cannot read " + path : result.error);
}

// The volumes labelled with one of the labels (UTF-8 arguments), in the catalog's order. kExitOk,
// or the status after the message: a label that cannot be a catalog text is a usage error, one
// that no volume carries matches nothing.
int SelectVolumes(const Context& ctx, Catalog& catalog, const std::vector<std::string>& labels,
                  std::vector<CatalogItem*>& chosen) {
  // Every label is converted and checked first, so a single bad or unmatched label stops the
  // command before any volume is chosen.
  std::vector<std::string> wanted;
  for (const std::string& label : labels) {
    int status = kExitOk;
    std::optional<std::string> bytes = CatalogText(ctx, "label", label, 11, &status);
    if (!bytes) return status;
    if (catalog.FindItemByLabel(*bytes) == nullptr) {
      PrintError(catalog.path() + ": no volume is labelled " + Quoted(label));
      return kExitNoMatch;
    }
    wanted.push_back(std::move(*bytes));
  }
  // The choice follows the catalog's order, not the order of the arguments, and every volume
  // carrying a wanted label is chosen. Because of the break, a label given twice still chooses
  // each volume only once.
  for (const auto& item : catalog.items()) {
    const std::string_view label = item->volume.label.view();
    for (const std::string& w : wanted) {
      if (label == w) {
        chosen.push_back(item.get());
        break;
      }
    }
  }
  return kExitOk;
}

// Tags the volumes named with --volumes, or every volume when all_by_default and none is named.
int TagVolumes(const Context& ctx, Catalog& catalog, bool allByDefault) {
  // Without --volumes nothing is tagged unless allByDefault is set: export and import-descriptions
  // pass true, while info and find pass false and leave the tags untouched.
  if (!ctx.inv.Has("--volumes")) {
    if (allByDefault) {
      for (const auto& item : catalog.items()) catalog.SetTagged(*item, true);
    }
    return kExitOk;
  }
  std::vector<CatalogItem*> chosen;
  if (const int status = SelectVolumes(ctx, catalog, ctx.inv.Values("--volumes"), chosen)) {
    return status;
  }
  // Tags are only ever set here, never cleared, so a volume that was already tagged stays tagged.
  for (CatalogItem* item : chosen) catalog.SetTagged(*item, true);
  return kExitOk;
}

// Applies the Disk-Filter criteria given as options, if any. A criterion not given lets every
// volume through.
int ApplyFilterOptions(const Context& ctx, Catalog& catalog) {
  // Any one of these options turns the filter on; when none is given, ApplyDiskFilter is not
  // called at all.
  static constexpr std::string_view kFilterNames[] = {
      "--label",    "--type",     "--group",    "--description", "--used-min",
      "--used-max", "--free-min", "--free-max", "--files-min",   "--files-max",
      "--before",   "--after",    "--at",       "--floppy"};
  bool any = false;
  for (std::string_view name : kFilterNames) any = any || ctx.inv.Has(name);
  if (!any) return kExitOk;

  FilterCriteria criteria;
  criteria.usedMore = criteria.freeMore = criteria.filesMore = true;  // at least 0: everything
  criteria.before = criteria.after = true;                            // any date
  // -1 stays as the floppy value when --floppy is not given or names no class.
  criteria.floppy = -1;
  int status = kExitOk;
  // An option that was not given yields an empty text, not nullopt; only a text that CatalogText
  // refuses yields nullopt, with status set.
  auto text = [&](std::string_view name, std::size_t limit) -> std::optional<std::string> {
    const std::optional<std::string> value = ctx.inv.Value(name);
    if (!value) return std::string();
    return CatalogText(ctx, name, *value, limit, &status);
  };
  // All four texts are converted before any is checked, so each refused text prints its own usage
  // message and status keeps the last one.
  const auto label = text("--label", FilterCriteria{}.volume.kCapacity);
  const auto type = text("--type", FilterCriteria{}.type.kCapacity);
  const auto group = text("--group", FilterCriteria{}.group.kCapacity);
  const auto description = text("--description", FilterCriteria{}.description.kCapacity);
  if (!label || !type || !group || !description) return status;
  criteria.SetVolumeText(*label);
  criteria.type.Assign(*type);
  criteria.group.Assign(*group);
  criteria.description.Assign(*description);

  // A threshold and its direction; both bounds of one field cannot be held at once.
  auto threshold = [&](std::string_view field, uint64_t scale, uint64_t limit, uint64_t& value,
                       bool& more) {
    const std::string min = "--" + std::string(field) + "-min";
    const std::string max = "--" + std::string(field) + "-max";
    if (ctx.inv.Has(min) && ctx.inv.Has(max)) {
      status = UsageError(&ctx.command, min + " and " + max + " cannot be given together");
      return false;
    }
    // When only max is given, name is max. When neither is given, Value returns nullopt and value
    // and more keep the defaults set above.
    const std::string& name = ctx.inv.Has(min) ? min : max;
    const std::optional<std::string> given = ctx.inv.Value(name);
    if (!given) return true;
    const std::optional<uint64_t> number = ParseNumber<uint64_t>(*given);
    if (!number || *number > limit) {
      status = UsageError(&ctx.command, name + " takes a whole number from 0 to " +
                                            std::to_string(limit) + ", not " + Quoted(*given));
      return false;
    }
    // Sizes are given in KiB: --used-min 3 stores 3072 with more true, and --used-max 3 stores
    // 3072 with more false. The limit keeps number * scale within uint64_t.
    value = *number * scale;
    more = name == min;
    return true;
  };
  uint64_t files = 0;
  // files goes through a uint64_t capped at uint32_t's maximum, so the cast below keeps its value.
  if (!threshold("used", 1024, std::numeric_limits<uint64_t>::max() / 1024, criteria.usedThreshold,
                 criteria.usedMore) ||
      !threshold("free", 1024, std::numeric_limits<uint64_t>::max() / 1024, criteria.freeThreshold,
                 criteria.freeMore) ||
      !threshold("files", 1, std::numeric_limits<uint32_t>::max(), files, criteria.filesMore)) {
    return status;
  }
  criteria.filesThreshold = static_cast<uint32_t>(files);

  const int dates =
      int{ctx.inv.Has("--before")} + int{ctx.inv.Has("--after")} + int{ctx.inv.Has("--at")};
  if (dates > 1) {
    return UsageError(&ctx.command, "only one of --before, --after and --at can be given");
  }
  // After the check at most one of the three is present, so this loop sets the date and its
  // direction at most once; --at leaves both before and after false.
  for (std::string_view name : {"--before", "--after", "--at"}) {
    const std::optional<std::string> given = ctx.inv.Value(name);
    if (!given) continue;
    const std::optional<CatalogDate> date = ParseDate(*given);
    if (!date) {
      return UsageError(&ctx.command,
                        std::string(name) + " takes a date as YYYY-MM-DD, not " + Quoted(*given));
    }
    criteria.date = *date;
    criteria.before = name == "--before";
    criteria.after = name == "--after";
  }
  if (const std::optional<std::string> floppy = ctx.inv.Value("--floppy")) {
    // The text must equal FloppyText of one of the classes 0 to 4 exactly; any other text leaves
    // floppy at -1.
    for (FloppyClass c = 0; c <= 4; ++c) {
      if (FloppyText(c) == *floppy) criteria.floppy = c;
    }
  }
  ApplyDiskFilter(catalog, criteria);
  return kExitOk;
}

// ---------------------------------------------------------------------------------------------
// Rows

// The number without the blanks SizeText pads it with; a table aligns it anyway.
std::string Size(int64_t value) {
  // SizeText pads to a fixed width. Erasing up to the first non-blank leaves just the number, and
  // an all-blank text becomes empty because find_first_not_of returns npos.
  std::string text = SizeText(value);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// ordered_json keeps keys in insertion order, so every volume object lists its fields in this
// order; catalog texts are converted from the code page by Utf8.
Json VolumeJson(const VolumeEntry& v) {
  Json j;
  j["label"] = Utf8(v.label.view());
  j["description"] = Utf8(v.description.view());
  j["type"] = Utf8(v.type.view());
  j["group"] = Utf8(v.group.view());
  j["used"] = v.used;
  j["free"] = v.free;
  j["files"] = v.files;
  j["date"] = DateText(v.date);
  j["floppy"] = std::string(FloppyText(v.floppyClass));
  return j;
}

// Gives the same nine fields as VolumeJson in the same order; the CSV headers in Volumes and
// Export rely on that order.
std::vector<std::string> VolumeFields(const VolumeEntry& v) {
  return {
      Utf8(v.label.view()),    Utf8(v.description.view()), Utf8(v.type.view()),
      Utf8(v.group.view()),    std::to_string(v.used),     std::to_string(v.free),
      std::to_string(v.files), DateText(v.date),           std::string(FloppyText(v.floppyClass))};
}

// Fills j with the file's fields; a j filled before keeps its keys, so a caller writing many files
// reuses one object instead of building each anew.
void FillFileJson(const FileEntry& f, Json& j) {
  // Every key is assigned on every call, so nothing of the previous file survives. The only
  // exception is a key the caller adds itself, such as volume in PrintFileRows, which that caller
  // reassigns each time.
  j["name"] = Utf8(f.name.view());
  j["description"] = Utf8(f.description.view());
  j["size"] = f.size;
  j["attributes"] = Utf8(f.attributes.view());
  j["date"] = DateText(f.date);
  j["time"] = TimeText(f.time);
  j["directory"] = Utf8(f.directory.view());
}

std::vector<std::string> FileFields(const FileEntry& f) {
  return {Utf8(f.name.view()),       Utf8(f.description.view()), std::to_string(f.size),
          Utf8(f.attributes.view()), DateText(f.date),           TimeText(f.time),
          Utf8(f.directory.view())};
}

// A file with the label of its volume: the rows of `files` and `find`, in the columns of the
// window's files list.
struct FileRow {
  // Both pointers point into the command's local Catalog, which outlives the rows because each
  // command builds and prints them before it returns.
  const CatalogItem* item;
  const FileEntry* file;
};

// true marks a right-aligned column, and only Size: is one. The order matches the cell indices 0
// to 7 used in PrintFileTable.
constexpr Column kFileColumns[] = {{"Filename:"}, {"Description:"}, {"Size:", true}, {"Attrib:"},
                                   {"Date:"},     {"Time:"},        {"Directory:"},  {"Volume:"}};

// The length of a catalog text of at most `capacity` bytes. Inline: the library's strnlen costs
// more than the few bytes it looks at, and a find may list tens of thousands of files.
template <typename Text>
uint8_t TextLength(const Text& text, std::size_t capacity) {
  // Stops at the first NUL or at capacity, whichever comes first, so a text that fills its whole
  // capacity is still measured within bounds. The result fits uint8_t only for capacities up to
  // 255.
  const char* p = text.c_str();
  std::size_t n = 0;
  while (n < capacity && p[n] != '\0') ++n;
  return static_cast<uint8_t>(n);
}

// The table of file rows, written straight from the records: a catalog text shows one character
// per byte, so every width is known without formatting anything twice, and each record is looked
// at once for its lengths and once for its texts.
void PrintFileTable(Output& out, const std::vector<FileRow>& rows) {
  constexpr std::size_t kColumns = std::size(kFileColumns);
  std::array<std::size_t, kColumns> width{};
  // Each column starts as wide as its title and grows to its widest cell.
  for (std::size_t c = 0; c < kColumns; ++c) width[c] = kFileColumns[c].title.size();
  auto widen = [&](std::size_t c, std::size_t w) { width[c] = std::max(width[c], w); };
  // Name, description, attributes, directory and label of each row.
  std::vector<std::array<uint8_t, 5>> lengths(rows.size());
  // First pass: measure every row and keep its five text lengths, so the second pass does not scan
  // the texts again.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The hits lie all over the catalog: asking for records (and, once a record is in, its
    // description) well ahead hides the memory latency that otherwise costs most of the table.
    if (r + 16 < rows.size()) __builtin_prefetch(rows[r + 16].file);
    // The description's blocks are asked for only eight rows ahead, because reading
    // description.blocks() needs the record, which was asked for sixteen rows ahead.
    if (r + 8 < rows.size()) __builtin_prefetch(rows[r + 8].file->description.blocks());
    const FileEntry& f = *rows[r].file;
    std::array<uint8_t, 5>& l = lengths[r];
    // l holds the lengths of name, description, attributes, directory and label, in that order;
    // they feed columns 0, 1, 3, 6 and 7.
    l = {TextLength(f.name, f.name.kCapacity), TextLength(f.description, f.description.kCapacity),
         TextLength(f.attributes, f.attributes.kCapacity),
         TextLength(f.directory, f.directory.kCapacity),
         TextLength(rows[r].item->volume.label, VolumeEntry{}.label.kCapacity)};
    widen(0, l[0]);
    widen(1, l[1]);
    // Numeric, date and time columns are measured by their width helpers without being formatted.
    widen(2, NumberWidth(f.size));
    widen(3, l[2]);
    widen(4, DateWidth(f.date));
    widen(5, TimeWidth(f.time));
    widen(6, l[3]);
    widen(7, l[4]);
  }
  // Each row is written through a pointer into room made for the longest row (every character
  // of a text may take three bytes), then the string is cut to what was written: a handful of
  // calls per row instead of several per cell.
  std::size_t rowRoom = 1;
  // Each column needs kMaxUtf8PerByte bytes per character plus two for the gap, and the initial 1
  // is for the newline. With widths 8 and 10 and three bytes per character, that is 1 + 26 + 32 =
  // 59.
  for (std::size_t w : width) rowRoom += kMaxUtf8PerByte * w + 2;
  // Rows go straight into Output's buffer; p always points at the next free byte of the room made
  // by beginLine.
  std::string& buffer = out.buffer();
  char* p = nullptr;
  auto spaces = [&](std::size_t n) {
    std::memset(p, ' ', n);
    p += n;
  };
  // One cell of `size` characters, written by put, padded to its column.
  auto cell = [&](std::size_t c, std::size_t size, auto&& put) {
    // Two blanks separate columns. Right-aligned cells pad before their text and left-aligned ones
    // after it, except in the last column, which is never padded.
    if (c > 0) spaces(2);
    if (kFileColumns[c].right) spaces(width[c] - size);
    put();
    if (!kFileColumns[c].right && c + 1 < kColumns) spaces(width[c] - size);
  };
  auto text = [&](std::size_t c, std::string_view bytes) {
    // bytes.size() counts code-page characters, one per byte, which is the shown width even though
    // the UTF-8 written may be longer.
    cell(c, bytes.size(), [&] { p = WriteCodePageAsUtf8(bytes, p, true); });
  };
  auto beginLine = [&] {
    // The buffer grows before a row is written and shrinks in endLine, and nothing else resizes it
    // in between, so p stays valid for the whole row.
    const std::size_t at = buffer.size();
    buffer.resize(at + rowRoom);
    p = buffer.data() + at;
  };
  // Drops trailing blanks left by empty cells at the end of the row; the scan stops at the
  // previous row's newline or at the start of the buffer. After Spill, beginLine takes
  // buffer.data() afresh for each row.
  auto endLine = [&] {
    while (p > buffer.data() && p[-1] == ' ') --p;
    *p++ = '\n';
    buffer.resize(static_cast<std::size_t>(p - buffer.data()));
    out.Spill();
  };
  beginLine();
  // The header line is written with the same text cells as the data, so titles line up with their
  // columns.
  for (std::size_t c = 0; c < kColumns; ++c) text(c, kFileColumns[c].title);
  endLine();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // In the second pass both the record and its description are asked for eight rows ahead.
    if (r + 8 < rows.size()) {
      __builtin_prefetch(rows[r + 8].file);
      __builtin_prefetch(rows[r + 8].file->description.blocks());
    }
    const FileEntry& f = *rows[r].file;
    const std::array<uint8_t, 5>& l = lengths[r];
    beginLine();
    text(0, {f.name.c_str(), l[0]});
    text(1, {f.description.c_str(), l[1]});
    // The width comes from NumberWidth, the same helper used for measuring, so the padding matches
    // the digits to_chars writes.
    cell(2, NumberWidth(f.size), [&] { p = std::to_chars(p, p + 24, f.size).ptr; });
    text(3, {f.attributes.c_str(), l[2]});
    cell(4, DateWidth(f.date), [&] { p = WriteDate(f.date, p); });
    cell(5, TimeWidth(f.time), [&] { p = WriteTime(f.time, p); });
    text(6, {f.directory.c_str(), l[3]});
    text(7, {rows[r].item->volume.label.c_str(), l[4]});
    endLine();
  }
}

// The JSON array is not followed by a newline: Files adds one itself, and Find closes its object
// after the array.
void PrintFileRows(Context& ctx, const std::vector<FileRow>& rows) {
  switch (ctx.format) {
    case Format::kPeople:
      PrintFileTable(ctx.out, rows);
      break;
    case Format::kCsv: {
      const std::vector<std::string> header = {"name", "description", "size",      "attributes",
                                               "date", "time",        "directory", "volume"};
      // Records are appended straight to the buffer, with Spill called after each one, just as
      // after each table row.
      AppendCsvRecord(header, ctx.out.buffer());
      for (const FileRow& row : rows) {
        std::vector<std::string> fields = FileFields(*row.file);
        fields.push_back(Utf8(row.item->volume.label.view()));
        AppendCsvRecord(fields, ctx.out.buffer());
        ctx.out.Spill();
      }
      break;
    }
    case Format::kJson:
      ctx.out << "[";
      // One Json object is reused for every hit (see FillFileJson). Each hit is dumped compactly
      // on its own line, after a comma for every row except the first.
      Json j;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        FillFileJson(*rows[i].file, j);
        j["volume"] = Utf8(rows[i].item->volume.label.view());
        ctx.out << (i == 0 ? "\n  " : ",\n  ") << j.dump();
      }
      // An empty result gives [] on a single line.
      ctx.out << (rows.empty() ? "]" : "\n]");
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// The commands

int Info(Context& ctx) {
  Catalog catalog;
  if (const int status = LoadCatalog(ctx.inv.operands[0], catalog)) return status;
  // Filter options hide volumes before --volumes tags any; stats() then gives the all, visible and
  // tagged totals for each row.
  if (const int status = ApplyFilterOptions(ctx, catalog)) return status;
  if (const int status = TagVolumes(ctx, catalog, false)) return status;
  const CatalogStats& s = catalog.stats();
  struct Row {
    std::string_view name;
    std::string_view caption;
    int64_t all, visible, tagged;
    bool size;
  };
  // The panel's order: the Disk half (count, free), then the Files half (count, used).
  const Row rows[] = {
      {"disks", "Disk count:", s.disksAll, s.disksVisible, s.disksTagged, false},
      {"free", "Disk free:", s.freeAll, s.freeVisible, s.freeTagged, true},
      {"files", "Files count:", s.filesAll, s.filesVisible, s.filesTagged, false},
      {"used", "Files used:", s.usedAll, s.usedVisible, s.usedTagged, true},
  };
  switch (ctx.format) {
    case Format::kPeople: {
      static constexpr Column kColumns[] = {
          {""}, {"All:", true}, {"Visible:", true}, {"Tag:", true}};
      // c picks the value: 1 for all, 2 for visible, 3 for tagged. Column 0 holds the caption, and
      // sizes (free, used) are shown without SizeText's padding.
      PrintTable(ctx.out, kColumns, std::size(rows),
                 [&](std::size_t r, std::size_t c, std::string& out) {
                   const Row& row = rows[r];
                   const int64_t value = c == 1 ? row.all : c == 2 ? row.visible : row.tagged;
                   if (c == 0) {
                     out += row.caption;
                   } else {
                     out += row.size ? Size(value) : std::to_string(value);
                   }
                 });
      break;
    }
    case Format::kJson: {
      Json j;
      for (const Row& row : rows) {
        // Gives one object per counter, keyed by row name, for example
        // "disks":{"all":..,"visible":..,"tagged":..}.
        j[std::string(row.name)] = {
            {"all", row.all}, {"visible", row.visible}, {"tagged", row.tagged}};
      }
      ctx.out << j.dump(2) << "\n";
      break;
    }
    case Format::kCsv: {
      AppendCsvRecord(std::vector<std::string>{"counter", "all", "visible", "tagged"},
                      ctx.out.buffer());
      for (const Row& row : rows) {
        AppendCsvRecord(
            std::vector<std::string>{std::string(row.name), std::to_string(row.all),
                                     std::to_string(row.visible), std::to_string(row.tagged)},
            ctx.out.buffer());
      }
      break;
    }
  }
  return kExitOk;
}

int Volumes(Context& ctx) {
  Catalog catalog;
  if (const int status = LoadCatalog(ctx.inv.operands[0], catalog)) return status;
  // The key is stored as its position in kKeys, so --sort used gives 4 and none gives 0. An
  // unknown key leaves the order's key as it was.
  if (const std::optional<std::string> key = ctx.inv.Value("--sort")) {
    static constexpr std::string_view kKeys[] = {"none", "volume", "type", "group", "used",
                                                 "free", "files",  "date", "floppy"};
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
      if (kKeys[k] == *key) catalog.order().key = static_cast<int16_t>(k);
    }
  }
  // --reverse is assigned every time, so without it the order always runs forward.
  catalog.order().reverse = ctx.inv.Has("--reverse");
  // Sorting comes before filtering; the listing keeps the sorted order and only leaves out hidden
  // volumes.
  catalog.SortVolumes();
  if (const int status = ApplyFilterOptions(ctx, catalog)) return status;

  std::vector<const VolumeEntry*> shown;
  for (const auto& item : catalog.items()) {
    if (!item->hidden) shown.push_back(&item->volume);
  }
  switch (ctx.format) {
    case Format::kPeople: {
      static constexpr Column kColumns[] = {{"Volume:"},      {"Description:"}, {"Type:"},
                                            {"Group:"},       {"Used:", true},  {"Free:", true},
                                            {"Files:", true}, {"Date:"},        {"Floppy:"}};
      // Texts go through AppendPeopleText, while used and free are shown as plain numbers, unlike
      // the sizes in info.
      PrintTable(ctx.out, kColumns, shown.size(),
                 [&](std::size_t r, std::size_t c, std::string& s) {
                   const VolumeEntry& v = *shown[r];
                   switch (c) {
                     case 0:
                       AppendPeopleText(v.label.view(), s);
                       break;
                     case 1:
                       AppendPeopleText(v.description.view(), s);
                       break;
                     case 2:
                       AppendPeopleText(v.type.view(), s);
                       break;
                     case 3:
                       AppendPeopleText(v.group.view(), s);
                       break;
                     case 4:
                       s += std::to_string(v.used);
                       break;
                     case 5:
                       s += std::to_string(v.free);
                       break;
                     case 6:
                       s += std::to_string(v.files);
                       break;
                     case 7:
                       s += DateText(v.date);
                       break;
                     default:
                       s += FloppyText(v.floppyClass);
                       break;
                   }
                 });
      break;
    }
    case Format::kCsv:
      AppendCsvRecord(std::vector<std::string>{"label", "description", "type", "group", "used",
                                               "free", "files", "date", "floppy"},
                      ctx.out.buffer());
      for (const VolumeEntry* v : shown) AppendCsvRecord(VolumeFields(*v), ctx.out.buffer());
      break;
    case Format::kJson:
      ctx.out << "[";
      for (std::size_t i = 0; i < shown.size(); ++i) {
        ctx.out << (i == 0 ? "\n  " : ",\n  ") << VolumeJson(*shown[i]).dump();
      }
      // Unlike the file rows, this array ends its own line.
      ctx.out << (shown.empty() ? "]\n" : "\n]\n");
      break;
  }
  return kExitOk;
}

int Files(Context& ctx) {
  Catalog catalog;
  if (const int status = LoadCatalog(ctx.inv.operands[0], catalog)) return status;
  std::vector<CatalogItem*> chosen;
  // Operands after the catalog path are labels; with none, every volume is listed in catalog
  // order.
  if (ctx.inv.operands.size() > 1) {
    const std::vector<std::string> labels(ctx.inv.operands.begin() + 1, ctx.inv.operands.end());
    if (const int status = SelectVolumes(ctx, catalog, labels, chosen)) return status;
  } else {
    for (const auto& item : catalog.items()) chosen.push_back(item.get());
  }
  std::vector<FileRow> rows;
  for (const CatalogItem* item : chosen) {
    // Rows follow each volume's file list order; the pointers into fileList stay valid because the
    // catalog is not changed afterwards.
    for (const FileEntry& file : item->volume.fileList) rows.push_back({item, &file});
  }
  PrintFileRows(ctx, rows);
  if (ctx.format == Format::kJson) ctx.out << "\n";
  return kExitOk;
}

// The find results, as FindFiles hands them to a results window.
class CollectedResults : public FindResultsUi {
 public:
  // A new search empties the hits. AppendRows may be called many times, and each batch is added at
  // the end.
  void DestroyResultsWindow() override { hits.clear(); }
  void CreateResultsWindow(std::string_view) override {}
  void AppendRows(std::vector<FindHit> rows) override {
    hits.insert(hits.end(), rows.begin(), rows.end());
  }
  // Keeps the summary texts FindFiles passes on; Find works out its own totals from the hits.
  void ShowResultsWindow(std::string_view filesText, std::string_view usedText,
                         std::string_view freeText) override {
    files = filesText;
    used = usedText;
    free = freeText;
  }
  std::vector<FindHit> hits;
  std::string files, used, free;
};

int Find(Context& ctx) {
  Catalog catalog;
  if (const int status = LoadCatalog(ctx.inv.operands[0], catalog)) return status;
  FindOptions options;
  int status = kExitOk;
  // operands[1] is the search text, and it must fit options.text in code-page bytes.
  const std::string& typed = ctx.inv.operands[1];
  const std::optional<std::string> text =
      CatalogText(ctx, "search text", typed, options.text.kCapacity, &status);
  if (!text) return status;
  options.text.Assign(*text);
  // With none of --name, --dir and --desc, file names are searched. Naming any field searches only
  // the fields named, so --dir alone leaves names out.
  const bool anyField = ctx.inv.Has("--name") || ctx.inv.Has("--dir") || ctx.inv.Has("--desc");
  options.filename = !anyField || ctx.inv.Has("--name");
  options.directory = ctx.inv.Has("--dir");
  options.description = ctx.inv.Has("--desc");
  options.caseSensitive = ctx.inv.Has("--case");
  // all, tagged and untagged each set their matching flag, and all is the default.
  const std::string scope = ctx.inv.Value("--scope").value_or("all");
  options.all = scope == "all";
  options.selected = scope == "tagged";
  options.visible = scope == "untagged";
  // Tagging comes after the options are built and before FindFiles runs, so --volumes decides what
  // the tagged and untagged scopes cover.
  if ((status = TagVolumes(ctx, catalog, false)) != kExitOk) return status;

  CollectedResults results;
  FindFiles(catalog, options, ctx.presenter, results);

  std::vector<FileRow> rows;
  rows.reserve(results.hits.size());
  int64_t total = 0;
  for (const FindHit& hit : results.hits) {
    rows.push_back({hit.item, hit.file});
    // total sums the sizes of the hits for the people summary line and the JSON used field.
    total += hit.file->size;
  }
  switch (ctx.format) {
    case Format::kPeople:
      // People format prints nothing when there are no hits; the exit status below still reports
      // it.
      if (rows.empty()) break;
      PrintFileRows(ctx, rows);
      ctx.out << "\nFiles: " << Size(static_cast<int64_t>(rows.size()))
              << "   Used: " << Size(total) << "   Free: " << Size(0) << "\n";
      break;
    case Format::kCsv:
      PrintFileRows(ctx, rows);
      break;
    case Format::kJson: {
      Json head;
      head["text"] = typed;
      // The result is {"text":...,"files":N,"used":M,"hits":[...]} followed by a newline.
      head["files"] = rows.size();
      head["used"] = total;
      std::string dumped = head.dump();
      dumped.pop_back();  // the hits follow inside the same object
      ctx.out << dumped << ",\"hits\":";
      PrintFileRows(ctx, rows);
      ctx.out << "}\n";
      break;
    }
  }
  // No hits gives kExitNoMatch in every format, even after a CSV header or an empty JSON list has
  // been written.
  return rows.empty() ? kExitNoMatch : kExitOk;
}

int Export(Context& ctx) {
  Catalog catalog;
  if (const int status = LoadCatalog(ctx.inv.operands[0], catalog)) return status;
  // Unless --volumes names some volumes, every volume is tagged and exported.
  if (const int status = TagVolumes(ctx, catalog, true)) return status;
  const std::string format = ctx.inv.Value("--format").value_or("text");
  if (format == "text") {
    ctx.out << ExportText(catalog);
    return kExitOk;
  }
  std::string& buffer = ctx.out.buffer();
  if (format == "csv") {
    // Each file row repeats its volume's nine fields before the file's seven, matching this
    // sixteen-column header; a volume with no files gives no row.
    const std::vector<std::string> header = {"volume",        "volume_description",
                                             "volume_type",   "volume_group",
                                             "volume_used",   "volume_free",
                                             "volume_files",  "volume_date",
                                             "volume_floppy", "name",
                                             "description",   "size",
                                             "attributes",    "date",
                                             "time",          "directory"};
    AppendCsvRecord(header, buffer);
    for (const auto& item : catalog.items()) {
      if (!item->tagged) continue;
      const std::vector<std::string> volume = VolumeFields(item->volume);
      for (const FileEntry& file : item->volume.fileList) {
        std::vector<std::string> fields = volume;
        for (std::string& f : FileFields(file)) fields.push_back(std::move(f));
        AppendCsvRecord(fields, buffer);
        ctx.out.Spill();
      }
    }
    return kExitOk;
  }
  // Produces {"volumes":[{volume fields,"file_list":[...]},...]}; a volume without files gets an
  // empty list spread over two lines.
  ctx.out << "{\"volumes\":[";
  bool firstVolume = true;
  Json fileJson;
  for (const auto& item : catalog.items()) {
    if (!item->tagged) continue;
    std::string head = VolumeJson(item->volume).dump();
    head.pop_back();  // the file list follows inside the same object
    ctx.out << (firstVolume ? "\n  " : ",\n  ") << head << ",\"file_list\":[";
    firstVolume = false;
    bool firstFile = true;
    for (const FileEntry& file : item->volume.fileList) {
      FillFileJson(file, fileJson);
      ctx.out << (firstFile ? "\n    " : ",\n    ") << fileJson.dump();
      firstFile = false;
    }
    ctx.out << "\n  ]}";
  }
  // When no volume is tagged, the output is {"volumes":[]}.
  ctx.out << (firstVolume ? "]}\n" : "\n]}\n");
  return kExitOk;
}

// Writes a catalog the command changed. One that warned while loading is written only with
// --force: writing it would make what could be read the whole catalog.
int SaveChangedCatalog(Context& ctx, const Catalog& catalog, const std::string& path,
                       int warnings) {
  // Loading warnings block the write unless --force is given; the caller's count comes from
  // LoadCatalog.
  if (warnings > 0 && !ctx.inv.Has("--force")) {
    return InputError(path +
                      ": not written, since it warned while loading; --force writes what was "
                      "read");
  }
  // FileResult converts to true on success. A declined save reports only that the file was not
  // written, and any other failure reports the writer's message.
  const FileResult written = SaveCatalogFile(catalog, path, ctx.presenter);
  if (!written) {
    return InputError(written.status == FileResult::kDeclined ? path + ": not written"
                                                              : written.error);
  }
  return kExitOk;
}

int ImportDescriptionsCommand(Context& ctx) {
  const std::string& path = ctx.inv.operands[0];
  Catalog catalog;
  int warnings = 0;
  if (const int status = LoadCatalog(path, catalog, &warnings)) return status;
  if (const int status = TagVolumes(ctx, catalog, true)) return status;
  // The import changes only the catalog in memory; the file on disk changes only through
  // SaveChangedCatalog below.
  const FileResult result = ImportDescriptionFile(catalog, ctx.inv.operands[1], nullptr);
  if (!result) {
    // What was assigned before a read error is not kept: the catalog file stays as it was.
    return InputError(result.error);
  }
  // The count is printed before saving, so it appears even if the save then fails.
  ctx.out << std::to_string(result.count)
          << (result.count == 1 ? " description assigned\n" : " descriptions assigned\n");
  // A catalog the import did not change is not rewritten.
  if (!catalog.IsModified()) return kExitOk;
  return SaveChangedCatalog(ctx, catalog, path, warnings);
}

// Why a path does not open as a FAT volume.
std::string WhyNotAVolume(const std::string& path) {
  // The causes are checked in order: a path that cannot be stat'ed, one that is neither a regular
  // file nor a block device, and one that cannot be opened. Only when all three pass is the
  // content blamed. errno is read right after the failing call.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "Cannot read " + path + ": " + std::strerror(errno);
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    return "Cannot read " + path + ": not an image file or a block device";
  }
  // O_NONBLOCK keeps opening a device from waiting; the descriptor serves only as a test and is
  // closed at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "Cannot read " + path + ": " + std::strerror(errno);
  ::close(fd);
  return path + ": not a FAT volume";
}

int Label(Context& ctx) {
  const std::string& path = ctx.inv.operands[0];
  // With one operand the label is read and printed; with two, the second operand is written as the
  // new label.
  if (ctx.inv.operands.size() == 1) {
    std::unique_ptr<FatVolume> volume = DriveTable::OpenPath(path, DeviceAccess::kReadOnly);
    if (!volume) return InputError(WhyNotAVolume(path));
    std::string label;
    if (!volume->ReadLabel(&label)) {
      return InputError("Cannot read " + path + ": the root directory is unreadable");
    }
    ctx.out << Utf8(label) << "\n";
    return kExitOk;
  }
  int status = kExitOk;
  const std::optional<std::string> typed =
      CatalogText(ctx, "label", ctx.inv.operands[1], kFatLabelMax, &status);
  if (!typed) return status;
  // The text is limited to kFatLabelMax code-page bytes and passed through UpperAscii before the
  // validity check.
  const std::string label = UpperAscii(*typed);
  // An empty label skips the check and goes to WriteLabel as it is.
  if (!label.empty() && !FatVolume::IsValidFatLabel(label)) {
    return UsageError(&ctx.command,
                      Quoted(ctx.inv.operands[1]) +
                          " is not a volume label: at most 11 printable ASCII characters, none "
                          "of * ? . , ; : / \\ | + = < > [ ] \", not beginning with a blank");
  }
  std::unique_ptr<FatVolume> volume = DriveTable::OpenPath(path, DeviceAccess::kPreferWrite);
  if (!volume) return InputError(WhyNotAVolume(path));
  // Being in use is checked before being read-only, so a mounted volume is reported as in use
  // whatever its write access.
  if (volume->IsInUse()) {
    return InputError("Cannot write the label to " + path +
                      ": it is in use by the system or another program (it may be mounted)");
  }
  if (volume->IsReadOnly()) {
    return InputError("Cannot write the label to " + path + ": " +
                      volume->Device().ReadOnlyReason());
  }
  if (!volume->WriteLabel(label)) {
    return InputError("Cannot write the label to " + path +
                      ": the medium refused it (is the root directory full?)");
  }
  return kExitOk;
}

// ---------------------------------------------------------------------------------------------
// read

volatile std::sig_atomic_t interrupted = 0;
// The handler only stores the flag; ReadImages polls it through TerminalProgress::CancelRequested.
void OnInterrupt(int) { interrupted = 1; }

// The Volume exists dialog at the terminal: overwrite, rename or skip. Without a terminal the
// batch never asks (see Read), so this is only reached with one.
class TerminalVolumeExists : public VolumeExistsPrompt {
 public:
  explicit TerminalVolumeExists(CliPresenter& presenter) : presenter_(presenter) {}
  // Loops until an answer ends it: o overwrites, r asks for a new label, and anything else,
  // including the default s, skips. A label outside the code page, or one that rename refuses,
  // asks the whole question again, while no text or a failed write skips.
  int AskVolumeExists(const VolumeEntry& entry,
                      const std::function<RenameOutcome(std::string_view)>& rename) override {
    for (;;) {
      const std::string question = "The catalog already holds a volume labelled '" +
                                   Utf8(entry.label.view()) +
                                   "'. Overwrite it, rename the new one, or skip it?";
      const char answer = presenter_.Ask(question, "ors", 's');
      if (answer == 'o') return kVolumeOverwrite;
      if (answer != 'r') return kVolumeCancel;
      const std::optional<std::string> typed = presenter_.AskText("New label:");
      if (!typed) return kVolumeCancel;
      const std::optional<std::string> bytes = Utf8ToCodePage(*typed);
      if (!bytes) {
        PrintError("a label can hold only characters of code page 850");
        continue;
      }
      switch (rename(*bytes)) {
        case RenameOutcome::kRenamed:
          return kVolumeRenamed;
        case RenameOutcome::kWriteFailed:
          return kVolumeCancel;
        case RenameOutcome::kRefused:
          PrintError("that label is the volume's own or already in the catalog");
          break;
      }
    }
  }

 private:
  CliPresenter& presenter_;
};

// Progress on standard error while a terminal watches; Ctrl-C ends the batch after the image
// being read, and what was read is kept.
class TerminalProgress : public BatchProgress {
 public:
  explicit TerminalProgress(bool show) : show_(show) {}
  void Started(std::size_t total) override { total_ = total; }
  void ImageStarted(std::size_t index, const std::string& name) override {
    if (!show_) return;
    // index counts from zero and the line shows it from one, so the first of three images reads
    // [1/3] followed by its name.
    const std::string line =
        "[" + std::to_string(index + 1) + "/" + std::to_string(total_) + "] " + name + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  void ImageDone(std::size_t, const ImageReport&) override {}
  // The flag is set only by OnInterrupt, so cancelling happens only after Ctrl-C during the batch.
  bool CancelRequested() override { return interrupted != 0; }
  void Finished(const BatchSummary&) override {}

 private:
  bool show_;
  std::size_t total_ = 0;
};

// Any text other than the three named here, including ask, gives kAsk.
LabelPolicy PolicyOf(std::string_view name) {
  if (name == "overwrite") return LabelPolicy::kOverwrite;
  if (name == "skip") return LabelPolicy::kSkip;
  if (name == "file-name") return LabelPolicy::kFileName;
  return LabelPolicy::kAsk;
}

int Read(Context& ctx) {
  const std::string& path = ctx.inv.operands[0];
  Catalog catalog;
  int warnings = 0;
  // A catalog that does not exist yet is begun empty and written at the end.
  struct stat st {};
  // Only a stat failing with ENOENT starts an empty catalog. Any other stat error goes to
  // LoadCatalog, which reports why the file cannot be read.
  if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
    if (const int status = LoadCatalog(path, catalog, &warnings)) return status;
  }
  BatchOptions options;
  options.conflicts = PolicyOf(ctx.inv.Value("--on-duplicate").value_or("ask"));
  // By default a duplicate label asks and an unlabeled image takes its file name.
  options.unlabeled = PolicyOf(ctx.inv.Value("--unlabeled").value_or("file-name"));
  options.mayWrite = ctx.inv.Has("--write-labels");
  // Asking needs someone to answer: a script's batch skips instead of waiting.
  if (!ctx.presenter.interactive()) {
    if (options.conflicts == LabelPolicy::kAsk) options.conflicts = LabelPolicy::kSkip;
    if (options.unlabeled == LabelPolicy::kAsk) options.unlabeled = LabelPolicy::kSkip;
  }
  AutoLabelSettings autoLabel;  // off: a batch here never labels images by itself
  FatServices services;
  TerminalVolumeExists volumeExists(ctx.presenter);
  TerminalProgress progress(ctx.presenter.interactive());
  BatchContext batch{catalog, autoLabel, false, services, ctx.presenter, volumeExists};
  const std::vector<std::string> paths(ctx.inv.operands.begin() + 1, ctx.inv.operands.end());

  // Cleared before the handler is installed, so only a Ctrl-C during this batch counts.
  interrupted = 0;
  struct sigaction action {};
  struct sigaction previous {};
  // The handler is installed only around ReadImages and the previous one is restored afterwards,
  // so Ctrl-C outside the batch acts as before; sa_flags stays zero.
  action.sa_handler = OnInterrupt;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previous);
  const BatchSummary summary = ReadImages(paths, options, batch, progress);
  ::sigaction(SIGINT, &previous, nullptr);

  switch (ctx.format) {
    case Format::kPeople: {
      static constexpr Column kColumns[] = {{"Outcome:"}, {"Image:"}, {"Label:"}, {"Reason:"}};
      PrintTable(ctx.out, kColumns, summary.images.size(),
                 [&](std::size_t r, std::size_t c, std::string& out) {
                   const ImageReport& image = summary.images[r];
                   if (c == 0) out += OutcomeWord(image.outcome);
                   if (c == 1) out += image.name;
                   if (c == 2) AppendPeopleText(image.label, out);
                   if (c == 3) out += image.reason;
                 });
      // The summary line reads, for example, 3 images: 2 read, 0 skipped, 1 failed.
      ctx.out << "\n"
              << std::to_string(summary.total) << (summary.total == 1 ? " image: " : " images: ")
              << std::to_string(summary.Count(ImageOutcome::kRead)) << " read, "
              << std::to_string(summary.Count(ImageOutcome::kSkipped)) << " skipped, "
              << std::to_string(summary.Count(ImageOutcome::kFailed)) << " failed"
              << (summary.cancelled ? ", the rest not read (interrupted)\n" : "\n");
      break;
    }
    case Format::kJson: {
      Json j;
      j["total"] = summary.total;
      j["read"] = summary.Count(ImageOutcome::kRead);
      j["skipped"] = summary.Count(ImageOutcome::kSkipped);
      j["failed"] = summary.Count(ImageOutcome::kFailed);
      j["cancelled"] = summary.cancelled;
      j["images"] = Json::array();
      for (const ImageReport& image : summary.images) {
        // Names and reasons that are already valid UTF-8 pass through unchanged; others go through
        // Utf8, as labels always do, so the JSON holds only UTF-8.
        j["images"].push_back(
            {{"name", IsValidUtf8(image.name) ? image.name : Utf8(image.name)},
             {"outcome", std::string(OutcomeWord(image.outcome))},
             {"label", Utf8(image.label)},
             {"reason", IsValidUtf8(image.reason) ? image.reason : Utf8(image.reason)}});
      }
      ctx.out << j.dump(2) << "\n";
      break;
    }
    case Format::kCsv:
      // The read command has no CSV form, so --csv prints no report.
      break;
  }
  // Any failed image makes the status kExitInput, and a failed save replaces it with its own
  // status. The catalog is saved even after an interruption, keeping what was read.
  int status = summary.Count(ImageOutcome::kFailed) > 0 ? kExitInput : kExitOk;
  if (catalog.IsModified()) {
    if (const int saved = SaveChangedCatalog(ctx, catalog, path, warnings)) status = saved;
  }
  return status;
}

// Each command is chosen by comparing its name; a described command with no function here gets a
// usage error.
int Dispatch(Context& ctx) {
  const std::string_view name = ctx.command.name;
  if (name == "info") return Info(ctx);
  if (name == "volumes") return Volumes(ctx);
  if (name == "files") return Files(ctx);
  if (name == "find") return Find(ctx);
  if (name == "export") return Export(ctx);
  if (name == "import-descriptions") return ImportDescriptionsCommand(ctx);
  if (name == "label") return Label(ctx);
  if (name == "read") return Read(ctx);
  return UsageError(&ctx.command, "the command " + Quoted(name) + " is not available yet");
}

}  // namespace

int Run(const std::vector<std::string>& args) {
  const ParseResult parsed = ParseCommandLine(args);
  const Invocation& inv = parsed.invocation;
  // inv.command may be null after a parse error, and the hint then points at the program-wide
  // help.
  if (!parsed.error.empty()) return UsageError(inv.command, parsed.error);
  Output out;
  // --version wins over --help; both print into out and are flushed at the end.
  if (inv.Has("--version")) {
    out << std::string(kProgram) << " " << std::string(kVersion) << "\n";
  } else if (inv.Has("--help")) {
    out << (inv.command != nullptr ? CommandHelp(*inv.command) : ProgramHelp());
  } else {
    CliPresenter presenter(CliPresenter::AttachedToTerminal());
    // inv.command is dereferenced only here, outside --help and --version, the only cases in which
    // Invocation leaves it null.
    Context ctx{inv, *inv.command, out, presenter};
    // The conflict is checked before any command runs, so nothing has been written when it is
    // reported.
    if (inv.Has("--json") && inv.Has("--csv")) {
      return UsageError(inv.command, "--json and --csv cannot be given together");
    }
    ctx.format = inv.Has("--json")  ? Format::kJson
                 : inv.Has("--csv") ? Format::kCsv
                                    : Format::kPeople;
    const int status = Dispatch(ctx);
    // A failed write to standard output replaces the command's status with kExitInput.
    if (!out.Flush()) {
      PrintError(std::string("standard output: ") + std::strerror(out.error()));
      return kExitInput;
    }
    return status;
  }
  if (!out.Flush()) {
    PrintError(std::string("standard output: ") + std::strerror(out.error()));
    return kExitInput;
  }
  return kExitOk;
}

}  // namespace torvik::cli
