// The mission picture: one frame of a mission drawn into an unseen target and written as a PNG.
// It is built like a play frame in one pass: the world set up as in a text run (or a briefing
// flown to its moment), the camera the options choose, the scene, the sky and the cockpit with
// the special screens the options open, and a line in the game's font.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "app/camera.hpp"
#include "app/play_session.hpp"
#include "app/runs.hpp"
#include "app/ui_frame.hpp"
#include "formats/log.hpp"
#include "render/png.hpp"
#include "sim/ground.hpp"
#include "world/bases/sites.hpp"
#include "world/cockpit/commander_input.hpp"
#include "world/cockpit/messages.hpp"
#include "world/keys/settings.hpp"
#include "world/play/commander_orders.hpp"
#include "world/play/control.hpp"
#include "world/play/modes.hpp"
#include "world/play/selection.hpp"
#include "world/play/views.hpp"
#include "world/scene/scene.hpp"
#include "world/shell/font.hpp"
#include "world/step/play_step.hpp"
#include "world/units/designer.hpp"

namespace halvore::app {

namespace {

namespace fs = std::filesystem;
using platform::fail;

constexpr std::uint32_t kHeadquartersType = 0x80000200u;
constexpr std::uint32_t kBuilderMask = 0x1004000u;
constexpr std::uint32_t kMineType = 0x80000004u;

// The game-relative path of the mission, as the scenery's loader takes it.
std::string mission_path_of(const MissionRecord& data, const fs::path& game_folder) {
    return data.folder.lexically_relative(game_folder).generic_string();
}

// The briefing flown from its start to `seconds`, the world stepped beside it.
platform::Result<sim::BriefingState> fly_briefing(PlaySession& session, double seconds) {
    std::optional<world::BriefingConfig> config =
        load_briefing(session.game_folder, session.mission.folder, false, &*session.play);
    if (!config) return fail("--briefing-at: the mission has no briefing");
    std::optional<sim::BriefingState> briefing = std::move(config->state);
    session.briefing_texts = std::move(config->texts);
    // The picture shows the subtitles the player's display settings ask for.
    session.briefing_subtitles = world::read_display_settings(session.game_folder).subtitles;
    for (std::uint64_t pass = 0;; ++pass) {
        const double t = static_cast<double>(pass) / 60.0;
        if (!(t <= seconds) || briefing->finished) break;
        sim::step_briefing_state(*briefing, t);
        briefing->cues.clear();
        world::play_step(*session.play, kPlayStepMs, {});
    }
    return std::move(*briefing);
}

// Steps 3 and 4: the world, its scene and what the options do to it before the picture.
platform::Status set_up_play(PlaySession& session, const std::optional<LoadedSave>& save) {
    const Options& options = session.options;
    if (options.fly || options.top_down) return {};
    HV_TRY_ASSIGN(session.play, make_text_play(session.game_folder, session.mission, options, save));
    if (!session.play) return {};
    world::Scenery& s = session.scenery;
    // The scene first, as the play session builds it: it takes whole-model instances out of the
    // list, which would move the round pools' instances made before it. A saved world's gone
    // objects stay hidden.
    HV_TRY_ASSIGN(session.scene, world::build_scene(s.models, s.materials, *session.play));
    load_missing_play_models(*session.play, s);
    if (save) world::hide_deleted_objects(s.models, *session.play);
    if (options.briefing_at) {
        HV_TRY_ASSIGN(session.briefing, fly_briefing(session, *options.briefing_at));
    } else {
        run_text_play(*session.play, session.mission, options);
        if (options.camera_yaw) session.play->command.yaw = *options.camera_yaw;
    }
    world::Play& play = *session.play;
    if (options.outcome && play.progression) play.progression->progress.outcome = *options.outcome;
    return {};
}

// Straight down on the middle of the terrain's box, the longer side of the box in view.
Mat4 top_down_view_projection(const world::Scenery& scenery, float aspect) {
    const auto& vertices = scenery.terrain.mesh.vertices;
    std::array<float, 3> lo{0, 0, 0}, hi{0, 0, 0};
    for (std::size_t i = 0; i < vertices.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const float v = vertices[i].position[static_cast<std::size_t>(k)];
            lo[k] = i == 0 ? v : std::min(lo[k], v);
            hi[k] = i == 0 ? v : std::max(hi[k], v);
        }
    const Vec3 eye{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, hi[2] + 100.0f};
    const float h = std::max(std::max(hi[0] - lo[0], hi[1] - lo[1]) / 2, 1.0f);
    const float half_w = aspect >= 1 ? h * aspect : h, half_h = aspect >= 1 ? h : h / aspect;
    const float depth = (hi[2] - lo[2]) + 200.0f;
    // Reversed depth: 1 at the eye, 0 at the far end of the range.
    const Mat4 ortho{1 / half_w, 0, 0, 0, 0, 1 / half_h, 0, 0, 0, 0, 1 / depth, 0, 0, 0, 1, 1};
    return multiply(ortho, look_to(eye, {0, 0, -1}, {0, 1, 0}));
}

// --look: 60 degrees high from the eye point to the target; a view straight up or down keeps +Y
// as its up.
Eye look_eye(const std::array<float, 6>& look, float aspect) {
    const Vec3 from{look[0], look[1], look[2]};
    const Vec3 forward{look[3] - look[0], look[4] - look[1], look[5] - look[2]};
    const bool vertical = forward[0] == 0 && forward[1] == 0;
    const float fov_y = 3.14159265358979f / 3.0f;
    return Eye{from, forward, vertical ? Vec3{0, 1, 0} : Vec3{0, 0, 1},
               2.0f * std::atan(std::tan(fov_y / 2.0f) * aspect), 0.1f, 1000.0f};
}

void open_designer_screens(PlaySession& session) {
    const Options& options = session.options;
    world::Cockpit& cockpit = *session.cockpit;
    world::Play& play = *session.play;
    const double now = play.hero.robot.time_ms;
    const std::uint64_t factory = play.factories.empty() ? 0 : play.factories[0].target;
    // The designer is a factory's screen: it stands over that factory's mode.
    if (!play.factories.empty() && world::top_mode(play).tag != world::ModeTag::Factory)
        world::enter_factory_mode(play, factory);
    if (auto opened = world::open_designer(cockpit.designer, play, factory, cockpit.texts, now); !opened) {
        fmt::print(stderr, "--designer: {}\n", opened.error().one_line());
        return;
    }
    if (!cockpit.designer.state) return;
    for (const std::string& entry : options.design) {
        if (entry == "accept" || entry == "save" || entry == "load") {
            const std::array<float, 2> point = entry == "accept" ? std::array<float, 2>{213, 462}
                                               : entry == "save" ? std::array<float, 2>{290, 462}
                                                                 : std::array<float, 2>{320, 462};
            world::designer_click(cockpit.designer, play, point, cockpit.texts, now);
        } else if (entry.starts_with("type=")) {
            const std::string_view text = std::string_view(entry).substr(5);
            for (std::size_t i = 0; i < text.size(); ++i) {
                const bool enter = text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'r';
                world::designer_type_char(cockpit.designer, enter ? 13u : static_cast<unsigned char>(text[i]),
                                          &cockpit.game_font, now);
                if (enter) ++i;
            }
        } else if (!cockpit.designer.state ||
                   !world::designer_select_part(*cockpit.designer.state, entry, play.assembly, cockpit.texts)) {
            fmt::print(stderr, "--design: {} does not fit\n", entry);
        }
        if (!cockpit.designer.state) return;
    }
}

// The commander's screens belong to the command modes: a play on foot first takes the command of
// its headquarters (or of its first building when it has none).
void take_command(world::Play& play) {
    const auto top = play.modes.empty() ? world::ModeTag::OnFoot : play.modes.back().tag;
    if (top == world::ModeTag::Command || top == world::ModeTag::HqCommand) return;
    std::optional<std::uint64_t> post;
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        const world::Unit& unit = play.units[id];
        if (unit.kind != 0 || unit.clan != play.player_clan || world::object_dead(play, id)) continue;
        if (!post || unit.type_word == kHeadquartersType) post = id;
        if (unit.type_word == kHeadquartersType) break;
    }
    if (!post) return;
    world::enter_command_mode(play, *post);
    // The camera entered at the post's foot: one step of its own lifts it over the ground, as the
    // window's first frame in the mode does.
    world::update_command_camera(play, world::cockpit_world_ms(play), {});
}

void open_commander_page(world::Cockpit& cockpit, world::Play& play, std::uint8_t page) {
    take_command(play);
    const double now = world::cockpit_world_ms(play);
    world::update_cockpit(cockpit, play, now);
    world::commander_open_page(cockpit.commander, play, page, now);
}

// --ghost: the player's first builder is told to put up a mine, and its ghost stands where the ray
// from the command camera meets the ground under (x, y). Without a builder nothing happens.
void place_building_ghost(world::Cockpit& cockpit, world::Play& play, const Point2& at) {
    const std::vector<std::uint64_t> builders = world::collect_units_of_type(play, kBuilderMask);
    if (builders.empty()) return;
    take_command(play);
    world::select_robot(play, builders.front());
    world::begin_commander_order(play, 9, kMineType);
    world::CursorTarget cursor;
    if (const std::optional<sim::Hit> ground = sim::ground_contact(play.ground, at.x, at.y, 100000.0f)) {
        const world::Eye eye = world::current_eye(play);
        const glm::vec3 towards = ground->point - eye.position;
        if (glm::length(towards) > 0.0f) cursor = world::WorldRay{eye.position, glm::normalize(towards)};
    }
    world::update_building_ghost(play, cursor, world::check_building_site);
    cockpit.commander.cursor_kind = 8;
}

// Step 10.6: the cockpit's special screens, in their order.
void open_special_screens(PlaySession& session, const Size& size) {
    const Options& options = session.options;
    world::Cockpit& cockpit = *session.cockpit;
    world::Play& play = *session.play;
    cockpit.objectives_open = options.objectives;
    cockpit.objectives_auto_close = false;
    if (options.map) cockpit.map.shown = true;
    if (options.help_screen && world::toggle_game_menu(play)) {
        cockpit.help.open = true;
        cockpit.help.tab = std::min<std::uint64_t>(*options.help_screen, 2);
    }
    if (options.game_menu && world::toggle_game_menu(play)) {
        const float sx = options.stretch_hud ? static_cast<float>(size.width) / 640.0f
                                             : static_cast<float>(size.height) / 480.0f;
        const float sy = static_cast<float>(size.height) / 480.0f;
        session.pointer = {static_cast<float>(size.width) / 2 - 20 * sx, static_cast<float>(size.height) / 2 - 20 * sy};
        session.pointer_inside = true;
    }
    if (options.page) open_commander_page(cockpit, play, *options.page);
    if (options.ghost) place_building_ghost(cockpit, play, *options.ghost);
    if (options.designer || !options.design.empty()) open_designer_screens(session);
    world::add_cue_messages(cockpit, play.voice_cues, play.hero.robot.time_ms);
    play.voice_cues.clear();
}

// --text: one line in the game's font over the picture.
platform::Status draw_text_line(PlaySession& session, const std::string& text) {
    HV_TRY_ASSIGN(const platform::BitmapFont font, world::load_game_font(session.game_folder));
    render::Renderer& renderer = session.view->renderer();
    renderer.set_game_font(session.view->gpu(), font);
    platform::TextRun run;
    run.text = text;
    run.anchor = {0.2f, 0.8f};
    renderer.set_game_font_text(session.view->gpu(), std::span(&run, 1));
    return {};
}

}  // namespace

