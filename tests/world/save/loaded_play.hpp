#pragma once
// What the saved-game tests compare a loaded world by: the world as a load leaves it, and the
// names of the fields whose digests differ.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/save/play_record.hpp"

namespace halvore::test {

// What a load resets: the mode stack as play leaves it when every upper mode is left, and the
// lists the scene fills.
inline void as_loaded(world::Play& play) {
    world::clear_mode_stack(play);
    play.killed.clear();
    for (auto& pool : play.battle.pools) pool.clear();
}

inline std::string differing_fields(const world::Play& a, const world::Play& b) {
    constexpr auto names = world::save::FieldsOf<world::Play>::names;
    const auto x = world::play_field_digests(a);
    const auto y = world::play_field_digests(b);
    std::string out;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (x[i].second != y[i].second && x[i].first < names.size()) out += std::string(names[x[i].first]) + " ";
    return out;
}

// The digest list leaves some fields out, so a field is found by its number, not its place.
inline std::optional<std::uint64_t> field_digest(const world::Play& play, std::string_view name) {
    const std::size_t index = world::save::field_index<world::Play>(name);
    for (const auto& [at, digest] : world::play_field_digests(play))
        if (at == index) return digest;
    return std::nullopt;
}

}  // namespace halvore::test
