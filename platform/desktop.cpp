/*
 * Implements one set of desktop calls twice, over Win32 and over POSIX, and _WIN32 picks the half
 * that is built. In the Windows half, UTF-8 text turns into UTF-16 in widen on its way to the
 * system and comes back through narrow. In the POSIX half, helper programs are located by
 * find_program, started by spawn and collected by wait_for. Failures come back as an empty
 * optional, false or an empty result, and both halves fall back to message_to_stderr when a
 * message box cannot be shown.
 */
#include "platform/desktop.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

#include <fmt/format.h>

#include "platform/text.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>
#else
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>

#include <SDL_messagebox.h>

extern char** environ;
#endif

namespace halvore::platform {

namespace {

// Deeper stacks lose their outermost frames. The POSIX capture spends one of these entries on its
// own frame, so it prints at most 63.
constexpr int kMaxBacktraceFrames = 64;

std::string box_title(std::string_view title) { return fmt::format("halvore: {}", title); }

// Where no box can be shown the text still reaches someone.
void message_to_stderr(std::string_view title, std::string_view text) {
    // A string_view need not end in a NUL, so its length is passed as the precision of the second
    // %s.
    std::fprintf(stderr, "%s\n\n%.*s\n", box_title(title).c_str(), static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

}  // namespace

#ifdef _WIN32

namespace {

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    // Called twice: without an output buffer it returns the number of UTF-16 units needed, then it
    // fills a string of that size. The explicit input length keeps a terminator out of the count.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The flags decide what an unpaired surrogate does: with WC_ERR_INVALID_CHARS the sizing call
// fails and the result is none, with 0 it becomes U+FFFD.
std::optional<std::string> narrow(std::wstring_view text, DWORD flags) {
    // The API answers 0 for empty input, which below means failure, so an empty text has to be
    // settled first.
    if (text.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

std::optional<std::string> narrow_strict(std::wstring_view text) { return narrow(text, WC_ERR_INVALID_CHARS); }
std::string narrow_lossy(std::wstring_view text) { return narrow(text, 0).value_or(std::string()); }

HKEY root_key(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    }
    return HKEY_LOCAL_MACHINE;
}

// An open key, closed on every way out.
struct RegistryKey {
    HKEY handle = nullptr;
    // A copy of this struct would close the same handle a second time. Keep each key in one place
    // and hand it on by reference, as open_key takes it.
    ~RegistryKey() {
        if (handle != nullptr) ::RegCloseKey(handle);
    }
};

// KEY_READ covers both uses here, querying a value and listing subkeys. On success the handle
// belongs to `out`, whose destructor closes it.
bool open_key(RegistryRoot root, std::string_view key, RegistryKey& out) {
    return ::RegOpenKeyExW(root_key(root), widen(key).c_str(), 0, KEY_READ, &out.handle) == ERROR_SUCCESS;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(widen(text)); }

std::vector<std::string> split_command_line(std::wstring_view command_line) {
    std::vector<std::string> args;
    int count = 0;
    // The API needs a terminated string, which a view does not promise. For an empty line it
    // returns the running program's own path, and that is dropped below as piece 0.
    const std::wstring line(command_line);
    wchar_t** wide = ::CommandLineToArgvW(line.c_str(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(narrow_lossy(wide[i]));
    ::LocalFree(wide);
    return args;
}

// argc and argv are ignored here: the system's wide command line is the source, so characters
// outside the ANSI code page survive.
std::vector<std::string> program_arguments(int, char**) { return split_command_line(::GetCommandLineW()); }

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) { return narrow_strict(path.native()); }

std::string path_display(const std::filesystem::path& path) { return narrow_lossy(path.native()); }

// The system's block, not the C runtime's copy: there an empty value is a value, not a removal.
std::optional<std::string> environment_value(std::string_view name) {
    const std::wstring wide_name = widen(name);
    std::wstring value(256, L'\0');
    // Another thread may lengthen the variable between the call that reports its size and the next
    // one, so the read is repeated, but at most eight times.
    for (int tries = 0; tries < 8; ++tries) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        // A return of 0 stands for a missing variable and for an empty one. The last error tells
        // them apart, which is why it is cleared before each call.
        if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        // On success n excludes the terminator; when the buffer is too small, n is the size needed
        // including it. A value of 300 units first gives 301, not below 256, so the buffer grows
        // to 301; the second call gives 300 and ends the loop.
        if (n < value.size()) {
            value.resize(n);
            return narrow_lossy(value);
        }
        value.resize(n);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> program_file_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int tries = 0; tries < 8; ++tries) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        // A path that does not fit is cut and n equals the buffer size, without a hint of the
        // length needed. Hence the doubling: from 260 units the eighth try has 33280, more than
        // the longest path Windows allows.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
}

std::optional<std::string> read_registry_string(RegistryRoot root, std::string_view key, std::string_view value) {
    RegistryKey open;
    if (!open_key(root, key, open)) return std::nullopt;
    const std::wstring value_name = widen(value);
    std::wstring buffer(256, L'\0');
    for (int tries = 0; tries < 8; ++tries) {
        DWORD type = 0;
        // The registry counts in bytes, the string in two-byte units. The call overwrites the
        // size, so it is set afresh on each try.
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LSTATUS status = ::RegQueryValueExW(open.handle, value_name.c_str(), nullptr, &type,
                                                  reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (status == ERROR_MORE_DATA) {
            // The one extra unit covers an odd byte count. With 512 bytes on offer, a value of 700
            // bytes resizes the buffer to 351 units, or 702 bytes.
            buffer.resize(size / sizeof(wchar_t) + 1);
            continue;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
        // The size now holds the bytes actually stored. Registry strings may be stored with a
        // terminator, without one or with several, so the trailing NULs are removed by hand.
        buffer.resize(size / sizeof(wchar_t));
        while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
        return narrow_strict(buffer);
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> registry_subkey_names(RegistryRoot root, std::string_view key) {
    RegistryKey open;
    if (!open_key(root, key, open)) return std::nullopt;
    DWORD count = 0, longest = 0;
    if (::RegQueryInfoKeyW(open.handle, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    // The longest name is reported without its terminator, which the enumeration also writes.
    std::vector<wchar_t> name(static_cast<std::size_t>(longest) + 1);
    std::vector<std::string> names;
    // The count and the longest length are a snapshot. If subkeys vanish or a longer one appears
    // meanwhile, the enumeration fails at that index and the names gathered so far are returned.
    for (DWORD i = 0; i < count; ++i) {
        // Goes in as the capacity with terminator and comes out as the name's length without it,
        // so it must be reset for each subkey.
        DWORD length = static_cast<DWORD>(name.size());
        if (::RegEnumKeyExW(open.handle, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(narrow_lossy(std::wstring_view(name.data(), length)));
    }
    return names;
}

bool show_message_box(MessageLevel level, MessageButtons buttons, std::string_view title, std::string_view text) {
    UINT flags = MB_SETFOREGROUND | MB_TASKMODAL;
    switch (level) {
        case MessageLevel::Information: flags |= MB_ICONINFORMATION; break;
        case MessageLevel::Warning: flags |= MB_ICONWARNING; break;
        case MessageLevel::Error: flags |= MB_ICONERROR; break;
    }
    switch (buttons) {
        case MessageButtons::Ok: flags |= MB_OK; break;
        case MessageButtons::OkCancel: flags |= MB_OKCANCEL; break;
        case MessageButtons::YesNo: flags |= MB_YESNO; break;
        case MessageButtons::YesNoCancel: flags |= MB_YESNOCANCEL; break;
    }
    // The widened strings are temporaries that live until the call returns, which is after the
    // user has answered. A return of 0 means that no box could be shown.
    const int answer = ::MessageBoxW(nullptr, widen(text).c_str(), widen(box_title(title)).c_str(), flags);
    if (answer == 0) message_to_stderr(title, text);
    return answer == IDYES;
}

std::optional<std::filesystem::path> pick_folder(std::string_view title) {
    // The new dialog style needs COM in a single-threaded apartment on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring wide_title = widen(title);
    BROWSEINFOW info{};
    // Only the pointer is stored, so wide_title has to outlive the dialog.
    info.lpszTitle = wide_title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    std::optional<std::filesystem::path> chosen;
    // A null list means the user cancelled. Otherwise the list belongs to this function and is
    // freed whether or not it yields a path.
    if (PIDLIST_ABSOLUTE list = ::SHBrowseForFolderW(&info)) {
        std::wstring buffer(32768, L'\0');
        if (::SHGetPathFromIDListEx(list, buffer.data(), static_cast<DWORD>(buffer.size()), GPFIDL_DEFAULT)) {
            // The path is written with a terminator into the oversized buffer; without this cut
            // the result would carry the NULs behind it.
            buffer.resize(std::wcslen(buffer.c_str()));
            chosen = std::filesystem::path(buffer);
        }
        ::CoTaskMemFree(list);
    }
    // Success includes the case where COM was already initialised on this thread, which needs its
    // own matching release. After a failure, such as a different threading mode, there is nothing
    // to release.
    if (SUCCEEDED(com)) ::CoUninitialize();
    return chosen;
}

void show_file_in_file_manager(const std::filesystem::path& file) {
    // Started by its full path in the Windows folder, never by a bare name that the current folder
    // could answer.
    std::wstring windows(MAX_PATH, L'\0');
    const UINT n = ::GetWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
    // When the buffer is too small the return value is the size needed, so n at or above the
    // buffer size is a failure as well.
    if (n == 0 || n >= windows.size()) return;
    windows.resize(n);
    const std::wstring explorer = windows + L"\\explorer.exe";
    // The quotes keep a path with spaces in one piece, as in /select,"C:\my sounds\a.wea". The
    // string must not be const, because CreateProcessW may write to its command line.
    std::wstring command = L"\"" + explorer + L"\" /select,\"" + file.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Both handles are closed at once, which does not end the process; it merely gives up this
    // program's hold on it.
    if (::CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &process)) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
}

std::string capture_backtrace() {
    std::array<void*, kMaxBacktraceFrames> frames{};
    // Skipping one frame leaves this function out, so number 0 is its caller.
    const USHORT count = ::CaptureStackBackTrace(1, static_cast<DWORD>(frames.size()), frames.data(), nullptr);
    std::string out;
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        std::string where = "?";
        // The first flag makes the call take the frame's address in place of a module name; the
        // second leaves the module's reference count alone, so nothing has to be released. An
        // address outside every loaded module stays "?".
        if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(frames[i]), &module)) {
            std::wstring name(MAX_PATH, L'\0');
            const DWORD len = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
            // The line shows the module's file name and the distance from its load address. That
            // distance stays the same between runs even when the module is loaded elsewhere.
            name.resize(len);
            where = fmt::format("{}+{:#x}", path_display(std::filesystem::path(name).filename()),
                                reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(module));
        }
        out += fmt::format("{:4}: {}\n", i, where);
    }
    return out;
}

#else  // POSIX

namespace {

// A variable that is set but empty counts as no display.
bool display_present() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// The program's file in an absolute folder of PATH: programs are never looked up relative to the
// current folder, and never through a shell.
std::optional<std::filesystem::path> find_program(std::string_view name) {
    const char* search = std::getenv("PATH");
    if (search == nullptr) return std::nullopt;
    std::string_view rest(search);
    // Takes one folder per round; without a further colon, substr runs to the end and that folder
    // is the last. With "bin:/usr/bin" the relative "bin" is passed over and only /usr/bin is
    // tried. An empty entry, which a shell would read as the current folder, is passed over too.
    while (true) {
        const auto colon = rest.find(':');
        const auto folder = rest.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            const auto candidate = std::filesystem::path(std::string(folder)) / std::string(name);
            // The error code overload turns a folder that cannot be examined into a plain no
            // instead of an exception.
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// Starts `program` with exactly `args` (the first being its name); its standard output goes to
// `out_fd` (or nowhere when -1), its standard input and error nowhere.
std::optional<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args, int out_fd) {
    // These pointers refer to the strings in `args`, which must stay unchanged until posix_spawn
    // returns. The cast only satisfies its signature; the list has to end in a null pointer.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Duplicating onto descriptor 1 gives a copy without the close-on-exec flag. The child thus
    // keeps its output while the pipe's own descriptors close when the program starts.
    if (out_fd >= 0) ::posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Returns an error number instead of setting errno. After success the caller owes the child a
    // wait_for, or it stays behind as a zombie once it ends.
    const int status = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return std::nullopt;
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR tries again. Other
    // errors give -1; otherwise the result is the raw status, to be read with WIFEXITED and
    // WEXITSTATUS.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

std::string demangled_frame(const char* symbol) {
    // glibc writes "file(name+offset) [address]"; the name is shown demangled when it can be.
    std::string text(symbol);
    const auto open = text.find('(');
    const auto plus = text.find('+', open == std::string::npos ? 0 : open);
    // A frame without a symbol, such as "prog(+0x1c)", has its plus right after the parenthesis
    // and is returned unchanged.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    // In "prog(_Z3foov+0x1c) [0x55]" the parenthesis is at 4 and the plus at 12, so the 7
    // characters from 5 are the name, and the result reads "prog(foo()+0x1c) [0x55]".
    const std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    // The demangler allocates its answer with malloc, so it has to be released with free.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                 std::free);
    if (status != 0 || !name) return text;
    return text.substr(0, open + 1) + name.get() + text.substr(plus);
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
    // A POSIX path is a string of bytes in no fixed encoding, so it is checked here and otherwise
    // passed on as it is.
    if (!is_valid_utf8(path.native())) return std::nullopt;
    return path.native();
}

std::string path_display(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::optional<std::string> environment_value(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    // Copied at once, because a later change to the environment may invalidate the pointer.
    return std::string(value);
}

std::optional<std::filesystem::path> program_file_path() {
    std::error_code ec;
    // On Linux this link leads to the running program's file. Where there is no /proc the read
    // fails and the answer is none.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
}

std::optional<std::string> read_registry_string(RegistryRoot, std::string_view, std::string_view) {
    return std::nullopt;
}

std::optional<std::vector<std::string>> registry_subkey_names(RegistryRoot, std::string_view) {
    return std::nullopt;
}

bool show_message_box(MessageLevel level, MessageButtons buttons, std::string_view title, std::string_view text) {
    if (display_present()) {
        // Differs from the other button numbers 0, 1 and 3 and from the initial -1, so no other
        // answer can pass for Yes.
        constexpr int kYes = 2;
        const auto enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        const auto escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        std::vector<SDL_MessageBoxButtonData> choices;
        switch (buttons) {
            // The only button answers to both Return and Escape.
            case MessageButtons::Ok: choices = {{enter | escape, 0, "OK"}}; break;
            case MessageButtons::OkCancel: choices = {{enter, 0, "OK"}, {escape, 1, "Cancel"}}; break;
            case MessageButtons::YesNo: choices = {{enter, kYes, "Yes"}, {escape, 3, "No"}}; break;
            case MessageButtons::YesNoCancel:
                choices = {{enter, kYes, "Yes"}, {0, 3, "No"}, {escape, 1, "Cancel"}};
                break;
        }
        Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        switch (level) {
            case MessageLevel::Information: flags |= SDL_MESSAGEBOX_INFORMATION; break;
            case MessageLevel::Warning: flags |= SDL_MESSAGEBOX_WARNING; break;
            case MessageLevel::Error: flags |= SDL_MESSAGEBOX_ERROR; break;
        }
        // The SDL structure stores bare pointers, so the title, the text and the button list are
        // locals that last until the box is closed.
        const std::string full_title = box_title(title);
        const std::string message(text);
        const SDL_MessageBoxData data{flags,         nullptr,        full_title.c_str(), message.c_str(),
                                      static_cast<int>(choices.size()), choices.data(), nullptr};
        int answer = -1;
        // Nonzero means SDL could not show the box; control then leaves the block and takes the
        // same way out as without a display.
        if (SDL_ShowMessageBox(&data, &answer) == 0) return answer == kYes;
    }
    message_to_stderr(title, text);
    return false;
}

std::optional<std::filesystem::path> pick_folder(std::string_view title) {
    if (!display_present()) return std::nullopt;
    const auto zenity = find_program("zenity");
    if (!zenity) return std::nullopt;
    int pipe_fds[2];
    // Close-on-exec keeps both ends out of programs that other threads start meanwhile. One that
    // inherited the write end would hold the pipe open, and the reading below would not end with
    // the picker.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    // The title is joined to its option in a single argument, so a title that begins with a dash
    // is not taken for an option.
    const auto pid = spawn(*zenity, {"zenity", "--file-selection", "--directory", fmt::format("--title={}", title)},
                           pipe_fds[1]);
    ::close(pipe_fds[1]);
    std::string chosen;
    // This process has already closed its write end. With it still open, read would wait forever
    // instead of returning 0 when the picker exits.
    if (pid) {
        std::array<char, 4096> buffer;
        // A path is far shorter than this; more is no answer of the picker's.
        constexpr std::size_t kMaxAnswer = 1 << 16;
        while (chosen.size() < kMaxAnswer) {
            const ssize_t n = ::read(pipe_fds[0], buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            chosen.append(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    ::close(pipe_fds[0]);
    if (!pid) return std::nullopt;
    // The read end is closed before this wait, so a picker still writing past the limit meets a
    // broken pipe instead of blocking on a full one.
    const int status = wait_for(*pid);
    // A cancelled zenity exits with a nonzero code, which is treated like a failure.
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    // zenity ends the path with one line break. Just one is removed, since a folder's name may
    // itself end in one.
    if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
    if (chosen.empty()) return std::nullopt;
    return std::filesystem::path(chosen);
}

void show_file_in_file_manager(const std::filesystem::path& file) {
    // The file managers reached through xdg-open cannot all select a file: open its folder.
    const auto opener = find_program("xdg-open");
    if (!opener) return;
    // A bare file name has no parent path and is passed on as it is.
    const auto folder = file.has_parent_path() ? file.parent_path() : file;
    const auto pid = spawn(*opener, {"xdg-open", folder.native()}, -1);
    if (!pid) return;
    // Reaped on the side so that it leaves no zombie; nobody waits for it.
    try {
        // The thread gets its own copy of the process number because this function returns before
        // the child ends. If no thread can be started, the exception is dropped and the opener
        // runs on.
        std::thread([pid = *pid] { wait_for(pid); }).detach();
    } catch (...) {
    }
}

std::string capture_backtrace() {
    std::array<void*, kMaxBacktraceFrames> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    // The pointers and the texts share one malloc block, so a single free releases them. When it
    // is null, the frames are printed as bare addresses.
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames.data(), count), std::free);
    std::string out;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i) {
        const std::string where = symbols ? demangled_frame(symbols.get()[i]) : fmt::format("{}", frames[i]);
        out += fmt::format("{:4}: {}\n", i - 1, where);
    }
    return out;
}

#endif

}  // namespace halvore::platform
