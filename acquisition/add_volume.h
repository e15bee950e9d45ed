#pragma once

#include <functional>
#include <string_view>

#include "acquisition/system_services.h"
#include "acquisition/volume_label.h"
#include "catalog/catalog.h"
#include "catalog/presenter.h"

namespace torvik {

// Result codes of the Volume exists dialog (2600).
inline constexpr int kVolumeRenamed = 1;
inline constexpr int kVolumeCancel = 2;
inline constexpr int kVolumeOverwrite = 2602;

// What OK with "rename:" chosen led to.
enum class RenameOutcome {
  kRefused,      // the name is the present label or in the catalog: it beeped, the dialog stays
  kRenamed,      // written to the diskette and put into the entry: the dialog ends with 1
  kWriteFailed,  // the diskette refused it: the dialog ends with 2, without a message
};

// The OK of the Volume exists dialog with "rename:" chosen: takes the typed text, at most 11
// characters, in uppercase, and writes it to the drive unless it is the entry's present label or
// a label of the catalog (then a beep).
RenameOutcome TryRenameVolume(std::string_view typed, VolumeEntry& entry, int drive,
                              Catalog& catalog, SystemServices& services, Presenter& presenter);

// The Volume exists dialog (2600), implemented by the user interface. Modal, owned by the main
// window, titled with the entry's label; "overwrite" is chosen at first and the entry field
// holds the label. OK with "overwrite" ends with kVolumeOverwrite; OK with "rename:" calls
// `rename` with the typed text and ends as its outcome says; Cancel or Esc end with
// kVolumeCancel.
class VolumeExistsPrompt {
 public:
  virtual ~VolumeExistsPrompt() = default;
  virtual int AskVolumeExists(
      const VolumeEntry& entry,
      const std::function<RenameOutcome(std::string_view typed)>& rename) = 0;
};

// Everything AddVolume reads and changes besides the diskette.
struct AcquisitionContext {
  Catalog& catalog;
  AutoLabelSettings& autoLabel;
  bool autoTypeGroup = false;
  SystemServices& services;
  Presenter& presenter;
  VolumeExistsPrompt& volumeExists;
  // Runs between the scan and the duplicate check and may change the new entry's label; false
  // ends the road with nothing added. `holder` is the catalog's volume of the scanned label, or
  // null. Unset: nothing happens there.
  std::function<bool(VolumeEntry& fresh, const CatalogItem* holder)> beforeDuplicateCheck = {};
  // What OK with "rename:" does with the typed text. Unset: TryRenameVolume, which writes the
  // label to the drive.
  std::function<RenameOutcome(std::string_view typed, VolumeEntry& fresh)> rename = {};
  // A batch of many readings sorts the catalog and shows the counters once, at its end (and the
  // counters now and then while it runs), instead of after each volume: the same order and the
  // same figures, without a sort and a status refresh per volume.
  bool deferSortAndStatus = false;
};

// "rename:" that renames only the catalog's entry and leaves the medium as it is: the same
// refusals as TryRenameVolume (with a beep), but nothing is written.
RenameOutcome RenameInCatalog(std::string_view typed, VolumeEntry& entry, Catalog& catalog,
                              Presenter& presenter);

// Reads the diskette under `rootPath` ("A:/", "B:/", either case) into the catalog: the
// AutoLabel step when enabled, the scan, the duplicate-label resolution, then counting,
// appending, sorting (unless deferred) and marking the catalog modified. Returns the new item, or
// null when nothing was added; then only the AutoLabel counter may have moved.
CatalogItem* AddVolume(std::string_view rootPath, AcquisitionContext& context);

// Overwriting an older reading: its description, type and group, and for each new file the
// description of the last old file of the same name.
void CarryOverDescriptions(const VolumeEntry& old, VolumeEntry& fresh);

}  // namespace torvik
