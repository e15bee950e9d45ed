#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "acquisition/system_services.h"
#include "catalog/catalog.h"
#include "catalog/fixed_text.h"
#include "catalog/presenter.h"

namespace torvik {

// The AutoLabel settings of the run; never stored in a catalog file.
struct AutoLabelSettings {
  FixedText<11> prefix{"VELKOR"};  // held in uppercase
  int digits = 3;                  // 3..11 counter digits end the label
  int32_t begin = 0;               // the counter: the number the next label is made from
  int32_t step = 1;                // what the counter advances by past a label in use
  bool enabled = false;            // whether AddVolume labels diskettes before reading them
};

// The spin-button limits of the Auto-Label dialog for `digits`: 10^digits - 1 for the counter
// and 10^(digits - 1) - 1 for the step, each held to the 32-bit range of the counter.
int32_t AutoLabelBeginLimit(int digits);
int32_t AutoLabelStepLimit(int digits);

struct AutoLabel {
  std::string label;
  bool fits = false;  // false: overflow, and every caller treats the label as none
};

// The prefix in uppercase cut to 11 - digits characters, then the last `digits` digits of the
// counter. The counter steps past labels that the catalog holds (exact comparison, hidden items
// too) and is left at the number of the returned label. Overflow when that number needs more
// than `digits` digits or the counter could not advance within 32 bits.
AutoLabel GenerateAutoLabel(std::string_view prefix, int digits, int32_t& counter, int32_t step,
                            Catalog& catalog);
inline AutoLabel GenerateAutoLabel(AutoLabelSettings& settings, Catalog& catalog) {
  return GenerateAutoLabel(settings.prefix.view(), settings.digits, settings.begin, settings.step,
                           catalog);
}

// The text the Read Disk and Auto-Label dialogs preview: the label, or "!! overflow !!".
inline std::string AutoLabelPreviewText(const AutoLabel& generated) {
  return generated.fits ? generated.label : std::string("!! overflow !!");
}

// Writes `label` (at most 11 bytes are taken) as the volume label of the drive. Shows nothing;
// every caller handles failure itself.
bool WriteVolumeLabel(std::string_view label, int drive, SystemServices& services);

// The same, for callers that talk to the user: a write refused because the drive is in use (a
// mounted file system) or because its medium cannot be written (a write-protected or compressed
// image) is explained first, since asking for the diskette again does not help by itself.
bool WriteVolumeLabel(std::string_view label, int drive, SystemServices& services,
                      Presenter& presenter);

// "Drive A: is in use ..." for the drive letter.
std::string DriveInUseText(char letter);

// "The volume label cannot be written to drive A:" and the medium's reason as a sentence.
std::string WriteRefusedText(char letter, std::string_view reason);

// Whether a label can be written to a diskette: at most 11 bytes of printable ASCII without
// * ? . , ; : / \ | + = < > [ ] ", not beginning with a blank (the FAT writer's rule). Letter case
// does not matter. The editors of labels refuse anything else as it is typed, so no edit leads to
// a write that must fail.
bool IsWritableLabel(std::string_view label);

// The drive on which a catalogued volume's diskette is looked for: the drive it was read from in
// this run, otherwise the drive letter that begins a file's unshortened directory text,
// otherwise A:. The label check before any write keeps a wrong guess harmless.
char LabelDriveOf(const VolumeEntry& volume);

// The end of an in-place label change. The item's label already holds the new text; it is
// uppercased in place. While the user does not cancel, asks for the diskette carrying
// `savedLabel` and writes the new label to it once the drive holds exactly that label. True
// when the new label is on the diskette; false when the user cancelled or the label did not
// change.
bool CommitLabelEdit(CatalogItem& item, std::string_view savedLabel, SystemServices& services,
                     Presenter& presenter);

// What the view runs when an in-place label edit ends: CommitLabelEdit, then on success marks
// the catalog modified, on failure puts the saved label back; in every case tells the
// observers that the item changed (the row and an open files window show the label).
bool FinishLabelEdit(Catalog& catalog, CatalogItem& item, std::string_view savedLabel,
                     SystemServices& services, Presenter& presenter);

}  // namespace torvik
