#pragma once
// The triangles by the places of their corners, so that a walk step along an outline edge meets
// only those with a corner at its point and not every triangle of the near areals.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/navigation.hpp"

namespace halvore::sim {

// The corner of the triangle at c, or -1. The box test is looser than the distance and spares the
// square root almost everywhere.
int corner_at(const std::array<glm::vec3, 3>& corners, glm::vec2 c);

// glm::length(v) < r for r > 0, mostly without the square root: the rounded length is never below
// either coordinate's size, as the rounded square of a float has that float as its rounded root.
inline bool shorter_than(glm::vec2 v, float r) {
    return std::abs(v.x) < r && std::abs(v.y) < r && glm::length(v) < r;
}

// An areal is filed the first time a walk step looks into it, so a cut costs what it touches, not
// what the map holds. A triangle that has moved away fails corner_at when it is met, and a lookup
// unlinks the entries of the cells its corners have left.
class CornerIndex {
public:
    explicit CornerIndex(const Navigation& nav);
    // False once a filed areal's list named a triangle of another areal, or one triangle twice:
    // then the walk reads the lists instead.
    bool usable() const { return usable_; }
    void file_areal(const Navigation& nav, std::uint16_t a);
    // After a split or an inserted point: the new triangles are listed at the ends of their areals'
    // lists; `rewritten` lists every rewrite so far, and those since the last call changed corners.
    void sync(const Navigation& nav, std::span<const std::uint32_t> rewritten);
    // Split triangle t at edge k by x into t and `fresh` (split_triangle_edge's halves), as the
    // last rewrite and the last triangle: when the index had caught up just before, it catches
    // up with the split from what it knew of t; else the next sync does.
    void split(const Navigation& nav, std::uint32_t t, int k, std::uint32_t fresh, glm::vec2 x,
               std::span<const std::uint32_t> rewritten);
    // The triangles of the near areals with a corner at c, in the order their lists give them;
    // valid until the next call.
    const std::vector<std::uint32_t>& at_corner(const Navigation& nav, glm::vec2 c,
                                                const std::vector<std::uint16_t>& areals);

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Filed {
        std::uint32_t position = kNone;  // its place in its areal's list
        bool present = false;
        std::uint8_t finite = 0;  // bit k: corner k was finite, and cells[k] is its cell
        std::array<std::uint32_t, 3> cells{};  // by corner: the cells it was last put in
    };
    Filed& entry(std::uint32_t t);
    bool filed_areal(const Navigation& nav, std::uint32_t t) const;
    std::uint8_t corner_cells(const std::array<glm::vec3, 3>& corners, std::array<std::uint32_t, 3>& cells);
    void put(std::uint32_t t, Filed& entry, const std::array<std::uint32_t, 3>& cells, std::uint8_t finite);
    void index_corners(const Navigation& nav, std::uint32_t t, Filed& entry);
    // Cells are numbered as they are first met, through an open-addressed table from a cell's key;
    // each cell's list is its last entry, each entry naming the one put in before it.
    std::uint32_t cell(std::uint64_t key);
    std::uint32_t find_cell(std::uint64_t key) const;
    void grow();

    bool usable_ = true;
    std::vector<std::uint8_t> areal_filed_;
    std::vector<Filed> filed_;  // by triangle
    // A slot's key beside its cell: a probe reads one place, not two.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t cell = kNone;  // kNone marks a free slot
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> heads_;  // by cell
    // The cell last asked for: both halves of a shared split, and the walk's next step, ask for
    // the same one.
    std::uint64_t last_key_ = 0;
    std::uint32_t last_cell_ = kNone;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries_;  // (triangle, the cell's previous entry)
    std::size_t seen_ = 0;  // triangles that existed when the index last caught up
    std::size_t rewritten_seen_ = 0;
    std::vector<std::uint16_t> ranked_;  // the areals at_corner last ranked
    std::vector<std::uint32_t> rank_;  // by areal: its place among them, or kNone
    std::vector<std::pair<std::uint64_t, std::uint32_t>> found_;
    std::vector<std::uint32_t> out_;
};

}  // namespace halvore::sim
