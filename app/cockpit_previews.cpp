/*
 * Works out what the renderer needs for the cockpit's small 3-D views, keeping no state of its
 * own. Targeter views go through collect_model_views, which picks instances from the world's
 * scene, gives each a paint and adds a camera. Object previews take a second path:
 * update_preview_models rebuilds a separate model set when the request keys change, and
 * place_preview_instances makes a view per request. That path ties models, instances and views
 * together by the request's position alone, so both functions must get the same requests in the
 * same order.
 */
#include "app/cockpit_previews.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include <fmt/format.h>

#include "formats/log.hpp"
#include "formats/mesh.hpp"
#include "world/cockpit/panels.hpp"
#include "world/scene/models.hpp"
#include "world/scene/placement.hpp"

namespace halvore::app {
namespace {

glm::vec3 vec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

render::Vec3 paint_of(float share) { return world::life_colour(share); }

// The node's share of its life: whole without a life record or a maximum.
float life_share(const sim::Life* life, std::size_t node) {
    if (!life || node >= life->nodes.size()) return 1.0f;
    const sim::NodeLife& n = life->nodes[node];
    // The test on the maximum keeps a zero from dividing; the ratio itself is passed on unclamped.
    return n.max > 0 ? n.life / n.max : 1.0f;
}

// Scales the vector to length 1, so (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
std::array<float, 3> unit_or_down(const std::array<float, 3>& v) {
    const glm::vec3 d = vec(v);
    const float k = 1.0f / glm::length(d);
    // A zero vector makes k infinite and a NaN component makes it NaN, so both fall back to
    // straight down; an infinite length gives k = 0, which the second test refuses.
    if (!std::isfinite(k) || !(k > 0)) return {0, 0, -1};
    return {d.x * k, d.y * k, d.z * k};
}

// Indexes targets by view.object without a check, so the caller must have tested the range. Each
// accepted node adds one instance and one paint together, which keeps the two lists in step.
void unit_parts_of(UnitPreview& out, const world::TargeterView& view, const world::Scene& scene, const world::Play& play) {
    const auto& targets = play.battle.combat.targets;
    const std::uint64_t object = view.object;
    bool any = false;
    for (const world::UnitPart& u : scene.unit_parts) {
        if (u.object != object) continue;
        // Set before the filters below: an object whose part nodes are all filtered out shows
        // nothing, and does not fall back to its whole model.
        any = true;
        if (u.part >= targets[object].parts.size()) continue;
        const sim::Part& part = targets[object].parts[u.part];
        const sim::Life* life = part.life ? &*part.life : nullptr;
        // The scene holds an instance for each variant of a node; only the one that fits the
        // node's present life is taken, otherwise several states would be drawn over each other.
        if (world::shown_variant(life, u.node) != u.variant) continue;
        const auto& meshes = play.battle.meshes;
        const world::MeshHandle mesh = object < meshes.size() && u.part < meshes[object].size() ? meshes[object][u.part] : nullptr;
        if (!mesh || u.node >= mesh->mesh.nodes.size() || !formats::node_lod_slot(mesh->mesh.nodes[u.node], 1, u.variant))
            continue;
        out.instances.push_back(u.instance);
        out.paints.push_back(paint_of(life_share(life, u.node)));
    }
    if (any || object >= play.battle.objects.size()) return;
    // Without models of its own the object shows its whole model, whole.
    const auto key = static_cast<std::int64_t>(play.battle.objects[object]);
    // An instance's number is its position in instance_keys, so a key found at position 7 means
    // instance 7. With duplicate keys the first one wins.
    const auto at = std::find(scene.instance_keys.begin(), scene.instance_keys.end(), key);
    if (at == scene.instance_keys.end()) return;
    out.instances.push_back(static_cast<size_t>(at - scene.instance_keys.begin()));
    out.paints.push_back(paint_of(1.0f));
}

void hero_parts_of(UnitPreview& out, const world::Scene& scene, const world::Play& play) {
    for (const world::HeroPart& p : scene.hero_parts) {
        // Any part other than the chassis takes the turret's life record. An index past the end or
        // an empty record gives a null life, which life_share counts as whole.
        const std::uint64_t index = p.part == world::kHeroChassis ? play.hero.robot.chassis_part : play.hero.robot.turret_part;
        const sim::Life* life = index < play.hero.lives.size() && play.hero.lives[index] ? &*play.hero.lives[index] : nullptr;
        if (world::shown_variant(life, p.node) != p.variant) continue;
        out.instances.push_back(p.instance);
        out.paints.push_back(paint_of(life_share(life, p.node)));
        // Only the shown variants get a matrix. The caller has to apply these moves to the scene's
        // instances, because the view itself carries instance numbers and no transforms.
        out.moves.emplace_back(p.instance, world::hero_node_matrix(play, p.part, p.node));
    }
}

}  // namespace

render::Mat4 preview_camera(const world::TargeterView& view) {
    const glm::vec3 eye = vec(view.eye);
    glm::vec3 forward = vec(view.look_at) - eye;
    const float k = 1.0f / glm::length(forward);
    // With the eye on the point it looks at there is no direction to normalise, so the camera
    // looks along +Y.
    forward = std::isfinite(k) && k > 0 ? forward * k : glm::vec3(0, 1, 0);
    // When the view is almost vertical (horizontal part shorter than 0.001) Z would be parallel to
    // it and lookAtRH could not form a side axis, so X serves as up.
    const glm::vec3 up = forward.x * forward.x + forward.y * forward.y < 1e-6f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1);
    const glm::mat4 look = glm::lookAtRH(eye, eye + forward, up);
    const float f = 1.0f / std::tan(view.fov / 2.0f);
    // The inner maximum guards against a zero height, the outer one against a zero width, which
    // would make f / aspect infinite.
    const float aspect = std::max(view.screen_size[0] / std::max(view.screen_size[1], 1.0f), 0.01f);
    const float n = view.near, far = view.far;
    glm::mat4 projection(0.0f);
    projection[0][0] = f / aspect;
    projection[1][1] = f;
    // Reversed depth: the near plane maps to 1 and the far plane to 0. With near 1 and far 101 the
    // terms are 0.01 and 1.01, so z = -1 gives (-0.01 + 1.01) / 1 = 1 and z = -101 gives (-1.01 +
    // 1.01) / 101 = 0. The two planes must differ.
    projection[2][2] = n / (far - n);
    projection[2][3] = -1.0f;
    projection[3][2] = far * n / (far - n);
    const glm::mat4 m = projection * look;
    render::Mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[static_cast<size_t>(c * 4 + r)] = m[c][r];
    return out;
}

