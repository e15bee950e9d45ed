/*
 * Checks that QtDocumentUi asks for its open and save files through the test hook, handing on each
 * pattern unchanged and returning the hook's answer. It also checks that the title reaches the
 * frame widget and that PostQuit runs the quit callback once.
 */
#include <QWidget>

#include "tests/ui_dialogs/dialog_fixture.h"

namespace torvik {
namespace {

TEST(QtDocumentUi, FileDialogsGoThroughTheHookAndTitlesReachTheFrame) {
  testing::EnsureApplication();
  std::vector<std::pair<FileDialogKind, std::string>> asked;
  SetFileDialogHookForTesting([&](FileDialogKind kind, std::string_view pattern) {
    asked.emplace_back(kind, std::string(pattern));
    return kind == FileDialogKind::kOpen ? std::optional<std::string>("/tmp/x.cat") : std::nullopt;
  });
  QWidget frame;
  int quits = 0;
  QtDocumentUi ui(&frame, &frame, [&] { ++quits; });
  EXPECT_EQ(ui.ChooseOpenFile("*.cat", ""), std::optional<std::string>("/tmp/x.cat"));
  EXPECT_EQ(ui.ChooseSaveFile("*", ""), std::nullopt);
  EXPECT_EQ(asked, (std::vector<std::pair<FileDialogKind, std::string>>{
                       {FileDialogKind::kOpen, "*.cat"}, {FileDialogKind::kSave, "*"}}));
  ui.SetWindowTitle("Torvik : DISKS.CAT");
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Torvik : DISKS.CAT"));
  ui.PostQuit();
  EXPECT_EQ(quits, 1);
  // An empty hook is installed again so later tests in the same process do not get this stub's
  // answers.
  SetFileDialogHookForTesting({});
}

}  // namespace
}  // namespace torvik
