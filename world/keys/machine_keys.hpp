#pragma once
// The machines' key tables (hero.tbl, m1.tbl and the tables that objects name) re-keyed to the
// key bindings: a command's action groups follow its bound keys, the look-around hold key follows
// OWN_LOOK_AROUND, walk-straight gets actions of its own, and the key combinations that Warbots and
// Miscellaneous commands hold a key for get MCMD_DUMMY actions.
#include <filesystem>
#include <string_view>
#include <vector>

#include "formats/lines.hpp"
#include "formats/objects.hpp"
#include "platform/error.hpp"
#include "world/keys/bindings.hpp"

namespace halvore::world::keys {

// Equal in every field (floats by their bits, so an action always matches itself), or a release
// action on the same keys whose machine command and controller class have the same indices.
bool action_matches(const formats::Action& templ, const formats::Action& candidate);

// A press action on the binding's keys for `command`, noted with the binding's command.
formats::Action build_key_action(const KeyBinding& binding, std::string_view command);

std::vector<formats::Action> rekey_machine_actions(const std::vector<formats::Action>& actions,
                                                   const KeyBindings& bindings);

struct InputTable {
    std::vector<formats::Action> actions;
    float mouse_sensitivity = 100;  // MOUSE_SENS of the game ini, in percent
};

// The key table `table_name` of the game folder, re-keyed, with the mouse sensitivity. A table
// that is not there: "no input table"; one that does not read: the reader's error.
platform::Result<InputTable> load_input_actions(const std::filesystem::path& game_folder, std::string_view table_name,
                                                const KeyBindings& bindings);

// The key table that an object of the library names (its first resource with the extension
// "tbl"), or "M1.TBL" when the library has no such object or the object names none.
std::string input_table_name(const formats::ObjectsLibrary* library, std::string_view object_name);

// The object's key table, re-keyed, with the mouse sensitivity: what the machine controls are
// made of.
platform::Result<InputTable> load_input_table(const std::filesystem::path& game_folder,
                                              const formats::ObjectsLibrary* library, std::string_view object_name,
                                              const KeyBindings& bindings);

}  // namespace halvore::world::keys
