/*
 * Puts something other than an ordinary file at a path, and lists and names the kinds the platform
 * can make. Tests can loop over odd_files() and pass each kind to make_odd_file; a kind outside
 * that list ends in an exception.
 */
#include "tests/support/odd_files.hpp"

#include <array>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace halvore::test {
namespace fs = std::filesystem;

// The arrays are static, so the returned span stays valid after the call.
std::span<const OddFile> odd_files() {
#ifdef _WIN32
    static constexpr std::array kinds{OddFile::Folder, OddFile::Huge};
#else
    static constexpr std::array kinds{OddFile::Folder, OddFile::Pipe, OddFile::EndlessDevice, OddFile::LinkLoop,
                                      OddFile::Huge};
#endif
    return kinds;
}

std::string_view odd_file_name(OddFile kind) {
    switch (kind) {
        case OddFile::Folder: return "folder";
        case OddFile::Pipe: return "pipe";
        case OddFile::EndlessDevice: return "endless device";
        case OddFile::LinkLoop: return "link loop";
        case OddFile::Huge: return "huge file";
    }
    return "?";
}

void make_odd_file(const fs::path& path, OddFile kind, std::uint64_t huge_size) {
    // Clears the path first, since mkfifo and create_symlink fail on an existing name. A link is
    // removed itself, not its target, and a missing path is no error.
    fs::remove_all(path);
    switch (kind) {
        // The inner folder keeps this one from being empty, so a plain remove of it fails.
        case OddFile::Folder: fs::create_directories(path / "inside"); return;
        case OddFile::Huge: {
            { std::FILE* f = std::fopen(path.string().c_str(), "wb"); if (f) std::fclose(f); }
            // resize_file needs an existing file, hence the empty one created just before.
            fs::resize_file(path, huge_size);  // sparse where the file system can
            return;
        }
#ifndef _WIN32
        case OddFile::Pipe:
            if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string());
            return;
        case OddFile::EndlessDevice: fs::create_symlink("/dev/zero", path); return;
        case OddFile::LinkLoop: {
            const fs::path other = path.string() + ".loop";
            // remove_all cleared only the main path; a second link left by an earlier run would
            // make create_symlink fail.
            fs::remove(other);
            // Both targets are bare file names, resolved in the links' own folder: "a" leads to
            // "a.loop" and back to "a".
            fs::create_symlink(other.filename(), path);
            fs::create_symlink(path.filename(), other);
            return;
        }
#else
        case OddFile::Pipe:
        case OddFile::EndlessDevice:
        case OddFile::LinkLoop: break;
#endif
    }
    throw std::runtime_error("no such odd file here");
}

}  // namespace halvore::test
