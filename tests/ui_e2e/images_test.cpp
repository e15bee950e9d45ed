// Read Images as a user meets it: the menu command, files dropped on the main window, paths on
// the command line; the batch's dialog, its progress window and summary; the Volume exists dialog
// for a label the catalog holds.
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "storage/catalog_file.h"
#include "tests/ui_e2e/e2e_fixture.h"
#include "ui/dialogs/read_images_dialog.h"

namespace torvik::e2e {
namespace {

class ImagesTest : public E2eTest {
 protected:
  ImagesTest() {
    SetReadImagesHooksForTesting({[this](ReadImagesDialog& d) { return Ask(d); },
                                  [this](BatchProgressWindow& w) { Done(w); }});
  }
  ~ImagesTest() override { SetReadImagesHooksForTesting({}); }

  bool Ask(ReadImagesDialog& dialog) {
    ++asked;
    shownPaths = dialog.Paths();
    if (!readWhenAsked) return false;
    dialog.AddPaths(extraPaths);
    dialog.conflictsBox()->setCurrentIndex(
        dialog.conflictsBox()->findData(static_cast<int>(conflicts)));
    return dialog.readButton()->isEnabled();
  }
  void Done(BatchProgressWindow& window) {
    EXPECT_TRUE(window.finished());
    EXPECT_TRUE(window.isVisible());
    summary = window.SummaryText().toStdString();
    count = window.CountText().toStdString();
    window.copyButton()->click();
    window.cancelButton()->click();  // "Close"
    EXPECT_FALSE(window.isVisible());
  }

  // A folder of a raw image, an ImageDisk image, a gzip file, a zip file of one image, and a
  // text file that is no image.
  std::string Collection() {
    const std::filesystem::path folder = Path("collection");
    std::filesystem::create_directories(folder / "zipped");
    MakeImage("collection/alpha.img", "ALPHA", {{"README.TXT", "alpha"}});
    MakeImage("bravo.img", "BRAVO", {{"GAMES/PLAY.EXE", "bravo"}});
    Shell("dsktrans -otype imd " + Quote(Path("bravo.img").string()) + " " +
          Quote((folder / "bravo.imd").string()) + " >/dev/null");
    MakeImage("collection/charlie.img", "CHARLIE", {{"C.TXT", "charlie"}});
    Shell("gzip " + Quote((folder / "charlie.img").string()));
    MakeImage("collection/zipped/delta.ima", "DELTA", {{"D.TXT", "delta"}});
    Shell("cd " + Quote((folder / "zipped").string()) + " && zip -q ../set.zip delta.ima");
    std::filesystem::remove_all(folder / "zipped");
    std::ofstream(folder / "notes.txt") << "not an image";
    return folder.string();
  }

  bool readWhenAsked = true;
  LabelPolicy conflicts = LabelPolicy::kAsk;
  std::vector<std::string> extraPaths;
  int asked = 0;
  std::vector<std::string> shownPaths;
  std::string summary;
  std::string count;
};

TEST_F(ImagesTest, AFolderChosenFromTheMenuIsCataloguedWithASummaryToCopy) {
  extraPaths = {Collection()};
  ChooseMenu(kCmdReadImages);
  ProcessEvents();

  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(shownPaths.empty());
  std::vector<std::string> rows = Rows();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE", "DELTA"}));
  EXPECT_EQ(Status(2020), "4");
  EXPECT_EQ(count, "5 / 5");
  EXPECT_EQ(summary.substr(0, summary.find('\n')), "5 images: 4 read, 0 skipped, 1 failed");
  EXPECT_NE(summary.find("failed  -           " + Path("collection/notes.txt").string() +
                         " \u2014 unknown format"),
            std::string::npos)
      << summary;
  EXPECT_NE(
      summary.find("read    DELTA       " + Path("collection/set.zip").string() + ": delta.ima\n"),
      std::string::npos)
      << summary;
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), summary);
  EXPECT_TRUE(catalog().IsModified());
  EXPECT_TRUE(shown.empty()) << shown.front().text;
}

