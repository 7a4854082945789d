// The effects a world starts for its parts when it is built from a mission and when a unit is
// made: the hero's turret and chassis effects and the effect records of building and unit parts,
// on the synthetic install's variant whose parts name effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <glm/geometric.hpp>

#include "formats/mission.hpp"
#include "tests/support/effects_install.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/units/part_effects.hpp"
#include "world/play/play_queries.hpp"

namespace halvore::world {
namespace {

constexpr std::string_view kTowerMission = test::kSyntheticTowerMission;
constexpr std::uint64_t kScout = 0, kEnemyScout = 12, kTower = 13, kBuilder = 14, kCarrier = 16,
                        kRaidersBuilder = 17;  // object ids of the tower mission

// The owner value of effect `number` of part `part`.
std::uint32_t key(std::uint32_t part, std::int32_t number) { return part << 16 | static_cast<std::uint32_t>(number); }

class PartEffects : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        game_ = test::make_effects_install(dir_->path() / "game");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static Play build() {
        const auto folder = game_ / kTowerMission;
        const auto bytes = test::read_file_bytes(folder / "data.tma");
        auto mission = formats::read_mission_file(bytes, "data.tma");
        EXPECT_TRUE(mission);
        auto play = play_from_mission(game_, *mission, folder / "data.tma", {}, {});
        EXPECT_TRUE(play && *play) << (play ? "no world" : play.error().report());
        return std::move(**play);
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline std::filesystem::path game_;
};

std::vector<Owner> owners_of(const Fx& fx) {
    std::vector<Owner> out;
    for (const FxEntry& e : fx.instances) out.push_back(e.owner);
    return out;
}

const FxEntry* find_entry(const Fx& fx, const Owner& owner) {
    const auto it = std::find_if(fx.instances.begin(), fx.instances.end(), [&](const FxEntry& e) { return e.owner == owner; });
    return it == fx.instances.end() ? nullptr : &*it;
}

void expect_near(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// The turret effects, then the chassis effect, then the records' effects in record order; the
// effects without a template, on a node the chassis does not give, or on a missing control point
// start nothing.
TEST_F(PartEffects, ABuiltWorldStartsTurretChassisAndPartEffectsInOrder) {
    const Play play = build();
    EXPECT_EQ(owners_of(play.fx), (std::vector<Owner>{
                                      owner::Turret{test::kTurretSilentEffect},
                                      owner::Turret{test::kTurretOffPointEffect},
                                      owner::Chassis{test::kChassisEffect},
                                      owner::Building{kScout, key(1, test::kTurretPartEffect)},
                                      owner::Building{kEnemyScout, key(1, test::kTurretPartEffect)},
                                      owner::Building{kTower, key(0, test::kPillarNodeEffect)},
                                      owner::Building{kTower, key(0, test::kPillarPointsEffect)},
                                      owner::Building{kTower, key(1, test::kTurretPartEffect)},
                                      owner::Building{kBuilder, key(1, test::kTurretPartEffect)},
                                      owner::Building{kCarrier, key(1, test::kTurretPartEffect)},
                                      owner::Building{kRaidersBuilder, key(1, test::kTurretPartEffect)},
                                  }));
    ASSERT_EQ(play.turret_effects.size(), 3u);  // the unnamed entry makes none
    EXPECT_EQ(play.turret_effects[0].driven_by, std::optional<std::int32_t>{5});
    for (std::size_t i = 0; i < play.fx.instances.size(); ++i) {
        EXPECT_EQ(play.fx.instances[i].instance.id, i + 1);
        EXPECT_EQ(play.fx.instances[i].instance.start_ms, play.hero.robot.time_ms);
    }
}

// Only turret effects take the silent flag, from bit 0x800 of their template (fx_engine has it).
TEST_F(PartEffects, TurretEffectsAreSilentWhenTheirTemplateSaysSo) {
    const Play play = build();
    const auto silent = [&](const Owner& owner) {
        const FxEntry* e = find_entry(play.fx, owner);
        EXPECT_NE(e, nullptr);
        return e && e->instance.silent;
    };
    EXPECT_TRUE(silent(owner::Turret{test::kTurretSilentEffect}));
    EXPECT_FALSE(silent(owner::Turret{test::kTurretOffPointEffect}));
    EXPECT_FALSE(silent(owner::Building{kTower, key(0, test::kPillarPointsEffect)}));  // fx_engine too
}

// A turret effect sits at the centroid of its three mount points (a point the body lacks at the
// origin), facing the triangle's normal; a chassis effect at its node, facing the node's forward axis.
TEST_F(PartEffects, TurretAndChassisEffectsSitOnTheHerosBody) {
    const Play play = build();
    const Robot& body = play.hero.robot;
    const auto mount = [&](std::uint64_t k) { return gun_fire_ray(body, k).value().position; };
    ASSERT_FALSE(gun_fire_ray(body, 9));

    const FxEntry* off = find_entry(play.fx, owner::Turret{test::kTurretOffPointEffect});
    ASSERT_NE(off, nullptr);
    const glm::vec3 a = mount(2), b = mount(3), origin(0.0f);
    expect_near(off->instance.frame.position, (a + b + origin) / 3.0f);
    expect_near(off->instance.frame.axes[0], glm::normalize(glm::cross(b - a, origin - a)));
    EXPECT_NEAR(glm::length(off->instance.frame.axes[0]), 1.0f, 1e-5f);

    const FxEntry* silent = find_entry(play.fx, owner::Turret{test::kTurretSilentEffect});
    ASSERT_NE(silent, nullptr);
    expect_near(silent->instance.frame.position, (a + b + mount(0)) / 3.0f);
    EXPECT_EQ(silent->instance.frame, turret_effect_frame(body, play.turret_effects[0]));

    const FxEntry* chassis = find_entry(play.fx, owner::Chassis{test::kChassisEffect});
    ASSERT_NE(chassis, nullptr);
    const WorldRay foot = robot_forward_pose(body, 2);
    expect_near(chassis->instance.frame.position, foot.position);
    expect_near(chassis->instance.frame.axes[0], glm::normalize(foot.direction));
}

// The tower's pillar gives one record: its control points, the effects in component order with
// their numbers and timer, the starts with modes clamped at 0, and the critical and recovered
// references; its light turret another, and its gun none (the gun keeps its own effects).
TEST_F(PartEffects, TheBattlesObjectsGiveOneRecordPerPartWithEffects) {
    const Play play = build();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> parts;
    for (const BuildingEffects& r : play.building_effects) parts.emplace_back(r.target, r.part);
    EXPECT_EQ(parts, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                         {kScout, 1}, {kEnemyScout, 1}, {kTower, 0}, {kTower, 1}, {kBuilder, 1}, {kCarrier, 1}, {kRaidersBuilder, 1}}));

