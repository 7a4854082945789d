#pragma once
// The synthetic install written to a folder of its own and one of its missions read: the start
// the benchmarks scale their worlds from.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "formats/mission.hpp"
#include "platform/files.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/play/play.hpp"
#include "world/play/play_fx.hpp"

namespace halvore::bench {

struct SyntheticInstall {
    test::TempDir dir;
    std::filesystem::path game = test::make_synthetic_install(dir.path() / "game");
    std::filesystem::path folder;
    formats::MissionData mission;

    explicit SyntheticInstall(std::string_view mission_folder = test::kSyntheticMission)
        : folder(game / mission_folder),
          mission(*formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma")) {}
};

// The mission folder copied once into `scratch` with a map of `cells` cells a side (32 m each); none
// when the copy or its map could not be written.
inline std::optional<std::filesystem::path> widened_mission(const std::filesystem::path& folder,
                                                            const std::filesystem::path& scratch, std::uint32_t cells) {
    const std::filesystem::path wide = scratch / fmt::format("wide{}", cells);
    if (!std::filesystem::exists(wide)) {
        std::error_code failed;
        std::filesystem::copy(folder, wide, std::filesystem::copy_options::recursive, failed);
        const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return platform::write_file_atomic(wide / name, text).has_value();
        };
        if (failed || !write("Land.msh", test::synthetic_landmesh(cells)) || !write("Land.map", test::synthetic_areal_map(cells)))
            return std::nullopt;
    }
    return wide / "data.tma";
}

// `count` effects running on the buildings in turn, a few metres above each.
inline void start_building_effects(world::Play& play, std::size_t count) {
    std::vector<std::uint64_t> buildings;
    for (std::uint64_t i = 0; i < play.units.size() && i < play.battle.combat.targets.size(); ++i)
        if (play.units[i].kind == 0) buildings.push_back(i);
    if (buildings.empty()) return;
    constexpr std::string_view kNames[] = {"env_mineral", "fx_engine", "fx_beacon"};
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t b = buildings[k % buildings.size()];
        sim::Placement at;
        at.position = play.battle.combat.targets[b].position + glm::vec3(0.0f, 0.0f, 2.0f + static_cast<float>(k % 7));
        const world::Owner owner = world::owner::Building{b, static_cast<std::uint32_t>(100 + k / buildings.size())};
        (void)world::spawn_effect(play.fx, owner, kNames[k % std::size(kNames)], at, 1.0f, play.hero.robot.time_ms,
                                  false, 0);
    }
}

}  // namespace halvore::bench
