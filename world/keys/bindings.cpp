/*
 * Answers which command a key press runs and which key label a command shows, and builds the
 * default lists those answers come from. A user binding does not remove anything from base or
 * extra; binding_live hides what it overrides at lookup, so dropping the user entry brings the
 * defaults back. Base has to be complete before add_extra_defaults runs, because the further keys
 * are tested against it. Lookups go through base, then extra, then user, so the order in which the
 * loaders add bindings matters.
 */
#include "world/keys/bindings.hpp"

#include <algorithm>

#include "formats/gamefolder.hpp"
#include "formats/lines.hpp"
#include "formats/reader.hpp"
#include "platform/desktop.hpp"
#include "platform/text.hpp"
#include "world/play/play_bindings.hpp"
#include "world/shell/text.hpp"

namespace halvore::world::keys {
namespace {

// Tells whether two pages can be active at once, and so must agree with page_active below. Human
// and Warbots meet, since both are active outside HQ mode; HqMode meets only itself and
// Miscellaneous.
bool pages_meet(Page a, Page b) {
    if (a == Page::Miscellaneous || b == Page::Miscellaneous) return true;
    return (a == Page::HqMode) == (b == Page::HqMode);
}

bool page_active(Page page, bool in_hq_mode) {
    switch (page) {
        case Page::Miscellaneous: return true;
        case Page::HqMode: return in_hq_mode;
        case Page::Human:
        case Page::Warbots: return !in_hq_mode;
    }
    return false;
}

bool is_table_key(std::string_view name) { return table_key_label(name).has_value(); }

}  // namespace

// The held key is part of the comparison: F alone and F with Ctrl held can belong to two commands
// without a clash. Two bindings of one command do not clash, nor do two without a key, nor does
// one whose command is not in the table.
bool bindings_clash(const KeyBinding& a, const KeyBinding& b) {
    if (a.command == b.command || a.hold != b.hold || a.key != b.key || a.key == kNoKey) return false;
    const auto* ra = command_row(a.command);
    const auto* rb = command_row(b.command);
    return ra && rb && pages_meet(ra->page, rb->page);
}

// A user binding hides the defaults of its command even when it has no key, which is how a command
// is left with none.
bool binding_live(const KeyBindings& bindings, const KeyBinding& b) {
    return std::none_of(bindings.user.begin(), bindings.user.end(),
                        [&](const KeyBinding& u) { return u.command == b.command || bindings_clash(u, b); });
}

// An entry of the user list fails binding_live because it names its own command, so the list is
// searched for it first.
bool binding_fits(const KeyBindings& bindings, const KeyBinding& b) {
    return std::find(bindings.user.begin(), bindings.user.end(), b) != bindings.user.end() ||
           binding_live(bindings, b);
}

// Equality is tested as well because bindings_clash is false for two bindings of one command, so a
// duplicate would pass it.
bool fits_list(const std::vector<KeyBinding>& list, const KeyBinding& b) {
    return std::none_of(list.begin(), list.end(),
                        [&](const KeyBinding& other) { return other == b || bindings_clash(other, b); });
}

KeyBindings built_in_bindings() {
    KeyBindings bindings;
    for (const auto& row : command_table())
        bindings.base.push_back({std::string(row.name), std::string(default_hold_key(row.name)), std::string(row.keys[0])});
    bindings.base_is_built_in = true;
    return bindings;
}

KeyBindings add_extra_defaults(KeyBindings bindings) {
    bindings.extra.clear();
    for (const auto& row : command_table()) {
        const auto keys = row.default_keys();
        // Starts at 1 because built_in_bindings puts key 0 in base: of three default keys, the
        // second and third are offered here. With the game's tables as base, key 0 is skipped all
        // the same.
        for (std::size_t i = 1; i < keys.size(); ++i) {
            KeyBinding b{std::string(row.name), std::string(default_hold_key(row.name)), std::string(keys[i])};
            if (fits_list(bindings.base, b)) bindings.extra.push_back(std::move(b));
        }
    }
    return bindings;
}

std::vector<KeyBinding> command_bindings(const KeyBindings& bindings, std::string_view command) {
    std::vector<KeyBinding> out;
    ListWalk walk;
    while (const auto* b = find_command_name(bindings, command, walk)) out.push_back(*b);
    // User entries without a key only hide the defaults, so they are left out. The order of the
    // result matters to command_key_label, which shows the first entry.
    for (const auto& b : bindings.user)
        if (b.command == command && b.key != kNoKey) out.push_back(b);
    return out;
}

// Collects the bindings of this key on active pages, then chooses by the held keys. If at least
// one has its hold key down, plain bindings drop out; otherwise only plain ones count. With F for
// one command and Ctrl+F for another, F runs the second while Ctrl is held and the first while
// only Shift is held.
std::optional<std::string> key_command_of_scan(const KeyBindings& bindings, std::string_view key,
                                               const std::vector<std::string>& held, bool in_hq_mode) {
    struct Candidate {
        const KeyBinding* binding;
        Page page;
    };
    std::vector<Candidate> candidates;
    auto consider = [&](const KeyBinding& b) {
        if (b.key != key) return;
        const auto* row = command_row(b.command);
        if (row && page_active(row->page, in_hq_mode)) candidates.push_back({&b, row->page});
    };
    for (const auto* list : {&bindings.base, &bindings.extra})
        for (const auto& b : *list)
            if (binding_live(bindings, b)) consider(b);
    for (const auto& b : bindings.user)
        if (b.key != kNoKey) consider(b);

    auto is_held = [&](const std::string& hold) {
        return hold != kNoKey && std::find(held.begin(), held.end(), hold) != held.end();
    };
    // Human candidates count here although the loop below passes over them, so a held combination
    // of that page keeps the plain key from running another command.
    const bool holding = std::any_of(candidates.begin(), candidates.end(),
                                     [&](const Candidate& c) { return is_held(c.binding->hold); });
    for (const auto& c : candidates) {
        if (c.page == Page::Human) continue;
        if (holding ? is_held(c.binding->hold) : c.binding->hold == kNoKey) return c.binding->command;
    }
    return std::nullopt;
}

// The game's own label wins, then the built-in table's; a key known to neither is shown by its raw
// name.
std::string key_label(const KeyTexts& texts, std::string_view key) {
    if (const auto it = texts.scan_labels.find(std::string(key)); it != texts.scan_labels.end()) return it->second;
    if (const auto label = table_key_label(key)) return std::string(*label);
    return std::string(key);
}

std::string binding_label(const KeyTexts& texts, const KeyBinding& b) {
    if (b.hold == kNoKey) return key_label(texts, b.key);
    return key_label(texts, b.hold) + "+" + key_label(texts, b.key);
}

// A user entry hides the command's base and extra bindings, so the front of the list is then the
// user's key and not the default.
std::optional<std::string> command_key_label(const KeyTexts& texts, const KeyBindings& bindings,
                                             std::string_view command) {
    const auto list = command_bindings(bindings, command);
    if (list.empty()) return std::nullopt;
    return binding_label(texts, list.front());
}

std::vector<std::pair<std::string, std::string>> collect_command_key_labels(const KeyTexts& texts,
                                                                            const KeyBindings& bindings,
                                                                            std::span<const std::string_view> commands) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string_view command : commands)
        if (auto label = command_key_label(texts, bindings, command)) out.emplace_back(std::string(command), std::move(*label));
    return out;
}