    const BuildingEffects& pillar = play.building_effects[2];
    ASSERT_EQ(pillar.points.size(), 3u);
    EXPECT_EQ(pillar.points[2].name, "top");
    ASSERT_EQ(pillar.effects.size(), 3u);
    EXPECT_EQ(pillar.effects[0].name, "fx_smoke");
    EXPECT_EQ(std::get<GunEffect::Node>(pillar.effects[0].on).node, 1u);
    EXPECT_EQ(pillar.effects[0].id, test::kPillarNodeEffect);
    EXPECT_EQ(pillar.effects[0].timed_by, std::optional<std::uint64_t>{3});
    EXPECT_EQ(pillar.effects[1].name, "fx_engine");
    EXPECT_EQ(std::get<GunEffect::Points>(pillar.effects[1].on).points, (std::array<std::uint64_t, 3>{0, 1, 2}));
    EXPECT_FALSE(pillar.effects[1].timed_by);
    EXPECT_EQ(std::get<GunEffect::Points>(pillar.effects[2].on).points, (std::array<std::uint64_t, 3>{0, 1, 7}));
    EXPECT_EQ(pillar.starts, (std::vector<std::pair<std::int32_t, std::uint32_t>>{
                                 {test::kPillarNodeEffect, 7}, {test::kPillarPointsEffect, 0}}));
    ASSERT_EQ(pillar.critical.size(), 1u);
    EXPECT_EQ(pillar.critical[0].values[3], 19u);
    ASSERT_EQ(pillar.recovered.size(), 1u);
    EXPECT_EQ(pillar.recovered[0].values[3], 18u);

