/*
 * Decodes a mesh stored as typed entries of one Vtar blob into flat arrays, then answers questions
 * about it: bounding spheres, labels, which node owns a vertex, and node poses at rest or at a
 * given time. read_mesh fetches each entry by type code, hands it to a reader that fills its share
 * of the Mesh, and finally shifts the triangle corners by their batch's base vertex. The query
 * functions take the finished Mesh as const and check slots, parents and key numbers before
 * indexing, since these come straight from the file. Poses are found by going from a node's
 * animation slot through the animation map to a key pose, with identity where no key exists.
 */
#include "formats/mesh.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "formats/key_arc.hpp"
#include "formats/unit_i16.hpp"
#include "formats/vtar.hpp"

namespace halvore::formats {

namespace {

// Sizes in bytes as stored in the file, not sizes of the structs filled from them. A key pose, for
// example, is 12 bytes of translation, 4 of time and 8 of rotation words, 24 in all.
constexpr std::uint64_t kNodeSize = 38;
constexpr std::uint64_t kPartHeader = 140;
constexpr std::uint64_t kPartSize = 68;
constexpr std::uint64_t kKeySize = 24;
constexpr std::uint64_t kBatchSize = 20;
constexpr std::size_t kNodeNameSize = 32;

// An entry's bytes behind a cursor, with its two directory words. The readers take it by value, so
// each moves its own cursor and the caller can still use the size and counts afterwards.
struct Member {
    ByteCursor bytes{Bytes{}, {}};
    std::uint32_t attr_a = 0;
    std::uint32_t attr_b = 0;
    std::uint64_t size() const { return bytes.size(); }
};

// The last entry of each type code.
const VtarEntry* last_of(const VtarDirectory& dir, std::uint32_t code) {
    // Stays null when the code is absent; otherwise it points into dir, which must outlive the
    // result.
    const VtarEntry* found = nullptr;
    for (const auto& e : dir.entries)
        if (e.type_code == code) found = &e;
    return found;
}

FormatResult<Member> member(Bytes bytes, std::string_view name, const VtarDirectory& dir, std::uint32_t code) {
    const VtarEntry* e = last_of(dir, code);
    // An absent entry is no error: it becomes an empty member with both attributes 0, so the
    // readers need no separate case for it.
    if (!e) return Member{ByteCursor(Bytes{}, name)};
    HV_TRY_ASSIGN(Bytes data, vtar_entry_data(bytes, name, *e));
    return Member{ByteCursor(data, name, 0, "mesh member"), e->attr_a, e->attr_b};
}

// Signed normal bytes divided by 127, looked up: the same quotients without a division each.
constexpr std::array<double, 256> kByteNormal = [] {
    // Indexed by the raw byte: 127 gives 1.0, 129 stands for -127 and gives -1.0, and 128 stands
    // for -128 and gives about -1.008.
    std::array<double, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<std::int8_t>(b) / 127.0;
    return t;
}();

// The readers below size their loops from the member's length, so every read inside them fits
// and `.value()` cannot fail.
glm::vec3 vec3_of(ByteCursor& c) { return c.read_vec3().value(); }

// The n records of `size` bytes at the member's cursor, in one checked read (fewer when the member
// is shorter): the loops below walk them without a check each.
Bytes records_of(Member& m, std::size_t n, std::size_t size) {
    // Asked for 20 records of 4 bytes with 50 bytes left, this takes min(20, 12) = 12 records, or
    // 48 bytes.
    const std::uint64_t fit = std::min<std::uint64_t>(n, m.bytes.remaining() / size);
    return m.bytes.read_bytes(fit * size).value_or(Bytes{});
}

std::vector<glm::dvec2> read_uv(Member m, std::size_t n) {
    // Sized to n before reading, so the result has one entry per vertex even if the member holds
    // fewer.
    std::vector<glm::dvec2> out(n);
    const Bytes raw = records_of(m, n, 4);
    for (std::size_t i = 0; i < raw.size() / 4; ++i) {
        const std::uint8_t* p = raw.data() + 4 * i;
        // Unsigned fixed point in which 1024 is one: a stored 1536 becomes 1.5.
        out[i] = glm::dvec2(load_u16(p) / 1024.0, load_u16(p + 2) / 1024.0);
    }
    return out;
}

void read_vertices(Member pos, Member nrm, Mesh& mesh) {
    const std::size_t n = pos.size() / 12;
    mesh.positions.resize(n);
    (void)pos.bytes.read_array(std::span(mesh.positions));
    // There are never more normals than positions, but a short member gives fewer, so a vertex
    // index is not always a valid normal index.
    const std::size_t normals = std::min<std::uint64_t>(n, nrm.size() / 4);
    // Appended into reserved room rather than written over zeros.
    mesh.normals.reserve(normals);
    const Bytes raw = records_of(nrm, normals, 4);
    for (std::size_t i = 0; i < raw.size() / 4; ++i) {
        const std::uint8_t* p = raw.data() + 4 * i;
        mesh.normals.emplace_back(kByteNormal[p[0]], kByteNormal[p[1]], kByteNormal[p[2]]);
    }
    // Changes nothing when the read gave every record; otherwise it pads the array to the promised
    // count.
    mesh.normals.resize(normals);
}

void read_triangles(Member tris, Member records, Mesh& mesh) {
    mesh.triangles.resize(tris.size() / 6);
    (void)tris.bytes.read_array(std::span(mesh.triangles));
    // The per-triangle records are counted from their own member, so these three arrays can be
    // shorter or longer than mesh.triangles. Code that indexes them by triangle has to check their
    // size.
    const std::size_t n = records.size() / 16;
    mesh.triangle_flags.reserve(n);
    mesh.triangle_links.reserve(n);
    mesh.triangle_normals.reserve(n);
    // The records come in one checked read; their words are loaded in place and appended into
    // reserved room rather than written over zeros.
    const Bytes raw = records_of(records, n, 16);
    for (std::size_t i = 0; i < raw.size() / 16; ++i) {
        const std::uint8_t* p = raw.data() + 16 * i;
        mesh.triangle_flags.push_back(load_u16(p));
        mesh.triangle_links.push_back({load_u16(p + 2), load_u16(p + 4), load_u16(p + 6)});
        mesh.triangle_normals.emplace_back(load_i16_unit(p + 8), load_i16_unit(p + 10), load_i16_unit(p + 12));
    }
    mesh.triangle_flags.resize(n);
    mesh.triangle_links.resize(n);
    mesh.triangle_normals.resize(n);
}

// A node member whose length matches its count; the count is checked against the cap once the
// whole mesh has read.
bool nodes_hold_their_count(const Member& nodes) { return nodes.size() == kNodeSize * std::uint64_t{nodes.attr_a}; }

void read_nodes(Member nodes, Member names, Mesh& mesh) {
    // Three nodes need exactly 3 * 38 = 114 bytes; any other length leaves the mesh without nodes.
    // A count above the cap also stops here, before the resize, and read_mesh turns it into an
    // error later.
    if (!nodes_hold_their_count(nodes) || nodes.attr_a > kMaxMeshNodes) return;
    mesh.nodes.resize(nodes.attr_a);
    for (std::size_t i = 0; i < mesh.nodes.size(); ++i) {
        ByteCursor r = nodes.bytes.record(kNodeSize, "node");
        MeshNode& node = mesh.nodes[i];
        node.flags = r.read_u16().value();
        node.parent = r.read_u16().value();
        node.animation_slot = r.read_u16().value();
        node.default_pose = r.read_u16().value();
        for (auto& slot : node.part_slots) slot = r.read_u16().value();
        // Names lie in a member of their own, 32 bytes each in node order. Nodes past the last
        // whole name are left unnamed.
        if (names.bytes.fits(kNodeNameSize)) node.name = names.bytes.read_name(kNodeNameSize).value();
    }
}

void read_parts(Member parts, Mesh& mesh) {
    ByteCursor& c = parts.bytes;
    if (c.size() < kPartHeader) return;
    std::array<float, 24> values{};
    for (auto& v : values) v = c.read_f32().value();
    mesh.header_values = values;
    // The 24 floats fill the first 96 bytes, so the centre sits at 96 and the radius at 108.
    c.seek(96);
    mesh.bounding_centre = vec3_of(c);
    mesh.bounding_radius = c.read_f32().value();
    // Two parts need 140 + 2 * 68 = 276 bytes. On a mismatch the header values and bounds read
    // above are kept and the part list stays empty, so every part slot then fails its range check.
    if (c.size() != kPartHeader + kPartSize * std::uint64_t{parts.attr_a}) return;
    c.seek(kPartHeader);
    mesh.parts.resize(parts.attr_a);
    for (MeshPart& part : mesh.parts) {
        ByteCursor r = c.record(kPartSize, "part");
        part.first_triangle = r.read_u16().value();
        part.triangle_count = r.read_u16().value();
        part.first_batch = r.read_u16().value();
        part.batch_count = r.read_u16().value();
        part.box_min = vec3_of(r);
        part.box_max = vec3_of(r);
        part.centre = vec3_of(r);
        part.radius = r.read_f32().value();
        (void)r.read_array(std::span(part.part_tail));
    }
}

// Records from offset 0, at most attr_a of them, as long as whole records remain.
std::size_t record_count(const Member& m, std::uint64_t size) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(m.attr_a, m.size() / size));
}

