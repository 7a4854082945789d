#pragma once
// The game folder: finding it, checking it, asking the user for it, and the one door through which
// every reader reaches the game's files.
//
// Search order (first folder that holds Textures.lib, MISSIONS and DATA wins):
//   --game alone when given; else ZEMVAR_DIR; the folder remembered in game-folder.txt; the
//   program's folder, its "Zemvar Grey Frontier" subfolder and its neighbour of that name; the same
//   name four folders above this source folder; then the store's install records, every Steam
//   library's steamapps/common (roots from the registry, ProgramFiles(x86) and ProgramFiles, plus
//   the libraries their libraryfolders.vdf names) and the subfolders of the common game folders.
//
// Files read: game-folder.txt (UTF-8, the folder on its first line), Steam's libraryfolders.vdf
// (lines of two quoted words, backslashes doubled) and the first 16 bytes of each required archive
// ("Vtar" at 0, at 12 the u32 little-endian length the whole file must have).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/error.hpp"

namespace halvore::formats {

// The existing file or folder under `base` whose components match `relative` ('/' or '\'
// separated) without regard to ASCII case, found folder by folder. Confined to `base`: a name that
// is absolute, rooted or drive-qualified, or that holds a ".." piece, a ':' or a NUL, gives none.
std::optional<std::filesystem::path> resolve_game_path(const std::filesystem::path& base, std::string_view relative);
// A game path written in a cfg value: none when it has no piece besides separators and ".", which
// would otherwise name the game folder itself.
std::optional<std::filesystem::path> resolve_cfg_path(const std::filesystem::path& base, std::string_view relative);

// Whether Textures.lib, MISSIONS and DATA resolve under the folder.
bool is_game_folder(const std::filesystem::path& folder);

// With `game` (from --game) only that folder is tested; otherwise every place in the order above.
std::optional<std::filesystem::path> find_game_folder(const std::optional<std::filesystem::path>& game);

// The folders of the stores, Steam and the common game folders, in search order.
std::vector<std::filesystem::path> list_game_folder_candidates();

// The folder's immediate subfolders (links followed), sorted by path; empty when it cannot be listed.
std::vector<std::filesystem::path> list_subfolders(const std::filesystem::path& folder);

// The string value "path" of `subkey` under the store's key `store_key` (local machine).
std::optional<std::filesystem::path> store_game_path(std::string_view store_key, std::string_view subkey);

// The chosen folder, or the first of its subfolders, of its "common" subfolders and of its
// "steamapps/common" subfolders that is a game folder.
std::optional<std::filesystem::path> game_folder_in_choice(const std::filesystem::path& chosen);

// The folder named by the first line of game-folder.txt in the user folder, when there is one.
std::optional<std::filesystem::path> remembered_game_folder();

// Writes the folder into game-folder.txt, replacing the file atomically.
platform::Status remember_game_folder(const std::filesystem::path& folder);

// One text per problem with the required files, in their order: "<name> is missing", "... is not
// to be read", "... is cut short" or "... is damaged". Empty when all is well; never fails.
std::vector<std::string> check_game_data_files(const std::filesystem::path& game);

// Folder scans.

// The entries of the folder that are folders, in the listing's order; a listing error ends the
// scan and keeps what was found.
std::vector<std::filesystem::path> collect_sub_folders(const std::filesystem::path& folder);
// The path itself or the nearest folder above it that is a game folder.
std::optional<std::filesystem::path> first_game_folder_upward(const std::filesystem::path& path);
// The "path" values of the subkeys of an install-records key, in the registry's order.
std::vector<std::filesystem::path> subkey_install_paths(platform::RegistryRoot root, std::string_view key);
// The library folders that a Steam libraryfolders.vdf text names, by "path" lines or by the older
// numbered lines, in file order.
std::vector<std::string> library_folders_in_vdf(std::string_view bytes);

// The question asked when no game folder was found: what shows the boxes and the picker.
class FolderQuestionUi {
public:
    virtual ~FolderQuestionUi() = default;
    // A modal box with the one button OK.
    virtual void show_box(platform::MessageLevel level, std::string_view title, std::string_view text) = 0;
    virtual std::optional<std::filesystem::path> pick_folder(std::string_view title) = 0;
};

// The desktop's own boxes and picker.
class DesktopFolderQuestion final : public FolderQuestionUi {
public:
    void show_box(platform::MessageLevel level, std::string_view title, std::string_view text) override;
    std::optional<std::filesystem::path> pick_folder(std::string_view title) override;
};

// Explains, asks until the user picks a folder with the game in or below it or cancels, and
// remembers the game folder found. None (and a logged fault) on cancel.
std::optional<std::filesystem::path> choose_game_folder(FolderQuestionUi& ui);

inline constexpr std::string_view kFirstPickerTitle = "Choose the folder of Zemvar: Grey Frontier";

}  // namespace halvore::formats
