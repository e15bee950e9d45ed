// The BusyBox on a real X display: when ShowBusy returns, the work holds the thread, so the box
// must already be mapped and its text painted on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "ui/application.h"
#include "ui/dialog_template.h"
#include "ui/main_window.h"
#include "ui/resources/dialog_templates.h"

namespace torvik {
namespace {

// The share of the label's pixels that are darker than the box behind the text.
double DarkShare(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return 0;
  int dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
  }
  return static_cast<double>(dark) / (image.width() * image.height());
}

TEST(BusyBoxOnScreen, IsMappedAndPaintedWhenTheWorkBegins) {
  Application app;
  MainWindow& window = app.window();
  window.show();
  QElapsedTimer waited;
  waited.start();
  while (!window.windowHandle()->isExposed() && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ASSERT_TRUE(window.windowHandle()->isExposed());

  for (const char* text : {"Delete is in progress.", "selecting all entrys"}) {
    SCOPED_TRACE(text);
    window.presenter().ShowBusy(text);
    // From here on no event is processed, as during the work itself.
    TemplateDialog* box = window.presenter().busyBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->windowHandle()->isExposed());
    auto* label = Control<QLabel>(box, kIdBusyText);
    ASSERT_NE(label, nullptr);
    const QImage shown =
        box->screen()
            ->grabWindow(box->winId(), label->x(), label->y(), label->width(), label->height())
            .toImage();
    EXPECT_GT(DarkShare(shown), 0.01) << "no text on the screen";
    window.presenter().HideBusy();
    QCoreApplication::processEvents();
    EXPECT_FALSE(box->isVisible());
  }
}

}  // namespace
}  // namespace torvik

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