void read_animation(Member keys, Member map, Mesh& mesh) {
    // A short member shortens the list: 10 declared keys in 100 bytes give 100 / 24 = 4.
    mesh.key_poses.resize(record_count(keys, kKeySize));
    for (KeyPose& k : mesh.key_poses) {
        ByteCursor r = keys.bytes.record(kKeySize, "key pose");
        k.translation = vec3_of(r);
        k.time = r.read_f32().value();
        // Each initialiser completes before the next begins, which keeps the four words in file
        // order.
        const std::int16_t x = r.read_i16().value(), y = r.read_i16().value(), z = r.read_i16().value(),
                           w = r.read_i16().value();
        // The float at offset 16 shares its bytes with the first two rotation words.
        k.figure = std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                                        static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
        k.rotation = decode_key_rotation(x, y, z, w);
    }
    mesh.animation_map.resize(map.size() / 2);
    (void)map.bytes.read_array(std::span(mesh.animation_map));
    // The frame count is a directory word and is not checked against the map's length, so lookups
    // test both. It is 0 when the entry is absent, which sends every node to its default pose.
    mesh.frame_count = map.attr_b;
}

void read_batches(Member batches, Mesh& mesh) {
    mesh.batches.resize(record_count(batches, kBatchSize));
    for (MeshBatch& b : mesh.batches) {
        ByteCursor r = batches.bytes.record(kBatchSize, "batch");
        b.batch_flags = r.read_u32().value();
        b.material = r.read_u8().value();
        b.batch_byte = r.read_u8().value();
        b.lightmap = r.read_u16().value();
        b.index_count = r.read_u16().value();
        b.first_index = r.read_u16().value();
        // Steps over two bytes that are not kept.
        r.seek(r.pos() + 2);
        b.batch_word = r.read_u16().value();
        b.base_vertex = r.read_u16().value();
    }
}

