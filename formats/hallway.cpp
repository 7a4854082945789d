// Hallway member (the last directory entry of type code 17 in a model's Vtar archive; attr_a
// vertices n, attr_b links k, exactly 20n + 40k bytes):
//   n vertices: three f32 position, u32 flags, u32 joint
//   k links: u32 start, u32 end, eight 32-bit tail words
#include "formats/hallway.hpp"

#include "formats/vtar.hpp"

namespace halvore::formats {

FormatResult<HallWay> read_hallway(Bytes bytes, std::string_view name) {
    HV_TRY_ASSIGN(const VtarDirectory directory, read_vtar_directory(bytes, name));
    const VtarEntry* entry = nullptr;
    for (auto it = directory.entries.rbegin(); it != directory.entries.rend() && !entry; ++it)
        if (it->type_code == 17) entry = &*it;
    if (!entry) return HallWay{};
    HV_TRY_ASSIGN(const Bytes member, vtar_entry_data(bytes, name, *entry));
    const std::uint64_t n = entry->attr_a, k = entry->attr_b;
    if (20 * n + 40 * k != member.size()) return format_fail(name, "hall way size does not match its counts");
    HallWay out;
    out.vertices.reserve(n);
    out.links.reserve(k);
    // The length matches the counts, so every read below fits.
    ByteCursor c(member, name, 0, "hall way");
    for (std::uint64_t i = 0; i < n; ++i) {
        Vertex v;
        v.position = c.read_vec3().value();
        v.flags = c.read_u32().value();
        v.joint = c.read_u32().value();
        out.vertices.push_back(v);
    }
    for (std::uint64_t i = 0; i < k; ++i) {
        Link link{};
        link.start = c.read_u32().value();
        link.end = c.read_u32().value();
        for (auto& w : link.tail) w = c.read_i32().value();
        out.links.push_back(link);
    }
    return out;
}

namespace {

LinkEnd link_end(std::int32_t a, std::int32_t b) {
    const EndKind kind = b == -1 ? EndKind::None : (b != 0 && a != -1 ? EndKind::TwoSided : EndKind::OneSided);
    return LinkEnd{kind, a};
}

}  // namespace

std::pair<LinkEnd, LinkEnd> hallway_link_ends(const Link& link) {
    return {link_end(link.tail[0], link.tail[1]), link_end(link.tail[4], link.tail[5])};
}

const Vertex* find_hallway_vertex(const HallWay& hallway, std::uint32_t mask) {
    for (const auto& v : hallway.vertices)
        if ((v.flags & mask) != 0) return &v;
    return nullptr;
}

}  // namespace halvore::formats
