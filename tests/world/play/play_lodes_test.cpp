// The parts of the world built from a mission that come from its lodes and its research: the
// lodes of construction and the commander, the mines that claim them, the research set-up; and
// what a robot made during play tells the mission's progress.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>

#include "formats/mission.hpp"
#include "sim/research.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/keys/settings.hpp"

namespace halvore::world {
namespace {

constexpr std::string_view kTowerMission = test::kSyntheticTowerMission;
constexpr std::uint64_t kHq = 3, kMine = 5, kLab = 6;

formats::MissionData read_mission(const std::filesystem::path& folder) {
    auto mission = formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma");
    EXPECT_TRUE(mission);
    return mission ? std::move(*mission) : formats::MissionData{};
}

formats::PointRecord lode(glm::vec3 at, std::uint32_t found, float amount, std::uint32_t outline) {
    return {at, {found, std::bit_cast<std::uint32_t>(amount), outline, 0}};
}

class PlayLodes : public test_game::SyntheticGame {
protected:
    // The tower mission with its lodes replaced; the mine stands at (90, 175).
    static formats::MissionData mission_with(std::vector<formats::PointRecord> lodes) {
        formats::MissionData mission = read_mission(game_ / kTowerMission);
        mission.point_records = std::move(lodes);
        return mission;
    }
    static Play build(const formats::MissionData& mission) {
        auto play = play_from_mission(game_, mission, game_ / kTowerMission / "data.tma", {}, {});
        EXPECT_TRUE(play && *play) << (play ? "" : play.error().report());
        return play && *play ? std::move(**play) : Play{};
    }
};

const Site* site_of(const Play& play, std::uint64_t id) {
    for (const Site& site : play.economy.sites)
        if (site.target == id) return &site;
    return nullptr;
}

TEST_F(PlayLodes, LodesReachConstructionAndCommanderAndFeedTheMine) {
    const formats::MissionData mission = mission_with({
        lode({270, 175, 0}, 1, 0, 0),      // 180 from the mine, found from the start, empty
        lode({130, 235, 4}, 0, 3000, 2),   // near
        lode({90, 425, 0}, 0, 500, 1),     // exactly 250 away: still in reach
        lode({90, 425.5f, 0}, 0, 70, 1),   // just beyond
        lode({300, 480, 0}, 0, 800, 0),    // far, from the raiders' mine too
    });
    const Play play = build(mission);
    ASSERT_EQ(play.battle.combat.targets[kMine].position.x, 90.0f);
    ASSERT_EQ(play.battle.combat.targets[kMine].position.y, 175.0f);

    const std::vector<Lode> lodes = {{{270, 175, 0}, 0},     {{130, 235, 4}, 3000}, {{90, 425, 0}, 500},
                                     {{90, 425.5f, 0}, 70}, {{300, 480, 0}, 800}};
    EXPECT_EQ(play.construction.lodes, lodes);
    // Found: the first from the file, the next two claimed by the mine.
    std::vector<bool> found;
    for (const LodeMark& mark : play.commander.lodes) found.push_back(mark.found);
    EXPECT_EQ(found, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(play.commander.lodes[1].position, glm::vec3(130, 235, 4));

    const Site* mine = site_of(play, kMine);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->mine, (Mine{3500.0f, 0.0f}));
    EXPECT_TRUE(mine->digging);
    EXPECT_EQ(mine->usage, mine->use_power);
    for (const std::uint64_t other : {kHq, std::uint64_t{4}, kLab}) {
        ASSERT_NE(site_of(play, other), nullptr) << other;
        EXPECT_FALSE(site_of(play, other)->mine) << other;
        EXPECT_FALSE(site_of(play, other)->digging) << other;
    }
}

TEST_F(PlayLodes, AMineBeingBuiltClaimsWithoutDiggingAndOneWithoutLodesHasNoMine) {
    Play play = build(mission_with({lode({130, 235, 0}, 0, 3000, 2)}));
    play.economy.sites.clear();
    play.construction.spheres.push_back(ConstructionSphere{.target = kMine});
    add_new_sites(play, 0.0);
    const Site* mine = site_of(play, kMine);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->mine, (Mine{3000.0f, 0.0f}));
    EXPECT_FALSE(mine->digging);
    EXPECT_EQ(mine->usage, mine->use_power);
    EXPECT_TRUE(play.commander.lodes[0].found);

    // Lodes that hold nothing, or none at all, leave the mine without a mine.
    for (const auto& records : {std::vector<formats::PointRecord>{},
                                std::vector<formats::PointRecord>{lode({110, 175, 0}, 0, 0, 0), lode({120, 175, 0}, 0, -5, 0)}}) {
        const Play empty = build(mission_with(records));
        ASSERT_NE(site_of(empty, kMine), nullptr);
        EXPECT_FALSE(site_of(empty, kMine)->mine);
        EXPECT_FALSE(site_of(empty, kMine)->digging);
        EXPECT_EQ(site_of(empty, kMine)->usage, 0.0f);
    }
}

TEST_F(PlayLodes, ResearchStartsWithEveryClansTreeAndACentrePerResearchBuilding) {
    const Play play = build(read_mission(game_ / kTowerMission));
    ASSERT_EQ(play.research.trees.size(), 2u);
    for (const auto& tree : play.research.trees) {
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->tree.size(), 14u);
        EXPECT_EQ(tree->state.states.size(), tree->tree.size());
    }
    // The tables' category bytes are the first states: the strider is open to the player only.
    EXPECT_EQ(play.research.trees[0]->state.states[1], sim::kItemAvailable | sim::kItemEnabled);
    EXPECT_EQ(play.research.trees[1]->state.states[1], 0u);
    EXPECT_EQ(play.research.trees[0]->tree[0].name, "Scout chassis");
    EXPECT_FALSE(play.research.full);
    ASSERT_EQ(play.research.centres.size(), 1u);
    EXPECT_EQ(play.research.centres[0].target, kLab);
    EXPECT_EQ(play.research.centres[0].grants.free_technologies, 0);
    EXPECT_EQ(play.research.centres[0].grants.free_time, 2.0f);
    EXPECT_TRUE(play.research.centres[0].orders.empty());
    EXPECT_FALSE(play.research.centres[0].task);
    EXPECT_EQ(play.research.reported, 0u);
    EXPECT_EQ(play.research.version, 0u);
}

