#include "platform/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace halvore::platform {
namespace fs = std::filesystem;
namespace {

// Tries at a free temporary name; each name is 64 random bits, so a clash means another writer
// drew the same bits, and a few draws settle it.
constexpr int kNameAttempts = 8;

std::unexpected<Error> system_fail(int code) {
    return fail(std::error_code(code, std::system_category()).message());
}

std::unexpected<Error> errno_fail(int code) {
    return fail(std::error_code(code, std::generic_category()).message());
}

fs::path folder_of(const fs::path& path) {
    auto folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

fs::path fresh_temporary_name(const fs::path& path) {
    std::random_device device;
    const std::uint64_t high = device();
    const std::uint64_t low = device();
    auto name = temporary_stem(path);
    name += fmt::format(".{:016x}", (high << 32) | (low & 0xFFFFFFFFu));
    return name;
}

bool old_enough(const fs::path& file) {
    std::error_code ec;
    const auto written = fs::last_write_time(system_path(file), ec);
    return !ec && fs::file_time_type::clock::now() - written > kAbandonedAfter;
}

}  // namespace

#ifdef _WIN32

// Beyond MAX_PATH the system takes a path only in its extended-length form (\\?\C:\... or
// \\?\UNC\server\...), which must be absolute and use backslashes only. Shorter paths stay as
// they are. 248 is the limit for folders (MAX_PATH less room for an 8.3 name).
fs::path system_path(const fs::path& path) {
    constexpr std::size_t kLongFrom = 248;
    const auto& text = path.native();
    if (text.size() < kLongFrom || text.starts_with(L"\\\\?\\")) return path;
    std::error_code ec;
    const auto full = fs::absolute(path, ec).lexically_normal().make_preferred();
    if (ec) return path;
    const auto& full_text = full.native();
    if (full_text.starts_with(L"\\\\")) return fs::path(L"\\\\?\\UNC\\" + full_text.substr(2));
    return fs::path(L"\\\\?\\" + full_text);
}

#else

fs::path system_path(const fs::path& path) { return path; }

#endif

namespace {

#ifdef _WIN32

int last_error() { return static_cast<int>(::GetLastError()); }

Status write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return system_fail(last_error());
        bytes.remove_prefix(written);
    }
    return {};
}

// Held open without sharing while it is written, so no other program deletes it meanwhile.
struct Temporary {
    HANDLE handle = INVALID_HANDLE_VALUE;
    fs::path path;
};

Result<Temporary> create_temporary(const fs::path& path) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        auto name = fresh_temporary_name(path);
        HANDLE handle = ::CreateFileW(system_path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return Temporary{handle, std::move(name)};
        if (::GetLastError() != ERROR_FILE_EXISTS) return system_fail(last_error());
    }
    return system_fail(ERROR_FILE_EXISTS);
}

Status finish_temporary(Temporary& temp) {
    Status status;
    if (!::FlushFileBuffers(temp.handle)) status = system_fail(last_error());
    if (!::CloseHandle(std::exchange(temp.handle, INVALID_HANDLE_VALUE)) && status) status = system_fail(last_error());
    return status;
}

void drop_temporary(Temporary& temp) {
    if (temp.handle != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(temp.handle, INVALID_HANDLE_VALUE));
    ::DeleteFileW(system_path(temp.path).c_str());
}

Status replace_file(Temporary& temp, const fs::path& path) {
    // Another program may hold the old file open for a moment (a second writer, a virus scanner).
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(system_path(temp.path).c_str(), system_path(path).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        const DWORD code = ::GetLastError();
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == 20)
            return system_fail(static_cast<int>(code));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A file still open in its writer refuses to be deleted; the age covers the moment between its
// closing and its rename.
void remove_if_abandoned(const fs::path& file) {
    if (old_enough(file)) ::DeleteFileW(system_path(file).c_str());
}

#else

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

int lock_file(int fd, int how) {
    int result;
    do result = ::flock(fd, how);
    while (result != 0 && errno == EINTR);
    return result;
}

// Whether the name still refers to the open file: a cleaner may have removed it in between.
bool still_named(int fd, const fs::path& name) {
    struct stat open_file {}, named {};
    return ::fstat(fd, &open_file) == 0 && ::lstat(name.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

// Kept open, and locked, from its creation until after the rename: the lock is what tells other
// writers that this one is alive, and the system lets go of it when the process ends.
struct Temporary {
    int handle = -1;
    fs::path path;
};

Result<Temporary> create_temporary(const fs::path& path) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        auto name = fresh_temporary_name(path);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return system_fail(errno);
        }
        // A file system without locks leaves the age rule to protect the file.
        (void)lock_file(fd, LOCK_EX);
        if (still_named(fd, name)) return Temporary{fd, std::move(name)};
        ::close(fd);
    }
    return system_fail(EEXIST);
}

