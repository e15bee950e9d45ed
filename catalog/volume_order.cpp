#include "catalog/volume_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/decimal.h"

namespace torvik {

namespace {

constexpr std::size_t kTextSize = 64;
// Floppy keys are "%12d": a fixed-width prefix, which lets a precomputed text hold the exchange.
constexpr std::size_t kFloppyKeyWidth = 12;

char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes the key text of the volume under key, or of floppyClass for the Floppy key (whose texts
// are exchanged between the two volumes). Returns its end; at most 31 characters.
char* KeyText(int16_t key, const VolumeEntry& v, FloppyClass floppyClass, char* out) {
  switch (key) {
    case kSortType:
      return PutText(PutText(out, v.type.view()), v.group.view());
    case kSortGroup:
      return PutText(PutText(out, v.group.view()), v.type.view());
    // Unsigned: a count past 2^31 must still sort as the number it is.
    case kSortUsed:
      return PutNumber(out, v.used, 12);
    case kSortFree:
      return PutNumber(out, v.free, 12);
    case kSortFiles:
      return PutNumber(out, v.files, 12);
    case kSortDate:
      return PutNumber(PutNumber(PutNumber(out, v.date.year, 4), v.date.month, 2), v.date.day, 2);
    case kSortFloppy:
      return PutNumber(out, floppyClass, kFloppyKeyWidth);
    default:  // none and Volume: the label alone decides
      return out;
  }
}

// Key text followed by the label; at most 31 + 11 characters, so it always fits kTextSize.
std::size_t ComparisonText(int16_t key, const VolumeEntry& v, FloppyClass floppyClass, char* out) {
  return static_cast<std::size_t>(PutText(KeyText(key, v, floppyClass, out), v.label.view()) - out);
}

int CompareBytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char>::compare is memcmp: unsigned bytes
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int CompareVolumes(const VolumeOrder& order, const VolumeEntry& a, const VolumeEntry& b) {
  char textA[kTextSize];
  char textB[kTextSize];
  const bool floppy = order.key == kSortFloppy;
  const std::size_t na =
      ComparisonText(order.key, a, floppy ? b.floppyClass : a.floppyClass, textA);
  const std::size_t nb =
      ComparisonText(order.key, b, floppy ? a.floppyClass : b.floppyClass, textB);
  const std::string_view va(textA, na);
  const std::string_view vb(textB, nb);
  return order.reverse ? CompareBytes(vb, va) : CompareBytes(va, vb);
}

VolumeSorter::VolumeSorter(const VolumeOrder& order, std::size_t count) : order_(order) {
  static_assert(sizeof(Text::bytes) == kTextSize);
  texts_.reserve(count);
}

void VolumeSorter::Add(const VolumeEntry& v) {
  Text& t = texts_.emplace_back();
  t.length = static_cast<uint8_t>(ComparisonText(order_.key, v, v.floppyClass, t.bytes.data()));
  if (order_.key == kSortFloppy) {
    // The exchanged key texts compare the classes b against a, then the labels a against b.
    // Both class texts are exactly kFloppyKeyWidth wide, so turning their bytes over (255 - c)
    // makes one plain comparison do the same.
    for (std::size_t j = 0; j < kFloppyKeyWidth; ++j) {
      t.bytes[j] = static_cast<char>(255 - static_cast<unsigned char>(t.bytes[j]));
    }
  }
}

std::vector<uint32_t> VolumeSorter::Sort() const {
  // The sort moves small indexes rather than the texts. The first 16 bytes, big-endian in two
  // words (zero-padded: texts hold no NUL), settle most comparisons without touching the texts.
  struct Key {
    uint64_t head;
    uint64_t tail;
    uint32_t index;
  };
  const std::size_t n = texts_.size();
  std::vector<Key> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char prefix[16] = {};
    std::memcpy(prefix, texts_[i].bytes.data(), std::min<std::size_t>(texts_[i].length, 16));
    uint64_t head = 0, tail = 0;
    for (int j = 0; j < 8; ++j) head = head << 8 | prefix[j];
    for (int j = 8; j < 16; ++j) tail = tail << 8 | prefix[j];
    keys[i] = {head, tail, static_cast<uint32_t>(i)};
  }
  auto view = [&](uint32_t i) {
    return std::string_view(texts_[i].bytes.data(), texts_[i].length);
  };
  auto less = [&](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.tail != b.tail) return a.tail < b.tail;
    return view(a.index).compare(view(b.index)) < 0;
  };
  if (order_.reverse) {
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const Key& a, const Key& b) { return less(b, a); });
  } else {
    std::stable_sort(keys.begin(), keys.end(), less);
  }
  std::vector<uint32_t> positions(n);
  for (std::size_t i = 0; i < n; ++i) positions[i] = keys[i].index;
  return positions;
}

}  // namespace torvik