UnitPreview unit_preview_instances(const world::TargeterView& view, const world::Scene& scene, const world::Play& play) {
    UnitPreview out;
    // Kind 0 is the hero and kind 1 an object of the battle. Another kind, or an object number
    // outside the targets, leaves the preview empty.
    if (view.kind == 0) hero_parts_of(out, scene, play);
    else if (view.kind == 1 && view.object < play.battle.combat.targets.size()) unit_parts_of(out, view, scene, play);
    return out;
}

UnitViews collect_model_views(std::span<const world::TargeterView> views, const world::Scene& scene,
                              const world::Play& play, const std::optional<platform::SceneLighting>& lighting) {
    UnitViews out;
    for (const world::TargeterView& v : views) {
        render::ModelView view;
        platform::SceneLighting& l = view.lighting;
        const platform::SceneLighting defaults;
        const platform::SceneLighting& from = lighting ? *lighting : defaults;
        // The first three numbers are the direction, stored unnormalised, and the fourth a
        // strength. The direction's length also counts towards the grey colour: (0, 0, -2) with
        // 0.5 gives 0.5 * 2 = 1.
        const auto light = [](const std::array<float, 4>& key, std::array<float, 3>& direction, std::array<float, 3>& colour) {
            direction = {key[0], key[1], key[2]};
            const float k = key[3] * glm::length(glm::vec3(key[0], key[1], key[2]));
            colour = {k, k, k};
        };
        light(v.key_light, l.sun_direction, l.sun_colour);
        light(v.fill_light, l.second_direction, l.second_colour);
        l.clock_ms = lighting ? lighting->clock_ms : 0.0;
        l.scene_colour = from.scene_colour;
        l.fog_colour = from.fog_colour;
        l.field_of_view = from.field_of_view;
        l.infrared = from.infrared;
        l.fog_start = l.fog_end = platform::kNoFog;
        l.eye = v.eye;
        view.view_proj = preview_camera(v);
        view.viewport = {v.screen_origin[0], v.screen_origin[1], v.screen_size[0], v.screen_size[1]};
        UnitPreview shown = unit_preview_instances(v, scene, play);
        view.instances = std::move(shown.instances);
        view.paint_colours = std::move(shown.paints);
        // Moves are gathered across all views because they act on the scene's shared instances,
        // not on a single view.
        std::move(shown.moves.begin(), shown.moves.end(), std::back_inserter(out.moves));
        out.views.push_back(std::move(view));
    }
    return out;
}

