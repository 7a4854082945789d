/*
 * Finds the user's folder and keeps the program's log in it. One slot for the whole process holds
 * the open Logger, if there is one, behind a mutex. Ordinary entries pass through log_locked,
 * which folds repeats and applies the size cap, and then write_entry, which redacts, stamps and
 * flushes them. With no log open, log_line drops its text while log_note turns to standard error.
 * The mutex is not recursive, so code that runs under it must not log; the panic path checks for
 * that case and gives up after a limited wait.
 */
#include "formats/log.hpp"

#include <cerrno>
#include <cstring>
#include <atomic>
#include <mutex>
#include <thread>

#include "formats/notices.hpp"
#include "formats/reader.hpp"
#include "platform/desktop.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "platform/version.hpp"

namespace halvore::formats {

namespace fs = std::filesystem;
using platform::fail;

namespace {

constexpr const char* kNoFolder = "the system names no folder to keep it in";
constexpr const char* kLogFull = "The log is full: what comes next is not in it.";

// The log slot. `owner` lets the panic path see that its own thread holds the lock.
struct LogSlot {
    std::mutex mutex;
    // A default id belongs to no running thread, so it marks the lock as free. It is atomic
    // because log_line_try reads it without holding the mutex.
    std::atomic<std::thread::id> owner{};
    std::optional<Logger> logger;
};

// Never destroyed: threads and exit paths may still log while the process ends.
LogSlot& slot() {
    static LogSlot* s = new LogSlot;
    return *s;
}

// Holds the slot's mutex for a scope and keeps `owner` in step with it. Locking the mutex without
// this class would leave the owner unset, and a panic on that thread would then not see that it
// holds the lock itself.
class SlotLock {
public:
    explicit SlotLock(LogSlot& s) : s_(s) {
        s_.mutex.lock();
        s_.owner = std::this_thread::get_id();
    }
    // For a mutex this thread has already locked through try_lock; the destructor unlocks it all
    // the same.
    SlotLock(LogSlot& s, std::adopt_lock_t) : s_(s) { s_.owner = std::this_thread::get_id(); }
    ~SlotLock() {
        // Cleared before the unlock: done afterwards, it could wipe the id of a thread that had
        // just taken the lock.
        s_.owner = std::thread::id{};
        s_.mutex.unlock();
    }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;

private:
    LogSlot& s_;
};

// Set and not empty.
std::optional<std::string> env_value(const char* name) {
    auto value = platform::environment_value(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// Letters and digits in the Unicode sense, near enough for telling where a folder name ends:
// ASCII exactly; beyond it everything but the common punctuation, symbol and space blocks.
bool is_alphanumeric(char32_t cp) {
    // Setting bit 0x20 turns 'A' to 'Z' into 'a' to 'z', so one range test serves both cases.
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
    if (cp <= 0xBF) {
        for (char32_t ok : {0xAAu, 0xB2u, 0xB3u, 0xB5u, 0xB9u, 0xBAu, 0xBCu, 0xBDu, 0xBEu})
            if (cp == ok) return true;
        return false;
    }
    if (cp == 0xD7 || cp == 0xF7) return false;
    const std::pair<char32_t, char32_t> not_letters[] = {
        {0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2190, 0x23FF}, {0x2500, 0x27BF}, {0x2E00, 0x2E7F},
        {0x3000, 0x3003}, {0xFE30, 0xFE4F}, {0xFF01, 0xFF0F}, {0xFFF0, 0xFFFF}, {0x1F000, 0x1FAFF},
    };
    for (const auto& [lo, hi] : not_letters)
        if (cp >= lo && cp <= hi) return false;
    return true;
}

// The last piece of a path written with '/' or '\', trailing separators ignored; none for a
// root, a drive, "." or "..".
std::optional<std::string> last_component(std::string_view path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    // With the trailing separators gone, "C:\Users\me\" gives "me", while "C:\" has become "C:"
    // and is refused for its colon.
    const auto at = path.find_last_of("/\\");
    const std::string_view last = at == std::string_view::npos ? path : path.substr(at + 1);
    if (last.empty() || last == "." || last == ".." || last.find(':') != std::string_view::npos) return std::nullopt;
    return std::string(last);
}

std::string replace_all(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from) out += to;
        else out += c;
    }
    return out;
}

// Keeps the list free of empty and repeated texts. The comparison is exact, so spellings that
// differ in case both stay, which does no harm as the first match wins.
void add_redaction(std::vector<LogRedaction>& list, std::string text) {
    if (text.empty()) return;
    for (const auto& entry : list)
        if (entry.text == text) return;
    list.push_back({std::move(text), "~"});
}

std::string format_entry_body(std::string_view text, const std::vector<LogRedaction>& redactions) {
    // Whatever an entry holds, the log stays UTF-8 text.
    const std::string redacted = redact_log_text(trim_unicode_end(platform::utf8_lossy(text)), redactions);
    std::string body;
    body.reserve(redacted.size());
    for (char c : redacted) {
        body += c;
        // Nine columns of time and two spaces make eleven, so continuation lines start under the
        // text of the first.
        if (c == '\n') body.append(11, ' ');
    }
    return body;
}

// The text under the lock; called with a log open.
void log_locked(Logger& logger, const std::string& text) {
    // Compares the text before redaction and without its time stamp. A, A, A, B is written as A,
    // "(the same again, 2 times)", B.
    if (text == logger.last_text) {
        ++logger.repeats;
        return;
    }
    if (logger.bytes_written > kLogCap) return;  // full: dropped, and the repeats are never written
    // The count has to go out before the new text, or it would seem to refer to the wrong entry.
    logger.flush_repeats();
    logger.write_entry(text);
    logger.last_text = text;
    // The entry that crosses the cap is written whole, so the file ends somewhat above kLogCap.
    // The closing remark goes straight to write_entry, since log_locked would drop it from now on.
    if (logger.bytes_written > kLogCap) logger.write_entry(kLogFull);
}

const char* architecture() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#else
    return "unknown";
#endif
}

std::optional<WindowsVersion> read_windows_version() {
    constexpr const char* key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    // Listing the key's subkeys is what tells whether it can be opened.
    if (!platform::registry_subkey_names(platform::RegistryRoot::LocalMachine, key)) return std::nullopt;
    return WindowsVersion{
        platform::read_registry_string(platform::RegistryRoot::LocalMachine, key, "CurrentBuild").value_or(""),
        platform::read_registry_string(platform::RegistryRoot::LocalMachine, key, "DisplayVersion").value_or(""),
    };
}

// Runs on whichever thread reports the diagnostic and takes the slot's lock through log_line.
// Platform calls made under that lock must therefore not report an error or a warning, or the
// thread would wait for itself.
void diagnostics_sink(platform::DiagnosticLevel level, std::string_view source, std::string_view message) {
    const char* name = nullptr;
    switch (level) {
        case platform::DiagnosticLevel::Error: name = "ERROR"; break;
        case platform::DiagnosticLevel::Warning: name = "WARN"; break;
        case platform::DiagnosticLevel::Info:
        case platform::DiagnosticLevel::Debug:
        case platform::DiagnosticLevel::Trace: return;
    }
    log_line("{} of {}: {}", name, source, message);
}

}  // namespace

