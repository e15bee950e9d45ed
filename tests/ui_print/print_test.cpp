// The printouts as files: each layout saved as PDF through the preview's own Save as PDF and read
// back with pdftotext, so what is checked is what lands on paper.
#include <gtest/gtest.h>

#include "tests/support/qt_app.h"

#include <QComboBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/catalog/catalog_fixtures.h"
#include "tests/support/fake_presenter.h"
#include "tests/support/temp_dir.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/print/page_layouts.h"
#include "ui/print/print_data.h"
#include "ui/print/print_preview.h"

namespace torvik {
namespace {

using testing::EnsureApplication;
using testing::FakePresenter;
using testing::MakeVolume;
using testing::ProcessEvents;

std::string Capture(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// The text of one page (from 1), or of all pages when page is 0, as pdftotext reads it.
std::string PdfText(const std::filesystem::path& pdf, int page = 0) {
  std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  // -raw keeps the order in which the texts were drawn, which is the order a reader follows.
  return Capture("pdftotext -raw -enc UTF-8" + range + " '" + pdf.string() + "' - 2>&1");
}

int PdfPages(const std::filesystem::path& pdf) {
  const std::string info = Capture("pdfinfo '" + pdf.string() + "' 2>&1");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Where each text first occurs after the previous one; npos when one is missing or out of order.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    at = text.find(part, at);
    if (at == std::string::npos) {
      ADD_FAILURE() << "\"" << part << "\" missing or out of order in:\n" << text;
      return false;
    }
    at += part.size();
  }
  return true;
}

// "Ärger im Café an der Straße" in code page 850, and as pdftotext gives it back.
constexpr char kCp850Description[] =
    "\x8Erger im Caf\x82 an der Stra\xE1"
    "e";
constexpr char kUtf8Description[] = "Ärger im Café an der Straße";

VolumeEntry Volume(std::string_view label, uint32_t files, std::string_view description = {}) {
  VolumeEntry v = MakeVolume(label, files, 1457664, 0);
  v.description.Assign(description);
  v.date = CatalogDate{12, 3, 1994};
  v.floppyClass = 1;
  for (uint32_t i = 0; i < files; ++i) {
    FileEntry& f = v.fileList[i];
    f.name.Assign(std::string(label.substr(0, 4)) + "_" + std::to_string(i) + ".TXT");
    f.size = 1000 + i;
    f.date = CatalogDate{1, 2, 1993};
    f.time = CatalogTime{10, 20, 30, 0};
  }
  return v;
}

class PrintTest : public ::testing::Test {
 protected:
  PrintTest() {
    EnsureApplication();
    folder_ = testing::MakeTestFolder("torvik_print_");
    catalog.SetUntitled(false);
    catalog.SetPath((folder_ / "disks.cat").string());
  }
  ~PrintTest() override {
    ProcessEvents();
    std::filesystem::remove_all(folder_);
  }

  CatalogItem& Add(VolumeEntry v) { return catalog.AppendItem(std::move(v)); }

  // A preview on A4, whatever the machine's default paper.
  std::unique_ptr<PrintPreview> Preview(const PrintOptions& options) {
    auto preview = std::make_unique<PrintPreview>(catalog, presenter, nullptr);
    preview->printer().setPageSize(QPageSize(QPageSize::A4));
    preview->SetOptions(options);
    return preview;
  }

  // Saves the printout as the Save as PDF action does and returns the file.
  std::filesystem::path Pdf(const PrintOptions& options, const std::string& name = "out.pdf") {
    const std::filesystem::path path = folder_ / name;
    EXPECT_TRUE(Preview(options)->SavePdf(QString::fromStdString(path.string())));
    return path;
  }

  // The layout laid out on the same page as the PDF, for its arithmetic.
  std::unique_ptr<PrintDocument> Layout(const PrintOptions& options) {
    data_ = CollectPrintData(catalog, CatalogDate{1, 1, 2000});
    pdfBuffer_ = std::make_unique<QPdfWriter>(QString::fromStdString((folder_ / "m.pdf").string()));
    const QMarginsF margins(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm);
    pdfBuffer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins,
                                          QPageLayout::Millimeter));
    pdfBuffer_->setResolution(1200);
    return PrintDocument::Create(data_, options, *pdfBuffer_);
  }