TEST_F(PlayLodes, ResearchGrantsComeFromTheBuildingsParameters) {
    formats::MissionData mission = read_mission(game_ / kTowerMission);
    mission.clans[1].behaviour = "DATA\\RESEARCH\\nowhere.rlb";  // missing
    mission.clans.push_back(mission.clans[0]);
    mission.clans.back().behaviour = "BuildDat.lst";  // not research tables
    const auto integer = [](std::string name, std::int32_t v) {
        return formats::ObjectParam{1, {formats::ParamValue{true, static_cast<std::uint32_t>(v)}, {}, {}}, std::move(name)};
    };
    const auto real = [](std::string name, float v) {
        return formats::ObjectParam{0, {formats::ParamValue{false, std::bit_cast<std::uint32_t>(v)}, {}, {}}, std::move(name)};
    };
    struct Case {
        std::vector<formats::ObjectParam> params;
        std::int32_t free_technologies;
        float free_time;
    };
    const std::vector<Case> cases = {
        {{}, 0, 2.0f},
        {{real("FreeTechnoNum", 2.7f), integer("FreeResearchTime", 3)}, 2, 3.0f},
        {{real("FreeTechnoNum", -2.7f), real("FreeResearchTime", 0.5f)}, -2, 0.5f},
        {{real("FreeTechnoNum", std::nanf(""))}, 0, 2.0f},
        {{real("FreeTechnoNum", 1e20f)}, std::numeric_limits<std::int32_t>::max(), 2.0f},
        {{integer("FreeTechnoNum", -7)}, -7, 2.0f},
        {{integer("freetechnonum", 5)}, 0, 2.0f},  // names are exact
    };
    // Unit 1 is a research building whose object index lies past the mission; unit 2 is a robot
    // of the research type, which gets no centre.
    const std::vector<Unit> units = {Unit{.type_word = kInstituteWord, .kind = 0}, Unit{.type_word = kInstituteWord},
                                     Unit{.type_word = kInstituteWord, .kind = 1}};
    std::vector<std::size_t> object_of_id = {7};  // the lab
    ASSERT_EQ(mission.objects[7].type_name, "UNITS\\BUILDINGS\\lab.dat");
    for (const Case& c : cases) {
        mission.objects[7].params = c.params;
        const Research research = read_full_research_tree(game_, mission, units, object_of_id);
        ASSERT_EQ(research.trees.size(), 3u);
        EXPECT_TRUE(research.trees[0]);
        EXPECT_FALSE(research.trees[1]);
        EXPECT_FALSE(research.trees[2]);
        ASSERT_EQ(research.centres.size(), 2u);
        EXPECT_EQ(research.centres[0].target, 0u);
        EXPECT_EQ(research.centres[0].grants.free_technologies, c.free_technologies);
        EXPECT_EQ(research.centres[0].grants.free_time, c.free_time);
        EXPECT_EQ(research.centres[1].target, 1u);
        EXPECT_EQ(research.centres[1].grants.free_technologies, 0);
        EXPECT_EQ(research.centres[1].grants.free_time, 2.0f);
    }

    // The whole tree is open when the game's ini says so.
    const test::TempDir other;
    other.write("Grey_3D.ini", "[CS]\r\nFULL_RESEARCH_TREE=1\r\n");
    EXPECT_TRUE(read_full_research_tree(other.path(), mission, units, object_of_id).full);
    EXPECT_FALSE(read_full_research_tree(other.path(), mission, units, object_of_id).trees[0]);
}

// The scripts learn of a robot made during play unless they asked for it by its id.
TEST_F(PlayLodes, ASpawnedUnitIsToldToTheMissionsProgress) {
    Play play = build(read_mission(game_ / kTowerMission));
    ASSERT_TRUE(spawn_unit(play, "UNITS\\UNITS\\AI\\scout.dat", {}, {250, 250, 0}, 0, 1, 7, {}));  // no progress yet
    play.progression.emplace();
    ASSERT_TRUE(spawn_unit(play, "UNITS\\UNITS\\AI\\scout.dat", {}, {260, 240, 0}, 0, 1, 7, {}));
    ASSERT_TRUE(spawn_unit(play, "UNITS\\UNITS\\AI\\scout.dat", {}, {270, 250, 0}, 0, 1, 7, 90));
    const auto& units = play.progression->progress.units;
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].id, 49);  // past the mission's highest id, 47
    EXPECT_EQ(units[0].clan, 1);
    EXPECT_EQ(units[0].type_word, 7u);
    EXPECT_EQ(units[0].reported, glm::vec2(260, 240));
}

}  // namespace
}  // namespace halvore::world
