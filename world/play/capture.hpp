#pragma once
// What buildings leave in the navigation: the outline of each building and the navigation rebuilt
// with them.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/navigation.hpp"

namespace halvore::world {

struct Play;
struct Statics;

// The building's outline in the plane where it stands; empty when it has none.
std::vector<glm::vec2> object_outline(Play& play, std::uint64_t id);

// The map's navigation with the outlines of the outline map cut out; none without one.
std::optional<sim::Navigation> outline_navigation(const Statics& statics);

// Brings the outline map up to date and rebuilds the navigation when a building's outline
// changed or it is unbuilt. Nothing happens on a map without navigation.
void refresh_object_outlines(Play& play);

}  // namespace halvore::world
