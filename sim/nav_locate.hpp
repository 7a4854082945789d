#pragma once
// Point location for cutting: which triangle a scan of the near areals' lists meets first that
// holds a point, found through a grid of the triangles' boxes instead of the whole lists.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sim/navigation.hpp"

namespace halvore::sim {

class TriangleLocator {
public:
    // Unusable when the areals' lists are not each ascending and naming each of their own
    // triangles once: then only the scan gives the scan's answer.
    explicit TriangleLocator(const Navigation& nav);
    bool usable() const { return usable_; }
    // Files the triangles appended since the last call and the ones whose corners were rewritten.
    void catch_up(const Navigation& nav, std::span<const std::uint32_t> rewritten);
    // The first triangle holding (x, y) in the order of `areals` and then of their lists; none
    // when no listed triangle holds it. Only after catch_up for every change since the last one.
    std::optional<std::uint32_t> locate(const Navigation& nav, float x, float y,
                                        const std::vector<std::uint16_t>& areals) const;

private:
    // A cell's entry: a triangle as filed in its filing numbered `filing`; later filings of the
    // same triangle leave it stale. A cell's entries are chained through one pool, newest first:
    // a vector per cell cost an allocation per filing, and the lookup takes the least key anyway.
    // Trivial, so that the pool's room is left as it is until filled.
    struct Entry {
        std::uint32_t t;
        std::uint32_t filing;
        std::uint32_t next;
    };
    static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
    struct Level {
        float size = 1;
        float inverse = 1;  // of the size: cells are found by a product
        std::int32_t side = 1;
        float last = 0;  // the last cell's number, as the lookup compares it
        std::vector<std::uint32_t> heads;  // by cell: its newest entry in the pool
    };
    std::int32_t cell_of(const Level& level, float v, float origin) const;
    void file(const Navigation& nav, std::uint32_t t);

    bool usable_ = true;
    float x0_ = 0, y0_ = 0;
    // A lookup unlinks the stale entries it passes (a triangle's filing only grows, so they stay
    // stale): the cells' chains are shortened as they are read.
    mutable std::vector<Level> levels_;
    // Filled as far as `pooled_`; the room past it, up to `room_`, is never read.
    mutable std::unique_ptr<Entry[]> pool_;
    std::size_t pooled_ = 0, room_ = 0;
    // Where each triangle was last filed: a triangle whose box still lies within those cells stays.
    struct Filed {
        std::uint32_t level = kNotFiled;
        std::int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        std::uint32_t filing = 0;
        // The box of its region as last filed, rounded outward: a point outside it is not held,
        // and the lookup tells so without reading the triangle.
        std::array<float, 4> box{};
    };
    static constexpr std::uint32_t kNotFiled = 0xFFFFFFFFu;
    static constexpr std::uint32_t kWide = 0xFFFFFFFEu;

    std::vector<Filed> filed_;
    std::vector<std::uint32_t> wide_;  // triangles whose reach no box bounds safely: always tried
    std::size_t seen_ = 0;
    std::size_t rewritten_seen_ = 0;
    std::vector<std::uint32_t> stamped_;  // by triangle: the catch-up that last filed it again
    std::uint32_t stamp_ = 0;
};

}  // namespace halvore::sim
