#pragma once
// The one door through which the platform layers (GPU, windowing, audio) report what they notice.
// The log installs the sink at start; before that, and in runs without a log, messages are dropped.
#include <string_view>

namespace halvore::platform {

enum class DiagnosticLevel { Error, Warning, Info, Debug, Trace };

using DiagnosticSink = void (*)(DiagnosticLevel level, std::string_view source, std::string_view message);

// The first sink installed stays; later calls change nothing and return false.
bool install_diagnostic_sink(DiagnosticSink sink);

// `source` is the name under which the reporting component files its messages.
void diagnostic(DiagnosticLevel level, std::string_view source, std::string_view message);

}  // namespace halvore::platform
