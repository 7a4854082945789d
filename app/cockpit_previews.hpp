#pragma once
// The cockpit's 3-D views: a targeter's view of a unit or of the hero drawn from the world's own
// model set (each instance flat in the colour of its life), and an object preview request as a
// view of the preview set. A view's camera looks from its eye at its point with reversed depth
// between its near and far planes.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/scene_draw.hpp"
#include "render/renderer.hpp"
#include "world/cockpit/cockpit.hpp"
#include "world/play/play.hpp"
#include "world/scene/scene.hpp"
#include "world/scene/textures.hpp"

namespace halvore::app {

render::Mat4 preview_camera(const world::TargeterView& view);

// The instances a targeter view shows with their paints, and the hero's instances moved to where
// the hero stands (the renderer's move_instance).
struct UnitPreview {
    std::vector<size_t> instances;
    std::vector<render::Vec3> paints;
    std::vector<std::pair<size_t, render::Mat4>> moves;
};
UnitPreview unit_preview_instances(const world::TargeterView& view, const world::Scene& scene, const world::Play& play);

struct UnitViews {
    std::vector<render::ModelView> views;
    std::vector<std::pair<size_t, render::Mat4>> moves;
};
UnitViews collect_model_views(std::span<const world::TargeterView> views, const world::Scene& scene,
                              const world::Play& play, const std::optional<platform::SceneLighting>& lighting);

// The keys the requests' models are built from.
std::vector<world::PreviewKey> preview_keys(std::span<const world::PreviewRequest> requests);

// One model per request, in order, from the game's own materials; a request whose model cannot be
// built (logged) or that has none leaves an empty model. Instance i shows model i, unhidden.
platform::SceneModels build_preview_models(world::Assembly& assembly, world::MaterialLibraries& libraries,
                                           std::span<const world::PreviewRequest> requests);

// The preview set brought up to date with this frame's requests: built again (with the material
// store opened once) only when their keys differ from the previous frame's and there are any;
// true when it was built.
// A store that cannot be opened is logged and leaves an empty set, so no earlier frame's models
// show in the new boxes.
bool update_preview_models(render::Renderer& renderer, const render::Gpu& gpu, world::Cockpit& cockpit,
                           world::Play& play, std::span<const world::PreviewRequest> requests);

// One view of the preview set per request, request i showing preview instance i.
std::vector<render::ModelView> place_preview_instances(std::span<const world::PreviewRequest> requests,
                                                       const std::optional<platform::SceneLighting>& lighting);

}  // namespace halvore::app
