#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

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

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

}  // namespace torvik::bench
