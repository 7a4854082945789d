#pragma once
// What a mission start loads for drawing that the world itself does not keep: the material
// libraries, the landscape's terrain mesh with the ground patches of the building bases laid on
// it, the static models of the mission objects, and the sky with its layers' textures. The
// loading stages 1 (libraries), 2 (landscape and bases), 3 (models) and 4 (sky) are reported as
// each ends.
#include <filesystem>
#include <functional>
#include <string_view>

#include "formats/mission.hpp"
#include "platform/error.hpp"
#include "world/scene/models.hpp"
#include "world/scene/sky.hpp"
#include "world/scene/terrain.hpp"
#include "world/scene/textures.hpp"

namespace halvore::world {

struct Scenery {
    MaterialLibraries materials;
    LoadedTerrain terrain;
    platform::SceneModels models;
    SkyScenery sky;  // no sky when the mission's sky.ske is missing or does not read
};

using LoadingStage = std::function<void(int stage)>;

// Errors: "no Material.lib", "no Textures.lib", "no map directory {folder}", "the map has no
// Land.msh", "no objects.rlb", or a material's.
platform::Result<Scenery> load_scenery(const std::filesystem::path& game, std::string_view mission_path,
                                       const formats::MissionData& mission, const LoadingStage& stage);

}  // namespace halvore::world
