#pragma once

#include <QLoggingCategory>

// "torvik.media": why the FAT layer refused part of a medium (a boot sector it does not trust, a
// chain that loops or leaves the volume, a directory reached twice). Off unless asked for:
// QT_LOGGING_RULES="torvik.media.debug=true" torvik
Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace torvik {

// Routes the FAT layer's diagnostics into lcMedia when its debug output is enabled; otherwise
// the FAT layer builds no messages at all.
void InstallMediaLog();

}  // namespace torvik
