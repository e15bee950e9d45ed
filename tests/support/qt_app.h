#pragma once

#include <QApplication>
#include <QCoreApplication>

namespace torvik::testing {

// One QApplication for the whole test binary, made on first use and never destroyed: Qt allows
// only one, and the widgets of earlier tests may still be queued for deletion.
inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "torvik_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// Runs what is queued, deferred deletions included, so a test sees the state a user would.
inline void ProcessEvents() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace torvik::testing
