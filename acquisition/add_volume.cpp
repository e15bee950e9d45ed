/*
 * Reads the volume in a drive into the catalog and settles what happens when its label is already
 * there. AddVolume runs the AutoLabel step when enabled, then the scan, then the optional hook,
 * then the duplicate check. A duplicate goes to the VolumeExistsPrompt, whose rename callback is
 * the context's rename or, when that is unset, TryRenameVolume. When the answer is overwrite,
 * descriptions move from the old item to the new entry before the old item is removed, and the new
 * entry is appended last. NewLabelFrom serves both rename paths, so they refuse the same labels.
 */
#include "acquisition/add_volume.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "acquisition/volume_scan.h"
#include "base/ascii.h"

namespace torvik {

namespace {

constexpr std::string_view kOverflowQuestion =
    "AutoLabel can not create a Label with current settings.\nAccept old Disklabel ?";

// False when the user ended the road.
bool AutoLabelStep(int drive, char letter, AcquisitionContext& context) {
  // Runs before the scan, so the scan reads the label just written.
  const AutoLabel generated = GenerateAutoLabel(context.autoLabel, context.catalog);
  // When no label can be generated, the user decides. Yes returns true, and the reading goes on
  // with the diskette's present label.
  if (!generated.fits) {
    return context.presenter.ShowMessage(kOverflowQuestion, "Information",
                                         MessageStyle::kQueryYesNo) == kMbidYes;
  }
  // Each failed write asks again, so the loop ends only on a successful write or a refusal from
  // the user.
  while (!WriteVolumeLabel(generated.label, drive, context.services, context.presenter)) {
    const std::string question = "Can not write Label [" + generated.label + "] to Drive [" +
                                 std::string(1, letter) + ":] \n Try again ?";
    if (context.presenter.ShowMessage(question, "Information", MessageStyle::kQueryYesNo) !=
        kMbidYes) {
      return false;
    }
  }
  return true;
}

// The typed text as a new label: at most 11 characters, uppercase; nothing (after a beep) when
// it is the entry's present label or one the catalog holds.
std::optional<std::string> NewLabelFrom(std::string_view typed, const VolumeEntry& entry,
                                        Catalog& catalog, Presenter& presenter) {
  // The text is cut before it is uppercased. For example, "my backup disk 1" (16 characters)
  // becomes "MY BACKUP D".
  std::string label = UpperAscii(typed.substr(0, std::min<std::size_t>(typed.size(), 11)));
  // Checking the present label refuses a rename that changes nothing. The catalog look-up refuses
  // any label another volume already holds.
  if (entry.label == label || catalog.FindItemByLabel(label) != nullptr) {
    presenter.Beep();
    return std::nullopt;
  }
  return label;
}

}  // namespace

RenameOutcome TryRenameVolume(std::string_view typed, VolumeEntry& entry, int drive,
                              Catalog& catalog, SystemServices& services, Presenter& presenter) {
  const std::optional<std::string> label = NewLabelFrom(typed, entry, catalog, presenter);
  if (!label) return RenameOutcome::kRefused;
  // The entry is changed only after the write succeeds, so a refused write leaves the scanned
  // label in place.
  if (!WriteVolumeLabel(*label, drive, services, presenter)) return RenameOutcome::kWriteFailed;
  entry.label.Assign(*label);
  return RenameOutcome::kRenamed;
}

RenameOutcome RenameInCatalog(std::string_view typed, VolumeEntry& entry, Catalog& catalog,
                              Presenter& presenter) {
  // This runs the same checks as TryRenameVolume but never touches the drive, so the catalog label
  // can differ from the medium's.
  const std::optional<std::string> label = NewLabelFrom(typed, entry, catalog, presenter);
  if (!label) return RenameOutcome::kRefused;
  entry.label.Assign(*label);
  return RenameOutcome::kRenamed;
}

void CarryOverDescriptions(const VolumeEntry& old, VolumeEntry& fresh) {
  fresh.description = old.description;
  fresh.type = old.type;
  fresh.group = old.group;
  // The last old file of a name decides, so later entries overwrite earlier ones.
  std::unordered_map<std::string_view, std::string_view> byName;
  // The views in the map point into `old`'s file list, so `old` must stay alive until the second
  // loop ends.
  byName.reserve(old.fileList.size());
  for (const FileEntry& file : old.fileList) {
    byName.insert_or_assign(file.name.view(), file.description.view());
  }
  for (FileEntry& file : fresh.fileList) {
    const auto found = byName.find(file.name.view());
    if (found != byName.end()) file.description.Assign(found->second);
  }
}

CatalogItem* AddVolume(std::string_view rootPath, AcquisitionContext& context) {
  // An empty path, or a letter that DriveNumberOf maps to 0, ends the reading before anything is
  // asked or written.
  if (rootPath.empty()) return nullptr;
  const std::string root = UpperAscii(rootPath);
  // The letter is taken after uppercasing, so "a:/" and "A:/" give the same drive.
  const char letter = root[0];
  const int drive = DriveNumberOf(letter);
  if (drive == 0) return nullptr;
  Catalog& catalog = context.catalog;

  if (context.autoLabel.enabled && !AutoLabelStep(drive, letter, context)) return nullptr;

  std::optional<VolumeEntry> fresh =
      ScanVolume(root, catalog, context.autoTypeGroup, context.services, context.presenter);
  if (!fresh) return nullptr;
  // One look-up serves the hook and the duplicate check unless the hook changed the label.
  CatalogItem* old = catalog.FindItemByLabel(fresh->label.view());
  if (context.beforeDuplicateCheck) {
    // This copy lets the code see whether the hook changed the label, which would make the first
    // look-up stale.
    const FixedText<11> scanned = fresh->label;
    if (!context.beforeDuplicateCheck(*fresh, old)) return nullptr;
    if (!(fresh->label == scanned)) old = catalog.FindItemByLabel(fresh->label.view());
  }

  if (old != nullptr) {
    // The callback captures `*fresh` by reference, so a rename made in the dialog changes the very
    // entry that is appended below.
    const int result = context.volumeExists.AskVolumeExists(*fresh, [&](std::string_view typed) {
      if (context.rename) return context.rename(typed, *fresh);
      return TryRenameVolume(typed, *fresh, drive, catalog, context.services, context.presenter);
    });
    // CarryOverDescriptions has to run before RemoveItem, because `old` refers into the catalog
    // and the map borrows its strings.
    if (result == kVolumeOverwrite) {
      CarryOverDescriptions(old->volume, *fresh);
      catalog.RemoveItem(*old);
    } else if (result != kVolumeRenamed) {
      return nullptr;
    }
  }

  // The scanned entry is moved into the catalog, and `fresh` is not used after this point.
  CatalogItem& item = catalog.AppendItem(std::move(*fresh));
  // When deferred, the caller must sort and refresh itself, or the catalog stays in append order.
  if (!context.deferSortAndStatus) {
    catalog.RefreshStatus(false);
    catalog.SortVolumes();
  }
  catalog.SetModified(true);
  return &item;
}

}  // namespace torvik
