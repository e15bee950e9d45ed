/*
 * Maps a floppy capacity class to its text and its icon through two tables indexed by class; any
 * class outside 0..4 gets an empty text or icon 0.
 */
#include "catalog/records.h"

#include <array>

namespace torvik {

namespace {
constexpr std::array<std::string_view, 5> kFloppyTexts = {"2.8M", "1.4M", "1.2M", "720k", "360k"};
constexpr std::array<int, 5> kFloppyIcons = {kIcon35, kIcon35, kIcon525, kIcon35, kIcon525};
}  // namespace

std::string_view FloppyText(FloppyClass floppyClass) {
  // Both bounds are tested as signed values, so a negative class is refused too.
  if (floppyClass < 0 || floppyClass >= static_cast<FloppyClass>(kFloppyTexts.size())) return {};
  return kFloppyTexts[static_cast<std::size_t>(floppyClass)];
}

int FloppyIcon(FloppyClass floppyClass) {
  if (floppyClass < 0 || floppyClass >= static_cast<FloppyClass>(kFloppyIcons.size())) return 0;
  return kFloppyIcons[static_cast<std::size_t>(floppyClass)];
}

}  // namespace torvik
