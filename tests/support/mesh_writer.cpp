/*
 * Turns a mesh fixture into archive members, and builds a small strip mesh to start from.
 * mesh_members goes through the fixture's lists in a fixed order and packs each into its own
 * member, with the node, part, key and batch counts in the entry's first attribute word. Numbers
 * that tie the lists together, such as links and first triangles, are written as given, so keeping
 * them in range is up to whoever fills the fixture. The box corners in the part header come from
 * the positions unless header_values is set.
 */
#include "tests/support/mesh_writer.hpp"

#include <algorithm>

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

namespace {

void vec(ByteWriter& w, const std::array<float, 3>& v) { w.vec3(v[0], v[1], v[2]); }

// The header's eight corners of the vertices' box, as the game's meshes hold them: the bottom
// face around, then the top face from above its fourth corner. A mesh without vertices keeps
// the plain count 0, 1, ..., 23 that the readers' tests look for.
std::array<float, 24> box_corners(const std::vector<std::array<float, 3>>& positions) {
    std::array<float, 24> out{};
    if (positions.empty()) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(i);
        return out;
    }
    // Starting from the first vertex rather than from zero keeps the box tight when all vertices
    // lie on one side of the origin.
    std::array<float, 3> lo = positions.front(), hi = positions.front();
    for (const auto& p : positions)
        for (std::size_t a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    constexpr std::array<std::array<bool, 3>, 8> kHigh{{{false, false, false}, {true, false, false}, {true, true, false},
                                                        {false, true, false}, {false, true, true}, {false, false, true},
                                                        {true, false, true}, {true, true, true}}};
    // Each row of kHigh picks the low or high bound per axis. For a box from (0, 0, 0) to (1, 2,
    // 3), corner 4 becomes (0, 2, 3).
    for (std::size_t k = 0; k < 8; ++k)
        for (std::size_t a = 0; a < 3; ++a) out[3 * k + a] = kHigh[k][a] ? hi[a] : lo[a];
    return out;
}

}  // namespace

MeshFixture strip_mesh(std::size_t triangles) {
    MeshFixture m;
    // Each triangle after the first adds one vertex, so 4 triangles use 6 vertices and the last is
    // 3, 4, 5.
    const std::size_t vertices = triangles + 2;
    for (std::size_t i = 0; i < vertices; ++i) {
        const float x = static_cast<float>(i / 2);
        m.positions.push_back({x, static_cast<float>(i % 2), static_cast<float>(i % 3)});
        m.normals.push_back({0, 0, 127});
        m.uv1.push_back({static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i * 2)});
    }
    for (std::size_t t = 0; t < triangles; ++t) {
        const auto v = static_cast<std::uint16_t>(t);
        m.triangles.push_back({v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + 2)});
        // Link i belongs to the edge from corner i to the next one. Triangle t shares its first
        // edge with t - 1 and its second with t + 1; the third is on the rim, as are the outer
        // edges of the first and last triangles.
        m.records.push_back({.links = {static_cast<std::uint16_t>(t == 0 ? 0xFFFF : t - 1),
                                       static_cast<std::uint16_t>(t + 1 == triangles ? 0xFFFF : t + 1), 0xFFFF}});
    }
    MeshNodeRecord node{.name = "body", .default_pose = 0};
    node.part_slots[0] = 0;
    m.nodes = {node};
    m.bounds = std::array<float, 4>{0, 0, 0, 10};
    m.parts = {{.first_triangle = 0, .triangle_count = static_cast<std::uint16_t>(triangles), .batch_count = 1}};
    m.keys = {{}};
    m.batches = {{.flags = 0, .index_count = static_cast<std::uint16_t>(3 * triangles)}};
    m.labels = {"metal"};
    return m;
}

