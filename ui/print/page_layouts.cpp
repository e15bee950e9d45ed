/*
 * Lays out and paints printed pages of a catalog in one of two layouts. PrintFont measures text
 * from a table of per-byte advances made once per font, so widths over long lists are sums of
 * lookups. PrintDocument reserves a header and a footer and draws them on every page, leaving the
 * body to CatalogListDocument, a table of volumes with their files beneath if asked, or
 * DiskCardsDocument, one cut-out card per volume in a grid. Create picks the layout, and each
 * constructor measures and paginates everything, so PaintPage later only draws the page it is
 * given. PaintPages walks a paged device through a page range and reports progress, which can
 * cancel.
 */
#include "ui/print/page_layouts.h"

#include <QDate>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "ui/codepage.h"
#include "ui/volume_model.h"

namespace torvik {
namespace {

// Shown in place of every control byte, both when measured and when drawn, so widths and drawn
// text agree.
constexpr char16_t kReplacement = 0xFFFD;
// Marks a text cut to fit; its width is measured once per font into ellipsis_.
constexpr char16_t kEllipsis = 0x2026;

// Bytes 0 to 31 and 127 are control bytes; every other byte maps through the code page.
bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

QFont PageFont(qreal points, bool bold = false, bool italic = false) {
  QFont font = QGuiApplication::font();
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  // Plain glyph advances: no kerning, and no ligatures, which would also turn "fi" in a file
  // name into one character for whoever copies or searches the PDF's text.
  font.setKerning(false);
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

// Whole rows of a height in a length, without losing one to rounding.
int RowsIn(qreal length, qreal row) {
  // The 1e-6 stops a quotient such as 30 / 10 coming out as 2.9999999 and counting 2 rows; a row
  // height of zero or less gives 0 rows instead of a division.
  return row > 0 ? static_cast<int>(std::floor(length / row + 1e-6)) : 0;
}

// The widest text any date of the records can give: the views' short format is at its widest
// with a two-digit day in one of the months (whose names some languages show), and a date that
// is no date shows as plain numbers.
qreal WidestDate(const PrintFont& font, bool anyInvalid) {
  // The all-zero date is measured only when some record holds an invalid date; day 28 is valid in
  // every month, so each month's text can be measured with the same day and year.
  qreal width = anyInvalid ? font.Width(DateText(CatalogDate{0, 0, 0})) : 0;
  for (uint8_t month = 1; month <= 12; ++month) {
    width = std::max(width, font.Width(DateText(CatalogDate{28, month, 2000})));
  }
  return width;
}

bool IsValidDate(const CatalogDate& date) {
  // Validity is QDate's, so a month or day of 0, or 30 February, counts as invalid.
  return QDate::isValid(date.year, date.month, date.day);
}

// "A:/" and the like: files there need no directory heading on a card.
bool IsRootDirectory(std::string_view directory) {
  // Any directory of at most three characters ending in ":/" counts, ":/" alone included.
  return directory.size() <= 3 && directory.ends_with(":/");
}

}  // namespace

// Converts from the code page, then replaces character i wherever byte i of the input is a control
// byte; the loop pairs characters and bytes by index.
QString PrintText(std::string_view codePage) {
  QString text = FromCodePage(codePage);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (IsControl(static_cast<unsigned char>(codePage[static_cast<std::size_t>(i)]))) {
      text[i] = QChar(kReplacement);
    }
  }
  return text;
}

PrintFont::PrintFont(QFont font, const QPaintDevice& device)
    : font_(std::move(font)), metrics_(font_, &device) {
  // Each byte value's advance is measured once here, so the width of a code-page string is a sum
  // of table lookups with no font calls.
  for (std::size_t b = 0; b < byteAdvance_.size(); ++b) {
    const auto byte = static_cast<unsigned char>(b);
    byteAdvance_[b] =
        metrics_.horizontalAdvance(IsControl(byte) ? QChar(kReplacement) : CodePageChar(byte));
  }
  ellipsis_ = metrics_.horizontalAdvance(QChar(kEllipsis));
}

qreal PrintFont::Advance(QChar c) const {
  // Below 0x80 code page 850 and Unicode agree.
  if (c.unicode() < 0x80) return byteAdvance_[c.unicode()];
  return metrics_.horizontalAdvance(c);
}

qreal PrintFont::Width(std::string_view codePage) const {
  qreal width = 0;
  // Summing single advances is exact because PageFont turns kerning and shaping off, so no pair of
  // bytes changes its width.
  for (char b : codePage) width += byteAdvance_[static_cast<unsigned char>(b)];
  return width;
}

qreal PrintFont::Width(const QString& text) const {
  qreal width = 0;
  for (QChar c : text) width += Advance(c);
  return width;
}

QString PrintFont::Fit(std::string_view codePage, qreal width) const {
  // A text that fits comes back whole, converted, with no ellipsis.
  if (Width(codePage) <= width) return PrintText(codePage);
  // The ellipsis' width is reserved first, then bytes are taken while they still fit beside it.
  // Example: width 50, ellipsis 8, bytes of 10 each: 8 + 40 = 48, a fifth byte would make 58, so
  // four bytes and the ellipsis are shown.
  qreal used = ellipsis_;
  std::size_t n = 0;
  while (n < codePage.size()) {
    const qreal next = byteAdvance_[static_cast<unsigned char>(codePage[n])];
    if (used + next > width) break;
    used += next;
    ++n;
  }
  // When not even the ellipsis fits, nothing is drawn.
  if (ellipsis_ > width) return {};
  return PrintText(codePage.substr(0, n)) + QChar(kEllipsis);
}

// The same cut as for code-page text, measured per QChar through Advance, for converted text such
// as numbers, dates and titles.
QString PrintFont::Fit(const QString& text, qreal width) const {
  if (Width(text) <= width) return text;
  if (ellipsis_ > width) return {};
  qreal used = ellipsis_;
  qsizetype n = 0;
  while (n < text.size()) {
    const qreal next = Advance(text[n]);
    if (used + next > width) break;
    used += next;
    ++n;
  }
  return text.left(n) + QChar(kEllipsis);
}

// ---- the page frame ----

PrintDocument::PrintDocument(const PrintData& data, const QPaintDevice& device)
    : data_(data),
      dpi_(device.logicalDpiY()),
      page_(0, 0, device.width(), device.height()),
      headerFont_(PageFont(10, true), device),
      pageFont_(PageFont(8.5), device) {
  // The body is the page less a header of one bold line plus 4 mm and a footer of one small line
  // plus 3 mm; both layouts draw only inside it.
  const qreal header = headerFont_.lineSpacing() + Mm(4);
  const qreal footer = pageFont_.lineSpacing() + Mm(3);
  body_ = page_.adjusted(0, header, 0, -footer);
}

PrintDocument::~PrintDocument() = default;

std::unique_ptr<PrintDocument> PrintDocument::Create(const PrintData& data,
                                                     const PrintOptions& options,
                                                     const QPaintDevice& device,
                                                     const std::function<void()>& tick) {
  // Disk cards use only the card size; any other layout gives the catalog list, the only layout
  // that reports progress through tick while it measures.
  if (options.layout == PrintLayout::kDiskCards) {
    return std::make_unique<DiskCardsDocument>(data, options.cardSize, device);
  }
  return std::make_unique<CatalogListDocument>(data, options.listFiles, device, tick);
}

void PrintDocument::PaintPage(QPainter& painter, int page) const {
  // save and restore keep this pen and the fonts set below from reaching the caller's painter.
  painter.save();
  painter.setPen(QPen(Qt::black, Mm(0.2)));

  // Header: the catalog's file name on the left, the day of printing on the right, a rule.
  const QString date = DateText(data_.printed);
  // The date is measured with pageFont_ because it is drawn in that font, although it shares the
  // header's bold baseline.
  const qreal dateWidth = pageFont_.Width(date);
  const qreal base = page_.top() + headerFont_.ascent();
  painter.setFont(headerFont_.font());
  // The catalog name gets what is left after the date and a 5 mm gap, cut with an ellipsis when
  // longer.
  painter.drawText(QPointF(page_.left(), base),
                   headerFont_.Fit(data_.catalogName, page_.width() - dateWidth - Mm(5)));
  painter.setFont(pageFont_.font());
  painter.drawText(QPointF(page_.right() - dateWidth, base), date);
  const qreal rule = page_.top() + headerFont_.height() + Mm(1);
  painter.drawLine(QPointF(page_.left(), rule), QPointF(page_.right(), rule));

  // Footer: "n / N", centred on the last line of the page.
  const QString number = QStringLiteral("%1 / %2").arg(page + 1).arg(pageCount());
  // Centred across the page; the baseline is the page bottom less the font height plus its ascent,
  // so the line's descent ends on the page edge.
  painter.drawText(QPointF(page_.center().x() - pageFont_.Width(number) / 2,
                           page_.bottom() - pageFont_.height() + pageFont_.ascent()),
                   number);

  // The body is painted inside the same save, so it starts with the thin black pen set above.
  PaintBody(painter, page);
  painter.restore();
}

// ---- the catalog list ----

namespace {

// Indexes into volumeColumns_ and kVolumeTitles, in printed order from left to right.
enum VolumeCell {
  kVLabel,
  kVDescription,
  kVType,
  kVGroup,
  kVUsed,
  kVFree,
  kVFiles,
  kVDate,
  kVClass
};
// Indexes into fileColumns_ and kFileTitles, in printed order from left to right.
enum FileCell { kFName, kFSize, kFDate, kFTime, kFAttributes, kFDirectory, kFDescription };

// The views' own column titles, so the paper reads like the screen.
const char* const kVolumeTitles[] = {
    "Volume:", "Description:", "Type:", "Group:", "Used:", "Free:", "Files:", "Date:", "Floppy:"};
const char* const kFileTitles[] = {
    "Filename:", "Size:", "Date:", "Time:", "Attrib:", "Directory:", "Description:"};

}  // namespace

CatalogListDocument::CatalogListDocument(const PrintData& data, bool listFiles,
                                         const QPaintDevice& device,
                                         const std::function<void()>& tick)
    : PrintDocument(data, device), listFiles_(listFiles) {
  // Everything is laid out at 8 pt. When the columns need more than the page is wide (a narrow
  // page, long labels), every font shrinks by the same factor, so no column leaves the paper.
  qreal scale = 1;
  // At most two passes: the first at full size and, when the columns are too wide, a second at the
  // reduced scale, whose result is kept even if it still overflows. Example: 250 mm needed on a
  // 190 mm body gives scale 0.76, so volume text is set at 6.08 pt; below 0.4 the scale stays 0.4.
  for (int pass = 0; pass < 2; ++pass) {
    // Volume rows are bold only when files are listed, so each volume stands out above its files.
    volumeFont_ = std::make_unique<PrintFont>(PageFont(8 * scale, listFiles_), device);
    fileFont_ = std::make_unique<PrintFont>(PageFont(7.5 * scale), device);
    titleFont_ = std::make_unique<PrintFont>(PageFont(7.5 * scale, true), device);
    // The italic form of the volume font, for a volume's row repeated at the top of a page.
    continuedFont_ = std::make_unique<PrintFont>(PageFont(8 * scale, listFiles_, true), device);
    LayOutColumns(scale, tick);
    if (neededWidth_ <= body().width() || scale < 1) break;
    scale = std::max(0.4, body().width() / neededWidth_);
  }
  // Rows are 12 % taller than the larger line spacing of the volume and file fonts.
  rowHeight_ = std::max(volumeFont_->lineSpacing(), fileFont_->lineSpacing()) * 1.12;
  // One title line for the volumes, a second for the file titles when files are listed, and 1.5 mm
  // for the rule under them.
  titlesHeight_ = rowHeight_ * (listFiles_ ? 2 : 1) + Mm(1.5);
  // At least two rows per page, so Paginate can always put a volume's row and its first file on a
  // fresh page.
  rowsPerPage_ = std::max(2, RowsIn(body().height() - titlesHeight_, rowHeight_));
  Paginate();
}

void CatalogListDocument::LayOutColumns(qreal scale, const std::function<void()>& tick) {
  // The gap and the smallest description shrink with the fonts, so the second pass keeps the same
  // proportions.
  const qreal gap = Mm(2) * scale;
  const qreal minDescription = Mm(25) * scale;

  // Volume columns: each as wide as its widest text, the description taking what is left.
  std::array<qreal, kVolumeColumns> v{};
  // Every column starts out at least as wide as its title.
  for (std::size_t c = 0; c < kVolumeColumns; ++c)
    v[c] = titleFont_->Width(QString::fromLatin1(kVolumeTitles[c]));
  // The largest used, free and file counts; the widest number is measured once after the loop
  // instead of once per row.
  uint32_t most[3] = {0, 0, 0};
  bool invalidDate = false;
  const PrintFont& vf = *volumeFont_;
  for (const VolumeEntry* volume : data().volumes) {
    v[kVLabel] = std::max(v[kVLabel], vf.Width(volume->label.view()));
    v[kVType] = std::max(v[kVType], vf.Width(volume->type.view()));
    v[kVGroup] = std::max(v[kVGroup], vf.Width(volume->group.view()));
    v[kVClass] = std::max(v[kVClass], vf.Width(FloppyText(volume->floppyClass)));
    most[0] = std::max(most[0], volume->used);
    most[1] = std::max(most[1], volume->free);
    most[2] = std::max(most[2], volume->files);
    // One invalid date is enough to make room for the invalid-date text in the date column.
    invalidDate = invalidDate || !IsValidDate(volume->date);
  }
  // Digits are equally wide, so the largest number is the widest.
  v[kVUsed] = std::max(v[kVUsed], vf.Width(QString::number(most[0])));
  v[kVFree] = std::max(v[kVFree], vf.Width(QString::number(most[1])));
  v[kVFiles] = std::max(v[kVFiles], vf.Width(QString::number(most[2])));
  v[kVDate] = std::max(v[kVDate], WidestDate(vf, invalidDate));
  // The fixed width is every column except the description, plus a gap between each pair of
  // neighbouring columns.
  qreal fixed = gap * (kVolumeColumns - 1);
  for (std::size_t c = 0; c < kVolumeColumns; ++c) {
    if (c != kVDescription) fixed += v[c];
  }
  // neededWidth_ is the least width the body must have, with the description at its minimum; the
  // constructor compares it with the body's width.
  neededWidth_ = fixed + minDescription;
  // The description takes all the width that is left, but never less than its minimum, so on a
  // narrow page the row runs past the body until the second pass shrinks it.
  v[kVDescription] = std::max(minDescription, body().width() - fixed);
  qreal x = body().left();
  for (std::size_t c = 0; c < kVolumeColumns; ++c) {
    // Used, free and file counts are right-aligned.
    volumeColumns_[c] = {x, v[c], c == kVUsed || c == kVFree || c == kVFiles};
    x += v[c] + gap;
  }
  if (!listFiles_) return;

  // File columns, indented under their volume.
  std::array<qreal, kFileColumns> f{};
  for (std::size_t c = 0; c < kFileColumns; ++c)
    f[c] = titleFont_->Width(QString::fromLatin1(kFileTitles[c]));
  const PrintFont& ff = *fileFont_;
  uint32_t largest = 0;
  invalidDate = false;
  bool invalidTime = false;
  std::size_t counted = 0;
  for (const VolumeEntry* volume : data().volumes) {
    // tick is called once every 256 volumes here; the volume pass above never calls it.
    if (tick && ++counted % 256 == 0) tick();
    for (const FileEntry& file : volume->fileList) {
      f[kFName] = std::max(f[kFName], ff.Width(file.name.view()));
      f[kFDirectory] = std::max(f[kFDirectory], ff.Width(file.directory.view()));
      f[kFAttributes] = std::max(f[kFAttributes], ff.Width(file.attributes.view()));
      largest = std::max(largest, file.size);
      invalidDate = invalidDate || !IsValidDate(file.date);
      invalidTime =
          invalidTime || !QTime::isValid(file.time.hours, file.time.minutes, file.time.seconds);
    }
  }
  f[kFSize] = std::max(f[kFSize], ff.Width(QString::number(largest)));
  f[kFDate] = std::max(f[kFDate], WidestDate(ff, invalidDate));
  // 23:59:58 is the width taken for every valid time; the width of 99:99:99 is added only when
  // some file holds an invalid time.
  f[kFTime] = std::max(f[kFTime], ff.Width(TimeText(CatalogTime{23, 59, 58, 0})));
  if (invalidTime) f[kFTime] = std::max(f[kFTime], ff.Width(TimeText(CatalogTime{99, 99, 99, 0})));
  // File columns start 5 mm in, scaled, under their volume, and the indent counts in the fixed
  // width.
  const qreal indent = Mm(5) * scale;
  fixed = indent + gap * (kFileColumns - 1);
  for (std::size_t c = 0; c < kFileColumns; ++c) {
    if (c != kFDescription) fixed += f[c];
  }
  // The page must hold whichever table is wider.
  neededWidth_ = std::max(neededWidth_, fixed + minDescription);
  f[kFDescription] = std::max(minDescription, body().width() - fixed);
  x = body().left() + indent;
  for (std::size_t c = 0; c < kFileColumns; ++c) {
    // Only the size column is right-aligned.
    fileColumns_[c] = {x, f[c], c == kFSize};
    x += f[c] + gap;
  }
}

// Each page is stored as where it starts: a volume index and a file index, where -1 means the page
// starts at that volume's own row.
void CatalogListDocument::Paginate() {
  pages_.clear();
  const std::vector<const VolumeEntry*>& volumes = data().volumes;
  const std::size_t n = volumes.size();
  if (!listFiles_) {
    const auto perPage = static_cast<std::size_t>(rowsPerPage_);
    // Without files every row is a volume: with 40 rows a page and 95 volumes, pages start at 0,
    // 40 and 80.
    for (std::size_t v = 0; v < n; v += perPage) pages_.push_back({v, -1});
  } else {
    std::size_t v = 0;
    std::ptrdiff_t f = -1;
    while (v < n) {
      pages_.push_back({v, f});
      std::ptrdiff_t rows = rowsPerPage_;
      if (f >= 0) --rows;  // the volume's row again, "continued"
      while (v < n && rows > 0) {
        const auto files = static_cast<std::ptrdiff_t>(volumes[v]->fileList.size());
        if (f < 0) {
          // A volume's row does not end a page without its first file. A fresh page always has
          // room for both, so this cannot loop.
          if (files > 0 && rows < 2) break;
          --rows;
          f = 0;
        }
        // take is as many files as still fit. Example with 10 rows a page and 25 files: the volume
        // row and 9 files, then {v, 9} with the continued row and 9 more, then {v, 18} with the
        // last 7, leaving 2 rows for what follows.
        const std::ptrdiff_t take = std::min(rows, files - f);
        f += take;
        rows -= take;
        // A volume without files is done as soon as its own row is placed.
        if (f >= files) {
          ++v;
          f = -1;
        }
      }
    }
  }
  // An empty catalog still gets one page, so its header and footer print.
  if (pages_.empty()) pages_.push_back({0, -1});
}

void CatalogListDocument::PaintCell(QPainter& painter, const PrintFont& font, const Column& column,
                                    qreal top, const QString& text) const {
  // Right-aligned cells are never cut, as their columns are as wide as their largest number; other
  // text is cut with an ellipsis. Text is centred vertically in the row.
  const QString shown = column.right ? text : font.Fit(text, column.width);
  const qreal x = column.right ? column.x + column.width - font.Width(shown) : column.x;
  painter.drawText(QPointF(x, top + (rowHeight_ - font.height()) / 2 + font.ascent()), shown);
}

void CatalogListDocument::PaintCell(QPainter& painter, const PrintFont& font, const Column& column,
                                    qreal top, std::string_view codePage) const {
  // Code-page text is always left-aligned, and Fit converts it, control bytes included.
  painter.drawText(QPointF(column.x, top + (rowHeight_ - font.height()) / 2 + font.ascent()),
                   font.Fit(codePage, column.width));
}

void CatalogListDocument::PaintVolumeRow(QPainter& painter, const VolumeEntry& volume, qreal top,
                                         bool continued, bool ruleAbove) const {
  const std::array<Column, kVolumeColumns>& c = volumeColumns_;
  // A thin grey rule separates a volume from the files of the volume above it.
  if (ruleAbove) {
    painter.save();
    painter.setPen(QPen(Qt::gray, Mm(0.1)));
    painter.drawLine(QPointF(body().left(), top), QPointF(body().right(), top));
    painter.restore();
  }
  // A continued row repeats only the label, in italics, with "(continued)" where the description
  // would be.
  if (continued) {
    const PrintFont& font = *continuedFont_;
    painter.setFont(font.font());
    PaintCell(painter, font, c[kVLabel], top, volume.label.view());
    PaintCell(painter, font, c[kVDescription], top, QStringLiteral("(continued)"));
    return;
  }
  const PrintFont& font = *volumeFont_;
  painter.setFont(font.font());
  PaintCell(painter, font, c[kVLabel], top, volume.label.view());
  PaintCell(painter, font, c[kVDescription], top, volume.description.view());
  PaintCell(painter, font, c[kVType], top, volume.type.view());
  PaintCell(painter, font, c[kVGroup], top, volume.group.view());
  PaintCell(painter, font, c[kVUsed], top, QString::number(volume.used));
  PaintCell(painter, font, c[kVFree], top, QString::number(volume.free));
  PaintCell(painter, font, c[kVFiles], top, QString::number(volume.files));
  PaintCell(painter, font, c[kVDate], top, DateText(volume.date));
  PaintCell(painter, font, c[kVClass], top, FloppyText(volume.floppyClass));
}

void CatalogListDocument::PaintFileRow(QPainter& painter, const FileEntry& file, qreal top) const {
  const std::array<Column, kFileColumns>& c = fileColumns_;
  const PrintFont& font = *fileFont_;
  painter.setFont(font.font());
  PaintCell(painter, font, c[kFName], top, file.name.view());
  PaintCell(painter, font, c[kFSize], top, QString::number(file.size));
  PaintCell(painter, font, c[kFDate], top, DateText(file.date));
  PaintCell(painter, font, c[kFTime], top, TimeText(file.time));
  PaintCell(painter, font, c[kFAttributes], top, file.attributes.view());
  PaintCell(painter, font, c[kFDirectory], top, file.directory.view());
  PaintCell(painter, font, c[kFDescription], top, file.description.view());
}

void CatalogListDocument::PaintBody(QPainter& painter, int page) const {
  // Column titles, and the file columns' titles under them when files are listed.
  qreal top = body().top();
  painter.setFont(titleFont_->font());
  for (std::size_t c = 0; c < kVolumeColumns; ++c) {
    PaintCell(painter, *titleFont_, volumeColumns_[c], top, QString::fromLatin1(kVolumeTitles[c]));
  }
  if (listFiles_) {
    top += rowHeight_;
    for (std::size_t c = 0; c < kFileColumns; ++c) {
      PaintCell(painter, *titleFont_, fileColumns_[c], top, QString::fromLatin1(kFileTitles[c]));
    }
  }
  // The rule lies 0.75 mm above the first row, inside the 1.5 mm that titlesHeight_ keeps for it.
  const qreal rule = body().top() + titlesHeight_ - Mm(0.75);
  painter.drawLine(QPointF(body().left(), rule), QPointF(body().right(), rule));

  const std::vector<const VolumeEntry*>& volumes = data().volumes;
  const qreal firstRow = body().top() + titlesHeight_;
  top = firstRow;
  const PageStart start = pages_[static_cast<std::size_t>(page)];
  // Without files the page shows rowsPerPage_ volumes from its start, fewer on the last page.
  if (!listFiles_) {
    const std::size_t end =
        std::min(volumes.size(), start.volume + static_cast<std::size_t>(rowsPerPage_));
    for (std::size_t v = start.volume; v < end; ++v, top += rowHeight_) {
      PaintVolumeRow(painter, *volumes[v], top, false, false);
    }
    return;
  }
  // A page ends where the next one starts; the last page runs to the end of the volumes.
  const PageStart end = static_cast<std::size_t>(page) + 1 < pages_.size()
                            ? pages_[static_cast<std::size_t>(page) + 1]
                            : PageStart{volumes.size(), -1};
  std::size_t v = start.volume;
  std::ptrdiff_t f = start.file;
  // A page that starts among a volume's files first repeats that volume's row; Paginate counted
  // one row for it.
  if (f >= 0) {
    PaintVolumeRow(painter, *volumes[v], top, true, false);
    top += rowHeight_;
  }
  // Walks the same sequence of rows that Paginate counted, stopping at the next page's start.
  while (v < volumes.size() && !(v == end.volume && f == end.file)) {
    const std::vector<FileEntry>& files = volumes[v]->fileList;
    if (f < 0) {
      // No rule above the page's first row, which sits right under the titles' rule.
      PaintVolumeRow(painter, *volumes[v], top, false, top > firstRow);
      f = 0;
    } else {
      PaintFileRow(painter, files[static_cast<std::size_t>(f)], top);
      ++f;
    }
    top += rowHeight_;
    // For a volume without files, f = 0 is already past its end after the volume row, so the walk
    // moves on at once.
    if (f >= static_cast<std::ptrdiff_t>(files.size())) {
      ++v;
      f = -1;
    }
  }
}

// ---- the disk cards ----

DiskCardsDocument::DiskCardsDocument(const PrintData& data, QSizeF cardMm,
                                     const QPaintDevice& device)
    : PrintDocument(data, device),
      labelFont_(std::make_unique<PrintFont>(PageFont(16, true), device)),
      textFont_(std::make_unique<PrintFont>(PageFont(8.5), device)),
      infoFont_(std::make_unique<PrintFont>(PageFont(7.5), device)),
      fileFont_(std::make_unique<PrintFont>(PageFont(7), device)),
      dirFont_(std::make_unique<PrintFont>(PageFont(7, false, true), device)) {
  // The cards touch, so one cut parts two of them; the cut marks stand outside the grid, half a
  // millimetre off it and three long, and the page keeps room for them.
  markRoom_ = Mm(3.5);
  const QRectF b = body();
  // The room is the body less the mark margin on each side, but never less than 10 mm.
  const qreal roomW = std::max(Mm(10), b.width() - 2 * markRoom_);
  const qreal roomH = std::max(Mm(10), b.height() - 2 * markRoom_);
  // A card larger than the page is cut to the page.
  card_ = QSizeF(std::min(Mm(std::clamp(cardMm.width(), kMinCardMm, kMaxCardMm)), roomW),
                 std::min(Mm(std::clamp(cardMm.height(), kMinCardMm, kMaxCardMm)), roomH));
  // Example: 180 mm of room and 85 mm cards give 2 across; at least one card goes on a row or
  // column even when it fills all the room.
  across_ = std::max(1, RowsIn(roomW, card_.width()));
  down_ = std::max(1, RowsIn(roomH, card_.height()));
  // The grid is centred across the body and starts at its top, below the room for the marks.
  origin_ = QPointF(b.left() + (b.width() - across_ * card_.width()) / 2, b.top() + markRoom_);
  const std::size_t perPage = static_cast<std::size_t>(across_) * static_cast<std::size_t>(down_);
  // Rounded up: 10 volumes at 4 cards a page give 3 pages, and no volumes still give one page.
  pages_ = std::max<int>(1, static_cast<int>((data.volumes.size() + perPage - 1) / perPage));
}

void DiskCardsDocument::PaintBody(QPainter& painter, int page) const {
  const std::vector<const VolumeEntry*>& volumes = data().volumes;
  const std::size_t perPage = static_cast<std::size_t>(across_) * static_cast<std::size_t>(down_);
  const std::size_t first = static_cast<std::size_t>(page) * perPage;
  if (first >= volumes.size()) return;
  const std::size_t count = std::min(perPage, volumes.size() - first);
  const auto across = static_cast<std::size_t>(across_);
  // Marks span only the cards placed: 3 cards on a 2 by 2 grid are marked as 2 columns and 2 rows.
  PaintCutMarks(painter, static_cast<int>(std::min(count, across)),
                static_cast<int>((count + across - 1) / across));
  for (std::size_t i = 0; i < count; ++i) {
    // Cards fill a row from left to right, then go down to the next row.
    const QRectF card(origin_.x() + static_cast<qreal>(i % across) * card_.width(),
                      origin_.y() + static_cast<qreal>(i / across) * card_.height(), card_.width(),
                      card_.height());
    // A faint outline for scissors and for the eye; a cut on it takes it away.
    painter.save();
    painter.setPen(QPen(Qt::lightGray, Mm(0.1), Qt::DotLine));
    painter.drawRect(card);
    painter.restore();
    PaintCard(painter, *volumes[first + i], card);
  }
}

// Each grid line gets a mark beyond both of its ends, from 0.5 mm off the grid to the end of the
// mark room, so no mark touches a card.
void DiskCardsDocument::PaintCutMarks(QPainter& painter, int columns, int rows) const {
  painter.save();
  painter.setPen(QPen(Qt::black, Mm(0.15)));
  const qreal off = Mm(0.5);
  const QRectF grid(origin_, QSizeF(columns * card_.width(), rows * card_.height()));
  for (int c = 0; c <= columns; ++c) {
    const qreal x = grid.left() + c * card_.width();
    painter.drawLine(QPointF(x, grid.top() - markRoom_), QPointF(x, grid.top() - off));
    painter.drawLine(QPointF(x, grid.bottom() + off), QPointF(x, grid.bottom() + markRoom_));
  }
  for (int r = 0; r <= rows; ++r) {
    const qreal y = grid.top() + r * card_.height();
    painter.drawLine(QPointF(grid.left() - markRoom_, y), QPointF(grid.left() - off, y));
    painter.drawLine(QPointF(grid.right() + off, y), QPointF(grid.right() + markRoom_, y));
  }
  painter.restore();
}

namespace {

// Breaks text into at most maxLines lines that fit width, at blanks where it can; the last line
// ends in "…" when text goes on.
QStringList WrapText(const PrintFont& font, const QString& text, qreal width, int maxLines) {
  QStringList lines;
  QString rest = text.trimmed();
  // The last allowed line takes all the rest, cut with an ellipsis by Fit.
  while (!rest.isEmpty() && lines.size() < maxLines) {
    if (lines.size() == maxLines - 1 || font.Width(rest) <= width) {
      lines.push_back(font.Fit(rest, width));
      break;
    }
    // The longest head that fits, cut after its last blank if it has one.
    qsizetype n = 0;
    qreal used = 0;
    // n counts the characters that fit the width.
    while (n < rest.size() && used + font.Advance(rest[n]) <= width) {
      used += font.Advance(rest[n]);
      ++n;
    }
    // Searching back from n finds a blank at or before the first character that no longer fits, so
    // a word that ends exactly at the width stays on the line.
    const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), n);
    // Without a blank the head is cut mid-word; at least one character goes on each line, so the
    // loop always moves on.
    const qsizetype cut = blank > 0 ? blank : std::max<qsizetype>(1, n);
    lines.push_back(rest.left(cut).trimmed());
    rest = rest.mid(cut).trimmed();
  }
  return lines;
}

}  // namespace