platform::Result<render::CapturedFrame> mission_picture(const MissionRecord& data, const fs::path& game_folder,
                                                        const Options& options, const std::optional<LoadedSave>& save) {
    const Size size{std::max(options.size.width, 1u), std::max(options.size.height, 1u)};
    HV_TRY_ASSIGN(std::unique_ptr<GameWindow> view, GameWindow::unseen(size.width, size.height));
    PlaySession session;
    session.options = options;
    session.game_folder = game_folder;
    session.mission_path = mission_path_of(data, game_folder);
    session.mission = data;
    HV_TRY_ASSIGN(session.scenery, world::load_scenery(game_folder, session.mission_path + "/data.tma", data.data,
                                                       [](int) {}));
    session.free_camera = default_mission_camera(data);
    HV_TRY(set_up_play(session, save));

    const float aspect = aspect_of(size.width, size.height);
    if (options.look) session.picture_eye = look_eye(*options.look, aspect);
    // Every clock the picture shows is the world's.
    session.picture_clock_ms = session.play ? session.play->hero.robot.time_ms : 0.0;
    render::Renderer renderer = prepare_play_scene(session, view->gpu(), view->renderer().target_format());
    // The picture is taken without a cockpit that cannot be built.
    if (auto hud = prepare_play_hud(session, renderer, view->gpu()); !hud) formats::log_fault(hud.error().one_line());
    view->set_renderer(std::move(renderer));
    session.view = std::move(view);
    if (session.cockpit) open_special_screens(session, size);

    render::Mat4 vp = draw_play_world(session);
    // The cameras of the options come first, in this order: straight down, then --look.
    if (session.picture_eye) {
        vp = camera_view_projection(*session.picture_eye, aspect);
        session.view->renderer().lighting.eye = session.picture_eye->position;
    }
    if (options.top_down) vp = top_down_view_projection(session.scenery, aspect);
    session.last_view_projection = vp;
    draw_play_hud(session);
    if (options.text) HV_TRY(draw_text_line(session, *options.text));
    return session.view->renderer().capture_frame(session.view->gpu(), size.width, size.height, vp);
}

platform::Status run_special_mode(const MissionRecord& data, const fs::path& game_folder, const Options& options,
                                  const std::optional<LoadedSave>& save, const fs::path& screenshot) {
    HV_TRY_ASSIGN(const render::CapturedFrame frame, mission_picture(data, game_folder, options, save));
    return render::write_screenshot_png(screenshot, frame.width, frame.height, frame.rgba);
}

}  // namespace halvore::app
