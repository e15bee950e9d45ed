/*
 * Makes automatic volume labels from a prefix and a counter, and writes labels to a drive through
 * SystemServices. GenerateAutoLabel moves the caller's counter past every label the catalog
 * already holds, so the counter is left at the number of the label it returns. The plain
 * WriteVolumeLabel passes at most 11 bytes to SetVolumeLabel. The Presenter overload first tries
 * that write; when it is refused, it explains a drive in use or a medium that cannot be written.
 * CommitLabelEdit keeps asking for the diskette until the drive reads back the saved label, and
 * FinishLabelEdit keeps the new label or restores the saved one depending on that result.
 */
#include "acquisition/volume_label.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "base/ascii.h"
#include "platform/fat_volume.h"

namespace torvik {

namespace {

// The length of a FAT label. The prefix gets whatever the counter digits leave, so with 3 digits
// it keeps 8 characters.
constexpr int kMaxLabel = 11;
// The counter is 32-bit. Limits and advances are worked out in 64 bits and then held to this
// value.
constexpr int64_t kCounterMax = std::numeric_limits<int32_t>::max();

// For an exponent of up to 11 the result, 10^11, still fits in 64 bits.
int64_t PowerOfTen(int exponent) {
  int64_t value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

// The last `digits` characters of the counter written with at least 11 digits.
std::string CounterDigits(int64_t counter, int digits) {
  std::array<char, 32> text{};
  // "%.11lld" pads with zeros to at least 11 digits, so taking the last `digits` characters never
  // reaches past the start. Counter 42 with 3 digits gives "00000000042", then "042"; counter
  // 12345 gives "345".
  const int n = std::snprintf(text.data(), text.size(), "%.11lld", static_cast<long long>(counter));
  const std::string_view all(text.data(), static_cast<std::size_t>(n));
  return std::string(all.substr(all.size() - static_cast<std::size_t>(digits)));
}

}  // namespace

int32_t AutoLabelBeginLimit(int digits) {
  // With 3 digits the limit is 999; with 11 digits 10^11 - 1 is held to 2147483647.
  return static_cast<int32_t>(std::min(PowerOfTen(std::clamp(digits, 1, 11)) - 1, kCounterMax));
}

int32_t AutoLabelStepLimit(int digits) {
  // With 3 digits the limit is 99; with 1 digit it is 10^0 - 1 = 0.
  return static_cast<int32_t>(std::min(PowerOfTen(std::clamp(digits, 1, 11) - 1) - 1, kCounterMax));
}

bool IsWritableLabel(std::string_view label) { return FatVolume::IsValidFatLabel(label); }

AutoLabel GenerateAutoLabel(std::string_view prefix, int digits, int32_t& counter, int32_t step,
                            Catalog& catalog) {
  // Values outside what the Auto-Label dialog allows are held to sense: a step below 1 would
  // never leave a label in use.
  digits = std::clamp(digits, 1, kMaxLabel);
  // A negative counter would print a minus sign among the digits.
  if (counter < 0) counter = 0;
  const int64_t advance = step < 1 ? 1 : step;
  const int64_t bound = PowerOfTen(digits);
  // With prefix "velkor" and 3 digits, counter 42 makes "VELKOR042".
  const std::string front = UpperAscii(prefix.substr(
      0, std::min<std::size_t>(prefix.size(), static_cast<std::size_t>(kMaxLabel - digits))));
  AutoLabel result;
  for (;;) {
    result.label = front + CounterDigits(counter, digits);
    if (catalog.FindItemByLabel(result.label) == nullptr) break;
    // From 10^digits on, the last digits would repeat earlier labels, so the search stops and the
    // label does not fit.
    if (counter >= bound) break;
    // Checked in 64 bits before narrowing, so the 32-bit counter never wraps.
    if (counter + advance > kCounterMax) {
      // The counter cannot advance within its 32 bits: no free label is reachable.
      result.fits = false;
      return result;
    }
    counter = static_cast<int32_t>(counter + advance);
  }
  result.fits = counter < bound;
  return result;
}

bool WriteVolumeLabel(std::string_view label, int drive, SystemServices& services) {
  return services.SetVolumeLabel(drive, label.substr(0, std::min<std::size_t>(label.size(), 11)));
}

std::string DriveInUseText(char letter) {
  return "Drive " + std::string(1, letter) +
         ": is in use by the system or another program (it may be mounted).\n"
         "Its volume label cannot be written.";
}

std::string WriteRefusedText(char letter, std::string_view reason) {
  std::string sentence(reason);
  // Only an ASCII first letter is capitalized: "the image is write-protected" becomes "The image
  // is write-protected.".
  if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') {
    sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
  }
  return "The volume label cannot be written to drive " + std::string(1, letter) + ":\n" +
         sentence + ".";
}

bool WriteVolumeLabel(std::string_view label, int drive, SystemServices& services,
                      Presenter& presenter) {
  if (WriteVolumeLabel(label, drive, services)) return true;
  const char letter = DriveLetterOf(drive);
  // When both causes apply, the in-use message wins. When neither applies, nothing is shown and
  // the caller deals with the refusal.
  if (services.DriveInUse(drive)) {
    ShowInformation(presenter, DriveInUseText(letter));
  } else if (const std::string why = services.WriteRefusal(drive); !why.empty()) {
    ShowInformation(presenter, WriteRefusedText(letter, why));
  }
  return false;
}

char LabelDriveOf(const VolumeEntry& volume) {
  if (volume.driveLetter != 0) return volume.driveLetter;
  for (const FileEntry& file : volume.fileList) {
    const std::string_view dir = file.directory.view();
    // DirectoryText abbreviates long paths to a form beginning with "~", which is not a drive
    // letter, so only whole paths give a drive here.
    if (dir.size() >= 2 && dir[1] == ':' && DriveNumberOf(dir[0]) != 0) {
      return UpperAscii(dir.substr(0, 1))[0];
    }
  }
  return 'A';
}

bool CommitLabelEdit(CatalogItem& item, std::string_view savedLabel, SystemServices& services,
                     Presenter& presenter) {
  VolumeEntry& volume = item.volume;
  // Uppercasing happens before the comparison below, so an edit that only changed letter case
  // counts as no change and nothing is written.
  volume.label.Assign(UpperAscii(volume.label.view()));
  const char letter = LabelDriveOf(volume);
  const int drive = DriveNumberOf(letter);
  const std::string saved(savedLabel);
  char text[96];
  std::snprintf(text, sizeof text, "Insert '%s' in drive %c: to save changed Volume label",
                saved.c_str(), letter);
  // Any answer but OK ends the loop: only OK asks the drive again.
  int answer = 0;
  while (answer != kMbidCancel && volume.label.view() != savedLabel) {
    answer = presenter.ShowMessage(text, "Information", MessageStyle::kInfoOkCancel);
    if (answer != kMbidOk) break;
    std::string onDisk;
    // A missing medium or a diskette with another label writes nothing, and the loop asks again.
    if (services.QueryVolumeLabel(drive, &onDisk) && onDisk == savedLabel &&
        WriteVolumeLabel(volume.label.view(), drive, services, presenter)) {
      return true;
    }
  }
  return false;
}

bool FinishLabelEdit(Catalog& catalog, CatalogItem& item, std::string_view savedLabel,
                     SystemServices& services, Presenter& presenter) {
  // A copy, so that the restore does not depend on the view's storage while the commit changes the
  // item.
  const std::string saved(savedLabel);
  const bool written = CommitLabelEdit(item, saved, services, presenter);
  if (written) {
    catalog.SetModified(true);
  } else {
    // This covers a cancel, an unchanged label and a refused write alike.
    item.volume.label.Assign(saved);
  }
  catalog.NotifyItemChanged(item);
  return written;
}

}  // namespace torvik
