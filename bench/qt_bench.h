#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <chrono>

namespace torvik::bench {

// Qt's offscreen platform unless a display was given, so the benchmarks run on a bare machine
// and can be watched on a real one. Call before the QApplication is made.
inline void UseOffscreenUnlessDisplay() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
}

// Lets posted events (layouts, deferred deletes, paints) run.
inline void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Counts the paint events a widget receives and notes when the last one came; for an item view's
// viewport, also those painted while the view had rows.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      last = std::chrono::steady_clock::now();
      const auto* view = qobject_cast<const QAbstractItemView*>(watched->parent());
      if (view != nullptr && view->model() != nullptr && view->model()->rowCount() > 0) {
        ++withRows;
      }
    }
    return false;
  }
  void Reset() { paints = withRows = 0; }
  int paints = 0;
  int withRows = 0;
  std::chrono::steady_clock::time_point last;
};

}  // namespace torvik::bench
