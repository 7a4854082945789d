#pragma once
// Small questions about single machines that the cockpit, the scene and the step ask, and a few
// one-step orders. A machine kind of 1 is a robot found by id; any other kind is the hero. None
// of them fails: an unknown id or a missing record gives none, false, 0 or an empty list.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/targeting.hpp"

namespace halvore::world {

struct Play;
struct Power;
struct Robot;

// The batteries' charge weighted by capacity; 0 for none, 1 while any capacity is negative.
float battery_reading(const Power& power);
// A robot's own reading, else its economy site's charge; the hero's reading.
std::optional<float> battery_level(const Play& play, std::uint32_t kind, std::uint64_t id);
// The driven machine's infrared switch while driving, otherwise the hero's.
bool infrared_on(const Play& play);
// A building's or robot's clan when it has one of 0 or more; 0 otherwise.
std::int64_t unit_clan_index(const Play& play, std::uint64_t id);
// Whether the machine stands on a node of a building's interior.
bool stands_on_interior(const Play& play, std::uint32_t kind, std::uint64_t id);
bool stands_on_interior(const Play& play, const Robot& machine);
// Per object id up to the units' count, the machine find_robot finds for it (the first robot with
// the id, else the first emplacement), or null: for passes that look many ids up.
std::vector<const Robot*> machines_by_object(const Play& play);
inline constexpr std::uint32_t kNoRobot = 0xFFFFFFFF;
// Per object id up to the units' count, the index of the first robot with the id, or kNoRobot.
std::vector<std::uint32_t> first_robot_indices(const Play& play);
// Whether any robot has an object id, as a walk over the robots answers, for passes that ask it of
// many ids: a mark per id of the robots listed when made, and a walk over those appended since.
// Robots are only ever appended, their ids kept; a list that shrank is walked whole.
class RobotIds {
public:
    explicit RobotIds(const Play& play);
    bool holds(const Play& play, std::uint64_t id) const;

private:
    std::vector<bool> marked_;            // by object id below the units' count when made
    std::vector<std::uint64_t> beyond_;   // the other ids, sorted
    std::size_t listed_ = 0;
};
// The object ids on the robot's (or emplacement's) radar, its list refreshed at its clock and place
// from the candidates; empty for an index beyond the list.
std::span<const std::uint64_t> refresh_machine_radar(Play& play, std::size_t index, bool emplacement,
                                                     std::span<const sim::TargetCandidate> candidates);
// The logical ids on the robot's (or emplacement's) radar, its list refreshed from the entries.
std::vector<std::int32_t> nearby_units_of_robot(Play& play, std::size_t index, bool emplacement,
                                                std::span<const sim::TargetCandidate> candidates);
// Whether the point lies inside a building's standing solid (the frame's eye under a roof draws
// no rain or snow).
bool point_in_solid(const Play& play, glm::vec3 point);
// False when the unit's self-destruction is queued already.
bool order_self_destruct(Play& play, std::uint64_t id);

struct SpawnRecord {
    std::string type_path;
    std::optional<std::string> name_pattern;
    std::uint32_t type_word = 0;
};
bool spawn_unit_from_record(Play& play, const SpawnRecord& record, std::int64_t clan, glm::vec3 position, float yaw);

// Empties what only a running world holds, after a restore: pools, effect skins, weather slots,
// and the lists of added, reskinned and killed units.
void reset_transient_state(Play& play);

}  // namespace halvore::world
