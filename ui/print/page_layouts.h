#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/print/print_data.h"

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

namespace torvik {

enum class PrintLayout { kCatalogList, kDiskCards };

struct PrintOptions {
  PrintLayout layout = PrintLayout::kCatalogList;
  // The catalog list shows every file under its volume.
  bool listFiles = false;
  // Millimetres. A 3.5" diskette is 90 mm wide and 94 mm tall; its sleeve is made to hold it, so
  // a card of that size slides in beside it.
  QSizeF cardSize{90.0, 94.0};
};

// The page margins a printout starts with; the print and page setup dialogs may change them.
inline constexpr double kPageMarginMm = 10.0;
inline constexpr double kMinCardMm = 30.0;
inline constexpr double kMaxCardMm = 250.0;

// A font on one paint device, with the advance of every character a catalog text can hold.
// Kerning is off, so a text's width is the sum of its characters' advances: columns are sized and
// texts cut to them without laying out a million texts twice.
class PrintFont {
 public:
  PrintFont(QFont font, const QPaintDevice& device);

  const QFont& font() const { return font_; }
  qreal ascent() const { return metrics_.ascent(); }
  qreal height() const { return metrics_.height(); }
  qreal lineSpacing() const { return metrics_.lineSpacing(); }

  qreal Advance(QChar c) const;
  qreal Width(std::string_view codePage) const;
  qreal Width(const QString& text) const;
  // The text whole when it fits in width, else its longest head that fits followed by "…".
  QString Fit(std::string_view codePage, qreal width) const;
  QString Fit(const QString& text, qreal width) const;

 private:
  QFont font_;
  QFontMetricsF metrics_;
  std::array<qreal, 256> byteAdvance_{};
  qreal ellipsis_ = 0;
};

// A catalog text as the page shows it: code page 850, with control bytes (which a damaged file
// can bring) as U+FFFD instead of being sent to the printer.
QString PrintText(std::string_view codePage);

// One printout laid out for one paint device and page size: it knows its pages and paints any one
// of them, header and footer included, on a painter open on such a device. It reads the data it
// was made from while it lives.
class PrintDocument {
 public:
  PrintDocument(const PrintData& data, const QPaintDevice& device);
  virtual ~PrintDocument();
  PrintDocument(const PrintDocument&) = delete;
  PrintDocument& operator=(const PrintDocument&) = delete;

  // The layout the options choose, laid out for the device's page. Laying out a large catalog
  // takes a while; tick, when given, is called every few hundred volumes.
  static std::unique_ptr<PrintDocument> Create(const PrintData& data, const PrintOptions& options,
                                               const QPaintDevice& device,
                                               const std::function<void()>& tick = {});

  virtual int pageCount() const = 0;
  // page counts from 0.
  void PaintPage(QPainter& painter, int page) const;

 protected:
  qreal Mm(qreal mm) const { return mm * dpi_ / 25.4; }
  qreal Pt(qreal pt) const { return pt * dpi_ / 72.0; }
  // The page without header and footer.
  const QRectF& body() const { return body_; }
  const PrintData& data() const { return data_; }
  virtual void PaintBody(QPainter& painter, int page) const = 0;

 private:
  const PrintData& data_;
  qreal dpi_;
  QRectF page_;
  QRectF body_;
  PrintFont headerFont_;
  PrintFont pageFont_;
};

// The volumes in rows under column titles, each optionally followed by every one of its files.
// A volume's row never ends a page without its first file; a page that goes on with a volume's
// files starts with that volume's row again, marked "continued".
class CatalogListDocument : public PrintDocument {
 public:
  CatalogListDocument(const PrintData& data, bool listFiles, const QPaintDevice& device,
                      const std::function<void()>& tick = {});

  int pageCount() const override { return static_cast<int>(pages_.size()); }
  // Rows under the column titles on one page.
  int rowsPerPage() const { return rowsPerPage_; }

 protected:
  void PaintBody(QPainter& painter, int page) const override;

 private:
  struct Column {
    qreal x = 0;
    qreal width = 0;
    bool right = false;
  };
  // Where a page starts: a volume, and the file its rows begin with (-1: the volume's own row).
  struct PageStart {
    std::size_t volume = 0;
    std::ptrdiff_t file = -1;
  };
  static constexpr std::size_t kVolumeColumns = 9;
  static constexpr std::size_t kFileColumns = 7;

  void LayOutColumns(qreal scale, const std::function<void()>& tick);
  void Paginate();
  void PaintVolumeRow(QPainter& painter, const VolumeEntry& volume, qreal top, bool continued,
                      bool ruleAbove) const;
  void PaintFileRow(QPainter& painter, const FileEntry& file, qreal top) const;
  void PaintCell(QPainter& painter, const PrintFont& font, const Column& column, qreal top,
                 const QString& text) const;
  void PaintCell(QPainter& painter, const PrintFont& font, const Column& column, qreal top,
                 std::string_view codePage) const;

  bool listFiles_;
  std::unique_ptr<PrintFont> volumeFont_;
  std::unique_ptr<PrintFont> fileFont_;
  std::unique_ptr<PrintFont> titleFont_;
  std::unique_ptr<PrintFont> continuedFont_;
  std::array<Column, kVolumeColumns> volumeColumns_{};
  std::array<Column, kFileColumns> fileColumns_{};
  qreal neededWidth_ = 0;
  qreal rowHeight_ = 0;
  qreal titlesHeight_ = 0;
  int rowsPerPage_ = 1;
  std::vector<PageStart> pages_;
};

// One card per volume, as many to a page as fit in a grid with cut marks around it: the label in
// large type, description, type and group, class and date, and as many files as the card holds.
class DiskCardsDocument : public PrintDocument {
 public:
  DiskCardsDocument(const PrintData& data, QSizeF cardMm, const QPaintDevice& device);

  int pageCount() const override { return pages_; }
  int cardsAcross() const { return across_; }
  int cardsDown() const { return down_; }

 protected:
  void PaintBody(QPainter& painter, int page) const override;

 private:
  void PaintCard(QPainter& painter, const VolumeEntry& volume, const QRectF& card) const;
  // Marks at every cut line of a grid of columns x rows cards.
  void PaintCutMarks(QPainter& painter, int columns, int rows) const;
  void PaintFiles(QPainter& painter, const VolumeEntry& volume, const QRectF& area) const;

  QSizeF card_;
  qreal markRoom_ = 0;
  QPointF origin_;
  int across_ = 1;
  int down_ = 1;
  int pages_ = 1;
  std::unique_ptr<PrintFont> labelFont_;
  std::unique_ptr<PrintFont> textFont_;
  std::unique_ptr<PrintFont> infoFont_;
  std::unique_ptr<PrintFont> fileFont_;
  std::unique_ptr<PrintFont> dirFont_;
};

// Paints pages first..last (from 0) of doc on the device the painter is open on, a new device
// page before each but the first. After each page progress(pages done, pages in all) may stop it
// by answering false. Returns false when stopped.
using PageProgress = std::function<bool(int done, int total)>;
bool PaintPages(QPainter& painter, QPagedPaintDevice& device, const PrintDocument& doc, int first,
                int last, const PageProgress& progress);

}  // namespace torvik
