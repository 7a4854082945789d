/*
 * Answers contact, height, walking and ray queries over a landscape of triangles, cuts that
 * replace the terrain inside their outline, and standing solids with faces of their own.
 * build_ground files the triangles into a uniform grid and lays out two further indexes, one for
 * solids and one for cuts, which the add, refile and remove functions keep in step with their
 * vectors. The queries share a few visitors that hand over candidate hits, and each query picks
 * its winner by its own rule. A solid or cut that changes in place has to be refiled, or the index
 * goes on naming the cells it used to cover. When an index does not match its vector, the point
 * and ray queries scan the whole vector, while standing_in_rect declines to answer.
 */
#include "sim/ground.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <glm/geometric.hpp>

#include "platform/arith.hpp"

namespace halvore::sim {

namespace {

// Bounds start inverted, from this value down to its negative, so the first point sets both ends
// and bounds that took in nothing stay recognisable as empty.
constexpr float kFloatMax = std::numeric_limits<float>::max();
// A landscape whose triangles would fill more cell lists than this is indexed on a coarser grid:
// the answers stay those of the faces, only the lists get longer.
constexpr std::uint64_t kMaxCellEntries = 1u << 25;

using formats::LandTriangle;

// The shares of corners p0, p1 and p2 in that order; w is computed as the remainder, so the three
// sum to one up to rounding.
struct Weights {
    float u, v, w;
};

// The barycentric test in the x-y plane: edges count as inside with a tolerance of 1e-5.
std::optional<Weights> barycentric(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, float x, float y, float tolerance = 1e-5f) {
    // Twice the signed area. Its sign also enters the numerators of u and v, so either winding
    // works. Corners (0,0), (4,0), (0,4) with the point (1,1) give d = 16, u = 8/16 = 0.5, v =
    // 4/16 = 0.25 and w = 0.25.
    const float d = (p0.y - p2.y) * (p2.x - p1.x) + (p0.x - p2.x) * (p1.y - p2.y);
    // A NaN x or y of a corner makes the triangle degenerate too: otherwise its NaN weights would pass the
    // test and one damaged vertex would cover every point of the triangle's cells.
    if (!(std::fabs(d) >= 1e-9f)) return std::nullopt;
    const float u = ((p2.x - p1.x) * (y - p2.y) + (p1.y - p2.y) * (x - p2.x)) / d;
    const float v = ((p0.x - p2.x) * (y - p2.y) + (p2.y - p0.y) * (x - p2.x)) / d;
    const float w = 1.0f - u - v;
    // The tolerance makes neighbouring triangles overlap slightly: a point on a shared edge is
    // reported by both, so callers must expect several candidates at one place.
    if (u < -tolerance || v < -tolerance || w < -tolerance) return std::nullopt;
    return Weights{u, v, w};
}

// Takes the height from the corners alone, whereas plane_height relies on the stored normal; the
// two can differ slightly on the same triangle.
float interpolate(const Weights& k, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2) {
    return k.u * p0.z + k.v * p1.z + k.w * p2.z;
}

// The triangle's corners, or none when a corner lies beyond the positions.
std::optional<std::array<glm::vec3, 3>> corners_of(const formats::Landscape& land, const LandTriangle& t) {
    const auto n = land.positions.size();
    // All three indices are checked before the first read, so a triangle with a bad corner is
    // skipped whole by the callers.
    if (t.corners[0] >= n || t.corners[1] >= n || t.corners[2] >= n) return std::nullopt;
    return std::array<glm::vec3, 3>{land.positions[t.corners[0]], land.positions[t.corners[1]],
                                    land.positions[t.corners[2]]};
}

// Solves the plane through p0 for z. With p0 = (0,0,10), normal (0.6,0,0.8) and x = 4, y = 0 the
// height is 10 - 2.4/0.8 = 7. The normal need not have unit length, since its scale cancels.
std::optional<float> plane_height(const LandTriangle& t, glm::vec3 p0, float x, float y) {
    const glm::vec3 n = t.normal;
    // An upright face has no single height over a point, and the division would blow up. The
    // negated comparison turns away a NaN normal as well.
    if (!(std::fabs(n.z) >= 1e-6f)) return std::nullopt;
    return p0.z - (n.x * (x - p0.x) + n.y * (y - p0.y)) / n.z;
}

// A zero, NaN or infinite length yields the zero vector instead of a division that spreads NaN.
// front_crossing never reports a hit for a zero normal, so a collapsed cut face is simply missed
// by rays.
glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    if (!(len > 0) || !std::isfinite(len)) return glm::vec3(0.0f);
    return v / len;
}

glm::vec3 face_normal(const std::array<glm::vec3, 3>& f) { return unit_or_zero(glm::cross(f[1] - f[0], f[2] - f[0])); }

float planar_distance_sq(glm::vec3 a, float x, float y) {
    const float dx = a.x - x, dy = a.y - y;
    return dx * dx + dy * dy;
}

// Whether the centre lies within `reach` of (x, y) in the x-y plane; a negative reach holds nothing.
bool within_reach(glm::vec3 centre, float x, float y, float reach) {
    // The sign is tested before squaring, because a reach of -2 would otherwise act like one of 2.
    return reach >= 0 && planar_distance_sq(centre, x, y) <= reach * reach;
}

// Bit-pattern order of heights and distances, so that NaN has a place.
bool total_less(float a, float b) { return platform::total_order_less(a, b); }

struct Candidate {
    Hit hit;
    float height;
};

// --- The index of cuts and standing solids --------------------------------------------------------

// Cells per axis of the index at most, and the cells an entry may meet before it goes to `wide`.
constexpr std::size_t kIndexCells = 256;
// A box over 32 x 32 = 1024 cells is still filed cell by cell; one over 33 x 32 = 1056 goes to the
// single `wide` list, which bounds the list edits that one entry can cost.
constexpr std::uint64_t kWideCells = 1024;
// The standing solids' cells split each of the landscape grid's in two along each axis: a crowd
// of machines, each far smaller than a grid cell, then fills fewer lists that a sweep reads, and
// finer still, the machines' moves would refile them more often than the sweeps save.
constexpr std::size_t kSolidCellsPerGridCell = 2;

// Planar bounds that start inverted. A box counts as empty as soon as one axis has no valid range,
// and the negated test in empty() makes a NaN bound count as empty too.
struct Box {
    glm::vec2 lo{kFloatMax};
    glm::vec2 hi{-kFloatMax};
    void add(glm::vec2 a, glm::vec2 b) {
        lo = glm::min(lo, a);
        hi = glm::max(hi, b);
    }
    bool empty() const { return !(lo.x <= hi.x && lo.y <= hi.y); }
};

// A margin that covers the rounding of the queries' own tests near a bound of magnitude m.
float margin_for(float m) { return 1e-4f * m + 1e-3f; }

// `per_cell` index cells along each axis of one of the landscape grid's, kIndexCells at most.
PlacedIndex placed_grid(const Ground& g, std::size_t per_cell) {
    PlacedIndex ix;
    ix.origin = glm::vec2(g.bounds_min.x, g.bounds_min.y);
    for (int axis = 0; axis < 2; ++axis) {
        const float extent = g.bounds_max[axis] - g.bounds_min[axis];
        const std::size_t grid = axis == 0 ? g.columns : g.rows;
        // Comparing against the quotient keeps grid * per_cell from overflowing. With per_cell = 2
        // a grid of 100 columns gets 200 index cells, and one of 128 or more gets 256.
        const std::size_t wanted = grid >= kIndexCells / per_cell ? kIndexCells : grid * per_cell;
        const float size = extent / static_cast<float>(wanted);
        // A flat, inverted or non-finite extent cannot be divided into cells. That axis then
        // becomes one cell of size 1 at origin 0, and since index_cell clamps, every coordinate
        // lands in cell 0.
        const bool sound = std::isfinite(ix.origin[axis]) && extent > 0 && std::isfinite(size) && size > 0;
        (axis == 0 ? ix.columns : ix.rows) = sound ? wanted : 1;
        ix.cell[axis] = sound ? size : 1.0f;
        if (!sound) ix.origin[axis] = 0;
    }
    ix.cells.assign(ix.columns * ix.rows, {});
    // One bit per cell, rounded up to whole words: 65 cells take two words. file_entry and
    // usable() compute the same size.
    ix.occupied.assign((ix.cells.size() + 63) / 64, 0);
    return ix;
}

// Cells beyond the grid clamp to its border, so the index also holds what lies outside the map.
[[gnu::always_inline]] inline std::uint32_t index_cell(const PlacedIndex& ix, float v, int axis) {
    // With origin 0, cell size 10 and 4 cells, v = 25 gives q = 2.5 and cell 2, v = -7 gives cell
    // 0 and v = 95 gives cell 3. A NaN fails the first test below and also gives cell 0.
    const float q = (v - ix.origin[axis]) / ix.cell[axis];
    const std::size_t count = axis == 0 ? ix.columns : ix.rows;
    // The floor of q is above zero exactly when q is 1 or more, and reaches a count a float holds
    // exactly when q does; below it the truncation is the floor.
    if (!(q >= 1)) return 0;
    // Counts up to 2^24 are exact as floats, so the comparison and the truncation agree with
    // integer arithmetic. Larger counts are clamped as integers after a saturating cast.
    if (count - 1 < (std::size_t{1} << 24)) {
        if (q >= static_cast<float>(count)) return static_cast<std::uint32_t>(count - 1);
        return static_cast<std::uint32_t>(q);
    }
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(platform::saturate_cast<std::uint64_t>(std::floor(q)), count - 1));
}

