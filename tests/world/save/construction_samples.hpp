/*
 * Builds two filled records, a construction and an economy, for tests that write them to bytes,
 * read them back and print them. The two functions share no state, and a call makes new objects
 * throughout, those behind shared pointers included, so a test may change its copy. Several keyed
 * containers are listed out of key order, so a missing sort in the writer would show. The Python
 * test spells out many of these keys and values as text, and a change here has to be matched
 * there.
 */
#pragma once
// A construction and an economy with one of every value form their records hold: a sphere of
// each phase list, an upgrade with and without its replacement, caches with a missing entry, a
// hallway, an unplaced building with a cut, a machine with a queue; a mine site with a repair
// under way and one without, clans on both sides of zero, carriers on their rounds.
#include <memory>
#include <vector>

#include "world/bases/construction.hpp"
#include "world/bases/economy.hpp"

namespace halvore::world::save::sample {

inline Construction construction() {
    Construction c;
    c.schemes = std::vector<formats::BuildScheme>{{"Institute", {"lab.dat", "hq.dat"}}};
    c.plans["lab.dat"] = PlanOutline{{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, {{-1, -1, 0}, {5, -1, 0}}};
    c.plans["hq.dat"] = PlanOutline{};
    c.placements = {{7, Placement{{300, 150, 2}, 1.5f}}, {2, Placement{{10, 20, 0}, -0.25f}}};
    // Spheres keep the order of this list and are not sorted by target: 7, 8, 2, with their phase
    // lists written 0, 2, 1.
    c.spheres = {ConstructionSphere{7, {300, 150, 10}, 40, PhaseList::NewBuilding, 1, 6000.5, {{3, "spark"}, {-1, "dust"}}},
                 ConstructionSphere{8, {0, 0, 0}, 12, PhaseList::Upgraded, 0, 10.0, {}},
                 ConstructionSphere{2, {1, 2, 3}, 5, PhaseList::Upgrade, 2, 0.0, {}}};
    c.upgrades = {Upgrading{4, 2, 1250.0, std::nullopt}, Upgrading{4, 2, 1250.0, 8}};
    c.lodes = {Lode{{50, 60, 0}, 2000}, Lode{{-5, 0, 1}, 0.5f}};
    // These keys have the top bit of 32 set, so a signed 32-bit type could not hold them. The key
    // without a cost is still written, with null.
    c.costs = {{0x80000004u, 120.0f}, {0x80000400u, std::nullopt}, {0x80000010u, 300.0f}};
    auto hallway = std::make_shared<formats::HallWay>();
    hallway->vertices = {formats::Vertex{{1, 2, 3}, 1, 4}, formats::Vertex{{5, 6, 7}, 0, 0}};
    hallway->links = {formats::Link{0, 1, {1, -2, 3, 4, 5, 6, 7, 8}}};
    c.ways.hall_ways = {{"hq.dat", hallway}, {"lab.dat", std::make_shared<formats::HallWay>()}};
    c.ways.leaving = {{5, std::nullopt}, {3, 4500.0}};
    c.exits = {{"hq.dat", std::vector<glm::vec3>{{1, 2, 3}}}, {"mine.dat", std::nullopt}};
    Unplaced unplaced;
    unplaced.cut = sim::Cut{{{0, 0}, {4, 0}, {4, 4}}, {{glm::vec3{0, 0, 0}, glm::vec3{4, 0, 0}, glm::vec3{4, 4, 0}}}, {0, 0}, {4, 4}};
    BuildingEffects effects;
    effects.target = 7;
    effects.effects = {{"smoke", GunEffect::Node{1}, 1, 2}};
    unplaced.effects = {effects};
    c.unplaced = {{7, unplaced}, {8, Unplaced{}}};
    BuildingMachine machine;
    machine.controller.states = {formats::State{}, formats::State{}};
    machine.costs = std::make_shared<const std::vector<float>>(std::vector<float>{0, 1, 2, 0});
    machine.current = 1;
    machine.queue = {0, 1};
    machine.clock_ms = 7000;
    machine.code = -3;
    machine.sphere = {{1, 2, 3}, 9};
    // 0xFEDC is 65244, above the greatest signed 16-bit number, so a field or reader of that type
    // would not give it back.
    machine.jitter = {0x1234, 0xFEDC};
    c.machines = {{7, machine}, {2, BuildingMachine{}}};
    c.hidden = {9, 3, 5};
    return c;
}

inline Economy economy() {
    Economy e;
    e.ore = {{12, OreStock{40, 500}}, {4, OreStock{7.5f, 0}}, {10, OreStock{-0.5f, 1000}}};
    Site mine;
    mine.target = 12;
    mine.type_word = kMineWord;
    mine.power_out = 1;
    mine.use_power = 2;
    mine.use_ore = 3;
    mine.off_board = 4;
    mine.on_board = 5;
    mine.efficiency = 0.75f;
    mine.level = 2;
    mine.battery = Battery{100, 5, 0.5f};
    mine.battery_node = 3;
    mine.usage = 0.25f;
    mine.next_power_ms = 1250.5;
    mine.last_power_ms = 1000;
    mine.mine = Mine{1500, 25};
    mine.digging = true;
    // This repair lacks its object index and the lab's below has 6, so both forms of the pair's
    // second element occur.
    mine.repair = Repair{RepairUnit{2, 3, 4}, std::nullopt};
    mine.repairing = true;
    mine.next_takt_ms = 1100;
    mine.last_takt_ms = 1020;
    mine.takt_due = true;
    // 0.08f has no exact half form and takes five bytes, while 0.75f above fits a half and takes
    // three.
    mine.takt_dt = 0.08f;
    Site lab;
    lab.target = 13;
    lab.repair = Repair{RepairUnit{}, 6};
    e.sites = {mine, lab, Site{}};
    e.steps = {{1, ClanStep{2000, 1800}}, {-2, ClanStep{250, 0}}};
    e.power = {{3, ClanPower{4, 5}}, {-1, ClanPower{1, 2}}, {0, ClanPower{}}};
    e.rounds = {{4, OreRound{12, 10, CarrierLeg::ToStorage}}, {2, OreRound{12, 10, CarrierLeg::Waiting}}};
    e.unit_rates = {{0x40000010u, CarrierRates{10, 20}}, {0x40000001u, CarrierRates{1, 2}}};
    e.step_rand = 0xDEADBEEF;
    e.jitter = {0xA5A5, 0x0102};
    e.takt_rand = 77;
    return e;
}

}  // namespace halvore::world::save::sample
