#pragma once
// The game folder: finding it, checking it, and the one door through which every reader reaches
// the game's files.
#include <filesystem>
#include <optional>
#include <string_view>

namespace halvore::formats {

// The existing file or folder under `base` whose components match `relative` ('/' or '\'
// separated) without regard to ASCII case, found folder by folder. Confined to `base`: a name that
// is absolute, rooted or drive-qualified, or that holds a ".." piece, a ':' or a NUL, gives none.
std::optional<std::filesystem::path> resolve_game_path(const std::filesystem::path& base, std::string_view relative);

}  // namespace halvore::formats
