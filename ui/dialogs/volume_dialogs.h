#pragma once

#include <QString>
#include <functional>
#include <string_view>

#include "acquisition/add_volume.h"
#include "acquisition/volume_label.h"
#include "catalog/catalog.h"
#include "ui/dialog_template.h"
#include "ui/dialogs/dialogs.h"

namespace torvik {

inline constexpr char kOverflowPreview[] = "!! overflow !!";

// Volume exists (2600): titled with the entry's label, "overwrite" chosen and the label in the
// entry field. Focusing the entry field chooses "rename:". OK ends with 2602 for overwrite; for
// rename it hands the typed text to `rename` and stays open when the name was refused (the
// beep), ends with 1 when it was written and with 2 when the diskette refused it.
class VolumeExistsDialog : public TemplateDialog {
 public:
  using Rename = std::function<RenameOutcome(std::string_view typed)>;
  VolumeExistsDialog(const VolumeEntry& entry, Rename rename, QWidget* parent = nullptr);

 protected:
  void OnCommand(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Rename rename_;
};

// AddVolume's question on a duplicate label, answered by the Volume exists dialog.
class QtVolumeExistsPrompt : public VolumeExistsPrompt {
 public:
  explicit QtVolumeExistsPrompt(QWidget* owner) : owner_(owner) {}
  int AskVolumeExists(const VolumeEntry& entry,
                      const std::function<RenameOutcome(std::string_view typed)>& rename) override;

 private:
  QWidget* owner_;
};

// Auto-Label (2650): edits prefix, digits, begin and step with a live preview computed on copies.
// The limits of begin and step follow the digits the dialog opened with. OK stores the values
// (the prefix in uppercase); Cancel leaves the settings as they were.
class AutoLabelDialog : public TemplateDialog {
 public:
  AutoLabelDialog(AutoLabelSettings& settings, Catalog& catalog, QWidget* parent = nullptr);
  QString PreviewText() const;

 protected:
  void OnCommand(int id) override;

 private:
  void UpdatePreview();

  AutoLabelSettings& settings_;
  Catalog& catalog_;
  bool previewOn_ = false;  // off while the dialog is filled, so filling it previews nothing
};

// Read Disk (2450): the A: and B: buttons read a diskette each through AddVolume and the dialog
// stays open for the next; the AutoLabel box switches AutoLabel, asking for its settings when it
// is switched on; the preview shows the next generated label. Ends with Cancel (or Esc).
class ReadDiskDialog : public TemplateDialog {
 public:
  explicit ReadDiskDialog(DialogContext& context, QWidget* parent = nullptr);
  QString PreviewText() const;

 protected:
  void OnCommand(int id) override;

 private:
  void ReadDrive(std::string_view rootPath);
  void AutoLabelClicked();
  void ShowPreview();

  DialogContext& context_;
  QtVolumeExistsPrompt prompt_;
};

}  // namespace torvik
