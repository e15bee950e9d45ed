/*
 * Reads disk image files in a batch by putting each one in turn into drive A of FatServices and
 * running AddVolume on it. FindImages expands paths into FoundImage entries, covering plain files,
 * zip members and folders searched recursively. ReadImages walks those entries; ReadOne wraps the
 * user's presenter and Volume exists dialog, so notices are collected and conflicts are settled by
 * BatchOptions, and it turns the result into an ImageReport. AddVolume is told to defer sorting
 * and counters. ReadImages sorts once at the end and shows the counters about every 100 ms in
 * between. BatchSummary renders the reports as aligned text.
 */
#include "acquisition/read_images.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "acquisition/volume_scan.h"
#include "base/ascii.h"
#include "platform/archive_file.h"

namespace torvik {

namespace {

namespace fs = std::filesystem;

// The drive number both the inserted medium and the rename write use, matching the "A:/" given to
// AddVolume.
constexpr int kDriveA = 1;
constexpr std::size_t kMaxLabel = 11;
// How often the catalog's counters are shown while a batch runs; each showing lays out the
// status texts, which would cost more than reading an image if done after every one.
constexpr std::chrono::milliseconds kStatusEvery{100};

bool IsHidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

void AddFile(const std::string& path, std::vector<FoundImage>* found) {
  // A non-zip file is taken as an image without any check; its format is only examined when
  // ReadOne opens it.
  if (!IsZipFile(path)) {
    found->push_back({{path, {}}, ImageFault::kNone, {}});
    return;
  }
  std::vector<std::string> members;
  std::string error;
  if (!ListZipMembers(path, &members, &error)) {
    found->push_back({{path, {}}, ImageFault::kUnreadable, error});
    return;
  }
  // An empty zip is reported as a failure, and the loop below then adds nothing.
  if (members.empty()) {
    found->push_back({{path, {}}, ImageFault::kUnknownFormat, "a zip file without files"});
  }
  for (std::string& member : members) {
    const auto slash = member.find_last_of('/');
    const std::string base = slash == std::string::npos ? member : member.substr(slash + 1);
    // Folder entries (names ending in "/") and hidden members are left out.
    if (base.empty() || base[0] == '.') continue;
    found->push_back({{path, std::move(member)}, ImageFault::kNone, {}});
  }
}

void AddFolder(const fs::path& folder, std::vector<FoundImage>* found) {
  std::error_code ec;
  std::vector<fs::path> files;
  // Options "none" means symbolic links to folders are not followed.
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) {
    found->push_back({{folder.string(), {}}, ImageFault::kUnreadable, ec.message()});
    return;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // An iteration error stops the walk. The files collected so far are still read, and the folder
    // gets a failure entry as well.
    if (ec) break;
    const fs::directory_entry& entry = *it;
    if (IsHidden(entry.path())) {
      // Disabling recursion skips everything inside a hidden folder, not only the folder itself.
      if (entry.is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  if (ec) found->push_back({{folder.string(), {}}, ImageFault::kUnreadable, ec.message()});
  // Sorting by full path makes the reading order independent of the file system's listing order.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) AddFile(file.string(), found);
}

// For example, "Disk1.IMG.GZ" loses ".GZ" (case-insensitive) and then ".IMG", giving "Disk1". A
// name such as ".img" keeps its leading dot, because a dot at position 0 is not cut.
std::string BaseName(std::string_view fileName) {
  std::string name(fileName);
  auto strip = [&name](std::string_view ext) {
    if (name.size() > ext.size() &&
        UpperAscii(name.substr(name.size() - ext.size())) == UpperAscii(ext)) {
      name.resize(name.size() - ext.size());
      return true;
    }
    return false;
  };
  strip(".gz");
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Catches what AddVolume would tell the user about one image, so that a batch of hundreds does
// not stop for a notice each time: notices become the image's reason in the summary. Questions
// (AutoLabel's, when the batch may write) go to the user.
class BatchPresenter : public Presenter {
 public:
  explicit BatchPresenter(Presenter& user) : user_(user) {}

  int ShowMessage(std::string_view text, std::string_view title, MessageStyle style) override {
    // Only kInfoOk messages are caught; questions of any other style still reach the user.
    if (style == MessageStyle::kInfoOk) {
      notices.emplace_back(text);
      return kMbidOk;
    }
    return user_.ShowMessage(text, title, style);
  }
  // The busy indicator is suppressed, so each image does not flash one.
  void ShowBusy(std::string_view) override {}
  void HideBusy() override {}
  void Beep() override { user_.Beep(); }

  std::vector<std::string> notices;

 private:
  Presenter& user_;
};

// Settles a label conflict the way the batch was told to; asks the user only for kAsk.
class BatchVolumeExists : public VolumeExistsPrompt {
 public:
  explicit BatchVolumeExists(VolumeExistsPrompt& user) : user_(user) {}

  int AskVolumeExists(const VolumeEntry& entry,
                      const std::function<RenameOutcome(std::string_view)>& rename) override {
    // beforeDuplicateCheck sets the policy before AddVolume asks. kOverwrite answers overwrite,
    // and kSkip and kFileName answer cancel.
    if (policy == LabelPolicy::kOverwrite) return kVolumeOverwrite;
    if (policy != LabelPolicy::kAsk) return kVolumeCancel;
    // This records that the user saw the dialog, so ReadOne can report a cancel as a skip instead
    // of a failure.
    asked = true;
    return user_.AskVolumeExists(entry, rename);
  }

  LabelPolicy policy = LabelPolicy::kAsk;  // set for each conflict
  bool asked = false;

 private:
  VolumeExistsPrompt& user_;
};

std::string Quoted(std::string_view label) { return "\"" + std::string(label) + "\""; }

// In one line of the summary, a notice's line breaks become blanks.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Reads one image and reports it. Notes gathered along the way, plus any caught notices, are
// joined into the report's reason.
ImageReport ReadOne(const FoundImage& found, const BatchOptions& options, BatchContext& context) {
  ImageReport report;
  report.name = found.source.DisplayName();
  // Returns a copy of the report, so each early exit can hand back the finished failure.
  auto fail = [&report](ImageFault fault, const std::string& detail) {
    report.outcome = ImageOutcome::kFailed;
    report.reason = ImageFaultText(fault);
    if (!detail.empty()) report.reason += " (" + detail + ")";
    return report;
  };
  // A path that already failed while being found is reported without being opened.
  if (found.fault != ImageFault::kNone) return fail(found.fault, found.detail);

  const DeviceAccess access =
      options.mayWrite ? DeviceAccess::kPreferWrite : DeviceAccess::kReadOnly;
  OpenedImage opened = OpenDiskImage(found.source, access);
  if (!opened.volume) return fail(opened.fault, opened.detail);
  // Writes happen only if the batch allows them and the image opened without a read-only reason.
  const bool writable = options.mayWrite && opened.readOnlyReason.empty();

  // The drive holds the image: the volume just opened serves the reading, and every later
  // opening (a label write) opens the image afresh.
  auto first = std::make_shared<std::unique_ptr<FatVolume>>(std::move(opened.volume));
  const ImageSource source = found.source;
  // Hands out the volume already opened once, then opens the image afresh each time. The
  // shared_ptr exists because std::function needs a copyable callable, which a unique_ptr capture
  // is not.
  context.services.InsertMedium(kDriveA, [first, source, access]() {
    if (*first) return std::move(*first);
    return OpenDiskImage(source, access).volume;
  });

  std::vector<std::string> notes;
  // A copy with AutoLabel off is used when the image can't be written, so the user's own settings
  // are never changed.
  AutoLabelSettings noAutoLabel = context.autoLabel;
  noAutoLabel.enabled = false;
  const bool autoLabel = context.autoLabel.enabled && writable;
  // The note appears only when the user allowed writes but this image refused them.
  if (context.autoLabel.enabled && options.mayWrite && !writable) {
    notes.push_back("no AutoLabel: " + opened.readOnlyReason);
  }

  BatchPresenter presenter(context.presenter);
  std::string skipReason;
  BatchVolumeExists prompt(context.volumeExists);
  AcquisitionContext acquisition{context.catalog,
                                 autoLabel ? context.autoLabel : noAutoLabel,
                                 context.autoTypeGroup,
                                 context.services,
                                 presenter,
                                 prompt};
  acquisition.deferSortAndStatus = true;
  Catalog& catalog = context.catalog;
  const std::string fileName = found.source.FileName();
  // A writable image gets its new label written to it; otherwise only the catalog entry is
  // renamed.
  auto rename = [&](std::string_view typed, VolumeEntry& fresh) {
    if (writable) {
      return TryRenameVolume(typed, fresh, kDriveA, catalog, context.services, presenter);
    }
    return RenameInCatalog(typed, fresh, catalog, presenter);
  };
  acquisition.rename = rename;
  acquisition.beforeDuplicateCheck = [&](VolumeEntry& fresh, const CatalogItem* holder) {
    const std::string label(fresh.label.view());
    const bool unlabeled = label.empty();
    const bool conflict = holder != nullptr;
    if (!unlabeled && !conflict) return true;
    // No label takes precedence. An unlabeled image with an unlabeled volume in the catalog
    // follows `options.unlabeled`, not `options.conflicts`.
    const LabelPolicy chosen = unlabeled ? options.unlabeled : options.conflicts;
    // This must be set before AddVolume consults the prompt.
    prompt.policy = chosen;
    switch (chosen) {
      case LabelPolicy::kFileName:
        // FileNameLabel picks a label the catalog does not hold, so AddVolume's fresh look-up
        // finds no duplicate.
        fresh.label.Assign(FileNameLabel(fileName, catalog));
        notes.push_back(unlabeled ? "no label: named after its file"
                                  : "label " + Quoted(label) +
                                        " is in the catalog: named after its file");
        return true;
      case LabelPolicy::kSkip:
        skipReason = unlabeled ? "no label" : "label " + Quoted(label) + " is in the catalog";
        return false;
      case LabelPolicy::kOverwrite:
        // The note appears only when a volume is actually replaced.
        if (conflict) notes.push_back("replaced the catalog's volume " + Quoted(label));
        return true;
      case LabelPolicy::kAsk:
        // The duplicate check asks about a label in the catalog; an image without a label is
        // asked about here, whether or not an unlabeled volume is in the catalog.
        if (conflict) return true;
        prompt.asked = true;
        // Cancel ends the reading. Any other answer adds the unlabeled volume.
        return context.volumeExists.AskVolumeExists(fresh, [&](std::string_view typed) {
          return rename(typed, fresh);
        }) != kVolumeCancel;
    }
    return true;
  };

  CatalogItem* item = AddVolume("A:/", acquisition);
  // An empty function gives drive A back to the drive table and releases the image's opener.
  context.services.InsertMedium(kDriveA, {});

  for (const std::string& notice : presenter.notices) notes.push_back(OneLine(notice));
  // The outcome is chosen in this order: added, skipped by policy, cancelled in the dialog, a
  // caught notice, AutoLabel running, and otherwise unreadable.
  if (item != nullptr) {
    report.outcome = ImageOutcome::kRead;
    report.label = std::string(item->volume.label.view());
  } else if (!skipReason.empty()) {
    report.outcome = ImageOutcome::kSkipped;
    // The main reason goes first, ahead of any notes.
    notes.insert(notes.begin(), skipReason);
  } else if (prompt.asked) {
    report.outcome = ImageOutcome::kSkipped;
    notes.insert(notes.begin(), "cancelled in Volume exists");
  } else if (!presenter.notices.empty()) {
    report.outcome = ImageOutcome::kFailed;
  } else if (autoLabel) {
    report.outcome = ImageOutcome::kSkipped;
    notes.insert(notes.begin(), "AutoLabel could not label it");
  } else {
    return fail(ImageFault::kUnreadable, "the volume could not be read");
  }
  // Notes are joined with "; ", after any reason already set.
  for (const std::string& note : notes) {
    if (!report.reason.empty()) report.reason += "; ";
    report.reason += note;
  }
  return report;
}

}  // namespace

const char* OutcomeWord(ImageOutcome outcome) {
  switch (outcome) {
    case ImageOutcome::kRead:
      return "read";
    case ImageOutcome::kSkipped:
      return "skipped";
    case ImageOutcome::kFailed:
      return "failed";
  }
  // Returned for a value outside the enumeration.
  return "";
}

std::size_t BatchSummary::Count(ImageOutcome outcome) const {
  return static_cast<std::size_t>(
      std::count_if(images.begin(), images.end(),
                    [outcome](const ImageReport& r) { return r.outcome == outcome; }));
}

// For example, with 3 found, 1 read, 1 skipped and a cancel, the first line reads "3 images: 1
// read, 1 skipped, 0 failed, 1 not read (cancelled)".
std::string BatchSummary::Text() const {
  std::string text = std::to_string(total) + (total == 1 ? " image: " : " images: ") +
                     std::to_string(Count(ImageOutcome::kRead)) + " read, " +
                     std::to_string(Count(ImageOutcome::kSkipped)) + " skipped, " +
                     std::to_string(Count(ImageOutcome::kFailed)) + " failed";
  if (cancelled) {
    text += ", " + std::to_string(total - images.size()) + " not read (cancelled)";
  }
  text += "\n";
  // Columns of blanks, so the lines align in a fixed-width font and survive any paste.
  for (const ImageReport& r : images) {
    std::string line = OutcomeWord(r.outcome);
    // The outcome word fills 8 columns and the label reaches column 20, so an 11-byte label still
    // leaves a blank before the name.
    line.resize(8, ' ');
    line += r.label.empty() ? "-" : r.label;
    line.resize(20, ' ');
    line += r.name;
    if (!r.reason.empty()) line += " \u2014 " + r.reason;
    text += line + "\n";
  }
  return text;
}

std::vector<FoundImage> FindImages(const std::vector<std::string>& paths) {
  std::vector<FoundImage> found;
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing path becomes a failed entry instead of being dropped.
    if (ec || !fs::exists(status)) {
      found.push_back({{path, {}},
                       ImageFault::kUnreadable,
                       ec ? ec.message() : std::string("no such file or folder")});
    } else if (fs::is_directory(status)) {
      AddFolder(path, &found);
    } else {
      AddFile(path, &found);
    }
  }
  return found;
}

std::string FileNameLabel(std::string_view fileName, Catalog& catalog) {
  std::string base = UpperAscii(BaseName(fileName));
  for (char& c : base) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of multi-byte UTF-8 characters fall in this range too, so each one becomes a single
    // "_".
    if (byte < 0x20 || byte >= 0x7F) c = '_';
  }
  if (base.empty()) base = "IMAGE";
  std::string label = base.substr(0, std::min(base.size(), kMaxLabel));
  // The catalog holds finitely many labels, so a free counter is always found.
  for (std::size_t n = 2; catalog.FindItemByLabel(label) != nullptr; ++n) {
    const std::string suffix = "~" + std::to_string(n);
    label = base.substr(0, std::min(base.size(), kMaxLabel - suffix.size())) + suffix;
  }
  return label;
}

BatchSummary ReadImages(const std::vector<std::string>& paths, const BatchOptions& options,
                        BatchContext& context, BatchProgress& progress) {
  return ReadImages(FindImages(paths), options, context, progress);
}

BatchSummary ReadImages(const std::vector<FoundImage>& images, const BatchOptions& options,
                        BatchContext& context, BatchProgress& progress) {
  using Clock = std::chrono::steady_clock;
  BatchSummary summary;
  summary.total = images.size();
  progress.Started(images.size());
  // Each reading appends its volume; the catalog is sorted once at the end. A stable sort of
  // the appended volumes gives the order that sorting after each one would have given.
  Catalog& catalog = context.catalog;
  auto statusShown = Clock::now();
  for (std::size_t i = 0; i < images.size(); ++i) {
    progress.ImageStarted(i, images[i].source.DisplayName());
    summary.images.push_back(ReadOne(images[i], options, context));
    // Counters are refreshed at most once per kStatusEvery, however fast the images are read.
    if (Clock::now() - statusShown >= kStatusEvery) {
      catalog.RefreshStatus(false);
      statusShown = Clock::now();
    }
    progress.ImageDone(i, summary.images.back());
    // Cancellation is not asked after the last image, so a finished batch is never marked
    // cancelled.
    if (i + 1 < images.size() && progress.CancelRequested()) {
      summary.cancelled = true;
      break;
    }
  }
  // A single sort and refresh here stand in for the ones each AddVolume call deferred.
  catalog.SortVolumes();
  catalog.RefreshStatus(false);
  progress.Finished(summary);
  return summary;
}

}  // namespace torvik
