/*
 * Saves a foot mesh as its position in the table that save_meshes() returns and resolves it again
 * on load; strides and whole walkers go through the generic record functions instead.
 */
#include "world/save/walker.hpp"

#include "world/save/context.hpp"

namespace halvore::world::save {

std::optional<std::uint32_t> FeetMeshRef::index_of(const std::shared_ptr<const formats::Mesh>& mesh) {
    const auto& table = save_meshes();
    // Matching is by address, so an equal copy of a mesh is not found. Empty slots are skipped but
    // still count: in [null, A, B], B gives 2. A null mesh ends the loop at once and gives none,
    // which makes write fail.
    for (std::size_t i = 0; mesh && i < table.size(); ++i)
        if (table[i] && &table[i]->mesh == mesh.get()) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

EncodeStatus FeetMeshRef::write(Encoder& e, const std::shared_ptr<const formats::Mesh>& mesh) {
    const auto at = index_of(mesh);
    if (!at) return platform::fail("a mesh no assembly loaded");
    e.write_unsigned(*at);
    return {};
}

DecodeStatus FeetMeshRef::read(Decoder& d, std::shared_ptr<const formats::Mesh>& out) {
    MeshHandle entry;
    if (auto s = SharedMeshRef::read(d, entry); !s) return s;
    out = shared_mesh(entry);
    return {};
}

void FeetMeshRef::dump(Dumper& out, const std::shared_ptr<const formats::Mesh>& mesh) {
    out.leaf(mesh ? mesh->name : "none");
}

EncodeStatus write_stride_record(Encoder& e, const sim::Stride& stride) { return write_value(e, stride); }
DecodeResult<sim::Stride> read_stride_record(Decoder& d) { return read_value<sim::Stride>(d); }
EncodeStatus write_walker_state(Encoder& e, const sim::Walker& walker) { return write_value(e, walker); }
DecodeResult<sim::Walker> read_walker_state(Decoder& d) { return read_value<sim::Walker>(d); }

}  // namespace halvore::world::save