  Catalog catalog;
  FakePresenter presenter;
  std::filesystem::path folder_;
  PrintData data_;
  std::unique_ptr<QPdfWriter> pdfBuffer_;
};

PrintOptions List(bool files) {
  PrintOptions o;
  o.listFiles = files;
  return o;
}
PrintOptions Cards(QSizeF mm = {90, 94}) {
  PrintOptions o;
  o.layout = PrintLayout::kDiskCards;
  o.cardSize = mm;
  return o;
}

TEST(PrintData, TaggedVolumesElseVisibleOnesInCatalogOrder) {
  Catalog catalog;
  for (const char* label : {"C", "A", "D", "B"}) catalog.AppendItem(MakeVolume(label));
  catalog.SortVolumes();
  catalog.item(2).hidden = true;  // C
  auto labels = [&] {
    std::string out;
    for (const VolumeEntry* v : CollectPrintData(catalog, {}).volumes) out += v->label.str();
    return out;
  };
  EXPECT_EQ(labels(), "ABD");
  catalog.SetTagged(catalog.item(3), true);  // D
  catalog.SetTagged(catalog.item(0), true);  // A
  EXPECT_EQ(labels(), "AD");

  EXPECT_EQ(CollectPrintData(catalog, {}).catalogName, "noname");
  catalog.SetUntitled(false);
  catalog.SetPath("/home/u/disks/games.cat");
  EXPECT_EQ(CollectPrintData(catalog, {}).catalogName, "games.cat");
}

TEST_F(PrintTest, CatalogListShowsEveryVolumeInOrderWithHeaderFooterAndCodePageLetters) {
  Add(Volume("GAMES01", 1, kCp850Description));
  Add(Volume("BACKUP", 1, "Weekly backup"));
  Add(Volume("DRIVERS", 1, "Printer drivers"));
  // A damaged file can bring control bytes; the printer gets a replacement mark, not the byte.
  Add(Volume("ZAPPED", 1, "bell\x07here"));
  catalog.SortVolumes();
  const auto pdf = Pdf(List(false));
  ASSERT_EQ(PdfPages(pdf), 1);
  const std::string text = PdfText(pdf);
  EXPECT_TRUE(InOrder(
      text,
      {"disks.cat",      "1 / 1",   "Volume:",       "Description:", "Type:",           "Group:",
       "Used:",          "Free:",   "Files:",        "Date:",        "Floppy:",         "BACKUP",
       "Weekly backup",  "1457664", "1.4M",          "DRIVERS",      "Printer drivers", "GAMES01",
       kUtf8Description, "ZAPPED",  "bell\uFFFDhere"}));
  // No file rows without the option.
  EXPECT_EQ(text.find("BACK_0.TXT"), std::string::npos);
}

TEST_F(PrintTest, CatalogListPagesFollowTheRowArithmetic) {
  const int rows = dynamic_cast<CatalogListDocument&>(*Layout(List(false))).rowsPerPage();
  ASSERT_GT(rows, 20);  // 8 pt rows on A4
  auto label = [](int i) {
    const std::string n = std::to_string(i);
    return "V" + std::string(5 - n.size(), '0') + n;
  };
  for (int i = 0; i < 2 * rows + 1; ++i) Add(Volume(label(i), 1));
  catalog.SortVolumes();
  const auto pdf = Pdf(List(false));
  ASSERT_EQ(PdfPages(pdf), 3);
  const std::string one = PdfText(pdf, 1);
  const std::string two = PdfText(pdf, 2);
  EXPECT_NE(one.find(label(rows - 1)), std::string::npos);
  EXPECT_EQ(one.find(label(rows)), std::string::npos);
  EXPECT_NE(two.find(label(rows)), std::string::npos);
  EXPECT_NE(two.find("2 / 3"), std::string::npos);
  EXPECT_NE(PdfText(pdf, 3).find(label(2 * rows)), std::string::npos);
}

