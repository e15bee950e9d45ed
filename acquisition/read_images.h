#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/add_volume.h"
#include "acquisition/fat_services.h"
#include "platform/disk_image.h"

namespace torvik {

// What a batch does with an image whose label the catalog already holds, or with an image
// that has no label. Chosen once per batch.
enum class LabelPolicy {
  kAsk,        // the Volume exists dialog, for each such image
  kOverwrite,  // the image replaces the catalog's volume of that label; descriptions carry over
  kSkip,       // the image is left out
  kFileName,   // the image's file name becomes its label in the catalog (not on the image)
};

struct BatchOptions {
  LabelPolicy conflicts = LabelPolicy::kAsk;
  LabelPolicy unlabeled = LabelPolicy::kFileName;
  // Whether the batch may write labels into images (AutoLabel, "rename:" in Volume exists).
  // Off: nothing is written to any image, AutoLabel does not run, and "rename:" renames only
  // the catalog's entry.
  bool mayWrite = false;
};

enum class ImageOutcome { kRead, kSkipped, kFailed };

struct ImageReport {
  std::string name;  // the image as the user knows it (ImageSource::DisplayName)
  ImageOutcome outcome = ImageOutcome::kFailed;
  std::string label;   // the label it has in the catalog, when read
  std::string reason;  // why it was skipped or failed; for a read image, notes (may be empty)
};

// "read", "skipped" or "failed", as the summary names an outcome.
const char* OutcomeWord(ImageOutcome outcome);

struct BatchSummary {
  std::size_t total = 0;            // images found
  std::vector<ImageReport> images;  // those dealt with, in order
  bool cancelled = false;

  std::size_t Count(ImageOutcome outcome) const;
  // The summary as text the user can copy: a line of counts, then one line per image.
  std::string Text() const;
};

// How a batch reports its progress; the UI shows it in a window, tests record it. The batch
// runs on the caller's thread: an implementation keeps its window painted from these calls.
class BatchProgress {
 public:
  virtual ~BatchProgress() = default;
  virtual void Started(std::size_t total) = 0;
  virtual void ImageStarted(std::size_t index, const std::string& name) = 0;
  virtual void ImageDone(std::size_t index, const ImageReport& report) = 0;
  // Asked after every image: true ends the batch there; what was read stays.
  virtual bool CancelRequested() = 0;
  virtual void Finished(const BatchSummary& summary) = 0;
};

// One image a batch will read, or a path that already failed (missing, unreadable folder,
// damaged zip file).
struct FoundImage {
  ImageSource source;
  ImageFault fault = ImageFault::kNone;
  std::string detail;
};

// The images under `paths`: a file is one image, except a zip file, each of whose files is one;
// a folder is searched recursively, entries in name order, hidden ones ("." first) left out and
// linked folders not followed.
std::vector<FoundImage> FindImages(const std::vector<std::string>& paths);

// The catalog label an image takes from its file name: without the extension (and a ".gz"
// before it), ASCII letters uppercased, other bytes outside printable ASCII as "_", cut to 11
// bytes, and made unique in the catalog with "~2", "~3", ... at its end.
std::string FileNameLabel(std::string_view fileName, Catalog& catalog);

// Everything a batch reads and changes.
struct BatchContext {
  Catalog& catalog;
  AutoLabelSettings& autoLabel;
  bool autoTypeGroup = false;
  FatServices& services;  // its drive A: holds each image in turn
  Presenter& presenter;   // questions the user answers; the batch shows no notices of its own
  VolumeExistsPrompt& volumeExists;
};

// Reads every image under `paths` into the catalog as if it were in drive A:, one after another,
// each through AddVolume (scan, duplicate check, insert, sort, counters). Label conflicts and
// unlabeled images are settled by `options`; a failure costs only its image.
BatchSummary ReadImages(const std::vector<std::string>& paths, const BatchOptions& options,
                        BatchContext& context, BatchProgress& progress);
// The same for images already found.
BatchSummary ReadImages(const std::vector<FoundImage>& images, const BatchOptions& options,
                        BatchContext& context, BatchProgress& progress);

}  // namespace torvik
