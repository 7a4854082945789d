#pragma once
// The world's target entries as a radar sees them, and the two radar lists the step keeps fresh:
// the controlled body's own contacts and the contact lists of the world's listeners.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/targeting.hpp"
#include "world/step/filters.hpp"

namespace halvore::world {

struct HeardEntry;

// One candidate per entry: present entries can be seen, and the three weight totals are what
// the radar's three channels pick up.
std::vector<sim::TargetCandidate> radar_candidates(std::span<const TargetEntry> entries);

// The radar's contacts, rebuilt when due; none while it is broken.
std::vector<std::uint64_t> refresh_target_list(sim::Radar& radar, double now_ms, glm::vec3 position,
                                               std::span<const sim::TargetCandidate> candidates);

// A listener's contact list rebuilt when due, the listener itself left out. A broken radar
// empties it and makes it due at once for when the radar works again.
void refresh_contact_list(HeardEntry& list, double now_ms, const sim::Radar& radar, glm::vec3 position,
                          std::uint64_t listener, std::span<const sim::TargetCandidate> candidates);

}  // namespace halvore::world
