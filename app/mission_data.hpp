#pragma once
// A mission as a start finds it: its folder in the game folder, its data.tma read and parsed, and
// where the hero starts.
#include <filesystem>
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

#include "app/options.hpp"
#include "formats/mission.hpp"
#include "platform/error.hpp"
#include "world/play/play.hpp"

namespace halvore::app {

struct HeroStart {
    glm::vec3 position{0.0f};
    float yaw = 0;
};

struct MissionRecord {
    std::filesystem::path folder;
    std::filesystem::path data_file;
    formats::MissionData data;
    std::optional<HeroStart> hero;  // none: no object is the hero
};

// The mission's folder, matched piece by piece without regard to case.
platform::Result<std::filesystem::path> resolve_mission_folder(const std::filesystem::path& game_folder,
                                                               std::string_view mission);
platform::Result<MissionRecord> load_mission_data(const std::filesystem::path& game_folder, std::string_view mission);

// The run's switches on a world, fresh or restored: sway, capture standby, the fire floor and, when
// allowed, god mode.
void apply_run_switches(world::Play& play, const Options& options, bool god_mode_allowed);

// The mission's world with the player's keys, the mission logic and weather, and the run's
// switches applied; none when the mission has no hero.
platform::Result<std::optional<world::Play>> build_play(const std::filesystem::path& game_folder,
                                                        const MissionRecord& mission, const Options& options,
                                                        const world::LoadProgress& progress);

}  // namespace halvore::app