// Boxes that are empty or reach past kFarBound are noted in the `far` list as well. visit_placed
// does not read that list; standing_in_rect does, so its callers still see these solids.
[[gnu::always_inline]] inline bool far_box(const Box& box) {
    return box.empty() ||
           !(std::max({std::fabs(box.lo.x), std::fabs(box.lo.y), std::fabs(box.hi.x), std::fabs(box.hi.y)}) <= kFarBound);
}

// Works out the lists a box belongs to without touching the index. refile_standing relies on this
// to compare the new filing with the stored one before it edits anything.
[[gnu::always_inline]] inline PlacedIndex::Filed filing_of(const PlacedIndex& ix, const Box& box) {
    PlacedIndex::Filed f;
    f.far = far_box(box);
    // An empty box has no corners to look up, so apart from the far flag its filing keeps the
    // default values.
    if (box.empty()) return f;
    f.c0 = index_cell(ix, box.lo.x, 0);
    f.c1 = index_cell(ix, box.hi.x, 0);
    f.r0 = index_cell(ix, box.lo.y, 1);
    f.r1 = index_cell(ix, box.hi.y, 1);
    // The widths are multiplied in 64 bits so that the product cannot wrap before it is compared.
    f.wide = std::uint64_t{f.c1 - f.c0 + 1} * (f.r1 - f.r0 + 1) > kWideCells;
    return f;
}

// Calls each(list, cell) for the lists the filing names; the cell is none for `wide`.
template <class Each>
void for_each_list(PlacedIndex& ix, const PlacedIndex::Filed& f, Each&& each) {
    // Filing and unfiling both go through here, so an entry is taken out of exactly the lists it
    // was put into as long as its stored filing is unchanged.
    if (f.wide) {
        each(ix.wide, std::optional<std::size_t>{});
        return;
    }
    // The column test inside the row condition ends the loop at once for a filing with an inverted
    // column range, which therefore names no cell.
    for (std::uint32_t r = f.r0; r <= f.r1 && f.c0 <= f.c1; ++r)
        for (std::uint32_t c = f.c0; c <= f.c1; ++c) {
            const std::size_t cell = std::size_t{r} * ix.columns + c;
            each(ix.cells[cell], std::optional<std::size_t>{cell});
        }
}

void mark_cell(PlacedIndex& ix, std::optional<std::size_t> cell, bool filled) {
    // The `wide` list has no bit; visit_placed asks that list directly whether it is empty. For a
    // real cell the number splits into word and bit, so cell 130 is bit 2 of word 2.
    if (!cell) return;
    const std::uint64_t bit = std::uint64_t{1} << (*cell % 64);
    if (filled)
        ix.occupied[*cell / 64] |= bit;
    else
        ix.occupied[*cell / 64] &= ~bit;
}

void file_entry(PlacedIndex& ix, std::uint32_t entry, const Box& box) {
    // reindex clears the lists but does not size them, so the first entry filed brings the cells
    // and bits to the size that the column and row counts ask for.
    if (ix.cells.size() != ix.columns * ix.rows) ix.cells.assign(ix.columns * ix.rows, {});
    if (ix.occupied.size() != (ix.cells.size() + 63) / 64) ix.occupied.assign((ix.cells.size() + 63) / 64, 0);
    // usable() compares the length of `filed` with the number of entries, so entries have to be
    // filed without gaps and the array must not outgrow them.
    if (ix.filed.size() <= entry) ix.filed.resize(std::size_t{entry} + 1);
    const auto f = filing_of(ix, box);
    ix.filed[entry] = f;
    for_each_list(ix, f, [&](std::vector<std::uint32_t>& list, std::optional<std::size_t> cell) {
        // Lists stay in ascending order. The merge in visit_placed, the last-entry check in
        // mark_rect and the binary search in unfile_entry all depend on it.
        list.insert(std::lower_bound(list.begin(), list.end(), entry), entry);
        mark_cell(ix, cell, true);
    });
    if (f.far) ix.far.insert(std::lower_bound(ix.far.begin(), ix.far.end(), entry), entry);
}

void unfile_entry(PlacedIndex& ix, std::uint32_t entry) {
    // Uses the stored filing, not the current bounds: by the time this runs the solid or cut has
    // already changed, and its new bounds may name other cells.
    for_each_list(ix, ix.filed[entry], [&](std::vector<std::uint32_t>& list, std::optional<std::size_t> cell) {
        const auto it = std::lower_bound(list.begin(), list.end(), entry);
        if (it != list.end() && *it == entry) list.erase(it);
        // The bit goes out only when the last entry leaves the cell. Clearing it earlier would
        // hide the remaining entries from the point queries.
        mark_cell(ix, cell, !list.empty());
    });
    if (ix.filed[entry].far) {
        const auto it = std::lower_bound(ix.far.begin(), ix.far.end(), entry);
        if (it != ix.far.end() && *it == entry) ix.far.erase(it);
    }
    // The slot is reset but not removed, so the indices of the other entries and the length that
    // usable() checks stay as they are.
    ix.filed[entry] = {};
}

// The bounds inside which `within_reach` of the contact queries can hold; the part of the margin
// that grows with the reach is for the sweeps, whose sphere test rounds in proportion to it.
Box solid_box(const Solid& s) {
    Box box;
    // The same sum that the contact queries pass to within_reach. If one changes, the other has to
    // follow, or solids would be missing from cells in which they can be hit.
    const float reach = s.radius + 0.5f;
    // A negative or NaN reach leaves the box empty, in line with within_reach, which holds nothing
    // for it.
    if (!(reach >= 0)) return box;
    const glm::vec2 c(s.centre.x, s.centre.y);
    // With radius 9.5 and centre (100, 50) the reach is 10 and r = 10 + 0.02 + 0.012 = 10.032, so
    // the box spans x from 89.968 to 110.032.
    const float r = reach + 0.002f * reach + margin_for(reach + std::max(std::fabs(c.x), std::fabs(c.y)));
    box.add(c - r, c + r);
    return box;
}

// The outline's bounds (the containment test) with those of the floor faces (the ray test, which
// does not ask the outline). A face with a corner that is not finite is never hit by a ray.
Box cut_box(const Cut& cut) {
    Box box;
    if (!(cut.lo.x <= cut.hi.x && cut.lo.y <= cut.hi.y)) box = Box{};
    else box.add(cut.lo, cut.hi);
    // Floor faces may stick out of the outline, and offer_cut_faces hits them there too, so the
    // box has to cover both.
    for (const auto& f : cut.faces) {
        Box face;
        bool finite = true;
        for (const glm::vec3& c : f) {
            finite = finite && std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z);
            face.add(glm::vec2(c), glm::vec2(c));
        }
        // Skipped before its bounds are merged; one infinite corner would otherwise stretch the
        // whole cut's box.
        if (!finite) continue;
        const float m = margin_for(std::max({std::fabs(face.lo.x), std::fabs(face.lo.y), std::fabs(face.hi.x),
                                             std::fabs(face.hi.y)}));
        box.add(face.lo - m, face.hi + m);
    }
    return box;
}

// Compares sizes only. Solids or cuts pushed straight into their vectors make the index unusable
// until reindex_ground runs, but one that merely moved goes unnoticed and needs its refile call.
[[gnu::always_inline]] inline bool usable(const PlacedIndex& ix, std::size_t entries) {
    return ix.filed.size() == entries && ix.cells.size() == ix.columns * ix.rows &&
           ix.occupied.size() == (ix.cells.size() + 63) / 64;
}

