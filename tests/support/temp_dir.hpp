#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end of
// the test.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace halvore::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file below the folder, creating the folders on its way.
    std::filesystem::path write(std::string_view relative, std::string_view contents) const;
    std::filesystem::path write(std::string_view relative, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);
std::string read_file_text(const std::filesystem::path& path);

}  // namespace halvore::test
