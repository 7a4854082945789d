/*
 * Turns hand-written test scenes into navigation data by way of the file formats: a scene is
 * written to bytes, read back by the format reader, and the result is built into a navigation or
 * copied into a graph, so writer and reader are exercised too. Callers compose a map from areals,
 * link their edges, then ask for the navigation. The SVG drawing reads a finished navigation and
 * changes nothing in it.
 */
#include "tests/sim/nav_fixture.hpp"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "formats/arealmap.hpp"
#include "formats/hallway.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

ArealFixture areal(std::vector<std::array<float, 3>> corners, bool open) {
    ArealFixture a;
    a.links.assign(corners.size(), {-1, -1});
    // The mean of the corners in plan, without heights. It is summed before the corners are moved
    // out below; an empty list skips the loop and leaves (0, 0).
    std::array<float, 2> centre{};
    for (const auto& c : corners) {
        centre[0] += c[0] / static_cast<float>(corners.size());
        centre[1] += c[1] / static_cast<float>(corners.size());
    }
    a.vertices = std::move(corners);
    a.centre = centre;
    a.walkable = open ? 1 : 0;
    return a;
}

formats::ArealMap read_map(ArealMapFixture map) {
    // An areal's index is its place in the map, held in 16 bits. Listing all of them in each cell
    // lets a test pick a grid size without working out which squares meet which cell.
    if (map.cells.empty()) {
        std::vector<std::uint16_t> all;
        for (std::size_t i = 0; i < map.areals.size(); ++i) all.push_back(static_cast<std::uint16_t>(i));
        map.cells.assign(std::size_t{map.columns} * map.rows, all);
    }
    const auto bytes = write_land_map(map);
    return formats::read_areal_map(bytes, "Land.map").value();
}

sim::Navigation navigation_of(ArealMapFixture map) { return sim::build_navigation(read_map(std::move(map))); }

// Both areals must already be in the map and the edge numbers in range, since nothing is checked
// here. Edge e runs from corner e to the next one.
void link(ArealMapFixture& map, int a, int ea, int b, int eb) {
    map.areals[a].links[ea] = {b, eb};
    map.areals[b].links[eb] = {a, ea};
}

sim::HallwayGraph hallway_graph(const std::vector<HallFixtureVertex>& vertices,
                                const std::vector<HallFixtureLink>& links, glm::vec3 offset) {
    const auto bytes = write_vtar({hallway_member(vertices, links)});
    const auto hall = formats::read_hallway(bytes, "hall.msh").value();
    sim::HallwayGraph g;
    for (const auto& v : hall.vertices) {
        g.points.push_back(v.position + offset);
        g.flags.push_back(v.flags);
        g.joints.push_back(v.joint < hall.vertices.size() ? std::optional{v.joint} : std::nullopt);
    }
    for (const auto& l : hall.links) g.links.emplace_back(l.start, l.end);
    g.occupied.assign(g.points.size(), 0);
    return g;
}

std::string write_nav_svg(const std::string& name, const sim::Navigation& nav,
                          const std::vector<sim::Waypoint>& waypoints, const sim::FunnelTrace* funnel,
                          glm::vec3 start) {
    // SVG counts y downwards, so the group flips it and the view box is flipped to match: with y
    // from 0 to 100 the view starts at -105 and is 110 high.
    const auto [x0, y0, x1, y1] = nav.bounds;
    const float pad = 5;
    std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"{} {} {} {}\">\n<g transform=\"scale(1,-1)\">\n",
        x0 - pad, -(y1 + pad), x1 - x0 + 2 * pad, y1 - y0 + 2 * pad);
    // Later shapes paint over earlier ones, so the filled triangles have to come first.
    for (const auto& t : nav.triangles) {
        const bool open = sim::areal_is_open(nav, t.areal);
        svg += fmt::format("<polygon points=\"{},{} {},{} {},{}\" fill=\"{}\" stroke=\"#666\" stroke-width=\"0.2\"/>\n",
                           t.corners[0].x, t.corners[0].y, t.corners[1].x, t.corners[1].y, t.corners[2].x,
                           t.corners[2].y, open ? "#ddd" : "#555");
    }
    for (const auto& o : nav.outlines) {
        std::string pts;
        for (const auto& p : o) pts += fmt::format("{},{} ", p.x, p.y);
        svg += fmt::format("<polygon points=\"{}\" fill=\"none\" stroke=\"#a0f\" stroke-width=\"0.6\"/>\n", pts);
    }
    for (const auto& n : nav.nodes) {
        svg += fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"1.2\" fill=\"#07f\"/>\n", n.centre.x, n.centre.y);
        for (const auto m : n.neighbours)
            svg += fmt::format("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"#07f\" stroke-width=\"0.3\"/>\n",
                               n.centre.x, n.centre.y, nav.nodes[m].centre.x, nav.nodes[m].centre.y);
    }
    if (funnel) {
        for (const auto& [l, r] : funnel->portals)
            svg += fmt::format("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"#0a0\" stroke-width=\"0.5\"/>\n",
                               l.x, l.y, r.x, r.y);
        for (const auto& c : funnel->corners)
            svg += fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"1\" fill=\"#0a0\"/>\n", c.x, c.y);
    }
    std::string path = fmt::format("{},{} ", start.x, start.y);
    for (const auto& w : waypoints) path += fmt::format("{},{} ", w.position.x, w.position.y);
    if (!waypoints.empty())
        svg += fmt::format("<polyline points=\"{}\" fill=\"none\" stroke=\"#e00\" stroke-width=\"0.6\"/>\n", path);
    svg += "</g>\n</svg>\n";
    const auto folder = std::filesystem::temp_directory_path() / "halvore-nav-svg";
    std::filesystem::create_directories(folder);
    const auto file = folder / (name + ".svg");
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned. A second call with the same name overwrites it.
    std::ofstream(file) << svg;
    return file.string();
}

}  // namespace halvore::test
