/*
 * Decodes a controller file into a Controller and answers questions about the result.
 * read_controller takes the section counts from the header, proves that the sections of computable
 * size fit, then walks the components, the slot block and the reference groups with a running
 * offset that must end exactly at the file's end. The remaining functions only read what they are
 * given: state_applies and clamp_to_state test and limit vectors against one state, and
 * state_transition_costs builds a matrix in the layout state_path searches. References are found
 * from slot to group to records, and active_references then narrows such a list by the switches.
 */
#include "formats/control.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/arith.hpp"

namespace halvore::formats {
namespace {

constexpr std::uint64_t header_size = 128;
// The smallest file is the header and the slot block alone: 128 + 84 = 212 bytes.
constexpr std::uint64_t frame_size = 212;
constexpr std::uint64_t state_size = 156;
constexpr std::uint64_t contact_size = 16;
constexpr std::uint64_t channel_size = 36;
// Ends with the entry count at offset 172; the entries themselves follow at 176.
constexpr std::uint64_t component_fixed = 176;
constexpr std::uint64_t slots_size = 84;
// 84 bytes are 21 words of four bytes, one for each slot 0 to 20.
constexpr std::uint64_t reference_size = 100;
constexpr std::uint32_t max_component_entries = 4096;
constexpr std::uint32_t max_label_length = 4095;

// Reads at offsets that the caller has checked against the length, checked against the cursor's
// bytes all the same: a slip in those checks reads zeros, never bytes outside the file.
struct Words {
    ByteCursor c;
    std::uint64_t size() const { return c.size(); }
    std::uint32_t u32(std::uint64_t at) const { return c.fits_at(at, 4) ? load_u32(c.bytes().data() + at) : 0; }
    std::int32_t i32(std::uint64_t at) const { return static_cast<std::int32_t>(u32(at)); }
    float f32(std::uint64_t at) const { return std::bit_cast<float>(u32(at)); }
    // The n bytes at `at` (those of them inside the file).
    Bytes field(std::uint64_t at, std::uint64_t n) const {
        // The start is clamped before the length, so all.size() - start cannot wrap, and an offset
        // past the end gives an empty span.
        const Bytes all = c.bytes();
        const std::uint64_t start = std::min<std::uint64_t>(at, all.size());
        return all.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(std::min(n, all.size() - start)));
    }
    template <std::size_t N>
    std::array<float, N> floats(std::uint64_t at) const {
        std::array<float, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = f32(at + 4 * i);
        return out;
    }
    // The N bytes at `at` when they all fit, else N zeros: a record's words then load at offsets
    // inside it without a check each.
    template <std::size_t N>
    const std::uint8_t* record(std::uint64_t at) const {
        // Static, so the returned pointer stays valid after the call even when the zeros stand in
        // for the record.
        static constexpr std::array<std::uint8_t, N> kZeros{};
        return c.fits_at(at, N) ? c.bytes().data() + at : kZeros.data();
    }
};

std::int32_t load_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(load_u32(p)); }

template <std::size_t N>
std::array<float, N> load_floats(const std::uint8_t* p) {
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = load_f32(p + 4 * i);
    return out;
}

// A 32-byte name counts only when it is 1 to 31 printable ASCII characters before a NUL.
std::string controller_name(Bytes field) {
    // A field without any NUL gives an empty name, and so does one that starts with NUL. Bytes
    // after the first NUL are not looked at, so leftovers there do not spoil a good name.
    const void* nul = field.empty() ? nullptr : std::memchr(field.data(), 0, field.size());
    if (!nul || nul == field.data()) return {};
    const auto* text = reinterpret_cast<const char*>(field.data());
    const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    const auto printable = [](std::uint8_t b) { return b >= 32 && b <= 126; };
    if (!std::all_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(n), printable)) return {};
    return std::string(text, n);
}

// The two 32-byte names at p.
ResourceRef controller_ref(const std::uint8_t* p) { return {controller_name(Bytes(p, 32)), controller_name(Bytes(p + 32, 32))}; }

