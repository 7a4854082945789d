/*
 * Holds, for each thread, the tables and the mission that a body's records are written and read
 * through. A write searches a table for a shared handle and saves its index; a read checks that
 * index against the table's size and copies the handle out, so both sides need equal tables in
 * equal order. The setters and the two RAII classes fill this state, and the reference codecs and
 * save_mission draw on it.
 */
#include "world/save/context.hpp"

#include <algorithm>

namespace halvore::world::save {
namespace {

struct Context {
    std::optional<Play> mission;
    std::vector<MeshHandle> meshes;
    std::vector<MeshHandle> mesh_values;
    std::vector<SharedTemplate> effects;
};

// Made on a thread's first use, so no lock is needed; a thread that installed nothing finds empty
// tables, and its lookups fail.
Context& context() {
    thread_local Context here;
    return here;
}

// A linear search by the handle's own ==, where the first match wins: in {a, b, a}, a gives 0 and
// b gives 1.
template <class T>
std::optional<std::uint32_t> position_of(const std::vector<T>& table, const T& handle) {
    const auto at = std::find(table.begin(), table.end(), handle);
    if (at == table.end()) return std::nullopt;
    return static_cast<std::uint32_t>(at - table.begin());
}

}  // namespace

void set_save_mission(std::optional<Play> mission) { context().mission = std::move(mission); }
void set_save_meshes(std::vector<MeshHandle> meshes) { context().meshes = std::move(meshes); }

// The exchange moves the new tables in and the old ones into the members, so guards can nest. Drop
// them in reverse order and on the thread that made them, because the destructor writes to the
// context of the thread it runs on.
SaveTablesGuard::SaveTablesGuard(std::vector<MeshHandle> mesh_values, std::vector<SharedTemplate> effects)
    : mesh_values_(std::exchange(context().mesh_values, std::move(mesh_values))),
      effects_(std::exchange(context().effects, std::move(effects))) {}

SaveTablesGuard::~SaveTablesGuard() {
    context().mesh_values = std::move(mesh_values_);
    context().effects = std::move(effects_);
}

SaveTablesGuard install_save_tables(std::vector<MeshHandle> mesh_values, std::vector<SharedTemplate> effects) {
    return SaveTablesGuard(std::move(mesh_values), std::move(effects));
}

// Leaves mesh_values and effects alone, as the guard that installed them puts the earlier ones
// back itself.
void clear_save_context() {
    context().meshes.clear();
    context().mission.reset();
}

SaveTables current_save_tables() { return {context().meshes, context().mesh_values, context().effects}; }

SaveTablesOnThread::SaveTablesOnThread(const SaveTables& tables) {
    Context& here = context();
    here.meshes = tables.meshes;
    here.mesh_values = tables.mesh_values;
    here.effects = tables.effects;
    here.mission.reset();
}

// Unlike SaveTablesGuard this restores nothing, so a context the thread held before is lost.
SaveTablesOnThread::~SaveTablesOnThread() { context() = Context{}; }

// The pointer leads into this thread's context and dangles after clear_save_context. FromMission
// moves pieces out through it, so a second take of the same piece finds a moved-from value.
Play* save_mission() { return context().mission ? &*context().mission : nullptr; }
const std::vector<MeshHandle>& save_meshes() { return context().meshes; }

std::vector<std::pair<ResourceKey, MeshHandle>> collect_meshes(const Assembly& assembly) {
    std::vector<std::pair<ResourceKey, MeshHandle>> out;
    for (const auto& [key, mesh] : assembly.meshes)
        if (mesh) out.emplace_back(key, mesh);
    // Sorting frees the positions from the iteration order of the assembly's container.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::vector<std::pair<std::string, SharedTemplate>> collect_effect_templates(const Fx& fx) {
    std::vector<std::pair<std::string, SharedTemplate>> out;
    for (const auto& [name, effect] : fx.templates)
        if (effect) out.emplace_back(name, effect);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::optional<std::uint32_t> SharedMeshRef::index_of(const MeshHandle& mesh) {
    return mesh ? position_of(context().meshes, mesh) : std::nullopt;
}

// A null handle has no index and fails too. Nothing is encoded before the lookup succeeds.
EncodeStatus SharedMeshRef::write(Encoder& e, const MeshHandle& mesh) {
    const auto at = index_of(mesh);
    if (!at) return platform::fail("a mesh no assembly loaded");
    e.write_unsigned(*at);
    return {};
}

DecodeStatus SharedMeshRef::read(Decoder& d, MeshHandle& out) {
    std::uint32_t index = 0;
    if (auto s = Codec<std::uint32_t>::read(d, index); !s) return s;
    // With 3 meshes, index 2 is the last accepted and 3 fails, leaving out untouched.
    if (index >= context().meshes.size()) return decode_fail(DecodeError::mismatch("no mesh " + std::to_string(index)));
    out = context().meshes[index];
    return {};
}

EncodeStatus Codec<formats::Mesh>::write(Encoder&, const formats::Mesh& mesh) {
    return platform::fail(mesh.name + " is no mesh of the install's");
}

// The index is still decoded first, so malformed input reports its own error and the refusal can
// name the number.
DecodeStatus Codec<formats::Mesh>::read(Decoder& d, formats::Mesh&) {
    std::uint32_t index = 0;
    if (auto s = Codec<std::uint32_t>::read(d, index); !s) return s;
    return decode_fail(DecodeError::mismatch("no mesh " + std::to_string(index)));
}

void SharedMeshRef::dump(Dumper& out, const MeshHandle& mesh) { out.leaf(mesh ? mesh->mesh.name : "none"); }

std::optional<std::uint32_t> EffectTemplateRef::index_of(const SharedTemplate& effect) {
    return effect ? position_of(context().effects, effect) : std::nullopt;
}

EncodeStatus EffectTemplateRef::write(Encoder& e, const SharedTemplate& effect) {
    const auto at = index_of(effect);
    // A null effect also lands here, so its name is read only behind the test.
    if (!at) return platform::fail((effect ? effect->name : std::string("none")) + " is no effect of the install's");
    e.write_unsigned(*at);
    return {};
}

DecodeStatus EffectTemplateRef::read(Decoder& d, SharedTemplate& out) {
    std::uint32_t index = 0;
    if (auto s = Codec<std::uint32_t>::read(d, index); !s) return s;
    if (index >= context().effects.size()) return decode_fail(DecodeError::mismatch("no effect " + std::to_string(index)));
    out = context().effects[index];
    return {};
}

void EffectTemplateRef::dump(Dumper& out, const SharedTemplate& effect) { out.leaf(effect ? effect->name : "none"); }

}  // namespace halvore::world::save
