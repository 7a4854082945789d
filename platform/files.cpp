#include "platform/files.hpp"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace halvore::platform {
namespace {

// A fixed name, so that a file left by a write that was cut off is replaced by the next one.
std::filesystem::path temp_path_for(const std::filesystem::path& path) {
    auto name = path.filename();
    name += ".new";
    return path.parent_path() / name;
}

std::unexpected<Error> system_fail(int code) {
    return fail(std::error_code(code, std::system_category()).message());
}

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

Status write_temp(const std::filesystem::path& temp, std::string_view bytes, const AtomicWriteSeam* seam) {
    HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE) return system_fail(last_error());
    const auto half = bytes.size() / 2;
    Status status = write_all(file, bytes.substr(0, half));
    if (status && seam && seam->mid_write) seam->mid_write(temp);
    if (status) status = write_all(file, bytes.substr(half));
    if (status && !::FlushFileBuffers(file)) status = system_fail(last_error());
    if (!::CloseHandle(file) && status) status = system_fail(last_error());
    return status;
}

Status replace_file(const std::filesystem::path& temp, const std::filesystem::path& path) {
    if (!::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return system_fail(last_error());
    return {};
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

Status write_temp(const std::filesystem::path& temp, std::string_view bytes, const AtomicWriteSeam* seam) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return system_fail(errno);
    const auto half = bytes.size() / 2;
    Status status = write_all(fd, bytes.substr(0, half));
    if (status && seam && seam->mid_write) seam->mid_write(temp);
    if (status) status = write_all(fd, bytes.substr(half));
    if (status && ::fsync(fd) != 0) status = system_fail(errno);
    if (::close(fd) != 0 && status) status = system_fail(errno);
    return status;
}

Status replace_file(const std::filesystem::path& temp, const std::filesystem::path& path) {
    if (::rename(temp.c_str(), path.c_str()) != 0) return system_fail(errno);
    // The rename itself is made durable by flushing the folder; a folder that cannot be opened or
    // flushed (some file systems refuse) does not undo a rename that has happened.
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

#endif

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteSeam* seam) {
    const auto temp = temp_path_for(path);
    Status status = write_temp(temp, bytes, seam);
    if (status && seam && seam->before_rename) seam->before_rename(temp);
    if (status) status = replace_file(temp, path);
    if (!status) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
    }
    return status;
}

}  // namespace halvore::platform
