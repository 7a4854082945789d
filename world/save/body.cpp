#include "world/save/body.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include <boost/pfr/core.hpp>

#include "platform/text.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_solids.hpp"
#include "world/save/context.hpp"
#include "world/save/load_checks.hpp"
#include "world/save/named.hpp"
#include "world/save/play_record.hpp"

namespace halvore::world::save {
namespace {

struct Tables {
    Named named;
    std::vector<MeshHandle> meshes;
    std::vector<SharedTemplate> effects;
};

Tables tables_of(const Play& play) {
    Tables t;
    for (auto& [key, mesh] : collect_meshes(play.assembly)) {
        t.named.meshes.push_back(key);
        t.meshes.push_back(std::move(mesh));
    }
    for (auto& [name, effect] : collect_effect_templates(play.fx)) {
        t.named.effects.push_back(name);
        t.effects.push_back(std::move(effect));
    }
    t.named.units = play.assembly.unit_definitions;
    return t;
}

// Writes Play with the tables installed; the context is cleared whatever the write gives.
EncodeStatus write_play_in_context(Encoder& e, const Play& play, Tables& t, PlayAside* aside) {
    set_save_meshes(t.meshes);
    set_save_mission(std::nullopt);
    EncodeStatus written;
    {
        const auto guard = install_save_tables(t.meshes, t.effects);
        written = write_play(e, play, aside);
    }
    clear_save_context();
    return written;
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same_bits(glm::vec3 a, glm::vec3 b) { return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z); }

// Bit for bit, so that a rebuilt face loads exactly as the one it stands for.
bool same_face(const sim::SolidFace& f, const sim::SolidFace& g) {
    return same_bits(f.a, g.a) && same_bits(f.b, g.b) && same_bits(f.c, g.c) && same_bits(f.normal, g.normal) &&
           f.triangle_flags == g.triangle_flags && f.batch_flags == g.batch_flags && f.surface == g.surface &&
           same_bits(f.damage_rate, g.damage_rate) && f.skin == g.skin && f.links == g.links;
}

bool same_faces(std::span<const sim::SolidFace> a, std::span<const sim::SolidFace> b) {
    return std::ranges::equal(a, b, same_face);
}

// Whether `held` is the face a build from the parts alone would give where the build with the
// materials gave `placed`: the two builds differ only in the surface, which the parts alone leave
// empty.
bool same_face_without_surface(const sim::SolidFace& placed, const sim::SolidFace& held) {
    sim::SolidFace bare = placed;
    bare.surface.reset();
    bare.damage_rate = 0;
    return same_face(bare, held);
}

// The faces of object `id` as the mission built them (with its materials), or from its parts alone.
std::vector<sim::SolidFace> rebuilt_faces(const Play& play, std::size_t id, PlacementKind kind) {
    const Battle& battle = play.battle;
    const sim::Target& t = battle.combat.targets[id];
    if (kind == PlacementKind::Machine) return solid_from_parts(t.parts, t.centre, t.radius, false).faces;
    const bool ground = id < battle.placed_kinds.size() && battle.placed_kinds[id] == 0;
    return solid_from_parts_with_materials(t.parts, t.centre, t.radius, ground,
                                           id < battle.wears.size() ? &battle.wears[id] : nullptr, play.materials)
        .faces;
}


// work(i) for every i below n, shared out among a few threads, this one among them.
template <class Work>
void share_out(std::size_t n, const Work& work) {
    constexpr unsigned kMostThreads = 8;
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) work(i);
    };
    const unsigned threads = std::min({std::max(1u, std::thread::hardware_concurrency()), kMostThreads,
                                       static_cast<unsigned>(std::min<std::size_t>(n, kMostThreads))});
    std::vector<std::jthread> helpers;
    try {
        for (unsigned k = 1; k < threads; ++k) helpers.emplace_back(run);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share the work.
    }
    run();
}