// The first 20 bytes are the five counts, which read_controller takes itself. The six triples fill
// 20 to 91, and the two bounds are not neighbours: the cone and the flags lie between them at 112
// and 116.
void read_header(const Words& w, Controller& c) {
    for (std::size_t i = 0; i < 6; ++i) c.triples[i] = w.floats<3>(20 + 12 * i);
    c.death_ms = w.i32(92);
    c.pair = w.floats<2>(96);
    c.mode = w.i32(104);
    c.bounds = {w.f32(108), w.f32(120)};
    c.cone = w.f32(112);
    c.flags = w.i32(116);
    c.payload = w.f32(124);
}

// Reports no failure, so the caller must have shown that the state and its contacts lie inside the
// file. The words at 8 and from 88 to 143 are passed over.
State read_state(const Words& w, std::uint64_t at, std::uint32_t contacts) {
    State s;
    s.flags = w.u32(at);
    s.mode = w.u32(at + 4);
    s.pair_a = w.floats<2>(at + 12);
    s.pair_b = w.floats<2>(at + 20);
    s.blend = w.f32(at + 28);
    s.length = w.f32(at + 32);
    // Six floats are a range on three axes: the least values first, then the greatest, so axis a
    // runs from [a] to [a + 3]. The spin below has the same layout.
    s.velocity = w.floats<6>(at + 36);
    s.spin = w.floats<6>(at + 60);
    s.engine = w.f32(at + 84);
    s.actions = w.i32(at + 144);
    s.uses = w.i32(at + 148);
    s.request = w.i32(at + 152);
    s.contacts.reserve(contacts);
    for (std::uint64_t j = 0; j < contacts; ++j) {
        // The contacts follow the state's fixed 156 bytes directly. Each takes 16 bytes, of which
        // the first 12 are kept.
        const std::uint64_t c = at + state_size + contact_size * j;
        s.contacts.push_back({w.i32(c), w.u32(c + 4), w.i32(c + 8)});
    }
    return s;
}

// The values are given by position, so their order must match the order of Channel's members.
Channel read_channel(const Words& w, std::uint64_t at) {
    return {w.i32(at),      w.f32(at + 4),  w.f32(at + 8),  w.f32(at + 12), w.i32(at + 16),
            w.i32(at + 20), w.f32(at + 24), w.f32(at + 28), w.i32(at + 32)};
}

// Reads the component at `o` and moves `o` past it; none when it does not fit or is invalid.
std::optional<Component> read_component(const Words& w, std::uint64_t& o) {
    const std::uint64_t size = w.size();
    // Needs o <= size, or the subtraction would wrap; every step that moves o keeps this true. On
    // any failure o stays where it was.
    if (size - o < component_fixed) return std::nullopt;
    Component c;
    c.type_id = w.i32(o);
    if (c.type_id < 1 || c.type_id > 30) return std::nullopt;
    const std::uint32_t p = w.u32(o + 172);
    if (p > max_component_entries) return std::nullopt;
    // The label length sits behind the p entries, so p must be read and limited before this offset
    // can be worked out.
    const std::uint64_t label_word = o + component_fixed + 4ull * p;
    if (label_word + 4 > size) return std::nullopt;
    const std::uint32_t l = w.u32(label_word);
    if (l > max_label_length) return std::nullopt;
    // A label of length l > 0 takes one byte more than l, while an empty label takes none. With p
    // = 2 and l = 5 the component spans 176 + 8 + 4 + 6 = 194 bytes; with l = 0 it spans 188.
    const std::uint64_t label_bytes = l > 0 ? l + 1ull : 0;
    if (label_word + 4 + label_bytes > size) return std::nullopt;

    const std::uint8_t* head = w.record<component_fixed>(o);
    c.node = load_i32(head + 4);
    c.flags = load_u32(head + 8);
    c.group = load_i32(head + 12);
    c.started = load_i32(head + 16);
    c.stopped = load_i32(head + 20);
    // -1 in the file means no index, so the member keeps its default.
    if (const std::int32_t index = load_i32(head + 24); index != -1) c.index = index;
    c.mass = load_f32(head + 28);
    c.power = load_f32(head + 32);
    c.weights = load_floats<2>(head + 36);
    c.values = load_floats<16>(head + 44);
    c.resource = controller_ref(head + 108);
    // Entries that would lie outside the file stay 0.
    const Bytes entries = w.field(o + component_fixed, 4ull * p);
    c.entries.resize(p);
    for (std::size_t i = 0; i < entries.size() / 4; ++i) c.entries[i] = load_u32(entries.data() + 4 * i);
    c.label = decode_fixed_name(w.field(label_word + 4, label_bytes));
    o = label_word + 4 + label_bytes;
    return c;
}

