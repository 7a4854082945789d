/*
 * Turns a panic into a log entry and one short message that the main thread shows in a box.
 * panic_hook runs on the panicking thread and either fills that thread's capture or puts the text
 * into pending_crash; show_crash_message later takes it out on the main thread. The shared state
 * moves from None to Pending, Showing and Shown, and a main-thread panic can move it from Shown
 * back to Pending. Thread-local flags tell a first panic from a second one, which waits for the
 * box because the process is about to end. install_panic_hook must run on the main thread first,
 * since it records which thread that is.
 */
#include "app/crash.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "formats/log.hpp"
#include "formats/reader.hpp"
#include "platform/text.hpp"

namespace halvore::app {

namespace {

using platform::MessageButtons;
using platform::MessageLevel;

constexpr std::size_t kCrashLines = 6;
constexpr std::size_t kCrashChars = 500;
constexpr auto kWaitStep = std::chrono::milliseconds(20);
// Limits only the wait for the main thread to pick the message up, not the time the box stays
// open.
constexpr auto kPendingWait = std::chrono::seconds(5);

// The process-wide crash message, behind its own lock; no other lock is taken while it is held.
struct PendingCrash {
    std::mutex lock;
    CrashState state = CrashState::None;
    std::string text;
};
PendingCrash pending_crash;

std::atomic<bool> main_panicked{false};
std::atomic<bool> dialogs_enabled{false};
std::atomic<std::thread::id> main_thread{};
std::atomic<platform::PanicHook> previous_hook{&platform::default_panic_hook};

// Set by the hook and cleared by panic_handled, so a panic that finds it set has struck before a
// guard finished with the last one.
thread_local bool thread_panicked = false;
thread_local bool thread_panicked_again = false;
// Holding a value, even an empty string, means armed; nullopt means that panics go to the crash
// message.
thread_local std::optional<std::string> panic_capture;

bool on_main_thread() { return main_thread.load() == std::this_thread::get_id(); }

// A second panic on this thread ends the process; let the main thread show the message first.
void wait_for_crash_message() {
    // The main thread is the one that shows the box, so polling here would have it wait for
    // itself.
    if (on_main_thread()) {
        show_crash_message();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        {
            std::lock_guard hold(pending_crash.lock);
            const auto state = pending_crash.state;
            if (state == CrashState::None || state == CrashState::Shown) return;
            // Pending for over five seconds means the main thread is not coming round, perhaps
            // because it is stuck. In Showing the loop goes on without limit, so the process does
            // not end under a box the user is still reading.
            if (state == CrashState::Pending && std::chrono::steady_clock::now() - start > kPendingWait) return;
        }
        // Sleeps outside the block above, so the lock is free for the main thread to change the
        // state.
        std::this_thread::sleep_for(kWaitStep);
    }
}

[[noreturn]] void on_terminate() {
    // Stays as the message for a Panic, whose own words the hook has had already, for an exception
    // not derived from std::exception, and when there is no current exception.
    std::string message = "panic in a function that cannot unwind";
    if (const auto error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const platform::Panic&) {
        } catch (const std::exception& e) {
            message = fmt::format("uncaught exception: {}", e.what());
        } catch (...) {
        }
    }
    // Nothing unwinds from here, so this is always the thread's second panic.
    thread_panicked = true;
    panic_hook(platform::Panic{std::move(message), std::source_location::current()});
    // std::_Exit runs no destructors or exit handlers and need not flush the C streams, so they
    // are flushed first.
    std::fflush(nullptr);
    std::_Exit(kPanicStatus);
}

}  // namespace

void install_panic_hook(bool quiet) {
    dialogs_enabled = !quiet;
    main_thread = std::this_thread::get_id();
    const auto before = platform::set_panic_hook(&panic_hook);
    // On a second install the hook in place is panic_hook itself; storing it as the previous one
    // would make it call itself without end.
    if (before != &panic_hook) previous_hook = before;
    std::set_terminate(&on_terminate);
}

std::string thread_description() {
    if (on_main_thread()) return "the main thread";
    const auto& name = platform::current_thread_name();
    if (!name.empty()) return fmt::format("the thread {}", name);
    return "a thread of no name";
}

