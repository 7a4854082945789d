#pragma once
// The benchmarks' big battle: the synthetic mission, started with its scripts, scaled to 500
// robots, 150 buildings and 2,000 running effects. The mission's own objects stay as they are and
// copies with ids of their own fill the rest, the robots over the south of the map and the
// buildings in rows over the north, so the two clans fight across the middle. The effects are
// markers, engines and lamps that run until they are stopped, owned by the buildings. The world
// handed out has taken its first step, which costs about three times a later one.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "bench/synthetic_mission.hpp"
#include "formats/mission.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"
#include "world/play/play_fx.hpp"
#include "world/step/play_step.hpp"

namespace halvore::bench {

inline constexpr std::size_t kBattleRobots = 500;
inline constexpr std::size_t kBattleBuildings = 150;
inline constexpr std::size_t kBattleEffects = 2000;

struct BigBattleInstall : SyntheticInstall {
    BigBattleInstall() {
        constexpr std::uint32_t kFirstCopyId = 1000;
        const formats::MissionObject hero = mission.objects.front();
        std::vector<formats::MissionObject> robots, buildings;
        for (const formats::MissionObject& o : mission.objects) {
            if (o.kind == 1 && o.type_name != hero.type_name) robots.push_back(o);
            if (o.kind == 0) buildings.push_back(o);
        }
        std::uint32_t id = kFirstCopyId;
        for (std::size_t i = robots.size(); i < kBattleRobots; ++i) {
            formats::MissionObject o = robots[i % robots.size()];
            o.position.x = 15.0f + static_cast<float>(i % 25) * 19.0f;
            o.position.y = 15.0f + static_cast<float>(i / 25) * 11.5f;
            o.logical_id = id++;
            mission.objects.push_back(std::move(o));
        }
        for (std::size_t i = buildings.size(); i < kBattleBuildings; ++i) {
            formats::MissionObject o = buildings[i % buildings.size()];
            o.position.x = 17.0f + static_cast<float>(i % 15) * 32.0f;
            o.position.y = 262.0f + static_cast<float>(i / 15) * 25.0f;
            o.logical_id = id++;
            mission.objects.push_back(std::move(o));
        }
    }
};

inline BigBattleInstall& big_battle_install() {
    static BigBattleInstall one;
    return one;
}

inline void start_battle_effects(world::Play& play) { start_building_effects(play, kBattleEffects); }

// The mission's world as built, with its scripts started: what a load builds afresh.
inline world::Play fresh_big_battle() {
    BigBattleInstall& in = big_battle_install();
    auto built = world::play_from_mission(in.game, in.mission, in.folder / "data.tma", {}, {});
    world::Play p = std::move(**built);
    (void)world::prepare_mission_play(p, in.game, in.folder, in.mission);
    return p;
}

// A new big battle after its first step.
inline world::Play started_big_battle() {
    world::Play p = fresh_big_battle();
    start_battle_effects(p);
    std::vector<sim::Event> list;
    world::play_step_into(p, world::kStepMs, {}, list);
    return p;
}

}  // namespace halvore::bench
