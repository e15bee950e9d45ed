/*
 * Keeps one process-wide diagnostic sink in a function-local static, and Diagnose forwards a
 * message only while a sink is installed.
 */
#include "platform/diagnostics.h"

#include <utility>

namespace torvik {

namespace {

DiagnosticSink& Sink() {
  static DiagnosticSink sink;
  return sink;
}

}  // namespace

void SetDiagnosticSink(DiagnosticSink sink) { Sink() = std::move(sink); }

bool Diagnosing() { return static_cast<bool>(Sink()); }

void Diagnose(std::string_view message) {
  if (Sink()) Sink()(message);
}

}  // namespace torvik