std::string crash_text(std::string_view message, std::string_view file, unsigned line) {
    std::string lines;
    std::size_t start = 0;
    // start may equal the size: after a final newline there is one more, empty, line.
    for (std::size_t n = 0; n < kCrashLines && start <= message.size(); ++n) {
        std::size_t end = message.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = message.size();
        auto piece = message.substr(start, end - start);
        if (!last && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        if (n > 0) lines += '\n';
        lines += piece;
        if (last) break;
        start = end + 1;
    }
    return fmt::format("{} ({}:{})", platform::utf8_prefix(lines, kCrashChars), file, line);
}

void panic_hook(const platform::Panic& panic) {
    // Must come before the next line, which would make a first panic look like a second.
    if (thread_panicked) thread_panicked_again = true;
    thread_panicked = true;
    const std::string who = thread_description();
    std::string message(formats::trim_unicode(panic.message));
    if (message.empty()) message = "a panic with no words";
    const std::string place = fmt::format(" ({}:{})", panic.where.file_name(), panic.where.line());
    const std::string backtrace = platform::capture_backtrace();
    formats::log_line_try(fmt::format("panic on {}{}: {}\n{}", who, place, message, backtrace));
    std::string text = crash_text(message, panic.where.file_name(), panic.where.line());

    // A second panic bypasses the capture: the process is ending, and nobody would be left to take
    // the text out.
    if (panic_capture && !thread_panicked_again) {
        *panic_capture = std::move(text);
    } else {
        const bool main = on_main_thread();
        if (main) main_panicked = true;
        std::lock_guard hold(pending_crash.lock);
        // The first message wins while it is pending or on screen. Once it has been shown, only a
        // panic of the main thread gets another box; later ones from other threads are just
        // logged.
        if (pending_crash.state == CrashState::None || (pending_crash.state == CrashState::Shown && main)) {
            pending_crash.state = CrashState::Pending;
            pending_crash.text = std::move(text);
        }
    }
    // Called after the lock's scope has closed, so the earlier hook never runs under
    // pending_crash.lock.
    previous_hook.load()(panic);
    // Comes last, when the message is already in place for the main thread to find.
    if (thread_panicked_again) wait_for_crash_message();
}

BoxText crash_box_text(bool main_thread_panicked, std::string_view crash) {
    BoxText box;
    std::string_view sentence;
    if (main_thread_panicked) {
        box.title = "halvore has crashed";
        sentence = "It is a fault of halvore's and nothing you did.";
    } else {
        box.title = "A part of halvore has stopped";
        sentence = "The game goes on, but something may be missing from it until you start it again, the sound "
                   "perhaps.";
    }
    box.text = fmt::format("{}\n\n{} Please report it, with the log and what you were doing, at {}", crash, sentence,
                           kIssueTracker);
    return box;
}

std::string log_offer_text(std::string_view message, const std::filesystem::path& log) {
    return fmt::format("{}\n\nThe log is {}\n\nShow the log file now?", message, platform::path_display(log));
}

// With the message "cannot start" and the causes "no file" and "disk gone", gives "cannot start",
// a blank line, then "no file: disk gone".
std::string start_failure_text(const platform::Error& error) {
    const auto causes = error.causes();
    if (causes.empty()) return error.message();
    std::string joined;
    for (std::size_t i = 0; i < causes.size(); ++i) joined += (i ? ": " : "") + causes[i];
    return fmt::format("{}\n\n{}", error.message(), formats::trim_unicode_end(joined));
}

namespace {

// The log's path when the file is there to be shown.
std::optional<std::filesystem::path> existing_log() {
    auto path = formats::log_path();
    std::error_code ec;
    // The error_code overload reports a failed check as false instead of throwing, so a log that
    // cannot be examined counts as absent.
    if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    return path;
}

void show_error_box(std::string_view title, std::string_view text) {
    if (const auto log = existing_log()) show_in_explorer(MessageLevel::Error, title, text, *log);
    else platform::show_message_box(MessageLevel::Error, MessageButtons::Ok, title, text);
}

}  // namespace

void show_crash_message() {
    std::string text;
    {
        std::lock_guard hold(pending_crash.lock);
        if (pending_crash.state != CrashState::Pending) return;
        // Text and state change under one lock, which is released before the box opens; a thread
        // that panics meanwhile can still take the lock and finds Showing.
        text = std::move(pending_crash.text);
        pending_crash.text.clear();
        pending_crash.state = CrashState::Showing;
    }
    // Without dialogs the state still goes on to Shown, which releases a thread in
    // wait_for_crash_message.
    if (dialogs_enabled) {
        const auto box = crash_box_text(main_panicked, text);
        show_error_box(box.title, box.text);
    }
    std::lock_guard hold(pending_crash.lock);
    // A panic while the box was open is not shown on top of it.
    pending_crash.text.clear();
    pending_crash.state = CrashState::Shown;
}

void show_in_explorer(MessageLevel level, std::string_view title, std::string_view message,
                      const std::filesystem::path& log) {
    if (platform::show_message_box(level, MessageButtons::YesNo, title, log_offer_text(message, log)))
        platform::show_file_in_file_manager(log);
}

void show_start_failure(const platform::Error& error) { show_error_box("halvore cannot go on", start_failure_text(error)); }

platform::Error error_graphics_failed(std::string detail) {
    return platform::Error(std::move(detail))
        .context("The graphics have failed, and the game cannot go on. Start halvore again. If this comes back, "
                 "update the graphics card's driver.");
}

void run_panic_switch(std::optional<std::string>& value, bool at_start) {
    if (!value) return;
    // "start" fires only at start-up and every other value only at a redraw.
    if (value->size() == 5) {
        if ((*value == "start") != at_start) return;
    } else if (at_start) {
        return;
    }
    // With "thread-callback" the panic happens on a new thread and, through panic_on_purpose,
    // inside the noexcept function.
    const bool on_thread = !at_start && value->size() > 5 && value->starts_with("thread");
    const std::string kind = std::move(*value);
    // Moving the string out leaves the optional engaged; the reset, done before the panic, is what
    // keeps the switch from firing again.
    value.reset();
    if (on_thread) {
        try {
            // The lambda holds its own copy of kind, because the detached thread can outlive this
            // call.
            spawn_guarded_thread("panics on purpose", [kind] { panic_on_purpose(kind); }).detach();
        } catch (const std::system_error&) {
        }
        return;
    }
    panic_on_purpose(kind);
}

void panic_on_purpose(std::string_view kind) {
    if (kind.size() > 8 && kind.ends_with("-callback")) panic_in_call_from_c();
    platform::panic(fmt::format("asked for with --panic {}", kind));
}

// The hook runs for the panic itself; the exception then meets noexcept and reaches on_terminate,
// which runs the hook a second time.
void panic_in_call_from_c() noexcept { platform::panic("asked for in a call from C"); }

bool main_thread_panicked() { return main_panicked; }
bool crash_dialogs_enabled() { return dialogs_enabled; }

void panic_handled() { thread_panicked = false; }

// Rethrows the exception to learn its type, so error must not be null.
void report_foreign_exception(const std::exception_ptr& error, std::source_location where) {
    std::string message = "an exception of an unknown kind";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = fmt::format("uncaught exception: {}", e.what());
    } catch (...) {
    }
    panic_hook(platform::Panic{std::move(message), where});
}

void arm_panic_capture() { panic_capture.emplace(); }

// Exchanging with nullopt disarms the capture as well; a plain move would leave it engaged with a
// moved-from string.
std::optional<std::string> take_panic_capture() { return std::exchange(panic_capture, std::nullopt); }

std::thread spawn_guarded_thread(std::string name, std::function<void()> body) {
    return std::thread([name = std::move(name), body = std::move(body)] {
        // Named before body runs, so that thread_description can give the name if body panics.
        platform::set_current_thread_name(name);
        guard_panics(body);
    });
}

// Reads both under one lock so that they belong together; the text is empty except in Pending.
std::pair<CrashState, std::string> crash_message_state() {
    std::lock_guard hold(pending_crash.lock);
    return {pending_crash.state, pending_crash.text};
}

namespace detail {

// The thread-local part is reset for the calling thread alone.
void reset_crash_state() {
    {
        std::lock_guard hold(pending_crash.lock);
        pending_crash.state = CrashState::None;
        pending_crash.text.clear();
    }
    main_panicked = false;
    thread_panicked = false;
    thread_panicked_again = false;
    panic_capture.reset();
}

}  // namespace detail

}  // namespace halvore::app
