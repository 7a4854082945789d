/*
 * Packs material fixtures into bytes: a fixed header, then the layers, then the sequences, each
 * followed at once by its own steps. write_material_library wraps each result as an archive member
 * under the material's name and type.
 */
#include "tests/support/materials_writer.hpp"

#include "tests/support/byte_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_material(const MaterialFixture& spec) {
    ByteWriter w;
    // Without an override the count is the list's length. An override changes this word alone: the
    // layers below are still all written.
    w.u16(spec.layer_count.value_or(static_cast<std::uint16_t>(spec.layers.size())));
    w.u16(spec.sequence_count.value_or(static_cast<std::uint16_t>(spec.sequences.size())));
    w.u8(spec.surface_kind).u8(0);
    for (auto b : spec.header_bytes) w.u8(b);
    w.f32(spec.surface_value);
    for (const auto& l : spec.layers) {
        for (const auto& c : l.colours)
            for (auto b : c) w.u8(b);
        w.u8(l.layer_a).u8(l.layer_b).name(l.texture, 16);
    }
    for (const auto& s : spec.sequences) {
        w.u32(s.word).u16(s.step_count.value_or(static_cast<std::uint16_t>(s.steps.size())));
        for (const auto& [a, b] : s.steps) w.u32(a).u16(b);
    }
    return w.take();
}

std::vector<std::uint8_t> write_material_library(const std::vector<MaterialFixture>& materials) {
    std::vector<VtarMember> members;
    for (const auto& m : materials)
        members.push_back({.name = m.name, .type_code = vtar_code(m.type), .data = write_material(m), .attr_a = m.entry_word});
    return write_vtar(members);
}

}  // namespace halvore::test
