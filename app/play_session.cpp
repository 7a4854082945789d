/*
 * Builds a mission from the game's folder into a PlaySession, which then carries the scenery,
 * world, scene, briefing, music and sound. start_play either starts a mission fresh or hands a
 * save to restart_play, which starts the save's mission first and then puts the saved world in
 * place of the new one. play_mission_again rebuilds the world inside the same session. Faults that
 * stop a start go back as results, while an unreadable briefing, menu font or cockpit is logged
 * and play goes on without it. A session may have no play, so much of the code tests for one. The
 * cockpit is built later, once there is a renderer.
 */
#include "app/play_session.hpp"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "app/cockpit_scene.hpp"
#include "app/runs.hpp"
#include "app/slots.hpp"
#include "app/ui_frame.hpp"
#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "formats/notices.hpp"
#include "world/play/play_digest.hpp"
#include "platform/files.hpp"
#include "formats/cfg.hpp"
#include "world/keys/settings.hpp"
#include "world/play/commands.hpp"
#include "world/play/readings.hpp"
#include "world/mission/fingerprint.hpp"
#include "world/mission/mission_files.hpp"
#include "world/cockpit/messages.hpp"
#include "world/save/body.hpp"
#include "world/shell/font.hpp"
#include "sim/sky.hpp"

namespace halvore::app {

namespace {

constexpr const char* kDefaultMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01";

// Used for the log line alone. Any level other than 0 and 1 reads as hard.
std::string level_word(const Options& options) {
    if (!options.level) return "of Grey_3D.ini";
    if (*options.level == 0) return "easy";
    return *options.level == 1 ? "medium" : "hard";
}

// The world and the scenery of a mission, as a start and a start again build them.
struct BuiltWorld {
    world::Scenery scenery;
    // Empty when the options ask only to fly over the scenery, or when build_play gives none. The
    // scene is made from the play, so it is then empty too.
    std::optional<world::Play> play;
    std::optional<world::Scene> scene;
};

platform::Result<BuiltWorld> build_world(const std::filesystem::path& game_folder, const std::string& mission_path,
                                         const MissionRecord& mission, const Options& options,
                                         const std::function<void(std::uint8_t)>& on_stage) {
    BuiltWorld built;
    // The scenery loader counts its stages as int; this narrows them for the caller's callback.
    const world::LoadingStage scenery_stage = [&](int stage) { on_stage(static_cast<std::uint8_t>(stage)); };
    HV_TRY_ASSIGN(built.scenery,
                  world::load_scenery(game_folder, mission_path + "/data.tma", mission.data, scenery_stage));
    // Flying needs the scenery alone, so the play and the scene stay empty.
    if (options.fly) return built;
    HV_TRY_ASSIGN(built.play, build_play(game_folder, mission, options, on_stage));
    if (!built.play) return built;
    // This must come before build_scene, which takes the scenery's models and materials and so
    // needs those the play still lacked.
    load_missing_play_models(*built.play, built.scenery);
    HV_TRY_ASSIGN(built.scene, world::build_scene(built.scenery.models, built.scenery.materials, *built.play));
    run_text_play(*built.play, mission, options);
    for (const std::string& name : options.hold) world::control_machine(*built.play, name, true);
    // Taken after the text play and the held controls, so anything they changed is part of the
    // digest.
    if (options.trace) fmt::print(stderr, "world: digest {:016x} at its start\n", world::digest_play(*built.play));
    return built;
}

}  // namespace

// Behind the hero's start and above it, looking down at 0.3 radians; else above the map's corner.
FreeCamera default_mission_camera(const MissionRecord& mission) {
    // Without a hero this stands as it is, 50 above the origin; with one, only the pitch of -0.3
    // is kept.
    FreeCamera c{0, 0, 50, 0, -0.3f};
    if (!mission.hero) return c;
    const glm::vec3 p = mission.hero->position;
    const float yaw = mission.hero->yaw;
    // The camera sits 40 units off along its own line of sight, which is 38.2 back and 11.8 up,
    // plus 4 more in height. For a hero at the origin with yaw 0 that gives x 0, y -38.2 and z
    // 15.8.
    const float back = 40.0f * std::cos(0.3f);
    c.x = p.x + back * std::sin(yaw);
    c.y = p.y - back * std::cos(yaw);
    c.z = p.z + 4.0f + 40.0f * std::sin(0.3f);
    c.yaw = yaw;
    return c;
}

namespace {

// The wall clock in milliseconds since 1970 cut to 32 bits (0 before 1970): the music's seeds.
std::uint32_t wall_clock_seed() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The cast keeps the low 32 bits, so the value wraps round about every 49.7 days, which does
    // no harm to a seed.
    return ms < 0 ? 0u : static_cast<std::uint32_t>(ms);
}

// None when the mission's configuration does not read; the caller goes on without it.
std::optional<world::AmbientMusic> load_ambient_playlist(const std::filesystem::path& game_folder,
                                                         const std::filesystem::path& mission_folder) {
    auto music = world::ambient_music_config(game_folder, mission_folder);
    // Nothing is logged here, unlike for a briefing that fails to read.
    if (!music) return std::nullopt;
    music->state = wall_clock_seed();
    return std::move(*music);
}

}  // namespace

