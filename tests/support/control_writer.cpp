/*
 * Serialises a fixture in one pass over a ByteWriter: header, states, costs, channels, components,
 * group slots, groups, trailing bytes. No offsets are stored, so a list of the wrong length shifts
 * everything behind it. An override replaces only a count or length word; the list itself still
 * goes out in full.
 */
#include "tests/support/control_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {
namespace {

void write_component(ByteWriter& w, const CtlComponentFixture& c) {
    w.i32(c.type_id).i32(c.node).u32(c.flags).i32(c.group).i32(c.started).i32(c.stopped).i32(c.index);
    w.f32(c.mass).f32(c.power).f32(c.weights[0]).f32(c.weights[1]);
    for (auto v : c.values) w.f32(v);
    w.name(c.library, 32).name(c.member, 32);
    w.u32(c.entry_count.value_or(static_cast<std::uint32_t>(c.entries.size())));
    for (auto v : c.entries) w.u32(v);
    // The default length leaves out the last byte: 4 label bytes give 3, yet all 4 are written.
    const auto length = c.label_length.value_or(c.label_bytes.empty() ? 0 : static_cast<std::uint32_t>(c.label_bytes.size() - 1));
    w.u32(length).raw(c.label_bytes);
}

}  // namespace

std::vector<std::uint8_t> write_controller(const ControllerFixture& spec) {
    const auto n = static_cast<std::uint32_t>(spec.states.size());
    // The header has one contact count for all states, taken from the first; a state with another
    // number would shift the rest of the file.
    const auto m = static_cast<std::uint32_t>(spec.states.empty() ? 0 : spec.states[0].contacts.size());
    const std::array<std::uint32_t, 5> counts = spec.counts.value_or(std::array<std::uint32_t, 5>{
        n, m, static_cast<std::uint32_t>(spec.channels.size()), static_cast<std::uint32_t>(spec.components.size()),
        static_cast<std::uint32_t>(spec.groups.size())});
    ByteWriter w;
    for (auto v : counts) w.u32(v);
    for (const auto& t : spec.triples) w.f32(t[0]).f32(t[1]).f32(t[2]);
    // The 5 counts and 18 triple floats take 92 bytes; these nine words bring the header to 128.
    w.i32(spec.death_ms).f32(spec.pair[0]).f32(spec.pair[1]).i32(spec.mode).f32(spec.bounds[0]).f32(spec.cone);
    w.i32(spec.flags).f32(spec.bounds[1]).f32(spec.payload);
    for (const auto& s : spec.states) {
        w.u32(s.flags).u32(s.mode).u32(0).f32(s.pair_a[0]).f32(s.pair_a[1]).f32(s.pair_b[0]).f32(s.pair_b[1]);
        w.f32(s.blend).f32(s.length);
        for (auto v : s.velocity) w.f32(v);
        for (auto v : s.spin) w.f32(v);
        w.f32(s.engine).zeros(56).i32(s.actions).i32(s.uses).i32(s.request);
        for (const auto& c : s.contacts) w.i32(c.point).u32(c.flags).i32(c.group).u32(0);
    }
    // Given costs are written as they are, so they must number n x n themselves; 3 states need 9.
    if (spec.costs.empty()) {
        for (std::uint64_t i = 0; i < std::uint64_t{n} * n; ++i) w.f32(1.0f);
    } else {
        for (auto v : spec.costs) w.f32(v);
    }
    for (const auto& c : spec.channels)
        w.i32(c.node).f32(c.first).f32(c.last).f32(c.initial).i32(c.origin).i32(c.point).f32(c.rate).f32(c.span).i32(c.flags);
    for (const auto& c : spec.components) write_component(w, c);
    for (auto v : spec.group_slots) w.i32(v);
    for (std::size_t g = 0; g < spec.groups.size(); ++g) {
        const auto count = static_cast<std::int32_t>(spec.groups[g].size());
        // The override needs at least one group; without groups no count word is written at all.
        w.i32(g == 0 && spec.first_group_count ? *spec.first_group_count : count);
        for (const auto& r : spec.groups[g]) {
            for (auto v : r.values) w.u32(v);
            w.name(r.library, 32).name(r.member, 32);
        }
    }
    w.zeros(spec.trailing_bytes);
    return w.take();
}

std::vector<std::uint8_t> write_bare_controller(std::uint8_t fill) {
    ByteWriter w;
    // 84 bytes are the 21 group slots of 4 bytes each, so a fill of 0xFF makes every slot -1.
    w.zeros(128).fill(84, fill);
    return w.take();
}

}  // namespace halvore::test
