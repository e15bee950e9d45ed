#include "ui/debug_log.h"

#include <QString>

#include "platform/diagnostics.h"

Q_LOGGING_CATEGORY(lcMedia, "torvik.media", QtWarningMsg)

namespace torvik {

void InstallMediaLog() {
  if (!lcMedia().isDebugEnabled()) {
    SetDiagnosticSink({});
    return;
  }
  SetDiagnosticSink([](std::string_view message) {
    // Names on a medium are code-page bytes, not UTF-8: Latin-1 keeps every byte visible.
    qCDebug(lcMedia).noquote() << QString::fromLatin1(message.data(),
                                                      static_cast<qsizetype>(message.size()));
  });
}

}  // namespace torvik
