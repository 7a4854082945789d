/*
 * Computes on records the caller owns: some functions only read them, others change them in place,
 * and apart from constant tables nothing is kept here between calls. In a shield step, demand
 * prices the refill and changes no fill; a separate call moves the fills. Power sharing hands out
 * a budget in request order and then lowers the source's level by what was used. The selector and
 * the list caches are small state machines whose next answer depends on what earlier calls left in
 * them.
 */
#include "sim/ops.hpp"

#include "platform/math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

namespace halvore::sim {
namespace {

float sum(const std::array<float, 6>& v) {
    float s = 0;
    for (float x : v) s += x;
    return s;
}

float mean(const std::array<float, 6>& v) { return sum(v) / 6.0f; }

}  // namespace

// --- Shields ---------------------------------------------------------------------------------

float shield_charge(const Shield& s) { return s.max * sum(s.coefficients); }

// The fills enter only as their mean, so which face is empty makes no difference here, whatever
// its coefficient.
float shield_strength(const Shield& s) {
    return s.max * s.level * s.deflector_condition * sum(s.coefficients) * mean(s.fills);
}

ShieldDemand shield_demand(const Shield& s, float dt) {
    float c = 0;
    if (s.shield_condition > 0) {
        // An overfilled shield has negative room; the floor at 0 keeps that from lowering the
        // cost. The generator's own draw is due even when no refill is needed.
        c = std::max(shield_refill(s, dt), 0.0f) * s.cost + s.shield_power * dt;
    }
    const float d = s.deflector_power * dt;
    // A deflector at condition 0 adds nothing to the total, yet its draw is still reported in the
    // second field.
    return {c + (s.deflector_condition > 0 ? d : 0.0f), d};
}

float shield_refill(const Shield& s, float dt) {
    const float room = (6.0f - sum(s.fills)) * s.max;
    const float given = s.shield_condition * s.recharge * dt;
    // std::min would hand back a room that is not a number, as from a full shield with infinite
    // max (0 times infinity), so that case is taken out first.
    return std::isnan(room) ? given : std::min(room, given);
}

void apply_shield_change(Shield& s, float x) {
    const float m = mean(s.fills);
    if (x > 0 && m < 1) {
        // Every face closes the same fraction of its own gap, which raises the mean by x. With a
        // mean of 0.5 and x = 0.25, r is 0.5: a face at 0.2 goes to 0.6, one at 0.8 to 0.9.
        const float r = std::min(x / (1 - m), 1.0f);
        for (float& f : s.fills) f = std::min(f + (1 - f) * r, 1.0f);
    } else if (x < 0 && m > 0) {
        // A loss takes the same fraction of every fill, so fuller faces lose more and empty ones
        // stay at 0.
        const float r = std::min(-x / m, 1.0f);
        for (float& f : s.fills) f = std::max(f - f * r, 0.0f);
    }
}

void charge_shield(Shield& s, float x) {
    const float m = mean(s.fills);
    apply_shield_change(s, std::min(x + m, 1.0f) - m);
}

// --- Power -----------------------------------------------------------------------------------

PowerShare share_power(PowerSource& source, std::span<const float> requests, float p, float dt) {
    float available = 0;
    if (dt > 0) {
        available = source.rate * source.level * dt * p;
        // Keeps the level drawn below from exceeding the level there is: capacity 100, level 0.5
        // and dt 0.1 allow 5, and using all 5 lowers the level by exactly 0.5.
        const float bound = source.level * source.capacity * dt;
        if (source.capacity > 0 && bound < available) available = bound;
    }
    PowerShare out;
    out.fractions.reserve(requests.size());
    float left = available;
    for (float request : requests) {
        // Earlier requests are served first: 10 available against 6, 8 and 2 gives 1, 0.5 and 0. A
        // request of 0 or less counts as fully met, which also avoids dividing by zero; a negative
        // one adds to what is left.
        const float fraction = request <= 0 ? 1.0f : std::min(left / request, 1.0f);
        out.fractions.push_back(fraction);
        left -= fraction * request;
    }
    out.used = available - left;
    // Negative requests can make the used amount negative; the inner floor keeps that from raising
    // the level.
    if (dt > 0 && source.capacity > 0)
        source.level = std::max(source.level - std::max(out.used, 0.0f) / (dt * source.capacity), 0.0f);
    return out;
}

// Closes the fraction x of the gap to a full level: 0.6 with x = 0.5 becomes 0.8. The result is x
// without the upper clamp, and it is returned even when a source without capacity is left
// unchanged.
float raise_power_level(PowerSource& source, float x) {
    if (source.capacity > 0) source.level += std::clamp(x, 0.0f, 1.0f) * (1 - source.level);
    return std::max(x, 0.0f);
}

// --- Factory timing --------------------------------------------------------------------------

namespace {

float build_seconds(std::uint32_t kind, std::uint32_t size_class) {
    switch (kind) {
        case 4:
            switch (size_class) {
                case 1: return 10;
                case 2: return 20;
                case 3: return 40;
                case 4: return 60;
                default: return 20;
            }
        case 3: return size_class == 3 ? 60.0f : (size_class == 2 ? 35.0f : 20.0f);
        case 2: return size_class == 1 ? 30.0f : (size_class == 2 ? 60.0f : 20.0f);
        default: return 20;
    }
}

}  // namespace

BuildTiming build_timing(std::uint32_t factory_kind, std::uint32_t size_class, bool running, float a, float b) {
    BuildTiming t;
    t.running = running;
    // The kind and size class matter only while running, a and b only while not.
    t.values = running ? std::array<float, 3>{build_seconds(factory_kind, size_class), 0.0f, 1.0f}
                       : std::array<float, 3>{5.0f, a, b};
    return t;
}

// --- Directions ------------------------------------------------------------------------------

glm::vec3 rotate_by_look(glm::vec3 v, glm::vec2 angles, float heading) {
    const glm::quat qx(platform::math::cos(-angles.x / 2), platform::math::sin(-angles.x / 2), 0.0f, 0.0f);
    const glm::quat qy(platform::math::cos(-angles.y / 2), 0.0f, platform::math::sin(-angles.y / 2), 0.0f);
    const glm::quat qz(platform::math::cos(heading / 2), 0.0f, 0.0f, platform::math::sin(heading / 2));
    // The rightmost factor acts first: qy, then qx, then the heading. With both angles zero, a
    // quarter turn of heading takes (0, 1, 0) to (-1, 0, 0).
    return qz * ((qx * qy) * v);
}

glm::vec3 look_direction(glm::vec2 angles, float heading) {
    return rotate_by_look(glm::vec3(0.0f, 1.0f, 0.0f), angles, heading);
}

// --- Kinds and actions -----------------------------------------------------------------------

namespace {

constexpr std::uint32_t kGeneral = 0x103E000, kEight = 0x1002000, kUnit = 0x1004000;

// Kinds 4 and 5 have no row, so kind_info finds nothing for them. New rows must keep the kinds
// ascending, since available_actions returns them in table order.
constexpr std::array<ActionKindRow, 22> kActionKinds{{
    {kGeneral, 5000, 0},  {kGeneral, 5001, 1},  {kGeneral, 5002, 2},  {kGeneral, 5003, 3},  {kGeneral, 5006, 6},
    {kGeneral, 5007, 7},  {kEight, 5020, 8},    {kUnit, 5030, 9},     {kUnit, 5031, 10},    {kUnit, 5032, 11},
    {kUnit, 5033, 12},    {kUnit, 5034, 13},    {kUnit, 5035, 14},    {kUnit, 5036, 15},    {kUnit, 5046, 16},
    {kUnit, 1008, 17},    {kUnit, 1029, 18},    {kUnit, 1030, 19},    {kUnit, 1031, 20},    {kUnit, 1032, 21},
    {kUnit, 1033, 22},    {kUnit, 5047, 23},
}};

bool kind_allowed(std::uint8_t kind, std::span<const std::uint8_t> status) {
    const auto at = [&](std::size_t i) -> std::uint8_t { return i < status.size() ? status[i] : 0; };
    if (kind == 2) return at(16) == 1 || at(16) == 2;
    if (kind == 9) return at(0) != 0;
    // Kinds 10 to 16 read status bytes 2 to 8, and kinds 17 to 23 read bytes 9 to 15. Byte 1 gates
    // both groups, but the second needs it to be exactly 1.
    if (kind >= 10 && kind <= 16) return at(1) != 0 && at(kind - 8u) != 0;
    if (kind >= 17 && kind <= 23) return at(1) == 1 && at(kind - 8u) != 0;
    return true;  // 0, 1, 3, 6, 7 and 8
}

}  // namespace

std::optional<ActionKindRow> kind_info(std::uint32_t kind) {
    for (const auto& row : kActionKinds)
        if (row.kind == kind) return row;
    return std::nullopt;
}

std::vector<std::uint8_t> available_actions(std::span<const std::uint32_t> masks, std::span<const std::uint8_t> status) {
    std::vector<std::uint8_t> out;
    for (const auto& row : kActionKinds) {
        // A row must hold every bit of at least one nonzero mask. 0x1004000 matches the kGeneral
        // and kUnit rows but not kEight, which lacks 0x4000.
        const bool wanted = std::any_of(masks.begin(), masks.end(),
                                        [&](std::uint32_t m) { return m != 0 && (row.mask & m) == m; });
        if (wanted && kind_allowed(row.kind, status)) out.push_back(row.kind);
    }
    return out;  // the table runs in ascending kind, each once
}

// --- Selector --------------------------------------------------------------------------------

std::pair<SelectorState, std::uint64_t> selector_toggle(Selector& s, std::uint64_t n, std::uint64_t count) {
    const std::uint64_t index = n - 1;  // wraps for n = 0
    if (s.state == SelectorState::Picking && index < count) {
        // Toggling a chosen index removes it, so the list holds no duplicates and stays in the
        // order of picking.
        const auto it = std::find(s.chosen.begin(), s.chosen.end(), index);
        if (it != s.chosen.end())
            s.chosen.erase(it);
        else
            s.chosen.push_back(index);
    }
    // The index comes back even when nothing was toggled, so the caller must check it against the
    // count.
    return {s.state, index};
}

SelectorState selector_select_all(Selector& s, bool pick, std::uint64_t count) {
    if (s.state == SelectorState::Off && count > 0) {
        s.chosen.clear();
        if (pick) {
            s.state = SelectorState::Picking;
        } else {
            for (std::uint64_t i = 0; i < count; ++i) s.chosen.push_back(i);
            s.state = SelectorState::Ordering;
        }
    } else if (s.state == SelectorState::Picking && !s.chosen.empty()) {
        s.state = SelectorState::Ordering;
    } else {
        // Reached from Ordering, from Picking with nothing chosen, and from Off with a count of 0.
        s.chosen.clear();
        s.state = SelectorState::Off;
    }
    return s.state;
}

// --- Lists -----------------------------------------------------------------------------------

namespace {

const std::vector<std::uint64_t>& refresh(ListCache& cache, double now_ms, double period_ms, std::uint64_t begin,
                                          std::uint64_t end, const std::function<bool(std::uint64_t)>& test) {
    if (now_ms >= cache.next_ms) {
        // The next rebuild is counted from now, not from the missed due time: due at 1000 but
        // called at 1250 with a period of 500, it falls at 1750.
        cache.next_ms = now_ms + period_ms;
        cache.list.clear();
        for (std::uint64_t i = begin; i < end; ++i)
            if (test(i)) cache.list.push_back(i);
    }
    return cache.list;
}

}  // namespace

const std::vector<std::uint64_t>& refresh_target_list(ListCache& cache, double now_ms, double period_ms,
                                                      std::uint64_t begin, std::uint64_t end,
                                                      const std::function<bool(std::uint64_t)>& test) {
    if (!cache.on) {
        // The due time stays as it was, so a cache switched on again remains empty until that time
        // arrives.
        cache.list.clear();
        return cache.list;
    }
    return refresh(cache, now_ms, period_ms, begin, end, test);
}

const std::vector<std::uint64_t>& refresh_contact_list(ListCache& cache, double now_ms, double period_ms,
                                                       std::uint64_t begin, std::uint64_t end,
                                                       const std::function<bool(std::uint64_t)>& test) {
    if (!cache.on) {
        cache.list.clear();
        cache.next_ms = -std::numeric_limits<double>::infinity();
        return cache.list;
    }
    return refresh(cache, now_ms, period_ms, begin, end, test);
}

std::optional<std::uint64_t> map_node_index(std::span<const NodeRange> table_a, std::span<const NodeRange> table_b,
                                            std::uint64_t i) {
    const auto a = std::find_if(table_a.begin(), table_a.end(),
                                [&](const NodeRange& r) { return r.start <= i && i < r.end; });
    if (a == table_a.end()) return std::nullopt;
    const auto b = std::find_if(table_b.begin(), table_b.end(), [&](const NodeRange& r) { return r.key == a->key; });
    // An empty range has no last node, and the unsigned end - 1 - start below would wrap.
    if (b == table_b.end() || b->end <= b->start) return std::nullopt;
    // Keeps the offset within the range, stopping at the last node: from [10, 20) to [100, 104),
    // 12 maps to 102 and 17 to 103.
    return b->start + std::min(i - a->start, b->end - 1 - b->start);
}

}  // namespace halvore::sim