std::optional<world::BriefingConfig> load_briefing(const std::filesystem::path& game_folder,
                                                  const std::filesystem::path& mission_folder, bool skip,
                                                  world::Play* play) {
    // Without a play there is nothing to pause, so a briefing is not even read.
    if (!play || skip) return std::nullopt;
    auto config = world::read_briefing_config(game_folder, mission_folder);
    if (!config) {
        formats::log_fault("no briefing: " + config.error().one_line());
        return std::nullopt;
    }
    // The read has two layers: the outer one says whether it worked, the inner one whether the
    // mission has a briefing at all. Having none is no fault.
    if (!*config) return std::nullopt;
    // The world is paused as soon as a briefing is found, before any frame runs. Whoever drops the
    // briefing must lift the pause, as restart_play does.
    play->paused = true;
    return std::move(**config);
}

void take_briefing(PlaySession& session, std::optional<world::BriefingConfig> config) {
    // All four fields are cleared first, so a mission begun again without a briefing keeps no
    // texts or sounds of the last one.
    session.briefing.reset();
    session.briefing_texts.reset();
    session.briefing_sounds.reset();
    session.briefing_subtitles = false;
    if (!config) return;
    session.briefing = std::move(config->state);
    session.briefing_texts = std::move(config->texts);
    session.briefing_sounds = std::move(config->sounds);
    session.briefing_subtitles = config->subtitles;
}

platform::Result<std::unique_ptr<PlaySession>> start_mission(const std::filesystem::path& game_folder,
                                                             const Options& options, const std::string& mission_path,
                                                             std::optional<SoundSystem> sound,
                                                             const std::function<void(std::uint8_t)>& on_stage) {
    formats::log_line("mission {}, level {}", mission_path, level_word(options));
    HV_TRY_ASSIGN(MissionRecord mission, load_mission_data(game_folder, mission_path));
    print_mission_line(mission_path, mission);
    // Stage 0 is reported once the mission's data is read and stage 10 once the world stands;
    // build_world passes the same callback on to its loaders.
    on_stage(0);
    HV_TRY_ASSIGN(BuiltWorld built, build_world(game_folder, mission_path, mission, options, on_stage));
    on_stage(10);
    auto session = std::make_unique<PlaySession>();
    session->options = options;
    session->game_folder = game_folder;
    session->mission_path = mission_path;
    // The local mission is moved from here on, so what follows reads session->mission.
    session->mission = std::move(mission);
    session->scenery = std::move(built.scenery);
    session->play = std::move(built.play);
    session->scene = std::move(built.scene);
    // Sound travels with the session only while there is a world to make it.
    if (session->play) session->sound = sound ? std::move(sound) : open_sound_system(options, game_folder);
    session->started_at = Clock::now();
    // The play must already be in the session, because load_briefing sets the pause on that very
    // object.
    take_briefing(*session, load_briefing(game_folder, session->mission.folder, options.skip_briefing,
                                          session->play ? &*session->play : nullptr));
    // The music belongs to a world, so a session that only flies gets neither playlist.
    if (session->play) {
        session->cd_music = world::new_cd_music(game_folder, wall_clock_seed(), world::read_game_settings(game_folder).music_on);
        session->ambient = load_ambient_playlist(game_folder, session->mission.folder);
        start_session_music(*session);
    }
    session->only_briefing = world::read_only_briefing(session->mission.folder);
    if (session->play) session->key_bindings = session->play->assembly.key_maps;
    session->mouse_drift = {options.mouse.x, options.mouse.y};
    session->free_camera = default_mission_camera(session->mission);
    session->trace = options.trace;
    session->save_folder = formats::user_path("SAVE");
    // Set last, so that a frame measured from it does not include the loading.
    session->last_frame_at = Clock::now();
    return session;
}

