/*
 * Finds the player's game folder, remembers it and checks its data files. The search tries a list
 * of candidate folders in order of preference and takes the first one that looks like the game; if
 * the player has to be asked, the answer goes through the same test. Names inside the game folder
 * are resolved piece by piece against folder listings, without regard to ASCII case. The only
 * state kept between runs is game-folder.txt, written after a successful choice and read again by
 * the next search.
 */
#include "formats/gamefolder.hpp"

#include <algorithm>
#include <array>
#include <source_location>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "formats/log.hpp"
#include "formats/reader.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace halvore::formats {

namespace {

// The pieces of a game-relative name, or none when the name could leave the base folder.
std::optional<std::vector<std::string_view>> split_relative(std::string_view relative) {
    // Empty pieces are skipped below, so without this test "/DATA" would quietly be read as
    // "DATA".
    if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) return std::nullopt;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The bound is inclusive so that an empty name or one ending in a separator still gets its
    // last, empty piece; start then becomes size + 1 and the loop ends.
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        const auto piece = relative.substr(start, end - start);
        // Doubled separators and "." add nothing: "ui//./ui.lib" gives "ui" and "ui.lib".
        if (!piece.empty() && piece != ".") {
            // ".." would climb out of the base, a colon can name a drive or a stream on Windows,
            // and a NUL would end the name early in system calls.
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

// Follows the name one folder at a time and gives the path as it is spelled on disk. A name
// without real pieces, such as "" or ".", gives the base itself, and nothing is looked up then.
std::optional<std::filesystem::path> resolve_game_path(const std::filesystem::path& base, std::string_view relative) {
    const auto pieces = split_relative(relative);
    if (!pieces) return std::nullopt;
    std::filesystem::path current = base;
    for (const auto piece : *pieces) {
        // Each piece is looked up in the folder's listing, never opened by its name: on Windows a
        // name also reaches devices (NUL, COM1), short 8.3 aliases and names with trailing dots.
        // An exact name wins over one that differs only in case, and among those the first in
        // byte order.
        const auto names = platform::list_folder(current);
        if (!names) return std::nullopt;
        std::optional<std::filesystem::path> found;
        for (const auto& entry : *names) {
            const auto name = platform::path_to_utf8(entry);
            // An entry whose name has no UTF-8 form cannot be matched and is passed over.
            if (!name || !platform::ascii_iequals(*name, piece)) continue;
            if (*name == piece) {
                found = current / entry;
                break;
            }
            // Keeps the first inexact match but goes on looking, since an exact one may follow.
            // Nothing is sorted here, so the order among inexact matches is that of the listing.
            if (!found) found = current / entry;
        }
        if (!found) return std::nullopt;
        current = *found;
    }
    return current;
}

// Differs from resolve_game_path only for names without a real piece: "", "." or "./" give none
// here instead of the base folder. The first real piece hands the whole name over, so the checks
// on every piece still apply.
std::optional<std::filesystem::path> resolve_cfg_path(const std::filesystem::path& base, std::string_view relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        // With no separator left the search gives npos, the largest value, and the minimum turns
        // that into the end of the name.
        const std::size_t end = std::min(relative.find_first_of("/\\", start), relative.size());
        const std::string_view piece = relative.substr(start, end - start);
        if (!piece.empty() && piece != ".") return resolve_game_path(base, relative);
        start = end + 1;
    }
    return std::nullopt;
}


namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderName = "Zemvar Grey Frontier";
// GOG's records of the games it installed, one subkey each with the install folder in "path".
constexpr std::string_view kStoreKey = "SOFTWARE\\WOW6432Node\\GOG.com\\Games";

// check_game_data_files looks for each of these and reads its header; the files in the next list
// only have to exist.
constexpr std::array<std::string_view, 21> kRequiredArchives = {
    "Material.lib", "Palettes.lib", "Textures.lib", "bases.rlb",   "behpsp.res",     "effects.rlb",
    "fortif.rlb",   "guns.rlb",     "intsys.rlb",   "objects.rlb", "parts.rlb",      "sounds.lib",
    "static.rlb",   "system.rlb",   "turrets.rlb",  "voices.lib",  "weapon.rlb",     "ui/font.lib",
    "ui/minimap.lib", "ui/ui.lib",  "ui/ui_back.lib"};
constexpr std::array<std::string_view, 3> kRequiredOthers = {"hero.tbl", "ui_other.man", "addition.man"};

// A set, non-empty environment variable as a path.
std::optional<fs::path> environment_path(std::string_view name) {
    auto value = platform::environment_value(name);
    if (!value || value->empty()) return std::nullopt;
    return platform::path_from_utf8(*value);
}

// game-folder.txt: the remembered folder on the first line, UTF-8.
std::optional<fs::path> remembered_in(const fs::path& file) {
    const auto bytes = read_whole_file(file, kMaxSmallFileBytes);
    if (!bytes) return std::nullopt;
    std::string_view first(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The whole file is tested, so a bad byte on a later line also makes the remembered folder
    // count as none.
    if (!platform::is_valid_utf8(first)) return std::nullopt;
    // Without a line break find gives npos, and substr then keeps the whole text.
    first = first.substr(0, first.find('\n'));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    first = trim_unicode(first);
    if (first.empty()) return std::nullopt;
    return platform::path_from_utf8(first);
}

// The program's folder and the two places beside it where the game may have been put.
void add_program_places(std::vector<fs::path>& out) {
    std::optional<fs::path> folder;
    // Inside an AppImage the running program lies in a temporary mount, so the folder of the image
    // file itself is wanted. Once APPIMAGE is set the program's path is not consulted, even if the
    // variable's value is unusable.
    if (const auto appimage = platform::environment_value("APPIMAGE")) {
        const auto image = platform::path_from_utf8(*appimage);
        // Refuses an empty value and a bare root, neither of which names a file.
        if (image.has_relative_path() && image.has_parent_path()) folder = image.parent_path();
    } else if (const auto exe = platform::program_file_path(); exe && exe->has_parent_path()) {
        folder = exe->parent_path();
    }
    if (!folder) return;
    out.push_back(*folder);
    out.push_back(*folder / kFolderName);
    out.push_back(*folder / ".." / kFolderName);
}

// The game beside a source checkout, for developers' runs.
fs::path source_tree_place() {
    // This is the path the compiler was given for this source file, so the place depends on where
    // the program was built.
    const fs::path source = std::source_location::current().file_name();
    return source.parent_path() / "../../../.." / kFolderName;
}

std::vector<fs::path> steam_roots() {
    std::vector<fs::path> roots;
    if (auto steam = platform::read_registry_string(platform::RegistryRoot::CurrentUser, "Software\\Valve\\Steam",
                                                    "SteamPath"))
        roots.push_back(platform::path_from_utf8(*steam));
    for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"})
        if (auto folder = environment_path(variable)) roots.push_back(*folder / "Steam");
    return roots;
}

std::vector<fs::path> steam_libraries() {
    std::vector<fs::path> libraries;
    const auto add = [&](fs::path library) {
        // Drops repeats and keeps the order of first appearance. Paths are compared as written, so
        // two spellings of one folder both stay, which costs only a second look.
        if (std::find(libraries.begin(), libraries.end(), library) == libraries.end())
            libraries.push_back(std::move(library));
    };
    for (const auto& root : steam_roots()) {
        add(root);
        if (const auto bytes = read_whole_file(root / "steamapps" / "libraryfolders.vdf", kMaxSmallFileBytes)) {
            const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            for (const auto& folder : library_folders_in_vdf(text)) add(platform::path_from_utf8(folder));
        }
    }
    return libraries;
}

// These are parents to look in: list_game_folder_candidates takes their subfolders and not the
// folders themselves.
std::vector<fs::path> common_game_folders() {
    std::vector<fs::path> folders = {fs::path("C:/GOG Games"), fs::path("C:/Games")};
    for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
        if (auto folder = environment_path(variable)) {
            folders.push_back(*folder / "GOG Galaxy" / "Games");
            folders.push_back(*folder);
        }
    }
    return folders;
}

void append(std::vector<fs::path>& out, std::vector<fs::path> more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The order of the candidates is their priority, and the folders after the first hit are never
// touched.
std::optional<fs::path> first_game_folder(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates)
        if (is_game_folder(candidate)) return candidate;
    return std::nullopt;
}

// An archive's problem word, or none when its header holds: "Vtar" at 0 and at 12 the length the
// file must at least have (u32 little-endian).
std::optional<std::string_view> archive_problem(const fs::path& path) {
    // A folder, a pipe or a device in the archive's place is refused at its open, never waited on.
    const auto start = platform::read_file_start(path, 16);
    if (!start) return "not to be read";
    // Must come before the tag and length reads, which need all 16 bytes.
    if (start->bytes.size() < 16) return "cut short";
    const ByteCursor c(start->bytes, platform::path_display(path));
    if (!c.tag_at(0, "Vtar")) return "damaged";
    // Only a shortfall counts: with 1000 in the header, a file of 900 bytes is cut short and one
    // of 1200 passes.
    if (start->size < c.u32_at(12).value()) return "cut short";  // the 16 header bytes were read
    return std::nullopt;
}

}  // namespace

