/*
 * Lays out an archive front to back, noting where each member's bytes begin so that the directory
 * written after them can point back. The count and length words start as zeros and are patched
 * last, once the size is known.
 */
#include "tests/support/vtar_writer.hpp"

#include <algorithm>

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_vtar(const std::vector<VtarMember>& members, const VtarOptions& options) {
    ByteWriter w;
    w.raw("Vtar").u32(options.version).u32(0).u32(0);
    std::vector<std::uint32_t> offsets;
    for (const auto& m : members) {
        offsets.push_back(static_cast<std::uint32_t>(w.size()));
        w.raw(m.data);
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& m = members[i];
        w.u32(m.type_code).u32(m.attr_a).u32(m.attr_b).u32(static_cast<std::uint32_t>(m.data.size())).u32(0);
        const std::string name = m.name.substr(0, std::min<std::size_t>(m.name.size(), 32));
        w.raw(name).zeros(32 - name.size());
        w.u32(0).u32(offsets[i]).u32(m.attr_c);
    }
    // A negative option means the true value; zero or more is written as given, even where it
    // contradicts the archive.
    w.patch_u32(8, options.count_word >= 0 ? static_cast<std::uint32_t>(options.count_word)
                                           : static_cast<std::uint32_t>(members.size()));
    w.patch_u32(12, options.length_word >= 0 ? static_cast<std::uint32_t>(options.length_word)
                                             : static_cast<std::uint32_t>(w.size()));
    return w.take();
}

std::size_t vtar_entry_at(const std::vector<std::uint8_t>& archive, std::size_t count, std::size_t i) {
    // Counted back from the end: 154 bytes with two entries put entry 1 at 154 - 128 + 64 = 90.
    return archive.size() - 64 * count + 64 * i;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace halvore::test