platform::Result<std::unique_ptr<PlaySession>> start_play(const std::filesystem::path& game_folder,
                                                          const Options& options) {
    if (options.load) {
        // This check also keeps the subtraction below from leaving the range: slot 3 becomes index
        // 2, and the indices run from 0 to 6.
        if (*options.load < 1 || *options.load > 7) return platform::fail("--load: there are slots 1 to 7");
        const auto folder = formats::user_path("SAVE");
        const auto index = static_cast<std::size_t>(*options.load - 1);
        auto saved = world::save::read_slot(folder, index);
        if (!saved)
            return std::unexpected(world::save::save_failure(
                saved.error(), world::save::slot_path(folder, index).value_or(std::filesystem::path())));
        return restart_play(game_folder, options, std::move(*saved), std::nullopt, [](std::uint8_t) {});
    }
    // The default mission applies only when the options name none; its failure gets a context that
    // names the folder.
    const std::string mission = options.mission.value_or(kDefaultMission);
    auto started = start_mission(game_folder, options, mission, std::nullopt, [](std::uint8_t) {});
    if (!started)
        return std::unexpected(std::move(started.error())
                                   .context(fmt::format("The game's files could not be read. One may be missing or "
                                                        "damaged in {}. {}",
                                                        platform::path_display(game_folder), formats::kStoreHint)));
    return started;
}

platform::Result<std::unique_ptr<PlaySession>> restart_play(const std::filesystem::path& game_folder,
                                                            const Options& options, world::save::LoadedSave saved,
                                                            std::optional<SoundSystem> sound,
                                                            const std::function<void(std::uint8_t)>& on_stage,
                                                            std::optional<std::string>* save_error) {
    const world::save::Head& head = saved.head;
    // Faults of the save itself go through here, which also copies their text to save_error. A
    // failure to start the mission leaves save_error untouched, so a caller can tell the two
    // apart. The message is read before the error is moved.
    const auto own_fault = [&](platform::Error error) {
        if (save_error) *save_error = error.message();
        return std::unexpected(std::move(error));
    };
    // Checked before the mission is built, so a save that does not fit costs no loading.
    if (auto same = check_save_against_install(game_folder, saved); !same) return own_fault(std::move(same.error()));
    HV_TRY_ASSIGN(std::unique_ptr<PlaySession> session,
                  start_mission(game_folder, options_for_restart(options, head.level), head.mission, std::move(sound),
                                on_stage));
    if (!session->play) return platform::fail("the mission has no hero");
    // The scenery's round pools are the fresh world's; a loaded kind of the same model keeps its pool.
    const std::vector<world::Loaded> fresh_kinds = session->play->battle.kinds;
    // Copied now because the next call takes the play away by move.
    const std::vector<std::vector<std::uint64_t>> fresh_pools = session->play->battle.pools;
    auto restored = take_up_saved_play(saved, std::move(*session->play), options);
    // The moved-from play is dropped at once; if the restoring failed, the whole session goes with
    // the return below.
    session->play.reset();
    if (!restored) return own_fault(std::move(restored.error()));
    world::Play& play = session->play.emplace(std::move(restored->play));
    world::reset_transient_state(play);
    auto& battle = play.battle;
    // The limits guard all three lists, whose lengths may differ. Kind 4 with an empty pool takes
    // the fresh pool 4 only if kind 4 has the same record in both worlds; a pool that already
    // holds something is left alone.
    for (std::size_t k = 0; k < battle.pools.size() && k < fresh_pools.size() && k < battle.kinds.size(); ++k)
        if (battle.pools[k].empty() && k < fresh_kinds.size() && battle.kinds[k].record == fresh_kinds[k].record)
            battle.pools[k] = fresh_pools[k];
    // The saved world may hold kinds that the fresh scenery has no models for, so they are loaded
    // before the scene is built.
    load_missing_play_models(play, session->scenery);
    // The scene from start_mission belonged to the fresh play and is replaced.
    HV_TRY_ASSIGN(session->scene, world::build_scene(session->scenery.models, session->scenery.materials, play));
    session->key_bindings = play.assembly.key_maps;
    // The session keeps the caller's own options, not the trimmed ones used for the start, with
    // the level taken from the save. play_mission_again reads them later.
    Options kept = options;
    kept.level = head.level;
    session->options = kept;
    session->briefing.reset();
    play.paused = false;
    // No cockpit exists yet, so the messages wait in the session until prepare_play_hud adds them.
    for (const auto& [sender, text] : restored->messages)
        session->saved_messages.emplace_back(static_cast<std::uint8_t>(sender), text);
    return session;
}

