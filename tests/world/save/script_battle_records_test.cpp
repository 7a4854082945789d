// The script and battle records: a progression with scripts, planners, progress, console and
// desks, and a battle with its combat, round kinds, rounds, targets, shields and life updates
// round-trip and re-write the same bytes; the independent reader sees their keys in order; what
// a save cannot hold together is refused; the loaded battle's cross-references are checked.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/world/save/save_peer.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "tests/world/save/save_samples.hpp"
#include "world/save/combat.hpp"
#include "world/save/context.hpp"
#include "world/save/progression.hpp"

namespace halvore::world::save {
namespace {

// Gives the printed decode error, or "read" when decoding succeeds, so a missing refusal shows up
// in a caller's text search. The damage must be something the writer accepts: a failed write is
// recorded as a test failure, but the function goes on and decodes the bytes written so far.
template <class T>
std::string read_error(const T& value) {
    Encoder e;
    EXPECT_TRUE(write_value(e, value));
    auto back = decode_item<T>(e.bytes());
    return back ? std::string("read") : back.error().printed();
}

// The mission a progression's messages, sounds and strings come from on a read.
void set_script_mission() {
    // The progression is created before its strings are set, since the optional must hold a value
    // before it is reached through. The string table may be empty; what matters is that it is
    // present. The mission stays in force for later reads until clear_save_context().
    Play mission;
    mission.progression = Progression{};
    mission.progression->strings = formats::StringTable{};
    set_save_mission(std::move(mission));
}

// Runs filled samples first and then default values, so empty lists and absent optionals take the
// same path. All reads but the last need the mission, which is why the context is cleared only
// near the end.
TEST(ScriptBattleRecords, RoundTrip) {
    set_script_mission();
    test::expect_round_trip(sample::interpreter());
    test::expect_round_trip(sample::planner());
    test::expect_round_trip(sample::progression());
    test::expect_round_trip(sample::battle());
    test::expect_round_trip(Progression{});
    test::expect_round_trip(Battle{});
    // A bare progression writes its script as null and still every other key.
    Progression bare;
    Encoder e;
    ASSERT_TRUE(write_value(e, bare));
    // CBOR keeps a map's count in the header byte only up to 23. With 24 keys the header becomes
    // 0xB8 and the count follows in a byte of its own, so adding or removing a key changes these
    // two checks.
    EXPECT_EQ(e.bytes()[0], 0xB8);  // a map of 24
    EXPECT_EQ(e.bytes()[1], 24);
    const auto back = decode_item<Progression>(e.bytes());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->strings);  // the mission's
    // The same bytes that were just read now fail, which shows that the refusal comes from the
    // missing mission and not from the data.
    clear_save_context();
    const auto alone = decode_item<Progression>(e.bytes());
    ASSERT_FALSE(alone);
    EXPECT_NE(alone.error().printed().find("the mission has no script state"), std::string::npos);
}

TEST(ScriptBattleRecords, TheIndependentReaderSeesTheKeysInOrder) {
    test::TempDir dir;
    // ASSERT_TRUE returns from the function it stands in, so it needs a lambda that returns void,
    // and a failure leaves this lambda but not the test.
    const auto write = [&](const char* name, const auto& value) {
        Encoder e;
        ASSERT_TRUE(write_value(e, value));
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before Python opens the file. The script below is written the same way.
        std::ofstream(dir.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(e.bytes().data()), static_cast<std::streamsize>(e.bytes().size()));
    };
    write("progression.cbor", sample::progression());
    write("battle.cbor", sample::battle());
    const auto script = dir.path() / "keys.py";
    std::ofstream(script) << R"PY(
import sys, os, cbor2
folder = os.path.dirname(sys.argv[1])
p = cbor2.load(open(os.path.join(folder, 'progression.cbor'), 'rb'))
b = cbor2.load(open(os.path.join(folder, 'battle.cbor'), 'rb'))
print(' '.join(p.keys()))
print(' '.join(p['planner'].keys()))
print(p['messages'], p['sounds'], p['strings'], p['unanswered'], p['next_ids'], p['desks'][0], list(p['desks'][1].keys()))
print(p['script']['vars'][1], p['script']['conditions'], p['script']['formulas'][0])
print(' '.join(b.keys()))
c = b['combat']
print(' '.join(c.keys()))
print(' '.join(c['targets'][0].keys()))
print(b['kinds'][0]['ends'], c['bursts'], c['life_jitter'], c['targets'][0]['construction'])
)PY";
    // Only one path is passed; the script finds battle.cbor in the same folder. Python
    // dictionaries keep insertion order, so the printed keys show the order they were written in.
    // Error output is captured too, so a Python traceback appears in the failed comparison.
    EXPECT_EQ(test::run_python(script, dir.path() / "progression.cbor"),
              "script handlers takt planner others orders progress clan base relations free_minds reserved swept "
              "power messages sounds strings unanswered objective_texts console_lines console next_ids desks "
              "desks_version\n"
              "problems groups running reserved on critical left released base radius spread handler store_loaded "
              "seed\n"
              "None None None [1, 2] [12, -5] None ['book', 'state']\n"
              "{'ty': 'Float', 'bits': 1065353216} [True, False, True] {'Binary': ['+', {'Var': 1}, {'Number': 2.5}]}\n"
              "combat objects kinds pools explosions wears placed_kinds meshes death_ms kind_of\n"
              "kinds rounds targets hero fired absent gone bursts walks life_jitter\n"
              "parts centre radius alive position aim aim_radius shield agent_sphere construction bubble_floor "
              "level_ratio devices gear life_update\n"
              "[[{'Start': [4, 2]}, {'Switch': [5, False]}], [], [{'Delete': 6}]] [[[1.0, 2.0, 3.0], 10.0, 50.0, 3]] "
              "{'a': 31221, 'b': 27947} [[1.0, 2.0, 3.0], 4.0]\n");
}