std::string command_help_text(const KeyTexts& texts, const CommandRow& row) {
    if (const auto it = texts.command_texts.find(std::string(row.name)); it != texts.command_texts.end())
        return it->second;
    if (const auto own = own_short_help(row.name)) return std::string(*own);
    return std::string(row.help);
}

std::optional<std::string> validate_binding(const KeyBinding& b) {
    const auto* row = command_row(b.command);
    if (!row) return "halvore has no command " + b.command;
    // An entry with neither key is valid: in the user list it takes the command's keys away.
    if (b.hold == kNoKey && b.key == kNoKey) return std::nullopt;
    // Alt is refused as the key to press, though not here as the key to hold.
    if (!is_table_key(b.key) || b.key == "SCAN_ALT") return "no command can have the key " + b.key;
    if (b.hold == kNoKey) return std::nullopt;
    if (!is_table_key(b.hold)) return b.hold + " is no key to hold";
    // Reached only when a hold key is set, so these commands still take a plain key.
    if (row->page == Page::Human || b.command.starts_with("CMD_PILOT_HQ_MOVE_"))
        return b.command + " cannot have a key held with its own";
    if (b.hold == "SCAN_ALT" && (b.key == "SCAN_W_ENTER" || b.key == "SCAN_G_ENTER"))
        return std::string("Alt and Enter are the window's");
    return std::nullopt;
}

std::map<std::string, std::string> parse_dsc_table(std::string_view text) {
    std::map<std::string, std::string> table;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        auto line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        // Trimming first puts the name at the start of the line, which the cut by the name's
        // length below relies on. From "SCAN_UP  Arrow up" it takes off seven characters and trims
        // the rest to "Arrow up".
        line = formats::trim_standard_space(line);
        if (line.empty()) continue;
        const auto words = formats::split_standard_words(line);
        // A name without a text adds nothing, so it cannot blank an earlier entry of that name.
        if (words.size() < 2) continue;
        // The text begins after the name's first white space, so it keeps its own inner blanks.
        const auto rest = line.substr(words[0].size());
        table[std::string(words[0])] = std::string(formats::trim_standard_space(rest));
    }
    return table;
}

