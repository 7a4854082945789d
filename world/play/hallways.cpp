#include "world/play/hallways.hpp"

#include <cmath>

#include "formats/pose.hpp"
#include "platform/text.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

namespace {

PosedPoint posed_point(glm::vec3 position, std::uint32_t node, const sim::Part& part) {
    if (node >= part.nodes.size()) return {};
    const glm::dvec3 scaled = glm::dvec3(position) * static_cast<double>(part.scale);
    return {true, glm::vec3(formats::apply_pose(part.nodes[node], scaled))};
}

}  // namespace

std::vector<PosedPoint> apply_pose_to_points(std::span<const PartPoint> points, const sim::Part& part) {
    std::vector<PosedPoint> out;
    out.reserve(points.size());
    for (const PartPoint& p : points) out.push_back(posed_point(p.position, p.node, part));
    return out;
}

namespace {

// The graph of a building type: its root part's mesh archive holds it. None when the part or the
// archive is missing (and nothing is kept); a graph that does not read is kept empty.
std::shared_ptr<const formats::HallWay> hallway_of_type(Play& play, const std::string& path) {
    // Asked for every building many times a step: the key's room is kept.
    thread_local std::string key;
    key.assign(path);
    for (char& c : key) c = platform::ascii_lower(c);
    auto& cache = play.construction.ways.hall_ways;
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    const auto rows = shared_parts(play.assembly, kBuildingKind, path);
    if (!rows) return nullptr;
    const auto root = std::find_if(rows->begin(), rows->end(), [](const PartRow& r) { return r.parent == -1; });
    if (root == rows->end()) return nullptr;
    const auto bytes = read_resource_bytes(play.assembly, root->mesh);
    if (!bytes) return nullptr;
    auto read = formats::read_hallway(*bytes, root->mesh.member);
    auto graph = std::make_shared<const formats::HallWay>(read ? std::move(*read) : formats::HallWay{});
    cache.emplace(key, graph);
    return graph;
}

}  // namespace

namespace {

// The graph of the object's type when the object has one and parts to place it by.
std::shared_ptr<const formats::HallWay> placeable_hallway(Play& play, std::uint64_t id) {
    if (id >= play.commander.paths.size() || play.commander.paths[id].empty()) return nullptr;
    auto graph = hallway_of_type(play, play.commander.paths[id]);
    if (!graph) return nullptr;
    const auto& targets = play.battle.combat.targets;
    if (id >= targets.size() || targets[id].parts.empty()) return nullptr;
    return graph;
}

}  // namespace

std::optional<PlacedHallway> hallway_of_object(Play& play, std::uint64_t id) {
    auto graph = placeable_hallway(play, id);
    if (!graph) return std::nullopt;
    const sim::Part& part = play.battle.combat.targets[id].parts.front();
    std::vector<PosedPoint> vertices;
    vertices.reserve(graph->vertices.size());
    for (const formats::Vertex& v : graph->vertices) vertices.push_back(posed_point(v.position, v.joint, part));
    return PlacedHallway{std::move(graph), std::move(vertices)};
}

std::optional<std::pair<formats::LinkEnd, formats::LinkEnd>> hallway_link_between(Play& play, std::uint64_t id,
                                                                                 std::uint32_t a, std::uint32_t b) {
    // The links need no placed vertices.
    const auto graph = placeable_hallway(play, id);
    if (!graph) return std::nullopt;
    for (const formats::Link& link : graph->links)
        if ((link.start == a && link.end == b) || (link.start == b && link.end == a))
            return formats::hallway_link_ends(link);
    return std::nullopt;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> standing_node_at(const Play& play, std::uint64_t object,
                                                                        std::size_t face) {
    if (object >= play.ground.standing.size()) return std::nullopt;
    for (const sim::SolidNode& n : play.ground.standing[object].nodes)
        if (n.faces.first <= face && face < n.faces.second) return std::pair{n.part, n.node};
    return std::nullopt;
}

std::optional<float> triangle_height_at(const sim::SolidFace& face, float x, float y) {
    if ((face.batch_flags & 0x400u) != 0) return std::nullopt;
    if (!(face.normal.z > 0.0f) && (face.batch_flags & 0x2u) == 0) return std::nullopt;
    const glm::vec3 a = face.a, b = face.b, c = face.c;
    const float det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (!(std::fabs(det) >= 1e-9f)) return std::nullopt;
    const float l1 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / det;
    const float l2 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / det;
    const float l3 = 1.0f - l1 - l2;
    constexpr float kEdge = -0.00001f;
    if (!(l1 >= kEdge && l2 >= kEdge && l3 >= kEdge)) return std::nullopt;
    return l1 * a.z + l2 * b.z + l3 * c.z;
}

namespace {

// Raises `best` to the highest floor face of standing solid `id` over (x, y).
void raise_to_floor_of(std::span<const sim::Solid> standing, std::span<const Unit> units, std::size_t id, float x,
                       float y, std::optional<float>& best) {
    const sim::Solid& solid = standing[id];
    const std::uint32_t kind = units[id].kind;
    if (!solid.present || kind == 1 || kind > 3) return;
    const float dx = x - solid.centre.x, dy = y - solid.centre.y;
    if (!(std::sqrt(dx * dx + dy * dy) <= solid.radius)) return;
    sim::place_all_corners(solid);
    for (const sim::SolidFace& face : solid.faces) {
        const auto h = triangle_height_at(face, x, y);
        if (h && !std::isnan(*h) && (!best || *h > *best)) best = h;
    }
}

}  // namespace

std::optional<float> floor_height_at(std::span<const sim::Solid> standing, std::span<const Unit> units, float x,
                                     float y) {
    std::optional<float> best;
    for (std::size_t id = 0; id < standing.size() && id < units.size(); ++id) raise_to_floor_of(standing, units, id, x, y, best);
    return best;
}

std::optional<float> floor_height_at(const sim::Ground& ground, std::span<const Unit> units, float x, float y) {
    // A solid the index keeps apart lies farther from the point than its radius; the rest are
    // asked in the same ascending order, so equal heights resolve alike.
    thread_local std::vector<std::uint32_t> near;
    if (!sim::standing_in_rect(ground, {x, y}, {x, y}, near)) return floor_height_at(ground.standing, units, x, y);
    std::optional<float> best;
    const std::span<const sim::Solid> standing = ground.standing;
    for (const std::uint32_t id : near)
        if (id < standing.size() && id < units.size()) raise_to_floor_of(standing, units, id, x, y, best);
    return best;
}

}  // namespace halvore::world
