#pragma once
// A fault of the program itself. Thrown, and caught only by the guards of the main function and
// the event loop (exit status 101). It derives from nothing, so no `catch (std::exception&)`
// swallows it. Outside data never causes one: bad files and saves give Error values.
//
// panic() runs the installed hook on the panicking thread before it throws, so the hook sees the
// stack of the fault itself; with no hook installed a short report goes to standard error.
#include <source_location>
#include <string>
#include <string_view>

namespace halvore::platform {

struct Panic {
    std::string message;
    std::source_location where;
};

[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

using PanicHook = void (*)(const Panic&);

// Installs `hook` for every thread and gives back the one it replaces (the default report when
// none was installed). Never null.
PanicHook set_panic_hook(PanicHook hook);
// The hook used when nothing else is installed: "thread '<name>' panicked at <file>:<line>:" and
// the message, on standard error.
void default_panic_hook(const Panic& panic);

// The calling thread's name as our code gave it (empty when it gave none); the operating system's
// own name is set as well, cut to what the system allows.
void set_current_thread_name(std::string name);
const std::string& current_thread_name();

}  // namespace halvore::platform