std::vector<VtarMember> mesh_members(const MeshFixture& m) {
    std::vector<VtarMember> out;
    auto add = [&](const char* name, std::uint32_t code, ByteWriter& w, std::uint32_t a = 0, std::uint32_t b = 0) {
        out.push_back({name, code, w.take(), a, b});
    };
    if (!m.positions.empty()) {
        ByteWriter w;
        for (const auto& p : m.positions) vec(w, p);
        add("positions", 3, w);
    }
    if (!m.normals.empty()) {
        ByteWriter w;
        for (const auto& n : m.normals)
            w.u8(static_cast<std::uint8_t>(n[0])).u8(static_cast<std::uint8_t>(n[1])).u8(static_cast<std::uint8_t>(n[2])).u8(0);
        add("normals", 4, w);
    }
    for (auto [list, code] : {std::pair{&m.uv1, 5u}, {&m.uv2, 18u}}) {
        if (list->empty()) continue;
        ByteWriter w;
        for (const auto& uv : *list) w.u16(uv[0]).u16(uv[1]);
        add(code == 5 ? "uv1" : "uv2", code, w);
    }
    if (!m.triangles.empty()) {
        ByteWriter w;
        for (const auto& t : m.triangles) w.u16(t[0]).u16(t[1]).u16(t[2]);
        add("triangles", 6, w);
    }
    if (!m.records.empty()) {
        ByteWriter w;
        for (const auto& r : m.records) {
            w.u16(r.flags).u16(r.links[0]).u16(r.links[1]).u16(r.links[2]);
            w.i16(r.normal[0]).i16(r.normal[1]).i16(r.normal[2]).u16(0);
        }
        add("records", 7, w);
    }
    if (!m.nodes.empty()) {
        ByteWriter names, nodes;
        for (const auto& n : m.nodes) {
            // Names fill fixed 32-byte fields: "body" is followed by 28 zeros, and a longer name
            // is cut. The min keeps the subtraction from wrapping below zero for names over 32
            // bytes; a name of exactly 32 has no closing zero.
            names.raw(n.name.substr(0, 32)).zeros(32 - std::min<std::size_t>(n.name.size(), 32));
            nodes.u16(n.flags).u16(n.parent).u16(n.animation_slot).u16(n.default_pose);
            for (auto s : n.part_slots) nodes.u16(s);
        }
        add("names", 9, names);
        add("nodes", 1, nodes, static_cast<std::uint32_t>(m.nodes.size()));
    }
    // With bounds set the header goes out even when there are no parts. Parts without bounds get a
    // centre and radius of zero.
    if (m.bounds || !m.parts.empty()) {
        ByteWriter w;
        const std::array<float, 24> header = m.header_values.value_or(box_corners(m.positions));
        const auto b = m.bounds.value_or(std::array<float, 4>{});
        for (int i = 0; i < 24; ++i) w.f32(header[static_cast<std::size_t>(i)]);
        w.vec3(b[0], b[1], b[2]).f32(b[3]).zeros(28);
        for (const auto& p : m.parts) {
            w.u16(p.first_triangle).u16(p.triangle_count).u16(p.first_batch).u16(p.batch_count);
            vec(w, p.box_min);
            vec(w, p.box_max);
            vec(w, p.centre);
            w.f32(p.radius).raw("tail....").zeros(12);
        }
        add("parts", 2, w, static_cast<std::uint32_t>(m.parts.size()));
    }
    if (!m.keys.empty()) {
        ByteWriter w;
        for (const auto& k : m.keys) {
            vec(w, k.translation);
            w.f32(k.time);
            for (auto s : k.rotation) w.i16(s);
        }
        add("keys", 8, w, static_cast<std::uint32_t>(m.keys.size()));
    }
    // A frame count alone is enough to write the member, which then has no bytes and carries the
    // count in the second attribute word.
    if (!m.animation_map.empty() || m.frame_count != 0) {
        ByteWriter w;
        for (auto k : m.animation_map) w.u16(k);
        add("animation", 19, w, 0, m.frame_count);
    }
    if (!m.batches.empty()) {
        ByteWriter w;
        for (const auto& b : m.batches)
            w.u32(b.flags).u8(b.material).u8(0).u16(b.lightmap).u16(b.index_count).u16(b.first_index).u16(0).u16(0).u16(b.base_vertex).u16(0);
        add("batches", 13, w, static_cast<std::uint32_t>(m.batches.size()));
    }
    if (!m.labels.empty()) {
        ByteWriter w;
        for (const auto& l : m.labels) {
            // The length leaves out the closing zero: "metal" is written as 5, its five letters
            // and a zero, 10 bytes in all. An empty label is just the length 0, with no closing
            // zero.
            w.u32(static_cast<std::uint32_t>(l.size())).raw(l);
            if (!l.empty()) w.u8(0);
        }
        add("labels", 10, w);
    }
    return out;
}

std::vector<std::uint8_t> write_mesh(const MeshFixture& mesh) { return write_vtar(mesh_members(mesh)); }

}  // namespace halvore::test