FormatResult<void> read_reference_groups(const Words& w, std::string_view name, std::uint32_t groups, std::uint64_t& o,
                                         Controller& c) {
    const std::uint64_t size = w.size();
    // Every group takes at least its 4-byte count, so the bytes end the loop long before a huge f.
    for (std::uint32_t g = 0; g < groups; ++g) {
        if (size - o < 4) return format_fail(name, fmt::format("reference groups do not read at {}", o));
        const std::int32_t k = w.i32(o);
        // The sign is tested before the cast, which would turn a negative count into a huge one.
        // Dividing the room left avoids a product: with 250 bytes after the count, 250 / 100 = 2,
        // so k = 3 is refused.
        if (k < 0 || (size - o - 4) / reference_size < static_cast<std::uint64_t>(k))
            return format_fail(name, fmt::format("reference group {} does not fit", g));
        o += 4;
        for (std::int32_t i = 0; i < k; ++i, o += reference_size) {
            Reference r;
            const std::uint8_t* record = w.record<reference_size>(o);
            for (std::size_t v = 0; v < r.values.size(); ++v) r.values[v] = load_u32(record + 4 * v);
            r.resource = controller_ref(record + 36);
            // The groups are flattened into one list, so the group number stored here is the only
            // link back. A group with a count of 0 leaves no trace in the list but still uses up
            // its number.
            r.group = static_cast<std::int32_t>(g);
            c.references.push_back(std::move(r));
        }
    }
    return {};
}

// Gives 128 + n(156 + 16m) + 4n² + 36d, or none if that overflows 64 bits. For n = 2, m = 1, d = 1
// it is 128 + 344 + 16 + 36 = 524. The contact count m applies to every state alike.
std::optional<std::uint64_t> fixed_sections_end(std::uint64_t n, std::uint64_t m, std::uint64_t d) {
    using platform::checked_add;
    using platform::checked_mul;
    const auto per_state = checked_add(state_size, contact_size * m);  // m < 2^31: no overflow
    const auto states = per_state ? checked_mul(n, *per_state) : std::nullopt;
    const auto cost_count = checked_mul(n, n);
    const auto costs = cost_count ? checked_mul(*cost_count, 4) : std::nullopt;
    if (!states || !costs) return std::nullopt;
    const auto a = checked_add(header_size, *states);
    const auto b = a ? checked_add(*a, *costs) : std::nullopt;
    return b ? checked_add(*b, channel_size * d) : std::nullopt;
}

}  // namespace

