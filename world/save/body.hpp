#pragma once
// The body of a saved game and the whole road of a save and a load.
//
// Body layout: a CBOR sequence of four items, each read by a decoder of its own: Named, Play,
// Grounds and the message list [[Sender, text]].
//   Grounds standing [Standing], cuts [Cut]
//   Standing solid: Solid, faces: PlacementKind
//   Solid centre; radius; ground; present; mass; faces [SolidFace]; nodes [SolidNode]
//   SolidFace a, b, c, normal: [f32; 3]; triangle_flags: u16; batch_flags: u32; surface: u8?;
//     damage_rate: f32; skin: (u8, u16)?; links [u32; 3]
//   SolidNode centre; radius; faces {start, end}; part, node: u64; open; pose: Pose?
//   Cut points [[f32; 2]]; faces [[[f32; 3]; 3]]; lo, hi: [f32; 2]
// A standing solid (solid k stands for object k) keeps its faces (Held) unless they are, bit for
// bit, the ones the object's parts give: with the mission's materials (Placed) or alone (Machine);
// those are left out and rebuilt on load from the loaded targets.
//
// A load reads Named, resolves its meshes and effects in the world freshly built from the
// save's mission (any that does not resolve: Install), reads Play with that world in the save
// context, then Grounds and the messages; the loaded world is checked as a whole and refused
// as damaged when an id points outside its lists, so it is never half loaded.
#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "sim/ground.hpp"
#include "world/play/play.hpp"
#include "world/save/container.hpp"
#include "world/save/kinds.hpp"
#include "world/save/points.hpp"
#include "world/save/record.hpp"
#include "world/save/saved_kinds.hpp"