// The catalog holds ALPHA; a second image labelled ALPHA is asked about in Volume exists, and a
// new name there renames the catalog's entry only: the batch may not write to the image.
TEST_F(ImagesTest, AskingAboutALabelTheCatalogHoldsRenamesInTheCatalogOnly) {
  const std::string first = MakeImage("first.img", "ALPHA", {{"ONE.TXT", "1"}});
  const std::string second = MakeImage("second.img", "ALPHA", {{"TWO.TXT", "22"}});
  extraPaths = {first};
  ChooseMenu(kCmdReadImages);
  const std::string before = ReadFile(second);

  Expect(2600, [](TemplateDialog& d) {
    Type(&d, 2603, QStringLiteral("beta"));
    Click(&d, 1);
    return d.result();
  });
  extraPaths = {second};
  ChooseMenu(kCmdReadImages);

  std::vector<std::string> rows = Rows();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"ALPHA", "BETA"}));
  EXPECT_EQ(ReadFile(second), before);
  EXPECT_EQ(FatLabel(second), "ALPHA");
}

TEST_F(ImagesTest, FilesDroppedOnTheWindowOpenTheBatchWithThem) {
  readWhenAsked = false;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("a.img").string())),
                QUrl::fromLocalFile(QString::fromStdString(Path("folder").string())),
                QUrl(QStringLiteral("https://example.invalid/x.img"))});
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window(), &drop);
  EXPECT_EQ(asked, 0) << "the batch waits until the drop is over";
  ProcessEvents();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(shownPaths,
            (std::vector<std::string>{Path("a.img").string(), Path("folder").string()}));
  EXPECT_EQ(catalog().size(), 0u);

  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  refused.ignore();
  QCoreApplication::sendEvent(&window(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST_F(ImagesTest, TheCommandLineOpensACatalogAndReadsTheImagesGiven) {
  // A catalog file without the .cat ending is known by its start.
  const std::string image = MakeImage("one.img", "ONE", {{"A.TXT", "a"}});
  extraPaths = {image};
  ChooseMenu(kCmdReadImages);
  ASSERT_TRUE(WriteCatalogFile(catalog(), Path("saved").string()).ok());
  catalog().ClearCatalog();

  const std::string more = MakeImage("two.img", "TWO", {{"B.TXT", "b"}});
  extraPaths = {};
  app().OpenArguments({Path("saved").string(), more});
  ProcessEvents();

  EXPECT_EQ(shownPaths, (std::vector<std::string>{more}));
  std::vector<std::string> rows = Rows();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"ONE", "TWO"}));
  EXPECT_EQ(catalog().path(), Path("saved").string());
}

TEST_F(ImagesTest, CancelAndTheFrameStopTheBatchButNotTheWindow) {
  BatchProgressWindow progress(&window());
  progress.Started(3);
  EXPECT_FALSE(progress.CancelRequested());
  progress.close();
  EXPECT_TRUE(progress.CancelRequested());
  EXPECT_TRUE(progress.isVisible());
  EXPECT_FALSE(progress.cancelButton()->isEnabled());
  BatchSummary stopped;
  stopped.total = 3;
  stopped.cancelled = true;
  progress.Finished(stopped);
  EXPECT_EQ(progress.CurrentText(), QStringLiteral("Cancelled."));
  EXPECT_TRUE(progress.cancelButton()->isEnabled());
  EXPECT_GT(progress.paints(), 0);
  progress.close();
  EXPECT_FALSE(progress.isVisible());
}

// The summary makes the small progress window much larger. Placed in a corner of the screen, it
// grows into the screen, not past its edge where Close and Copy could not be reached; a window
// manager may keep it on the screen, but not every one does (and here none runs).
TEST_F(ImagesTest, TheSummaryWindowGrowsIntoTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const bool bottomRight : {true, false}) {
    SCOPED_TRACE(bottomRight ? "bottom right" : "top left");
    BatchProgressWindow progress(&window());
    progress.Started(2);
    const QSize frame = progress.frameGeometry().size();
    progress.move(bottomRight
                      ? area.bottomRight() - QPoint(frame.width(), frame.height()) + QPoint(1, 1)
                      : area.topLeft());
    BatchSummary done;
    done.total = 2;
    done.images.resize(2);
    progress.Finished(done);
    EXPECT_GE(progress.width(), std::min(860, area.width() - 40));
    EXPECT_TRUE(area.contains(progress.frameGeometry()));
    EXPECT_TRUE(area.contains(QRect(progress.cancelButton()->mapToGlobal(QPoint(0, 0)),
                                    progress.cancelButton()->size())));
    progress.close();
  }
}

}  // namespace
}  // namespace torvik::e2e
