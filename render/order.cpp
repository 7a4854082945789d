#include "render/order.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace halvore::render {
namespace {

// Greater is farther; equal keys are equal bit patterns after the mapping.
int32_t total_key(float f) {
    int32_t bits = std::bit_cast<int32_t>(f);
    if (bits < 0) bits ^= 0x7FFFFFFF;
    return bits;
}

// Counts of placed draws per rank, summed over rank prefixes.
class Fenwick {
public:
    explicit Fenwick(size_t n) : tree_(n + 1, 0) {}  // n below 2^32
    void add(size_t rank) {
        for (size_t i = rank + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
    }
    // Placed draws of ranks below `rank`.
    size_t below(size_t rank) const {
        size_t sum = 0;
        for (size_t i = rank; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }

private:
    std::vector<uint32_t> tree_;
};

// Where the bisection inserts a draw into a list of `length` placed draws, of which the first
// `farther` are farther than it and the next `equal` as far.
int64_t insertion_place(int64_t length, int64_t farther, int64_t equal) {
    const auto is_farther = [&](int64_t at) { return at < farther; };
    const auto is_equal = [&](int64_t at) { return at >= farther && at < farther + equal; };
    if (length == 0) return 0;
    if (length == 1) return is_farther(0) ? 1 : 0;
    int64_t lo = 0, hi = length - 1;
    while (true) {
        const int64_t mid = (lo + hi) / 2;  // lo < hi here, so never negative
        if (is_equal(mid)) return mid;
        if (is_farther(mid)) lo = mid + 1;
        else hi = mid - 1;
        if (lo >= hi) return (lo == hi && is_farther(lo)) ? lo + 1 : lo;
    }
}

// Draws ordered by (key, draw), farthest first, by a radix sort on the keys: four passes of a
// byte, each stable, so that equal keys keep the draws' order. The four counts come from one
// reading of the keys, and a byte that every key shares takes no pass.
std::vector<std::pair<uint32_t, uint32_t>> by_key_farthest_first(std::span<const float> distances) {
    const size_t n = distances.size();
    // Smaller is farther: the order of the total keys, reversed, as unsigned numbers.
    std::vector<std::pair<uint32_t, uint32_t>> a(n), b(n);
    std::array<std::array<uint32_t, 256>, 4> counts{};
    for (size_t i = 0; i < n; ++i) {
        const uint32_t key = ~(static_cast<uint32_t>(total_key(distances[i])) ^ 0x80000000u);
        a[i] = {key, static_cast<uint32_t>(i)};
        for (unsigned byte = 0; byte < 4; ++byte) ++counts[byte][(key >> (8 * byte)) & 0xFF];
    }
    for (unsigned byte = 0; byte < 4; ++byte) {
        std::array<uint32_t, 256>& start = counts[byte];
        const unsigned shift = 8 * byte;
        if (n == 0 || start[(a.front().first >> shift) & 0xFF] == n) continue;
        uint32_t sum = 0;
        for (uint32_t& c : start) sum += std::exchange(c, sum);
        for (const auto& e : a) b[start[(e.first >> shift) & 0xFF]++] = e;
        a.swap(b);
    }
    return a;
}

}  // namespace

// The insertion list is never kept: each draw's place among the draws before it depends only on
// how many of them are farther and how many are as far, and every run of one distance ends in
// one block of the output, so the draw goes straight into its run's block. A draw that meets no
// equal one goes after the farther ones without the bisection, which can land nowhere else.
std::vector<size_t> sort_draw_order(std::span<const float> distances) {
    const size_t n = distances.size();
    // Each draw's rank among the distinct distances, farthest 0, and where each rank's run begins
    // in the output.
    const auto by_key = by_key_farthest_first(distances);
    std::vector<uint32_t> rank(n);
    std::vector<size_t> run_start;
    for (size_t k = 0; k < n; ++k) {
        if (k == 0 || by_key[k].first != by_key[k - 1].first) run_start.push_back(k);
        rank[by_key[k].second] = static_cast<uint32_t>(run_start.size() - 1);
    }
    const size_t distinct = run_start.size();
    std::vector<size_t> out(n);
    if (distinct == n) {  // no ties: the order of the keys
        for (size_t k = 0; k < n; ++k) out[k] = by_key[k].second;
        return out;
    }
    std::vector<size_t> run_filled(distinct, 0);
    Fenwick placed(distinct);
    for (size_t draw = 0; draw < n; ++draw) {
        const size_t r = rank[draw];
        const size_t equal = run_filled[r];
        const auto run = out.begin() + static_cast<std::ptrdiff_t>(run_start[r]);
        if (equal == 0) {
            *run = draw;
        } else {
            const size_t farther = placed.below(r);
            const auto place = insertion_place(static_cast<int64_t>(draw), static_cast<int64_t>(farther),
                                               static_cast<int64_t>(equal));
            const auto at = run + (place - static_cast<int64_t>(farther));
            std::move_backward(at, run + static_cast<std::ptrdiff_t>(equal), run + static_cast<std::ptrdiff_t>(equal + 1));
            *at = draw;
        }
        ++run_filled[r];
        placed.add(r);
    }
    return out;
}

}  // namespace halvore::render
