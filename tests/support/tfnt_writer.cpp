#include "tests/support/tfnt_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_tfnt(const TfntFixture& spec) {
    ByteWriter w;
    w.raw("Tfnt");
    for (auto v : spec.words) w.u32(v);
    for (const auto& g : spec.glyphs)
        for (auto v : g) w.u32(v);
    w.raw(spec.texm);
    return w.take();
}

std::vector<std::uint8_t> write_ipol_palette(const std::vector<std::uint8_t>& palette, std::size_t table_size) {
    ByteWriter w;
    w.raw(palette);
    if (palette.size() < 1024) w.zeros(1024 - palette.size());
    w.raw("Ipol").fill(table_size, 7);
    return w.take();
}

}  // namespace halvore::test
