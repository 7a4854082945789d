#pragma once
// The program's own files, reached only through here: whole files read with a size cap, folders
// listed and made, files removed, and the one way a file the program owns is replaced.
//
// Replacing a file: the new bytes go to a temporary file of this write's own in the same folder,
// are flushed to the disk and then renamed over the old file, so that a crash or a full disk
// leaves either the old file or the new one, never a mixture. The temporary file is named after
// the target with its extension replaced by "new" (slot7.sav: slot7.new), then "." and 16
// random hexadecimal digits (slot7.new.5f0c2a91d3e47b68); it is created exclusively, so two
// writers never share one. Each write first removes the temporary files of its target that an
// ended writer left: on POSIX a live writer holds a lock on its file from creation to rename, so a
// file whose lock can be taken is abandoned; where the system gives no such lock (Windows, file
// systems without locks), a file untouched for kAbandonedAfter is taken as abandoned.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace halvore::platform {

inline constexpr std::chrono::minutes kAbandonedAfter{60};

// Files are read as regular files only: a folder, a named pipe or a device in a file's place fails
// at once, before a byte is read, with the system's text or kNotRegular.
inline constexpr std::string_view kNotRegular = "not a regular file";

// The whole file, when it holds at most `cap` bytes; a larger one fails with "the file holds more
// than {cap} bytes", before any read when the system's size is already larger and otherwise after
// reading no more than one byte beyond the cap. Errors are the system's text (no path).
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::uint64_t cap);

// As read_file, with none when nothing lies at the path. A writer that edits or replaces a file of
// the user's takes this first: a file that is there but does not read must not be replaced.
Result<std::optional<std::vector<std::uint8_t>>> read_existing_file(const std::filesystem::path& path,
                                                                   std::uint64_t cap);

// At most the first `cap` bytes of a file; `cut` tells that the file held more.
struct FileStart {
    std::vector<std::uint8_t> bytes;
    bool cut = false;
    std::uint64_t size = 0;  // the file's size as the system gave it at the open
};
Result<FileStart> read_file_start(const std::filesystem::path& path, std::uint64_t cap);

// A C stream on the file, opened with fopen's `mode` ("rb", "wb", ...; always without
// inheritance): the path reaches the system whole, never through a narrow code page. Null on
// failure, with errno set.
std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode);

// Whether anything (a file, a folder, ...) lies at the path.
bool path_exists(const std::filesystem::path& path);
// Whether a folder lies at the path (a link to one counts).
bool is_folder(const std::filesystem::path& path);
// The folder and every missing parent; an existing folder is success.
Status create_folders(const std::filesystem::path& folder);
// Removes a file; a file that is not there is success.
Status remove_file(const std::filesystem::path& path);
// The names of the folder's entries, in byte order.
Result<std::vector<std::filesystem::path>> list_folder(const std::filesystem::path& folder);

// Test seam: each hook, when set, is called with the temporary file's path, the first after half of
// the bytes are written and the second after all are flushed, just before the rename. A test ends
// the process in one of them to show that the old file survives.
struct AtomicWriteSeam {
    std::function<void(const std::filesystem::path&)> mid_write;
    std::function<void(const std::filesystem::path&)> before_rename;
};

// The path as the system's calls take it: on Windows a path beyond MAX_PATH in its extended-length
// form (\\?\...), elsewhere the path itself. Every helper here applies it.
std::filesystem::path system_path(const std::filesystem::path& path);

// Replaces the file at `path` with `bytes` atomically. The folder must exist. On failure the old
// file is untouched, this write's temporary file is removed, and the error is the system's own text.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         const AtomicWriteSeam* seam = nullptr);

// The stem of the target's temporary files (slot7.sav: slot7.new), and whether a name in the
// folder is one of them.
std::filesystem::path temporary_stem(const std::filesystem::path& path);
bool is_temporary_of(const std::filesystem::path& path, const std::filesystem::path& name);

}  // namespace halvore::platform