// Standing solids back in the ground, the faces that were left out rebuilt (each only reads the
// world, so they are rebuilt side by side); false when one names an object past the targets.
bool restore_standing(Play& play, std::vector<Standing> standing) {
    for (std::size_t id = 0; id < standing.size(); ++id)
        if (standing[id].faces != PlacementKind::Held && id >= play.battle.combat.targets.size()) return false;
    share_out(standing.size(), [&](std::size_t id) {
        Standing& s = standing[id];
        if (s.faces != PlacementKind::Held) s.solid.faces = rebuilt_faces(play, id, s.faces);
    });
    sim::Ground& ground = play.ground;
    ground.standing.clear();
    ground.standing.reserve(standing.size());
    for (Standing& s : standing) ground.standing.push_back(std::move(s.solid));
    return true;
}

// Resolves Named in the fresh mission: its unit definitions, meshes and effects.
std::expected<Tables, SaveError> resolve_named(Named named, Play& mission) {
    Tables t;
    mission.assembly.unit_definitions = std::move(named.units);
    for (const auto& [library, member] : named.meshes) {
        MeshHandle mesh = assembly_mesh(mission.assembly, formats::ResourceRef{library, member});
        if (!mesh) return std::unexpected(save_error::Install{});
        t.meshes.push_back(std::move(mesh));
    }
    for (const auto& name : named.effects) {
        SharedTemplate effect = find_effect_template(mission.fx, name);
        if (!effect) return std::unexpected(save_error::Install{});
        t.effects.push_back(std::move(effect));
    }
    t.named = std::move(named);
    return t;
}

// Reads Play with the fresh mission in the context; what a load resets is taken from it too.
DecodeResult<Play> read_play_in_context(Decoder& d, Play mission, const Tables& t, const ReadMeanwhile& meanwhile) {
    set_save_meshes(t.meshes);
    set_save_mission(std::move(mission));
    DecodeResult<Play> play = [&] {
        const auto guard = install_save_tables(t.meshes, t.effects);
        return read_play(d, meanwhile);
    }();
    clear_save_context();
    if (play) {
        play->killed.clear();
        play->navigation.reset();
    }
    return play;
}

}  // namespace

