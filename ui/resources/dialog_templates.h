#pragma once

#include "ui/dialog_template.h"

namespace torvik {

// Every dialog's template: ids, texts, places and sizes in dialog units. The shell's own:
const DialogTemplate& MainDialogTemplate();   // 2000
const DialogTemplate& AboutTemplate();        // 2150
const DialogTemplate& BusyBoxTemplate();      // 2200
const DialogTemplate& FilesDialogTemplate();  // 2400
// The catalog dialogs (ui/dialogs/catalog_dialogs.h):
const DialogTemplate& DeleteEntryTemplate();  // 2100
const DialogTemplate& DiskFilterTemplate();   // 2300
const DialogTemplate& FindFilesTemplate();    // 2500
// The volume dialogs (ui/dialogs/volume_dialogs.h):
const DialogTemplate& ReadDiskTemplate();      // 2450
const DialogTemplate& VolumeExistsTemplate();  // 2600
const DialogTemplate& AutoLabelTemplate();     // 2650

// Control ids used across the shell.
inline constexpr int kIdVolumeContainer = 2015;
inline constexpr int kIdToolbarFrame = 2016;
inline constexpr int kIdContainerFrame = 2017;
inline constexpr int kIdStatusBoxLeft = 2018;
inline constexpr int kIdStatusBoxRight = 2019;
inline constexpr int kIdBusyText = 2201;
inline constexpr int kIdFilesContainer = 2401;
inline constexpr int kIdFilesCount = 2402;
inline constexpr int kIdFilesUsed = 2403;
inline constexpr int kIdFilesFree = 2404;
inline constexpr int kCmdCloseFilesWindow = 2405;

// Accelerator table 2 of the files windows: one key, one command.
struct AcceleratorRow {
  int key;  // a Qt::Key
  int command;
};
std::span<const AcceleratorRow> FilesAcceleratorTable();

}  // namespace torvik
