#pragma once

#include "ui/dialog_template.h"

namespace torvik {

// The templates of the catalog dialogs (Delete Entry, Disk-Filter, Find Files) and the volume
// dialogs (Read Disk, Volume exists, Auto-Label): ids, texts, places and sizes in dialog units.
const DialogTemplate& DeleteEntryTemplate();   // 2100
const DialogTemplate& DiskFilterTemplate();    // 2300
const DialogTemplate& FindFilesTemplate();     // 2500
const DialogTemplate& ReadDiskTemplate();      // 2450
const DialogTemplate& VolumeExistsTemplate();  // 2600
const DialogTemplate& AutoLabelTemplate();     // 2650

}  // namespace torvik
