// The BusyBox under a fast stream of texts (a load calls once per volume, an import once per
// line): it paints a few times a second, never each text, and the last text is on it before it
// goes.
#include <QLabel>
#include <QThread>
#include <string>

#include "tests/ui/ui_fixture.h"
#include "ui/dialog_template.h"
#include "ui/resources/dialog_templates.h"

namespace torvik::testing {
namespace {

using BusyTextsTest = ShellTest;

QString BoxText(QtPresenter& presenter) {
  return Control<QLabel>(presenter.busyBox(), kIdBusyText)->text();
}

TEST_F(BusyTextsTest, PaintsAFewTextsOfABurstAndAlwaysTheLast) {
  QtPresenter& presenter = window->presenter();
  presenter.ShowBusy("starting");
  ASSERT_NE(presenter.busyBox(), nullptr);
  EXPECT_EQ(BoxText(presenter), QStringLiteral("starting"));  // the first text at once
  const int before = presenter.busyPaints();
  QElapsedTimer took;
  took.start();
  for (int i = 0; i < 200000; ++i) presenter.ShowBusy("record " + std::to_string(i));
  const qint64 ms = took.elapsed();
  // About 20 paints a second, whatever the number of texts.
  EXPECT_LE(presenter.busyPaints() - before, ms / 50 + 1);
  // A text that comes after a pause is painted as it comes.
  QThread::msleep(60);
  for (int i = 0; i < 300; ++i) presenter.ShowBusy("after the pause");
  EXPECT_EQ(BoxText(presenter), QStringLiteral("after the pause"));
  presenter.ShowBusy("the last record");
  presenter.HideBusy();
  EXPECT_EQ(presenter.busyLog().back(), QStringLiteral("the last record"));
  EXPECT_LE(presenter.busyLog().size(), 16);  // no history beyond the latest few
  QCoreApplication::processEvents();
  EXPECT_EQ(presenter.busyBox(), nullptr);
}

// Painting the box runs no event: a click or a key delivered there would start another command in
// the middle of the work (a Save of a half-loaded catalog).
TEST_F(BusyTextsTest, PaintingTheBoxRunsNoEvent) {
  QtPresenter& presenter = window->presenter();
  presenter.ShowBusy("starting");
  ASSERT_NE(presenter.busyBox(), nullptr);
  int delivered = 0;
  QObject receiver;
  QMetaObject::invokeMethod(
      &receiver, [&] { ++delivered; }, Qt::QueuedConnection);
  const int before = presenter.busyPaints();
  QThread::msleep(60);
  presenter.ShowBusy("painted at once after a pause");
  presenter.ShowBusy("the last text");
  presenter.HideBusy();  // paints the last text
  EXPECT_EQ(presenter.busyPaints() - before, 2);
  EXPECT_EQ(delivered, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 1);
}

}  // namespace
}  // namespace torvik::testing
