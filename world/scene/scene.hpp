#pragma once
// The scene's own models over the static ones: per-node models of the hero and of every object
// with parts that can break or open (one model per node and damage stage), the cockpit-view
// models of the hero's machine and of robots the hero boards, and the record that says which
// instance belongs to what. Built once when a play starts (build_scene) and brought up to date
// every frame before anything is placed (update_scene); models and instances are only appended.
//
// Node variants are damage stages: a node with a life entry has `stages` variants (at most three,
// the node slot table's levels), one without has variant 0. A variant shows the node's kind-0
// slot at level = variant; a view model the node's kind-4 slot.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/mesh.hpp"
#include "platform/error.hpp"
#include "platform/scene_draw.hpp"
#include "world/play/play.hpp"
#include "world/scene/textures.hpp"

namespace halvore::world {

inline constexpr std::uint8_t kHeroChassis = 0, kHeroTurret = 1;
inline constexpr std::size_t kMaxNodeVariants = 3;

struct HeroView {
    std::size_t instance = 0;
    std::uint8_t part = 0;  // kHeroChassis or kHeroTurret
    std::size_t node = 0;
};
struct HeroPart {
    std::size_t instance = 0;
    std::size_t node = 0;
    std::uint8_t part = 0;
    std::uint8_t variant = 0;
};
struct UnitPart {
    std::size_t instance = 0;
    std::uint64_t object = 0;
    std::size_t part = 0;
    std::size_t node = 0;
    std::uint8_t variant = 0;
};
struct DrivenView {
    std::size_t instance = 0;
    std::uint64_t robot = 0;
    std::size_t part = 0;
    std::size_t node = 0;
};

// Skin owners: the hero, or a robot by id.
using SkinOwner = std::optional<std::uint64_t>;

struct Scene {
    std::vector<HeroView> hero_views;
    std::vector<HeroPart> hero_parts;
    std::vector<std::int64_t> instance_keys;  // as build_scene found them, -1 for each later instance
    std::vector<UnitPart> unit_parts;
    std::vector<DrivenView> driven_views;
    std::vector<std::size_t> changed;  // models whose materials changed since last handed on
    std::map<SkinOwner, std::string> skins;
};

// The node's kind-4 slot at the level; none for an empty slot or a level above 2.
std::optional<std::uint16_t> view_slot(const formats::MeshNode& node, unsigned level);
platform::ModelVertex mesh_vertex(const formats::Mesh& mesh, std::size_t vertex);

// The models of one mesh node in mesh space, materials for the clan; none when the node gives
// no triangles (or is hidden, for a node model).
platform::Result<std::optional<platform::SceneModel>> build_node_model(const MeshEntry& mesh, std::size_t node,
                                                                       std::uint8_t variant,
                                                                       MaterialLibraries& materials,
                                                                       std::int64_t clan);
platform::Result<std::optional<platform::SceneModel>> build_view_model(const MeshEntry& mesh, std::size_t node,
                                                                       unsigned level, MaterialLibraries& materials,
                                                                       std::int64_t clan);
// Re-resolves the batches' materials for the clan; true when a drawn batch changed. Under a skin
// only the saved materials are renewed, and nothing drawn changes.
platform::Result<bool> reskin_model(platform::SceneModel& model, MaterialLibraries& materials, std::int64_t clan);
// Puts a skin on every batch (saving the batches' own materials once) or, without one, gives them
// back; true when a batch's material changed.
bool set_model_entry(platform::SceneModel& model, const std::optional<platform::WorldMaterial>& skin);

platform::Result<Scene> build_scene(platform::SceneModels& models, MaterialLibraries& materials, const Play& play);

// A loaded world's objects that were gone when it was saved: their placed instances start hidden
// (an instance's key names the first object the battle placed with it).
void hide_deleted_objects(platform::SceneModels& models, const Play& play);

// Takes `added` and `reskinned` out of the play. True when models were added or a drawn material
// changed: the caller then uploads the world again; otherwise it hands `scene.changed` on. On an
// error the models built so far stay and the rest of the frame's update is skipped; objects not
// yet built are built in the next frame.
platform::Result<bool> update_scene(platform::SceneModels& models, MaterialLibraries& materials, Scene& scene,
                                    Play& play);

}  // namespace halvore::world
