/*
 * Loads a mission's drawing data in order of need: the material libraries come first because the
 * terrain, the ground patches, the static models and the sky all take materials from them, and one
 * assembly serves both the building bases and the static models.
 */
#include "world/scene/scenery.hpp"

#include "world/bases/basement.hpp"
#include "world/play/play_hero.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {

platform::Result<Scenery> load_scenery(const std::filesystem::path& game, std::string_view mission_path,
                                       const formats::MissionData& mission, const LoadingStage& stage) {
    Scenery out;
    HV_TRY_ASSIGN(out.materials, load_material_libraries(game));
    if (stage) stage(1);
    HV_TRY_ASSIGN(const std::filesystem::path folder, mission_folder_of(game, mission_path));
    HV_TRY_ASSIGN(out.terrain, load_terrain(folder, out.materials));
    HV_TRY_ASSIGN(Assembly assembly, new_assembly(game));
    const std::vector<BuildingBase> bases = building_bases(assembly, mission, base_terrain(out.terrain.landscape));
    HV_TRY(add_base_patches(out.terrain.mesh, out.terrain.landscape, bases, out.materials));
    if (stage) stage(2);
    HV_TRY_ASSIGN(out.models, build_static_models(assembly, out.materials, mission.objects));
    if (stage) stage(3);
    std::optional<sim::Weather> weather = load_sky_weather(folder);
    // Weather that does not load is passed on as an empty atmosphere and not as an error, so the
    // terrain and models are still returned.
    out.sky = load_sky_layers(weather ? std::optional<formats::Atmosphere>(std::move(weather->atmosphere)) : std::nullopt,
                              out.materials);
    if (stage) stage(4);
    return out;
}

}  // namespace halvore::world