// Union-find over positions 0..n: find(i) is the first index >= i not yet taken.
class NextFree {
public:
    // The extra entry at n is an end marker that is never taken, so find has an answer even when
    // every position below n is gone.
    explicit NextFree(std::size_t n) : next_(n + 1) { std::iota(next_.begin(), next_.end(), std::size_t{0}); }
    // The first loop follows links to the free position; the second points every entry on the way
    // straight at it, so later searches are short. With 2 and 3 taken, find(2) goes 2, 3, 4 and
    // leaves entry 2 linked to 4.
    std::size_t find(std::size_t i) {
        std::size_t root = i;
        while (next_[root] != root) root = next_[root];
        while (next_[i] != root) i = std::exchange(next_[i], root);
        return root;
    }
    // i must be below n and still free, as when find has just returned it.
    void take(std::size_t i) { next_[i] = i + 1; }

private:
    std::vector<std::size_t> next_;
};

// Where several batches cover one triangle the last one counts. Painting from the last batch
// backwards and giving each triangle to the first batch that reaches it touches every triangle
// once, however many batches a damaged file lists.
//
// Batches that follow one another without overlapping, as a sound file's do, each own their whole
// range, and are painted directly without the free list (as large as the triangles).
void apply_batches(Mesh& mesh) {
    const std::size_t count = mesh.triangles.size();
    // Triangles that no batch covers keep 0 here and their corners as read.
    mesh.two_sided.assign(count, 0);
    // Turns index positions into triangles, end excluded: first_index 30 and index_count 12 give
    // 10 to 14. The end is clamped to the triangle count but the start is not, so a batch beyond
    // the triangles shows up as first >= end and counts as empty.
    auto range = [count](const MeshBatch& batch) {
        const std::size_t first = batch.first_index / 3;
        return std::pair{first, std::min<std::size_t>(first + batch.index_count / 3, count)};
    };
    // May run only once per triangle, because it adds to the corners in place; a second call would
    // add another base vertex on top of the first.
    auto paint = [&mesh](const MeshBatch& batch, std::size_t t) {
        for (auto& corner : mesh.triangles[t])
            corner = static_cast<std::uint16_t>(corner + batch.base_vertex);  // wraps at 65536
        mesh.two_sided[t] = (batch.batch_flags & kTwoSidedBatch) ? 1 : 0;
    };
    // Ranges 0-4 then 4-9 are in order, 0-4 then 3-9 are not. Empty ranges are passed over, as
    // they paint nothing.
    bool in_order = true;
    std::size_t reached = 0;
    for (const MeshBatch& batch : mesh.batches) {
        const auto [first, end] = range(batch);
        if (first >= end) continue;
        if (first < reached) {
            in_order = false;
            break;
        }
        reached = end;
    }
    if (in_order) {
        for (const MeshBatch& batch : mesh.batches)
            for (auto [t, end] = range(batch); t < end; ++t) paint(batch, t);
        return;
    }
    NextFree free(count);
    for (std::size_t b = mesh.batches.size(); b-- > 0;) {
        const MeshBatch& batch = mesh.batches[b];
        const auto [first, end] = range(batch);
        // An empty range starts at its end, so the body does not run and find is never called with
        // a start beyond the list.
        for (std::size_t t = first < end ? free.find(first) : end; t < end; t = free.find(t + 1)) {
            paint(batch, t);
            free.take(t);
        }
    }
}

