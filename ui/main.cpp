/*
 * Starts Qt and the program's Application, shows its main window, and passes the command-line
 * words after the program name to OpenArguments.
 */
#include <QApplication>
#include <QTimer>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Torvik"));
  QApplication::setDesktopFileName(QStringLiteral("torvik"));
  torvik::Application app;
  app.window().show();
  // torvik [CATALOG.cat] [IMAGE or FOLDER ...]
  std::vector<std::string> arguments;
  const QStringList given = QApplication::arguments();
  for (qsizetype i = 1; i < given.size(); ++i) arguments.push_back(given[i].toStdString());
  if (!arguments.empty()) {
    // The zero-delay timer runs OpenArguments only once exec() has started the event loop and the
    // window is up.
    QTimer::singleShot(0, &app.window(), [&app, arguments] { app.OpenArguments(arguments); });
  }
  return QApplication::exec();
}
