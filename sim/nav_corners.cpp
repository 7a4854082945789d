#include "sim/nav_corners.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace halvore::sim {

namespace {

// Cells of 1/16 m: a point's box of 0.004 mostly lies in one, and dense corners share few. Monotone in v, so a box around a point covers every corner inside it; far
// coordinates share the outermost cells, and keys that collide only add candidates.
std::int64_t corner_cell(float v) {
    // Scaling by 16 is exact in single precision short of overflow, which the clamp meets.
    const float scaled = std::min(std::max(v * 16.0f, -1e15f), 1e15f);
    const auto cell = static_cast<std::int64_t>(scaled);  // toward zero, then down
    return static_cast<float>(cell) > scaled ? cell - 1 : cell;
}

std::uint64_t corner_key(std::int64_t x, std::int64_t y) {
    return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(y);
}

// The keys' low bits come mostly from y: mixed before they pick a slot.
std::uint64_t slot_hash(std::uint64_t key) {
    key ^= key >> 30;
    key *= 0xBF58476D1CE4E5B9u;
    key ^= key >> 27;
    key *= 0x94D049BB133111EBu;
    return key ^ (key >> 31);
}

}  // namespace

int corner_at(const std::array<glm::vec3, 3>& corners, glm::vec2 c) {
    for (int k = 0; k < 3; ++k) {
        const glm::vec2 q(corners[static_cast<std::size_t>(k)]);
        if (std::abs(q.x - c.x) < 0.001f && std::abs(q.y - c.y) < 0.001f && glm::length(q - c) < 0.0001f) return k;
    }
    return -1;
}

CornerIndex::CornerIndex(const Navigation& nav)
    : areal_filed_(nav.areal_triangles.size(), 0), seen_(nav.triangles.size()) {
    slots_.assign(1024, Slot{});
}

CornerIndex::Filed& CornerIndex::entry(std::uint32_t t) {
    // Grown as far as t only: room not reached yet is never touched.
    if (t >= filed_.size()) filed_.resize(std::size_t{t} + 1);
    Filed& e = filed_[t];
    e.present = true;
    return e;
}

bool CornerIndex::filed_areal(const Navigation& nav, std::uint32_t t) const {
    const std::uint32_t a = nav.triangles[t].areal;
    return a < areal_filed_.size() && areal_filed_[a];
}

void CornerIndex::grow() {
    std::vector<Slot> slots(slots_.size() * 2, Slot{});
    const std::size_t mask = slots.size() - 1;
    for (const Slot& old : slots_) {
        if (old.cell == kNone) continue;
        std::size_t s = slot_hash(old.key) & mask;
        while (slots[s].cell != kNone) s = (s + 1) & mask;
        slots[s] = old;
    }
    slots_ = std::move(slots);
}

std::uint32_t CornerIndex::cell(std::uint64_t key) {
    if (last_cell_ != kNone && last_key_ == key) return last_cell_;
    if (2 * (heads_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = slot_hash(key) & mask;
    while (slots_[s].cell != kNone && slots_[s].key != key) s = (s + 1) & mask;
    if (slots_[s].cell == kNone) {
        slots_[s] = {key, static_cast<std::uint32_t>(heads_.size())};
        heads_.push_back(kNone);
    }
    last_key_ = key;
    last_cell_ = slots_[s].cell;
    return last_cell_;
}

std::uint32_t CornerIndex::find_cell(std::uint64_t key) const {
    if (last_cell_ != kNone && last_key_ == key) return last_cell_;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = slot_hash(key) & mask; slots_[s].cell != kNone; s = (s + 1) & mask)
        if (slots_[s].key == key) return slots_[s].cell;
    return kNone;
}

// The cell of each finite corner, and which corners were finite.
std::uint8_t CornerIndex::corner_cells(const std::array<glm::vec3, 3>& corners, std::array<std::uint32_t, 3>& cells) {
    std::uint8_t finite = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const glm::vec3& q = corners[k];
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) continue;
        cells[k] = cell(corner_key(corner_cell(q.x), corner_cell(q.y)));
        finite |= static_cast<std::uint8_t>(1u << k);
    }
    return finite;
}