Status finish_temporary(Temporary& temp) {
    if (::fsync(temp.handle) != 0) return system_fail(errno);
    return {};
}

void drop_temporary(Temporary& temp) {
    ::unlink(temp.path.c_str());
    if (temp.handle >= 0) ::close(std::exchange(temp.handle, -1));
}

Status replace_file(Temporary& temp, const fs::path& path) {
    if (::rename(temp.path.c_str(), path.c_str()) != 0) return system_fail(errno);
    // The rename itself is made durable by flushing the folder; a folder that cannot be opened or
    // flushed (some file systems refuse) does not undo a rename that has happened.
    const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (::close(std::exchange(temp.handle, -1)) != 0) return system_fail(errno);
    return {};
}

void remove_if_abandoned(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    bool abandoned;
    if (lock_file(fd, LOCK_EX | LOCK_NB) == 0) abandoned = true;
    else abandoned = errno != EWOULDBLOCK && old_enough(file);
    // Unlinked while the lock is held, so a writer that opened the same file sees it gone.
    if (abandoned && still_named(fd, file)) ::unlink(file.c_str());
    ::close(fd);
}

#endif

void remove_abandoned_temporaries(const fs::path& path) {
    const auto names = list_folder(folder_of(path));
    if (!names) return;
    for (const auto& name : *names)
        if (is_temporary_of(path, name)) remove_if_abandoned(folder_of(path) / name);
}

}  // namespace

std::FILE* open_stdio_file(const fs::path& path, const char* mode) {
#ifdef _WIN32
    // "N": not inherited by child processes, as O_CLOEXEC elsewhere.
    std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    wide_mode += L'N';
    return ::_wfopen(system_path(path).c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
#endif
}

fs::path temporary_stem(const fs::path& path) {
    auto stem = path;
    stem.replace_extension("new");
    return stem;
}

bool is_temporary_of(const fs::path& path, const fs::path& name) {
    const auto stem = temporary_stem(path).filename().native();
    const auto& text = name.native();
    if (text.size() != stem.size() + 17 || text.compare(0, stem.size(), stem) != 0 || text[stem.size()] != '.')
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(stem.size()) + 1, text.end(),
                       [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace {

// Chunks of a read; one byte beyond the cap tells whether the file holds more.
constexpr std::size_t kReadChunk = 1 << 16;

#ifdef _WIN32

// An open regular file and the size the system gives for it.
struct RegularFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint64_t size = 0;
    RegularFile() = default;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

// A folder fails to open without backup semantics; a pipe, a console or a device opens but is no
// disk file, and a read from it could wait for ever.
Status open_regular(const fs::path& path, RegularFile& out) {
    out.handle = ::CreateFileW(system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out.handle == INVALID_HANDLE_VALUE) {
        const int code = last_error();
        // A folder is said as a folder, not as the access refusal the system gives for it.
        const DWORD attributes = ::GetFileAttributesW(system_path(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return errno_fail(EISDIR);
        return system_fail(code);
    }
    if (::GetFileType(out.handle) != FILE_TYPE_DISK) return fail(std::string(kNotRegular));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(out.handle, &size)) return system_fail(last_error());
    out.size = static_cast<std::uint64_t>(size.QuadPart);
    return {};
}

Result<std::size_t> read_some(RegularFile& file, std::uint8_t* into, std::size_t want) {
    DWORD got = 0;
    if (!::ReadFile(file.handle, into, static_cast<DWORD>(want), &got, nullptr)) return system_fail(last_error());
    return static_cast<std::size_t>(got);
}

#else

struct RegularFile {
    int handle = -1;
    std::uint64_t size = 0;
    RegularFile() = default;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile() {
        if (handle >= 0) ::close(handle);
    }
};

// Opened without waiting, so that a named pipe in the file's place cannot hold the open for ever;
// anything but a regular file is refused before a byte is read.
Status open_regular(const fs::path& path, RegularFile& out) {
    do out.handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (out.handle < 0 && errno == EINTR);
    if (out.handle < 0) return errno_fail(errno);
    struct stat info {};
    if (::fstat(out.handle, &info) != 0) return errno_fail(errno);
    if (S_ISDIR(info.st_mode)) return errno_fail(EISDIR);
    if (!S_ISREG(info.st_mode)) return fail(std::string(kNotRegular));
    const int flags = ::fcntl(out.handle, F_GETFL);
    if (flags < 0 || ::fcntl(out.handle, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno_fail(errno);
    out.size = static_cast<std::uint64_t>(info.st_size);
    return {};
}

Result<std::size_t> read_some(RegularFile& file, std::uint8_t* into, std::size_t want) {
    for (;;) {
        const auto n = ::read(file.handle, into, want);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return errno_fail(errno);
    }
}

#endif

// Up to cap bytes of an open file, and whether it held more. The size the system gave sizes the
// buffer (no more than the cap allows); the file may still grow or shrink while it is read.
Result<FileStart> read_open_file(RegularFile& file, std::uint64_t cap) {
    FileStart out;
    out.size = file.size;
    out.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, cap)));
    std::uint8_t chunk[kReadChunk];
    for (;;) {
        const std::uint64_t room = cap - out.bytes.size();
        const std::size_t want = room >= sizeof chunk ? sizeof chunk : static_cast<std::size_t>(room) + 1;
        HV_TRY_ASSIGN(const std::size_t n, read_some(file, chunk, want));
        out.bytes.insert(out.bytes.end(), chunk, chunk + n);
        if (out.bytes.size() > cap) {
            out.bytes.resize(static_cast<std::size_t>(cap));
            out.cut = true;
            break;
        }
        if (n == 0) break;
    }
    return out;
}

std::unexpected<Error> over_cap(std::uint64_t cap) { return fail(fmt::format("the file holds more than {} bytes", cap)); }

}  // namespace

Result<FileStart> read_file_start(const fs::path& path, std::uint64_t cap) {
    RegularFile file;
    HV_TRY(open_regular(path, file));
    return read_open_file(file, cap);
}

Result<std::vector<std::uint8_t>> read_file(const fs::path& path, std::uint64_t cap) {
    RegularFile file;
    HV_TRY(open_regular(path, file));
    if (file.size > cap) return over_cap(cap);
    HV_TRY_ASSIGN(auto start, read_open_file(file, cap));
    if (start.cut) return over_cap(cap);
    return std::move(start.bytes);
}

Result<std::optional<std::vector<std::uint8_t>>> read_existing_file(const fs::path& path, std::uint64_t cap) {
    if (!path_exists(path)) return std::optional<std::vector<std::uint8_t>>{};
    auto bytes = read_file(path, cap);
    if (!bytes) return std::unexpected(std::move(bytes).error());
    return std::optional(std::move(*bytes));
}

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(system_path(path), ec));
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::status(system_path(path), ec));
}