// All three names must be present, in any ASCII case. Only their presence is tested; the state of
// the archives is left to check_game_data_files.
bool is_game_folder(const fs::path& folder) {
    return resolve_game_path(folder, "Textures.lib") && resolve_game_path(folder, "MISSIONS") &&
           resolve_game_path(folder, "DATA");
}

std::optional<fs::path> find_game_folder(const std::optional<fs::path>& game) {
    // A folder named by the caller is final: if it is not the game, the result is none and no
    // other place is tried.
    if (game) return is_game_folder(*game) ? game : std::nullopt;
    std::vector<fs::path> candidates;
    // An empty ZEMVAR_DIR counts as unset: as a path it would name the current folder.
    if (auto dir = environment_path("ZEMVAR_DIR")) candidates.push_back(*dir);
    // A remembered folder is only a candidate. If the game has since moved away it fails the test,
    // and the search goes on.
    if (auto remembered = remembered_game_folder()) candidates.push_back(*remembered);
    add_program_places(candidates);
    candidates.push_back(source_tree_place());
    if (auto found = first_game_folder(candidates)) return found;
    // The registry and the libraries are read only now that nothing nearer had the game.
    return first_game_folder(list_game_folder_candidates());
}

// Gathers GOG's recorded folders first, then the games in the Steam libraries, then the subfolders
// of common places. Nothing is tested here, so callers must still check each candidate.
std::vector<fs::path> list_game_folder_candidates() {
    std::vector<fs::path> candidates = subkey_install_paths(platform::RegistryRoot::LocalMachine, kStoreKey);
    for (const auto& library : steam_libraries()) append(candidates, list_subfolders(library / "steamapps" / "common"));
    for (const auto& folder : common_game_folders()) append(candidates, list_subfolders(folder));
    return candidates;
}

