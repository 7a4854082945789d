#pragma once
// The install fingerprint of a mission: one SHA-256 digest over the game files its world is built
// from (its data.tma, the game's objects.rlb, the map's Land.msh and Land.map). A saved game keeps
// it and is only taken up again with the same files.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/sha256.hpp"

namespace halvore::world {

// `mission_path` is the game path of the mission's folder, which also holds its map files. None
// when the folder or its data.tma cannot be found or read, or data.tma does not read as a
// mission; a library or map file that is missing counts as empty.
std::optional<platform::Sha256> hash_mission_install(const std::filesystem::path& game_folder,
                                                     std::string_view mission_path);

}  // namespace halvore::world
