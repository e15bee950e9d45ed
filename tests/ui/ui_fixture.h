#pragma once

#include <gtest/gtest.h>

#include "tests/support/qt_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <string>
#include <vector>

#include "tests/catalog/catalog_fixtures.h"
#include "tests/support/fake_services.h"
#include "ui/application.h"
#include "ui/dialog_template.h"
#include "ui/dialogs/dialogs.h"
#include "ui/main_dialog.h"
#include "ui/main_window.h"
#include "ui/volume_container.h"
#include "ui/volume_model.h"

namespace torvik::testing {

// The program as main() builds it, over scripted drives, with scripted message boxes; modal
// dialogs are recorded and cancelled unless a test runs them itself.
class ShellTest : public ::testing::Test {
 protected:
  struct Shown {
    std::string text;
    std::string title;
    MessageStyle style;
  };

  ShellTest() {
    EnsureApplication();
    SetDialogExecHookForTesting([this](TemplateDialog& d) {
      dialogs.push_back(d.templateId());
      return int{TemplateDialog::kDidCancel};
    });
    app = std::make_unique<Application>(&services);
    window = &app->window();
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
    app.reset();
    ProcessEvents();
    SetDialogExecHookForTesting({});
  }

  AppState& state() { return app->state(); }
  Catalog& catalog() { return state().catalog; }
  void Dispatch(int id) { app->DispatchCommand(id); }
  MainDialog& dialog() { return *window->mainDialog(); }
  VolumeContainer& container() { return *dialog().container(); }
  // Adds a counted volume the way a reading does, in the current order.
  CatalogItem& Add(std::string_view label, uint32_t files = 1, uint32_t used = 0,
                   uint32_t free = 0) {
    CatalogItem& item = catalog().AppendItem(MakeVolume(label, files, used, free));
    catalog().SortVolumes();
    return item;
  }

  FakeServices services;
  std::unique_ptr<Application> app;
  MainWindow* window = nullptr;
  std::vector<Shown> shown;
  std::vector<int> answers;
  std::vector<int> dialogs;  // template ids of the modal dialogs run, in order
};

}  // namespace torvik::testing
