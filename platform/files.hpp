#pragma once
// The one way the program replaces a file it owns: the new bytes go to a
// temporary file in the same folder, are flushed to the disk and then renamed over the old file, so
// that a crash or a full disk leaves either the old file or the new one, never a mixture.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace halvore::platform {

// Test seam: each hook, when set, is called with the temporary file's path, the first after half of
// the bytes are written and the second after all are flushed, just before the rename. A test ends
// the process in one of them to show that the old file survives.
struct AtomicWriteSeam {
    std::function<void(const std::filesystem::path&)> mid_write;
    std::function<void(const std::filesystem::path&)> before_rename;
};

// Replaces the file at `path` with `bytes` atomically. The folder must exist. On failure the old
// file is untouched, the temporary file is removed, and the error is the system's own text.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         const AtomicWriteSeam* seam = nullptr);

}  // namespace halvore::platform
