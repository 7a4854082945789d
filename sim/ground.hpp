#pragma once
// The ground of one running mission: the landscape's full-detail triangles indexed by two uniform
// grids over the x-y plane (land faces and water faces), the cuts that building bases make in it,
// and the standing solids. Heights are z. Every query reads one grid cell's list, tests the cheap
// bounds of cuts and solids before their polygons and faces, and changes nothing.
//
// The cuts and standing solids are filed in a coarse grid of their own (PlacedIndex), so that a
// query meets only those whose bounds reach its cell; it visits them in list order, as a scan of
// the whole list would. The lists change through add_/refile_/remove_ below, which keep the index;
// after the lists were changed directly (a loaded game), reindex_ground files them again. An index
// that does not cover the lists' lengths is not used: the queries scan instead.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/landmesh.hpp"
#include "sim/solid.hpp"

namespace halvore::sim {

inline constexpr std::uint32_t kNoFootingFace = 0x2000;

// A hole in the terrain: inside the outline the floor faces replace the landscape.
struct Cut {
    std::vector<glm::vec2> points;
    std::vector<std::array<glm::vec3, 3>> faces;
    glm::vec2 lo{0.0f};
    glm::vec2 hi{0.0f};
};

// The answer of the point queries: on a landscape triangle (`face`), on a standing solid's face
// (`solid`: index in `standing`, face index) or, with neither, on a cut floor.
struct Hit {
    std::optional<std::size_t> face;
    std::optional<std::pair<std::size_t, std::size_t>> solid;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

struct GroundRayHit {
    std::optional<std::size_t> face;  // none on a cut floor
    glm::vec3 point{0.0f};
    float distance_sq = 0;
    glm::vec3 normal{0.0f};
};

// Entries (list positions) by the cells their bounds meet: each cell's list, `wide` and `far`
// ascending. An entry too wide for the cells is listed in `wide` only; one that nothing can meet (NaN
// or empty bounds), nowhere. `far` also lists the entries with such bounds or bounds beyond
// kFarBound: the queries by rectangle take those always.
inline constexpr float kFarBound = 1e8f;
struct PlacedIndex {
    glm::vec2 origin{0.0f};
    glm::vec2 cell{1.0f};
    std::size_t columns = 1;
    std::size_t rows = 1;
    std::vector<std::vector<std::uint32_t>> cells;
    std::vector<std::uint64_t> occupied;  // a bit per cell whose list is not empty
    std::vector<std::uint32_t> wide;
    std::vector<std::uint32_t> far;
    struct Filed {
        std::uint32_t c0 = 1, c1 = 0, r0 = 1, r1 = 0;  // an empty range: nowhere
        bool wide = false;
        bool far = false;
        bool operator==(const Filed&) const = default;
    };
    std::vector<Filed> filed;  // one per entry
};

struct Ground {
    formats::Landscape landscape;
    std::vector<Solid> standing;
    std::vector<Cut> cuts;
    std::vector<std::vector<std::uint32_t>> land_cells;   // row-major, ascending triangle indices
    std::vector<std::vector<std::uint32_t>> water_cells;
    glm::vec2 origin{0.0f};
    std::size_t columns = 1;
    std::size_t rows = 1;
    glm::vec2 cell_size{1.0f};
    glm::vec3 bounds_min{0.0f};
    glm::vec3 bounds_max{0.0f};
    PlacedIndex solid_index;
    PlacedIndex cut_index;
};

// Builds the grids. Triangles with a corner beyond the positions cannot be placed and are left out
// of the grids; a grid larger than formats::kMaxGridCells is shrunk to one cell per axis that
// overflows it.
Ground build_ground(formats::Landscape landscape);
Cut bounded_outline(std::vector<glm::vec2> points, std::vector<std::array<glm::vec3, 3>> faces);

// Changes of the cuts and standing solids that keep the index. refile_ after an entry's bounds
// changed in place (a solid's centre or radius, a cut's outline or faces); the solids' flags and
// faces may change without it.
std::size_t add_standing(Ground& ground, Solid solid);
void refile_standing(Ground& ground, std::size_t index);
void remove_standing(Ground& ground, std::size_t index);
std::size_t add_cut(Ground& ground, Cut cut);
void refile_cut(Ground& ground, std::size_t index);
void remove_cut(Ground& ground, std::size_t index);
void reindex_ground(Ground& ground);
bool cut_contains(const Cut& cut, glm::vec2 point);
bool inside_any_cut(const Ground& ground, glm::vec2 point);
std::optional<std::size_t> cell_at(const Ground& ground, glm::vec2 point);
// The standing solids the index cannot keep apart from the rectangle [lo, hi], ascending, each once:
// those filed in the cells it meets, the wide ones and the far ones. A solid left out has a finite
// centre, a radius of at least -0.5, bounds within kFarBound, and lies on x or y farther from the
// rectangle than its radius + 0.5, plus 0.002 times that and 0.001. False (and `out` empty) when the
// index is not usable or the rectangle is empty or too wide for it: then nothing is kept apart.
bool standing_in_rect(const Ground& ground, glm::vec2 lo, glm::vec2 hi, std::vector<std::uint32_t>& out);
float first_water_level(const formats::Landscape& landscape);

// Point queries.
std::optional<Hit> ground_contact(const Ground& ground, float x, float y, float z);
std::optional<Hit> ground_contact_with_cuts(const Ground& ground, glm::vec3 point, bool above);
struct Settled {
    std::optional<Hit> contact;
    std::optional<Hit> support;
};
Settled settle_contact(const Ground& ground, const std::optional<Hit>& last, glm::vec3 point, float climb);
std::optional<Hit> walk_contact(const Ground& ground, const Hit& last, glm::vec3 point);
// Starts loading the face a walk from `last` reads first; no other effect. A walker's feet walk
// on faces far apart in memory: started together, their loads overlap.
void prefetch_walk(const Ground& ground, const Hit& last);
std::optional<float> water_height_at(const Ground& ground, float x, float y, float reference);
std::optional<float> ground_levels_at(const Ground& ground, float x, float y);
std::optional<float> foot_height(const Ground& ground, float x, float y);

// Segment queries against the terrain and the cut floors (the standing solids take no part).
std::optional<GroundRayHit> ray_hit_ground(const Ground& ground, glm::vec3 start, glm::vec3 end);
std::optional<GroundRayHit> ray_hit_land(const Ground& ground, glm::vec3 start, glm::vec3 end);
std::optional<GroundRayHit> walk_ray(const Ground& ground, glm::vec3 start, glm::vec3 end, bool with_water);
std::optional<GroundRayHit> ray_hit_cuts(const std::vector<Cut>& cuts, glm::vec3 start, glm::vec3 end);

// Land triangle indices under the rectangle, ascending, each once.
std::vector<std::size_t> ground_faces_in_rect(const Ground& ground, glm::vec2 lower, glm::vec2 upper);

}  // namespace halvore::sim
