/*
 * Rebuilds a machine's action table so that its actions sit on the keys the bindings give. Loading
 * finds and reads the table, passes it through the rekeying and adds the mouse sensitivity.
 * Rekeying first pairs actions with command rows. It then appends, in order, the actions no pair
 * claims, the groups of the paired commands, the walk-straight actions and the dummy actions. The
 * pairs and the two passes over them share pointers into the source table, which has to stay
 * unchanged until they end.
 */
#include "world/keys/machine_keys.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

#include "formats/control_names.hpp"
#include "formats/gamefolder.hpp"
#include "world/play/play_bindings.hpp"
#include "world/keys/settings.hpp"

namespace halvore::world::keys {
namespace {

using formats::Action;

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Floats are compared by bits because with == a NaN would not equal itself, and an action has to
// match itself to be found in its own group. By the same rule 0.0 and -0.0 differ.
bool identical(const Action& a, const Action& b) {
    return a.device == b.device && a.modifier == b.modifier && a.key == b.key && a.pressed == b.pressed &&
           a.target == b.target && a.command == b.command && same_bits(a.value, b.value) && a.index == b.index &&
           a.state == b.state && same_bits(a.ramp, b.ramp) && a.ramp_time == b.ramp_time && a.note == b.note;
}

// Borrows both sides: the action points into the table being rekeyed.
struct Pair {
    const Action* action;
    const CommandRow* row;
};

// A copy of every table action of the group of `templ`, moved to the binding's keys.
void add_group(std::vector<Action>& out, const std::vector<Action>& table, const Action& templ, const KeyBinding& b) {
    // A press template picks up itself and the releases on its keys. The copies differ from the
    // table only in modifier and key, so values, ramps and notes carry over.
    for (const auto& action : table)
        if (action_matches(templ, action)) {
            Action copy = action;
            copy.modifier = b.hold;
            copy.key = b.key;
            out.push_back(std::move(copy));
        }
}

void plain_actions(std::vector<Action>& out, const std::vector<Action>& table, const std::vector<Pair>& pairs,
                   const std::vector<std::string>& look_keys) {
    for (const auto& action : table) {
        // Releases count as bound too, through action_matches; otherwise they would stay behind on
        // the old key while their press moved.
        const bool bound = std::any_of(pairs.begin(), pairs.end(),
                                       [&](const Pair& p) { return action_matches(*p.action, action); });
        if (bound) continue;
        if (action.modifier != "SCAN_LSHIFT" && action.key != "SCAN_LSHIFT") {
            out.push_back(action);
            continue;
        }
        // One copy goes out for each look-around key: with two such keys a SCAN_LSHIFT action
        // appears twice, and with none it is dropped.
        for (const auto& look : look_keys) {
            Action copy = action;
            if (copy.modifier == "SCAN_LSHIFT") copy.modifier = look;
            if (copy.key == "SCAN_LSHIFT") copy.key = look;
            out.push_back(std::move(copy));
        }
    }
}

void bound_actions(std::vector<Action>& out, const std::vector<Action>& table, const std::vector<Pair>& pairs,
                   const KeyBindings& bindings) {
    std::vector<const CommandRow*> commands;
    // Keeps each row once, in the order of first appearance, so a command with several pairs is
    // handled in a single turn.
    for (const auto& p : pairs)
        if (std::find(commands.begin(), commands.end(), p.row) == commands.end()) commands.push_back(p.row);
    for (const auto* row : commands) {
        const std::string command(row->name);
        const Action* first = nullptr;
        std::vector<KeyBinding> own;
        for (const auto& p : pairs) {
            if (p.row != row) continue;
            if (!first) first = p.action;
            // With built-in base keys the table's own keys are not offered as bindings; only the
            // walk below places the command.
            if (bindings.base_is_built_in) continue;
            KeyBinding b{command, p.action->modifier, p.action->key};
            if (binding_fits(bindings, b)) add_group(out, table, *p.action, b);
            // Remembered even when the binding did not fit, so the walk below is told of every key
            // pair the table gave this command.
            own.push_back(std::move(b));
        }
        // The walk object carries the position from call to call, so it must live outside the
        // loop. These bindings copy the group of the command's first action only.
        ListWalk walk;
        while (const auto* b = find_fitting_binding(bindings, command, own, bindings.base_is_built_in, walk))
            add_group(out, table, *first, *b);
    }
}

void guarded_actions(std::vector<Action>& out, const KeyBindings& bindings) {
    ListWalk walk;
    while (const auto* b = pilot_binding_rows(bindings, walk)) out.push_back(build_key_action(*b, "MCMD_DUMMY"));
}

}  // namespace

// The order of arguments matters: a press template matches a release on its keys, but a release
// template does not match that press. Value, index, state and note are not compared for a release.
bool action_matches(const Action& templ, const Action& candidate) {
    if (identical(templ, candidate)) return true;
    return !candidate.pressed && candidate.modifier == templ.modifier && candidate.key == templ.key &&
           formats::machine_command_index(candidate.command) == formats::machine_command_index(templ.command) &&
           formats::controller_class_index(candidate.target) == formats::controller_class_index(templ.target);
}

Action build_key_action(const KeyBinding& binding, std::string_view command) {
    Action a;
    a.device = "KEY";
    a.modifier = binding.hold;
    a.key = binding.key;
    a.pressed = true;
    a.target = "CICLS_UNKNOWN";
    a.command = std::string(command);
    a.value = 0;
    a.index = 0;
    a.state = "0";
    a.ramp = 0;
    a.ramp_time = 0;
    a.note = binding.command;
    return a;
}

std::vector<Action> rekey_machine_actions(const std::vector<Action>& actions, const KeyBindings& bindings) {
    std::vector<Pair> pairs;
    // Actions without a command row get no pair and so pass to plain_actions, unless they match a
    // paired action.
    for (const auto& action : actions)
        if (const auto* row = action_command_row(action)) pairs.push_back({&action, row});
    std::vector<std::string> look_keys;
    for (const auto& b : command_bindings(bindings, "OWN_LOOK_AROUND")) look_keys.push_back(b.key);

    std::vector<Action> out;
    plain_actions(out, actions, pairs, look_keys);
    bound_actions(out, actions, pairs, bindings);
    for (const auto& b : command_bindings(bindings, "OWN_WALK_STRAIGHT"))
        out.push_back(build_key_action(b, "OWN_WALK_STRAIGHT"));
    guarded_actions(out, bindings);
    return out;
}

platform::Result<InputTable> load_input_actions(const std::filesystem::path& game_folder, std::string_view table_name,
                                                const KeyBindings& bindings) {
    const auto path = formats::resolve_game_path(game_folder, table_name);
    if (!path) return platform::fail("no input table");
    HV_TRY_ASSIGN(const auto actions, formats::read_action_table(*path));
    InputTable table;
    table.actions = rekey_machine_actions(actions, bindings);
    // A missing MOUSE_SENS and one that is not a number both give 100.
    const auto sens = ini_get_value(game_folder, "CS", "MOUSE_SENS");
    table.mouse_sensitivity = sens ? ini_decimal(*sens).value_or(100.0f) : 100.0f;
    return table;
}

std::string input_table_name(const formats::ObjectsLibrary* library, std::string_view object_name) {
    // A null library skips the search and ends at the default name.
    if (const auto* object = library ? formats::find_object(*library, object_name) : nullptr)
        for (const auto& reference : object->resources)
            if (formats::resource_extension(reference) == "tbl") return reference.member;
    return "M1.TBL";
}

platform::Result<InputTable> load_input_table(const std::filesystem::path& game_folder,
                                              const formats::ObjectsLibrary* library, std::string_view object_name,
                                              const KeyBindings& bindings) {
    return load_input_actions(game_folder, input_table_name(library, object_name), bindings);
}

}  // namespace halvore::world::keys