// Visits the entries whose bounds may hold the point, ascending; all of them without an index.
template <class Visit>
[[gnu::always_inline]] inline void visit_placed(const PlacedIndex& ix, std::size_t entries, glm::vec2 p,
                                                Visit&& visit) {
    // Without a matching index each entry is offered in ascending order. The visitors make their
    // own exact tests, so the answer is the same and only the time differs.
    if (!usable(ix, entries)) {
        for (std::size_t i = 0; i < entries; ++i)
            if (!visit(i)) return;
        return;
    }
    if (entries == 0) return;
    // The bits are small enough to stay in the cache; most cells of a map hold nothing.
    const std::size_t at = std::size_t{index_cell(ix, p.y, 1)} * ix.columns + index_cell(ix, p.x, 0);
    const bool filled = (ix.occupied[at / 64] >> (at % 64)) & 1;
    // Empty cell and no wide entries: the query ends after reading one bit, without touching the
    // cell's list.
    if (!filled && ix.wide.empty()) return;
    const std::uint32_t* cell = filled ? ix.cells[at].data() : nullptr;
    const std::size_t cells = filled ? ix.cells[at].size() : 0;
    const auto& wide = ix.wide;
    // Merges two ascending lists; an entry is filed either in cells or in `wide`, so none comes
    // twice. Cell {2, 7} and wide {5} are visited as 2, 5, 7. The order matters where visitors
    // settle ties by who came first. The visitor must not refile entries, as the loop reads the
    // lists in place.
    std::size_t a = 0, b = 0;
    while (a < cells || b < wide.size()) {
        const bool from_cell = b == wide.size() || (a < cells && cell[a] < wide[b]);
        if (!visit(std::size_t{from_cell ? cell[a++] : wide[b++]})) return;
    }
}

// The marks of standing_in_rect: a bit per entry of the lists the filing names, and when kNoted a
// bit per word that holds a mark. False when an entry lies past the words; the lists ascend, so
// their last entries tell.
constexpr std::size_t kMarkWords = 64;

// Repeats are harmless here, since an entry found in several cells sets the same bit again. After
// a false return some marks may already be set, so the caller must discard them and gather the
// entries another way.
template <bool kNoted>
[[gnu::always_inline]] inline bool mark_rect(const PlacedIndex& ix, const PlacedIndex::Filed& f, std::size_t words,
                                             std::array<std::uint64_t, kMarkWords>& marks, std::uint64_t& marked) {
    const auto mark = [&](const std::vector<std::uint32_t>& list) {
        // Checked before any write, because the caller cleared only the first `words` words. With
        // 130 solids there are 3 words; a last entry of 192 would fall in word 3 and is refused.
        if (!list.empty() && list.back() / 64 >= words) return false;
        for (const std::uint32_t entry : list) {
            const std::size_t w = entry / 64;
            // One 64-bit value is enough to note the words, since kMarkWords is 64.
            if (kNoted) marked |= std::uint64_t{1} << w;
            marks[w] |= std::uint64_t{1} << (entry % 64);
        }
        return true;
    };
    for (std::uint32_t r = f.r0; r <= f.r1; ++r)
        for (std::uint32_t c = f.c0; c <= f.c1; ++c) {
            const std::size_t cell = std::size_t{r} * ix.columns + c;
            if ((ix.occupied[cell / 64] >> (cell % 64)) & 1)
                if (!mark(ix.cells[cell])) return false;
        }
    // Wide and far entries have no place in the cell loop and are added whatever the rectangle is.
    return mark(ix.wide) && mark(ix.far);
}

[[gnu::always_inline]] inline void read_marks(std::uint64_t bits, std::size_t word, std::vector<std::uint32_t>& out) {
    // Taking the lowest set bit and then clearing it yields ascending entries: word 1 with bits 1
    // and 3 set gives 65 and then 67.
    for (; bits != 0; bits &= bits - 1)
        out.push_back(static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
}

// Refiles everything from scratch but keeps the origin and cell sizes. Afterwards `filed` has one
// slot per entry again, which makes an index that had fallen out of step usable once more.
void reindex(PlacedIndex& ix, std::size_t entries, const auto& box_of) {
    for (auto& list : ix.cells) list.clear();
    std::fill(ix.occupied.begin(), ix.occupied.end(), 0);
    ix.wide.clear();
    ix.far.clear();
    ix.filed.clear();
    for (std::size_t i = 0; i < entries; ++i) file_entry(ix, static_cast<std::uint32_t>(i), box_of(i));
}

template <class Visit>
void visit_cut_floors(const Ground& g, float x, float y, Visit&& visit) {
    const glm::vec2 p(x, y);
    visit_placed(g.cut_index, g.cuts.size(), p, [&](std::size_t index) {
        const Cut& cut = g.cuts[index];
        // Returning true here means go on with the next cut. The index only narrows the choice
        // down, so the outline is still tested exactly.
        if (!cut_contains(cut, p)) return true;
        for (const auto& f : cut.faces) {
            const auto k = barycentric(f[0], f[1], f[2], x, y);
            if (!k) continue;
            Hit hit;
            hit.normal = face_normal(f);
            const float h = interpolate(*k, f[0], f[1], f[2]);
            hit.point = glm::vec3(x, y, h);
            // A false from the visitor leaves the face loop and, passed on, the walk over the cuts
            // as well. No height filter is applied here; callers that care about above or below
            // test h themselves.
            if (!visit(hit, h)) return false;
        }
        return true;
    });
}

template <class Visit>
void visit_solid_faces(const Ground& g, glm::vec3 p, bool above, Visit&& visit) {
    visit_placed(g.solid_index, g.standing.size(), glm::vec2(p.x, p.y), [&](std::size_t s) {
        const Solid& solid = g.standing[s];
        if (!solid.ground || !solid.present) return true;
        // The cheap distance test runs before the search through the solid's faces.
        if (!within_reach(solid.centre, p.x, p.y, solid.radius + 0.5f)) return true;
        const auto under = solid_face_under(solid, p, above, kContactBatchMask, kContactTriangleMask);
        if (!under) return true;
        Hit hit;
        // The pair of solid and face index lets walk_contact carry on from this hit. It goes stale
        // when remove_standing shifts the later solids down.
        hit.solid = std::pair{s, under->face};
        hit.point = glm::vec3(p.x, p.y, under->height);
        hit.normal = solid.faces[under->face].normal;
        // The visitor's answer is ignored, so it cannot end the visit early, unlike in
        // visit_cut_floors and visit_terrain.
        visit(hit, under->height);
        return true;
    });
}

const std::vector<std::uint32_t>* cell_list(const std::vector<std::vector<std::uint32_t>>& cells,
                                             std::optional<std::size_t> cell) {
    // Null stands for no cell, and visit_terrain treats it as an empty list, so points off the
    // grid need no case of their own in the callers.
    if (!cell || *cell >= cells.size()) return nullptr;
    return &cells[*cell];
}

// Visits the terrain candidates of the lists, in order: triangles under (x, y) with valid corners.
template <class Visit>
void visit_terrain(const Ground& g, const std::vector<std::uint32_t>* list, float x, float y, Visit&& visit) {
    if (!list) return;
    const auto& land = g.landscape;
    // build_ground files triangles in ascending order, so a visitor that stops at its first match
    // gets the lowest matching triangle index in the list.
    for (std::uint32_t index : *list) {
        if (index >= land.triangles.size()) continue;
        const LandTriangle& t = land.triangles[index];
        const auto c = corners_of(land, t);
        if (!c) continue;
        const auto k = barycentric((*c)[0], (*c)[1], (*c)[2], x, y);
        if (!k) continue;
        if (!visit(index, t, *c, *k)) return;
    }
}

Hit terrain_hit(std::size_t index, const LandTriangle& t, float x, float y, float h) {
    Hit hit;
    hit.face = index;
    hit.point = glm::vec3(x, y, h);
    hit.normal = t.normal;
    return hit;
}

}  // namespace

