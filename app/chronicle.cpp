/*
 * Writes a text log of a mission by comparing the play's state with a remembered snapshot.
 * chronicle_snapshot comes first: it lists each object and returns the baseline, and each later
 * chronicle_mission call appends a line per difference and brings the snapshot up to date, so a
 * change is told once. Object ids are indexes into play.units, and the snapshot's units use the
 * same indexes. Logical ids are a separate numbering, the one tasks use to name their targets, and
 * chronicle_target searches the units to resolve them.
 */
#include "app/chronicle.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/arith.hpp"
#include "platform/text.hpp"

namespace halvore::app {

namespace {

// Returns a reference, so the fallback is a static string that outlives the call.
const std::string& name_of(const world::Play& play, std::uint64_t id) {
    static const std::string none;
    return id < play.names.size() ? play.names[id] : none;
}

// Whole metres, halves to the even neighbour; never "-0".
std::int64_t whole(float value) { return platform::saturate_cast<std::int64_t>(platform::round_half_even(value)); }

// Pools the nodes of all lives into one share and rounds up, so anything still alive shows at
// least 1: 1 of 100 gives 1, 75 gives 3 and 76 gives 4. The result stays within 0 to 4.
std::uint8_t quarters_of(const std::vector<const sim::Life*>& lives) {
    double life = 0, max = 0;
    for (const sim::Life* part : lives)
        for (const sim::NodeLife& node : part->nodes) {
            // A destroyed node adds no life but still counts in the maximum below, so losing it
            // lowers the share. Negative life counts as 0 and cannot eat into other nodes.
            if (!node.destroyed) life += std::max(0.0, static_cast<double>(node.life));
            max += node.max;
        }
    // With no nodes, or no positive maximum, there is nothing to lose: it reads as full, and the
    // division is avoided.
    if (!(max > 0)) return 4;
    return static_cast<std::uint8_t>(std::clamp(std::ceil(4.0 * life / max), 0.0, 4.0));
}

const sim::Target* target_of(const world::Play& play, std::uint64_t id) {
    const auto& targets = play.battle.combat.targets;
    return id < targets.size() ? &targets[id] : nullptr;
}

// An object counts as present when its target is alive, its first part is not dead and it is not
// marked deleted. An id past the end of the deleted list counts as not deleted, while one without
// a target counts as absent.
bool present(const world::Play& play, std::uint64_t id) {
    const sim::Target* target = target_of(play, id);
    if (!target || !target->alive) return false;
    if (!target->parts.empty() && target->parts[0].life && target->parts[0].life->dead) return false;
    return id >= play.deleted.size() || !play.deleted[id];
}

// The visitor behind task_text. std::visit needs an overload for each alternative, so a new task
// type does not compile until it gets its text here. The texts are also what unit_changes
// compares: two tasks that read alike make no log line.
struct TaskText {
    const world::Play& play;
    std::string operator()(const sim::task::Stop&) const { return "stop"; }
    std::string operator()(const sim::task::StayGround&) const { return "stayground"; }
    std::string operator()(const sim::task::Shutdown&) const { return "shutdown"; }
    std::string operator()(const sim::task::Migrate&) const { return "migrate"; }
    std::string operator()(const sim::task::Patrol&) const { return "patrol"; }
    std::string operator()(const sim::task::Reload&) const { return "reload"; }
    std::string operator()(const sim::task::Leave&) const { return "leave"; }
    std::string operator()(const sim::task::Build&) const { return "build"; }
    std::string operator()(const sim::task::Transport&) const { return "transport"; }
    std::string operator()(const sim::task::Follow& t) const { return "follow " + chronicle_target(play, t.leader); }
    std::string operator()(const sim::task::Upgrade& t) const { return "upgrade " + chronicle_target(play, t.building); }
    std::string operator()(const sim::task::Go& t) const {
        return fmt::format("go ({}, {})", whole(t.goal.x), whole(t.goal.y));
    }
    std::string operator()(const sim::task::Attack& t) const {
        if (!t.target) return "attack";
        return fmt::format("attack{} {}", t.ordered ? " (ordered)" : "", chronicle_target(play, *t.target));
    }
    // A search for a unit names it; one over a place or for any enemy does not.
    std::string operator()(const sim::task::Search& t) const {
        if (const auto* unit = std::get_if<sim::search::Building>(&t.search))
            return "search, at " + chronicle_target(play, unit->id);
        return "search";
    }
};

// The last entry of the task list is the one described. An empty list reads "stop", the same as a
// Stop task, so moving between the two is not logged; an object that is not a robot gives an empty
// text.
std::string task_text(const world::Play& play, std::uint64_t id) {
    const world::Robot* robot = world::find_robot(play, id);
    if (!robot) return "";
    const auto& tasks = robot->behaviour.tasks;
    if (tasks.empty()) return "stop";
    return std::visit(TaskText{play}, tasks.back());
}

// Without a progression the list is empty, which compares equal from call to call and so logs
// nothing.
std::vector<std::uint8_t> objective_states(const world::Play& play) {
    std::vector<std::uint8_t> out;
    if (!play.progression) return out;
    for (const sim::Objective& objective : play.progression->progress.objectives) out.push_back(objective.state);
    return out;
}

// Three values: 2 while undecided or without a progression, 1 for success, 0 for failure.
std::uint8_t outcome_of(const world::Play& play) {
    if (!play.progression || !play.progression->progress.outcome) return 2;
    return *play.progression->progress.outcome ? 1 : 0;
}

// The hero's target keeps no lives of its own: they are the hero's, one for each part row.
std::uint8_t hero_life(const world::Play& play) {
    // No hero in combat reads as full life, so it never shows up as a hurt hero.
    if (!play.battle.combat.hero) return 4;
    std::vector<const sim::Life*> lives;
    for (const std::optional<sim::Life>& life : play.hero.lives)
        if (life) lives.push_back(&*life);
    return quarters_of(lives);
}

std::string list_text(const std::vector<std::uint8_t>& list) { return fmt::format("[{}]", fmt::join(list, ", ")); }

std::string clan_text(const std::optional<std::int64_t>& clan) {
    return clan ? fmt::format("Some({})", *clan) : std::string("None");
}

// The changes of one object, against its entry of the snapshot.
void unit_changes(const world::Play& play, std::uint64_t id, const ChronicleUnit& was, const ChronicleUnit& now,
                  const std::string& t, std::string& out) {
    if (was == now) return;
    // A loss is told alone and ends the comparison, so the clan, task and life changes that come
    // with it make no lines. The next call finds the object absent in both states and stays
    // silent.
    if (was.present && !now.present) {
        out += t + "  lost   " + chronicle_object(play, id) + "\n";
        return;
    }
    if (!now.present) return;
    // chronicle_object already prints the new clan, so only the old one is added at the end.
    if (was.clan != now.clan)
        out += t + "  taken  " + chronicle_object(play, id) + "  from clan " + clan_text(was.clan) + "\n";
    if (was.task != now.task)
        out += t + "  task   " + chronicle_object(play, id) + "  " + was.task + " -> " + now.task + "\n";
    // Only a drop is told. The caller stores a rise as well, so 4 to 2 is logged, 2 to 3 is not,
    // and 3 to 2 is logged again.
    if (now.life < was.life)
        out += fmt::format("{}  hurt   {}  to {}/4 of its life\n", t, chronicle_object(play, id), now.life);
}

}  // namespace

std::string logical_id_text(std::int32_t id) {
    // Ids below -1 have the top bit set; clearing it leaves the number shown after the B. For
    // example -2147483643 is 0x80000005 and prints as B5. The id -1 prints as it is.
    if (id < -1) return fmt::format("B{}", static_cast<std::uint32_t>(id) & 0x7FFFFFFFu);
    return fmt::format("{}", id);
}

std::string chronicle_target(const world::Play& play, std::int32_t id) {
    // Searches by logical id but takes the name by index, since names run parallel to units. The
    // first match wins, and an id no unit carries is printed without a name.
    for (std::uint64_t i = 0; i < play.units.size(); ++i)
        if (play.units[i].logical_id == id) return logical_id_text(id) + " " + name_of(play, i);
    return logical_id_text(id);
}

std::string chronicle_object(const world::Play& play, std::uint64_t id) {
    // Not range-checked: `id` must be below play.units.size(), as it is in the loops of this file.
    // A missing target is tolerated and shown at (0, 0).
    const world::Unit& unit = play.units[id];
    const sim::Target* target = target_of(play, id);
    const glm::vec3 at = target ? target->centre : glm::vec3(0.0f);
    return fmt::format("#{} {} clan {} id {} at ({}, {})", id, name_of(play, id),
                       unit.clan ? fmt::format("{}", *unit.clan) : std::string("-"), logical_id_text(unit.logical_id),
                       whole(at.x), whole(at.y));
}

std::uint8_t life_quarters(const sim::Target& target) {
    std::vector<const sim::Life*> lives;
    for (const sim::Part& part : target.parts)
        if (part.life) lives.push_back(&*part.life);
    return quarters_of(lives);
}

// Takes one object's state in the form the snapshot keeps, for the baseline and for each later
// comparison. The same precondition on `id` holds as in chronicle_object.
ChronicleUnit chronicle_task(const world::Play& play, std::uint64_t id) {
    ChronicleUnit unit;
    unit.clan = play.units[id].clan;
    unit.task = task_text(play, id);
    unit.present = present(play, id);
    const sim::Target* target = target_of(play, id);
    unit.life = target ? life_quarters(*target) : 4;
    return unit;
}

std::string chronicle_mode(const world::Play& play) {
    // Tested first because back() on an empty list is undefined. The last mode in the list is the
    // one named.
    if (play.modes.empty()) return "on foot";
    const world::Mode& top = play.modes.back();
    const std::string object = fmt::format("#{} {}", top.object, name_of(play, top.object));
    switch (top.tag) {
        case world::ModeTag::OnFoot: return "on foot";
        case world::ModeTag::Driving: return "driving " + object;
        case world::ModeTag::HqCommand: return "command view of " + object;
        case world::ModeTag::Command: return "command mode at " + object;
        case world::ModeTag::Manual: return "at the guns of " + object;
        case world::ModeTag::Factory: return fmt::format("factory({})", top.object);
        case world::ModeTag::GameMenu: return "gamemenu";
    }
    // Reached only by a tag outside the enumerators; without it such a value would run off the end
    // of the function.
    return "on foot";
}

ChronicleSnapshot chronicle_snapshot(const world::Play& play, std::string& out) {
    // The objectives, mode and hero are stored without start lines; they appear in the log once
    // they change.
    ChronicleSnapshot snapshot;
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        ChronicleUnit unit = chronicle_task(play, id);
        out += "       start  " + chronicle_object(play, id) + "  " + unit.task + "\n";
        snapshot.units.push_back(std::move(unit));
    }
    snapshot.objectives = objective_states(play);
    snapshot.mode = chronicle_mode(play);
    snapshot.hero_fallen = play.fallen.has_value();
    snapshot.hero_life = hero_life(play);
    snapshot.outcome = outcome_of(play);
    return snapshot;
}

