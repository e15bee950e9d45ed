#include "catalog/disk_filter.h"

#include <cstring>

#include "base/ascii.h"
#include "base/decimal.h"
#include "catalog/catalog.h"

namespace torvik {

namespace {

bool Occurs(std::string_view needle, std::string_view field) {
  return field.find(needle) != std::string_view::npos;
}

// Whether a value fails a "more"/"less" threshold; a value equal to the threshold always passes.
bool FailsThreshold(uint64_t value, uint64_t threshold, bool more) {
  return more ? value < threshold : value > threshold;
}

// The date text of the criteria is the same for every volume; ApplyDiskFilter formats it once.
struct DateText {
  char bytes[16];
  std::size_t size;
  explicit DateText(const CatalogDate& date) : size(FormatFilterDate(date, bytes)) {}
};

// Byte-wise comparison of two texts as unsigned bytes; a prefix comes first.
int CompareText(const DateText& a, const DateText& b) {
  const std::size_t n = a.size < b.size ? a.size : b.size;
  const int c = std::memcmp(a.bytes, b.bytes, n);
  if (c != 0) return c;
  return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
}

// Whether "%4d%2d%2d" of the date is a fixed-width text. Then comparing the texts byte by byte is
// the same as comparing year, month and day as numbers, since blanks sort before digits.
bool FixedWidth(const CatalogDate& d) { return d.year <= 9999 && d.month <= 99 && d.day <= 99; }
uint32_t DateKey(const CatalogDate& d) {
  return uint32_t{d.year} * 10000u + uint32_t{d.month} * 100u + d.day;
}

// The criteria as one pass over many volumes uses them: texts measured and the date formatted
// once, not per volume.
struct PreparedFilter {
  explicit PreparedFilter(const FilterCriteria& criteria)
      : c(criteria),
        volume(criteria.volume.view()),
        type(criteria.type.view()),
        group(criteria.group.view()),
        description(criteria.description.view()),
        date(criteria.date),
        dateFixed(FixedWidth(criteria.date)),
        dateKey(DateKey(criteria.date)) {}

  const FilterCriteria& c;
  std::string_view volume;
  std::string_view type;
  std::string_view group;
  std::string_view description;
  DateText date;
  bool dateFixed;
  uint32_t dateKey;
};

int CompareDate(const PreparedFilter& p, const CatalogDate& d) {
  if (p.dateFixed && FixedWidth(d)) {
    const uint32_t key = DateKey(d);
    return key < p.dateKey ? -1 : (key > p.dateKey ? 1 : 0);
  }
  return CompareText(DateText(d), p.date);
}

template <std::size_t N>
bool Lacks(std::string_view criterion, const FixedText<N>& field) {
  // An empty criterion occurs in every text; it is the common case and costs nothing.
  return !criterion.empty() && !Occurs(criterion, field.view());
}

bool Hides(const PreparedFilter& p, const VolumeEntry& v) {
  const FilterCriteria& c = p.c;
  if (Lacks(p.volume, v.label)) return true;
  if (Lacks(p.type, v.type)) return true;
  if (Lacks(p.group, v.group)) return true;
  if (Lacks(p.description, v.description)) return true;
  if (FailsThreshold(v.used, c.usedThreshold, c.usedMore)) return true;
  if (FailsThreshold(v.free, c.freeThreshold, c.freeMore)) return true;
  if (FailsThreshold(v.files, c.filesThreshold, c.filesMore)) return true;
  const int order = CompareDate(p, v.date);
  if (order > 0 && !c.after) return true;
  if (order < 0 && !c.before) return true;
  if (c.floppy >= 0 && v.floppyClass != c.floppy) return true;
  return false;
}

}  // namespace

void FilterCriteria::SetVolumeText(std::string_view text) {
  volume.Assign(text);
  char upper[12] = {};
  const std::string_view stored = volume.view();
  for (std::size_t i = 0; i < stored.size(); ++i) upper[i] = UpperAscii(stored[i]);
  volume.Assign(std::string_view(upper, stored.size()));
}

std::size_t FormatFilterDate(const CatalogDate& date, char* out) {
  const char* end = PutNumber(PutNumber(PutNumber(out, date.year, 4), date.month, 2), date.day, 2);
  return static_cast<std::size_t>(end - out);
}

bool FilterHidesVolume(const FilterCriteria& criteria, const VolumeEntry& volume) {
  return Hides(PreparedFilter(criteria), volume);
}

void ApplyDiskFilter(Catalog& catalog, const FilterCriteria& criteria) {
  const PreparedFilter prepared(criteria);
  catalog.HideWhere([&](const VolumeEntry& v) { return Hides(prepared, v); });
  catalog.NotifyRepaint();
  catalog.RefreshStatus(false);
}

}  // namespace torvik
