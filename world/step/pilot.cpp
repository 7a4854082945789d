/*
 * Sets up the controls of the piloted machine and works out what its radar sees and aims at.
 * targeting_phase turns the target entries into candidates, refreshes the contacts, lets
 * choose_target pick, and stores the choice in play.targets. Neutral announcements may then
 * replace the current target, which is why the aim point is worked out after them. Entries,
 * candidates and units are all indexed by the same id.
 */
#include "world/step/pilot.hpp"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "sim/machine.hpp"
#include "sim/targeting.hpp"
#include "world/play/control.hpp"
#include "world/play/gun_lock.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/step/radar_view.hpp"

namespace halvore::world {

namespace {

bool final_win(const Play& play) {
    // Comparing the optional with true is false while no outcome is set, so an undecided mission
    // does not count as won.
    return play.progression && play.progression->progress.outcome == true && play.progression->progress.win_is_final;
}

bool modes_equal(const Mode& a, const Mode& b) {
    if (a.tag != b.tag) return false;
    // On foot and the game menu compare by tag alone; for the other modes the object must match
    // too.
    return a.tag == ModeTag::OnFoot || a.tag == ModeTag::GameMenu || a.object == b.object;
}

float planar_distance(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Neutral robots that come within the radar's reach are announced once per mission, each
// becoming the current target.
void announce_neutral_robots(Play& play, std::span<const TargetEntry> entries, std::optional<std::uint64_t> unseen,
                             glm::vec3 position, float range) {
    for (std::uint64_t i = 0; i < entries.size() && i < play.units.size(); ++i) {
        // An empty unseen equals no index, so nothing is skipped when no robot is controlled.
        if (i == unseen) continue;
        Unit& unit = play.units[i];
        if (!unit.clan || *unit.clan < 0 || static_cast<std::uint64_t>(*unit.clan) >= play.clans.size()) continue;
        if (unit.kind != 1 || play.clans[static_cast<std::size_t>(*unit.clan)].kind != 3) continue;
        if (unit.announced || !entries[i].present) continue;
        // The negated form also skips a distance that is NaN, while a robot exactly at the range
        // is still announced.
        if (!(planar_distance(entries[i].position, position) <= range)) continue;
        // Set only after the range test, so a robot out of reach can still be announced later, and
        // before the progression check, so it is marked even when no cue can be given.
        unit.announced = true;
        const bool was = play.targets.current == i;
        // If several robots come into reach in one step, each replaces the one before and the last
        // stays the current target.
        play.targets.current = i;
        if (!was) lock_guns_on_target(play);
        if (!play.progression) continue;
        if (const auto& strings = play.progression->strings) {
            const auto text = strings->find(kStringUnitDetected);
            if (text != strings->end()) play.voice_cues.push_back({0, 0, text->second, {}, {}});
        }
        (void)queue_voice(play, "VOICE_UNIT_DETECTED", 1);
    }
}

// An index equal to the size of the targets list stands for the hero's own combat entry, if there
// is one. The result is empty when no target is chosen or the index is past the entries of this
// step.
std::optional<glm::vec3> current_target_point(const Play& play, std::size_t entry_count) {
    const auto i = play.targets.current;
    if (!i || *i >= entry_count) return std::nullopt;
    const sim::Combat& combat = play.battle.combat;
    const sim::Target* target = nullptr;
    if (*i < combat.targets.size()) target = &combat.targets[*i];
    else if (*i == combat.targets.size() && combat.hero) target = &*combat.hero;
    if (!target) return std::nullopt;
    // Without a part the aim point is the target's own.
    return target->aim;
}

}  // namespace

// Searches from the top of the stack and passes over game menus, so an open menu does not hide the
// mode beneath it. An empty stack gives a default Mode.
Mode current_mode(const Play& play) {
    for (auto m = play.modes.rbegin(); m != play.modes.rend(); ++m)
        if (m->tag != ModeTag::GameMenu) return *m;
    return Mode{};
}

void pilot_controls_phase(Play& play, StepState& state) {
    if (final_win(play)) {
        release_machine_keys(play);
        state.look = {};
    }
    sim::MachineControls& pilot = play.driving ? play.driving->pilot : play.hero.pilot;
    // In the outer view of the current mode the player's sensitivity applies even while zoomed.
    // Otherwise zoom fixes it at 0.5: a setting of 0.8 becomes 0.5 when zoomed and returns to 0.8
    // afterwards.
    if (play.outer && modes_equal(play.outer_mode, current_mode(play))) pilot.sensitivity = play.mouse_sensitivity;
    else pilot.sensitivity = controlled_machine(play).zoom.on ? 0.5f : play.mouse_sensitivity;
}

void targeting_phase(Play& play, std::optional<std::vector<TargetEntry>>* kept) {
    std::vector<TargetEntry> entries = target_candidates(play);
    // The controlled robot is no candidate of its own radar: its entry stays as it is for the
    // contacts, and only its candidate and its announcement are left out.
    std::optional<std::uint64_t> unseen = controlled_robot_id(play);
    // Keeps the write to candidates[*unseen] below within bounds, which relies on one candidate
    // per entry in the same order.
    if (unseen && *unseen >= entries.size()) unseen.reset();

    Robot& body = controlled_machine(play);
    const glm::vec3 position = body.walker.body.position;
    const float range = body.radar.range;
    std::vector<sim::TargetCandidate> candidates = radar_candidates(entries);
    if (unseen) candidates[*unseen].alive = false;
    const std::vector<std::uint64_t> contacts =
        refresh_target_list(body.radar, play.hero.robot.time_ms, position, candidates);

    sim::Targets targets{play.targets.listed, play.targets.current, play.targets.hostile_listed};
    const sim::TargetChoice choice = sim::choose_target(targets, position, range, contacts, candidates);
    // Stored back before the guns are locked, since lock_guns_on_target is given only play and
    // must find the new choice there.
    play.targets.listed = std::move(targets.listed);
    play.targets.current = targets.current;
    play.targets.hostile_listed = targets.hostile_listed;

    if (choice.changed) lock_guns_on_target(play);
    if (choice.hostiles_appeared) (void)queue_voice(play, "VOICE_ENEMY_DETECTED", 1);
    announce_neutral_robots(play, entries, unseen, position, range);
    driven_body(play).target_point = current_target_point(play, entries.size());
    // Has to come last: the move empties entries, which the announcements and the aim point still
    // read.
    if (kept) *kept = std::move(entries);
}

}  // namespace halvore::world