TEST_F(PrintTest, CatalogListWithFilesKeepsVolumeRowsWithTheirFilesAndRepeatsThemWhenContinued) {
  const int rows = dynamic_cast<CatalogListDocument&>(*Layout(List(true))).rowsPerPage();
  // AAA fills page 1 but for one row: BBB's row may not stand there alone, so it opens page 2.
  VolumeEntry a = Volume("AAA", static_cast<uint32_t>(rows - 2), "first");
  // BBB then runs over pages 2, 3 and 4, which begin with its row again, marked "continued".
  const int bFiles = 2 * rows;
  VolumeEntry b = Volume("BBB", static_cast<uint32_t>(bFiles), kCp850Description);
  b.fileList[0].description.Assign("readme first");
  Add(std::move(a));
  Add(std::move(b));
  catalog.SortVolumes();
  const auto pdf = Pdf(List(true));
  // Page 2 holds BBB's row and rows - 1 files; each later page one row less for "continued".
  const int expected = 2 + (bFiles - (rows - 1) + rows - 2) / (rows - 1);
  EXPECT_EQ(PdfPages(pdf), expected);

  const std::string one = PdfText(pdf, 1);
  EXPECT_TRUE(InOrder(one, {"Filename:", "Size:", "Date:", "Time:", "Attrib:", "Directory:", "AAA",
                            "first", "AAA_0.TXT", "1000", "AAA_" + std::to_string(rows - 3)}));
  EXPECT_EQ(one.find("BBB"), std::string::npos);
  const std::string two = PdfText(pdf, 2);
  EXPECT_TRUE(InOrder(two, {"BBB", kUtf8Description, "BBB_0.TXT", "readme first", "BBB_1.TXT",
                            "BBB_" + std::to_string(rows - 2) + ".TXT"}));
  EXPECT_EQ(two.find("continued"), std::string::npos);
  const std::string three = PdfText(pdf, 3);
  EXPECT_TRUE(InOrder(three, {"BBB", "(continued)", "BBB_" + std::to_string(rows - 1) + ".TXT"}));
  EXPECT_NE(PdfText(pdf, expected).find("BBB_" + std::to_string(bFiles - 1) + ".TXT"),
            std::string::npos);
}

TEST_F(PrintTest, DiskCardsFourToAnA4PageWithEverythingACardShows) {
  auto layout = Layout(Cards());
  auto& cards = dynamic_cast<DiskCardsDocument&>(*layout);
  // 90 x 94 mm cards on A4 with 10 mm margins: 183 mm across and about 255 mm down are left
  // beside the header, footer and cut marks, which makes two by two.
  EXPECT_EQ(cards.cardsAcross(), 2);
  EXPECT_EQ(cards.cardsDown(), 2);

  VolumeEntry big = Volume("BIGDISK", 200, kCp850Description);
  big.type.Assign("GAMES");
  big.group.Assign("DOS");
  for (uint32_t i = 10; i < 200; ++i) big.fileList[i].directory.Assign("A:/SUB/");
  Add(std::move(big));
  for (int i = 0; i < 4; ++i) Add(Volume("SMALL" + std::to_string(i), 3, "small one"));
  catalog.SortVolumes();
  const auto pdf = Pdf(Cards());
  ASSERT_EQ(PdfPages(pdf), 2);
  const std::string one = PdfText(pdf, 1);
  // The files of a subdirectory come under its heading; root files need none.
  EXPECT_TRUE(InOrder(one, {"disks.cat", "BIGDISK", kUtf8Description, "GAMES / DOS", "1.4M",
                            "BIGD_0.TXT", "1000", "BIGD_9.TXT", "A:/SUB/", "BIGD_10.TXT"}));
  EXPECT_EQ(one.find("A:/\n"), std::string::npos);
  EXPECT_NE(one.find("SMALL0"), std::string::npos);
  EXPECT_NE(one.find("SMAL_2.TXT"), std::string::npos);
  EXPECT_EQ(PdfText(pdf, 2).find("SMALL3") != std::string::npos, true);

  // As many files as fit, then "… and N more" accounting for every other one.
  const auto more = one.find("… and ");
  ASSERT_NE(more, std::string::npos) << one;
  const int hidden = std::stoi(one.substr(more + std::string("… and ").size()));
  int shown = 0;
  for (int i = 0; i < 200; ++i) {
    if (one.find("BIGD_" + std::to_string(i) + ".TXT") != std::string::npos) ++shown;
  }
  EXPECT_GT(shown, 20);
  EXPECT_EQ(shown + hidden, 200);
}