// Each case spoils one agreement between parts of a valid sample and expects the reader's message
// for it. The mission is set first, because without it a progression would be refused for another
// reason.
TEST(ScriptBattleRecords, WhatCannotHoldTogetherIsRefused) {
    set_script_mission();
    sim::Interpreter unnamed = sample::interpreter();
    unnamed.names.pop_back();
    EXPECT_NE(read_error(unnamed).find("1 variable names for 2 variables"), std::string::npos) << read_error(unnamed);

    Progression ragged = sample::progression();
    // Three of the four cells remain, so the rows become {0, 2} and {2}: the second has one clan
    // where the table has two.
    ragged.relations.cells.pop_back();
    EXPECT_NE(read_error(ragged).find("a relation row of 1 clans in a table of 2"), std::string::npos);

    Progression unlocked = sample::progression();
    // With two items the valid positions are 0 and 1, so 2 is the first one past the end.
    unlocked.desks[1]->book.unlocks[1] = {2};
    EXPECT_NE(read_error(unlocked).find("a research tree names item 2 of 2"), std::string::npos);
    // The bad unlock is still in place, yet the length error is the one expected: list lengths are
    // checked before item positions.
    unlocked.desks[1]->book.costs.pop_back();
    EXPECT_NE(read_error(unlocked).find("lists are not one entry per item"), std::string::npos);

    sim::Interpreter foreign = sample::interpreter();
    foreign.script.magic = 72;
    EXPECT_NE(read_error(foreign).find("magic 72"), std::string::npos);

    // Meshes are positions in the save's mesh table, never written for a mesh outside it.
    const auto entry = std::make_shared<MeshEntry>();
    Battle battle = sample::battle();
    battle.meshes = {{entry}};
    battle.combat.targets[0].parts.push_back(sim::Part{shared_mesh(entry), {}, 1.0f, std::nullopt, std::nullopt, {}});
    // Puts the mesh at position 0 of the table, which is what the part is saved as. The battle
    // must be encoded before the table is emptied below; then reading finds no mesh 0, and writing
    // fails because the mesh has no position.
    set_save_meshes({entry});
    test::expect_round_trip(battle);
    Encoder e;
    ASSERT_TRUE(write_value(e, battle));
    set_save_meshes({});
    auto back = decode_item<Battle>(e.bytes());
    ASSERT_FALSE(back);
    EXPECT_NE(back.error().printed().find("no mesh 0"), std::string::npos);
    Encoder none;
    const auto written = write_value(none, battle);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "a mesh no assembly loaded");
    // Drops the mission set at the top, so later tests do not read with it by accident.
    clear_save_context();
}

// A battle whose target has one part of three nodes.
Battle checked_battle() {
    // Three nodes make 0 to 2 the valid node numbers, enough for the sample's device on node 1 and
    // for the round's part, {0, 2}.
    Battle b = sample::battle();
    b.combat.targets[0].parts.push_back(sim::Part{nullptr, std::vector<formats::Pose>(3), 1.0f, std::nullopt, std::nullopt, {}});
    return b;
}

TEST(ScriptBattleRecords, TheBattlesCrossReferencesAreChecked) {
    EXPECT_EQ(check_battle(checked_battle(), 2), std::nullopt);
    // Every call damages a fresh battle, so cases cannot affect each other. An undamaged result
    // comes back as "holds", which matches none of the expected messages.
    const auto broken = [](auto damage) {
        Battle b = checked_battle();
        damage(b);
        return check_battle(b, 2).value_or("holds");
    };
    EXPECT_EQ(check_battle(checked_battle(), 0), "the battle holds more targets than the world has objects");
    EXPECT_EQ(broken([](Battle& b) { b.death_ms.clear(); }), "the battle's object lists do not match its targets");
    EXPECT_EQ(broken([](Battle& b) { b.pools.clear(); }), "the battle's round kinds do not match the combat's");
    EXPECT_EQ(broken([](Battle& b) { b.kind_of["other"] = 1; }), "a round kind's name names no kind");
    EXPECT_EQ(broken([](Battle& b) { b.combat.rounds[0].kind = 1; }), "a round's kind is beyond the round kinds");
    // With 2 world objects a round may name 0 or 1, so 2 is just out of range. Damaging the walk's
    // copy shows that walking rounds are checked as well as those in combat.rounds.
    EXPECT_EQ(broken([](Battle& b) { b.combat.walks[0].first.target = 2; }), "a round names no target");
    EXPECT_EQ(broken([](Battle& b) { b.combat.targets[0].devices[0].node = {0, 3}; }),
              "target 0: a device sits on no node of its target");
    // Part 0 names itself as its host. Requiring an earlier part rules out cycles, so parts can be
    // handled in list order with each host before what hangs on it.
    EXPECT_EQ(broken([](Battle& b) { b.combat.targets[0].parts[0].host = sim::NodeRef{0, 0}; }),
              "target 0: a part hangs on no earlier part");
}

}  // namespace
}  // namespace halvore::world::save