FormatResult<Controller> read_controller(Bytes bytes, std::string_view name) {
    const std::uint64_t size = bytes.size();
    if (size < frame_size) return format_fail(name, fmt::format("{} bytes, short of the {}-byte frame", size, frame_size));
    const Words w{ByteCursor(bytes, name, 0, "controller")};
    Controller c;
    std::array<std::int32_t, 5> signed_counts{};
    for (std::size_t i = 0; i < 5; ++i) {
        c.counts[i] = w.u32(4 * i);
        signed_counts[i] = static_cast<std::int32_t>(c.counts[i]);
    }
    // Refusing counts with the top bit set keeps each below 2^31, which the arithmetic in
    // fixed_sections_end relies on.
    if (std::any_of(signed_counts.begin(), signed_counts.end(), [](std::int32_t v) { return v < 0; }))
        return format_fail(name, fmt::format("negative section count in [{}]", fmt::join(signed_counts, ", ")));
    const auto [n, m, d, e, f] = c.counts;
    if (n == 0 && m == 0 && d == 0 && e == 0 && f == 0 && size != frame_size)
        return format_fail(name, "no sections but trailing bytes");
    const auto h = fixed_sections_end(n, m, d);
    // From here on the states, costs and channels are known to lie inside the file, so their reads
    // need no error path and the reserves below are bounded by the file's size.
    if (!h || size < *h) return format_fail(name, "sections run past the end");

    read_header(w, c);
    const std::uint64_t state_stride = state_size + contact_size * m;
    c.states.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) c.states.push_back(read_state(w, header_size + i * state_stride, m));
    const std::uint64_t costs_at = header_size + n * state_stride;
    c.costs.reserve(std::uint64_t{n} * n);
    // An n by n matrix stored row by row; state_path reads entry p * n + k as the cost of the step
    // from state k to state p.
    for (std::uint64_t i = 0; i < std::uint64_t{n} * n; ++i) c.costs.push_back(w.f32(costs_at + 4 * i));
    const std::uint64_t channels_at = costs_at + 4ull * n * n;
    c.channels.reserve(d);
    for (std::uint64_t i = 0; i < d; ++i) c.channels.push_back(read_channel(w, channels_at + channel_size * i));

    // The sections from here on have sizes known only by reading them, so o carries the position
    // from one to the next and must never pass size.
    std::uint64_t o = *h;
    for (std::uint32_t i = 0; i < e; ++i) {
        const std::uint64_t start = o;
        auto component = read_component(w, o);
        if (!component) return format_fail(name, fmt::format("component {} does not read at {}", i, start));
        c.components.push_back(std::move(*component));
    }
    if (size - o < slots_size) return format_fail(name, "no room for the block");
    for (std::size_t i = 0; i < c.groups.size(); ++i) c.groups[i] = w.i32(o + 4 * i);
    o += slots_size;
    HV_TRY(read_reference_groups(w, name, f, o, c));
    // Left-over bytes mean that some count was misread, so they fail the whole file.
    if (o != size) return format_fail(name, fmt::format("consumed {} of {} bytes", o, size));
    const Bytes body = w.field(header_size, size - header_size);
    // The body always includes the slot block, so a bare controller has -1 in every slot and
    // controller_slot_references finds nothing for it.
    c.bare = std::all_of(body.begin(), body.end(), [](std::uint8_t b) { return b == 0xFF; });
    return c;
}

// A state with no uses left at 0 never applies, and a request of -1 accepts any mode. Bits 0 to 2
// of the flags switch on the velocity axes and bits 4 to 6 the spin axes; an axis whose bit is
// clear is not tested. Flags of 0x21 test velocity axis 0 and spin axis 1, both ends included.
bool state_applies(const State& state, const Vec3f& velocity, const Vec3f& spin, std::int32_t mode) {
    if (state.uses == 0) return false;
    if (state.request != -1 && state.request != mode) return false;
    // Written so that a NaN fails every comparison it takes part in.
    const auto inside = [](const std::array<float, 6>& range, std::size_t axis, float v) {
        return range[axis] <= v && v <= range[axis + 3];
    };
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if ((state.flags & (0x1u << axis)) && !inside(state.velocity, axis, velocity[axis])) return false;
        if ((state.flags & (0x10u << axis)) && !inside(state.spin, axis, spin[axis])) return false;
    }
    return true;
}

// Unlike state_applies, this ignores the flags and limits all three axes. A NaN bound leaves its
// side open, and a NaN input becomes the least value if there is one. The upper bound is applied
// last, so it wins when the two are crossed.
Vec3f clamp_to_state(const State& state, const Vec3f& vector) {
    Vec3f out = vector;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const float least = state.velocity[axis], greatest = state.velocity[axis + 3];
        float& v = out[axis];
        if (!std::isnan(least) && (std::isnan(v) || v < least)) v = least;
        if (!std::isnan(greatest) && v > greatest) v = greatest;
    }
    return out;
}

