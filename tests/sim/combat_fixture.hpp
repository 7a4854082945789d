/*
 * Supplies the worlds that combat tests run in and the text they compare. chain_target has
 * cube_chain_mesh make a mesh with one node per place, poses the nodes through at, and builds a
 * life with the same chain of parents, so one index names a node in the mesh, the poses and the
 * life. The mesh is written to bytes and read back, so tests work on what the mesh reader yields.
 * On the way out, describe turns a round or an event into one line of text.
 */
#pragma once
// Combat worlds built in code: targets whose parts are read from synthetic mesh archives (one cube
// per node, every damage stage showing it), a flat ground with one raised corner (so the world
// box has height), and a tagged event log with a text form for comparisons.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "formats/mesh.hpp"
#include "sim/combat.hpp"
#include "sim/damage.hpp"
#include "sim/ground.hpp"
#include "tests/sim/ground_fixture.hpp"
#include "tests/support/mesh_writer.hpp"

namespace halvore::test {

// `nodes` nodes in a chain of parents (node j hangs on j - 1), each showing the cube of half-size
// `half` at stages 0 to 2.
inline std::shared_ptr<const formats::Mesh> cube_chain_mesh(std::size_t nodes, float half = 1.0f) {
    MeshFixture m;
    // Bits 0, 1 and 2 of i choose the signs of x, y and z: vertex 5 (binary 101) lies at (half,
    // -half, half). The face loop below depends on this numbering.
    for (int i = 0; i < 8; ++i) {
        m.positions.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
        m.normals.push_back({0, 0, 127});
        m.uv1.push_back({0, 0});
    }
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // A face takes the four vertices whose bit for this axis equals side, in rising order:
            // axis 0, side 1 gives 1, 3, 5, 7.
            std::array<std::uint16_t, 4> q{};
            int k = 0;
            for (std::uint16_t v = 0; v < 8; ++v)
                if (((v >> axis) & 1) == side) q[k++] = v;
            // q[0] and q[3] are opposite corners, so the two triangles share that diagonal and
            // cover the square: 1, 3, 7 and 1, 7, 5.
            for (auto t : {std::array<std::uint16_t, 3>{q[0], q[1], q[3]}, std::array<std::uint16_t, 3>{q[0], q[3], q[2]}}) {
                const auto p = [&](int c) { return glm::vec3(m.positions[t[c]][0], m.positions[t[c]][1], m.positions[t[c]][2]); };
                glm::vec3 out(0.0f);
                out[axis] = side ? 1.0f : -1.0f;
                // The same vertex order winds outwards on some faces and inwards on others, so a
                // triangle whose cross product points into the cube has two corners swapped.
                if (glm::dot(glm::cross(p(1) - p(0), p(2) - p(0)), out) < 0) std::swap(t[1], t[2]);
                m.triangles.push_back(t);
                MeshTriRecord r;
                r.normal = {static_cast<std::int16_t>(out.x * 32767), static_cast<std::int16_t>(out.y * 32767),
                            static_cast<std::int16_t>(out.z * 32767)};
                m.records.push_back(r);
            }
        }
    for (std::size_t j = 0; j < nodes; ++j) {
        // Only node 0 gets 0xFFFF, the mark for no parent.
        MeshNodeRecord n{.name = fmt::format("n{}", j), .parent = j == 0 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(j - 1)};
        // The three slots all name part 0, the only part, so a node keeps its cube when its stage
        // changes.
        n.part_slots[0] = n.part_slots[5] = n.part_slots[10] = 0;
        m.nodes.push_back(n);
    }
    m.bounds = std::array<float, 4>{0, 0, 0, half * 2};
    // Six faces of two triangles make the 12 here and the 36 indices of the batch; 1.7320508 is
    // the square root of 3, the reach from the cube's centre to a corner.
    m.parts = {{.first_triangle = 0, .triangle_count = 12, .batch_count = 1, .box_min = {-half, -half, -half},
                .box_max = {half, half, half}, .radius = half * 1.7320508f}};
    m.batches = {{.index_count = 36}};
    const auto bytes = write_mesh(m);
    auto mesh = formats::read_mesh(bytes, "cubes.msh");
    if (!mesh) throw std::runtime_error(mesh.error().to_string());
    // The spheres have to be filled in before the mesh moves into its const pointer.
    mesh->node_spheres = formats::bound_mesh_nodes(*mesh);  // as the world's models keep them
    return std::make_shared<const formats::Mesh>(std::move(*mesh));
}

inline formats::Pose at(glm::dvec3 t) { return formats::Pose{t, formats::Quat{}}; }

