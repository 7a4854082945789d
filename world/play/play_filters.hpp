#pragma once
// The world's filters asked of a whole Play: the object weights map, the target entries (with and
// without the hero), the robots' upgrade flags, shown flags, generator owners, free robot slots,
// the hero's node lives and the buildings whose outline changed. Each reads the world and returns
// a new list; none changes it.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/damage.hpp"
#include "world/bases/construction.hpp"
#include "world/step/filters.hpp"

namespace halvore::world {

struct Play;

// The hero's chassis life is dead.
bool hero_down(const Play& play);
// The mode stack opens with OnFoot, then Driving.
bool hero_aboard(const Play& play);

// Object id -> its three weight totals: every robot, then every emplacement, then every entry of
// `weights` (a later one replacing an earlier one of the same id).
ObjectWeights object_weights(const Play& play);

ClanTable clan_table(const Play& play);
// One entry per object id below the shorter of the units and the targets.
std::vector<TargetEntry> target_candidates(const Play& play);
// The candidates and then the hero's entry: placed where his walker stands, present while he is
// neither down nor aboard.
std::vector<TargetEntry> target_entries_with_hero(const Play& play);
// The same from candidates made already.
std::vector<TargetEntry> target_entries_with_hero(const Play& play, std::vector<TargetEntry> candidates);

// A robot of `robots` with this object id whose current task is an upgrade at work.
bool robot_upgrading(const Play& play, std::uint64_t id);
// Ids 0 to n inclusive, the given id taking the given flag.
std::vector<std::uint8_t> upgrade_flags(const Play& play, std::uint64_t n, std::uint64_t given, std::uint8_t flag);

std::vector<std::uint8_t> shown_flags(const Play& play, std::optional<std::int64_t> viewing_clan);
std::vector<std::optional<std::int64_t>> generator_owners(const Play& play);

// Every clan: (free robot slots, reserved count).
std::vector<std::pair<std::uint64_t, std::uint64_t>> clan_slot_pairs(const Play& play);

// The hero's part lives that are there.
std::vector<sim::Life*> hero_node_lives(Play& play);

// (object id, outline code) of the living buildings whose code differs from the one stored in
// the outline map.
std::vector<std::pair<std::uint64_t, std::uint8_t>> outline_changes(const Play& play);

}  // namespace halvore::world