platform::Status play_mission_again(PlaySession& session) {
    formats::log_line("mission again from its start, {}", outcome_text(session));
    // The new world is built in full before the session is touched, so a failure here or at the
    // next test leaves the old one in place.
    HV_TRY_ASSIGN(BuiltWorld built, build_world(session.game_folder, session.mission_path, session.mission,
                                                session.options, [](std::uint8_t) {}));
    if (!built.play) return platform::fail("the mission has no hero");
    session.scenery = std::move(built.scenery);
    session.play = std::move(built.play);
    session.scene = std::move(built.scene);
    session.skinned_templates = session.drawn_skins = 0;  // the new world's effects hold no skins yet
    session.cockpit.reset();
    // The old sound system is destroyed before the new one opens, so the two never exist side by
    // side.
    session.sound.reset();
    session.sound = open_sound_system(session.options, session.game_folder);
    if (session.view) {
        // The new renderer uses the window's present device and format. It is filled with scene
        // and HUD first and only then handed to the window.
        render::Renderer renderer = prepare_play_scene(session, session.view->gpu(), session.view->renderer().target_format());
        prepare_play_hud(session, renderer, session.view->gpu());
        session.view->set_renderer(std::move(renderer));
    }
    // The play was tested above, so its address can be taken without asking again.
    take_briefing(session, load_briefing(session.game_folder, session.mission.folder, session.options.skip_briefing,
                                         &*session.play));
    session.briefing_started_at.reset();
    session.briefing_skipped = false;
    session.cd_music = world::new_cd_music(session.game_folder, wall_clock_seed(),
                                           world::read_game_settings(session.game_folder).music_on);
    session.ambient = load_ambient_playlist(session.game_folder, session.mission.folder);
    start_session_music(session);
    // Keys held in the old run are forgotten, as are the menu's state and the step time left over.
    session.held_scan_names.clear();
    session.menu = {};
    session.step_acc_ms = 0.0;
    return {};
}

Options options_for_restart(const Options& options, std::optional<std::uint64_t> level) {
    Options o = options;
    // The given level replaces the old one even when it is empty.
    o.level = level;
    o.skip_briefing = true;
    // From here on, options that would stage or steer a fresh start are cleared, so they do not
    // act on a world about to be replaced by a saved one. Those not named, such as the mouse and
    // trace, are carried over.
    o.outcome.reset();
    o.face.reset();
    o.at.reset();
    o.pod.reset();
    o.drive.reset();
    o.take.reset();
    o.build.reset();
    o.hq = o.capture = o.wingmen = o.tilde = o.zoom = false;
    o.outer = 0;
    o.ticks = 0;
    o.taps.clear();
    o.hold.clear();
    return o;
}

