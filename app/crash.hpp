#pragma once
// Crash handling: the panic hook, the crash message, the start-up failure dialog and the --panic
// test switch. A first slice: the switch's start stage and the records the main function reads;
// the hook, the messages and the dialog come with the crash handling itself.
#include <optional>
#include <string>

#include "platform/error.hpp"

namespace halvore::app {

// `quiet` when the run was started with a test option: no box is ever shown then.
void install_panic_hook(bool quiet);
// The --panic switch; a value that fires is taken out, so each fires once.
void run_panic_switch(std::optional<std::string>& panic, bool at_start);
// Shows the crash message the hook left pending, if any.
void show_crash_message();
// The dialog for a run that ends with an error.
void show_start_failure(const platform::Error& error);
// Whether a panic of the main thread reached the hook during the run.
bool main_thread_panicked();

}  // namespace halvore::app
