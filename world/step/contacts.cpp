#include "world/step/contacts.hpp"

#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "world/play/capture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/selection.hpp"
#include "world/step/radar_view.hpp"

namespace halvore::world {

namespace {

bool alive_target(const Play& play, std::uint64_t id) {
    const auto& targets = play.battle.combat.targets;
    return id < targets.size() && targets[id].alive;
}

void add_machine_listeners(const Play& play, const std::vector<std::pair<std::uint64_t, Robot>>& machines,
                           std::vector<Listener>& out) {
    for (const auto& [id, robot] : machines) {
        if (id >= play.units.size() || play.units[id].clan != play.player_clan) continue;
        if (!alive_target(play, id)) continue;
        out.push_back({id, robot.walker.body.position, &robot.radar});
    }
}

// The hero's listening place: aboard a robot taken from the stack, that robot's place lowered by
// its bounding radius on the second axis; otherwise his own.
glm::vec3 hero_listening_position(const Play& play) {
    if (hero_aboard(play)) {
        const std::uint64_t id = play.modes[1].object;
        for (const auto& [robot_id, robot] : play.robots)
            if (robot_id == id) {
                glm::vec3 p = robot.walker.body.position;
                p.y -= robot.bound.radius;
                return p;
            }
    }
    return play.hero.robot.walker.body.position;
}

void refresh_standing_flags(Play& play) {
    const auto& targets = play.battle.combat.targets;
    auto& standing = play.ground.standing;
    for (std::uint64_t k = 0; k < targets.size() && k < standing.size(); ++k)
        standing[k].present = !play.construction.unplaced.contains(k) && targets[k].alive;
}

}  // namespace

std::vector<Listener> contact_listeners(const Play& play) {
    std::vector<Listener> out;
    add_machine_listeners(play, play.robots, out);
    add_machine_listeners(play, play.emplacements, out);
    if (!hero_down(play))
        out.push_back({play.battle.combat.targets.size(), hero_listening_position(play), &play.hero.robot.radar});
    return out;
}

void contacts_phase(Play& play, StepState& state) {
    const double now = play.hero.robot.time_ms;
    std::map<std::uint64_t, HeardEntry> heard = std::exchange(play.heard, {});
    const std::vector<Listener> listeners = contact_listeners(play);
    std::vector<std::uint64_t> ids;
    ids.reserve(listeners.size());
    for (const Listener& l : listeners) ids.push_back(l.id);
    (void)drop_stale_contact_lists(heard, ids);

    // Each listener's list, a new one due at once. The listeners come mostly in ascending id, so
    // each is looked for from the entry after the last one's.
    using Lists = std::map<std::uint64_t, HeardEntry>;
    std::vector<Lists::iterator> lists;
    lists.reserve(listeners.size());
    bool due = false;
    Lists::iterator hint = heard.begin();
    for (const Listener& l : listeners) {
        const std::size_t before = heard.size();
        const Lists::iterator it = heard.try_emplace(hint, l.id);
        const bool added = heard.size() != before;
        if (added) it->second.next_ms = -std::numeric_limits<double>::infinity();
        due = due || added || it->second.next_ms <= now;
        lists.push_back(it);
        hint = std::next(it);
    }

    const auto entries_with_hero = [&] {
        if (!state.candidates) return target_entries_with_hero(play);
        std::vector<TargetEntry> made = std::move(*state.candidates);
        state.candidates.reset();
        return target_entries_with_hero(play, std::move(made));
    };
    // Most steps no list is due, and the entries are not built.
    std::optional<std::vector<TargetEntry>> entries;
    std::vector<sim::TargetCandidate> candidates;
    if (due) {
        entries = entries_with_hero();
        candidates = radar_candidates(*entries);
    }
    for (std::size_t k = 0; k < listeners.size(); ++k) {
        const Listener& l = listeners[k];
        refresh_contact_list(lists[k]->second, now, *l.radar, l.position, l.id, candidates);
    }
    play.heard = std::move(heard);

    refresh_standing_flags(play);
    refresh_object_outlines(play);
    // The heard lists, the standing flags and the outlines are nothing the entries read.
    state.entries_with_hero = entries ? std::move(*entries) : entries_with_hero();
}

}  // namespace halvore::world
