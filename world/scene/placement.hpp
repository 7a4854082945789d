#pragma once
// Placing the scene for the world time, once per drawn frame after update_scene: the models the
// scene built itself (the hero's view and body models, the driven robot's view models, the
// per-node models of objects with open parts), the owners and interior flags of the objects the
// battle placed, the instances of objects killed since the last frame, the pooled round models,
// the effects' point lights and the light decals they throw on the ground. Model instances are
// shown or hidden by the world's state alone, never by the view. The result is plain data for
// the renderer's instance setters; nothing is kept here.
#include <array>
#include <cstdint>

#include "formats/pose.hpp"
#include "platform/scene_draw.hpp"
#include "sim/sky.hpp"
#include "world/play/play.hpp"
#include "world/scene/scene.hpp"

namespace halvore::world {

// Owner numbers: 0 nobody, 1 the hero, object id + 2 a unit.
inline constexpr std::uint32_t kOwnerNobody = 0, kOwnerHero = 1;
std::uint32_t unit_owner(std::uint64_t id);

// The pose's rotation and translation as a column-major 4×4 matrix.
platform::Transform pose_matrix(const formats::Pose& pose);

// The variant a node shows for its life entry (none: variant 0 only); none when the node is gone.
std::optional<std::uint8_t> shown_variant(const sim::Life* life, std::size_t node);

// The hero's node (kHeroChassis or kHeroTurret part) in the world at the world time.
platform::Transform hero_node_matrix(const Play& play, std::uint8_t part, std::size_t node);

// The objects' placement: the effects in view stepped into sprites, then the weather's (only
// with a weather view: none while the eye is inside a building), effect lights, owners of
// battle-placed instances, and the killed objects' instances hidden; takes `killed` out of the
// play.
void place_scene_objects(platform::ScenePlacements& out, Play& play, const platform::SceneModels& models,
                         const std::array<float, 3>& eye, const platform::Transform& view_proj,
                         const std::optional<sim::ViewFrame>& weather_view = std::nullopt);
// The scene's own models. `outer` is the frame's outer-view flag (a briefing, a commander mode,
// or the outer camera).
void place_hero_model(platform::ScenePlacements& out, const Scene& scene, const Play& play,
                      const platform::SceneModels& models, bool outer);

}  // namespace halvore::world