std::optional<fs::path> user_folder() {
    if (auto dir = env_value("ZEMVAR_USER_DIR")) return platform::path_from_utf8(*dir);
    if (auto appdata = env_value("APPDATA")) return platform::path_from_utf8(*appdata) / "halvore";
    return std::nullopt;
}

// "a//./b" gives base/a/b. A leading separator only makes an empty piece, so "/a" stays below the
// base too. One refused piece refuses the whole path.
std::optional<fs::path> join_relative(const fs::path& base, std::string_view relative) {
    fs::path out = base;
    while (!relative.empty()) {
        const auto at = relative.find_first_of("/\\");
        const std::string_view piece = relative.substr(0, at);
        relative = at == std::string_view::npos ? std::string_view{} : relative.substr(at + 1);
        if (piece.empty() || piece == ".") continue;
        // A piece such as "C:" could replace the base when appended on Windows, and a NUL would
        // end the name early in C calls.
        if (piece == ".." || piece.find(':') != std::string_view::npos || piece.find('\0') != std::string_view::npos)
            return std::nullopt;
        out /= platform::path_from_utf8(std::string(piece));
    }
    return out;
}

std::optional<fs::path> user_path(std::string_view name) {
    const auto folder = user_folder();
    if (!folder) return std::nullopt;
    return join_relative(*folder, name);
}

