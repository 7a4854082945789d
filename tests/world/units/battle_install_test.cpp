// The battle and the bases of the synthetic install's first mission, end to end from its files.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/landmesh.hpp"
#include "formats/mission.hpp"
#include "sim/ground.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/bases/basement.hpp"
#include "world/units/battle.hpp"

namespace halvore::world {
namespace {

TEST(BattleInstall, TargetsBasesAndRoundsOfTheSyntheticMission) {
    const test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    auto assembly = new_assembly(game);
    ASSERT_TRUE(assembly) << assembly.error().report();
    const auto folder = game / test::kSyntheticMission;
    const auto bytes = test::read_file_bytes(folder / "data.tma");
    const auto mission = formats::read_mission_file(bytes, "data.tma");
    ASSERT_TRUE(mission);
    const auto land = formats::read_landscape(folder / "Land.msh");
    ASSERT_TRUE(land);

    const Battle battle = build_battle(*assembly, *mission, 0, 0.5f);
    // Every object but the hero (object 0) stands in the battle, in file order.
    std::vector<std::uint64_t> want(mission->objects.size() - 1);
    for (std::size_t i = 0; i < want.size(); ++i) want[i] = i + 1;
    EXPECT_EQ(battle.objects, want);
    std::size_t buildings = 0;
    for (std::size_t k = 0; k < battle.objects.size(); ++k) {
        const sim::Target& t = battle.combat.targets[k];
        EXPECT_FALSE(t.parts.empty());
        EXPECT_GT(t.radius, 0.0f);
        // The raiders' tower, an emplacement, stands on no plinth of its own.
        const bool emplacement = mission->objects[battle.objects[k]].type_name.find("\\FORTIF\\") != std::string::npos;
        if (battle.placed_kinds[k] == kBuildingKind && !emplacement) {
            ++buildings;
            ASSERT_TRUE(t.construction) << k;
            EXPECT_GT(t.construction->radius, 5.0f);
        }
        EXPECT_EQ(t.life_update.scenery, battle.placed_kinds[k] >= 2);
    }

    const std::vector<BuildingBase> bases = building_bases(*assembly, *mission, base_terrain(*land));
    ASSERT_EQ(bases.size(), buildings);
    sim::Ground ground = sim::build_ground(*land);
    for (const BuildingBase& base : bases) {
        EXPECT_FALSE(base.top.empty());
        EXPECT_FALSE(base.skirt.empty());
        sim::add_cut(ground, base_cut(base));
    }
    // Between the headquarters' top ring (24 x 20) and its foot ring (26 x 22) the plinth is the
    // floor, near the building's height on these gentle hills; inside the top ring the building
    // stands on its own and the cut has no floor.
    const auto hq = std::find_if(mission->objects.begin(), mission->objects.end(),
                                 [](const formats::MissionObject& o) { return o.type_name.ends_with("hq.dat"); });
    ASSERT_NE(hq, mission->objects.end());
    const auto floor = sim::ground_contact(ground, hq->position.x + 12.5f, hq->position.y, hq->position.z + 50);
    ASSERT_TRUE(floor);
    EXPECT_NEAR(floor->point.z, hq->position.z, 1.0f);
    EXPECT_FALSE(floor->face);  // a cut floor, not the terrain
    EXPECT_FALSE(sim::ground_contact(ground, hq->position.x + 3, hq->position.y - 2, hq->position.z + 50));

    Battle fresh = battle;
    const RoundKindFound laser = battle_round_kind(fresh, *assembly, "round_laser");
    ASSERT_TRUE(laser.found);
    EXPECT_GT(fresh.combat.kinds[laser.index].top_speed, 0.0f);
}

}  // namespace
}  // namespace halvore::world
