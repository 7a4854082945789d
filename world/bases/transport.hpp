#pragma once
// The ore carriers: robots whose last task is a transport run rounds from a mine of their clan to
// a storage of their clan, loading and unloading 100 ore a second, and wait near the mine while
// the storage is full. The clan's sites, which the economy's clan step balances, are here too.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "world/bases/economy.hpp"

namespace halvore::world {

struct Play;

// The sites of the clan's live buildings, in ascending order.
std::vector<std::size_t> collect_clan_sites(const Play& play, std::int64_t clan);

// The live units of the clan (none for none) with the type word, not hidden, ascending.
std::vector<std::uint64_t> transport_candidates(const Play& play, std::optional<std::int64_t> clan,
                                                std::uint32_t type_word);
// The same, nearest first in the plane; equal distances keep ascending ids.
std::vector<std::uint64_t> sorted_transport_candidates(const Play& play, std::optional<std::int64_t> clan,
                                                       std::uint32_t type_word, glm::vec3 point);
// Where the building's hallway place of the kind stands in the world; none when any piece is missing.
std::optional<glm::vec3> dock_point(Play& play, std::uint64_t building, std::uint32_t place_kind);
// A new round: the nearest mine whose loading dock no other carrier is using, the nearest storage.
std::optional<OreRound> plan_ore_round(const Play& play, std::uint64_t carrier, const std::unordered_map<std::uint64_t, OreRound>& rounds);
// Points the carrier's transport task at the dock of the round's leg; a building being built sends
// the round back to planning.
OreRound aim_transport_task(Play& play, std::uint64_t carrier, OreRound round);
// The carriers' step; runs only while the world is not paused.
void transport_tick(Play& play, float dt_s);

}  // namespace halvore::world