std::optional<fs::path> log_path() { return user_path("halvore.log"); }

void Logger::write_entry(std::string_view text) {
    const auto elapsed = std::chrono::steady_clock::now() - opened;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // Whole seconds and the rest are converted apart, so a long run loses no precision. 1234567890
    // ns becomes 1 + 0.23456789 and prints as 1.235.
    const double seconds = static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
    const std::string entry = fmt::format("{:>9.3f}  {}\n", seconds, format_entry_body(text, redactions));
    bytes_written += entry.size();
    if (file) {
        std::fwrite(entry.data(), 1, entry.size(), file.get());
        std::fflush(file.get());
    }
}

void Logger::flush_repeats() {
    // Reset as it is read, so a second call writes nothing.
    const std::uint64_t count = std::exchange(repeats, 0);
    if (count == 1) write_entry("(the same again)");
    else if (count > 1) write_entry(fmt::format("(the same again, {} times)", count));
}

platform::Result<fs::path> open_log() {
    const auto folder = user_folder();
    if (!folder) return fail(kNoFolder);
    const auto path = join_relative(*folder, "halvore.log");
    if (!path) return fail(kNoFolder);
    // Gathered before the slot is locked, as this reads the environment and asks the file system.
    auto redactions = log_redactions();
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return fail(fmt::format("cannot create {}: {}", platform::path_display(path->parent_path()), ec.message()));
    // From here until the new Logger is in the slot no log is open, and what other threads send to
    // log_line is dropped. Should opening the new file fail, it stays that way.
    close_log();  // this process's own log ends first: Windows renames no file that is open
    fs::rename(*path, path->parent_path() / "halvore.previous.log", ec);  // no old log is no fault
    std::FILE* file = platform::open_stdio_file(*path, "wb");
    if (!file) return fail(fmt::format("cannot write {}: {}", platform::path_display(*path), std::strerror(errno)));
    Logger logger;
    logger.redactions = std::move(redactions);
    logger.opened = std::chrono::steady_clock::now();
    logger.file.reset(file);
    auto& s = slot();
    SlotLock lock(s);
    // The Logger is complete, with its redactions, before any other thread can reach it, so no
    // entry is written unredacted.
    s.logger = std::move(logger);
    return *path;
}

void close_log() {
    auto& s = slot();
    SlotLock lock(s);
    // The folded repeats must go out first: the reset closes the file and discards the count.
    if (s.logger) s.logger->flush_repeats();
    s.logger.reset();
}

void detail::log_vformat(fmt::string_view format, fmt::format_args args) {
    auto& s = slot();
    SlotLock lock(s);
    if (!s.logger) return;
    // Formatting happens under the lock, so a formatter of one of the arguments must not log.
    log_locked(*s.logger, fmt::vformat(format, args));
}

