/*
 * Checks how key bindings are turned into the input actions of a machine. Action tables are
 * written to a temporary directory and read back through the program's own reader, then rekeyed
 * with bindings that come from the built-in set or from the directory's own files, with user rows
 * on top. Expected tables are put together from the same actions with other keys filled in, and
 * compared as text. The remaining tests cover the steps around this: choosing an object's table,
 * loading it with the mouse sensitivity, and deciding whether the game's files or the built-in
 * keys form the base.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/support/lines_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/keys/keymap.hpp"
#include "world/keys/machine_keys.hpp"

namespace halvore::world::keys {
namespace {

using formats::Action;
using test::ActionRow;
using test::TempDir;

// Fields are given as the text that goes into the table file, which is why pressed is a string
// here and becomes a bool only once the table is read back.
ActionRow row(std::string modifier, std::string key, std::string pressed, std::string target, std::string command,
              std::string note) {
    ActionRow r;
    r.device = "KEY";
    r.modifier = std::move(modifier);
    r.key = std::move(key);
    r.pressed = std::move(pressed);
    r.target = std::move(target);
    r.command = std::move(command);
    r.value = pressed == "1" ? "1" : "0";
    r.state = "CIS_SWITCHON";
    r.note = std::move(note);
    return r;
}

// A hero table: forward with its release partner, two look-around actions on the shift key, a plain
// action of no command, and sink.
const std::vector<ActionRow> kHero = {
    row("SCAN_NULL", "SCAN_W", "1", "CICLS_ENGINE", "MCMD_FORWARD", "OBJ_MOVE_FORWARD"),
    row("SCAN_NULL", "SCAN_W", "0", "CICLS_ENGINE", "MCMD_FORWARD", ""),
    row("SCAN_LSHIFT", "SCAN_MOUSE_X", "1", "CICLS_TURRET", "MCMD_ROTATE_Z", ""),
    row("SCAN_NULL", "SCAN_LSHIFT", "1", "CICLS_CAMERA", "MCMD_STATE", ""),
    row("SCAN_NULL", "SCAN_BLANK", "1", "CICLS_SIMPLE", "MCMD_FIRE_ALL", ""),
    row("SCAN_NULL", "SCAN_F", "1", "CICLS_ENGINE", "MCMD_DOWN", "OBJ_MOVE_DOWN"),
};

// The table goes through a real file, so its actions are what the reader yields. HERO.TBL stays in
// the directory as long as the fixture lives, and tests load it again from there by name.
struct Fixture {
    TempDir game;
    std::vector<Action> table;
    Fixture() {
        const auto path = game.write("HERO.TBL", test::write_action_table(kHero));
        table = formats::read_action_table(path).value();
    }
};

// The table's action `i` moved to other keys.
Action moved(const std::vector<Action>& table, std::size_t i, std::string modifier, std::string key) {
    Action a = table[i];
    a.modifier = std::move(modifier);
    a.key = std::move(key);
    return a;
}

// Gives one line per action, so a failed comparison shows both tables in readable form. Only these
// five fields take part: two actions that differ just in target, state or value look equal here.
std::string describe(const std::vector<Action>& actions) {
    std::string out;
    for (const auto& a : actions) out += fmt::format("{} {} {} {} {}\n", a.modifier, a.key, a.pressed, a.command, a.note);
    return out;
}

// Takes the bindings by value, so the caller's set stays without user rows and can be used again
// with other ones. The text must parse without faults, or the calling test fails.
KeyBindings with_user(KeyBindings b, std::string_view keys_man) {
    EXPECT_TRUE(read_keys_file(b, keys_man).empty());
    return b;
}

// The relation is one-way: a press takes in its release partner, but a release does not take in
// the press. The order of the two arguments therefore matters to callers.
TEST(MachineKeys, ActionGroups) {
    Fixture f;
    EXPECT_TRUE(action_matches(f.table[0], f.table[0]));
    EXPECT_TRUE(action_matches(f.table[0], f.table[1]));   // its release partner
    EXPECT_FALSE(action_matches(f.table[1], f.table[0]));  // a press matches only its own kind
    EXPECT_FALSE(action_matches(f.table[0], f.table[5]));
    // A NaN never compares equal to itself, so a plain comparison of the value field would keep
    // this action from matching its own copy.
    Action nan = f.table[0];
    nan.value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(action_matches(nan, nan));
}

TEST(MachineKeys, RekeyedTables) {
    Fixture f;
    const auto& t = f.table;
    const auto built_in = add_extra_defaults(built_in_bindings());
    std::vector<std::string> faults;
    // The directory holds nothing but HERO.TBL, whose notes bind forward to W and down to F. The
    // test expects the same rekeyed tables from this base as from the built-in one.
    const auto game = add_extra_defaults(load_game_key_tables(f.game.path(), faults));
    ASSERT_TRUE(faults.empty());
    ASSERT_FALSE(game.base_is_built_in);
    // No action in the table has this command, so the expected tables end with an action built
    // from the binding itself.
    const KeyBinding walk{"OWN_WALK_STRAIGHT", "SCAN_NULL", "SCAN_Q"};

    // Forward is copied for W and for the further key Up, each group with its release partner.
    const std::vector<Action> plain = {t[2], t[3], t[4], t[0], t[1], moved(t, 0, "SCAN_NULL", "SCAN_G_UP"),
                                       moved(t, 1, "SCAN_NULL", "SCAN_G_UP"), t[5],
                                       moved(t, 5, "SCAN_NULL", "SCAN_G_PGDN"), build_key_action(walk, "OWN_WALK_STRAIGHT")};
    EXPECT_EQ(describe(rekey_machine_actions(t, built_in)), describe(plain));
    EXPECT_EQ(describe(rekey_machine_actions(t, game)), describe(plain));

    // The user's keys: forward on I alone, looking around on the right button, help on Alt+H.
    const auto user_keys = "CMD_OBJ_MOVE_FORWARD SCAN_NULL SCAN_I\nOWN_LOOK_AROUND SCAN_NULL SCAN_RMOUSE\n"
                           "CMD_HELP SCAN_ALT SCAN_H\n";
    // A user row replaces every default key of its command: forward loses both W and Up, and one
    // press and release pair remains on I. For looking around, the new key becomes the modifier of
    // the mouse action and the key of the camera action. Help on Alt+H adds an MCMD_DUMMY action
    // at the end.
    const std::vector<Action> mine = {moved(t, 2, "SCAN_RMOUSE", "SCAN_MOUSE_X"),
                                      moved(t, 3, "SCAN_NULL", "SCAN_RMOUSE"),
                                      t[4],
                                      moved(t, 0, "SCAN_NULL", "SCAN_I"),
                                      moved(t, 1, "SCAN_NULL", "SCAN_I"),
                                      t[5],
                                      moved(t, 5, "SCAN_NULL", "SCAN_G_PGDN"),
                                      build_key_action(walk, "OWN_WALK_STRAIGHT"),
                                      build_key_action({"CMD_HELP", "SCAN_ALT", "SCAN_H"}, "MCMD_DUMMY")};
    EXPECT_EQ(describe(rekey_machine_actions(t, with_user(built_in, user_keys))), describe(mine));
    EXPECT_EQ(describe(rekey_machine_actions(t, with_user(game, user_keys))), describe(mine));

    // Looking around bound to nothing: the shift actions go.
    const auto no_look = rekey_machine_actions(t, with_user(built_in, "OWN_LOOK_AROUND SCAN_NULL SCAN_NULL\n"));
    // With both shift actions gone, the action without a command moves to the front and forward
    // follows. Only these first two are compared, as the rest does not depend on looking around.
    EXPECT_EQ(describe(std::vector(no_look.begin(), no_look.begin() + 2)), describe({t[4], t[0]}));
}

TEST(MachineKeys, BuiltActions) {
    const auto a = build_key_action({"OWN_PAGE_UNITS", "SCAN_ALT", "SCAN_W"}, "MCMD_DUMMY");
    EXPECT_EQ(a.device, "KEY");
    EXPECT_EQ(a.modifier, "SCAN_ALT");
    EXPECT_EQ(a.key, "SCAN_W");
    EXPECT_TRUE(a.pressed);
    EXPECT_EQ(a.target, "CICLS_UNKNOWN");
    EXPECT_EQ(a.state, "0");
    EXPECT_EQ(a.note, "OWN_PAGE_UNITS");
    // The HQ-mode page commands hold Alt, yet get no guard action.
    for (const auto& action : rekey_machine_actions({}, add_extra_defaults(built_in_bindings())))
        EXPECT_NE(action.command, "MCMD_DUMMY");
}

TEST(MachineKeys, InputTables) {
    Fixture f;
    const auto bindings = add_extra_defaults(built_in_bindings());
    // This has to run before m1.tbl is written below: a table that does not exist gives this
    // message, while one that exists but cannot be parsed reports its line.
    EXPECT_EQ(load_input_actions(f.game.path(), "M1.TBL", bindings).error().message(), "no input table");
    auto loaded = load_input_actions(f.game.path(), "hero.tbl", bindings);
    ASSERT_TRUE(loaded);
    // The six actions read from the file become ten: forward's pair is doubled for Up, down is
    // doubled for its second key, and the walk action is added, so 6 + 2 + 1 + 1.
    EXPECT_EQ(loaded->actions.size(), 10u);
    EXPECT_EQ(loaded->mouse_sensitivity, 100.0f);
    // Without the ini file the sensitivity was 100. The next load picks up the new value, so the
    // setting is read anew with each call.
    f.game.write("Grey_3D.ini", "[CS]\r\nMOUSE_SENS=55.5\r\n");
    EXPECT_EQ(load_input_actions(f.game.path(), "hero.tbl", bindings)->mouse_sensitivity, 55.5f);
    f.game.write("m1.tbl", "KEY SCAN_NULL SCAN_W 1\n");
    const auto bad = load_input_actions(f.game.path(), "m1.tbl", bindings);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find("line 1: 4 fields, not 11"), std::string::npos) << bad.error().message();
}

TEST(MachineKeys, TableNamedByTheObject) {
    Fixture f;
    // The hero's second reference names a table, while the crate refers to a mesh only. An object
    // without a table, an unknown object and a null library all fall back to M1.TBL.
    const auto path = f.game.write("objects.rlb", test::write_objects_library(
                                                      {{"hero", "OBJ0", {{"meshes.lib", "hero.msh"}, {"", "HERO.TBL"}}},
                                                       {"crate", "OBJ0", {{"meshes.lib", "crate.msh"}}}}));
    const auto library = formats::read_objects_library(path).value();
    EXPECT_EQ(input_table_name(&library, "hero"), "HERO.TBL");
    EXPECT_EQ(input_table_name(&library, "crate"), "M1.TBL");
    EXPECT_EQ(input_table_name(&library, "nothing"), "M1.TBL");
    EXPECT_EQ(input_table_name(nullptr, "hero"), "M1.TBL");
    const auto bindings = add_extra_defaults(built_in_bindings());
    const auto hero = load_input_table(f.game.path(), &library, "hero", bindings);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->actions.size(), 10u);
    // The fallback name is not checked against the directory. It has no M1.TBL, so the error comes
    // from the load and not from the choice of name.
    EXPECT_EQ(load_input_table(f.game.path(), &library, "crate", bindings).error().message(), "no input table");
}

TEST(GameKeyTables, SourcesAndInterfaceMaps) {
    TempDir game;
    game.write("hero.tbl", test::write_action_table(
                               {row("SCAN_NULL", "SCAN_I", "1", "CICLS_ENGINE", "MCMD_FORWARD", "OBJ_MOVE_FORWARD"),
                                row("SCAN_NULL", "SCAN_I", "0", "CICLS_ENGINE", "MCMD_FORWARD", "OBJ_MOVE_FORWARD"),
                                row("SCAN_NULL", "SCAN_MOUSE_X", "1", "CICLS_TURRET", "MCMD_ROTATE_Z", "OBJ_TURN_LEFT"),
                                row("SCAN_NULL", "SCAN_5", "1", "CICLS_TURRET", "MCMD_LOCK", "TURRET_LOCK")}));
    // A table that cannot be parsed adds one fault with its file and line, and the bindings from
    // the other files are still loaded.
    game.write("m2.tbl", "broken line\n");
    game.write("addition.man", test::write_key_map({{"CMD_HELP", "SCAN_NULL", "SCAN_F9"},
                                                    {"CMD_UNKNOWN", "SCAN_NULL", "SCAN_F10"},
                                                    {"OWN_WALK_STRAIGHT", "SCAN_NULL", "SCAN_Q"}}));
    std::vector<std::string> faults;
    const auto b = load_game_key_tables(game.path(), faults);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("m2.tbl: line 1: 2 fields, not 11"), std::string::npos) << faults[0];
    // Rows from the action table come first, then those of addition.man, then defaults for
    // commands that neither file binds. CMD_UNKNOWN is absent although addition.man gives it a
    // key.
    const std::vector<KeyBinding> head = {{"CMD_OBJ_MOVE_FORWARD", "SCAN_NULL", "SCAN_I"},
                                          {"CMD_TURRET_CENTER", "SCAN_NULL", "SCAN_5"},
                                          {"CMD_HELP", "SCAN_NULL", "SCAN_F9"},
                                          {"OWN_WALK_STRAIGHT", "SCAN_NULL", "SCAN_Q"},
                                          {"OWN_LOOK_AROUND", "SCAN_NULL", "SCAN_LSHIFT"},
                                          {"OWN_PAGE_UNITS", "SCAN_ALT", "SCAN_W"}};
    // Stops the test on a wrong size, since taking the first six rows below needs at least that
    // many.
    ASSERT_EQ(b.base.size(), 10u);
    EXPECT_EQ(std::vector(b.base.begin(), b.base.begin() + 6), head);

    // Equal interface maps keep the built-in keys; one binding changed in ui_hq.man switches every
    // page to the game's tables; a malformed map counts as equal.
    const auto maps = [&](std::string_view hq) {
        game.write("ui_hq_d.man", test::write_key_map({{"CMD_PILOT_HQ_MOVE_UP", "SCAN_NULL", "SCAN_G_PGUP"}}));
        game.write("ui_hq.man", hq);
        // The list is shared by all calls of this lambda, so without clearing it the count checked
        // after the last call would include earlier faults.
        faults.clear();
        return load_ui_key_maps(game.path(), faults);
    };
    EXPECT_TRUE(maps(test::write_key_map({{"CMD_PILOT_HQ_MOVE_UP", "SCAN_NULL", "SCAN_G_PGUP"}})).base_is_built_in);
    const auto changed = maps(test::write_key_map({{"CMD_PILOT_HQ_MOVE_UP", "SCAN_NULL", "SCAN_G_PLUS"}}));
    EXPECT_FALSE(changed.base_is_built_in);
    EXPECT_EQ(changed.base.front(), head.front());
    EXPECT_FALSE(changed.extra.empty());
    const auto broken = maps("two words\n");
    EXPECT_TRUE(broken.base_is_built_in);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("ui_hq.man: line 1: 2 fields, not 3"), std::string::npos) << faults[0];
}

}  // namespace
}  // namespace halvore::world::keys
