#pragma once
// The game folder: finding it, checking it, and the one door through which every reader reaches
// the game's files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvore::formats {

// The existing file or folder under `base` whose components match `relative` ('/' or '\'
// separated) without regard to ASCII case, found folder by folder. Confined to `base`: a name that
// is absolute, rooted or drive-qualified, or that holds a ".." piece, a ':' or a NUL, gives none.
std::optional<std::filesystem::path> resolve_game_path(const std::filesystem::path& base, std::string_view relative);

// With `game` (from --game) only that folder is tested; otherwise every place in the order above.
std::optional<std::filesystem::path> find_game_folder(const std::optional<std::filesystem::path>& game);

// One text per problem with the required files, in their order: "<name> is missing", "... is not
// to be read", "... is cut short" or "... is damaged". Empty when all is well; never fails.
std::vector<std::string> check_game_data_files(const std::filesystem::path& game);

}  // namespace halvore::formats