bool names_a_mission(std::string_view mission) {
    constexpr std::string_view root = "MISSIONS/";
    if (mission.size() <= root.size()) return false;
    for (std::size_t i = 0; i < root.size(); ++i)
        if (platform::ascii_upper(mission[i]) != root[i]) return false;
    const std::string_view rest = mission.substr(root.size());
    for (std::size_t start = 0;;) {
        const std::size_t end = rest.find('/', start);
        const std::string_view piece = rest.substr(start, end == std::string_view::npos ? end : end - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (piece.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

namespace {

SaveResult<RestoredPlay> load_checked(SaveResult<LoadedSave> loaded, const std::array<std::uint8_t, 32>& fingerprint,
                                      const MissionBuilder& build, std::string* fault) {
    if (!loaded) return std::unexpected(loaded.error());
    if (!names_a_mission(loaded->head.mission)) return std::unexpected(save_error::Damaged{});
    if (auto s = check_save_install(loaded->head, fingerprint); !s) return std::unexpected(s.error());
    auto mission = build(loaded->head);
    if (!mission) return std::unexpected(save_error::Unread{mission.error().message()});
    return restore_saved_play(loaded->body, std::move(*mission), fault);
}

SaveError unreadable(const DecodeError& error, std::string* fault) {
    if (fault) *fault = unreadable_body_line(error);
    return unreadable_body();
}

}  // namespace

std::vector<Standing> standing_faces(const Play& play, std::span<const sim::Solid> standing) {
    // Each solid's rebuild only reads the world, so they are shared out among a few threads.
    std::vector<Standing> out(standing.size());
    const std::size_t targets = play.battle.combat.targets.size();
    share_out(standing.size(), [&](std::size_t id) {
        const sim::Solid& solid = standing[id];
        sim::place_all_corners(solid);
        // Everything saved but the faces, which are copied only when no rebuild gives them; the
        // face sources are worked out again. (A member added to the solid must be added here too.)
        static_assert(boost::pfr::tuple_size_v<sim::Solid> == 8);
        Standing s{.solid = {.centre = solid.centre, .radius = solid.radius, .ground = solid.ground,
                             .present = solid.present, .mass = solid.mass, .faces = {}, .nodes = solid.nodes, .sources = {}},
                   .faces = PlacementKind::Held};
        // One build serves both comparisons: the one from the parts alone is the one with the
        // materials, its surfaces left empty.
        if (id < targets) {
            const std::vector<sim::SolidFace> placed = rebuilt_faces(play, id, PlacementKind::Placed);
            if (same_faces(placed, solid.faces)) s.faces = PlacementKind::Placed;
            else if (std::ranges::equal(placed, solid.faces, same_face_without_surface)) s.faces = PlacementKind::Machine;
        }
        if (s.faces == PlacementKind::Held) s.solid.faces = solid.faces;
        out[id] = std::move(s);
    });
    return out;
}

platform::Result<Bytes> write_save_body_over(std::vector<std::uint8_t>& buffer, const Play& play,
                                             const MessageLog& messages, BodyDeflater* deflater,
                                             AsideBuffers* aside) {
    AsideBuffers own;
    AsideBuffers& room = aside ? *aside : own;
    Tables t = tables_of(play);
    Encoder e(buffer, Encoder::Overwrite{});
    // Declared after the encoder, so that on a failure (or a fault thrown) the deflater's workers
    // are done with its bytes before they go.
    struct StopUnlessDone {
        BodyDeflater* deflater;
        bool done = false;
        ~StopUnlessDone() {
            if (deflater && !done) deflater->stop();
        }
    } stop{deflater};
    if (deflater) e.show_to(*deflater);
    // Grounds, the standing solids' faces rebuilt to be compared, is written into a buffer of its
    // own while Play is written: both only read the world, neither takes the save context, and the
    // thread is joined (by the future) before the body is returned. Without a thread to be had, it
    // is written at the moment its bytes are needed.
    std::future<std::pair<EncodeStatus, Bytes>> grounds =
        std::async(std::launch::async | std::launch::deferred, [&play, &buffer = room.grounds] {
            Encoder g(buffer, Encoder::Overwrite{});
            EncodeStatus status = write_value(g, Grounds{standing_faces(play, play.ground.standing), play.ground.cuts});
            return std::pair{std::move(status), g.written()};
        });
    if (auto s = write_named_record(e, t.named); !s) return std::unexpected(std::move(s).error());
    if (auto s = write_play_in_context(e, play, t, &room.play); !s) return std::unexpected(std::move(s).error());
    auto [written, bytes] = grounds.get();
    if (!written) return std::unexpected(std::move(written).error());
    e.splice(bytes);
    if (auto s = write_value(e, messages); !s) return std::unexpected(std::move(s).error());
    stop.done = true;
    return e.written();
}

platform::Result<std::vector<std::uint8_t>> write_save_body(const Play& play, const MessageLog& messages,
                                                            BodyDeflater* deflater) {
    std::vector<std::uint8_t> buffer;
    auto body = write_save_body_over(buffer, play, messages, deflater);
    if (!body) return std::unexpected(std::move(body).error());
    buffer.resize(body->size());
    return buffer;
}

SaveResult<RestoredPlay> restore_saved_play(Bytes body, Play mission, std::string* fault) {
    const auto damaged = [&](std::string why) {
        if (fault) *fault = "the saved world does not hold together: " + std::move(why);
        return std::unexpected(save_error::Damaged{});
    };
    ItemReader items(body);
    auto named = items.next<Named>();
    if (!named) return std::unexpected(unreadable(named.error(), fault));
    // Checked before any of them opens a file.
    if (auto bad = check_named(*named)) return damaged(std::move(*bad));
    const MissionShape shape = mission_shape(mission);
    const float sensitivity = mission.mouse_sensitivity;
    const sim::MachineControls keys = mission.hero.pilot;
    auto tables = resolve_named(std::move(*named), mission);
    if (!tables) return std::unexpected(tables.error());

    // Grounds and the messages, read from where Play ends: while Play's largest fields are still
    // being read when that can be, else after it.
    struct Rest {
        std::uint64_t from = 0;
        std::optional<DecodeResult<Grounds>> grounds;
        std::optional<DecodeResult<MessageLog>> messages;
        bool trailing = false;
    };
    std::optional<Rest> rest;
    const auto read_rest = [&](std::uint64_t from) {
        Rest r{from, {}, {}, false};
        ItemReader after(items.rest().subspan(static_cast<std::size_t>(from)));
        r.grounds = after.next<Grounds>();
        if (*r.grounds) r.messages = after.next<MessageLog>();
        if (r.messages && *r.messages) r.trailing = !after.rest().empty();
        rest = std::move(r);
    };
    Decoder d(items.rest());
    auto play = read_play_in_context(d, std::move(mission), *tables, read_rest);
    if (!play) return std::unexpected(unreadable(play.error(), fault));
    if (!rest || rest->from != d.offset()) read_rest(d.offset());
    auto& grounds = *rest->grounds;
    if (!grounds) return std::unexpected(unreadable(grounds.error(), fault));
    auto& messages = *rest->messages;
    if (!messages) return std::unexpected(unreadable(messages.error(), fault));
    if (rest->trailing) {
        if (fault) *fault = "the save's state does not read: bytes after its last item";
        return std::unexpected(save_error::Damaged{});
    }

    // The world is checked before anything is built from it.
    if (auto bad = check_saved_values(*play)) return damaged(std::move(*bad));
    if (auto bad = check_against_mission(*play, shape)) return damaged(std::move(*bad));
    if (auto bad = check_part_names(*play)) return damaged(std::move(*bad));
    if (auto bad = check_saved_values(*grounds)) return damaged(std::move(*bad));
    if (!restore_standing(*play, std::move(grounds->standing)))
        return damaged("a standing solid's faces name no object");
    sim::Ground& ground = play->ground;
    ground.cuts = std::move(grounds->cuts);
    reindex_ground(ground);
    // The pools held the saved scene's instances; the scene built for the loaded world fills them anew.
    for (auto& pool : play->battle.pools) pool.clear();

    if (auto bad = check_loaded_play(*play)) return damaged(std::move(*bad));
    // A loaded game starts from the bottom of its mode stack, with no key held and no loop
    // sounding, under the user's current keys and settings rather than the saved ones.
    clear_mode_stack(*play);
    play->mouse_sensitivity = sensitivity;
    sim::copy_key_config(play->hero.pilot, keys);
    return RestoredPlay{std::move(*play), std::move(*messages)};
}

platform::Status save_play(const std::filesystem::path& slot, const SaveInput& input, const Play& play,
                           const MessageLog& messages, const platform::AtomicWriteSeam* seam, SaveBuffers* buffers) {
    std::optional<SaveBuffers> own;
    SaveBuffers& b = buffers ? *buffers : own.emplace();
    // The deflater's workers read the body's buffer: whatever way this returns, they are joined
    // and its pieces dropped first, so the buffers are ready for the next save.
    struct Settled {
        BodyDeflater& deflater;
        ~Settled() { deflater.stop(); }
    } settled{b.deflater};
    auto body = write_save_body_over(b.body, play, messages, &b.deflater, &b.aside);
    if (!body) return std::unexpected(std::move(body).error());
    Head head{input.mission, input.level, input.name, input.made, std::string(program_text), input.install};
    return write_save_file_from(b.file, slot, head, *body, seam, &b.deflater);
}

SaveResult<RestoredPlay> load_play_bytes(Bytes file, const std::array<std::uint8_t, 32>& fingerprint,
                                         const MissionBuilder& build, std::string* fault) {
    return load_checked(load_save_bytes(file), fingerprint, build, fault);
}

SaveResult<RestoredPlay> load_play(const std::filesystem::path& slot, const std::array<std::uint8_t, 32>& fingerprint,
                                   const MissionBuilder& build, std::string* fault) {
    return load_checked(load_save_file(slot), fingerprint, build, fault);
}

}  // namespace halvore::world::save