// The folders come in whatever order the system lists them. An unreadable folder gives an empty
// list, and an error midway keeps what was found so far.
std::vector<fs::path> collect_sub_folders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return folders;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        // A separate error code, so that one entry whose type cannot be read is skipped without
        // ending the walk.
        std::error_code type_ec;
        // Links are followed: a link to a folder counts as that folder, a broken one is left out.
        if (fs::is_directory(it->path(), type_ec)) folders.push_back(it->path());
    }
    return folders;
}

// Directory order is unspecified, so the sort makes the choice repeatable when several subfolders
// hold the game.
std::vector<fs::path> list_subfolders(const fs::path& folder) {
    auto folders = collect_sub_folders(folder);
    // path's ordering compares component by component; each component by its code units.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Tests the path itself and then each folder above it, and returns the nearest one that is the
// game. The path is used as given: a relative one is climbed only as far as its own components
// reach.
std::optional<fs::path> first_game_folder_upward(const fs::path& path) {
    fs::path current = path;
    // Each turn drops one component, so this ends; the bound only guards against a platform
    // whose parent_path() stops shrinking.
    for (int depth = 0; depth < 4096; ++depth) {
        if (is_game_folder(current)) return current;
        if (current.empty() || current == current.root_path()) return std::nullopt;
        // A trailing separator leaves an empty file name, and one parent_path() would only remove
        // that: "/a/b/" becomes "/a/b". The second call gets to "/a".
        fs::path parent = current.has_filename() ? current.parent_path() : current.parent_path().parent_path();
        if (parent == current) return std::nullopt;
        current = std::move(parent);
    }
    return std::nullopt;
}

// Returns what the registry says without testing whether the folder exists or holds the game.
std::optional<fs::path> store_game_path(std::string_view store_key, std::string_view subkey) {
    auto value = platform::read_registry_string(platform::RegistryRoot::LocalMachine,
                                                fmt::format("{}\\{}", store_key, subkey), "path");
    if (!value) return std::nullopt;
    return platform::path_from_utf8(*value);
}

// Subkeys without a readable "path" value are left out, so the result can be shorter than the list
// of subkeys.
std::vector<fs::path> subkey_install_paths(platform::RegistryRoot root, std::string_view key) {
    std::vector<fs::path> paths;
    const auto names = platform::registry_subkey_names(root, key);
    if (!names) return paths;
    for (const auto& name : *names) {
        auto value = platform::read_registry_string(root, fmt::format("{}\\{}", key, name), "path");
        if (value) paths.push_back(platform::path_from_utf8(*value));
    }
    return paths;
}

// Scans line by line and ignores the nesting of blocks, so a matching pair counts wherever it
// stands. Lines of any other shape are skipped without an error.
std::vector<std::string> library_folders_in_vdf(std::string_view bytes) {
    // Both layouts are lines of two quoted words: `"path" "D:\\Games\\Steam"` inside a numbered
    // block, or in older files `"1" "D:\\Games\\Steam"` straight away (beside numbers that are no
    // folders). Backslashes are doubled.
    const std::string text = platform::utf8_lossy(bytes);
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_unicode(line);
        std::array<std::string_view, 4> pieces;
        std::size_t count = 0;
        // Cuts at the first three quotes. The line `"path" "D:\\Games"` leaves an empty piece,
        // `path`, a blank, and in `line` the rest: `D:\\Games"`.
        while (count < 3) {
            const auto quote = line.find('"');
            if (quote == std::string_view::npos) break;
            pieces[count++] = line.substr(0, quote);
            line.remove_prefix(quote + 1);
        }
        // Block names and braces have fewer than three quotes and drop out here. The remainder has
        // to end in the closing quote, which is removed below.
        if (count != 3 || line.empty() || line.back() != '"') continue;
        const std::string_view key = pieces[1];
        const std::string_view quoted = line.substr(0, line.size() - 1);
        std::string value;
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            value.push_back(quoted[i]);
            // Skips the second of two backslashes, so `D:\\Games` becomes `D:\Games`; a single
            // backslash is kept as it is.
            if (quoted[i] == '\\' && i + 1 < quoted.size() && quoted[i + 1] == '\\') ++i;
        }
        // A numbered key alone is not enough: `"1" "D:\\Games"` is a folder, while `"1" "12345"`
        // has no separator in its value and is ignored.
        const bool numbered = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (platform::ascii_iequals(key, "path") ||
            (numbered && value.find_first_of("/\\") != std::string::npos))
            folders.push_back(std::move(value));
    }
    return folders;
}