std::vector<render::ModelView> place_preview_instances(std::span<const world::PreviewRequest> requests,
                                                       const std::optional<platform::SceneLighting>& lighting) {
    std::vector<render::ModelView> out;
    for (size_t i = 0; i < requests.size(); ++i) {
        const world::PreviewRequest& r = requests[i];
        render::ModelView view;
        platform::SceneLighting& l = view.lighting;
        l.sun_direction = unit_or_down(r.lights[0]);
        l.second_direction = unit_or_down(r.lights[1]);
        if (r.paint_colour) {
            // A request with a paint colour gets no directional light, only the frame's point
            // lights and the scene colour; without frame lighting just the 0.2 grey set below
            // remains.
            l.sun_colour = l.second_colour = {0, 0, 0};
            if (lighting) {
                l.points = lighting->points;
                l.shared_points = lighting->shared_points;
                l.point_count = lighting->point_count;
            }
            view.paint_colours = std::vector<render::Vec3>{*r.paint_colour};
            view.under_hud = true;
        } else {
            l.sun_colour = l.second_colour = {2, 2, 2};
        }
        l.scene_colour = lighting ? lighting->scene_colour : std::array<float, 3>{0.2f, 0.2f, 0.2f};
        l.fog_colour = {0.05f, 0.06f, 0.08f};
        l.fog_start = l.fog_end = platform::kNoFog;
        l.eye = {0, 0, 0};
        l.field_of_view = 1.3f;
        l.infrared = false;
        l.clock_ms = 0;
        view.view_proj = r.view_proj;
        view.viewport = {r.viewport[0], r.viewport[1], r.viewport[2], r.viewport[3]};
        view.preview = true;
        // With preview set, this number counts in the preview set and not in the world's scene.
        // The single paint colour above matches this single instance.
        view.instances = {i};
        out.push_back(std::move(view));
    }
    return out;
}

// Only what decides the model's shape goes into the key. Transforms, lights and viewports can
// change every frame without a rebuild, while a new revision or a new order of requests forces
// one.
std::vector<world::PreviewKey> preview_keys(std::span<const world::PreviewRequest> requests) {
    std::vector<world::PreviewKey> keys;
    keys.reserve(requests.size());
    for (const world::PreviewRequest& r : requests) keys.push_back({r.model, r.revision, r.kind});
    return keys;
}

platform::SceneModels build_preview_models(world::Assembly& assembly, world::MaterialLibraries& libraries,
                                           std::span<const world::PreviewRequest> requests) {
    platform::SceneModels out;
    for (const world::PreviewRequest& r : requests) {
        auto model = world::build_object_model(assembly, libraries, r.kind, r.model);
        if (!model) formats::log_fault(fmt::format("no preview of {}: {}", r.model, model.error().one_line()));
        platform::SceneModel shown;
        // The outer level is failure, the inner one "no model". Both end in an empty named model,
        // since skipping the request would shift the number of every later one.
        if (model && *model) shown = std::move(**model);
        else shown.name = r.model;
        // Taken before the push below, so the size is the index the new model is about to get.
        out.instances.push_back({.model = out.models.size()});
        out.instance_keys.push_back(-1);
        out.models.push_back(std::move(shown));
    }
    return out;
}

bool update_preview_models(render::Renderer& renderer, const render::Gpu& gpu, world::Cockpit& cockpit,
                           world::Play& play, std::span<const world::PreviewRequest> requests) {
    std::vector<world::PreviewKey> keys = preview_keys(requests);
    if (keys == cockpit.preview_keys) return false;
    // Stored before anything is loaded, so a failed load is not tried again each frame but only
    // when the keys change. An empty request list is stored too: asking for A, then nothing, then
    // A builds A twice.
    cockpit.preview_keys = std::move(keys);
    // No view shows the set while nothing is asked for: the last models wait for the next request.
    if (requests.empty()) return false;
    auto libraries = world::load_material_libraries(play.assembly.folder);
    if (!libraries) {
        formats::log_fault(fmt::format("no previews: {}", libraries.error().one_line()));
        renderer.set_preview_models(gpu, {}, platform::SceneModels{});
        return true;
    }
    const platform::SceneModels models = build_preview_models(play.assembly, *libraries, requests);
    renderer.set_preview_models(gpu, libraries->textures, models);
    return true;
}

}  // namespace halvore::app
