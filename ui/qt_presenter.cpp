#include "ui/qt_presenter.h"

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include <xcb/xcb.h>

#include "ui/codepage.h"
#include "ui/dialog_template.h"
#include "ui/resources/dialog_templates.h"

namespace torvik {

QtPresenter::QtPresenter(QWidget* owner) : owner_(owner) { clock_.start(); }

QtPresenter::~QtPresenter() { delete busy_.data(); }

QMessageBox* QtPresenter::BuildMessageBox(const MessageRequest& request, QWidget* owner) {
  auto* box = new QMessageBox(owner);
  box->setWindowTitle(request.title);
  box->setText(request.text);
  box->setTextFormat(Qt::PlainText);
  switch (request.style) {
    case MessageStyle::kInfoOk:
      box->setIcon(QMessageBox::Information);
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case MessageStyle::kQueryYesNoCancel:
      box->setIcon(QMessageBox::Question);
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MessageStyle::kQueryYesNo:
      box->setIcon(QMessageBox::Question);
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MessageStyle::kInfoOkCancel:
      box->setIcon(QMessageBox::Information);
      box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
  }
  return box;
}

int QtPresenter::AnswerOf(int standardButton) {
  switch (standardButton) {
    case QMessageBox::Ok:
      return kMbidOk;
    case QMessageBox::Yes:
      return kMbidYes;
    case QMessageBox::No:
      return kMbidNo;
    default:
      // Closing the box by its frame counts as Cancel, like Esc.
      return kMbidCancel;
  }
}

int QtPresenter::ShowMessage(std::string_view text, std::string_view title, MessageStyle style) {
  const MessageRequest request{FromCodePage(text), FromCodePage(title), style};
  if (answerer_) return answerer_(request);
  std::unique_ptr<QMessageBox> box(BuildMessageBox(request, owner_));
  const int button = box->exec();
  // A box with only OK answers OK however it was closed.
  if (style == MessageStyle::kInfoOk) return kMbidOk;
  if (style == MessageStyle::kQueryYesNo && AnswerOf(button) == kMbidCancel) return kMbidNo;
  return AnswerOf(button);
}

namespace {

// Sends what was painted to the X server now; without it the pixels could wait in the
// connection's buffer while the work holds the thread. QGuiApplication::sync() would do it too,
// but it runs every pending event first. Elsewhere (offscreen in the tests) the repaint is left to
// reach the screen as the platform sends it.
void FlushToWindowSystem() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection != nullptr) xcb_flush(connection);
}

// The BusyBox cannot be cancelled: its frame's Close and Esc do nothing.
class Uncancellable : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }
    return false;
  }
};

// How often a BusyBox already on the screen is painted anew while the work goes on: often enough
// to follow the text, seldom enough to cost nothing beside the work. A load calls once per volume
// and an import once per line; the texts in between are never laid out or painted.
constexpr qint64 kRepaintMs = 50;
// The longest wait for the window system to map a new BusyBox.
constexpr qint64 kMapWaitMs = 2000;
// How often, at most, the clock is read while texts come in fast.
constexpr qint64 kCheckNs = 10'000'000;
constexpr int kMaxStride = 256;
// The painted texts kept for busyLog(); older ones are dropped.
constexpr qsizetype kLogLength = 16;

}  // namespace

void QtPresenter::ShowBusy(std::string_view text) {
  hidePending_ = false;
  if (busy_ != nullptr && busy_->isVisible()) {
    pending_.assign(text);
    pendingText_ = true;
    // Reading the clock costs more than the rest of a call from a fast loop (an import calls for
    // every line), so it is read every `clockStride_` calls, a stride that follows the rate of the
    // calls: a few hundred reads a second at most, and at least one every ~10 ms while calls come.
    if (++callsUnchecked_ < clockStride_) return;
    callsUnchecked_ = 0;
    const qint64 now = clock_.nsecsElapsed();
    const qint64 sinceCheck = now - lastCheckNs_;
    lastCheckNs_ = now;
    if (sinceCheck < kCheckNs / 4) clockStride_ = std::min(2 * clockStride_, kMaxStride);
    if (sinceCheck > kCheckNs) {
      clockStride_ =
          static_cast<int>(std::max<qint64>(1, clockStride_ * kCheckNs / 2 / sinceCheck));
    }
    if (now - lastPaintNs_ >= kRepaintMs * 1000000) PaintBusy(pending_);
    return;
  }
  if (busy_ == nullptr) {
    busy_ = new TemplateDialog(BusyBoxTemplate(), owner_);
    busy_->setModal(false);
    busy_->setWindowFlag(Qt::WindowCloseButtonHint, false);
    // The focus stays where the user left it; keys typed meanwhile go there afterwards.
    busy_->setAttribute(Qt::WA_ShowWithoutActivating);
    busy_->installEventFilter(new Uncancellable(busy_));
  }
  if (auto* label = Control<QLabel>(busy_, kIdBusyText)) label->setText(FromCodePage(text));
  clockStride_ = 1;
  callsUnchecked_ = 0;
  busy_->show();
  // The work holds the thread from the moment this returns, so the box must be mapped and
  // painted now: wait for the window system to expose it (keys and clicks stay queued).
  if (QWindow* window = busy_->windowHandle()) {
    QElapsedTimer waited;
    waited.start();
    QTimer tick;  // wakes the wait below while nothing else arrives
    tick.start(10);
    while (!window->isExposed() && waited.elapsed() < kMapWaitMs) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                      QEventLoop::WaitForMoreEvents);
    }
  }
  PaintBusy(text);
}

void QtPresenter::PaintBusy(std::string_view text) {
  const QString shown = FromCodePage(text);
  pendingText_ = false;
  busyLog_ << shown;
  if (busyLog_.size() > kLogLength) busyLog_.removeFirst();
  ++busyPaints_;
  if (auto* label = Control<QLabel>(busy_, kIdBusyText)) label->setText(shown);
  // Painted at once and handed to the window system, without running the event loop: the
  // operation goes on as soon as this returns, and an event run here (a click on a menu, a key)
  // could start another command in the middle of this one, a Save of a half-loaded catalog, say.
  busy_->repaint();
  FlushToWindowSystem();
  lastPaintNs_ = clock_.nsecsElapsed();
  lastCheckNs_ = lastPaintNs_;
}

void QtPresenter::HideBusy() {
  if (busy_ == nullptr || !busy_->isVisible() || hidePending_) return;
  // The step's last text is shown, however soon after the one before it came.
  if (pendingText_) PaintBusy(pending_);
  // Gone once the operation has returned to the event loop; an operation that shows the box again
  // at once (Open: "removing all entrys", then the loading) keeps it on the screen meanwhile.
  hidePending_ = true;
  QMetaObject::invokeMethod(
      busy_.data(),
      [this] {
        if (!hidePending_ || busy_ == nullptr) return;
        hidePending_ = false;
        busy_->hide();
      },
      Qt::QueuedConnection);
}

void QtPresenter::Beep() {
  ++beeps_;
  QApplication::beep();
}

TemplateDialog* QtPresenter::busyBox() const {
  return busy_ != nullptr && busy_->isVisible() && !hidePending_ ? busy_.data() : nullptr;
}

}  // namespace torvik
