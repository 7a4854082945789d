#pragma once
// The object part of what a robot's behaviour sees each tick: the world's live buildings and
// robots as seen-object rows (marked as the player's and as hostile to the player), and from
// those the contact rows of one asking robot (marked hostile and same clan from its side, and
// whether its own list names them). The two hostility rules differ on purpose: the player's side
// asks the relation table whenever it can, a robot's side lets its clan's kind decide first.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/combat.hpp"
#include "sim/tasks.hpp"
#include "world/play/robot_fire.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

// Hit points, maximum hit points, firepower.
using Strength = std::array<float, 3>;

// Over the parts with a life; both sums divided by the first armour's first value (an armour of
// 0 makes both the largest float and passes the shield over); the shield's strength and charge
// added; firepower from the robot's guns, 0 without one.
Strength agent_strength(std::span<const sim::Part> parts, const sim::Shield* shield, const Robot* robot);
// agent_strength of a target's parts and shield, its lives' sums kept under its settled lives' key.
Strength target_strength(const sim::Target& target, const Robot* robot);

struct SeenRow {
    std::uint64_t id = 0;
    std::int32_t logical_id = 0;
    glm::vec3 position{0.0f};
    float radius = 0;
    std::uint32_t type_word = 0;
    Strength strength{};
    bool building = false;
    bool players = false;
    bool hostile = false;
    std::optional<std::int64_t> clan;
};

// One row per live building or robot, in ascending id, below the shorter of the units and the
// targets (so never the hero's own target).
std::vector<SeenRow> collect_visible_objects(const Play& play);
// Without `strengths` the robots' rows keep a strength of zeros.
void collect_visible_objects_into(const Play& play, std::vector<SeenRow>& rows, bool strengths = true);

// The rows as contacts of the robot with `logical_id` and `clan`: itself left out, `listed`
// marking the logical ids of its own list. Contact rows are the task code's seen objects.
std::vector<sim::SeenObject> collect_contacts(std::span<const SeenRow> rows, std::int32_t logical_id,
                                              std::optional<std::int64_t> clan, const Play& play,
                                              std::span<const std::int32_t> listed);

// The rows of one step by logical id, so that each robot's radar contacts find their rows
// without a search over its list.
struct SeenLookup {
    std::vector<std::pair<std::int32_t, std::uint32_t>> by_logical;  // (logical id, row), sorted
    std::vector<std::uint32_t> row_of_object;                        // by object id
    std::vector<std::uint8_t> shared;                                // per row: its logical id is on another row
    std::vector<std::int32_t> logical;                               // per row: its logical id, read without the row
};
SeenLookup index_seen_rows(std::span<const SeenRow> rows);

// collect_contacts with `listed` the logical ids of the radar's `contacts` (object ids, the
// hero's one past the units), as nearby_units_of_robot names them; `lookup` indexes `rows`.
std::vector<sim::SeenObject> collect_radar_contacts(std::span<const SeenRow> rows, const SeenLookup& lookup,
                                                    std::int32_t logical_id, std::optional<std::int64_t> clan,
                                                    const Play& play, std::span<const std::uint64_t> contacts);

// Every row as a contact of a robot of `clan`, none detected: the part of the contacts that one
// step's rows give all of a clan's robots alike.
std::vector<sim::SeenObject> clan_contact_rows(std::span<const SeenRow> rows, std::optional<std::int64_t> clan,
                                               const Play& play);
// By radar contact (the units' object ids, then the hero's): the one row that carries its logical
// id when that is its own object's row, else kSearchRows.
inline constexpr std::uint32_t kSearchRows = 0xFFFFFFFE;
std::vector<std::uint32_t> contact_rows(std::span<const SeenRow> rows, const SeenLookup& lookup, const Play& play);
// collect_radar_contacts as the asker's list over `base`, the clan_contact_rows of its clan, from
// `direct`, the contact_rows of the rows. The list borrows the spans, the lookup and the world: it
// marks the detected rows when first asked for them.
sim::SeenObjects radar_contacts(std::span<const SeenRow> rows, const SeenLookup& lookup, std::span<const std::uint32_t> direct,
                                std::span<const sim::SeenObject> base, std::int32_t logical_id, const Play& play,
                                std::span<const std::uint64_t> contacts);
// A clan's `direct` with only the rows that its `base` marks as enemies left (and kSearchRows
// kept), so that the detected enemies of its robots need no look at their rows. It is made on its
// second read: a clan whose robots ask for their enemies once would not win back its making.
class EnemyContactRows {
public:
    EnemyContactRows(std::span<const std::uint32_t> direct, std::span<const sim::SeenObject> base)
        : direct_(direct), base_(base) {}
    // The table, or none on the first read.
    std::span<const std::uint32_t> read();

private:
    std::span<const std::uint32_t> direct_;
    std::span<const sim::SeenObject> base_;
    std::vector<std::uint32_t> rows_;
    bool read_ = false;
};
// The same with `enemies`, an EnemyContactRows of `direct` and `base` that outlives the list.
sim::SeenObjects radar_contacts(std::span<const SeenRow> rows, const SeenLookup& lookup, std::span<const std::uint32_t> direct,
                                EnemyContactRows* enemies, std::span<const sim::SeenObject> base,
                                std::int32_t logical_id, const Play& play, std::span<const std::uint64_t> contacts);

// The rows as the target choice's agents, in the same order.
std::vector<Agent> agents_from_rows(std::span<const SeenRow> rows);

// The hero as robots see him: the object id after the last target, his walking body's place, his
// lives and shield and guns; none while his chassis is dead or he sits in a robot.
std::optional<SeenRow> hero_seen_row(const Play& play);

// What every unit can see this step: the live objects' rows, then the hero's when he can be seen.
std::vector<SeenRow> visible_objects_for(const Play& play);
void visible_objects_for_into(const Play& play, std::vector<SeenRow>& rows, bool strengths = true);

// Every object a robot may see or fight this step: the rows of visible_objects_for as agents, the
// hero's marked as his.
std::vector<Agent> world_agents(const Play& play);
// The same from rows that visible_objects_for gave.
std::vector<Agent> world_agents(const Play& play, std::span<const SeenRow> visible);

}  // namespace halvore::world