namespace halvore::world::save {

template <>
struct SavedAs<Range<std::uint64_t>, std::pair<std::size_t, std::size_t>> {
    static Range<std::uint64_t> to(const std::pair<std::size_t, std::size_t>& v) { return {v.first, v.second}; }
    static DecodeStatus from(const Range<std::uint64_t>& v, std::pair<std::size_t, std::size_t>& out) {
        out = {static_cast<std::size_t>(v.start), static_cast<std::size_t>(v.end)};
        return {};
    }
};

constexpr auto describe_record(Of<sim::SolidFace>) {
    using F = sim::SolidFace;
    return record("SolidFace", field("a", &F::a), field("b", &F::b), field("c", &F::c), field("normal", &F::normal),
                  field("triangle_flags", &F::triangle_flags), field("batch_flags", &F::batch_flags),
                  field("surface", &F::surface), field("damage_rate", &F::damage_rate), field("skin", &F::skin),
                  field("links", &F::links));
}
constexpr auto describe_record(Of<sim::SolidNode>) {
    using N = sim::SolidNode;
    return record("SolidNode", field("centre", &N::centre), field("radius", &N::radius),
                  field_with<As<Range<std::uint64_t>>>("faces", &N::faces), field("part", &N::part),
                  field("node", &N::node), field("open", &N::open), field("pose", &N::pose));
}
constexpr auto describe_record(Of<sim::Solid>) {
    using S = sim::Solid;
    return record("Solid", field("centre", &S::centre), field("radius", &S::radius), field("ground", &S::ground),
                  field("present", &S::present), field("mass", &S::mass), field("faces", &S::faces),
                  field("nodes", &S::nodes));
}
// Worked out again from the faces and parts: the nodes' reaches and a machine's face sources, with
// the mesh part each node keeps of its source; a save places every node's corners and normals
// first, and a load builds them placed.
constexpr auto runtime_members(Of<sim::SolidNode>) {
    return std::tuple{&sim::SolidNode::reach_min, &sim::SolidNode::reach_max, &sim::SolidNode::corners_stale,
                      &sim::SolidNode::normals_stale, &sim::SolidNode::normals_bounded,
                      &sim::SolidNode::pass_radius, &sim::SolidNode::piece};
}
constexpr auto runtime_members(Of<sim::Solid>) { return std::tuple{&sim::Solid::sources}; }
constexpr auto describe_record(Of<sim::Cut>) {
    using C = sim::Cut;
    return record("Cut", field("points", &C::points), field("faces", &C::faces), field("lo", &C::lo),
                  field("hi", &C::hi));
}

struct Standing {
    sim::Solid solid;
    PlacementKind faces = PlacementKind::Held;
    static constexpr std::string_view record_name = "Standing";
    static constexpr auto fields() { return std::tuple{field("solid", &Standing::solid), field("faces", &Standing::faces)}; }
};
struct Grounds {
    std::vector<Standing> standing;
    std::vector<sim::Cut> cuts;
    static constexpr std::string_view record_name = "Grounds";
    static constexpr auto fields() { return std::tuple{field("standing", &Grounds::standing), field("cuts", &Grounds::cuts)}; }
};

using MessageLog = std::vector<std::pair<Sender, std::string>>;

// How each standing solid is saved, in order (solid k is object k): Placed, with no faces, when the
// object's parts rebuilt with its materials give its faces; else Machine, with none, when the parts
// alone give them; else Held with its faces. Nodes and the other values are kept in every case.
std::vector<Standing> standing_faces(const Play& play, std::span<const sim::Solid> standing);

// The runs Play's robots are written and read in beside the rest.
inline constexpr std::size_t play_robot_runs = 4;
// The buffers Play's writer puts its largest fields in: the battle's combat, two runs of its
// explosions and the runs of the robots.
struct PlayAside {
    std::array<std::vector<std::uint8_t>, 3 + play_robot_runs> buffers;
};

// The buffers the body's largest values are written into on threads beside the rest before they
// are spliced in: Play's battle and robots, and Grounds.
struct AsideBuffers {
    PlayAside play;
    std::vector<std::uint8_t> grounds;
};

// Named from the world's assembly and effects store, then Play, Grounds and the messages. A
// deflater given is shown the body as it is written (and stopped when the write fails).
platform::Result<std::vector<std::uint8_t>> write_save_body(const Play& play, const MessageLog& messages,
                                                            BodyDeflater* deflater = nullptr);
// The same written over `buffer` from its first byte (its length is kept, and grown when the body
// needs more); gives the body's bytes, which lie at its start. Aside buffers given are written
// into too; without them the write takes its own.
platform::Result<Bytes> write_save_body_over(std::vector<std::uint8_t>& buffer, const Play& play,
                                             const MessageLog& messages, BodyDeflater* deflater = nullptr,
                                             AsideBuffers* aside = nullptr);

// The memory a save writes its body, its stream and its file into, kept by whoever saves again
// and again (the play session): a save after the first then writes into pages already in place
// instead of taking some 35 MB of fresh ones from the system. It holds nothing a save reads.
struct SaveBuffers {
    std::vector<std::uint8_t> body;
    AsideBuffers aside;
    BodyDeflater deflater;
    std::vector<std::uint8_t> file;
};

struct RestoredPlay {
    Play play;
    MessageLog messages;
};
// `mission` is the world freshly built from the save's mission; it is consumed. A body item that
// does not read gives Version 1 and its fault line in `fault`; a world that fails the check,
// Damaged; a mesh or effect of Named the mission cannot give, Install.
SaveResult<RestoredPlay> restore_saved_play(Bytes body, Play mission, std::string* fault = nullptr);

// The whole road, to and from a slot file.
struct SaveInput {
    std::string mission;  // the mission's game path, as Head names it
    std::optional<std::uint64_t> level;
    std::string name;
    std::uint64_t made = 0;  // seconds since 1970
    std::array<std::uint8_t, 32> install{};
};
// Buffers given are written into (and kept as they grew); without them the save takes its own.
platform::Status save_play(const std::filesystem::path& slot, const SaveInput& input, const Play& play,
                           const MessageLog& messages, const platform::AtomicWriteSeam* seam = nullptr,
                           SaveBuffers* buffers = nullptr);
// A mission named by a save is a path of plain pieces under MISSIONS, never one to follow
// elsewhere; a head naming anything else is damaged, before any file is opened.
bool names_a_mission(std::string_view mission);
// Builds the fresh world of a Head's mission (the caller checks the name against its missions).
using MissionBuilder = std::function<platform::Result<Play>(const Head& head)>;
SaveResult<RestoredPlay> load_play(const std::filesystem::path& slot, const std::array<std::uint8_t, 32>& fingerprint,
                                   const MissionBuilder& build, std::string* fault = nullptr);
// The same from a file's bytes held in memory.
SaveResult<RestoredPlay> load_play_bytes(Bytes file, const std::array<std::uint8_t, 32>& fingerprint,
                                         const MissionBuilder& build, std::string* fault = nullptr);

}  // namespace halvore::world::save