void DiskCardsDocument::PaintCard(QPainter& painter, const VolumeEntry& volume,
                                  const QRectF& card) const {
  // A 3 mm margin inside every card.
  const QRectF inner = card.adjusted(Mm(3), Mm(3), -Mm(3), -Mm(3));
  qreal y = inner.top();

  // The label as large as the card's width allows, down to two thirds of its size, then cut.
  // Without kerning every width scales with the size, so the full-size measures serve.
  const PrintFont& label = *labelFont_;
  const qreal labelWidth = label.Width(volume.label.view());
  // Example: a 90 mm label at 16 pt in a 60 mm inner width scales by 2/3 and just fits; a 120 mm
  // label also scales by 2/3 and Fit cuts it at 90 mm of full-size width.
  const qreal scale =
      labelWidth > inner.width() ? std::max(2.0 / 3.0, inner.width() / labelWidth) : 1.0;
  QFont labelFont = label.font();
  labelFont.setPointSizeF(labelFont.pointSizeF() * scale);
  painter.setFont(labelFont);
  painter.drawText(QPointF(inner.left(), y + label.ascent() * scale),
                   label.Fit(volume.label.view(), inner.width() / scale));
  y += label.lineSpacing() * scale;

  const PrintFont& text = *textFont_;
  painter.setFont(text.font());
  for (const QString& line :
       WrapText(text, PrintText(volume.description.view()), inner.width(), 2)) {
    painter.drawText(QPointF(inner.left(), y + text.ascent()), line);
    y += text.lineSpacing();
  }
  y += Mm(0.5);

  // Type and group on the left; class and date on the right.
  const PrintFont& info = *infoFont_;
  painter.setFont(info.font());
  // The class and date are drawn whole on the right; type and group get what is left less 2 mm.
  const QString when =
      PrintText(FloppyText(volume.floppyClass)) + QStringLiteral("   ") + DateText(volume.date);
  const qreal whenWidth = info.Width(when);
  QString kind = PrintText(volume.type.view());
  if (!volume.group.empty()) {
    // The " / " goes in only when both type and group are present.
    kind += (kind.isEmpty() ? QString() : QStringLiteral(" / ")) + PrintText(volume.group.view());
  }
  painter.drawText(QPointF(inner.left(), y + info.ascent()),
                   info.Fit(kind, inner.width() - whenWidth - Mm(2)));
  painter.drawText(QPointF(inner.right() - whenWidth, y + info.ascent()), when);
  y += info.lineSpacing() + Mm(1);
  painter.drawLine(QPointF(inner.left(), y), QPointF(inner.right(), y));
  y += Mm(1);

  // The files fill the height that is left under the rule.
  PaintFiles(painter, volume, QRectF(inner.left(), y, inner.width(), inner.bottom() - y));
}

