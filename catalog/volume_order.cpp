#include "catalog/volume_order.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "catalog/catalog.h"

namespace torvik {

namespace {

constexpr std::size_t kTextSize = 64;
// Floppy keys are "%12d": a fixed-width prefix, which lets a precomputed text hold the exchange.
constexpr std::size_t kFloppyKeyWidth = 12;

// Writes the key text of the volume under key, or of floppyClass for the Floppy key (whose texts
// are exchanged between the two volumes). Returns its length.
std::size_t KeyText(int16_t key, const VolumeEntry& v, FloppyClass floppyClass, char* out) {
  int n = 0;
  switch (key) {
    case kSortType:
      n = std::snprintf(out, kTextSize, "%s%s", v.type.c_str(), v.group.c_str());
      break;
    case kSortGroup:
      n = std::snprintf(out, kTextSize, "%s%s", v.group.c_str(), v.type.c_str());
      break;
    // Unsigned: a count past 2^31 must still sort as the number it is.
    case kSortUsed:
      n = std::snprintf(out, kTextSize, "%12u", v.used);
      break;
    case kSortFree:
      n = std::snprintf(out, kTextSize, "%12u", v.free);
      break;
    case kSortFiles:
      n = std::snprintf(out, kTextSize, "%12u", v.files);
      break;
    case kSortDate:
      n = std::snprintf(out, kTextSize, "%4u%2u%2u", unsigned{v.date.year}, unsigned{v.date.month},
                        unsigned{v.date.day});
      break;
    case kSortFloppy:
      n = std::snprintf(out, kTextSize, "%12d", int{floppyClass});
      break;
    default:  // none and Volume: the label alone decides
      out[0] = '\0';
      break;
  }
  return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), kTextSize - 1);
}

// Key text followed by the label; at most 31 + 11 characters, so it always fits.
std::size_t ComparisonText(int16_t key, const VolumeEntry& v, FloppyClass floppyClass, char* out) {
  std::size_t n = KeyText(key, v, floppyClass, out);
  const std::string_view label = v.label.view();
  const std::size_t room = kTextSize - 1 - n;
  const std::size_t take = std::min(label.size(), room);
  std::memcpy(out + n, label.data(), take);
  out[n + take] = '\0';
  return n + take;
}

int CompareBytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char>::compare is memcmp: unsigned bytes
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct SortKeyText {
  std::array<char, kTextSize> text;
  uint8_t length;
  std::size_t index;  // position before the sort
  const CatalogItem* item;
  std::string_view view() const { return {text.data(), length}; }
};

}  // namespace

int CompareVolumes(const VolumeOrder& order, const CatalogItem& a, const CatalogItem& b) {
  char textA[kTextSize];
  char textB[kTextSize];
  const bool floppy = order.key == kSortFloppy;
  const std::size_t na = ComparisonText(
      order.key, a.volume, floppy ? b.volume.floppyClass : a.volume.floppyClass, textA);
  const std::size_t nb = ComparisonText(
      order.key, b.volume, floppy ? a.volume.floppyClass : b.volume.floppyClass, textB);
  const std::string_view va(textA, na);
  const std::string_view vb(textB, nb);
  return order.reverse ? CompareBytes(vb, va) : CompareBytes(va, vb);
}

void Catalog::SortVolumes() {
  // The comparison texts are formatted once per item instead of once per comparison.
  const int16_t key = order_.key;
  const bool floppy = key == kSortFloppy;
  std::vector<SortKeyText> keys(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    CatalogItem& item = *items_[i];
    keys[i].index = i;
    keys[i].item = &item;
    keys[i].length = static_cast<uint8_t>(
        ComparisonText(key, item.volume, item.volume.floppyClass, keys[i].text.data()));
  }
  // For Floppy the exchanged key texts amount to: classes compared b against a, then labels
  // a against b; both key prefixes are exactly kFloppyKeyWidth wide.
  auto before = [floppy](const SortKeyText& a, const SortKeyText& b) {
    int c;
    if (floppy) {
      c = CompareBytes(b.view().substr(0, kFloppyKeyWidth), a.view().substr(0, kFloppyKeyWidth));
      if (c == 0)
        c = CompareBytes(a.view().substr(kFloppyKeyWidth), b.view().substr(kFloppyKeyWidth));
    } else {
      c = CompareBytes(a.view(), b.view());
    }
    return c < 0;
  };
  const bool reverse = order_.reverse;
  std::stable_sort(keys.begin(), keys.end(), [&](const SortKeyText& a, const SortKeyText& b) {
    return reverse ? before(b, a) : before(a, b);
  });

  bool same = true;
  for (std::size_t i = 0; i < keys.size() && same; ++i) same = keys[i].item == items_[i].get();
  if (same) return;

  Notify([](CatalogObserver& o) { o.OrderAboutToChange(); });
  std::vector<std::unique_ptr<CatalogItem>> sorted;
  sorted.reserve(items_.size());
  // Only the owners move; the items stay where they are in memory.
  for (const auto& k : keys) sorted.push_back(std::move(items_[k.index]));
  items_ = std::move(sorted);
  Notify([](CatalogObserver& o) { o.OrderChanged(); });
}

int16_t SortKeyOfCommand(int commandId) {
  switch (commandId) {
    case 1221:
      return kSortVolume;
    case 1222:
      return kSortGroup;
    case 1223:
      return kSortType;
    case 1224:
      return kSortUsed;
    case 1225:
      return kSortFree;
    case 1226:
      return kSortFiles;
    case 1227:
      return kSortDate;
    case 1228:
      return kSortFloppy;
    default:
      return kSortNone;
  }
}

bool SortByCommand(Catalog& catalog, int commandId) {
  const int16_t key = SortKeyOfCommand(commandId);
  if (key == kSortNone) return false;
  catalog.order().key = key;
  catalog.SortVolumes();
  return true;
}

void ReverseSort(Catalog& catalog) {
  catalog.order().reverse = !catalog.order().reverse;
  catalog.SortVolumes();
}

}  // namespace torvik