// Puts the triangle in the cells of its corners that it was not last put in.
void CornerIndex::put(std::uint32_t t, Filed& e, const std::array<std::uint32_t, 3>& cells, std::uint8_t finite) {
    const auto held = [](const std::array<std::uint32_t, 3>& list, std::uint8_t mask, std::size_t n,
                         std::uint32_t key) {
        for (std::size_t k = 0; k < n; ++k)
            if ((mask >> k & 1u) && list[k] == key) return true;
        return false;
    };
    for (std::size_t k = 0; k < 3; ++k) {
        if (!(finite >> k & 1u)) continue;
        const std::uint32_t key = cells[k];
        if (held(cells, finite, k, key) || held(e.cells, e.finite, 3, key)) continue;
        std::uint32_t& h = heads_[key];
        entries_.emplace_back(t, h);
        h = static_cast<std::uint32_t>(entries_.size() - 1);
    }
    e.cells = cells;
    e.finite = finite;
}

void CornerIndex::index_corners(const Navigation& nav, std::uint32_t t, Filed& e) {
    std::array<std::uint32_t, 3> cells{};
    const std::uint8_t finite = corner_cells(nav.triangles[t].corners, cells);
    put(t, e, cells, finite);
}

void CornerIndex::split(const Navigation& nav, std::uint32_t t, int k, std::uint32_t fresh, glm::vec2 x,
                        std::span<const std::uint32_t> rewritten) {
    // Only right after a catch-up: then the split's rewrite of t is the last one and `fresh` the
    // last triangle, and the index is caught up again at once.
    if (!usable_ || seen_ != fresh || fresh + std::size_t{1} != nav.triangles.size() ||
        rewritten_seen_ + 1 != rewritten.size() || rewritten.back() != t)
        return;
    seen_ = nav.triangles.size();
    rewritten_seen_ = rewritten.size();
    if (!filed_areal(nav, fresh)) return;
    Filed& made = entry(fresh);
    const auto& list = nav.areal_triangles[nav.triangles[fresh].areal];
    for (std::size_t p = list.size(); p-- > 0;)
        if (list[p] == fresh) {
            made.position = static_cast<std::uint32_t>(p);
            break;
        }
    Filed& was = filed_[t];
    if (!was.present || !filed_areal(nav, t)) {
        index_corners(nav, fresh, made);
        return;
    }
    // t's corners a, b, z from k on became a, x, z, and the fresh triangle's x, b, z: their cells
    // carry over, and only x's is worked out. t is new only in x's cell, unless it was there.
    const auto a = static_cast<std::size_t>(k), b = (a + 1) % 3, z = (a + 2) % 3;
    const bool x_finite = std::isfinite(x.x) && std::isfinite(x.y);
    const std::uint32_t xc = x_finite ? cell(corner_key(corner_cell(x.x), corner_cell(x.y))) : 0;
    const std::array<std::uint32_t, 3> old_cells = was.cells;
    const std::uint8_t old_finite = was.finite;
    const auto bit = [&](std::size_t i) { return static_cast<unsigned>(old_finite >> i & 1u); };
    const auto had = [&](std::uint32_t key) {
        return ((old_finite & 1u) && old_cells[0] == key) || ((old_finite & 2u) && old_cells[1] == key) ||
               ((old_finite & 4u) && old_cells[2] == key);
    };
    const auto file_in = [&](std::uint32_t key, std::uint32_t triangle) {
        std::uint32_t& h = heads_[key];
        entries_.emplace_back(triangle, h);
        h = static_cast<std::uint32_t>(entries_.size() - 1);
    };
    if (x_finite) {
        std::uint32_t& h = heads_[xc];
        entries_.emplace_back(fresh, h);
        if (!had(xc)) entries_.emplace_back(t, static_cast<std::uint32_t>(entries_.size() - 1));
        h = static_cast<std::uint32_t>(entries_.size() - 1);
    }
    const bool b_in = bit(b) && !(x_finite && old_cells[b] == xc);
    if (b_in) file_in(old_cells[b], fresh);
    if (bit(z) && !(x_finite && old_cells[z] == xc) && !(b_in && old_cells[z] == old_cells[b]))
        file_in(old_cells[z], fresh);
    const unsigned xf = x_finite ? 1u : 0u;
    made.cells = {xc, old_cells[b], old_cells[z]};
    made.finite = static_cast<std::uint8_t>(xf | bit(b) << 1 | bit(z) << 2);
    Filed& kept = filed_[t];
    kept.cells = {old_cells[a], xc, old_cells[z]};
    kept.finite = static_cast<std::uint8_t>(bit(a) | xf << 1 | bit(z) << 2);
}