// Scales each stored cost by 1 plus the velocity spread plus the spin spread. If j covers 2 to 6
// on the one axis k tests and k starts at 1, the spread is |4 - 1| = 3, and a cost of 2 becomes (3
// + 1 + 0) * 2 = 8. A cost matrix of the wrong size gives all zeros.
std::vector<float> state_transition_costs(const Controller& controller) {
    const std::size_t n = controller.states.size();
    std::vector<float> out(n * n, 0.0f);
    if (controller.costs.size() != n * n) return out;
    // The greatest distance, over the axes state k tests, from the middle of j's range to k's least.
    const auto spread = [](const std::array<float, 6>& from, const std::array<float, 6>& to, std::uint32_t bits) {
        std::optional<float> greatest;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (!(bits & (1u << axis))) continue;
            const float d = std::fabs((from[axis] + from[axis + 3]) / 2.0f - to[axis]);
            if (!greatest || d > *greatest) greatest = d;
        }
        // No tested axis means no distance, which leaves the factor at 1 and the stored cost
        // unchanged.
        return greatest.value_or(0.0f);
    };
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = 0; k < n; ++k) {
            const State& sj = controller.states[j];
            const State& sk = controller.states[k];
            const float a = spread(sj.velocity, sk.velocity, sk.flags & 0x7);
            // The spin bits are shifted down to 0 to 2 so that spread can treat both ranges alike.
            const float b = spread(sj.spin, sk.spin, (sk.flags >> 4) & 0x7);
            out[j * n + k] = (a + 1.0f + b) * controller.costs[j * n + k];
        }
    }
    return out;
}

// Dijkstra's search run backwards, from `to` until `from` is settled, so prev[k] is the next state
// on the way from k. The chain leaves out `from` and ends with `to`. With to = 0, from = 2 and
// costs [0][1] = 1, [1][2] = 1, [0][2] = 5, the result is {1, 0} at cost 2. Settled states are not
// reopened, so the least total is assured only for costs that are not negative.
std::optional<std::pair<std::vector<std::int32_t>, float>> state_path(const Controller& controller,
                                                                      const std::vector<float>& costs,
                                                                      std::int32_t from, std::int32_t to) {
    const std::size_t n = controller.states.size();
    if (from < 0 || to < 0 || static_cast<std::size_t>(from) >= n || static_cast<std::size_t>(to) >= n ||
        costs.size() != n * n)
        return std::nullopt;
    const auto is_transition = [](float cost) { return cost < no_transition_cost; };  // NaN is none
    const std::size_t target = static_cast<std::size_t>(to), source = static_cast<std::size_t>(from);
    std::vector<float> dist(n);
    std::vector<bool> reached(n), done(n, false);
    std::vector<std::size_t> prev(n, target);
    for (std::size_t i = 0; i < n; ++i) {
        // Seeded with the steps straight into `to` rather than with 0 at `to` itself. When from
        // equals to, the answer is therefore a real step or loop back to the state, not an empty
        // path.
        dist[i] = costs[target * n + i];
        reached[i] = is_transition(dist[i]);
    }
    for (;;) {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < n; ++i)
            if (!done[i] && reached[i] && (!best || platform::total_order_less(dist[i], dist[*best]))) best = i;
        // Nothing reachable is left and `from` was not settled, so no path exists.
        if (!best) return std::nullopt;
        const std::size_t p = *best;
        done[p] = true;
        // This test must come before the next one: when both ends are the same state, the search
        // has to stop here instead of passing over it.
        if (p == source) break;
        // A way through `to` would already have arrived, so nothing is extended from it.
        if (p == target) continue;
        for (std::size_t k = 0; k < n; ++k) {
            const float cost = costs[p * n + k];
            if (done[k] || !is_transition(cost)) continue;
            const float through = dist[p] + cost;
            // dist[k] means nothing until reached[k] is set, so that flag is tested first.
            if (!reached[k] || through < dist[k]) {
                dist[k] = through;
                reached[k] = true;
                prev[k] = p;
            }
        }
    }
    std::vector<std::int32_t> chain;
    std::size_t at = source;
    // The prev links lead to states marked earlier and so end at `to`; the bound only guards.
    while (chain.size() <= n) {
        at = prev[at];
        chain.push_back(static_cast<std::int32_t>(at));
        if (at == target) return std::pair{std::move(chain), dist[source]};
    }
    return std::nullopt;
}

