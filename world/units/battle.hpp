#pragma once
// The battle: every placed object that can be shot at, as one combat target each, with the side
// lists of where it came from, the meshes it shares, the explosions its nodes carry and its
// controller's death time; and the round kinds of the mission with their models, each drawn from
// a pool of 32 scene instances.
//
// The per-object lists (objects, explosions, wears, placed_kinds, meshes, death_ms and the
// combat's targets) always have one entry per placed object in placing order; kinds, pools and
// the combat's kinds one per round kind.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "formats/cpt.hpp"
#include "formats/exp.hpp"
#include "formats/mesh.hpp"
#include "formats/mission.hpp"
#include "formats/objects.hpp"
#include "platform/error.hpp"
#include "sim/combat.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {

inline constexpr std::size_t kRoundPoolSize = 32;
// Callers that place objects during play number them from here.
inline constexpr std::uint64_t kPlacedDuringPlay = 0x100000;

// What a round's flight ends with: variant 0 names an index, 1 and 2 do not.
struct RoundEndAction {
    std::uint8_t variant = 0;
    std::uint8_t flag = 0;
    std::int32_t value = 0;
    std::int32_t index = 0;
    bool operator==(const RoundEndAction&) const = default;
};

struct RoundEffect {
    std::string member;
    std::array<std::int32_t, 3> values{};  // reference entries 4, 5 and 6
    std::int32_t extra = 0;                // entry 7
    bool operator==(const RoundEffect&) const = default;
};

// A round kind's model record.
struct Loaded {
    std::string record;
    std::vector<RoundEffect> effects;
    std::vector<formats::ControlPoint> points;
    std::array<std::vector<RoundEndAction>, 3> ends;
    double death_ms = 0;
    std::int32_t frame_flags = 0;
    std::vector<std::string> wear;
};

struct Battle {
    sim::Combat combat;
    std::vector<std::uint64_t> objects;
    std::vector<Loaded> kinds;
    std::vector<std::vector<std::uint64_t>> pools;
    std::vector<std::vector<std::vector<std::optional<formats::Explosion>>>> explosions;
    std::vector<std::vector<std::vector<std::string>>> wears;
    std::vector<std::uint32_t> placed_kinds;
    std::vector<std::vector<MeshHandle>> meshes;
    std::vector<double> death_ms;
    std::unordered_map<std::string, std::uint64_t> kind_of;  // lower-cased name to kind index
};

// ---- The scene's side

// One scene instance of a model: the model's index, two words the scene fills, scale and flag.
struct SceneInstance {
    std::uint64_t model = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    float scale = 1.0f;
    std::uint16_t flag = 1;
    bool operator==(const SceneInstance&) const = default;
};

// The scene's lists that the battle appends to. The models themselves are the builder's: it
// appends each to the scene's model list and answers its index there.
struct SceneModels {
    std::vector<SceneInstance> instances;
    std::vector<std::int64_t> slots;  // parallel to instances
};

// Builds the scene model of a unit (kind 3 for round kinds): a model, none, or an error.
using UnitModelBuilder =
    std::function<platform::Result<std::optional<std::uint64_t>>(Assembly&, std::uint32_t kind, std::string_view name)>;

// Stands in for the renderer's model builder: records every request and gives each a model,
// numbered in the order asked, except the names listed as missing (no model) or failing (an error).
struct RecordingModelBuilder {
    std::vector<std::pair<std::uint32_t, std::string>> asked;
    std::vector<std::string> missing;
    std::vector<std::string> failing;
    std::uint64_t models = 0;
    // Borrows this recorder for the builder's life.
    UnitModelBuilder builder();
};

struct SceneObject {
    std::uint64_t instance = 0;
    bool visible = false;
    glm::mat4 transform{1.0f};
};

// ---- Operations

Battle build_battle(Assembly& assembly, const formats::MissionData& mission, std::optional<std::size_t> hero_object,
                    float level_ratio);
bool battle_setup(Battle& battle, Assembly& assembly, const std::vector<formats::Clan>& clans,
                  const formats::MissionObject& object, std::uint64_t id, std::optional<std::int64_t> player_clan,
                  float level_ratio);
// Each node's model pose under the part's pose, its offset scaled with the object, then placed:
// the world pose of every node of a placed object's part.
std::vector<formats::Pose> placed_node_poses(std::span<const formats::Pose> node_poses, const formats::Pose& part_pose,
                                            float scale, const formats::Pose& placement);
float object_level_ratio(const std::vector<formats::Clan>& clans, const formats::MissionObject& object,
                         std::optional<std::int64_t> player_clan, float level_ratio);
platform::Result<void> load_battle_models(Battle& battle, Assembly& assembly, const UnitModelBuilder& builder,
                                          SceneModels& scene);
std::vector<SceneObject> battle_scene_objects(const Battle& battle);

// One flag per mesh triangle: set under every batch flagged 0x08 that covers at least 3 indices.
std::vector<bool> mesh_portal_flags(const formats::Mesh& mesh);

// ---- Round kinds

struct RoundKindFound {
    bool found = false;
    std::uint64_t index = 0;
};
RoundKindFound battle_round_kind(Battle& battle, Assembly& assembly, std::string_view name);
std::optional<formats::ResourceRef> resource_with_extension(const std::vector<formats::ResourceRef>& resources,
                                                            std::string_view extension);

}  // namespace halvore::world