Ground build_ground(formats::Landscape landscape) {
    Ground g;
    glm::vec3 lo(kFloatMax), hi(-kFloatMax);
    for (const glm::vec3& p : landscape.positions) {
        for (int axis = 0; axis < 3; ++axis) {
            // A NaN coordinate is left out axis by axis; the point's other coordinates still widen
            // the bounds.
            if (std::isnan(p[axis])) continue;
            lo[axis] = std::min(lo[axis], p[axis]);
            hi[axis] = std::max(hi[axis], p[axis]);
        }
    }
    std::uint64_t columns = landscape.grid_columns, rows = landscape.grid_rows;
    // Too many cells, like a count of zero, leads to a single cell on each axis, sized to the
    // whole extent below. The answers stay the same, but each query then reads one long list.
    if (columns * rows > formats::kMaxGridCells) columns = rows = 0;
    const glm::vec2 sized = formats::land_cell_size(landscape);
    glm::vec2 cell(0.0f);
    for (int axis = 0; axis < 2; ++axis) {
        const float extent = hi[axis] - lo[axis];
        // A zero count, a flat or empty extent or NaN: one cell covers the whole extent.
        cell[axis] = sized[axis] > 0 && (axis == 0 ? columns : rows) != 0 ? sized[axis] : (extent > 1.0f ? extent : 1.0f);
    }
    if (columns == 0) columns = 1;
    if (rows == 0) rows = 1;

    const auto range = formats::land_triangle_range(landscape, false);
    // The range may reach past the triangles that are present, so its end is cut to the array.
    const std::size_t end = std::min(range.end, landscape.triangles.size());
    const glm::vec2 origin(lo.x, lo.y);
    auto to_cell = [&](float v, float o, float size, std::uint64_t count) -> std::uint64_t {
        // With origin 5 and size 10, v = 37 gives floor(3.2) = 3. Values below the origin and NaN
        // go to cell 0, those beyond the last cell to count - 1, and the saturating cast keeps a
        // huge quotient from being undefined.
        const float f = std::floor((v - o) / size);
        if (!(f > 0)) return 0;
        return std::min<std::uint64_t>(platform::saturate_cast<std::uint64_t>(f), count - 1);
    };
    struct Rect {
        std::uint64_t c0, c1, r0, r1;
    };
    // Uses the triangle's bounding rectangle, so a cell may list triangles that do not really
    // touch it; the barycentric or ray test sorts them out.
    auto rect_of = [&](const std::array<glm::vec3, 3>& c) {
        const float x0 = std::min({c[0].x, c[1].x, c[2].x}), x1 = std::max({c[0].x, c[1].x, c[2].x});
        const float y0 = std::min({c[0].y, c[1].y, c[2].y}), y1 = std::max({c[0].y, c[1].y, c[2].y});
        return Rect{to_cell(x0, origin.x, cell.x, columns), to_cell(x1, origin.x, cell.x, columns),
                    to_cell(y0, origin.y, cell.y, rows), to_cell(y1, origin.y, cell.y, rows)};
    };

    // Coarsen the grid until the lists fit; a sound landscape never needs it.
    for (;;) {
        std::uint64_t entries = 0;
        // Counting stops once the limit is passed, since the exact total does not matter then.
        for (std::size_t i = range.begin; i < end && entries <= kMaxCellEntries; ++i) {
            const auto c = corners_of(landscape, landscape.triangles[i]);
            if (!c) continue;
            const Rect r = rect_of(*c);
            if (r.c1 >= r.c0 && r.r1 >= r.r0) entries += (r.c1 - r.c0 + 1) * (r.r1 - r.r0 + 1);
        }
        if (entries <= kMaxCellEntries || (columns == 1 && rows == 1)) break;
        // Doubling the size while halving the count, rounded up, keeps the extent covered: 5
        // columns of 10 become 3 columns of 20. Each round shrinks an axis that has more than one
        // cell, so the loop ends at 1 x 1 at the latest.
        cell.x *= columns > 1 ? 2.0f : 1.0f;
        cell.y *= rows > 1 ? 2.0f : 1.0f;
        columns = (columns + 1) / 2;
        rows = (rows + 1) / 2;
    }

    g.land_cells.assign(columns * rows, {});
    g.water_cells.assign(columns * rows, {});
    for (std::size_t i = range.begin; i < end; ++i) {
        const LandTriangle& t = landscape.triangles[i];
        const auto c = corners_of(landscape, t);
        if (!c) continue;
        const Rect r = rect_of(*c);
        // Water faces get lists of their own, so land queries never meet them and ray_hit_land can
        // leave them out without testing flags.
        auto& cells = (t.flags & formats::kWaterFace) ? g.water_cells : g.land_cells;
        for (std::uint64_t row = r.r0; row <= r.r1; ++row)
            for (std::uint64_t col = r.c0; col <= r.c1; ++col) cells[row * columns + col].push_back(static_cast<std::uint32_t>(i));
    }
    g.origin = origin;
    g.columns = columns;
    g.rows = rows;
    g.cell_size = cell;
    g.bounds_min = lo;
    g.bounds_max = hi;
    g.landscape = std::move(landscape);
    // placed_grid reads the bounds and the column and row counts, so they must be set first. Both
    // indexes start out matching zero entries, so additions are filed from the first one on.
    g.solid_index = placed_grid(g, kSolidCellsPerGridCell);
    g.cut_index = placed_grid(g, 1);
    return g;
}

std::size_t add_standing(Ground& g, Solid solid) {
    // Must be asked before the push: afterwards the vector is one longer than `filed`, and a good
    // index would look unusable. An index that was already out of step is left alone.
    const bool indexed = usable(g.solid_index, g.standing.size());
    g.standing.push_back(std::move(solid));
    const std::size_t index = g.standing.size() - 1;
    if (indexed) file_entry(g.solid_index, static_cast<std::uint32_t>(index), solid_box(g.standing.back()));
    return index;
}

void refile_standing(Ground& g, std::size_t index) {
    if (index >= g.standing.size() || !usable(g.solid_index, g.standing.size())) return;
    const auto entry = static_cast<std::uint32_t>(index);
    const Box box = solid_box(g.standing[index]);
    // A move that stays within the same cells ends here, without an edit to the lists.
    if (filing_of(g.solid_index, box) == g.solid_index.filed[index]) return;
    // The order matters: file_entry overwrites the stored filing that unfile_entry needs to find
    // the old lists.
    unfile_entry(g.solid_index, entry);
    file_entry(g.solid_index, entry, box);
}

void remove_standing(Ground& g, std::size_t index) {
    if (index >= g.standing.size()) return;
    g.standing.erase(g.standing.begin() + static_cast<std::ptrdiff_t>(index));
    // Each later solid has moved down by one index, so the stored entries name the wrong solids
    // and the whole index is built again. Solid indices that callers hold, including those in a
    // Hit, shift in the same way.
    reindex(g.solid_index, g.standing.size(), [&](std::size_t i) { return solid_box(g.standing[i]); });
}

std::size_t add_cut(Ground& g, Cut cut) {
    const bool indexed = usable(g.cut_index, g.cuts.size());
    g.cuts.push_back(std::move(cut));
    const std::size_t index = g.cuts.size() - 1;
    if (indexed) file_entry(g.cut_index, static_cast<std::uint32_t>(index), cut_box(g.cuts.back()));
    return index;
}

void refile_cut(Ground& g, std::size_t index) {
    if (index >= g.cuts.size() || !usable(g.cut_index, g.cuts.size())) return;
    const auto entry = static_cast<std::uint32_t>(index);
    // A cut is refiled without comparing filings first. As with solids, the old filing has to be
    // taken out before the new one replaces it.
    unfile_entry(g.cut_index, entry);
    file_entry(g.cut_index, entry, cut_box(g.cuts[index]));
}

void remove_cut(Ground& g, std::size_t index) {
    if (index >= g.cuts.size()) return;
    g.cuts.erase(g.cuts.begin() + static_cast<std::ptrdiff_t>(index));
    reindex(g.cut_index, g.cuts.size(), [&](std::size_t i) { return cut_box(g.cuts[i]); });
}