void CornerIndex::file_areal(const Navigation& nav, std::uint16_t a) {
    if (!usable_ || a >= areal_filed_.size() || areal_filed_[a]) return;
    areal_filed_[a] = 1;
    const auto& list = nav.areal_triangles[a];
    for (std::size_t p = 0; p < list.size(); ++p) {
        const std::uint32_t t = list[p];
        if (t >= nav.triangles.size() || nav.triangles[t].areal != a) {
            usable_ = false;
            return;
        }
        Filed& e = entry(t);
        if (e.position != kNone) {
            usable_ = false;
            return;
        }
        e.position = static_cast<std::uint32_t>(p);
        index_corners(nav, t, e);
    }
}

void CornerIndex::sync(const Navigation& nav, std::span<const std::uint32_t> rewritten) {
    if (!usable_) return;
    for (auto t = static_cast<std::uint32_t>(seen_); t < nav.triangles.size(); ++t) {
        const NavTriangle& tri = nav.triangles[t];
        if (filed_areal(nav, t)) {
            Filed& e = entry(t);
            const auto& list = nav.areal_triangles[tri.areal];
            for (std::size_t p = list.size(); p-- > 0;)
                if (list[p] == t) {
                    e.position = static_cast<std::uint32_t>(p);
                    break;
                }
            index_corners(nav, t, e);
        }
    }
    seen_ = nav.triangles.size();
    for (std::size_t i = std::min(rewritten_seen_, rewritten.size()); i < rewritten.size(); ++i)
        if (const std::uint32_t t = rewritten[i];
            t < nav.triangles.size() && t < filed_.size() && filed_[t].present && filed_areal(nav, t))
            index_corners(nav, t, filed_[t]);
    rewritten_seen_ = rewritten.size();
}

const std::vector<std::uint32_t>& CornerIndex::at_corner(const Navigation& nav, glm::vec2 c,
                                                         const std::vector<std::uint16_t>& areals) {
    found_.clear();
    out_.clear();
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return out_;
    // Each areal's first place in the list, kept while the walk stays among the same areals.
    if (areals != ranked_) {
        for (const std::uint16_t a : ranked_) rank_[a] = kNone;
        ranked_ = areals;
        for (std::uint32_t i = 0; i < ranked_.size(); ++i) {
            const std::uint16_t a = ranked_[i];
            if (a >= rank_.size()) rank_.resize(a + 1u, kNone);
            if (rank_[a] == kNone) rank_[a] = i;
        }
    }
    const std::int64_t x0 = corner_cell(c.x - 0.002f), x1 = corner_cell(c.x + 0.002f);
    const std::int64_t y0 = corner_cell(c.y - 0.002f), y1 = corner_cell(c.y + 0.002f);
    // The index is caught up here, so an entry of a cell that its triangle's corners have left
    // stays stale and is unlinked.
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y) {
            const std::uint32_t at = find_cell(corner_key(x, y));
            if (at == kNone) continue;
            std::uint32_t* link = &heads_[at];
            for (std::uint32_t i = *link; i != kNone; i = entries_[i].second) {
                const std::uint32_t t = entries_[i].first;
                const Filed& e = filed_[t];
                if (!((e.finite & 1u) && e.cells[0] == at) && !((e.finite & 2u) && e.cells[1] == at) &&
                    !((e.finite & 4u) && e.cells[2] == at)) {
                    *link = entries_[i].second;
                    continue;
                }
                link = &entries_[i].second;
                if (e.position == kNone) continue;
                const NavTriangle& tri = nav.triangles[t];
                const std::uint32_t rank = tri.areal < rank_.size() ? rank_[tri.areal] : kNone;
                if (rank == kNone || corner_at(tri.corners, c) < 0) continue;
                found_.emplace_back(static_cast<std::uint64_t>(rank) << 32 | e.position, t);
            }
        }
    std::sort(found_.begin(), found_.end());
    found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
    out_.reserve(found_.size());
    for (const auto& f : found_) out_.push_back(f.second);
    return out_;
}

}  // namespace halvore::sim
