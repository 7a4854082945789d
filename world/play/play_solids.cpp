#include "world/play/play_solids.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

#include <glm/geometric.hpp>
#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

#include "formats/pose.hpp"
#include "platform/arith.hpp"
#include "world/bases/buildings.hpp"
#include "world/play/play.hpp"
#include "world/play/readings.hpp"

namespace halvore::world {

namespace {

// sim::posed_point, inlined here: a machine's re-pose places each moved node's centre so every step.
[[gnu::always_inline]] inline glm::vec3 place(const formats::Pose& pose, glm::vec3 local, float scale) {
    return glm::vec3(formats::apply_pose(pose, glm::dvec3(local * scale)));
}

// place's steps in lanes of x, y and z, where the processor has AVX2 (not in the Windows build):
// each lane takes the scalar's steps in their order, so the centres are the same to the bit.
#if defined(__x86_64__) && !defined(_WIN32)
#define HALVORE_PLACE_BY_LANES 1
#pragma GCC push_options
#pragma GCC target("avx2")
[[gnu::noinline]] glm::vec3 place_by_lanes(const formats::Pose& pose, glm::vec3 local, float scale) {
    static_assert(offsetof(formats::Quat, x) == sizeof(double) &&
                  offsetof(formats::Pose, rotation) == 3 * sizeof(double));
    // (y, z, x) and (z, x, y) of a vector, as a cross product takes them.
    const auto yzx = [&](__m256d a) __attribute__((always_inline)) {
        return _mm256_permute4x64_pd(a, _MM_SHUFFLE(3, 0, 2, 1));
    };
    const auto zxy = [&](__m256d a) __attribute__((always_inline)) {
        return _mm256_permute4x64_pd(a, _MM_SHUFFLE(3, 1, 0, 2));
    };
    const auto cross = [&](__m256d a, __m256d b) __attribute__((always_inline)) {
        return _mm256_sub_pd(_mm256_mul_pd(yzx(a), zxy(b)), _mm256_mul_pd(zxy(a), yzx(b)));
    };
    const __m256d v = _mm256_cvtps_pd(_mm_mul_ps(_mm_setr_ps(local.x, local.y, local.z, 0.0f), _mm_set1_ps(scale)));
    const __m256d q = _mm256_loadu_pd(&pose.rotation.w);  // w, x, y, z
    const __m256d u = _mm256_permute4x64_pd(q, _MM_SHUFFLE(0, 3, 2, 1));
    const __m256d w = _mm256_permute4x64_pd(q, 0);
    const __m256d t = _mm256_mul_pd(_mm256_set1_pd(2.0), cross(u, v));
    const __m256d r = _mm256_add_pd(_mm256_add_pd(v, _mm256_mul_pd(w, t)), cross(u, t));
    // The fourth lane takes the rotation's w, and is left out.
    const __m128 placed = _mm256_cvtpd_ps(_mm256_add_pd(r, _mm256_loadu_pd(&pose.translation.x)));
    alignas(16) float out[4];
    _mm_store_ps(out, placed);
    return {out[0], out[1], out[2]};
}
#pragma GCC pop_options
#else
#define HALVORE_PLACE_BY_LANES 0
#endif

// Damaged meshes may name vertices they do not hold: such a mesh part contributes no faces.
bool corners_in_range(const formats::Mesh& mesh, std::size_t first, std::size_t end) {
    for (std::size_t m = first; m < end; ++m)
        for (const std::uint16_t v : mesh.triangles[m])
            if (v >= mesh.positions.size()) return false;
    return true;
}

struct Surface {
    std::optional<std::uint8_t> kind;
    float damage_rate = 0;
};

// The first batch in list order that holds each triangle.
void batches_by_triangle(const formats::Mesh& mesh, std::vector<const formats::MeshBatch*>& out) {
    out.assign(mesh.triangles.size(), nullptr);
    for (auto batch = mesh.batches.rbegin(); batch != mesh.batches.rend(); ++batch) {
        const std::size_t first = std::min<std::size_t>(batch->first_index / 3, out.size());
        const std::size_t end = std::min<std::size_t>(first + batch->index_count / 3, out.size());
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(first), out.begin() + static_cast<std::ptrdiff_t>(end), &*batch);
    }
}

// What comes of a mesh alone is worked out once for each mesh, triangle range and scale, as
// nothing changes a mesh once parts share it, and kept while the mesh lives: an entry holds its
// mesh weakly, and one whose mesh is gone is worked out again for the mesh at that address.
// Entries of gone meshes are dropped as a table grows.
struct LocalKey {
    const formats::Mesh* mesh;
    std::size_t first, count;
    std::uint32_t scale;
    std::size_t placed = 0;  // where a table of faces puts them (unposed_faces)
    bool operator==(const LocalKey&) const = default;
};

struct LocalKeyHash {
    std::size_t operator()(const LocalKey& k) const {
        std::size_t h = std::hash<const void*>{}(k.mesh);
        for (const std::size_t v : {k.first, k.count, std::size_t{k.scale}, k.placed}) h = h * 0x9E3779B97F4A7C15ull + v;
        return h;
    }
};

template <class Entry>
struct KeptTable {
    std::unordered_map<LocalKey, Entry, LocalKeyHash> entries;
    std::size_t prune_at = 256;
};

// The table's entry for the key, worked out by `make` when it is new or its mesh gone.
template <class Entry, class Make>
const Entry& kept_entry(KeptTable<Entry>& table, const std::shared_ptr<const formats::Mesh>& mesh, std::size_t first,
                        std::size_t count, float scale, Make make, std::size_t placed = 0) {
    if (table.entries.size() >= table.prune_at) {
        std::erase_if(table.entries, [](const auto& entry) { return entry.second.mesh.expired(); });
        table.prune_at = std::max<std::size_t>(256, 2 * table.entries.size());
    }
    const auto [at, added] =
        table.entries.try_emplace(LocalKey{mesh.get(), first, count, std::bit_cast<std::uint32_t>(scale), placed});
    Entry& entry = at->second;
    if (added || entry.mesh.owner_before(mesh) || mesh.owner_before(entry.mesh)) {
        entry.mesh = mesh;
        make(entry);
    }
    return entry;
}

// A mesh part's local faces at a scale, its distinct normals and the vertices its faces name, with
// their run at the scale.
struct KeptLocal {
    std::weak_ptr<const formats::Mesh> mesh;
    std::optional<sim::LocalFaces> local;
    std::shared_ptr<const sim::DistinctNormals> normals;
    std::pair<std::uint32_t, std::uint32_t> vertices;
    std::shared_ptr<const sim::ScaledRun> run;
};

const KeptLocal& kept_local_faces(const std::shared_ptr<const formats::Mesh>& mesh, std::size_t first,
                                  std::size_t count, float scale) {
    thread_local KeptTable<KeptLocal> kept;
    return kept_entry(kept, mesh, first, count, scale, [&](KeptLocal& entry) {
        entry.local = sim::local_faces(*mesh, first, count, scale);
        entry.normals = sim::distinct_normals(*mesh, first, count);
        entry.vertices = sim::named_vertices(*mesh, first, count);
        entry.run = sim::scaled_run(*mesh, entry.vertices.first, entry.vertices.second, count, scale);
    });
}

// Whether a mesh part's triangles name only vertices the mesh holds: a machine's every build asks it
// of each node.
struct KeptRange {
    std::weak_ptr<const formats::Mesh> mesh;
    bool in_range = false;
};

// The triangles of a node's mesh part, none when a corner lies beyond the mesh's vertices; with
// `kept_for_mesh` (a machine's mesh, whose sources are kept so too) the answer is kept for the mesh.
std::pair<std::size_t, std::size_t> node_triangles(const std::shared_ptr<const formats::Mesh>& mesh,
                                                   const formats::MeshPart& mp, bool kept_for_mesh) {
    thread_local KeptTable<KeptRange> kept;
    const std::size_t t = mesh->triangles.size();
    const std::size_t first = std::min<std::size_t>(mp.first_triangle, t);
    const std::size_t end = std::min<std::size_t>(first + mp.triangle_count, t);
    if (!kept_for_mesh) return {first, corners_in_range(*mesh, first, end) ? end : first};
    const KeptRange& range = kept_entry(kept, mesh, first, end - first, 0.0f, [&](KeptRange& entry) {
        entry.in_range = corners_in_range(*mesh, first, end);
    });
    return {first, range.in_range ? end : first};
}

// The faces a machine's build writes for a mesh part of part `j` at `start` of the solid's faces,
// before posing: no surface, and the batch's flags and skin and the links as build_faces finds them.
struct KeptFaces {
    std::weak_ptr<const formats::Mesh> mesh;
    std::vector<sim::SolidFace> faces;
};

void unposed_faces(const formats::Mesh& mesh, std::size_t first, std::size_t end,
                   std::span<const formats::MeshBatch* const> batch_at, std::size_t j, std::size_t start,
                   std::vector<sim::SolidFace>& out) {
    out.assign(end - first, sim::SolidFace{});
    for (std::size_t m = first; m < end; ++m) {
        sim::SolidFace& face = out[m - first];
        const formats::MeshBatch* batch = batch_at[m];
        face.triangle_flags = m < mesh.triangle_flags.size() ? mesh.triangle_flags[m] : 0;
        if (batch) {
            face.batch_flags = batch->batch_flags;
            if (j < 256) face.skin = std::pair{static_cast<std::uint8_t>(j), std::uint16_t{batch->material}};
        }
        if (m < mesh.triangle_links.size()) {
            for (std::size_t e = 0; e < 3; ++e) {
                const std::uint16_t n_link = mesh.triangle_links[m][e];
                if (n_link != formats::kNoIndex && n_link >= first && n_link < end)
                    face.links[e] = static_cast<std::uint32_t>(start - first + n_link);
            }
        }
    }
}

// Poses and rotations hold no padding: equal bytes are equal bits.
[[gnu::always_inline]] inline bool same_bits(const formats::Quat& a, const formats::Quat& b) {
    static_assert(sizeof(formats::Quat) == 4 * sizeof(double));
    return std::memcmp(&a, &b, sizeof a) == 0;
}

[[gnu::always_inline]] inline bool same_bits(const glm::dvec3& a, const glm::dvec3& b) {
    static_assert(sizeof(glm::dvec3) == 3 * sizeof(double));
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The solid's faces and nodes, written over the ones it holds. (part index, material slot) ->
// surface of the face. The surface depends on the batch alone, so it is worked out once per part.
// With `late` (a machine's build, whose nodes are given their sources next and whose faces have no
// surface) the faces are copied from the mesh part's kept ones, and the corners and normals of a
// node whose every normal is the mesh's wait for their first reader, as after a re-pose.
template <class SurfaceOf>
void build_faces(sim::Solid& solid, std::span<const sim::Part> parts, SurfaceOf surface_of, bool late = false) {
    solid.faces.clear();
    solid.nodes.clear();
    solid.sources.reset();
    std::vector<const formats::MeshBatch*> batch_at;
    std::vector<std::optional<Surface>> surface_at;  // by batch
    std::size_t triangles = 0;  // most solids show each triangle once: room for them at the start
    std::size_t nodes = 0;      // and at most one node per mesh node a part poses
    for (const sim::Part& part : parts)
        if (part.mesh) {
            triangles += part.mesh->triangles.size();
            nodes += std::min(part.mesh->nodes.size(), part.nodes.size());
        }
    solid.faces.reserve(triangles);
    solid.nodes.reserve(nodes);
    for (std::size_t j = 0; j < parts.size(); ++j) {
        const sim::Part& part = parts[j];
        if (!part.mesh) continue;
        const formats::Mesh& mesh = *part.mesh;
        // A machine's faces come of the mesh part's kept ones, which need the batches only when new.
        bool batches_found = false;
        const auto find_batches = [&] {
            if (batches_found) return;
            batches_by_triangle(mesh, batch_at);
            surface_at.assign(mesh.batches.size(), std::nullopt);
            batches_found = true;
        };
        if (!late) find_batches();
        for (std::size_t k = 0; k < mesh.nodes.size(); ++k) {
            if (k >= part.nodes.size()) break;
            const auto piece = sim::part_stage_node(part, k);
            if (!piece || *piece >= mesh.parts.size()) continue;
            const formats::MeshPart& mp = mesh.parts[*piece];
            const formats::Pose& pose = part.nodes[k];
            const auto [first, end] = node_triangles(part.mesh, mp, late);
            const std::size_t start = solid.faces.size();
            if (late) {
                // Machines of a kind place each mesh part's faces at the same start, part by part.
                thread_local KeptTable<KeptFaces> kept;
                if (kept.entries.size() >= 4096) kept.entries.clear();
                const std::size_t shown_part = std::min<std::size_t>(j, 256);
                const KeptFaces& made = kept_entry(
                    kept, part.mesh, first, end - first, 0.0f,
                    [&](KeptFaces& entry) {
                        find_batches();
                        unposed_faces(mesh, first, end, batch_at, j, start, entry.faces);
                    },
                    start * 257 + shown_part);
                solid.faces.insert(solid.faces.end(), made.faces.begin(), made.faces.end());
            }
            for (std::size_t m = first; m < end && !late; ++m) {
                sim::SolidFace& face = solid.faces.emplace_back();
                const formats::MeshBatch* batch = batch_at[m];
                face.triangle_flags = m < mesh.triangle_flags.size() ? mesh.triangle_flags[m] : 0;
                if (batch) {
                    face.batch_flags = batch->batch_flags;
                    if (j < 256) face.skin = std::pair{static_cast<std::uint8_t>(j), std::uint16_t{batch->material}};
                    auto& known = surface_at[static_cast<std::size_t>(batch - mesh.batches.data())];
                    if (!known) known = surface_of(j, batch->material);
                    face.surface = known->kind;
                    face.damage_rate = known->damage_rate;
                }
                if (m < mesh.triangle_links.size()) {
                    for (std::size_t e = 0; e < 3; ++e) {
                        const std::uint16_t n_link = mesh.triangle_links[m][e];
                        if (n_link != formats::kNoIndex && n_link >= first && n_link < end)
                            face.links[e] = static_cast<std::uint32_t>(start - first + n_link);
                    }
                }
            }
            sim::SolidNode node;
            if (late && end <= mesh.triangle_normals.size()) {
                node.corners_stale = node.normals_stale = true;
            } else {
                const auto faces = std::span(solid.faces).subspan(start);
                node.normals_bounded = sim::pose_faces(faces, mesh, first, pose, part.scale, false);
            }
            node.centre = place(pose, mp.centre, part.scale);
            node.radius = mp.radius * part.scale;
            node.faces = {start, solid.faces.size()};
            node.part = j;
            node.node = k;
            node.pose = pose;
            node.piece = *piece;
            sim::mark_reach_stale(node);
            solid.nodes.push_back(node);
        }
    }
}

// A machine's solid made again from its parts: when the parts still show the nodes the solid was
// last made from (the same meshes, mesh parts and scales), every face but a moved node's is already
// what a new build would write, so only the nodes whose pose changed, to the bit, are posed again.
// False, with the solid part-way posed, when they do not: then it is built afresh.
bool repose_machine_solid(sim::Solid& solid, std::span<const sim::Part> parts) {
    if (!solid.sources || solid.sources->size() != solid.nodes.size()) return false;
    // Every node is asked each step: the lists are read once, as the nodes written between would
    // have them read again. The sources were made with the nodes, those of a part from the part:
    // a part's mesh and scale are asked of its first node's source, and each node keeps its own
    // source's mesh part.
    const sim::SolidSource* const sources = solid.sources->data();
    sim::SolidNode* const nodes = solid.nodes.data();
    const std::size_t node_count = solid.nodes.size();
    const std::size_t face_count = solid.faces.size();
    const std::span<sim::SolidFace> all_faces(solid.faces);
#if HALVORE_PLACE_BY_LANES
    const bool lanes = platform::avx2_lanes();
#endif
    std::size_t n = 0;
    for (std::size_t j = 0; j < parts.size(); ++j) {
        const sim::Part& part = parts[j];
        if (!part.mesh) continue;
        const formats::Mesh& mesh = *part.mesh;
        const formats::MeshNode* const mesh_nodes = mesh.nodes.data();
        const formats::MeshPart* const pieces = mesh.parts.data();
        const std::size_t piece_count = mesh.parts.size();
        const formats::Pose* const poses = part.nodes.data();
        const sim::NodeLife* lives = nullptr;
        std::size_t life_count = 0;
        if (part.life) lives = part.life->nodes.data(), life_count = part.life->nodes.size();
        const std::size_t shown = std::min(mesh.nodes.size(), part.nodes.size());
        const std::size_t triangles = mesh.triangles.size(), normals = mesh.triangle_normals.size();
        const auto scale = std::bit_cast<std::uint32_t>(part.scale);
        bool source_asked = false;
        for (std::size_t k = 0; k < shown; ++k) {
            // current_node_part's answer, from the lists read above.
            unsigned level = 0;
            if (k < life_count) {
                const sim::NodeLife& life = lives[k];
                if (life.status & sim::kNodeHidden) continue;
                const unsigned last = life.stages == 0 ? 0u : life.stages - 1u;
                level = std::min<unsigned>(life.stage, last);
                if (level > 2) continue;
            }
            const std::uint16_t piece = mesh_nodes[k].part_slots[level * 5];
            if (piece == formats::kNoIndex || piece >= piece_count) continue;
            if (n >= node_count) return false;
            if (!source_asked) {
                const sim::SolidSource& source = sources[n];
                if (source.mesh != part.mesh || std::bit_cast<std::uint32_t>(source.scale) != scale) return false;
                source_asked = true;
            }
            sim::SolidNode& node = nodes[n];
            if (node.part != j || node.node != k || node.piece != piece || node.faces.first > node.faces.second ||
                node.faces.second > face_count)
                return false;
            ++n;
            const formats::Pose& pose = poses[k];
            // Most nodes that move keep their rotation: it is asked first, and then only the
            // translation is written.
            const bool turned = node.pose && same_bits(node.pose->rotation, pose.rotation);
            if (turned && same_bits(node.pose->translation, pose.translation)) continue;
            const formats::MeshPart& mp = pieces[piece];
            // The same mesh and mesh part as the build that made the node's faces: the same
            // triangles, whose corners it found within the mesh's vertices.
            const std::size_t first = std::min<std::size_t>(mp.first_triangle, triangles);
            const std::size_t count = node.faces.second - node.faces.first;
            if (count > triangles - first) return false;
            // With every normal from the mesh the corners and normals wait for their first reader.
            if (first + count <= normals) {
                node.corners_stale = true;
                // What is known of stale normals is known of the pose's rotation.
                if (!turned) node.normals_stale = true, node.normals_bounded.reset();
            } else {
                const bool current = turned && !node.normals_stale;
                const auto faces = all_faces.subspan(node.faces.first, count);
                const bool bounded = sim::pose_faces(faces, mesh, first, pose, part.scale, current);
                node.normals_bounded = current ? std::nullopt : std::optional<bool>(bounded);
                node.corners_stale = node.normals_stale = false;
            }
#if HALVORE_PLACE_BY_LANES
            node.centre = lanes ? place_by_lanes(pose, mp.centre, part.scale) : place(pose, mp.centre, part.scale);
#else
            node.centre = place(pose, mp.centre, part.scale);
#endif
            if (turned) node.pose->translation = pose.translation;
            else node.pose = pose;
            sim::mark_reach_stale(node);
        }
    }
    return n == node_count;
}

// The sources of the nodes that build_faces just made from `parts`.
std::vector<sim::SolidSource> node_sources(const sim::Solid& solid, std::span<const sim::Part> parts) {
    std::vector<sim::SolidSource> sources;
    sources.reserve(solid.nodes.size());
    for (const sim::SolidNode& node : solid.nodes) {
        const sim::Part& part = parts[node.part];
        const std::size_t piece = node.piece;
        const formats::Mesh& mesh = *part.mesh;
        const std::size_t first = std::min<std::size_t>(mesh.parts[piece].first_triangle, mesh.triangles.size());
        const KeptLocal& kept = kept_local_faces(part.mesh, first, node.faces.second - node.faces.first, part.scale);
        sources.push_back(
            {.mesh = part.mesh, .piece = piece, .scale = part.scale, .local = kept.local, .normals = kept.normals,
             .vertices = kept.vertices, .run = kept.run});
    }
    return sources;
}

template <class SurfaceOf>
sim::Solid build_solid(std::span<const sim::Part> parts, glm::vec3 centre, float radius, bool ground,
                       SurfaceOf surface_of) {
    sim::Solid solid;
    build_faces(solid, parts, surface_of);
    solid.centre = centre;
    solid.radius = radius;
    solid.ground = ground;
    solid.present = true;
    solid.mass = 0.0f;
    return solid;
}

Surface no_surface(std::size_t, std::size_t) { return {}; }

Surface named_surface(const PartMaterialNames* names, const formats::MaterialLibrary& materials, std::size_t part,
                      std::size_t slot) {
    if (!names || part >= names->size() || slot >= (*names)[part].size()) return {};
    const formats::Material* m = formats::find_material(materials, (*names)[part][slot]);
    if (!m) return {};
    return {m->surface_kind, m->surface_value};
}

}  // namespace

sim::Solid solid_from_parts(std::span<const sim::Part> parts, glm::vec3 centre, float radius, bool ground) {
    return build_solid(parts, centre, radius, ground, no_surface);
}

void rebuild_standing_from_parts(sim::Solid& standing, std::span<const sim::Part> parts, glm::vec3 centre, float radius,
                                 bool ground) {
    if (!repose_machine_solid(standing, parts)) {
        build_faces(standing, parts, no_surface, true);
        standing.sources = node_sources(standing, parts);
    }
    standing.centre = centre;
    standing.radius = radius;
    standing.ground = ground;
}

sim::Solid solid_from_parts_with_materials(std::span<const sim::Part> parts, glm::vec3 centre, float radius,
                                           bool ground, const PartMaterialNames* names,
                                           const formats::MaterialLibrary& materials) {
    return build_solid(parts, centre, radius, ground, [&](std::size_t part, std::size_t slot) {
        return named_surface(names, materials, part, slot);
    });
}

sim::Solid solid_from_kind_parts(std::span<const sim::Part> parts, glm::vec3 centre, float radius, bool ground,
                                 std::span<const PartMaterialNames> table, std::size_t kind,
                                 const formats::MaterialLibrary& materials) {
    return solid_from_parts_with_materials(parts, centre, radius, ground, kind < table.size() ? &table[kind] : nullptr,
                                           materials);
}

std::optional<std::size_t> remap_solid_face(std::span<const sim::SolidNode> old_nodes,
                                            std::span<const sim::SolidNode> new_nodes, std::size_t face) {
    const auto old_node = std::find_if(old_nodes.begin(), old_nodes.end(), [&](const sim::SolidNode& n) {
        return n.faces.first <= face && face < n.faces.second;
    });
    if (old_node == old_nodes.end()) return std::nullopt;
    const auto new_node = std::find_if(new_nodes.begin(), new_nodes.end(), [&](const sim::SolidNode& n) {
        return n.part == old_node->part && n.node == old_node->node;
    });
    if (new_node == new_nodes.end() || new_node->faces.first >= new_node->faces.second) return std::nullopt;
    const std::size_t s = new_node->faces.first;
    return s + std::min(face - old_node->faces.first, new_node->faces.second - 1 - s);
}

bool solid_ranges_changed(std::span<const sim::SolidNode> old_nodes, std::span<const sim::SolidNode> new_nodes) {
    if (old_nodes.size() != new_nodes.size()) return true;
    for (std::size_t i = 0; i < old_nodes.size(); ++i)
        if (old_nodes[i].faces != new_nodes[i].faces) return true;
    return false;
}

void replace_standing_solid(sim::Solid& standing, sim::Solid rebuilt) {
    standing.faces = std::move(rebuilt.faces);
    standing.nodes = std::move(rebuilt.nodes);
    standing.sources = std::move(rebuilt.sources);
    standing.centre = rebuilt.centre;
    standing.radius = rebuilt.radius;
    standing.ground = rebuilt.ground;
}

void rebuild_standing_solid(sim::Ground& ground, std::size_t index, sim::Solid rebuilt,
                            std::span<sim::Walker* const> walkers) {
    if (index >= ground.standing.size()) return;
    sim::Solid& standing = ground.standing[index];
    const std::vector<sim::SolidNode> old_nodes = standing.nodes;
    replace_standing_solid(standing, std::move(rebuilt));
    sim::refile_standing(ground, index);
    if (!solid_ranges_changed(old_nodes, standing.nodes)) return;
    const auto remap = [&](std::optional<sim::Hit>& hit) {
        if (!hit || !hit->solid || hit->solid->first != index) return;
        if (const auto face = remap_solid_face(old_nodes, standing.nodes, hit->solid->second)) hit->solid->second = *face;
    };
    for (sim::Walker* walker : walkers) {
        if (!walker) continue;
        remap(walker->ground);
        for (auto& foothold : walker->footholds) remap(foothold);
    }
}

void rebuild_object_solid(Play& play, std::uint64_t id) { rebuild_object_solid(play, id, RobotIds(play)); }

void rebuild_object_solid(Play& play, std::uint64_t id, const RobotIds& robots) {
    if (robots.holds(play, id)) return;
    const sim::Combat& combat = play.battle.combat;
    if (id >= combat.targets.size() || id >= play.battle.wears.size()) return;
    const bool ground = id < play.battle.placed_kinds.size() && play.battle.placed_kinds[id] == 0;
    const sim::Target& target = combat.targets[id];
    sim::Solid solid = solid_from_parts_with_materials(target.parts, target.centre, target.radius, ground,
                                                       &play.battle.wears[id], play.materials);
    mark_open_door_nodes(solid, play.buildings, id);
    std::vector<sim::Walker*> walkers;
    walkers.reserve(play.robots.size() + 1);
    for (auto& [robot_id, robot] : play.robots) walkers.push_back(&robot.walker);
    walkers.push_back(&play.hero.robot.walker);
    rebuild_standing_solid(play.ground, id, std::move(solid), walkers);
}

const formats::MeshBatch* triangle_batch(const formats::Mesh& mesh, std::size_t triangle) {
    for (const auto& batch : mesh.batches) {
        const std::size_t first = batch.first_index / 3;
        if (triangle >= first && triangle < first + batch.index_count / 3) return &batch;
    }
    return nullptr;
}

}  // namespace halvore::world
