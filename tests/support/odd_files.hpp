#pragma once
// Things that stand where a game or user file should be: a folder, a named pipe, a link to an
// endless device, a link loop, or a sparse file far larger than any such file. Each replaces
// whatever lay at the path. Windows has only the folder and the sparse file.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace halvore::test {

enum class OddFile : std::uint8_t { Folder, Pipe, EndlessDevice, LinkLoop, Huge };

// The kinds this system can make, for tables of cases.
std::span<const OddFile> odd_files();
std::string_view odd_file_name(OddFile kind);
// Makes `kind` at the path (its folder must exist); a Huge file is `huge_size` bytes of nothing.
void make_odd_file(const std::filesystem::path& path, OddFile kind, std::uint64_t huge_size = std::uint64_t{3} << 30);

}  // namespace halvore::test
