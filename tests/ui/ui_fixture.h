#pragma once

#include <gtest/gtest.h>

#include "tests/support/qt_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <string>
#include <vector>

#include "acquisition/testing/fake_services.h"
#include "tests/catalog/catalog_fixtures.h"
#include "ui/app_state.h"
#include "ui/main_dialog.h"
#include "ui/main_window.h"
#include "ui/volume_container.h"
#include "ui/volume_model.h"

namespace torvik::testing {

// The main window over a fresh state, with scripted message boxes and drives.
class ShellTest : public ::testing::Test {
 protected:
  struct Shown {
    std::string text;
    std::string title;
    MessageStyle style;
  };

  ShellTest() {
    EnsureApplication();
    window = std::make_unique<MainWindow>(state, &services);
    window->presenter().SetAnswerer([this](const MessageRequest& r) {
      shown.push_back({r.text.toStdString(), r.title.toStdString(), r.style});
      if (answers.empty()) return static_cast<int>(kMbidOk);
      const int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
    window->resize(800, 600);
    window->show();
    ProcessEvents();
  }
  ~ShellTest() override {
    window.reset();
    ProcessEvents();
  }

  Catalog& catalog() { return state.catalog; }
  MainDialog& dialog() { return *window->mainDialog(); }
  VolumeContainer& container() { return *dialog().container(); }
  // Adds a counted volume the way a reading does, in the current order.
  CatalogItem& Add(std::string_view label, uint32_t files = 1, uint32_t used = 0,
                   uint32_t free = 0) {
    CatalogItem& item = AddVolume(catalog(), MakeVolume(label, files, used, free));
    catalog().SortVolumes();
    return item;
  }

  AppState state;
  FakeServices services;
  std::unique_ptr<MainWindow> window;
  std::vector<Shown> shown;
  std::vector<int> answers;
};

}  // namespace torvik::testing
