#pragma once
// Navigation test scenes: areal maps written as Land.map bytes and read back, hallway graphs made
// from written hallway members, and a developer view that draws a case as an SVG file.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/path.hpp"
#include "tests/support/arealmap_writer.hpp"

namespace halvore::test {

// An areal from its corners; links default to none.
ArealFixture areal(std::vector<std::array<float, 3>> corners, bool open = true);
// The map written as Land.map and read back; with no cells given, one cell lists every areal.
formats::ArealMap read_map(ArealMapFixture map);
sim::Navigation navigation_of(ArealMapFixture map);
// Both directions of the link between edge ea of areal a and edge eb of areal b.
void link(ArealMapFixture& map, int a, int ea, int b, int eb);

// The hallway member read back and moved by `offset`; a joint at or beyond the count is none.
sim::HallwayGraph hallway_graph(const std::vector<HallFixtureVertex>& vertices,
                                const std::vector<HallFixtureLink>& links, glm::vec3 offset);

// The triangles (open grey, closed dark), graph nodes and their links, outlines, a route's
// waypoints and a funnel's portals and corners, written to halvore-nav-svg/<name>.svg in the
// system's temporary folder. Returns the file's path, which failing tests print.
std::string write_nav_svg(const std::string& name, const sim::Navigation& nav,
                          const std::vector<sim::Waypoint>& waypoints = {}, const sim::FunnelTrace* funnel = nullptr,
                          glm::vec3 start = glm::vec3(0.0f));

}  // namespace halvore::test
