#pragma once
// Crash handling. A panic (platform::Panic, raised through platform::panic) runs the hook installed
// here on the panicking thread before it unwinds: the hook logs "panic on <thread> (<file>:<line>):
// <message>" with a backtrace and leaves a short crash message, which the main thread shows in a
// box between two turns of the event loop and once more at the end of the run. Guards stop the
// unwinding: the main function's, the event loop's, a guarded thread's, and the capturing guard of
// the operations whose panic becomes an ordinary error (PanicCapture).
//
// A panic that cannot unwind (one that leaves a noexcept function, or any exception that nothing
// catches) reaches std::terminate; the terminate handler runs the hook as a second panic and ends
// the process with status 101 once the message has been shown or given up on.
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/desktop.hpp"
#include "platform/error.hpp"
#include "platform/panic.hpp"

namespace halvore::app {

inline constexpr std::string_view kIssueTracker = "https://github.com/halvore/halvore/issues";
inline constexpr int kPanicStatus = 101;

// Called once, on the main thread, before anything can panic. `quiet` (a test option was given)
// keeps every box closed; the crash state still changes as without it.
void install_panic_hook(bool quiet);
void panic_hook(const platform::Panic& panic);

// Shows the pending crash message, if any; the main thread calls it between turns of its loop
// and at the end of the run.
void show_crash_message();
// The message with "The log is <path>" and the question whether to show it; on Yes the file
// manager is opened at the log.
void show_in_explorer(platform::MessageLevel level, std::string_view title, std::string_view message,
                      const std::filesystem::path& log);
// The box for a run that ends with an error: "halvore cannot go on".
void show_start_failure(const platform::Error& error);
platform::Error error_graphics_failed(std::string detail);

// The --panic test switch, at start-up (`at_start`) or at a redraw. Fires at most once: the value is
// taken out of `value` when it does.
void run_panic_switch(std::optional<std::string>& value, bool at_start);
[[noreturn]] void panic_on_purpose(std::string_view kind);
// A panic inside a function that must not unwind, as in a callback called from C.
[[noreturn]] void panic_in_call_from_c() noexcept;

// Whether a panic of the main thread has reached the crash message in this run.
bool main_thread_panicked();
bool crash_dialogs_enabled();

// A panic that a guard has caught is handled: the thread's next panic is a first one again.
void panic_handled();
// A panic that escaped as some other exception: reported through the hook like a panic.
void report_foreign_exception(const std::exception_ptr& error, std::source_location where = std::source_location::current());

// Runs `body`; a panic (or any exception) that escapes it is caught, and false is returned.
template <class F>
bool guard_panics(F&& body) {
    try {
        std::forward<F>(body)();
        return true;
    } catch (const platform::Panic&) {
    } catch (...) {
        report_foreign_exception(std::current_exception());
    }
    panic_handled();
    return false;
}

// The thread's PanicCapture: armed with an empty text, the thread's first panic leaves its crash
// text there instead of in the crash message.
void arm_panic_capture();
std::optional<std::string> take_panic_capture();

// Runs `body` (giving a platform::Result) with the capture armed: a panic in it becomes an error
// whose message is the crash text, and no crash message is made.
template <class F>
auto capture_panics(F&& body) -> decltype(std::forward<F>(body)()) {
    arm_panic_capture();
    try {
        auto result = std::forward<F>(body)();
        take_panic_capture();
        return result;
    } catch (const platform::Panic& panic) {
        auto text = take_panic_capture();
        panic_handled();
        return std::unexpected(platform::Error(text && !text->empty() ? *text : panic.message));
    }
}

// A thread named `name` whose panics end only the thread (the hook has reported them).
std::thread spawn_guarded_thread(std::string name, std::function<void()> body);

// The pieces of the messages, for their tests.

// At most 6 lines of the message, at most 500 characters of those, then the place " (file:line)".
std::string crash_text(std::string_view message, std::string_view file, unsigned line);
// "the main thread", "the thread <name>" or "a thread of no name", for the calling thread.
std::string thread_description();
struct BoxText {
    std::string title;
    std::string text;
};
BoxText crash_box_text(bool main_thread_panicked, std::string_view crash);
std::string log_offer_text(std::string_view message, const std::filesystem::path& log);
std::string start_failure_text(const platform::Error& error);

enum class CrashState { None, Pending, Showing, Shown };
// The crash message as it stands: its state and the pending text.
std::pair<CrashState, std::string> crash_message_state();

namespace detail {
// Puts the crash state of the process back to its start; for tests only.
void reset_crash_state();
}

}  // namespace halvore::app