    const BuildingEffects& turret = play.building_effects[3];
    ASSERT_EQ(turret.effects.size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(turret.effects[0].id), key(1, test::kTurretPartEffect));
    EXPECT_EQ(turret.points.size(), 4u);  // the turret's own points
}

// A node effect sits at its node's pose, one on points at their triangle; a start restarts the
// effects of its number with its mode.
TEST_F(PartEffects, PartEffectsSitOnTheirPartsAndTakeTheirStartModes) {
    const Play play = build();
    const sim::Part& pillar = play.battle.combat.targets[kTower].parts[0];
    const FxEntry* node = find_entry(play.fx, owner::Building{kTower, key(0, test::kPillarNodeEffect)});
    ASSERT_NE(node, nullptr);
    expect_near(node->instance.frame.position, glm::vec3(pillar.nodes[1].translation));
    EXPECT_EQ(node->instance.mode, 7u);

    const FxEntry* points = find_entry(play.fx, owner::Building{kTower, key(0, test::kPillarPointsEffect)});
    ASSERT_NE(points, nullptr);
    const auto placed = [&](std::size_t node_index, glm::vec3 p) {
        return glm::vec3(formats::apply_pose(pillar.nodes[node_index], glm::dvec3(p * pillar.scale)));
    };
    const glm::vec3 east = placed(0, {2, 0, 4}), north = placed(0, {0, 2, 4}), top = placed(1, {0, 0, 1});
    expect_near(points->instance.frame.position, (east + north + top) / 3.0f);
    expect_near(points->instance.frame.axes[0], glm::normalize(glm::cross(north - east, top - east)));
}

// Restarting the building effects starts every record's effects again at the hero's clock, in
// record order, and keeps the records; a record whose part is past its target's starts nothing.
TEST_F(PartEffects, RestartingBuildingEffectsStartsThemAgainInOrder) {
    Play play = build();
    const std::size_t before = play.fx.instances.size();
    const std::size_t records = play.building_effects.size();
    play.hero.robot.time_ms = 500;
    restart_building_effects(play);
    EXPECT_EQ(play.building_effects.size(), records);
    ASSERT_EQ(play.fx.instances.size(), before + 8);
    const std::vector<Owner> all = owners_of(play.fx);
    EXPECT_TRUE(std::equal(all.begin() + 3, all.begin() + 11, all.begin() + static_cast<std::ptrdiff_t>(before)));
    for (std::size_t i = before; i < play.fx.instances.size(); ++i) EXPECT_EQ(play.fx.instances[i].instance.start_ms, 500.0);
    // The start of the pillar's node effect re-times the old instance too.
    EXPECT_EQ(find_entry(play.fx, owner::Building{kTower, key(0, test::kPillarNodeEffect)})->instance.start_ms, 500.0);

    BuildingEffects far = play.building_effects[2];
    far.part = 99;
    start_part_effects(play, far, 600);
    far.part = 0;
    far.target = play.battle.combat.targets.size();
    start_part_effects(play, far, 600);
    EXPECT_EQ(play.fx.instances.size(), before + 8);
}

// A unit made during play starts the effects of its parts' records and keeps the records.
TEST_F(PartEffects, ASpawnedUnitStartsItsPartEffects) {
    Play play = build();
    const std::size_t records = play.building_effects.size();
    play.hero.robot.time_ms = 250;
    ASSERT_TRUE(spawn_unit(play, "UNITS\\UNITS\\AI\\scout.dat", {}, {250, 250, 0}, 0.5f, 1, 7, {}));
    const std::uint64_t id = play.units.size() - 1;
    ASSERT_EQ(play.building_effects.size(), records + 1);
    EXPECT_EQ(play.building_effects.back().target, id);
    EXPECT_EQ(play.building_effects.back().part, 1u);
    ASSERT_FALSE(play.fx.instances.empty());
    const FxEntry& last = play.fx.instances.back();
    EXPECT_EQ(last.owner, (Owner{owner::Building{id, key(1, test::kTurretPartEffect)}}));
    EXPECT_EQ(last.instance.start_ms, 250.0);
}

}  // namespace
}  // namespace halvore::world
