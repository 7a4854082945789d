/*
 * Leaves modes whose robot or building can no longer support them, in three checks whose order
 * matters. The first drops a driving or HQ mode on top whose object is dead, the second unwinds
 * the stack when the robot driven from on foot is gone, and the third judges whatever mode is then
 * on top. Every pop is followed by leave_dead_modes, which is given the stack size from before the
 * pop.
 */
#include "world/step/mode_check.hpp"

#include <algorithm>

#include "world/play/modes.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

namespace {

const Robot* listed_robot(const Play& play, std::uint64_t id) {
    for (const auto& [object, robot] : play.robots)
        if (object == id) return &robot;
    return nullptr;
}

// Robots first: an emplacement of the same id is not asked.
const Robot* listed_machine(const Play& play, std::uint64_t id) {
    if (const Robot* robot = listed_robot(play, id)) return robot;
    for (const auto& [object, robot] : play.emplacements)
        if (object == id) return &robot;
    return nullptr;
}

bool under_construction(const Play& play, std::uint64_t id) {
    const auto& spheres = play.construction.spheres;
    return std::any_of(spheres.begin(), spheres.end(), [&](const ConstructionSphere& s) { return s.target == id; });
}

// Looks in play.robots alone, so the id of an emplacement fails here even if its machine is
// intact.
bool robot_carries(const Play& play, std::uint64_t id) {
    const Robot* robot = listed_robot(play, id);
    return robot && !object_dead(play, id) && !camera_lost(play, id, *robot);
}

// Stricter than robot_carries: a building also fails while a construction sphere targets it or
// when its clan is not the player's, so losing a building ends its command or manual mode.
bool building_carries(const Play& play, std::uint64_t id) {
    const Robot* machine = listed_machine(play, id);
    if (!machine || object_dead(play, id) || camera_lost(play, id, *machine) || under_construction(play, id)) return false;
    return id < play.units.size() && play.units[id].clan == play.player_clan;
}

void pop_with_cleanup(Play& play) {
    const std::size_t before = play.modes.size();
    pop_mode(play);
    leave_dead_modes(play, before);
}

}  // namespace

bool camera_lost(const Play& play, std::uint64_t id, const Robot& machine) {
    const auto mount = camera_mount(machine);
    if (!mount) return true;
    const auto& targets = play.battle.combat.targets;
    if (id >= targets.size()) return false;
    const auto& parts = targets[id].parts;
    const auto [part, node] = *mount;
    // A part without life data has no nodes to test and counts as still having its camera.
    if (part >= parts.size() || !parts[part].life) return false;
    const auto& nodes = parts[part].life->nodes;
    return node < nodes.size() && nodes[node].destroyed;
}

void mode_check_phase(Play& play) {
    auto& modes = play.modes;
    if (modes.empty()) return;

    // Held by value, because the pops below change the vector.
    const Mode top = modes.back();
    if ((top.tag == ModeTag::Driving || top.tag == ModeTag::HqCommand) && object_dead(play, top.object))
        pop_with_cleanup(play);

    // Catches a driving mode that is not on top. With on foot, driving robot 4 and a game menu
    // stacked, the first check sees only the menu; if robot 4 is dead, the loop pops until one
    // mode is left.
    if (modes.size() >= 2 && modes[0].tag == ModeTag::OnFoot && modes[1].tag == ModeTag::Driving &&
        !robot_carries(play, modes[1].object)) {
        while (modes.size() >= 2) {
            const std::size_t before = modes.size();
            // Without this exit a pop that is refused or does not shrink the stack would loop
            // forever.
            if (!pop_mode(play) || modes.size() >= before) break;
            leave_dead_modes(play, before);
        }
    }

    if (modes.empty()) return;
    // Read again, since the checks above may have uncovered a different mode.
    const Mode now = modes.back();
    switch (now.tag) {
        case ModeTag::Driving:
        case ModeTag::HqCommand:
            if (!robot_carries(play, now.object)) pop_with_cleanup(play);
            break;
        case ModeTag::Command:
        case ModeTag::Manual:
            if (!building_carries(play, now.object)) pop_with_cleanup(play);
            break;
        case ModeTag::OnFoot:
        case ModeTag::Factory:
        case ModeTag::GameMenu: break;
    }
}

}  // namespace halvore::world
