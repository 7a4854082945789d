#include "app/crash.hpp"

#include <fmt/format.h>

#include "platform/panic.hpp"

namespace halvore::app {

void install_panic_hook(bool) {}

void run_panic_switch(std::optional<std::string>& panic, bool at_start) {
    if (!panic || panic->size() != 5) return;
    if (at_start != (*panic == "start")) return;
    const std::string kind = std::move(*panic);
    panic.reset();
    platform::panic(fmt::format("asked for with --panic {}", kind));
}

void show_crash_message() {}

void show_start_failure(const platform::Error&) {}

bool main_thread_panicked() { return false; }

}  // namespace halvore::app
