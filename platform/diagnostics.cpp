/*
 * Passes messages straight to a single function pointer held in an atomic, so one thread may
 * report while another installs the sink.
 */
#include "platform/diagnostics.hpp"

#include <atomic>

namespace halvore::platform {

namespace {
std::atomic<DiagnosticSink> g_sink{nullptr};
}  // namespace

bool install_diagnostic_sink(DiagnosticSink sink) {
    // The exchange succeeds only while the slot still holds null.
    DiagnosticSink none = nullptr;
    return g_sink.compare_exchange_strong(none, sink);
}

void diagnostic(DiagnosticLevel level, std::string_view source, std::string_view message) {
    if (const DiagnosticSink sink = g_sink.load()) sink(level, source, message);
}

}  // namespace halvore::platform
