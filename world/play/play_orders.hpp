#pragma once
// What a clan may still build: its free robot slots and whether its research opens a design.
#include <cstdint>
#include <string_view>

namespace halvore::world {

struct Play;

// The clan's minds less its living robots (the living hero counts for the player's clan) and the
// robots its factories were started on; never below 0.
std::uint64_t free_robot_slots(const Play& play, std::int64_t clan);
// Whether every component of the design at `path` is available, researched and known to the clan.
bool design_by_name_for_clan(Play& play, std::int64_t clan, std::string_view path);

}  // namespace halvore::world