// Accepts a choice somewhat above the game as well: the folder that holds it, a "steamapps"
// folder, or a whole Steam library. The chosen folder itself is tried first.
std::optional<fs::path> game_folder_in_choice(const fs::path& chosen) {
    if (is_game_folder(chosen)) return chosen;
    // The empty path stands for the chosen folder. It is handled apart because joining an empty
    // path would append a separator to the name.
    for (const auto& below : {fs::path(), fs::path("common"), fs::path("steamapps") / "common"})
        if (auto found = first_game_folder(list_subfolders(below.empty() ? chosen : chosen / below))) return found;
    return std::nullopt;
}

std::optional<fs::path> remembered_game_folder() {
    const auto file = user_path("game-folder.txt");
    if (!file) return std::nullopt;
    return remembered_in(*file);
}

// Creates the parent folder if needed, then replaces the file in one step. A failure comes back as
// a status and leaves it to the caller whether it matters.
platform::Status remember_game_folder(const fs::path& folder) {
    const auto text = platform::path_to_utf8(folder);
    if (!text) return platform::fail("the folder's name is not text");
    const auto file = user_path("game-folder.txt");
    if (!file) return platform::fail("the system names no folder to keep it in");
    std::error_code ec;
    // A folder that already exists is no error here, so this also works on later runs.
    fs::create_directories(file->parent_path(), ec);
    if (ec)
        return std::unexpected(platform::Error(ec.message()).context(
            fmt::format("cannot write {}", platform::path_display(file->parent_path()))));
    return platform::write_file_atomic(*file, fmt::format("{}\n", *text));
}

