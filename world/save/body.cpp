#include "world/save/body.hpp"

#include "platform/text.hpp"
#include "world/save/context.hpp"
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
EncodeStatus write_play_in_context(Encoder& e, const Play& play, Tables& t) {
    set_save_meshes(t.meshes);
    set_save_mission(std::nullopt);
    EncodeStatus written;
    {
        const auto guard = install_save_tables(t.meshes, t.effects);
        written = write_play(e, play);
    }
    clear_save_context();
    return written;
}

Grounds grounds_of(const sim::Ground& ground) {
    Grounds g;
    g.standing.reserve(ground.standing.size());
    for (const auto& solid : ground.standing) g.standing.push_back({solid, PlacementKind::Held});
    g.cuts = ground.cuts;
    return g;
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
DecodeResult<Play> read_play_in_context(Decoder& d, Play mission, const Tables& t) {
    const float sensitivity = mission.mouse_sensitivity;
    set_save_meshes(t.meshes);
    set_save_mission(std::move(mission));
    DecodeResult<Play> play = [&] {
        const auto guard = install_save_tables(t.meshes, t.effects);
        return read_play(d);
    }();
    clear_save_context();
    if (play) {
        // The user's current settings apply to a loaded game; the stack starts from its bottom.
        play->mouse_sensitivity = sensitivity;
        if (play->modes.size() > 1) play->modes.resize(1);
        play->killed.clear();
        play->navigation.reset();
    }
    return play;
}

// A mission named by a save is a path of plain pieces under MISSIONS, never one to follow
// elsewhere.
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

platform::Result<std::vector<std::uint8_t>> write_save_body(const Play& play, const MessageLog& messages) {
    Tables t = tables_of(play);
    Encoder e;
    if (auto s = write_named_record(e, t.named); !s) return std::unexpected(std::move(s).error());
    if (auto s = write_play_in_context(e, play, t); !s) return std::unexpected(std::move(s).error());
    if (auto s = write_value(e, grounds_of(play.ground)); !s) return std::unexpected(std::move(s).error());
    if (auto s = write_value(e, messages); !s) return std::unexpected(std::move(s).error());
    return std::vector<std::uint8_t>(e.bytes().begin(), e.bytes().end());
}

SaveResult<RestoredPlay> restore_saved_play(Bytes body, Play mission, std::string* fault) {
    ItemReader items(body);
    auto named = items.next<Named>();
    if (!named) return std::unexpected(unreadable(named.error(), fault));
    auto tables = resolve_named(std::move(*named), mission);
    if (!tables) return std::unexpected(tables.error());

    Decoder d(items.rest());
    auto play = read_play_in_context(d, std::move(mission), *tables);
    if (!play) return std::unexpected(unreadable(play.error(), fault));
    ItemReader after(items.rest().subspan(static_cast<std::size_t>(d.offset())));
    auto grounds = after.next<Grounds>();
    if (!grounds) return std::unexpected(unreadable(grounds.error(), fault));
    auto messages = after.next<MessageLog>();
    if (!messages) return std::unexpected(unreadable(messages.error(), fault));
    if (!after.rest().empty()) {
        if (fault) *fault = "the save's state does not read: bytes after its last item";
        return std::unexpected(save_error::Damaged{});
    }

    sim::Ground& ground = play->ground;
    ground.standing.clear();
    for (auto& s : grounds->standing) ground.standing.push_back(std::move(s.solid));
    ground.cuts = std::move(grounds->cuts);
    reindex_ground(ground);
    // The pools held the saved scene's instances; the scene built for the loaded world fills them anew.
    for (auto& pool : play->battle.pools) pool.clear();

    if (auto bad = check_loaded_play(*play)) {
        if (fault) *fault = "the saved world does not hold together: " + *bad;
        return std::unexpected(save_error::Damaged{});
    }
    return RestoredPlay{std::move(*play), std::move(*messages)};
}

platform::Status save_play(const std::filesystem::path& slot, const SaveInput& input, const Play& play,
                           const MessageLog& messages, const platform::AtomicWriteSeam* seam) {
    auto body = write_save_body(play, messages);
    if (!body) return std::unexpected(std::move(body).error());
    Head head{input.mission, input.level, input.name, input.made, std::string(program_text), input.install};
    return write_save_file(slot, head, *body, seam);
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
