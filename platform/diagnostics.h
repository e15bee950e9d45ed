#pragma once

#include <functional>
#include <string_view>

namespace torvik {

// Where the platform layer says why it refused part of a medium: a boot sector it does not
// trust, a cluster chain that loops or leaves the volume, a directory reached twice through a
// loop or a cross-link. Such refusals are not errors to show the user (the scan goes on with
// what it could read), but whoever debugs a medium wants to see them. No sink by default; the
// program installs one that writes to its debug log.
using DiagnosticSink = std::function<void(std::string_view message)>;
void SetDiagnosticSink(DiagnosticSink sink);

// Whether a sink is installed: callers build a message only then.
bool Diagnosing();
void Diagnose(std::string_view message);

}  // namespace torvik
