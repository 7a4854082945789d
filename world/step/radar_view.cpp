/*
 * Turns the step's target entries into radar candidates and refreshes the two kinds of contact
 * list from them. The radar's own list is refreshed inside sim::refresh_radar, while a listener's
 * list carries its due time in next_ms beside the contacts.
 */
#include "world/step/radar_view.hpp"

#include <limits>

#include "world/play/play.hpp"

namespace halvore::world {

std::vector<sim::TargetCandidate> radar_candidates(std::span<const TargetEntry> entries) {
    std::vector<sim::TargetCandidate> out;
    out.reserve(entries.size());
    for (const TargetEntry& e : entries) {
        sim::TargetCandidate c;
        c.position = e.position;
        c.signature = {e.weight[0], e.weight[1], e.weight[2]};
        c.alive = e.present;
        c.hostile = e.hostile;
        c.own_clan = e.friendly;
        out.push_back(c);
    }
    return out;
}

std::vector<std::uint64_t> refresh_target_list(sim::Radar& radar, double now_ms, glm::vec3 position,
                                               std::span<const sim::TargetCandidate> candidates) {
    sim::refresh_radar(radar, now_ms, position, candidates, std::nullopt);
    return radar.contacts;
}

void refresh_contact_list(HeardEntry& list, double now_ms, const sim::Radar& radar, glm::vec3 position,
                          std::uint64_t listener, std::span<const sim::TargetCandidate> candidates) {
    if (radar.broken) {
        list.contacts.clear();
        list.next_ms = -std::numeric_limits<double>::infinity();
        return;
    }
    // Written as a negated comparison so that a time that is not a number also leaves the list
    // alone.
    if (!(now_ms >= list.next_ms)) return;
    // Counted from now, not from the missed due time: due at 1000 with a period of 500 but reached
    // at 1100, the next is 1600.
    list.next_ms = now_ms + radar.period_ms;
    sim::radar_contacts_into(radar, position, candidates, listener, list.contacts);
}

}  // namespace halvore::world
