#include <QApplication>

#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Torvik"));
  QApplication::setDesktopFileName(QStringLiteral("torvik"));
  torvik::Application app;
  app.window().show();
  return QApplication::exec();
}
