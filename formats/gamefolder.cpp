#include "formats/gamefolder.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "platform/text.hpp"

namespace halvore::formats {

namespace {

// The pieces of a game-relative name, or none when the name could leave the base folder.
std::optional<std::vector<std::string_view>> split_relative(std::string_view relative) {
    if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) return std::nullopt;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        const auto piece = relative.substr(start, end - start);
        if (!piece.empty() && piece != ".") {
            if (piece == ".." || piece.find(':') != std::string_view::npos ||
                piece.find('\0') != std::string_view::npos)
                return std::nullopt;
            pieces.push_back(piece);
        }
        start = end + 1;
    }
    return pieces;
}

}  // namespace

std::optional<std::filesystem::path> resolve_game_path(const std::filesystem::path& base, std::string_view relative) {
    const auto pieces = split_relative(relative);
    if (!pieces) return std::nullopt;
    std::filesystem::path current = base;
    for (const auto piece : *pieces) {
        std::error_code ec;
        const auto exact = current / std::filesystem::path(std::string(piece));
        if (std::filesystem::exists(exact, ec)) {
            current = exact;
            continue;
        }
        std::filesystem::directory_iterator it(current, ec);
        if (ec) return std::nullopt;
        std::optional<std::filesystem::path> found;
        for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
            if (ec) return std::nullopt;
            const auto name = it->path().filename().string();
            if (platform::ascii_iequals(name, piece)) {
                found = it->path();
                break;
            }
        }
        if (!found) return std::nullopt;
        current = *found;
    }
    return current;
}

// Until the search is built only the folder of --game is tried.
std::optional<std::filesystem::path> find_game_folder(const std::optional<std::filesystem::path>& game) {
    if (game && resolve_game_path(*game, "Textures.lib") && resolve_game_path(*game, "MISSIONS") &&
        resolve_game_path(*game, "DATA"))
        return *game;
    return std::nullopt;
}

// Until the install checks are built every copy counts as whole.
std::vector<std::string> check_game_data_files(const std::filesystem::path&) { return {}; }

}  // namespace halvore::formats
