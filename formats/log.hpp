#pragma once
// The user folder and the log.
//
// The user folder is ZEMVAR_USER_DIR when set and not empty, else APPDATA joined with "halvore",
// else there is none. The log is halvore.log in it; the run before's log is kept as
// halvore.previous.log. Each entry is the time since the log was opened, in seconds with three
// decimals right-aligned in nine columns, two spaces and the text; continuation lines are indented
// by eleven spaces to line up with the text. Repeats of the last line are folded into "(the same
// again)"; entries stop at 1 MiB; the user's profile folder is written as "~".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/error.hpp"

namespace halvore::formats {

inline constexpr std::uint64_t kLogCap = 0x100000;

// ZEMVAR_USER_DIR when set and not empty, else APPDATA/halvore, else none. Not created here.
std::optional<std::filesystem::path> user_folder();
// The base with the pieces of `relative` ('/' or '\' separated) appended; empty and "." pieces are
// skipped. None when a piece is not a plain name (".." or one holding ':' or NUL).
std::optional<std::filesystem::path> join_relative(const std::filesystem::path& base, std::string_view relative);
std::optional<std::filesystem::path> user_path(std::string_view name);
std::optional<std::filesystem::path> log_path();

struct LogRedaction {
    std::string text;
    std::string replacement;  // "~" or "(media)"
    bool operator==(const LogRedaction&) const = default;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The open log. Entries go to the file at once: nothing is buffered in the program.
struct Logger {
    std::vector<LogRedaction> redactions;
    std::string last_text;
    std::chrono::steady_clock::time_point opened;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::uint64_t bytes_written = 0;
    std::uint64_t repeats = 0;

    // One entry, stamped with the time since the log was opened. Write errors are ignored; the
    // bytes count all the same.
    void write_entry(std::string_view text);
    // Writes "(the same again)" for the folded repeats, if any.
    void flush_repeats();
};

// Opens halvore.log (keeping the one before as halvore.previous.log) and makes it the log.
platform::Result<std::filesystem::path> open_log();
// Ends the log, its folded repeats written out; notes go to standard error again.
void close_log();
// Opens the log and writes its header: version, system, processor and `args`, the command line
// after the program's name. Then takes the platform layers' diagnostics into the log.
void write_log_header(std::span<const std::string> args);

namespace detail {
void log_vformat(fmt::string_view format, fmt::format_args args);
}

// One entry, through the folding and the cap. Formatted only when a log is open.
template <class... T>
void log_line(fmt::format_string<T...> format, T&&... args) {
    detail::log_vformat(format, fmt::make_format_args(args...));
}

// One entry on the panic path: waits at most 50 tries of 10 ms for the log, then gives up. No
// folding and no cap.
void log_line_try(std::string_view text);
// The text on standard error and a "fault: " entry in the log.
void log_fault(std::string_view text);
// One entry in the log, or the text on standard error when no log is open.
void log_note(std::string_view text);
// "skipped {name}: {why}" through log_note, for a game file that is left out without an error.
void log_skipped(std::string_view name, std::string_view why);

// Game files left out while something is built, each once (ASCII case ignored) with why, in the
// order met; said together when the building is done, so a file met twice is said once.
struct SkippedFiles {
    std::vector<std::pair<std::string, std::string>> files;
    void add(std::string name, std::string why);
    void say() const;
};

// The user's profile folder (USERPROFILE) in its written forms, and the removable media named
// after its last component.
std::vector<LogRedaction> log_redactions();
std::string redact_log_text(std::string_view text, const std::vector<LogRedaction>& list);
std::string redact_text(std::string_view text);

// Logs the platform layers' errors and warnings as "ERROR of <source>: <message>" and "WARN of ...".
void install_diagnostics_sink();

// The parts of the header that are worked out from the system, for their tests.
struct WindowsVersion {
    std::string current_build;
    std::string display_version;
};
// "Windows" when the version key cannot be read; else "Windows 11 ..." from build 22000 on.
std::string windows_text(const std::optional<WindowsVersion>& version);
// "nothing", or the arguments quoted and escaped in a bracketed list.
std::string command_line_text(std::span<const std::string> args);

}  // namespace halvore::formats