std::optional<bool> play_outcome(const PlaySession& session) {
    // The answer has three states: empty while undecided or without a play, true for won, false
    // for lost. A caller must test for a value before reading it.
    if (!session.play || !session.play->progression) return std::nullopt;
    return session.play->progression->progress.outcome;
}

std::string outcome_text(const PlaySession& session) {
    if (!session.play) return "neither won nor lost, 0 s into it";
    // The hero's clock counts milliseconds, so 65400 prints as 65 s.
    const double seconds = session.play->hero.robot.time_ms / 1000.0;
    const std::optional<bool> outcome = play_outcome(session);
    const char* word = !outcome ? "neither won nor lost" : *outcome ? "won" : "lost";
    return fmt::format("{}, {:.0f} s into it", word, seconds);
}

render::Renderer prepare_play_scene(const PlaySession& session, const render::Gpu& gpu, wgpu::Enum format) {
    render::Renderer renderer = render::Renderer::create(gpu, format);
    // The setting is read from the folder on each call, so a change takes effect when the scene is
    // next prepared.
    renderer.water_reflections = world::read_display_settings(session.game_folder).reflections;
    const world::Scenery& s = session.scenery;
    renderer.set_world(gpu, s.materials.textures, s.terrain.mesh, s.models);
    // A mission without a sky gets no dome.
    if (s.sky.sky) {
        std::vector<render::Vec3> positions;
        for (const glm::vec3& p : sim::sky_dome_vertices()) positions.push_back({p.x, p.y, p.z});
        renderer.set_dome(gpu, positions, sim::sky_dome_indices());
    }
    return renderer;
}

void prepare_play_hud(PlaySession& session, render::Renderer& renderer, const render::Gpu& gpu) {
    // Cleared first and set only once the menu font is loaded, so a failure leaves it false.
    session.hud_fonts = false;
    auto font = world::load_menu_fonts_640x480(session.game_folder, "MENU_FONT");
    if (!font) {
        formats::log_fault("no game font: " + font.error().one_line());
        return;
    }
    renderer.set_font(gpu, kMenuTextSlot, *font);
    session.hud_fonts = true;
    load_overlay_fonts(renderer, gpu, session.game_folder);
    // Dropped before the new one is built, so a failed build leaves no cockpit instead of one made
    // for an earlier world.
    session.cockpit.reset();
    if (!session.play) return;
    auto cockpit = build_cockpit(renderer, gpu, session.game_folder, session.mission.folder, *session.play, session.options);
    if (!cockpit) {
        formats::log_fault("no cockpit HUD: " + cockpit.error().one_line());
        return;
    }
    session.cockpit.emplace(std::move(*cockpit));
    // The exchange empties the list, so a later call does not show the loaded messages twice.
    for (const auto& [kind, text] : std::exchange(session.saved_messages, {}))
        world::add_game_message(*session.cockpit, kind, text);
    world::open_start_objectives(*session.cockpit);
}

void attach_view(PlaySession& session, std::unique_ptr<GameWindow> view) {
    // The view may be null. A hidden pointer is shown again, and the cursor is applied with the
    // grab the window already has.
    if (view && !view->pointer_shown) {
        view->pointer_shown = true;
        view->apply_cursor(view->grab);
    }
    session.view = std::move(view);
    // The frame clock starts afresh, so the time spent before the window came is not counted as a
    // frame.
    session.last_frame_at = Clock::now();
    // This must follow the assignment, since the title is set through session.view.
    set_window_title(session);
}

void set_window_title(const PlaySession& session) {
    if (!session.view || !session.view->window()) return;
    const std::string title = fmt::format("zemvar — {}{}", formats::mission_name(session.mission.data),
                                          session.paused_at ? " (paused)" : "");
    set_window_text(session.view->window(), title);
}

}  // namespace halvore::app