// For every position, the node whose part slots last reach it (later slots and nodes winning),
// or -1; only nodes that `use` accepts take part. Each triangle is visited once: from the last
// slot backwards, a triangle goes to the first slot that reaches it.
template <class Use>
std::vector<std::int32_t> last_owner(const Mesh& mesh, Use&& use) {
    struct Slot {
        std::size_t node;
        std::size_t begin, end;
    };
    // Filled in node order and, within a node, in slot order, so a larger index here means a later
    // slot, and the later slot wins.
    std::vector<Slot> slots;
    const std::size_t tris = mesh.triangles.size();
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n) {
        if (!use(n)) continue;
        for (auto s : mesh.nodes[n].part_slots) {
            // Slots that are unset or name no part are dropped here, so the code below needs no
            // check on them.
            if (s == kNoIndex || s >= mesh.parts.size()) continue;
            const MeshPart& part = mesh.parts[s];
            const std::size_t begin = std::min<std::size_t>(part.first_triangle, tris);
            slots.push_back({n, begin, std::min<std::size_t>(begin + part.triangle_count, tris)});
        }
    }
    // The slot order of each triangle's owner, as an index into `slots`.
    std::vector<std::int64_t> tri_owner(tris, -1);
    NextFree free(tris);
    // Backwards, so the first slot to reach a triangle is the last one listed for it.
    for (std::size_t i = slots.size(); i-- > 0;)
        for (std::size_t t = slots[i].begin < slots[i].end ? free.find(slots[i].begin) : slots[i].end;
             t < slots[i].end; t = free.find(t + 1)) {
            tri_owner[t] = static_cast<std::int64_t>(i);
            free.take(t);
        }
    // A vertex shared by triangles of different owners goes to the highest slot index, the same
    // result as painting all slots in order.
    std::vector<std::int64_t> vertex_slot(mesh.positions.size(), -1);
    for (std::size_t t = 0; t < tris; ++t) {
        if (tri_owner[t] < 0) continue;
        // A corner can lie past the positions, both as read and after the base vertex is added;
        // such corners own nothing.
        for (auto v : mesh.triangles[t])
            if (v < vertex_slot.size()) vertex_slot[v] = std::max(vertex_slot[v], tri_owner[t]);
    }
    std::vector<std::int32_t> owners(mesh.positions.size(), -1);
    for (std::size_t v = 0; v < owners.size(); ++v)
        if (vertex_slot[v] >= 0) owners[v] = static_cast<std::int32_t>(slots[static_cast<std::size_t>(vertex_slot[v])].node);
    return owners;
}

const Pose kIdentity{};

// Step one of every node query: the key of a node at rest, if it lies within the key poses.
std::optional<std::size_t> rest_key(const Mesh& mesh, const MeshNode& node) {
    // With animation present, the map entry at the node's animation slot, its frame 0, replaces
    // the default pose number. The chosen key is range-checked only at the end, whichever source
    // it came from.
    std::size_t k = node.default_pose;
    if (node.animation_slot != kNoIndex && mesh.frame_count != 0 && node.animation_slot < mesh.animation_map.size())
        k = mesh.animation_map[node.animation_slot];
    if (k >= mesh.key_poses.size()) return std::nullopt;
    return k;
}

// Unlike rest_key this never looks at the animation map; it is the fallback when a time has no
// usable key.
Pose default_pose(const Mesh& mesh, const MeshNode& node) {
    return node.default_pose < mesh.key_poses.size() ? mesh.key_poses[node.default_pose].pose() : kIdentity;
}

}  // namespace

// Each step returns at once on failure, so the order of the steps decides which error a damaged
// mesh reports. Entries that are missing or have a mismatched length mostly give empty arrays; a
// first UV stream too short for the positions is refused.
FormatResult<Mesh> read_mesh(Bytes bytes, std::string_view name) {
    HV_TRY_ASSIGN(const auto dir, read_vtar_directory(bytes, name));
    auto take = [&](std::uint32_t code) { return member(bytes, name, dir, code); };
    Mesh mesh;
    HV_TRY_ASSIGN(const Member positions, take(3));
    HV_TRY_ASSIGN(const Member normals, take(4));
    read_vertices(positions, normals, mesh);
    const std::size_t n = mesh.positions.size();
    HV_TRY_ASSIGN(const Member uv1, take(5));
    // Ten vertices need 40 bytes. The second UV set below is optional and is left empty when it is
    // short.
    if (uv1.size() < 4 * std::uint64_t{n}) return format_fail(name, "short UV stream");
    mesh.uv1 = read_uv(uv1, n);
    HV_TRY_ASSIGN(const Member uv2, take(18));
    if (n > 0 && uv2.size() >= 4 * std::uint64_t{n}) mesh.uv2 = read_uv(uv2, n);
    HV_TRY_ASSIGN(const Member triangles, take(6));
    HV_TRY_ASSIGN(const Member records, take(7));
    read_triangles(triangles, records, mesh);
    HV_TRY_ASSIGN(const Member names, take(9));
    HV_TRY_ASSIGN(const Member nodes, take(1));
    read_nodes(nodes, names, mesh);
    HV_TRY_ASSIGN(const Member parts, take(2));
    read_parts(parts, mesh);
    HV_TRY_ASSIGN(const Member keys, take(8));
    HV_TRY_ASSIGN(const Member map, take(19));
    read_animation(keys, map, mesh);
    HV_TRY_ASSIGN(const Member batches, take(13));
    read_batches(batches, mesh);
    // Refused only now, so that a later member's own fault shows first.
    if (nodes_hold_their_count(nodes) && nodes.attr_a > kMaxMeshNodes)
        return format_fail(name, fmt::format("a mesh of {} nodes is more than {}", nodes.attr_a, kMaxMeshNodes));
    // Runs once, after both triangles and batches are read. Everything that follows a corner to a
    // position relies on the base vertex being added already.
    apply_batches(mesh);
    mesh.name = std::string(name);
    return mesh;
}

