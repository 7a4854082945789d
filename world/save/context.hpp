#pragma once
// The save context: what the records of a body need beyond their own bytes. While a body is
// written it holds the tables that turn a shared mesh or effect template into its position in
// the name lists of Named; while a body is read, the same tables the other way, and the world
// freshly built from the saved game's mission, from which every piece the save does not hold is
// taken (each such piece is written as null).
//
// The context belongs to the thread that set it; a thread that writes or reads a part of the same
// body beside it installs a copy of the tables (SaveTablesOnThread).
// Outside a body's write or read the mesh and mission slots are empty.
//
// Every record of this world holds its meshes shared, as handles into the assembly's cache; none
// holds a mesh of its own by value. So the value tables are only installed, never searched: there
// is no lookup of a mesh by its contents nor a copy of a saved one, and a mesh held by value is
// refused by its codec below, with the texts a search that found nothing would give.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "world/play/play.hpp"
#include "world/save/named.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

void set_save_mission(std::optional<Play> mission);
void set_save_meshes(std::vector<MeshHandle> meshes);
// Puts back what the tables held before when it is dropped.
class SaveTablesGuard {
public:
    SaveTablesGuard(std::vector<MeshHandle> mesh_values, std::vector<SharedTemplate> effects);
    ~SaveTablesGuard();
    SaveTablesGuard(const SaveTablesGuard&) = delete;
    SaveTablesGuard& operator=(const SaveTablesGuard&) = delete;

private:
    std::vector<MeshHandle> mesh_values_;
    std::vector<SharedTemplate> effects_;
};
[[nodiscard]] SaveTablesGuard install_save_tables(std::vector<MeshHandle> mesh_values,
                                                  std::vector<SharedTemplate> effects);
void clear_save_context();

// The tables of this thread's read, for a thread that reads a part of the same body beside it.
// That thread gets no mission: a part that takes a piece from it fails to read there.
struct SaveTables {
    std::vector<MeshHandle> meshes;
    std::vector<MeshHandle> mesh_values;
    std::vector<SharedTemplate> effects;
};
SaveTables current_save_tables();
// Installs the tables on this thread until it is dropped, which empties the context again.
class SaveTablesOnThread {
public:
    explicit SaveTablesOnThread(const SaveTables& tables);
    ~SaveTablesOnThread();
    SaveTablesOnThread(const SaveTablesOnThread&) = delete;
    SaveTablesOnThread& operator=(const SaveTablesOnThread&) = delete;
};
// The freshly built world of a read, or none.
Play* save_mission();
// The mesh table of the body being written or read, by position.
const std::vector<MeshHandle>& save_meshes();

// The loaded meshes of the assembly by (library, member), sorted byte by byte; entries that did
// not load are left out.
std::vector<std::pair<ResourceKey, MeshHandle>> collect_meshes(const Assembly& assembly);
// The found templates of the effects store by name, sorted byte by byte; misses are left out.
std::vector<std::pair<std::string, SharedTemplate>> collect_effect_templates(const Fx& fx);

// References through the tables: a position in the name lists.
// index_of gives the position written, none where the write fails.
struct SharedMeshRef {
    static std::string description() { return "u32"; }
    static std::optional<std::uint32_t> index_of(const MeshHandle& mesh);
    static EncodeStatus write(Encoder& e, const MeshHandle& mesh);
    static DecodeStatus read(Decoder& d, MeshHandle& out);
    static void dump(Dumper& out, const MeshHandle& mesh);
};
// A mesh held by value: no record of this world holds one, and a save never does.
template <>
struct Codec<formats::Mesh> {
    static std::string description() { return "u32"; }
    static EncodeStatus write(Encoder& e, const formats::Mesh& mesh);
    static DecodeStatus read(Decoder& d, formats::Mesh& out);
    static void dump(Dumper& out, const formats::Mesh& mesh) { out.leaf(mesh.name); }
};
struct EffectTemplateRef {
    static std::string description() { return "u32"; }
    static std::optional<std::uint32_t> index_of(const SharedTemplate& effect);
    static EncodeStatus write(Encoder& e, const SharedTemplate& effect);
    static DecodeStatus read(Decoder& d, SharedTemplate& out);
    static void dump(Dumper& out, const SharedTemplate& effect);
};

// A piece the save does not hold: written as null, read from null or undefined (after any tags)
// and taken from the context's mission. `Piece` gives `take(Play& mission, M& out)`, false when
// the mission lacks the piece, and `missing`, the failure's text.
template <class Piece>
struct Relinked {
    static std::string description() { return "unit"; }
    template <class M>
    static EncodeStatus write(Encoder& e, const M&) {
        e.write_null();
        return {};
    }
    template <class M>
    static DecodeStatus read(Decoder& d, M& out) {
        if (auto s = d.read_null(); !s) return s;
        Play* mission = save_mission();
        if (!mission || !Piece::take(*mission, out)) return decode_fail(DecodeError::mismatch(std::string(Piece::missing)));
        return {};
    }
    template <class M>
    static void dump(Dumper& out, const M&) {
        out.leaf("relinked");
    }
};

// The pieces of the world whose records are not written yet: held as null like the pieces the
// mission supplies, and taken from the fresh mission on a load until their records come.
template <auto Member>
struct FromMission {
    static constexpr std::string_view missing = "the mission has no world to take it from";
    template <class M>
    static bool take(Play& mission, M& out) {
        out = std::move(mission.*Member);
        return true;
    }
};
template <auto Member>
using Later = Relinked<FromMission<Member>>;

}  // namespace halvore::world::save