// Collects every problem instead of stopping at the first, as lines like "ui/font.lib is cut
// short". An empty list means that each check passed.
std::vector<std::string> check_game_data_files(const fs::path& game) {
    std::vector<std::string> problems;
    for (const auto name : kRequiredArchives) {
        const auto path = resolve_game_path(game, name);
        const auto problem = path ? archive_problem(*path) : std::optional<std::string_view>("missing");
        if (problem) problems.push_back(fmt::format("{} is {}", name, *problem));
    }
    for (const auto name : kRequiredOthers)
        if (!resolve_game_path(game, name)) problems.push_back(fmt::format("{} is missing", name));
    return problems;
}

// The question.

void DesktopFolderQuestion::show_box(platform::MessageLevel level, std::string_view title, std::string_view text) {
    platform::show_message_box(level, platform::MessageButtons::Ok, title, text);
}

std::optional<fs::path> DesktopFolderQuestion::pick_folder(std::string_view title) {
    return platform::pick_folder(title);
}

// Asks until a choice contains the game or the player cancels the picker, which gives none. All
// dialogs go through `ui`, so the loop does not depend on the real desktop.
std::optional<fs::path> choose_game_folder(FolderQuestionUi& ui) {
    ui.show_box(platform::MessageLevel::Information, "Where is Zemvar: Grey Frontier?",
                "halvore plays the game from your own copy of it, and none was found on this computer.\n\n"
                "If you have it, choose its folder next: the one with grey_3d.exe in it. If not, Steam and GOG "
                "both sell it.");
    std::string title(kFirstPickerTitle);
    while (auto chosen = ui.pick_folder(title)) {
        if (auto found = game_folder_in_choice(*chosen)) {
            // Failing to remember the folder is only logged: the game was found and can be used
            // now, but the next run may have to ask again.
            if (auto kept = remember_game_folder(*found); !kept)
                log_fault(fmt::format("cannot keep the game's folder: {}", kept.error().one_line()));
            return found;
        }
        ui.show_box(platform::MessageLevel::Warning, "The game is not in that folder",
                    fmt::format("{} has no Zemvar: Grey Frontier in it.\n\nChoose the folder with grey_3d.exe, and "
                                "the folders DATA and MISSIONS, in it. In Steam: right-click the game, Manage, "
                                "Browse local files.",
                                platform::path_display(*chosen)));
        // Built from the first title each time, so repeated misses do not pile up the prefix.
        title = fmt::format("The game is not in that folder. {}", kFirstPickerTitle);
    }
    log_fault("no folder was chosen for the game: --game DIR or ZEMVAR_DIR names one too");
    return std::nullopt;
}

}  // namespace halvore::formats
