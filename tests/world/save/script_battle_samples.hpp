/*
 * Builds a filled progression and a filled battle as plain values, with no files or shared state
 * behind them. progression() calls interpreter() and planner() twice, for the main script and for
 * one more entry, and interpreter() takes its nodes from script_node(). The functions have the
 * same names and namespace as those in save_samples.hpp, so one source file can include only one
 * of the two headers, and the definitions must stay identical where both end up in one program.
 */
#pragma once
// A progression with scripts, planners, progress, console and desks, and a battle with round
// kinds, rounds, a target with shield, devices and life update: the samples of the script and
// battle records' tests and of the save fuzz target. The battle's parts hold no mesh, so it
// needs no mesh table.
#include "world/mission/progress.hpp"
#include "world/units/battle.hpp"

namespace halvore::world::save::sample {

// Nodes made here differ only in the last word of head, which takes the argument.
inline formats::Node script_node(std::uint32_t opcode) {
    formats::Node n;
    n.head = {1, 2, 3, opcode};
    n.opcode = 1;
    n.operands = {0, 0xFFFFFFFFu};
    n.trailer = 4;
    return n;
}

inline sim::Interpreter interpreter() {
    sim::Interpreter i;
    i.script.magic = 73;
    i.script.handlers = {{"Main", 0, {script_node(0xFFFFFFFFu), script_node(2)}}, {"Mission", 1, {}}};
    i.names = {"count", "speed"};
    i.vars = {{sim::VarType::Int, 7}, {sim::VarType::Float, 0x3F800000u}};
    sim::Expr sum;
    // ExprVar{1} refers to its variable by position, so the names list can be no shorter than the
    // positions used.
    sum.node = sim::ExprBinary{'+', std::make_unique<sim::Expr>(sim::Expr{sim::ExprVar{1}}),
                               std::make_unique<sim::Expr>(sim::Expr{sim::ExprNumber{2.5}})};
    i.formulas.push_back(std::move(sum));
    // Written as 1 and 0 but read by the Python peer as True and False.
    i.conditions = {1, 0, 1};
    i.running = 1;
    return i;
}

inline sim::Planner planner() {
    sim::Planner p;
    sim::Problem problem;
    problem.code = 3;
    problem.name = "Defend";
    problem.weight = 0.5f;
    problem.life = -1;
    // Holds one unit and one empty place, so both states of the optional are written within the
    // same list.
    problem.units = {4, std::nullopt};
    problem.held = 1;
    problem.actions = {{1, 0, 4}};
    p.problems = {std::nullopt, problem};
    p.groups = {sim::Group{1, {4, 5}}, std::nullopt};
    p.running = 1;
    p.reserved = {9, 2};
    p.on = {{4, 1}};
    p.critical = {-3};
    p.left = {1};
    p.released = {5};
    p.base = {10.0f, -2.0f};
    p.seed = 12345;
    return p;
}

inline Progression progression() {
    Progression p;
    p.script = interpreter();
    p.handlers = {"Main", "Mission"};
    p.takt = {1500.0, 14, 99};
    p.planner = planner();
    p.others.push_back({1, {3.0f, 4.0f}, interpreter(), {"Main"}, {7.0, 0, 3}, planner()});
    p.orders = {{5, sim::Order{}, 2}};
    // A reference into p, so the lines below fill p.progress itself and nothing has to be copied
    // back.
    sim::MissionProgress& m = p.progress;
    m.areals.outlines = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
    m.areals.lists = {{4}};
    m.units.push_back({4, 1, 0x1000001u, true, {}, {2.0f, 3.0f}, 250.0});
    m.buildings.push_back({6, 0, 0x80000010u, false, {5.0f, 6.0f}, {1.0f, 2.0f, 0.0f, 2, 7}});
    m.objectives = {{false, 1}, {true, 255}};
    m.played = {{-1, true}, {3, false}};
    m.outcome = true;
    m.filed = {{{1, 2u}, 3u}, {{-1, 0u}, 1u}};
    m.lists = {{2, {{4, 1u}, {-1, 0u}}}};
    m.next_mission_ms = 4000.0;
    m.seed = 77;
    p.clan = 0;
    p.base = {1.0f, 2.0f};
    p.relations.size = 2;
    p.relations.cells = {0, 2, 2, 0};
    p.free_minds = {3, 0};
    p.reserved = {1};
    p.swept = {-1};
    p.power = {0.25f};
    // Set as 2, 1 but read by the Python peer as [1, 2], so the order given here is not the order
    // saved.
    p.unanswered = {2, 1};
    p.objective_texts = {"Hold the ridge"};
    p.console_lines = {{"line1", std::nullopt, 5}};
    p.console = {{console_command::Death{1, 2, 3}, 0, 9}};
    p.next_ids = {12, -5};
    Desk desk;
    desk.book.states = {1, 0};
    desk.book.progress = {0.5f, 0.0f};
    desk.book.requires_ = {{}, {0}};
    desk.book.unlocks = {{1}, {}};
    desk.book.costs = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    desk.state.goals = {{"lab.rsr", {5, std::nullopt, 9}, true}};
    desk.state.chosen = 0;
    // The desk is moved in as the second entry, after an empty one; tests reach it as desks[1],
    // and desk is not used again.
    p.desks = {std::nullopt, std::move(desk)};
    p.desks_version = 2;
    return p;
}

inline Battle battle() {
    Battle b;
    sim::RoundKind kind;
    kind.name = "Shell";
    kind.top_speed = 80.0f;
    kind.seeker = sim::Seeker{0.3f, 200.0f, 500.0f};
    kind.node_sphere = {{0.0f, 1.0f, 0.0f}, 0.5f};
    kind.nodes = {{3.0f, std::nullopt, {0.0f, 0.5f, 0.0f}}};
    b.combat.kinds = {kind};
    sim::Round round;
    round.id = 3;
    round.owner = 0;
    round.target = 1;
    round.part = sim::NodeRef{0, 2};
    b.combat.rounds = {round};
    sim::Target target;
    target.shield = sim::Shield{};
    // The shield has to be assigned first, as the arrow reaches into an optional that starts
    // empty.
    target.shield->shield_node = sim::NodeRef{0, 1};
    target.construction = sim::Sphere{{1.0f, 2.0f, 3.0f}, 4.0f};
    target.devices = {{-3, {0, 1}}};
    target.gear = {{0, 2}};
    target.life_update.critical = sim::Critical{10.0f, true, 9.0f};
    target.life_update.clock = std::pair{250.0, 500.0};
    // A single target, so objects, placed_kinds, meshes and death_ms below each hold one entry
    // too.
    b.combat.targets = {target};
    b.combat.fired = 3;
    b.combat.absent = {0};
    b.combat.bursts = {{{1.0f, 2.0f, 3.0f}, 10.0f, 50.0f, 3}};
    b.combat.walks = {{round, true}};
    b.combat.life_jitter = {0x79F5, 0x6D2B};
    b.objects = {0};
    Loaded loaded;
    loaded.record = "Shell";
    loaded.effects = {{"trail", {1, 2, 3}, 4}};
    loaded.ends[0] = {{0, 1, 4, 2}, {1, 0, 5, 0}};
    loaded.ends[2] = {{2, 1, 6, 0}};
    loaded.death_ms = 1500.0;
    loaded.wear = {"tracer"};
    b.kinds = {loaded};
    b.pools = {{}};
    b.explosions = {{{std::nullopt}}};
    b.wears = {{{"a"}}};
    b.placed_kinds = {1};
    b.meshes = {{}};
    b.death_ms = {0.0};
    // Maps a name to a position in the kinds list; with one kind, 0 is the only position that
    // check_battle accepts.
    b.kind_of = {{"shell", 0}};
    return b;
}

}  // namespace halvore::world::save::sample