void DiskCardsDocument::PaintFiles(QPainter& painter, const VolumeEntry& volume,
                                   const QRectF& area) const {
  const PrintFont& font = *fileFont_;
  const qreal lineHeight = font.lineSpacing();
  const int lines = RowsIn(area.height(), lineHeight);
  // Nothing is drawn when no whole line fits or the volume has no files.
  if (lines <= 0 || volume.fileList.empty()) return;

  // Columns as wide as the longest name and the largest size need.
  qreal nameWidth = 0;
  uint32_t largest = 0;
  for (const FileEntry& file : volume.fileList) {
    nameWidth = std::max(nameWidth, font.Width(file.name.view()));
    largest = std::max(largest, file.size);
  }
  const qreal sizeWidth = font.Width(QString::number(largest));
  const qreal gap = Mm(2);
  const qreal columnGap = Mm(3);
  // Each column needs name, gap, size and a column gap, which the last column does not need, hence
  // the column gap added to the area. Example: 100 mm and 30 + 2 + 10 + 3 = 45 mm give 103 / 45,
  // so 2 columns.
  const int columns =
      std::max(1, RowsIn(area.width() + columnGap, nameWidth + gap + sizeWidth + columnGap));
  // The spare width is shared out, so columns end up wider than their content.
  const qreal columnWidth = (area.width() - (columns - 1) * columnGap) / columns;
  const std::size_t capacity = static_cast<std::size_t>(lines) * static_cast<std::size_t>(columns);

  // The entries in file order, with a heading wherever the directory changes (none for files in
  // the root before any subdirectory). Only as many as the card can show are made.
  struct Entry {
    const FileEntry* file;
    bool heading;
  };
  std::vector<Entry> entries;
  std::string_view directory;
  for (const FileEntry& file : volume.fileList) {
    // Gathering stops as soon as there is one entry more than the card holds, which is enough to
    // know it is cut.
    if (entries.size() > capacity) break;
    if (file.directory.view() != directory) {
      // A heading is left out only for a root directory at the very start.
      if (!entries.empty() || !IsRootDirectory(file.directory.view())) {
        entries.push_back({&file, true});
      }
      directory = file.directory.view();
    }
    entries.push_back({&file, false});
  }
  std::size_t shownFiles = 0;
  const bool cut = entries.size() > capacity;
  if (cut) {
    // The last slot is kept for the "more" line, and a heading left at the end without a file
    // under it is dropped.
    entries.resize(capacity - 1);
    while (!entries.empty() && entries.back().heading) entries.pop_back();
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entries fill the columns one at a time, each from top to bottom.
    const qreal x = area.left() + static_cast<qreal>(i / static_cast<std::size_t>(lines)) *
                                      (columnWidth + columnGap);
    const qreal base = area.top() +
                       static_cast<qreal>(i % static_cast<std::size_t>(lines)) * lineHeight +
                       font.ascent();
    const FileEntry& file = *entries[i].file;
    if (entries[i].heading) {
      painter.setFont(dirFont_->font());
      painter.drawText(QPointF(x, base), dirFont_->Fit(file.directory.view(), columnWidth));
      continue;
    }
    // Counts the files drawn, for the "more" line.
    ++shownFiles;
    painter.setFont(font.font());
    const QString size = QString::number(file.size);
    const qreal sw = font.Width(size);
    painter.drawText(QPointF(x, base), font.Fit(file.name.view(), columnWidth - sw - gap));
    painter.drawText(QPointF(x + columnWidth - sw, base), size);
  }
  // The "more" line counts every file not drawn, including files never gathered.
  if (cut) {
    const std::size_t i = capacity - 1;
    const qreal x = area.left() + static_cast<qreal>(i / static_cast<std::size_t>(lines)) *
                                      (columnWidth + columnGap);
    const qreal base = area.top() +
                       static_cast<qreal>(i % static_cast<std::size_t>(lines)) * lineHeight +
                       font.ascent();
    painter.setFont(dirFont_->font());
    painter.drawText(
        QPointF(x, base),
        dirFont_->Fit(QStringLiteral("\u2026 and %1 more").arg(volume.fileList.size() - shownFiles),
                      columnWidth));
  }
}

// ---- paging ----

bool PaintPages(QPainter& painter, QPagedPaintDevice& device, const PrintDocument& doc, int first,
                int last, const PageProgress& progress) {
  // first and last are zero-based and both included.
  const int total = last - first + 1;
  for (int page = first; page <= last; ++page) {
    // A new page is started only between pages, and a device that fails to give one ends the
    // printing.
    if (page != first && !device.newPage()) return false;
    doc.PaintPage(painter, page);
    // progress gets the pages done and the total, both counted from first; returning false
    // cancels, and PaintPages then returns false.
    if (progress && !progress(page - first + 1, total)) return false;
  }
  return true;
}

}  // namespace torvik