void chronicle_mission(ChronicleSnapshot& snapshot, const world::Play& play, std::string& out) {
    // Milliseconds become seconds with one decimal, padded to seven characters so the columns line
    // up: 12345 gives 12.3.
    const std::string t = fmt::format("t {:7.1f}", play.hero.robot.time_ms / 1000.0);
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        ChronicleUnit now = chronicle_task(play, id);
        // Beyond the snapshot means created since the last call. Ids rise by one in this loop, so
        // push_back puts the new entry exactly at its own index; there is nothing older to compare
        // with, hence the continue.
        if (id >= snapshot.units.size()) {
            out += t + "  made   " + chronicle_object(play, id) + "  " + now.task + "\n";
            snapshot.units.push_back(std::move(now));
            continue;
        }
        unit_changes(play, id, snapshot.units[id], now, t, out);
        // Done after unit_changes has read the old entry, and also when nothing was logged, so the
        // next call compares with the latest state.
        snapshot.units[id] = std::move(now);
    }
    std::vector<std::uint8_t> objectives = objective_states(play);
    if (objectives != snapshot.objectives) {
        out += t + "  objectives " + list_text(snapshot.objectives) + " -> " + list_text(objectives) + "\n";
        snapshot.objectives = std::move(objectives);
    }
    const std::uint8_t life = hero_life(play);
    if (life < snapshot.hero_life) out += fmt::format("{}  hurt   the hero  to {}/4 of its life\n", t, life);
    const bool fallen = play.fallen.has_value();
    // Needs the old flag as well as the new one, otherwise the loss would be repeated on each call
    // after the fall.
    if (fallen && !snapshot.hero_fallen) out += t + "  lost   the hero\n";
    const std::uint8_t outcome = outcome_of(play);
    if (outcome != snapshot.outcome) out += t + (outcome == 1 ? "  mission complete\n" : "  mission failed\n");
    // Stored whether or not a line was written, so healing raises the level that the next hurt is
    // measured against.
    snapshot.hero_life = life;
    snapshot.hero_fallen = fallen;
    snapshot.outcome = outcome;
    std::string mode = chronicle_mode(play);
    // The mode is compared as text, so driving a different object also counts as a change, because
    // its number is part of the text.
    if (mode != snapshot.mode) {
        out += t + "  mode   " + snapshot.mode + " -> " + mode + "\n";
        snapshot.mode = std::move(mode);
    }
}

}  // namespace halvore::app