// A target of one part: nodes placed at `places`, a chain of parents, every node `hp` hit points
// and three damage stages.
inline sim::Target chain_target(const std::vector<glm::dvec3>& places, float hp = 100.0f) {
    // places must not be empty: the centre is their mean, and dividing by a count of zero would
    // make it NaN.
    sim::Target t;
    sim::Part part;
    part.mesh = cube_chain_mesh(places.size());
    for (const auto& p : places) part.nodes.push_back(at(p));
    std::vector<std::optional<std::uint64_t>> parents;
    for (std::size_t j = 0; j < places.size(); ++j)
        parents.push_back(j == 0 ? std::nullopt : std::optional<std::uint64_t>(j - 1));
    // The life must have as many nodes as the mesh, hence places.size() for both the hit points
    // and the stage counts.
    part.life = sim::set_node_stages(sim::new_life(std::vector<float>(places.size(), hp), parents, {}, 1, 1),
                                     std::vector<std::uint8_t>(places.size(), 3), {});
    t.parts.push_back(std::move(part));
    glm::dvec3 c(0.0);
    for (const auto& p : places) c += p;
    c /= static_cast<double>(places.size());
    t.centre = t.position = t.aim = glm::vec3(c);
    float r = 0;
    for (const auto& p : places) r = std::max(r, static_cast<float>(glm::length(p - c)));
    // The margin of 2 covers a cube's corner reach of about 1.73 around the farthest node: places
    // at x 300, 303 and 306 give centre 303 and radius 3 + 2 = 5.
    t.radius = r + 2.0f;
    // Without a shield of its own size the target's two spheres agree; tests that add a shield set
    // this one again.
    t.agent_sphere = {t.centre, t.radius};
    return t;
}

// 1000 x 1000, flat at 0 but for the corner at the origin, 100 high.
inline sim::Ground combat_ground() {
    // Samples lie 50 apart, so only the one at the origin has both x and y below 1 and gets the
    // height.
    return sim::build_ground(heightfield(20, 50.0f, [](float x, float y) { return x < 1 && y < 1 ? 100.0f : 0.0f; }));
}

inline std::string describe(const sim::Round& r) {
    return fmt::format("round {} at ({:.3f} {:.3f} {:.3f}) life {:.3f}", r.id, r.position.x, r.position.y, r.position.z,
                       r.life);
}

inline std::string opt(const std::optional<std::uint64_t>& v) { return v ? std::to_string(*v) : "-"; }

// Positions are rounded to three decimals and damage to four, so equal text means equal to that
// precision, not equal bits. An event type with no branch below yields its name alone.
inline std::string describe(const sim::Event& e) {
    using namespace sim::event;
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            std::string s(T::name);
            if constexpr (std::is_same_v<T, Struck>)
                s += fmt::format(" {} t{} p{} n{} ({:.3f} {:.3f} {:.3f})", describe(v.round), opt(v.target), v.part,
                                 opt(v.node), v.point.x, v.point.y, v.point.z);
            else if constexpr (std::is_same_v<T, Exploded>)
                s += fmt::format(" kind {} ({:.3f} {:.3f} {:.3f}) {}", v.kind, v.point.x, v.point.y, v.point.z, v.at_range);
            else if constexpr (std::is_same_v<T, Damaged>)
                s += fmt::format(" t{} p{} n{} {:.4f} {}", v.target, v.part, v.node, v.damage, v.destroyed);
            else if constexpr (std::is_same_v<T, Staged> || std::is_same_v<T, Hidden> ||
                               std::is_same_v<T, KnockedOff> || std::is_same_v<T, Restored>)
                s += fmt::format(" t{} p{} n{}", v.target, v.part, v.node);
            else if constexpr (std::is_same_v<T, Killed> || std::is_same_v<T, Burnt>)
                s += fmt::format(" t{}", v.target);
            else if constexpr (std::is_same_v<T, Hurt>)
                s += fmt::format(" t{} by {}", v.target, opt(v.owner));
            else if constexpr (std::is_same_v<T, ShieldHit>)
                s += fmt::format(" t{} ({:.3f} {:.3f} {:.3f})", v.target, v.point.x, v.point.y, v.point.z);
            else if constexpr (std::is_same_v<T, Gone> || std::is_same_v<T, Deleted>)
                s += " " + describe(v.round);
            else if constexpr (std::is_same_v<T, Ended>)
                s += fmt::format(" {} {}", describe(v.round), static_cast<int>(v.end));
            else if constexpr (std::is_same_v<T, Blown>)
                s += " " + describe(v.round);
            else if constexpr (std::is_same_v<T, NodeWent>)
                s += fmt::format(" {} node {}", describe(v.round), v.node);
            else if constexpr (std::is_same_v<T, Critical>)
                s += fmt::format(" t{} {}", v.target, v.on);
            return s;
        },
        e);
}

}  // namespace halvore::test