bool standing_in_rect(const Ground& g, glm::vec2 lo, glm::vec2 hi, std::vector<std::uint32_t>& out) {
    // Cleared up front, so a false return always comes with an empty list. False means the index
    // gave no answer; true with an empty list means it found no candidates. Candidates come from
    // whole cells and may lie outside the rectangle.
    out.clear();
    const PlacedIndex& ix = g.solid_index;
    if (!usable(ix, g.standing.size())) return false;
    Box rect;
    rect.add(lo, hi);
    if (rect.empty() || far_box(rect)) return false;
    const PlacedIndex::Filed f = filing_of(ix, rect);
    // A rectangle over more than kWideCells cells would read too many lists, and the caller is
    // left to go through the solids itself.
    if (f.wide) return false;
    // Each entry names a solid: a bit per solid gathers them in order, unless the solids are too
    // many for the marks (or an entry names none), when they are sorted. Only the words that solids
    // can name are cleared. Of a few words all are read out; of more, only those marked, which a
    // bit per word notes at each mark, in order: a query meets few solids of many.
    constexpr std::size_t kWordsReadWhole = 32;
    const std::size_t words = (g.standing.size() + 63) / 64;
    std::array<std::uint64_t, kMarkWords> marks;
    std::uint64_t noted = 0;
    // The marks hold 64 x 64 = 4096 solids; beyond that the function goes straight to gathering
    // and sorting.
    bool marked = words <= kMarkWords;
    // The array is otherwise uninitialised, so no word from `words` on may be read or written.
    std::fill_n(marks.begin(), marked ? words : 0, 0);
    // Up to 32 words, which is 2048 solids, the words are read one after another; above that only
    // the noted ones are.
    if (marked && words <= kWordsReadWhole) {
        if (mark_rect<false>(ix, f, words, marks, noted)) {
            for (std::size_t w = 0; w < words; ++w) read_marks(marks[w], w, out);
            return true;
        }
    } else if (marked && mark_rect<true>(ix, f, words, marks, noted)) {
        for (; noted != 0; noted &= noted - 1) {
            const auto w = static_cast<std::size_t>(std::countr_zero(noted));
            read_marks(marks[w], w, out);
        }
        return true;
    }
    // Reached with too many solids or after marking failed. Nothing has been written to `out` by
    // then, because marks are read out only after mark_rect succeeds.
    for (std::uint32_t r = f.r0; r <= f.r1; ++r)
        for (std::uint32_t c = f.c0; c <= f.c1; ++c) {
            const std::size_t cell = std::size_t{r} * ix.columns + c;
            if ((ix.occupied[cell / 64] >> (cell % 64)) & 1) out.insert(out.end(), ix.cells[cell].begin(), ix.cells[cell].end());
        }
    out.insert(out.end(), ix.wide.begin(), ix.wide.end());
    out.insert(out.end(), ix.far.begin(), ix.far.end());
    std::sort(out.begin(), out.end());
    // Solids that span several cells, or are filed in both a cell and `far`, were gathered more
    // than once; sorting puts the repeats side by side.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Brings both indexes back in step after the vectors were changed directly rather than through the
// add, refile and remove functions.
void reindex_ground(Ground& g) {
    reindex(g.solid_index, g.standing.size(), [&](std::size_t i) { return solid_box(g.standing[i]); });
    reindex(g.cut_index, g.cuts.size(), [&](std::size_t i) { return cut_box(g.cuts[i]); });
}

Cut bounded_outline(std::vector<glm::vec2> points, std::vector<std::array<glm::vec3, 3>> faces) {
    Cut cut;
    cut.lo = glm::vec2(kFloatMax);
    cut.hi = glm::vec2(-kFloatMax);
    for (const glm::vec2& p : points) {
        for (int axis = 0; axis < 2; ++axis) {
            // NaN coordinates do not count. An outline without points keeps inverted bounds, for
            // which cut_contains is false everywhere.
            if (std::isnan(p[axis])) continue;
            cut.lo[axis] = std::min(cut.lo[axis], p[axis]);
            cut.hi[axis] = std::max(cut.hi[axis], p[axis]);
        }
    }
    cut.points = std::move(points);
    cut.faces = std::move(faces);
    return cut;
}

bool cut_contains(const Cut& cut, glm::vec2 p) {
    // Rejects most points cheaply, and a NaN point as well.
    if (!(p.x >= cut.lo.x && p.x <= cut.hi.x && p.y >= cut.lo.y && p.y <= cut.hi.y)) return false;
    const auto& pts = cut.points;
    if (pts.empty()) return false;
    bool inside = false;
    auto edge = [&](glm::vec2 a, glm::vec2 b) {
        // Toggles for each edge crossed to the right of p. In the square from (0,0) to (4,4), the
        // point (1,2) crosses the edge at x = 4 but not the one at x = 0, so it is inside. The two
        // comparisons differ only if a.y and b.y do, which rules out a division by zero and counts
        // a shared corner once.
        if ((p.y < a.y) != (p.y < b.y) && p.x < a.x + (b.x - a.x) * ((p.y - a.y) / (b.y - a.y))) inside = !inside;
    };
    for (std::size_t i = 1; i < pts.size(); ++i) edge(pts[i - 1], pts[i]);
    // Closes the outline. Repeating the first point at the end does no harm, since an edge between
    // equal points never toggles.
    edge(pts.back(), pts.front());
    return inside;
}

namespace {

// inside_any_cut, in its callers here: the walks ask it at every step's end, where most points
// lie in no cut's cell and the call would cost as much as the answer.
[[gnu::always_inline]] inline bool in_some_cut(const Ground& ground, glm::vec2 point) {
    bool inside = false;
    visit_placed(ground.cut_index, ground.cuts.size(), point, [&](std::size_t i) {
        inside = cut_contains(ground.cuts[i], point);
        // Stops at the first cut that holds the point.
        return !inside;
    });
    return inside;
}

}  // namespace

bool inside_any_cut(const Ground& ground, glm::vec2 point) { return in_some_cut(ground, point); }

std::optional<std::size_t> cell_at(const Ground& g, glm::vec2 p) {
    const float c = std::floor((p.x - g.origin.x) / g.cell_size.x);
    const float r = std::floor((p.y - g.origin.y) / g.cell_size.y);
    // Unlike the filing in build_ground this does not clamp: a point off the grid, or a NaN one,
    // has no cell and so no terrain.
    if (!(c >= 0) || !(r >= 0)) return std::nullopt;
    const auto column = platform::saturate_cast<std::uint64_t>(c);
    const auto row = platform::saturate_cast<std::uint64_t>(r);
    if (column >= g.columns || row >= g.rows) return std::nullopt;
    return row * g.columns + column;
}

float first_water_level(const formats::Landscape& landscape) {
    for (const LandTriangle& t : landscape.triangles) {
        if (!(t.flags & formats::kWaterFace)) continue;
        // The first water triangle alone decides. If its first corner is out of range the answer
        // is -1, the same as with no water at all, and later triangles are not tried.
        if (t.corners[0] >= landscape.positions.size()) return -1.0f;
        return landscape.positions[t.corners[0]].z;
    }
    return -1.0f;
}

std::optional<Hit> ground_contact(const Ground& g, float x, float y, float z) {
    std::optional<Candidate> best;
    auto offer = [&](const Hit& hit, float h) {
        // Of equal heights the later candidate wins.
        if (!best || !total_less(h, best->height)) best = Candidate{hit, h};
        return true;
    };
    visit_solid_faces(g, glm::vec3(x, y, z), false, offer);
    // Cut floors above z are passed over, so the result is the highest surface at or below the
    // point.
    visit_cut_floors(g, x, y, [&](const Hit& hit, float h) { return h <= z ? offer(hit, h) : true; });

    const glm::vec2 p(x, y);
    // Inside a cut the terrain does not exist, and only solids and cut floors can carry the point.
    if (!inside_any_cut(g, p)) {
        visit_terrain(g, cell_list(g.land_cells, cell_at(g, p)), x, y,
                      [&](std::size_t i, const LandTriangle& t, const auto& c, const Weights& k) {
                          const float h = interpolate(k, c[0], c[1], c[2]);
                          // The strict comparison lets a solid or cut floor win over terrain of
                          // the same height, and of equal terrain faces the first one stays.
                          if (h <= z && (!best || h > best->height)) best = Candidate{terrain_hit(i, t, x, y, h), h};
                          return true;
                      });
    }
    if (!best) return std::nullopt;
    return best->hit;
}

std::optional<Hit> ground_contact_with_cuts(const Ground& g, glm::vec3 point, bool above) {
    const float x = point.x, y = point.y, z = point.z;
    // Restricts candidates to one side of the point; a surface exactly at z counts for both sides.
    auto on_side = [&](float h) { return above ? h >= z : h <= z; };
    std::optional<Candidate> best;
    float best_distance = 0;
    auto offer = [&](const Hit& hit, float h) {
        const float distance = std::fabs(h - z);
        // The nearest height wins, and at equal distance the earlier one stays, in the order
        // terrain, solids, cut floors. With z = 5 looking down, heights 2 and 4 are 3 and 1 away,
        // so 4 is taken.
        if (!best || total_less(distance, best_distance)) {
            best = Candidate{hit, h};
            best_distance = distance;
        }
        return true;
    };
    const glm::vec2 p(x, y);
    if (!inside_any_cut(g, p)) {
        visit_terrain(g, cell_list(g.land_cells, cell_at(g, p)), x, y,
                      [&](std::size_t i, const LandTriangle& t, const auto& c, const Weights&) {
                          const auto h = plane_height(t, c[0], x, y);
                          if (!h || !on_side(*h)) return true;
                          offer(terrain_hit(i, t, x, y, *h), *h);
                          return false;  // only the first qualifying face counts
                      });
    }
    visit_solid_faces(g, point, above, offer);
    visit_cut_floors(g, x, y, [&](const Hit& hit, float h) { return on_side(h) ? offer(hit, h) : true; });
    if (!best) return std::nullopt;
    return best->hit;
}

Settled settle_contact(const Ground& g, const std::optional<Hit>& last, glm::vec3 point, float climb) {
    if (last) {
        // Following the links from the last face comes first. The full searches below run only
        // when there is no last hit or the walk gives up.
        if (auto walked = walk_contact(g, *last, point)) return {walked, walked};
    }
    const auto up = ground_contact_with_cuts(g, point, true);
    // A surface above is taken when it is not too steep and within climb: from z = 10 with climb
    // 0.5, one at 10.3 is accepted and one at 10.6 is not.
    if (up && up->normal.z > kSteepNormalZ && climb > up->point.z - point.z) return {up, up};
    const auto down = ground_contact_with_cuts(g, point, false);
    // With nothing below, the surface above is used even if it is steep or out of climb; it may
    // also be none.
    if (!down) return {up, up};
    // The two members differ only here: the first keeps the surface below even when it is steep,
    // while the second switches to the one above in that case.
    return {down, down->normal.z > kSteepNormalZ ? down : up};
}

namespace {

// The corners where they lie: copying them into the walk's own frame stalls on reading them back.
struct Tri2 {
    // Points into the landscape or a solid's faces, so it must not outlive a single walk or a
    // change to those arrays.
    const glm::vec3* c[3];
};

// On or left of the edge from e0 to e1; false for a NaN.
inline bool left_of(const glm::vec3& e0, const glm::vec3& e1, float px, float py) {
    // The sign of a planar cross product. Zero counts as inside, so a point on a shared edge is
    // held by both faces.
    return (py - e0.y) * (e1.x - e0.x) - (px - e0.x) * (e1.y - e0.y) >= 0;
}

inline bool holds(const Tri2& t, float px, float py) {
    // Expects corners that run counterclockwise seen from above; an interior point of a clockwise
    // triangle is not held. There is no tolerance here, unlike in barycentric.
    return left_of(*t.c[0], *t.c[1], px, py) && left_of(*t.c[1], *t.c[2], px, py) && left_of(*t.c[2], *t.c[0], px, py);
}

// Bit for bit the same point: a walk to where it starts ends on the face that holds its start.
inline bool same_point(glm::vec2 a, glm::vec2 b) {
    // Equal values with different bits, such as 0 and -0, merely fall back to the ordinary holds
    // test.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The edge through which the walk from the previous point leaves the face, or none.
std::optional<int> crossing_edge(const Tri2& t, glm::vec2 from, glm::vec2 to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    float s[3];
    // The sign tells on which side of the path a corner lies. The exit edge goes from a positive
    // to a negative corner, the entry edge the other way. For corners (0,0), (4,0), (0,4) and a
    // path from (1,1) to (5,1) the values are 4, 4 and -12, so the path leaves by edge 1. A path
    // exactly through a corner may match no edge, and the walk then gives up.
    for (int i = 0; i < 3; ++i) s[i] = (t.c[i]->x - from.x) * dy - (t.c[i]->y - from.y) * dx;
    if (s[0] > 0 && s[1] < 0) return 0;
    if (s[1] > 0 && s[2] < 0) return 1;
    if (s[0] < 0 && s[2] > 0) return 2;
    return std::nullopt;
}

// Limits the walk, so links that form a ring cannot loop forever. Running out yields none, and
// settle_contact then searches in full.
constexpr int kWalkFaces = 24;

std::optional<Hit> first_cut_floor_with_footing(const Ground& g, float x, float y) {
    std::optional<Hit> out;
    visit_cut_floors(g, x, y, [&](const Hit& hit, float) {
        // Takes the first floor that is flat enough, in the order of the cuts and their faces,
        // whatever its height.
        if (hit.normal.z > kSteepNormalZ) {
            out = hit;
            return false;
        }
        return true;
    });
    return out;
}

std::optional<Hit> walk_solid(const Ground& g, std::size_t s, std::size_t f, glm::vec2 from, glm::vec2 to) {
    // The indices come from an earlier hit, and the solid may since have been removed, hidden or
    // changed, so they are checked again before use.
    if (s >= g.standing.size()) return std::nullopt;
    const Solid& solid = g.standing[s];
    if (!solid.ground || !solid.present || f >= solid.faces.size()) return std::nullopt;
    // Has to come before the corners are read, both by the tests below and for the final height.
    place_all_corners(solid);
    auto tri = [&](std::size_t i) { return Tri2{{&solid.faces[i].a, &solid.faces[i].b, &solid.faces[i].c}}; };
    // If the solid has moved so that the start no longer lies on its old face, the links cannot be
    // followed and the walk ends.
    if (!holds(tri(f), from.x, from.y)) return std::nullopt;
    const bool still = same_point(from, to);
    for (int visited = 0; visited < kWalkFaces; ++visited) {
        const SolidFace& face = solid.faces[f];
        // Tested on each face the walk enters, not just the last, so a steep face in between stops
        // it.
        if (!(face.normal.z > kSteepNormalZ)) return std::nullopt;
        const Tri2 t = tri(f);
        if (still || holds(t, to.x, to.y)) {
            const glm::vec3 n = face.normal;
            if (!(std::fabs(n.z) >= 1e-6f)) return std::nullopt;
            Hit hit;
            hit.solid = std::pair{s, f};
            hit.point = glm::vec3(to.x, to.y, face.a.z - (n.x * (to.x - face.a.x) + n.y * (to.y - face.a.y)) / n.z);
            hit.normal = n;
            return hit;
        }
        const auto edge = crossing_edge(t, from, to);
        if (!edge) return std::nullopt;
        // Link i belongs to the edge from corner i to the next, the same numbering that
        // crossing_edge returns.
        const std::uint32_t next = face.links[*edge];
        if (next == kNoFaceLink || next >= solid.faces.size()) return std::nullopt;
        f = next;
    }
    return std::nullopt;
}

std::optional<Hit> walk_terrain(const Ground& g, std::size_t t, glm::vec2 from, glm::vec2 to) {
    const auto& land = g.landscape;
    // False when the triangle or one of its corners lies beyond the landscape.
    auto tri = [&](std::size_t i, Tri2& out) {
        if (i >= land.triangles.size()) return false;
        const auto& corners = land.triangles[i].corners;
        const auto n = land.positions.size();
        if (corners[0] >= n || corners[1] >= n || corners[2] >= n) return false;
        out = Tri2{{&land.positions[corners[0]], &land.positions[corners[1]], &land.positions[corners[2]]}};
        return true;
    };
    Tri2 current;
    if (!tri(t, current) || !holds(current, from.x, from.y)) return std::nullopt;
    const bool still = same_point(from, to);
    for (int visited = 0; visited < kWalkFaces; ++visited) {
        // The first triangle was already loaded above; the later ones come from links and are
        // checked for range here.
        if (visited > 0 && !tri(t, current)) return std::nullopt;
        const LandTriangle& face = land.triangles[t];
        if (!(face.normal.z > kSteepNormalZ)) return std::nullopt;
        if (still || holds(current, to.x, to.y)) {
            // An end inside a cut has no terrain under it, so the walk moves on to the cut's
            // floor, or ends with none if no floor there is flat enough.
            if (in_some_cut(g, to)) return first_cut_floor_with_footing(g, to.x, to.y);
            const auto h = plane_height(face, *current.c[0], to.x, to.y);
            if (!h) return std::nullopt;
            return terrain_hit(t, face, to.x, to.y, *h);
        }
        const auto edge = crossing_edge(current, from, to);
        if (!edge) return std::nullopt;
        const std::uint16_t next = face.links[*edge];
        // The end marker has to be tested before the value is used as a triangle index.
        if (next == formats::kNoLink) return std::nullopt;
        t = next;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Hit> walk_contact(const Ground& g, const Hit& last, glm::vec3 point) {
    const glm::vec2 from(last.point.x, last.point.y), to(point.x, point.y);
    // The kind of the last hit picks the walk: a solid face, a terrain face, or neither, which is
    // how visit_cut_floors leaves its hits.
    if (last.solid) return walk_solid(g, last.solid->first, last.solid->second, from, to);
    if (last.face) return walk_terrain(g, *last.face, from, to);
    if (inside_any_cut(g, to)) return first_cut_floor_with_footing(g, to.x, to.y);
    std::optional<Hit> out;
    // Coming from a cut floor to a point outside the cuts, there are no links to follow. The first
    // triangle there that is flat enough is taken, with no limit on the change in height.
    visit_terrain(g, cell_list(g.land_cells, cell_at(g, to)), to.x, to.y,
                  [&](std::size_t i, const LandTriangle& t, const auto& c, const Weights&) {
                      if (!(t.normal.z > kSteepNormalZ)) return true;
                      const auto h = plane_height(t, c[0], to.x, to.y);
                      if (!h) return true;
                      out = terrain_hit(i, t, to.x, to.y, *h);
                      return false;
                  });
    return out;
}

// Only a hint to the processor, with no effect on results. The range checks are still needed,
// because a hit may be older than the data it refers to.
void prefetch_walk(const Ground& g, const Hit& last) {
    if (last.solid) {
        const auto [s, f] = *last.solid;
        if (s < g.standing.size() && f < g.standing[s].faces.size()) __builtin_prefetch(&g.standing[s].faces[f]);
        return;
    }
    const auto& land = g.landscape;
    if (!last.face || *last.face >= land.triangles.size()) return;
    for (const std::uint16_t c : land.triangles[*last.face].corners)
        if (c < land.positions.size()) __builtin_prefetch(&land.positions[c]);
}

std::optional<float> water_height_at(const Ground& g, float x, float y, float reference) {
    std::optional<float> best;
    float best_distance = 0;
    visit_terrain(g, cell_list(g.water_cells, cell_at(g, glm::vec2(x, y))), x, y,
                  [&](std::size_t, const LandTriangle&, const auto& c, const Weights& k) {
                      const float h = interpolate(k, c[0], c[1], c[2]);
                      const float distance = std::fabs(h - reference);
                      // The level nearest to the reference wins, whether above or below it: with
                      // levels 3 and 8 and reference 6 the answer is 8. Cuts are not consulted, so
                      // water is found inside them as well.
                      if (!best || total_less(distance, best_distance)) {
                          best = h;
                          best_distance = distance;
                      }
                      return true;
                  });
    return best;
}

std::optional<float> ground_levels_at(const Ground& g, float x, float y) {
    // Candidates are measured from the lowest point of the landscape, so the result is the level
    // nearest to it rather than the highest.
    const float reference = g.bounds_min.z;
    std::optional<float> best;
    float best_sq = 0;
    auto offer = [&](float h) {
        const float d = h - reference;
        if (!best || d * d < best_sq) {
            best = h;
            best_sq = d * d;
        }
    };
    const glm::vec2 p(x, y);
    if (!inside_any_cut(g, p)) {
        const auto cell = cell_at(g, p);
        // The candidate of lowest triangle index over both lists that the filter keeps.
        auto lowest = [&](std::uint32_t left_out) {
            std::optional<std::pair<std::size_t, float>> found;
            // Each list ascends on its own, but the lowest index may be in either, so both are
            // read to the end.
            for (const auto* list : {cell_list(g.land_cells, cell), cell_list(g.water_cells, cell)}) {
                visit_terrain(g, list, x, y, [&](std::size_t i, const LandTriangle& t, const auto& c, const Weights& k) {
                    if (t.flags & left_out) return true;
                    if (!found || i < found->first) found = std::pair{i, interpolate(k, c[0], c[1], c[2])};
                    return true;
                });
            }
            return found;
        };
        // Terrain gives at most two candidates: the first face that is not water and the first
        // without a kNoFootingFace flag. They can be the same face, which changes nothing.
        if (const auto land = lowest(formats::kWaterFace)) offer(land->second);
        if (const auto footing = lowest(kNoFootingFace)) offer(footing->second);
    }
    visit_cut_floors(g, x, y, [&](const Hit&, float h) {
        offer(h);
        return true;
    });
    visit_placed(g.solid_index, g.standing.size(), p, [&](std::size_t s) {
        const Solid& solid = g.standing[s];
        // The `ground` flag is not asked here, unlike in visit_solid_faces, so present solids that
        // do not serve as ground still add levels.
        if (!solid.present) return true;
        if (!within_reach(solid.centre, x, y, solid.radius + 0.5f)) return true;
        const glm::vec3 at(x, y, reference);
        // Looks both up and down from the reference, with both masks zero, so a solid can offer
        // two heights.
        if (const auto f = solid_face_under(solid, at, true, 0, 0)) offer(f->height);
        if (const auto f = solid_face_under(solid, at, false, 0, 0)) offer(f->height);
        return true;
    });
    return best;
}

std::optional<float> foot_height(const Ground& g, float x, float y) {
    std::optional<float> best;
    auto offer = [&](float h) {
        // A NaN taken as the first height would stay, because no later height compares greater
        // than it.
        if (std::isnan(h)) return;
        if (!best || h > *best) best = h;
    };
    const glm::vec2 p(x, y);
    if (!inside_any_cut(g, p)) {
        const auto cell = cell_at(g, p);
        for (const auto* list : {cell_list(g.land_cells, cell), cell_list(g.water_cells, cell)}) {
            visit_terrain(g, list, x, y, [&](std::size_t, const LandTriangle& t, const auto& c, const Weights& k) {
                // Land and water faces both count unless flagged. Solids are not looked at in this
                // query.
                if (!(t.flags & kNoFootingFace)) offer(interpolate(k, c[0], c[1], c[2]));
                return true;
            });
        }
    }
    visit_cut_floors(g, x, y, [&](const Hit&, float h) {
        offer(h);
        return true;
    });
    return best;
}

namespace {

// A plane crossing from the front: the end strictly behind the plane, the start on or before it.
std::optional<glm::vec3> front_crossing(glm::vec3 n, glm::vec3 p0, glm::vec3 start, glm::vec3 end) {
    const float np = glm::dot(n, p0);
    const float toward = glm::dot(n, end - start);
    const float ahead = glm::dot(n, start) - np;
    // Each condition is negated so that NaN means no crossing. Together they keep t at or above 0
    // and place the end beyond the plane.
    if (!(np > glm::dot(n, end)) || !(toward < 0) || !(ahead >= 0)) return std::nullopt;
    // For the plane z = 2 facing up and a segment from z = 5 to z = 1, ahead is 3 and toward is
    // -4, so t = 0.75 and the crossing is at z = 2.
    const float t = ahead / -toward;
    return start + t * (end - start);
}

float distance_sq(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return glm::dot(d, d);
}

void offer_cut_faces(const Cut& cut, glm::vec3 start, glm::vec3 end, std::optional<GroundRayHit>& best) {
    for (const auto& f : cut.faces) {
        const glm::vec3 n = face_normal(f);
        const auto x = front_crossing(n, f[0], start, end);
        if (!x || !inside_triangle(*x, f[0], f[1], f[2], n)) continue;
        const float d = distance_sq(*x, start);
        // At equal distance the earlier face stays, which is why cuts_along returns its entries in
        // ascending order. The empty face marks the hit as one on a cut.
        if (!best || d < best->distance_sq) best = GroundRayHit{std::nullopt, *x, d, n};
    }
}

// The cuts filed in the cells that the segment's x-y path crosses, ascending; none when scanning
// them all costs less or the segment is too long or not finite for the index's margins.
std::optional<std::vector<std::uint32_t>> cuts_along(const Ground& g, glm::vec3 start, glm::vec3 end) {
    const PlacedIndex& ix = g.cut_index;
    if (!usable(ix, g.cuts.size())) return std::nullopt;
    const float m = std::max({std::fabs(start.x), std::fabs(start.y), std::fabs(end.x), std::fabs(end.y)});
    if (!(m < 1e7f)) return std::nullopt;
    // Covers the rounding of the crossing point, whose error grows with the coordinates.
    const float pad = 2 * margin_for(m);
    const float dx = end.x - start.x, dy = end.y - start.y;
    const std::uint32_t r0 = index_cell(ix, std::min(start.y, end.y) - pad, 1);
    const std::uint32_t r1 = index_cell(ix, std::max(start.y, end.y) + pad, 1);
    // Once the cells to read outnumber half the cuts, the plain scan is used. With 10 cuts up to 5
    // cells are read; with a single cut the budget is 0 and the scan always runs.
    const std::size_t budget = g.cuts.size() / 2;
    std::size_t visited = 0;
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = r0; r <= r1; ++r) {
        // The part of the segment within the row (rows at the border reach on to infinity).
        const float y0 = r == 0 ? -INFINITY : ix.origin.y + static_cast<float>(r) * ix.cell.y - pad;
        const float y1 = r + 1 == ix.rows ? INFINITY : ix.origin.y + static_cast<float>(r + 1) * ix.cell.y + pad;
        float x0 = std::min(start.x, end.x), x1 = std::max(start.x, end.x);
        // Cuts the segment to the row's band; infinite bounds of the border rows clamp to t = 0 or
        // 1. A segment along x has no such parameter and keeps its full x range.
        if (dy != 0) {
            float t0 = std::clamp((y0 - start.y) / dy, 0.0f, 1.0f), t1 = std::clamp((y1 - start.y) / dy, 0.0f, 1.0f);
            if (t0 > t1) std::swap(t0, t1);
            x0 = std::min(start.x + t0 * dx, start.x + t1 * dx);
            x1 = std::max(start.x + t0 * dx, start.x + t1 * dx);
        }
        const std::uint32_t c0 = index_cell(ix, x0 - pad, 0), c1 = index_cell(ix, x1 + pad, 0);
        visited += c1 - c0 + 1;
        if (visited > budget) return std::nullopt;
        for (std::uint32_t c = c0; c <= c1; ++c) {
            const auto& list = ix.cells[std::size_t{r} * ix.columns + c];
            out.insert(out.end(), list.begin(), list.end());
        }
    }
    // Wide cuts are in no cell and have to be added for every segment.
    out.insert(out.end(), ix.wide.begin(), ix.wide.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::optional<GroundRayHit> ray_hit_ground_cuts(const Ground& g, glm::vec3 start, glm::vec3 end) {
    const auto near = cuts_along(g, start, end);
    // None means the index was not used and the cuts must be scanned; an empty list means the path
    // meets no cut, and the answer is none.
    if (!near) return ray_hit_cuts(g.cuts, start, end);
    std::optional<GroundRayHit> best;
    for (const std::uint32_t i : *near) offer_cut_faces(g.cuts[i], start, end, best);
    return best;
}

}  // namespace

std::optional<GroundRayHit> ray_hit_cuts(const std::vector<Cut>& cuts, glm::vec3 start, glm::vec3 end) {
    std::optional<GroundRayHit> best;
    for (const Cut& cut : cuts) offer_cut_faces(cut, start, end, best);
    return best;
}

std::optional<GroundRayHit> walk_ray(const Ground& g, glm::vec3 start, glm::vec3 end, bool with_water) {
    const auto& land = g.landscape;
    const float dx = end.x - start.x, dy = end.y - start.y;
    // Cells are entered in the order the segment crosses them; cells outside the grid are passed.
    // The walk is clipped to the grid so that a segment to a far point costs no more than one
    // that ends at the border.
    const float gx0 = g.origin.x, gy0 = g.origin.y;
    const float gx1 = gx0 + static_cast<float>(g.columns) * g.cell_size.x;
    const float gy1 = gy0 + static_cast<float>(g.rows) * g.cell_size.y;
    float t0 = 0, t1 = 1;
    // Narrows [t0, t1] to the part between lo and hi. With a grid from 0 to 100 and x running from
    // -50 to 150, t runs from 0.25 to 0.75. A segment parallel to the axis passes only if it
    // starts within the range.
    auto clip = [&](float d, float s, float lo, float hi) {
        if (d == 0) return s >= lo && s <= hi;
        float a = (lo - s) / d, b = (hi - s) / d;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        return t0 <= t1;
    };
    std::optional<GroundRayHit> terrain;
    if (clip(dx, start.x, gx0, gx1) && clip(dy, start.y, gy0, gy1)) {
        // The clipped ends only choose the cells. The face tests below use the full start and end,
        // so clipping does not shift the hit points.
        const glm::vec3 from = start + t0 * (end - start);
        const glm::vec3 to = start + t1 * (end - start);
        auto cell_of = [&](glm::vec3 p, int axis) { return std::floor((p[axis] - g.origin[axis]) / g.cell_size[axis]); };
        float cx = cell_of(from, 0), cy = cell_of(from, 1);
        const float ex = cell_of(to, 0), ey = cell_of(to, 1);
        // One cell plus one per border crossed: from cell (2,3) to (5,4) that is 3 + 1 + 1 = 5.
        const float span = std::fabs(ex - cx) + std::fabs(ey - cy) + 1.0f;
        // A walk that stays in a grid of columns x rows cells meets at most columns + rows of them.
        const std::uint64_t n = std::min<std::uint64_t>(platform::saturate_cast<std::uint64_t>(span),
                                                         g.columns + g.rows + 2);
        float tx = INFINITY, ty = INFINITY;
        // The parameter at which the path reaches its next column border, measured from the
        // original start, so tx and ty can be compared directly. An axis without movement keeps
        // infinity and is never stepped before the other.
        if (dx > 0) tx = ((cx + 1) * g.cell_size.x + g.origin.x - start.x) / dx;
        else if (dx < 0 || std::isnan(dx)) tx = (cx * g.cell_size.x + g.origin.x - start.x) / dx;
        if (dy > 0) ty = ((cy + 1) * g.cell_size.y + g.origin.y - start.y) / dy;
        else if (dy < 0 || std::isnan(dy)) ty = (cy * g.cell_size.y + g.origin.y - start.y) / dy;
        const float stepx = dx > 0 ? 1.0f : -1.0f, stepy = dy > 0 ? 1.0f : -1.0f;
        const float incx = g.cell_size.x / std::fabs(dx), incy = g.cell_size.y / std::fabs(dy);
        for (std::uint64_t i = 0; i < n && !terrain; ++i) {
            // Rounding at the border can put the walk just outside the grid; such a cell is passed
            // without reading a list.
            if (cx >= 0 && cx < static_cast<float>(g.columns) && cy >= 0 && cy < static_cast<float>(g.rows)) {
                const std::size_t cell = static_cast<std::size_t>(cy) * g.columns + static_cast<std::size_t>(cx);
                for (const auto* list : {cell_list(g.land_cells, cell), with_water ? cell_list(g.water_cells, cell) : nullptr}) {
                    if (!list) continue;
                    for (std::uint32_t index : *list) {
                        if (index >= land.triangles.size()) continue;
                        const LandTriangle& t = land.triangles[index];
                        const auto c = corners_of(land, t);
                        if (!c) continue;
                        const auto x = front_crossing(t.normal, (*c)[0], start, end);
                        if (!x || !inside_triangle(*x, (*c)[0], (*c)[1], (*c)[2], t.normal)) continue;
                        // Terrain inside a cut does not stop the ray, which can go on to the cut's
                        // floor.
                        if (inside_any_cut(g, glm::vec2(x->x, x->y))) continue;
                        const float d = distance_sq(*x, start);
                        if (!terrain || d < terrain->distance_sq) terrain = GroundRayHit{index, *x, d, t.normal};
                    }
                }
            }
            // Steps over whichever border comes first; on a tie the row advances.
            if (ty > tx) {
                tx += incx;
                cx += stepx;
            } else {
                ty += incy;
                cy += stepy;
            }
        }
    }
    const auto cut = ray_hit_ground_cuts(g, start, end);
    // At equal distance the terrain hit is kept. When neither was hit, the empty cut result is
    // what comes back.
    if (terrain && (!cut || !(cut->distance_sq < terrain->distance_sq))) return terrain;
    return cut;
}

std::optional<GroundRayHit> ray_hit_ground(const Ground& g, glm::vec3 start, glm::vec3 end) {
    return walk_ray(g, start, end, true);
}

// Passes through water faces, whereas ray_hit_ground stops at them; cut floors stop both.
std::optional<GroundRayHit> ray_hit_land(const Ground& g, glm::vec3 start, glm::vec3 end) {
    return walk_ray(g, start, end, false);
}

std::vector<std::size_t> ground_faces_in_rect(const Ground& g, glm::vec2 lower, glm::vec2 upper) {
    auto to_cell = [&](float v, int axis, std::size_t count) -> std::size_t {
        const float f = std::floor((v - g.origin[axis]) / g.cell_size[axis]);
        if (!(f > 0)) return 0;
        // Clamped like the filing, so faces listed in border cells are found. A rectangle wholly
        // off the grid therefore returns the faces of the nearest border cells, and callers must
        // test the faces themselves if they need an exact overlap.
        return std::min<std::size_t>(platform::saturate_cast<std::uint64_t>(f), count - 1);
    };
    const std::size_t c0 = to_cell(lower.x, 0, g.columns), c1 = to_cell(upper.x, 0, g.columns);
    const std::size_t r0 = to_cell(lower.y, 1, g.rows), r1 = to_cell(upper.y, 1, g.rows);
    std::vector<std::size_t> out;
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c)
            if (const auto* list = cell_list(g.land_cells, r * g.columns + c)) out.insert(out.end(), list->begin(), list->end());
    // A face is listed in each cell its bounds touch, so repeats are removed; the result is
    // ascending and holds no water faces.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace halvore::sim