void log_line_try(std::string_view text) {
    auto& s = slot();
    // The panicking thread may hold the lock itself; then no try can succeed.
    if (s.owner.load() == std::this_thread::get_id()) return;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (s.mutex.try_lock()) {
            // Takes over the mutex that try_lock has just locked; the early return below releases
            // it.
            SlotLock lock(s, std::adopt_lock);
            if (s.logger) {
                s.logger->flush_repeats();
                s.logger->write_entry(text);
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void log_note(std::string_view text) {
    {
        // The inner scope gives the lock back before the write to standard error, so a slow
        // console holds up no other thread's logging.
        auto& s = slot();
        SlotLock lock(s);
        if (s.logger) {
            log_locked(*s.logger, std::string(text));
            return;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void log_skipped(std::string_view name, std::string_view why) { log_note(fmt::format("skipped {}: {}", name, why)); }

// A name met again keeps its first reason; the later one is dropped.
void SkippedFiles::add(std::string name, std::string why) {
    for (const auto& [known, _] : files)
        if (platform::ascii_iequals(known, name)) return;
    files.emplace_back(std::move(name), std::move(why));
}

void SkippedFiles::say() const {
    for (const auto& [name, why] : files) log_skipped(name, why);
}

void log_fault(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // The text goes in as an argument and not as the format, so braces in it are printed as they
    // are.
    log_line("fault: {}", text);
}

std::vector<LogRedaction> log_redactions() {
    const auto profile = platform::environment_value("USERPROFILE");
    if (!profile) return {};
    const std::string& value = *profile;
    const auto last = last_component(value);
    // A profile that is just a drive or a root yields no redactions at all, as replacing "C:"
    // would garble every path on that drive.
    if (!last || !platform::is_valid_utf8(*last)) return {};
    std::vector<std::string> candidates{value};
    std::error_code ec;
    if (!value.empty()) {
        // The profile folder may be reached through a link, so its resolved form is hidden as
        // well. If it cannot be resolved, the form as given is used alone.
        const fs::path canonical = fs::canonical(platform::path_from_utf8(value), ec);
        if (!ec) {
            if (auto text = platform::path_to_utf8(canonical)) candidates.push_back(std::move(*text));
        }
    }
    std::vector<LogRedaction> list;
    for (std::string_view candidate : candidates) {
        if (!platform::is_valid_utf8(candidate)) continue;
        while (candidate.starts_with("\\\\?\\")) candidate.remove_prefix(4);
        while (!candidate.empty() && (candidate.back() == '\\' || candidate.back() == '/')) candidate.remove_suffix(1);
        // Three spellings are listed: C:\Users\me, the same with doubled backslashes as in escaped
        // text, and C:/Users/me. For a path without backslashes they are equal and add_redaction
        // keeps one.
        add_redaction(list, std::string(candidate));
        add_redaction(list, replace_all(candidate, '\\', "\\\\"));
        add_redaction(list, replace_all(candidate, '\\', "/"));
    }
    list.push_back({fmt::format("{}/{}", "/run/media", *last), "(media)"});
    list.push_back({fmt::format("{}/{}", "/media", *last), "(media)"});
    return list;
}

// Scans from left to right and takes the first entry in list order that fits, not the longest.
// Matching ignores ASCII case, and a replacement is not scanned again.
std::string redact_log_text(std::string_view text, const std::vector<LogRedaction>& list) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        const LogRedaction* match = nullptr;
        for (const auto& entry : list) {
            // An empty text would match everywhere without moving `i`, and the loop would never
            // end.
            if (entry.text.empty() || !platform::ascii_istarts_with(rest, entry.text)) continue;
            const std::size_t end = i + entry.text.size();
            if (end < text.size()) {
                const char32_t next = platform::utf8_char_at(text, end).code;
                // The match must end where the folder name ends: C:\Users\me is replaced in
                // "C:\Users\me\x" but not in "C:\Users\meg" or "C:\Users\me-2".
                if (is_alphanumeric(next) || next == '-' || next == '_') continue;
            }
            match = &entry;
            break;
        }
        if (match) {
            out += match->replacement;
            i += match->text.size();
        } else {
            const std::size_t len = platform::utf8_char_at(text, i).size;
            // A whole character is copied, so the next comparison never starts in the middle of
            // one.
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string redact_text(std::string_view text) { return redact_log_text(text, log_redactions()); }

void install_diagnostics_sink() { platform::install_diagnostic_sink(diagnostics_sink); }

std::string windows_text(const std::optional<WindowsVersion>& version) {
    if (!version) return "Windows";
    const auto build = platform::parse_u32(version->current_build);
    // A build that does not parse also counts as "10 or older". "22000" gives 11 and "21999" does
    // not.
    const char* name = build && *build >= 22000 ? "11" : "10 or older";
    return fmt::format("Windows {} {} (build {})", name, version->display_version, version->current_build);
}

std::string command_line_text(std::span<const std::string> args) {
    if (args.empty()) return "nothing";
    std::string out = "[";
    for (std::size_t n = 0; n < args.size(); ++n) {
        if (n) out += ", ";
        // Bytes that are not UTF-8 come out as U+FFFD, so the log stays text.
        out += platform::quote_text(args[n]);
    }
    return out + "]";
}

void write_log_header(std::span<const std::string> args) {
    // A failure to open does not end the start-up: it is reported, and the log_line calls below do
    // nothing while no log is open.
    if (auto opened = open_log(); !opened) {
        const std::string error = opened.error().one_line();
        log_fault("no log: " + error);
        notice_cannot_write(error);
    }
    log_line("halvore {}", platform::kProgramVersion);
    log_line("{}, {}", windows_text(read_windows_version()), architecture());
    log_line("command line: {}", command_line_text(args));
    // Installed last, so the header lines come before any diagnostic this sink passes on.
    install_diagnostics_sink();
}

}  // namespace halvore::formats
