/*
 * Keeps the user's own key bindings: reads them from a text file, writes them back, and changes
 * them when a key is bound. load_key_bindings builds the defaults first and lays the user's list
 * over them. bind_key changes only the bindings in memory, so its caller has to pass them to
 * write_key_map to keep them. Reading drops the lines it reports as bad, so a later write leaves
 * them out as well.
 */
#include "world/keys/keymap.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "formats/lines.hpp"
#include "formats/log.hpp"
#include "formats/reader.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "world/play/play_bindings.hpp"
#include "world/keys/settings.hpp"

namespace halvore::world::keys {
namespace {

// Each line opens with // so that read_keys_file skips the header when the file is read back.
constexpr std::string_view kHeader =
    "// Your own keys for halvore, over the game's. Delete this file to have the game's again.\n"
    "//\n"
    "// A line is a command, a key to hold with it or SCAN_NULL, and the key. A command in this file\n"
    "// has the keys it has here and none of its others; SCAN_NULL for the key leaves it without one.\n"
    "// CONTROLS.md, which comes with halvore, says more.\n";

constexpr std::size_t kFaultsShown = 10;
// Far beyond any key map; a larger file does not read.
constexpr std::uint64_t kKeysFileCap = 16u << 20;

}  // namespace

std::vector<std::string> read_keys_file(KeyBindings& bindings, std::string_view text) {
    bindings.user.clear();
    std::vector<std::string> problems;
    for (std::size_t n = 1; !text.empty(); ++n) {
        const auto lf = text.find('\n');
        auto line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        // A comment may also follow a binding on its line. Blank and comment lines still count in
        // n, so the reported numbers match the file.
        if (const auto comment = line.find("//"); comment != std::string_view::npos) line = line.substr(0, comment);
        const auto words = formats::split_standard_words(line);
        if (words.empty()) continue;
        if (words.size() != 3) {
            problems.push_back(fmt::format("line {}: not a command, a key to hold and a key", n));
            continue;
        }
        KeyBinding b{std::string(words[0]), std::string(words[1]), std::string(words[2])};
        // Only the bindings accepted so far are searched, so of two lines that clash the first
        // stays and the second is reported.
        const auto clash = std::find_if(bindings.user.begin(), bindings.user.end(),
                                        [&](const KeyBinding& r) { return bindings_clash(r, b); });
        if (const auto refused = validate_binding(b)) {
            problems.push_back(fmt::format("line {}: {}", n, *refused));
        } else if (clash != bindings.user.end()) {
            const auto label = table_key_label(clash->key).value_or(clash->key);
            problems.push_back(fmt::format("line {}: {} has {} already", n, clash->command, label));
        } else if (std::find(bindings.user.begin(), bindings.user.end(), b) == bindings.user.end()) {
            // Several lines may give one command several keys; only an exact repeat is dropped,
            // without a problem.
            bindings.user.push_back(std::move(b));
        }
    }
    return problems;
}

std::string write_keys_file(const KeyBindings& bindings) {
    std::string out(kHeader);
    for (const auto& b : bindings.user) out += fmt::format("{} {} {}\n", b.command, b.hold, b.key);
    return out;
}

std::vector<std::string> read_user_keys(KeyBindings& bindings, const std::optional<std::filesystem::path>& path) {
    if (!path || !platform::path_exists(*path)) return {};
    const auto bytes = platform::read_file(*path, kKeysFileCap);
    if (!bytes) return {fmt::format("cannot read {}: {}", platform::path_display(*path), bytes.error().one_line())};
    const auto text =
        platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const auto problems = read_keys_file(bindings, text);
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < problems.size() && i < kFaultsShown; ++i)
        faults.push_back(fmt::format("{}, {}", platform::path_display(*path), problems[i]));
    // With 13 problems the result is the first ten and a line for the other 3.
    if (problems.size() > kFaultsShown)
        faults.push_back(fmt::format("{}: and {} more", platform::path_display(*path), problems.size() - kFaultsShown));
    return faults;
}

platform::Status write_key_map(const std::optional<std::filesystem::path>& path, const KeyBindings& bindings,
                               const platform::AtomicWriteSeam* seam) {
    if (!path) return platform::fail(std::string(kNoUserFolder));
    // A file of the user's that does not read (no permission, held by another program) stays as
    // it is; the bindings in memory go on without it.
    HV_TRY(read_user_file(*path, kKeysFileCap));
    // With nothing of the user's own left the file is removed, so the next load takes the defaults
    // alone.
    if (bindings.user.empty()) {
        HV_TRY_CTX(platform::remove_file(*path), "cannot remove " + platform::path_display(*path));
        return {};
    }
    if (const auto folder = path->parent_path(); !folder.empty()) HV_TRY(platform::create_folders(folder));
    HV_TRY_CTX(platform::write_file_atomic(*path, write_keys_file(bindings), seam), write_error_context(*path));
    return {};
}

KeyBindings load_key_bindings(const std::filesystem::path& game_folder, bool game_keys_only) {
    std::vector<std::string> faults;
    KeyBindings bindings;
    if (game_keys_only) {
        // This choice leaves out the further default keys as well as the user's file: extra and
        // user stay empty.
        bindings = load_game_key_tables(game_folder, faults);
    } else {
        bindings = load_ui_key_maps(game_folder, faults);
        // Must follow the assignment above, which replaces the whole of bindings, the user list
        // included.
        const auto user = read_user_keys(bindings, formats::user_path(kKeysFile));
        faults.insert(faults.end(), user.begin(), user.end());
    }
    for (const auto& fault : faults) formats::log_fault(fault);
    return bindings;
}

platform::Status write_key_map(const KeyBindings& bindings) {
    return write_key_map(formats::user_path(kKeysFile), bindings);
}

std::expected<std::vector<std::string>, std::string> bind_key(KeyBindings& bindings, std::string_view command,
                                                              std::optional<std::string_view> hold,
                                                              std::string_view key) {
    const KeyBinding b{std::string(command), std::string(hold.value_or(kNoKey)), std::string(key)};
    // The check comes before any change, so a refused binding leaves the lists as they were.
    if (auto refused = validate_binding(b)) return std::unexpected(std::move(*refused));

    // The commands that lose this key are gathered before the erase below, which removes the user
    // entries some of them are read from.
    std::vector<std::string> lost;
    ListWalk walk;
    while (const auto* other = find_clashing_binding(bindings, b, walk)) lost.push_back(other->command);
    for (const auto& other : bindings.user)
        if (other.key != kNoKey && bindings_clash(other, b)) lost.push_back(other.command);

    // Other keys the user gave this command go as well, so binding replaces and does not add.
    // Another command that loses its last user entry here gets back those of its defaults that
    // pass binding_live.
    std::erase_if(bindings.user, [&](const KeyBinding& u) { return u.command == b.command || bindings_clash(u, b); });
    // Where the defaults already give exactly this key, the user list need not repeat it.
    DefaultMatchState exactly{.limit = 1, .remembered = b};
    const bool bound = bindings_match_default(bindings, command, exactly) == DefaultMatch::GoOn && exactly.count == 1;
    // Once in the user list, b hides the base and extra bindings of its command, so the command is
    // left with this key alone.
    if (!bound) bindings.user.push_back(b);
    return lost;
}

}  // namespace halvore::world::keys