Status create_folders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(system_path(folder), ec);
    if (ec) return fail(ec.message());
    return {};
}

Status remove_file(const fs::path& path) {
    std::error_code ec;
    fs::remove(system_path(path), ec);
    if (ec) return fail(ec.message());
    return {};
}

#ifdef _WIN32

// The C runtime's listing stops at MAX_PATH; the system's own takes the extended-length form.
Result<std::vector<fs::path>> list_folder(const fs::path& folder) {
    WIN32_FIND_DATAW entry;
    const auto pattern = system_path(folder / L"x").native();
    HANDLE find = ::FindFirstFileExW((pattern.substr(0, pattern.size() - 1) + L"*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return system_fail(last_error());
    std::vector<fs::path> names;
    do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") names.emplace_back(name);
    } while (::FindNextFileW(find, &entry));
    const DWORD code = ::GetLastError();
    ::FindClose(find);
    if (code != ERROR_NO_MORE_FILES) return system_fail(static_cast<int>(code));
    std::sort(names.begin(), names.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return names;
}

#else

// readdir rather than a directory iterator, which builds every entry's whole path: game paths are
// resolved through listings, some dozens of them for one world.
Result<std::vector<fs::path>> list_folder(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return errno_fail(errno);
    std::vector<std::string> names;
    int code = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            code = errno;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    if (code) return errno_fail(code);
    std::sort(names.begin(), names.end());
    std::vector<fs::path> paths;
    paths.reserve(names.size());
    for (std::string& name : names) paths.emplace_back(std::move(name));
    return paths;
}

#endif

Status write_file_atomic(const fs::path& path, std::string_view bytes, const AtomicWriteSeam* seam) {
    remove_abandoned_temporaries(path);
    HV_TRY_ASSIGN(auto temp, create_temporary(path));
    const auto half = bytes.size() / 2;
    Status status = write_all(temp.handle, bytes.substr(0, half));
    if (status && seam && seam->mid_write) seam->mid_write(temp.path);
    if (status) status = write_all(temp.handle, bytes.substr(half));
    if (status) status = finish_temporary(temp);
    if (status && seam && seam->before_rename) seam->before_rename(temp.path);
    if (status) status = replace_file(temp, path);
    if (!status) drop_temporary(temp);
    return status;
}

}  // namespace halvore::platform