std::map<std::string, std::string> read_dsc_table(const std::filesystem::path& game_folder, std::string_view name) {
    std::string text;
    if (const auto path = formats::resolve_game_path(game_folder, name))
        if (const auto bytes = formats::read_whole_file(*path, formats::kMaxSmallFileBytes))
            decode_cp1251(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), text);
    return parse_dsc_table(text);
}

// Both members have the same type, so swapping the two reads would still compile; the order must
// be that of KeyTexts, key labels first.
KeyTexts read_scan_and_command_tables(const std::filesystem::path& game_folder) {
    return {read_dsc_table(game_folder, "ScanCode.dsc"), read_dsc_table(game_folder, "Command.dsc")};
}

// Turns the action's note into a command name and looks that up. The note SELECT_WEAPON_(n) with
// index 3 becomes CMD_SELECT_WEAPON_3; a note without a case of its own gets CMD_ in front.
const CommandRow* action_command_row(const formats::Action& action) {
    if (!action.pressed || action.key == "SCAN_MOUSE_X" || action.key == "SCAN_MOUSE_Y") return nullptr;
    if (action.note == "TURRET_LOCK") return command_row("CMD_TURRET_CENTER");
    if (action.note == "SELECT_WEAPON_(n)") return command_row("CMD_SELECT_WEAPON_" + std::to_string(action.index));
    return command_row("CMD_" + action.note);
}

// Only a file that was read but does not parse adds a fault; one that cannot be read gives none
// silently.
std::optional<std::vector<KeyBinding>> read_key_map_file(const std::filesystem::path& game_folder,
                                                         std::string_view name, std::vector<std::string>& faults) {
    const auto path = formats::resolve_game_path(game_folder, name);
    if (!path) return std::nullopt;
    const auto bytes = formats::read_whole_file(*path, formats::kMaxSmallFileBytes);
    if (!bytes) return std::nullopt;
    const auto lines = formats::read_key_map_lines(*bytes, platform::path_display(*path));
    if (!lines) {
        faults.push_back(lines.error().to_string());
        return std::nullopt;
    }
    std::vector<KeyBinding> out;
    out.reserve(lines->size());
    for (const auto& line : *lines) out.push_back({line.command, line.hold_key, line.key});
    return out;
}

KeyBindings load_game_key_tables(const std::filesystem::path& game_folder, std::vector<std::string>& faults) {
    KeyBindings bindings;
    // The tables may repeat a binding; the first copy keeps its place and later ones are dropped.
    auto add = [&](KeyBinding b) {
        if (std::find(bindings.base.begin(), bindings.base.end(), b) == bindings.base.end())
            bindings.base.push_back(std::move(b));
    };
    for (const auto* table : {"hero.tbl", "m1.tbl", "m2.tbl"}) {
        const auto path = formats::resolve_game_path(game_folder, table);
        if (!path) continue;
        const auto actions = formats::read_action_table(*path);
        if (!actions) {
            faults.push_back(actions.error().to_string());
            continue;
        }
        for (const auto& action : *actions)
            if (const auto* row = action_command_row(action)) add({std::string(row->name), action.modifier, action.key});
    }
    if (const auto addition = read_key_map_file(game_folder, "addition.man", faults))
        for (const auto& b : *addition)
            if (command_row(b.command)) add(b);
    // These are added last, with all their default keys and no clash test. Lookups go through base
    // in order, so on a shared key the bindings from the game's files are tried first.
    for (const auto& row : command_table())
        if (row.name.starts_with("OWN_"))
            for (const auto key : row.default_keys())
                add({std::string(row.name), std::string(default_hold_key(row.name)), std::string(key)});
    return bindings;
}

KeyBindings load_ui_key_maps(const std::filesystem::path& game_folder, std::vector<std::string>& faults) {
    static constexpr std::string_view kPairs[][2] = {{"ui_hero.man", "ui_hero_d.man"},
                                                     {"ui_bots.man", "ui_bots_d.man"},
                                                     {"ui_hq.man", "ui_hq_d.man"},
                                                     {"ui_other.man", "ui_other_d.man"}};
    bool differ = false;
    for (const auto& pair : kPairs) {
        const auto now = read_key_map_file(game_folder, pair[0], faults);
        const auto given = read_key_map_file(game_folder, pair[1], faults);
        // Both maps of a pair must have been read, so a missing or malformed one is not taken for
        // a change. The comparison is by position: the same lines in another order do differ.
        if (now && given && *now != *given) {
            differ = true;
            break;
        }
    }
    return add_extra_defaults(differ ? load_game_key_tables(game_folder, faults) : built_in_bindings());
}

}  // namespace halvore::world::keys