TEST_F(PrintTest, SmallerCardsFitMoreToAPage) {
  for (int i = 0; i < 13; ++i) Add(Volume("D" + std::to_string(i), 2));
  auto layout = Layout(Cards({55, 55}));
  auto& cards = dynamic_cast<DiskCardsDocument&>(*layout);
  EXPECT_EQ(cards.cardsAcross(), 3);  // 165 of 183 mm
  EXPECT_EQ(cards.cardsDown(), 4);    // 220 of about 255 mm
  EXPECT_EQ(PdfPages(Pdf(Cards({55, 55}))), 2);
}

TEST_F(PrintTest, PrintingGivesThePagesChosenInThePrintDialog) {
  for (int i = 0; i < 9; ++i) Add(Volume("V" + std::to_string(i), 2));
  catalog.SortVolumes();
  auto preview = Preview(Cards());  // three pages of four cards
  const std::filesystem::path out = folder_ / "printed.pdf";
  QPrinter& printer = preview->printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(out.string()));
  printer.setPrintRange(QPrinter::PageRange);
  printer.setFromTo(2, 2);
  ASSERT_TRUE(preview->PrintAll());
  EXPECT_EQ(PdfPages(out), 1);
  const std::string text = PdfText(out);
  EXPECT_TRUE(InOrder(text, {"2 / 3", "V4", "V5", "V6", "V7"}));
  EXPECT_EQ(text.find("V3"), std::string::npos);
  EXPECT_EQ(text.find("V8"), std::string::npos);
}

TEST_F(PrintTest, AnEmptyCatalogGivesOnePageWithHeaderAndTitles) {
  for (const PrintOptions& options : {List(false), List(true), Cards()}) {
    const auto pdf = Pdf(options);
    EXPECT_EQ(PdfPages(pdf), 1);
    const std::string text = PdfText(pdf);
    EXPECT_TRUE(InOrder(text, {"disks.cat", "1 / 1"}));
    EXPECT_EQ(text.find("Volume:") != std::string::npos,
              options.layout == PrintLayout::kCatalogList);
  }
}

TEST_F(PrintTest, SavingOverAFileReplacesItAndAFailureIsToldWithItsReason) {
  Add(Volume("ONLY", 1));
  const std::filesystem::path target = folder_ / "old.pdf";
  testing::WriteBytes(target, "not a pdf");
  Pdf(List(false), "old.pdf");
  EXPECT_EQ(PdfPages(target), 1);
  EXPECT_EQ(testing::FolderEntries(folder_), std::vector<std::string>{"old.pdf"});

  const std::string missing = (folder_ / "no-such-folder" / "x.pdf").string();
  EXPECT_FALSE(Preview(List(false))->SavePdf(QString::fromStdString(missing)));
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].title, "Information");
  EXPECT_EQ(presenter.messages[0].text.rfind("Cannot write " + missing + ": ", 0), 0u)
      << presenter.messages[0].text;
}

TEST_F(PrintTest, PreviewShowsThePagesOfTheChosenLayout) {
  for (int i = 0; i < 9; ++i) Add(Volume("V" + std::to_string(i), 2));
  auto preview = Preview(List(false));
  preview->dialog().show();
  ProcessEvents();
  auto* widget = preview->dialog().findChild<QPrintPreviewWidget*>();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->pageCount(), 1);
  // The layout box of the preview's toolbar: nine cards, four to a page.
  auto* box = preview->dialog().findChild<QComboBox*>(QStringLiteral("Layout"));
  ASSERT_NE(box, nullptr);
  box->setCurrentIndex(1);
  ProcessEvents();
  EXPECT_EQ(preview->options().layout, PrintLayout::kDiskCards);
  EXPECT_EQ(widget->pageCount(), 3);
  EXPECT_EQ(preview->documentPages(), 3);
  preview->dialog().reject();
}

TEST_F(PrintTest, PrintCommandOpensThePreviewInsteadOfTheNotice) {
  Application app;
  app.state().catalog.AppendItem(Volume("ONE", 1));
  int previews = 0;
  SetPrintPreviewHookForTesting([&](PrintPreview& preview) {
    ++previews;
    EXPECT_EQ(preview.data().volumes.size(), 1u);
  });
  std::vector<std::string> notices;
  app.window().presenter().SetAnswerer([&](const MessageRequest& r) {
    notices.push_back(r.text.toStdString());
    return int{kMbidOk};
  });
  app.DispatchCommand(kCmdPrint);
  SetPrintPreviewHookForTesting({});
  EXPECT_EQ(previews, 1);
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace torvik
