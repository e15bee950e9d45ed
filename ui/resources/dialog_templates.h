#pragma once

#include "ui/dialog_template.h"

namespace torvik {

// The templates of the shell's own dialogs. The dialogs of the catalog and volume commands keep
// theirs beside their classes in ui/dialogs/.
const DialogTemplate& MainDialogTemplate();   // 2000
const DialogTemplate& AboutTemplate();        // 2150
const DialogTemplate& BusyBoxTemplate();      // 2200
const DialogTemplate& FilesDialogTemplate();  // 2400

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
