// The drawing of a play frame: the scene brought up to date and placed, the sky, and the
// interface over it (result banner, briefing overlay, cockpit, the least game menu).
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "app/camera.hpp"
#include "app/cockpit_scene.hpp"
#include "app/play_session.hpp"
#include "app/ui_frame.hpp"
#include "formats/log.hpp"
#include "formats/mission.hpp"
#include "world/cockpit/hud.hpp"
#include "world/mission/progress.hpp"
#include "world/play/readings.hpp"
#include "world/play/views.hpp"
#include "world/scene/effect_sprites.hpp"
#include "world/scene/feed.hpp"
#include "world/scene/placement.hpp"
#include "world/scene/sky.hpp"

namespace halvore::app {

namespace {

bool game_menu_open(const world::Play& play) {
    return !play.modes.empty() && play.modes.back().tag == world::ModeTag::GameMenu;
}

// A commander mode looks at the world from outside the hero's machine.
bool outer_view(const PlaySession& session) {
    return world::hero_model_visible(*session.play, session.briefing.has_value());
}

Eye frame_eye(const PlaySession& session) {
    if (session.picture_eye) return *session.picture_eye;
    const sim::BriefingState* b = session.briefing ? &*session.briefing : nullptr;
    return b ? briefing_eye({b->camera.x, b->camera.y, b->camera.z}, {b->target.x, b->target.y, b->target.z}, b->zoom)
             : eye_of(world::current_eye(*session.play));
}

// The models the step added or reskinned reach the renderer: a new world upload when models
// were added, else the changed models' looks.
void update_scene_models(PlaySession& session, render::Renderer& renderer, const render::Gpu& gpu) {
    if (!session.scene) return;
    world::Scenery& s = session.scenery;
    const auto reload = world::update_scene(s.models, s.materials, *session.scene, *session.play);
    if (!reload) {
        formats::log_fault("scene: " + reload.error().one_line());
        return;
    }
    bool upload = *reload;
    world::Play& play = *session.play;
    if (upload || play.fx.templates.size() != session.skinned_templates) {
        session.skinned_templates = play.fx.templates.size();
        const std::size_t models = s.models.models.size();
        load_missing_play_models(play, s);
        upload = upload || s.models.models.size() != models;
    }
    if (upload) {
        renderer.set_world(gpu, s.materials.textures, s.terrain.mesh, s.models);
    } else if (!session.scene->changed.empty()) {
        renderer.add_models(gpu, s.materials.textures, s.models, session.scene->changed);
    }
    session.scene->changed.clear();
}

// The frame's sky from the shown eye, as far out as that eye sees; the infrared colouring only in
// play, never over a briefing.
void set_sky(PlaySession& session, render::Renderer& renderer, const render::Gpu& gpu, const Eye& eye, double t_s) {
    const world::Play* play = session.play ? &*session.play : nullptr;
    const bool infrared = play && !session.briefing && world::infrared_on(*play);
    const glm::vec3 f = glm::normalize(glm::vec3(eye.forward[0], eye.forward[1], eye.forward[2]));
    const world::SkyFrame sky =
        world::sky_frame(session.scenery.sky, play, t_s, eye.position, {f.x, f.y, f.z}, eye.fov_x, eye.far, infrared);
    session.preview_lighting = sky.preview_lighting;
    if (!sky.lighting) return;
    renderer.lighting = sky.lighting->lighting;
    renderer.set_dome_colours(gpu, sky.lighting->dome_colours);
    renderer.set_dome_settings(sky.dome);
    renderer.set_sky_bodies(gpu, sky.bodies);
    renderer.set_flare(gpu, sky.flare);
}

// The free camera of a session without a world as an eye: 60 degrees high, seeing 1000 units.
Eye free_camera_eye(const FreeCamera& c, float aspect) {
    Eye eye;
    eye.position = {c.x, c.y, c.z};
    eye.forward = free_camera_forward(c);
    eye.fov_x = 2.0f * std::atan(0.57735026f * aspect);
    eye.far = 1000.0f;
    return eye;
}

// The play clock in milliseconds: a picture's own, else the time since the session began.
double play_clock_ms(const PlaySession& session) {
    return session.picture_clock_ms
               ? *session.picture_clock_ms
               : std::chrono::duration<double, std::milli>(Clock::now() - session.started_at).count();
}

// The renderer takes the effects' sprite skins (and the textures they brought) when there are new
// ones.
void update_sprite_skins(PlaySession& session, render::Renderer& renderer, const render::Gpu& gpu) {
    world::Play& play = *session.play;
    world::Scenery& s = session.scenery;
    if (play.fx.skins.size() == session.drawn_skins && renderer.sprites()) return;
    session.drawn_skins = play.fx.skins.size();
    renderer.add_models(gpu, s.materials.textures, s.models, std::span<const size_t>{});
    renderer.set_sprite_skins(gpu, world::list_sprite_skins(play));
}

// Every frame: build_scene took the whole-model instances of the hero and of objects with open
// parts away, so nothing of them shows unless placed.
void place_scene(PlaySession& session, render::Renderer& renderer, const render::Gpu& gpu, const Eye& eye,
                 const render::Mat4& view_proj) {
    update_sprite_skins(session, renderer, gpu);
    const Size size = session.view->client_size();
    // Effect detail is judged by how many pixels an effect covers in this window.
    world::Lens& lens = session.play->lens;
    lens.width = static_cast<float>(size.width);
    lens.pixels_per_radian = eye.fov_x > 0.0f ? lens.width / eye.fov_x : 0.0f;
    const ViewFrame frame = view_frame_of(eye, static_cast<float>(size.width), static_cast<float>(size.height));
    const auto v = [](const Vec3& a) { return glm::vec3(a[0], a[1], a[2]); };
    // The weather takes the vertical field of view.
    const float fov_y = 2.0f * std::atan(std::tan(frame.fov_x / 2.0f) / aspect_of(size.width, size.height));
    // No rain or snow falls on an eye under a roof.
    std::optional<sim::ViewFrame> weather_view;
    if (!world::point_in_solid(*session.play, v(eye.position)))
        weather_view = sim::ViewFrame{v(frame.position), v(frame.forward), v(frame.up), v(frame.right), fov_y,
                                      frame.window_height, frame.window_width};
    platform::ScenePlacements placements;
    world::place_scene_objects(placements, *session.play, session.scenery.models, eye.position, view_proj,
                               weather_view);
    if (session.scene)
        world::place_hero_model(placements, *session.scene, *session.play, session.scenery.models,
                                outer_view(session));
    renderer.place_scene(gpu, placements);
    renderer.set_sprites(gpu, placements.sprites, view_proj);
}

// The cockpit's warnings and sounds are keys of the mission's sound table: the voices wait their
// turn, the sounds play at once; a key the table lacks is not heard.
void play_cockpit_cues(PlaySession& session, const CockpitCues& cues) {
    if (!session.sound || !session.play || !session.play->progression) return;
    SoundSystem& sound = *session.sound;
    const world::Progression& progression = *session.play->progression;
    const auto ref = [&](std::string_view name) -> std::optional<SoundFileRef> {
        auto file = world::play_sound_path(progression, name);
        if (!file) return std::nullopt;
        return SoundFileRef{file->first.string(), 0, ""};
    };
    for (const std::string_view name : cues.voices)
        if (const auto r = ref(name)) queue_voice_sound(sound, *r);
    for (const std::string_view name : cues.sounds)
        if (const auto r = ref(name)) play_sound_once(sound, *r);
}

void draw_cockpit_frame(PlaySession& session, const Size& size, bool show) {
    world::Cockpit& cockpit = *session.cockpit;
    const world::UiScreen screen{static_cast<float>(size.width), static_cast<float>(size.height), cockpit.stretch};
    cockpit.clock_ms = play_clock_ms(session);
    cockpit.menu_key_row = static_cast<std::uint8_t>(session.menu.row);
    cockpit.menu_again_row = true;
    cockpit.pointer.reset();
    // The cockpit keeps the pointer in interface units from the window's top-left corner.
    if (session.pointer_inside) {
        const auto [sx, sy] = world::ui_scale(screen);
        cockpit.pointer = world::UiPoint{session.pointer[0] / sx, session.pointer[1] / sy};
    }
    const render::Mat4 vp = session.last_view_projection.value_or(render::kIdentity);
    const world::Scene* scene = session.scene ? &*session.scene : nullptr;
    const CockpitCues cues = draw_cockpit(session.view->renderer(), session.view->gpu(), cockpit, *session.play, scene,
                                          size.width, size.height, vp, session.preview_lighting, show);
    play_cockpit_cues(session, cues);
}

// The least interface of the play in the menu font: the game menu (the cockpit draws none) and
// what the keys do once the mission is decided.
std::vector<platform::TextRun> menu_lines(const PlaySession& session, const Size& size, bool banner) {
    std::vector<platform::TextRun> runs;
    // The briefing's words are its overlay's subtitles.
    if (session.briefing) return runs;
    if (session.play && game_menu_open(*session.play) && !session.cockpit) {
        runs = game_menu_text(session.menu, size.width, size.height);
    } else if (const std::optional<bool> outcome = play_outcome(session)) {
        if (!banner)
            runs.push_back(centred_line(*outcome ? "The mission is won." : "The mission is lost.", -1, size.height,
                                        {1.0f, 1.0f, 0.55f, 1.0f}));
        const std::string escape = session.leaving_ends_program ? "Escape: end the game" : "Escape: back to the menus";
        runs.push_back(centred_line(*outcome ? escape : escape + ", R: the mission again",
                                    banner ? 4.0f : 0.5f, size.height, {0.75f, 0.85f, 0.75f, 1.0f}));
    }
    return runs;
}

}  // namespace

void load_missing_play_models(world::Play& play, world::Scenery& scenery) {
    if (const auto loaded = world::load_missing_models(play, scenery.materials, scenery.models); !loaded)
        formats::log_fault("missing models: " + loaded.error().one_line());
}

// The world drawn from the frame's eye; gives the view-projection of the frame.
render::Mat4 draw_play_world(PlaySession& session) {
    render::Renderer& renderer = session.view->renderer();
    const render::Gpu& gpu = session.view->gpu();
    const Size size = session.view->client_size();
    const float aspect = aspect_of(size.width, size.height);
    if (!session.play) {
        const FreeCamera& c = session.free_camera;
        const Eye eye = session.picture_eye.value_or(free_camera_eye(c, aspect));
        set_sky(session, renderer, gpu, eye, play_clock_ms(session) / 1000.0);
        renderer.lighting.eye = eye.position;
        return yaw_pitch_view_projection(c, aspect);
    }
    clear_overlay(renderer, gpu);
    update_scene_models(session, renderer, gpu);
    const Eye eye = frame_eye(session);
    set_sky(session, renderer, gpu, eye, session.play->hero.robot.time_ms / 1000.0);
    renderer.lighting.eye = eye.position;
    const render::Mat4 view_proj = camera_view_projection(eye, aspect);
    place_scene(session, renderer, gpu, eye, view_proj);
    return view_proj;
}

// The interface over the world: the result banner once the mission is decided, the briefing's
// overlay while it runs, else the cockpit; the least game menu over them.
void draw_play_hud(PlaySession& session) {
    render::Renderer& renderer = session.view->renderer();
    const render::Gpu& gpu = session.view->gpu();
    const Size size = session.view->client_size();
    bool banner = false;
    if (session.play) {
        banner = draw_mission_result(renderer, gpu, *session.play, size.width, size.height);
        if (session.briefing) {
            const world::BriefingOverlayInput input = world::briefing_overlay_input(
                *session.briefing, formats::mission_name(session.mission.data),
                session.briefing_texts ? &*session.briefing_texts : nullptr, session.briefing_subtitles);
            draw_briefing_overlay(renderer, gpu, input, size.width, size.height, false);
        }
        if (session.cockpit) draw_cockpit_frame(session, size, !session.briefing && !banner);
    }
    if (!session.hud_fonts) return;
    // The cockpit owns the menu font's slot, but for the game menu it has no page of its own.
    const bool cockpit_text = session.cockpit && !session.briefing && !banner &&
                              !(game_menu_open(*session.play) && !session.cockpit->help.open);
    if (cockpit_text) return;
    renderer.set_text(gpu, kMenuTextSlot, menu_lines(session, size, banner));
}

}  // namespace halvore::app
