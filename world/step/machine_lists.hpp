#pragma once
// The working lists that the robot and emplacement passes of one step share: what every object
// looks like to the robots this step (seen-object rows, the target choice's agents, the radar's
// candidates from the target entries with the hero) and the guns' firing requests collected by a
// pass for its firing phase. Built and dropped within the step; nothing of them is saved.
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "sim/targeting.hpp"
#include "sim/tasks.hpp"
#include "world/play/robot_fire.hpp"
#include "world/step/behaviour_lists.hpp"
#include "world/step/building_step.hpp"
#include "world/step/filters.hpp"
#include "world/step/unit_effects.hpp"
#include "world/play/robot_view.hpp"
#include "world/play/walk.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

struct MachineFiring {
    std::size_t index = 0;  // in robots, or in emplacements
    std::vector<GunShot> requests;
};

// The world and navigation that a kept task view's hooks read.
using ViewHooks = std::pair<const void*, const void*>;

struct MachineStepLists {
    bool ready = false;
    std::vector<SeenRow> seen;
    SeenLookup seen_lookup;  // of `seen`
    std::vector<std::uint32_t> contact_rows;  // of `seen`
    std::vector<std::uint32_t> first_robot;   // by object id: the first of the robots with it, or none
    FirstSites first_sites;
    AgentTable agents;
    std::vector<sim::TargetCandidate> candidates;  // index = object id, the hero's last
    // The rows as each asking clan's robots see them, made on the first robot of the clan: the
    // clans and their relations stand still through the passes.
    struct ClanContacts {
        std::optional<std::int64_t> clan;
        std::vector<sim::SeenObject> rows;
        std::unique_ptr<EnemyContactRows> enemies;  // of contact_rows and `rows`, lent to the lists made
    };
    std::vector<ClanContacts> clan_contacts;
    WalkGraphs walk_graphs;  // the robot pass's, dropped after it
    struct KeptView {
        sim::TaskView view;
        ViewHooks hooks{};
    };
    KeptView conduct_view;  // filled for each robot of the pass in turn
    sim::SharedFootChains foot_chains;  // the robot pass's walkers', dropped after it
    std::vector<MachineFiring> robot_firing;
    std::vector<MachineFiring> emplacement_aims;
    std::vector<FiredGun> fired;  // one per shot of the firing phases, for the gun effects
    std::vector<GunShot> hero_firing;  // asked for by the hero's step, fired by the third pass
    BuildingStepLists buildings;  // from phase 11 for phases 12 and 13
};

// Fills the views once per step: at the end of the contacts phase, or in the first pass that needs
// them when that phase did not run.
void prepare_machine_lists(const Play& play, MachineStepLists& lists);
// The same with the target entries with the hero that `play` gives now, made already.
void prepare_machine_lists(const Play& play, MachineStepLists& lists, std::span<const TargetEntry> entries);

// Only what task_view reads of the lists, for the views of the robots answering attacks outside
// the passes: the seen rows and their lookup, and the radar's candidates once a robot's radar
// refreshes now. No agents, and the rows' strengths are left zero: the answer to an attack reads
// of the seen objects only who they are, where, and whether of its clan. The answers of one event
// list share them (with the clans' rows and the interiors' graphs made on the way) until `drop`.
struct ViewLists {
    MachineStepLists lists;
    bool rows = false;
    bool candidates = false;
    void drop() {
        rows = candidates = false;
        lists.walk_graphs.clear();
    }
};
void prepare_view_lists(const Play& play, ViewLists& view, const Robot& robot);

// The first of the robots with object id `id` by the lists' table; none when the table has none
// for it (or the robots changed since).
const Robot* first_robot_of(const Play& play, const MachineStepLists& lists, std::uint64_t id);

// The step's seen rows as contacts of the machine with `logical_id` and `clan`, marked detected
// from its radar, refreshed when due from the step's candidates: robots[i], or emplacements[i]
// with `emplacement`. The list borrows the lists' rows.
sim::SeenObjects machine_contacts(Play& play, std::size_t index, bool emplacement, MachineStepLists& lists,
                                  std::int32_t logical_id, std::optional<std::int64_t> clan);

}  // namespace halvore::world