// Flag 0x1 wraps the phase and otherwise it is clamped to 0 to 1; flag 0x2 then reverses it. From
// 10 to 20, a phase of 1.25 wraps to 0.25 and gives 12.5, or 17.5 reversed, while clamping gives
// 20. At exactly 1 wrapping returns to the first value.
float channel_value(const Channel& channel, float phase) {
    float t = phase;
    if (channel.flags & 0x1) {
        t = std::fmod(t, 1.0f);
        // fmod keeps the sign of its input, so -0.25 has to be lifted to 0.75.
        if (t < 0.0f) t += 1.0f;
    } else {
        t = std::clamp(t, 0.0f, 1.0f);
    }
    if (channel.flags & 0x2) t = 1.0f - t;
    return channel.first + (channel.last - channel.first) * t;
}

std::vector<Reference> group_references(const Controller& controller, std::int32_t group) {
    std::vector<Reference> out;
    for (const auto& r : controller.references)
        if (r.group == group) out.push_back(r);
    return out;
}

std::vector<Reference> controller_slot_references(const Controller& controller, std::int32_t slot) {
    // The range test must stay ahead of the lookup, since it is what keeps the index inside the 21
    // slots.
    if (slot < 0 || slot > 20 || controller.groups[static_cast<std::size_t>(slot)] == -1) return {};
    return group_references(controller, controller.groups[static_cast<std::size_t>(slot)]);
}

// With 0x40000000 one masked switch that differs from the wanted bit is enough; with 0x20000000
// alone every masked switch must differ; with neither the reference always matches. For mask 5,
// wanted 1 and switches 0 and 2 both on, only switch 2 differs, so the first test passes and the
// second fails.
bool reference_switches_match(const Reference& reference, const Switches& switches) {
    const std::uint32_t f = reference.values[0], mask = reference.values[1], wanted = reference.values[2];
    const bool any_differs_test = f & 0x40000000u;
    if (!any_differs_test && !(f & 0x20000000u)) return true;
    for (std::size_t i = 0; i < 16; ++i) {
        if (!(mask & (1u << i))) continue;
        const bool differs = ((wanted >> i) & 1u) != (switches[i] & 1u);
        if (any_differs_test && differs) return true;
        if (!any_differs_test && !differs) return false;
    }
    // Reached when no switch decided the matter. An empty mask therefore fails the any-differs
    // test and passes the all-differ one.
    return !any_differs_test;
}

// Walks the list in order, so the result depends on how the references are sorted. A start flag
// opens a group, members whose switches match are taken, and a last-resort member closes the
// group. It is taken without a test only if the group has taken nothing so far.
std::vector<Reference> active_references(const std::vector<Reference>& references, const Switches& switches) {
    constexpr std::uint32_t group_start = 0x80000000u, last_resort = 0x10000000u;
    std::vector<Reference> out;
    bool open = false, taken = false;
    for (const auto& r : references) {
        const std::uint32_t f = r.values[0];
        const auto take_if_it_passes = [&] {
            if (reference_switches_match(r, switches)) {
                out.push_back(r);
                taken = true;
            }
        };
        if ((f & group_start) && !open) {
            // Start and last resort in one reference is a group of one, which is taken whatever
            // the switches say.
            if (f & last_resort) {
                out.push_back(r);
                open = false, taken = true;
            } else {
                // taken is cleared before the first member is tried, so that its own success
                // counts for the group.
                open = true, taken = false;
                take_if_it_passes();
            }
        } else if (f & last_resort) {
            if (open && !taken) {
                out.push_back(r);
                open = false, taken = true;
            } else {
                // Either the group already took a member or none was open, so this one gets no
                // special treatment and must match the switches itself.
                open = false, taken = false;
                take_if_it_passes();
            }
        } else {
            // A start flag met inside an open group also lands here: it is tested as an ordinary
            // member and does not begin a new group.
            take_if_it_passes();
        }
    }
    return out;
}

}  // namespace halvore::formats
