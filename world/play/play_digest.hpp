#pragma once
// The digest of the whole world: a 64-bit hash over every saved field of Play, in field order.
// Two runs of the same mission and inputs must give the same digest after every step; where they
// part, the field digests name the field.
#include <cstdint>
#include <cstddef>
#include <utility>
#include <vector>

namespace halvore::world {

struct Play;

std::uint64_t digest_play(const Play& play);

// One digest per saved field of Play, in field order, with the field's place among Play's
// members (counted from 0 in declaration order).
std::vector<std::pair<std::size_t, std::uint64_t>> play_field_digests(const Play& play);

}  // namespace halvore::world
