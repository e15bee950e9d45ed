/*
 * Shared setup for the dialog tests: a catalog wired to a panel that records status-field ids, a
 * fake presenter and fake services, stored filter and find settings, and a results window that
 * records what FindFiles asks of it. All of these are bundled into one DialogContext for the
 * dialog commands. Each fixture makes sure an application object exists before any widget is
 * built.
 */
#pragma once

#include <gtest/gtest.h>

#include "tests/support/qt_app.h"

#include <QApplication>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/stats.h"
#include "tests/support/fake_presenter.h"
#include "tests/support/fake_services.h"
#include "tests/support/volumes.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/document_ui.h"

namespace torvik::testing {

class NullPanel : public StatusPanel {
 public:
  // Only the field id is kept, so tests can check how many fields a command refreshed.
  void SetStatusField(int id, std::string_view) override { ids.push_back(id); }
  std::vector<int> ids;
};

// The find results window as FindFiles drives it, recorded.
class RecordingResults : public FindResultsUi {
 public:
  void DestroyResultsWindow() override { events.push_back("destroy"); }
  void CreateResultsWindow(std::string_view title) override {
    events.push_back("create:" + std::string(title));
  }
  // Counts rows across every call instead of storing them, so hits is the total appended.
  void AppendRows(std::vector<FindHit> rows) override { hits += rows.size(); }
  void ShowResultsWindow(std::string_view files, std::string_view, std::string_view) override {
    events.push_back("show:" + std::string(files));
  }
  std::vector<std::string> events;
  std::size_t hits = 0;
};

// A catalog with the run-wide settings around it, as the shell holds them.
class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    EnsureApplication();
    catalog.SetStatusPanel(&panel);
  }
  // Clears the exec hook so that a hook capturing this fixture does not outlive it.
  ~DialogTest() override { SetDialogExecHookForTesting({}); }

  CatalogItem& Add(std::string_view label, std::vector<std::string> files = {"F0"}) {
    // Each name becomes one file of the new volume; by default that is a single file, F0.
    std::vector<FileSpec> specs(files.begin(), files.end());
    VolumeEntry v = VolumeWith(label, specs);
    return catalog.AppendItem(std::move(v));
  }

  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& item : catalog.items()) labels.push_back(item->volume.label.str());
    return labels;
  }

  Catalog catalog;
  NullPanel panel;
  FakePresenter presenter;
  FakeServices services;
  FilterCriteria criteria{};
  FindOptions findOptions;
  AutoLabelSettings autoLabel;
  bool autoTypeGroup = false;
  RecordingResults results;
  // Declared last so that every member it refers to is already constructed.
  DialogContext context{catalog,       presenter, services, criteria, findOptions, autoLabel,
                        autoTypeGroup, results,   nullptr,  nullptr,  {}};
};

}  // namespace torvik::testing
