#include "world/mission/fingerprint.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

#include "formats/gamefolder.hpp"
#include "formats/mission.hpp"
#include "platform/files.hpp"

namespace halvore::world {

namespace {

// Far beyond any mission's data.tma.
constexpr std::uint64_t kMaxMissionBytes = 64u << 20;

void hash_u64(platform::Sha256Hasher& hasher, std::uint64_t value) {
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    hasher.update(bytes);
}

// A file as its length (u64, little-endian) and its bytes, streamed: the game's libraries run to
// hundreds of megabytes. A file that is not there or will not open counts as empty; false when it
// opened but could not be read to its end (it changed under us), so no digest can stand for it.
bool hash_counted_file(platform::Sha256Hasher& hasher, const std::optional<std::filesystem::path>& path) {
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error)) {
        hash_u64(hasher, 0);
        return true;
    }
    std::ifstream in(*path, std::ios::binary);
    const std::uintmax_t size = std::filesystem::file_size(*path, error);
    if (!in || error) {
        hash_u64(hasher, 0);
        return true;
    }
    hash_u64(hasher, size);
    std::vector<std::uint8_t> buffer(1u << 20);
    for (std::uintmax_t left = size; left > 0;) {
        const auto want = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, buffer.size()));
        in.read(reinterpret_cast<char*>(buffer.data()), want);
        if (in.gcount() != want) return false;
        hasher.update({buffer.data(), static_cast<std::size_t>(want)});
        left -= static_cast<std::uintmax_t>(want);
    }
    return true;
}

}  // namespace

std::optional<platform::Sha256> hash_mission_install(const std::filesystem::path& game_folder,
                                                     std::string_view mission_path) {
    const auto mission_folder = formats::resolve_game_path(game_folder, mission_path);
    if (!mission_folder) return std::nullopt;
    const auto data_file = formats::resolve_game_path(*mission_folder, "data.tma");
    std::error_code error;
    if (!data_file || !std::filesystem::is_regular_file(*data_file, error)) return std::nullopt;
    const auto data = platform::read_file(*data_file, kMaxMissionBytes);
    if (!data) return std::nullopt;
    // A data.tma that does not read builds no world. The map files are those the world is built
    // from: the mission's own folder's.
    if (!formats::read_mission_file(*data, "data.tma")) return std::nullopt;
    const std::filesystem::path& map_folder = *mission_folder;

    platform::Sha256Hasher hasher;
    hasher.update(*data);
    if (!hash_counted_file(hasher, formats::resolve_game_path(game_folder, "objects.rlb"))) return std::nullopt;
    if (!hash_counted_file(hasher, formats::resolve_game_path(map_folder, "Land.msh"))) return std::nullopt;
    if (!hash_counted_file(hasher, formats::resolve_game_path(map_folder, "Land.map"))) return std::nullopt;
    return hasher.finish();
}

}  // namespace halvore::world
