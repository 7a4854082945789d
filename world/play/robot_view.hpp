#pragma once
// What the world tells a robot of its own condition and of the places that can serve it: its
// life, energy and ammunition ratios; the repair and reload places of its own and allied clans'
// finished service buildings; and those places as offers its task code can walk to.
//
// An offer's route cost is the walk into the building's interior; without navigation it counts
// as reachable at its planar distance. No offer has a landing pad: nothing the world reads of a
// building names one, so a flyer comes down at the offer's entry point.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/tasks.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;
struct Site;
class WalkGraphs;

struct Condition {
    float life = 1;
    float energy = 1;
    float ammo = 1;
    bool low = false;  // most of its guns nearly empty
};
Condition unit_life_and_energy(const Play& play, std::uint64_t id);

// The economy's first site of each object id, found once for the many robots that ask. It answers
// only while the sites stand in the storage and at the count they had when it was made: a site
// is never retargeted, so nothing else changes what it holds.
class FirstSites {
public:
    FirstSites() = default;
    explicit FirstSites(const Play& play);
    // The first site with the id, or a null one when none has it; none when the table cannot tell.
    std::optional<const Site*> of(const Play& play, std::uint64_t id) const;

private:
    const Site* data_ = nullptr;
    std::size_t count_ = 0;
    bool made_ = false;
    std::vector<std::uint32_t> first_;  // by object id: the site's index, or none
};

// The same with `first`, the first of the robots with the id (none when no robot has it), found
// already, and `sites` when there is a table of them.
Condition unit_life_and_energy(const Play& play, std::uint64_t id, const Robot* first,
                               const FirstSites* sites = nullptr);

struct ServiceCandidate {
    std::uint64_t place = 0;  // the entry's index within its Places record
    std::int32_t building = 0;  // the building's logical id
    glm::vec3 position{0.0f};
    float weight = 0;
    bool own_clan = false;
    std::uint8_t stage = 0;  // the damage stage of the place's node
};
std::vector<ServiceCandidate> service_places_for(const Play& play, std::uint64_t id);

// The view of the fallen hero: 16 above the first thing under his walker (or the ground, or his
// own height), looking along his heading.
Eye point_above_ground(const Play& play);

// The candidates as the task code's dock offers with no route looked for (route 0).
std::vector<sim::DockOffer> service_offers(const std::vector<ServiceCandidate>& candidates);

// The candidates as the task code's dock offers from the robot's place: reachable, and at what
// cost, by the route into the building's vertex for the place. `graphs`, when given, are the
// interiors the routes use (see WalkGraphs).
std::vector<sim::DockOffer> resolve_building_targets(Play& play, std::uint64_t id,
                                                     const std::vector<ServiceCandidate>& candidates,
                                                     WalkGraphs* graphs = nullptr);

}  // namespace halvore::world