namespace {

// Beyond these sizes the segment test's float products may overflow or lose their relative error.
constexpr double kBoundedCoordinate = 1e6;
constexpr double kSmallestNormal = 1e-6;
constexpr double kShortestEdge = 1e-9;
// The inside test's edge signs err by up to about 15 float units of |edge| |point - corner|; a
// triangle seen along its normal widens that by its edges' foreshortening and its sharpest angle.
// Triangles that would widen the ball by more than 1 % leave the part without one.
constexpr double kSignError = 64.0 * 0x1p-24;
// kSignError is 2^-18, about 3.8e-6, so foreshortening divided by the sharpest angle's sine may
// reach about 2621 before a part is given up.
constexpr double kMostWidening = 0.01;

bool finite3(const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Uses sin(a/2) = sqrt((1 - cos a) / 2), so a right angle gives about 0.707. The clamp keeps
// rounding from pushing the cosine past 1 and the root into NaN. A side of no length gives 0,
// which makes the caller's widening too large to accept.
double half_angle_sine(const glm::dvec3& at, const glm::dvec3& p, const glm::dvec3& q) {
    const glm::dvec3 u = p - at, v = q - at;
    const double lengths = glm::length(u) * glm::length(v);
    if (!(lengths > 0)) return 0;
    const double c = std::clamp(glm::dot(u, v) / lengths, -1.0, 1.0);
    return std::sqrt((1 - c) / 2);
}

}  // namespace

// Goes over each part's triangles twice: first for the box whose middle becomes the centre, then
// for the farthest corner and the worst rounding. A part that fails a check keeps the radius its
// HitSphere started with, and bound_mesh_nodes takes a radius that is not >= 0 as no bound.
std::vector<HitSphere> bound_mesh_parts(const Mesh& mesh) {
    std::vector<HitSphere> out(mesh.parts.size());
    const std::size_t triangles = mesh.triangles.size(), nv = mesh.positions.size();
    for (std::size_t k = 0; k < mesh.parts.size(); ++k) {
        const MeshPart& mp = mesh.parts[k];
        const std::size_t begin = std::min<std::size_t>(mp.first_triangle, triangles);
        const std::size_t stop = std::min<std::size_t>(std::size_t{mp.first_triangle} + mp.triangle_count, triangles);
        // Triangles with a corner outside the positions are ignored in both passes, so they
        // neither move the centre nor add to the radius.
        const auto usable = [&](std::size_t i) {
            const auto& c = mesh.triangles[i];
            return c[0] < nv && c[1] < nv && c[2] < nv;
        };
        // The box starts inside out, with lo above hi. It stays so when no triangle is usable,
        // which the test of lo.x against hi.x below detects.
        glm::dvec3 lo(kBoundedCoordinate), hi(-kBoundedCoordinate);
        bool bounded = true;
        for (std::size_t i = begin; i < stop; ++i) {
            if (!usable(i)) continue;
            for (const std::uint16_t v : mesh.triangles[i]) {
                const glm::dvec3 p(mesh.positions[v]);
                bounded = bounded && finite3(p) && glm::length(p) <= kBoundedCoordinate;
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
        }
        HitSphere& sphere = out[k];
        if (!bounded) continue;
        sphere.centre = lo.x <= hi.x ? (lo + hi) * 0.5 : glm::dvec3(0.0);
        double reach = 0, widening = 0;
        for (std::size_t i = begin; bounded && i < stop; ++i) {
            if (!usable(i)) continue;
            const auto& c = mesh.triangles[i];
            const glm::vec3 fa = mesh.positions[c[0]], fb = mesh.positions[c[1]], fc = mesh.positions[c[2]];
            // The stored normal is used when this index has one; otherwise the cross product of
            // two edges stands in.
            const glm::dvec3 n(i < mesh.triangle_normals.size() ? mesh.triangle_normals[i] : glm::cross(fb - fa, fc - fa));
            if (n == glm::dvec3(0.0)) continue;  // its plane tests never pass
            const double length = glm::length(n);
            // Written as a negated range so that a NaN length also fails it.
            if (!(length >= kSmallestNormal && length <= kBoundedCoordinate)) {
                bounded = false;
                break;
            }
            const glm::dvec3 unit = n / length;
            const std::array<glm::dvec3, 3> corner{glm::dvec3(fa), glm::dvec3(fb), glm::dvec3(fc)};
            std::array<glm::dvec3, 3> seen{};
            // The normal may not be square to the triangle, so the corners are also flattened onto
            // the plane through corner 0 that it defines. With normal (0, 0, 1) and corner 0 at
            // the origin, (3, 0, 4) becomes (3, 0, 0): the edge is 5, shown as 3, and the ratio is
            // 5 / 3.
            for (int j = 0; j < 3; ++j) seen[j] = corner[j] - unit * glm::dot(unit, corner[j] - corner[0]);
            double foreshortening = 0, sharpest = 1;
            for (int j = 0; j < 3; ++j) {
                const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                const double edge = glm::length(corner[j1] - corner[j]), shown = glm::length(seen[j1] - seen[j]);
                // Shorter edges' products may fall among the subnormal floats.
                foreshortening = std::max(foreshortening, shown > 0 && edge >= kShortestEdge ? edge / shown : HUGE_VAL);
                sharpest = std::min(sharpest, half_angle_sine(seen[j], seen[j1], seen[j2]));
                // Covers the true corners and the flattened ones, since either may lie farther
                // from the centre.
                reach = std::max({reach, glm::length(corner[j] - sphere.centre), glm::length(seen[j] - sphere.centre)});
            }
            // A right triangle with equal legs seen straight on has foreshortening 1 and sharpest
            // sin(22.5 degrees) = 0.383, which gives about 1e-5, far below the limit.
            const double w = kSignError * foreshortening / sharpest;
            if (!(w <= kMostWidening)) {
                bounded = false;
                break;
            }
            widening = std::max(widening, w);
            // One two-sided triangle marks the whole sphere.
            if (i < mesh.two_sided.size() && mesh.two_sided[i] != 0) sphere.two_sided = true;
        }
        // The rounding's share that grows with the distance from the triangle is the caller's.
        if (bounded) sphere.radius = reach * (1 + 3 * widening) * 1.01;
    }
    return out;
}

// Gives one sphere per node around the parts it can show. The radius is 0 when the node shows no
// part and -1 when a shown part has no bound, so callers must tell these two apart.
std::vector<HitSphere> bound_mesh_nodes(const Mesh& mesh) {
    const std::vector<HitSphere> parts = bound_mesh_parts(mesh);
    std::vector<HitSphere> out(mesh.nodes.size());
    for (std::size_t j = 0; j < mesh.nodes.size(); ++j) {
        // The damage levels' parts, as the hit test picks them; a slot past the parts shows nothing.
        std::array<const HitSphere*, 3> shown{};
        std::size_t count = 0;
        for (unsigned level = 0; level < 3; ++level) {
            // Looks at slots 0, 5 and 10 directly, without the fallback to other kinds that
            // node_lod_slot has.
            const std::uint16_t slot = mesh.nodes[j].part_slots[level * 5];
            if (slot != kNoIndex && slot < parts.size()) shown[count++] = &parts[slot];
        }
        HitSphere& sphere = out[j];
        if (count == 0) {
            sphere.radius = 0;
            continue;
        }
        // The first shown part lends its centre, and the radius grows to hold the rest: radii 5
        // and 4 with centres 3 apart give max(5, 3 + 4) = 7.
        sphere.centre = shown[0]->centre;
        double radius = 0;
        for (std::size_t k = 0; k < count; ++k) {
            radius = std::max(radius, glm::length(shown[k]->centre - sphere.centre) + shown[k]->radius);
            // Set after the maximum, which would otherwise hide a negative radius; the negated
            // test catches NaN as well.
            if (!(shown[k]->radius >= 0)) radius = -1;
            sphere.two_sided = sphere.two_sided || shown[k]->two_sided;
            if (radius < 0) break;
        }
        // Room for the rounding of the sum.
        sphere.radius = radius < 0 ? -1 : radius * (1 + 1e-9);
    }
    return out;
}

FormatResult<std::vector<std::string>> read_mesh_labels(Bytes bytes, std::string_view name) {
    HV_TRY_ASSIGN(const auto dir, read_vtar_directory(bytes, name));
    std::vector<std::string> labels;
    const VtarEntry* e = last_of(dir, 10);
    // A mesh without this entry has no labels, which is not an error.
    if (!e) return labels;
    HV_TRY_ASSIGN(const Bytes b, vtar_entry_data(bytes, name, *e));
    ByteCursor c(b, name, 0, "labels");
    for (;;) {
        const std::uint64_t p = c.pos();
        // The list ends well only exactly at the member's end; leftover bytes too few for another
        // length are an error.
        if (!c.fits(4)) {
            if (p == c.size()) return labels;
            return format_fail(name, fmt::format("labels run {} bytes into {}", p, c.size()));
        }
        const std::uint64_t m = c.read_u32().value();
        // The text is cut at the member's end and at its first NUL.
        ByteCursor text = c.record(m, "label");
        labels.push_back(decode_fixed_name(text.read_rest()));
        // A label with text is followed by one more byte that its length does not count, while an
        // empty one is just its length word. A label of length 3 at 0 puts the next at 8.
        c.seek(p + (m > 0 ? m + 5 : 4));
    }
}

// Slots lie in three levels of five kinds, so level 1, kind 2 is index 7. Only kind 0 falls back,
// to the first kind set on the same level. The slot returned is not checked against the parts; the
// caller must do that.
std::optional<std::uint16_t> node_lod_slot(const MeshNode& node, unsigned kind, unsigned level) {
    if (kind > 4 || level > 2) return std::nullopt;
    const std::uint16_t s = node.part_slots[level * 5 + kind];
    if (s != kNoIndex) return s;
    if (kind != 0) return std::nullopt;
    for (unsigned k = 1; k <= 4; ++k)
        if (node.part_slots[level * 5 + k] != kNoIndex) return node.part_slots[level * 5 + k];
    return std::nullopt;
}

std::vector<std::int32_t> vertex_node_map(const Mesh& mesh) {
    return last_owner(mesh, [](std::size_t) { return true; });
}

std::vector<glm::dvec3> posed_mesh_vertices(const Mesh& mesh) {
    std::vector<glm::dvec3> out(mesh.positions.begin(), mesh.positions.end());
    std::vector<Pose> poses(mesh.nodes.size());
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n) poses[n] = node_model_pose(mesh, n);
    // Nodes at identity are left out of the ownership itself. A vertex shared by moved node 2 and
    // unmoved node 5 therefore follows node 2, though vertex_node_map gives it to 5.
    const auto owners = last_owner(mesh, [&](std::size_t n) { return !(poses[n] == kIdentity); });
    for (std::size_t v = 0; v < out.size(); ++v)
        if (owners[v] >= 0) out[v] = apply_pose(poses[static_cast<std::size_t>(owners[v])], out[v]);
    return out;
}

// Takes the smallest z over the level 0 parts of nodes not flagged hidden, or nothing when none of
// them has a usable corner.
std::optional<double> lowest_posed_height(const Mesh& mesh) {
    const auto posed = posed_mesh_vertices(mesh);
    std::optional<double> lowest;
    for (const auto& node : mesh.nodes) {
        if (node.flags & kHiddenNode) continue;
        const auto s = node_lod_slot(node, 0, 0);
        if (!s || *s >= mesh.parts.size()) continue;
        const MeshPart& part = mesh.parts[*s];
        const std::size_t tris = mesh.triangles.size();
        const std::size_t begin = std::min<std::size_t>(part.first_triangle, tris);
        const std::size_t end = std::min<std::size_t>(begin + part.triangle_count, tris);
        for (std::size_t t = begin; t < end; ++t)
            for (auto v : mesh.triangles[t]) {
                if (v >= posed.size()) continue;
                const double h = posed[v].z;
                // A NaN taken first gives way to the next height, and a NaN never replaces a
                // number because its comparison is false. NaN is returned only if no other height
                // was seen.
                if (!lowest || std::isnan(*lowest) || h < *lowest) lowest = h;
            }
    }
    return lowest;
}

// The pose is relative to the node's parent; node_model_pose chains these up to the root.
Pose node_rest_pose(const Mesh& mesh, std::size_t node) {
    if (node >= mesh.nodes.size()) return kIdentity;
    const auto k = rest_key(mesh, mesh.nodes[node]);
    return k ? mesh.key_poses[*k].pose() : kIdentity;
}

Pose node_model_pose(const Mesh& mesh, std::size_t node) {
    if (node >= mesh.nodes.size()) return kIdentity;
    Pose acc = node_rest_pose(mesh, node);
    // Parent links come from the file and may form a loop, so the climb stops at a node already
    // used.
    std::vector<bool> visited(mesh.nodes.size());
    visited[node] = true;
    for (std::size_t p = mesh.nodes[node].parent; p != kNoIndex && p < mesh.nodes.size() && !visited[p];
         p = mesh.nodes[p].parent) {
        visited[p] = true;
        // The parent goes on the left. For node 4 under 2 under 0 the result is compose(rest 0,
        // compose(rest 2, rest 4)).
        acc = compose_poses(node_rest_pose(mesh, p), acc);
    }
    return acc;
}

namespace {

// sample_node_pose, whose blend of key k and the one after it at weight w is `blend(a, b, w, k)`.
template <class Blend>
Pose sample_with(const Mesh& mesh, std::size_t node, double time, Blend&& blend) {
    if (node >= mesh.nodes.size()) return kIdentity;
    const MeshNode& n = mesh.nodes[node];
    // The whole part of the time picks the frame, and the full time is kept for the blend. A NaN
    // time fails f >= 0 below and ends in the default pose.
    const double f = std::floor(time);
    // f < frame_count < 2^32 once keyed, so the conversions below are exact.
    const bool keyed = f >= 0 && n.animation_slot != kNoIndex && f < static_cast<double>(mesh.frame_count) &&
                       n.animation_slot + static_cast<std::uint64_t>(f) < mesh.animation_map.size();
    if (keyed) {
        // Animation slot 10 at time 2.75 reads map entry 12.
        const std::size_t k = mesh.animation_map[n.animation_slot + static_cast<std::size_t>(f)];
        // Only key numbers below the node's default pose count as animation keys; the rest fall
        // through to the default pose.
        if (k < n.default_pose) {
            if (k >= mesh.key_poses.size()) return kIdentity;
            const KeyPose& a = mesh.key_poses[k];
            // The last key has no successor to blend with, so it is returned as it is.
            if (k + 1 == mesh.key_poses.size()) return a.pose();
            const KeyPose& b = mesh.key_poses[k + 1];
            // Times that match a key return it exactly, and keys with equal times return before
            // the division below could divide by zero.
            if (time == static_cast<double>(a.time)) return a.pose();
            if (time == static_cast<double>(b.time)) return b.pose();
            if (a.time == b.time) return a.pose();
            // Keys at times 2 and 6 sampled at 3 give 0.25. The weight is not clamped here, so a
            // time outside the two keys gives one below 0 or above 1.
            const double w = (time - static_cast<double>(a.time)) / (static_cast<double>(b.time) - static_cast<double>(a.time));
            return blend(a.pose(), b.pose(), w, k);
        }
    }
    return default_pose(mesh, n);
}

}  // namespace

Pose sample_node_pose(const Mesh& mesh, std::size_t node, double time) {
    return sample_with(mesh, node, time, [](const Pose& a, const Pose& b, double w, std::size_t) {
        return blend_poses(a, b, w);
    });
}

Pose sample_node_pose(const Mesh& mesh, std::size_t node, double time, KeyArc& arc) {
    return sample_with(mesh, node, time, [&](const Pose& a, const Pose& b, double w, std::size_t k) {
        // The arc is of the two keys' rotations alone.
        return blend_poses_by(a, b, w, [&](double d) {
            // The stored arc is recognised by key number alone, so a KeyArc must not be shared
            // between meshes. It saves work while successive times stay between the same two keys.
            if (arc.key != k) {
                arc.arc = arc_of(d);
                arc.key = static_cast<std::uint32_t>(k);
            }
            return arc.arc;
        });
    });
}

// Repeats the lookup of sample_with and only hints the processor to load the two keys it would
// blend, so skipping the call changes no result. It returns wherever that lookup would find no
// frame.
void prefetch_node_keys(const Mesh& mesh, std::size_t node, double time) {
    if (node >= mesh.nodes.size()) return;
    const MeshNode& n = mesh.nodes[node];
    const double f = std::floor(time);
    if (!(f >= 0) || n.animation_slot == kNoIndex || !(f < static_cast<double>(mesh.frame_count))) return;
    const std::size_t at = n.animation_slot + static_cast<std::size_t>(f);
    if (at >= mesh.animation_map.size()) return;
    const std::size_t k = mesh.animation_map[at];
    if (k + 1 < mesh.key_poses.size()) {
        __builtin_prefetch(&mesh.key_poses[k]);
        __builtin_prefetch(&mesh.key_poses[k + 1].time);
    }
}

Pose blend_node_pose(const Mesh& mesh, std::size_t node, double time_a, double time_b, double weight) {
    // A negative or NaN time counts as absent. a_plus is the first time with such values turned
    // into 0, so there is always something to sample.
    const double a_plus = std::isnan(time_a) ? 0.0 : std::max(time_a, 0.0);
    if (weight >= 1) return sample_node_pose(mesh, node, time_b >= 0 ? time_b : a_plus);
    // Negated so that a NaN weight also takes the first time alone.
    if (!(weight > 0)) return sample_node_pose(mesh, node, a_plus);
    if (time_a >= 0 && time_b >= 0)
        return blend_poses(sample_node_pose(mesh, node, time_a), sample_node_pose(mesh, node, time_b), weight);
    // Reached when only one time is usable, and the weight no longer matters: times -1 and 4 at
    // weight 0.3 sample time 4.
    if (time_b >= 0) return sample_node_pose(mesh, node, time_b);
    return sample_node_pose(mesh, node, a_plus);
}

Pose animated_node_pose(const Mesh& mesh, std::size_t node, double time_a, double time_b, double weight) {
    Pose p = blend_node_pose(mesh, node, time_a, time_b, weight);
    // Drops the movement of node 0 but keeps its rotation. The node is picked by index, not by its
    // lack of a parent.
    if (node == 0) p.translation = glm::dvec3(0.0);
    return p;
}

Pose root_node_pose(const Mesh& mesh) {
    for (const auto& node : mesh.nodes)
        if (node.parent == kNoIndex) {
            // The first node without a parent decides, even when it has no key and the answer is
            // identity.
            const auto k = rest_key(mesh, node);
            return k ? mesh.key_poses[*k].pose() : kIdentity;
        }
    return kIdentity;
}

}  // namespace halvore::formats
