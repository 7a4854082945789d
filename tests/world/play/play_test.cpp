// The world built from the synthetic install's missions, end to end from their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <tuple>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_queries.hpp"

namespace halvore::world {
namespace {

constexpr std::string_view kTowerMission = test::kSyntheticTowerMission;

// The outcome has two layers: the Result is an error when the build failed, and the optional
// inside it is empty when the mission gives no world. The stages and mission are kept beside it so
// tests can compare the world with its source data and see how far a failed build came.
struct Built {
    platform::Result<std::optional<Play>> play;
    std::vector<std::uint8_t> stages;
    formats::MissionData mission;
};

// A failed parse is recorded as a non-fatal failure and an empty mission is returned, so the
// caller carries on without dereferencing a bad result.
formats::MissionData read_mission(const std::filesystem::path& folder) {
    const auto bytes = test::read_file_bytes(folder / "data.tma");
    auto mission = formats::read_mission_file(bytes, "data.tma");
    EXPECT_TRUE(mission);
    return mission ? std::move(*mission) : formats::MissionData{};
}

// A mission passed in replaces the one on disk, while the folder still supplies the path of
// data.tma. That lets a test change the objects without rewriting any file.
Built build(const std::filesystem::path& game, std::string_view relative, std::optional<std::uint64_t> level = {},
            std::optional<formats::MissionData> mission = {}) {
    const auto folder = game / relative;
    Built out{.play = std::optional<Play>{}, .stages = {}, .mission = mission ? *mission : read_mission(folder)};
    // The callback writes into out.stages during the call, while out.play is assigned only once
    // the call returns. Stages reported before an error are therefore kept.
    out.play = play_from_mission(game, out.mission, folder / "data.tma", level,
                                 [&](std::uint8_t stage) { out.stages.push_back(stage); });
    return out;
}

using PlayFromMission = test_game::SyntheticGame;

// Ids keep the order of the list, so comparing the result with an expected vector checks order as
// well as membership.
std::vector<std::uint64_t> ids_of(const std::vector<std::pair<std::uint64_t, Robot>>& list) {
    std::vector<std::uint64_t> ids;
    for (const auto& entry : list) ids.push_back(entry.first);
    return ids;
}

TEST_F(PlayFromMission, HoldsTheMissionsUnitsRobotsBuildingsClansAndSolids) {
    Built b = build(game_, kTowerMission);
    ASSERT_TRUE(b.play) << b.play.error().report();
    // The first assertion covers the Result and this one the optional inside it. Both must hold
    // before the double dereference below.
    ASSERT_TRUE(*b.play);
    const Play& play = **b.play;
    EXPECT_EQ(b.stages, (std::vector<std::uint8_t>{5, 6, 7, 8}));

    // Every mission object but the hero is a battle object, in file order.
    const std::size_t count = b.mission.objects.size() - 1;
    ASSERT_EQ(play.units.size(), count);
    EXPECT_EQ(play.names.size(), count);
    EXPECT_EQ(play.deleted, std::vector<bool>(count, false));
    EXPECT_EQ(play.battle.combat.targets.size(), count);
    EXPECT_EQ(play.ground.standing.size(), count);
    EXPECT_EQ(play.commander.paths.size(), count);
    for (std::size_t id = 0; id < count; ++id) {
        // The hero is entry 0 of the mission and has no battle id, so ids are shifted by one: id 4
        // is checked against objects[5].
        const formats::MissionObject& object = b.mission.objects[id + 1];
        const Unit& unit = play.units[id];
        EXPECT_EQ(unit.kind, object.kind) << id;
        EXPECT_EQ(unit.logical_id, static_cast<std::int32_t>(object.logical_id)) << id;
        EXPECT_EQ(unit.clan, formats::object_clan_id(object)) << id;
        EXPECT_EQ(unit.named_clan, unit.clan) << id;
        EXPECT_FALSE(unit.announced);
        // Only kind 1 may carry a designation of its own; for the other kinds it must still be the
        // default value.
        if (object.kind != 1) {
            EXPECT_EQ(unit.designation, Designation{}) << id;
        }
    }
    EXPECT_EQ(play.names[0], "scout.dat");
    EXPECT_EQ(play.units[4].type_word, 0x80000010u);  // the factory
    EXPECT_EQ(play.units[7].type_word, 0u);           // a tree: no "Type"

    // The eight walkers are robots, all armed but the builders and the carrier (14, 16 and 17);
    // the tower's refit gives it guns, so it is an emplacement; the buildings keep their weight
    // models; scenery is neither.
    EXPECT_EQ(ids_of(play.robots), (std::vector<std::uint64_t>{0, 1, 2, 12, 14, 16, 17, 20}));
    EXPECT_EQ(ids_of(play.emplacements), (std::vector<std::uint64_t>{13}));
    // The range 14 to 17 also spans 15, but that id is a building and not in play.robots, so among
    // the robots it picks out just 14, 16 and 17.
    for (const auto& [id, robot] : play.robots) EXPECT_EQ(robot.guns.empty(), id >= 14 && id <= 17) << id;
    std::vector<std::uint64_t> weighed;
    for (const auto& [id, heft] : play.weights) weighed.push_back(id);
    EXPECT_EQ(weighed, (std::vector<std::uint64_t>{3, 4, 5, 6, 15, 18, 19}));
    EXPECT_FALSE(play.hero.robot.parts.empty());
    EXPECT_FALSE(play.hero.robot.guns.empty());  // refitted
    ASSERT_NE(find_robot(play, 2), nullptr);
    // The result points at the element inside play.robots, not at a copy, so growing that vector
    // may invalidate it. Index and id agree here only because the list begins 0, 1, 2; index 3
    // already holds id 12.
    EXPECT_EQ(find_robot(play, 2), &play.robots[2].second);
    EXPECT_EQ(find_robot(play, 7), nullptr);

    ASSERT_EQ(play.factories.size(), 2u);  // the player's and the raiders'
    // The list follows unit ids, so the player's factory (4) comes before the raiders' (19).
    EXPECT_EQ(play.factories[1].target, 19u);
    EXPECT_EQ(play.factories[0].target, 4u);
    EXPECT_EQ(play.factories[0].logic_id, 11);
    EXPECT_EQ(play.factories[0].efficiency, 1.0f);
    EXPECT_EQ(play.factories[0].level, 1.0f);
    EXPECT_EQ(play.factories[0].use_power, 2.0f);  // its site's, from the factory's profile
    EXPECT_EQ(play.construction.placements.size(), 8u);  // seven buildings and the tower
    EXPECT_TRUE(play.construction.placements.contains(13));
    EXPECT_TRUE(play.economy.ore.contains(5));  // the mine
    // One site per building unit, in id order.
    std::vector<std::uint64_t> sites;
    for (const Site& site : play.economy.sites) sites.push_back(site.target);
    // These are the seven weighed buildings plus 13, the tower, which has a site although it is
    // listed as an emplacement and has no weight model.
    EXPECT_EQ(sites, (std::vector<std::uint64_t>{3, 4, 5, 6, 13, 15, 18, 19}));

    EXPECT_EQ(play.clans.size(), 2u);
    EXPECT_EQ(play.clans[1].name, "Raiders");
    // One row per clan: 2 on the diagonal, where a clan meets itself, and 0 towards the other
    // clan.
    EXPECT_EQ(play.relations, (std::vector<std::vector<std::uint32_t>>{{2, 0}, {0, 2}}));
    EXPECT_EQ(play.attitudes.pairs.size(), 2u);
    EXPECT_EQ(play.attitudes.due, (std::vector<double>{0, 0}));
    EXPECT_EQ(play.attitudes.seed, 0x2545F491u);
    EXPECT_EQ(play.player_clan, 0);
    // The hero is not in play.units, so its logical id is held separately; next_logical_id has to
    // take it into account as well.
    EXPECT_EQ(play.hero_id, 1);

    EXPECT_EQ(play.statics.scenery.size(), 5u);  // three trees, the crate, the rock
    EXPECT_TRUE(play.statics.land);
    // The outline map holds every building, the seven with a base with its footprint; the
    // navigation has those cut in.
    std::vector<std::uint64_t> outlined;
    for (const auto& [id, entry] : play.statics.buildings) {
        outlined.push_back(id);
        EXPECT_EQ(entry.state, 1u);
        // The tower, 13, is the one entry without footprint points. That is why eight buildings
        // give only seven navigation outlines below.
        EXPECT_EQ(entry.points.empty(), id == 13) << id;
    }
    EXPECT_EQ(outlined, (std::vector<std::uint64_t>{3, 4, 5, 6, 13, 15, 18, 19}));
    ASSERT_TRUE(play.navigation);
    EXPECT_EQ(play.navigation->outlines.size(), 7u);
    // The cut outlines belong to play.navigation; the land map kept in statics must stay without
    // them.
    EXPECT_TRUE(play.statics.land->outlines.empty());
    // Buildings stand on their base cuts and have a floor there.
    EXPECT_FALSE(play.ground.cuts.empty());
    EXPECT_TRUE(play.battle.combat.targets[3].bubble_floor);
    // Scenery counts too: a tree such as id 7 is no robot, emplacement or building, yet it still
    // needs a solid with faces.
    for (std::size_t id = 0; id < count; ++id) EXPECT_FALSE(play.ground.standing[id].faces.empty()) << id;
}

TEST_F(PlayFromMission, EveryOtherFieldStartsAtItsFirstValue) {
    // A level is passed here, unlike in the other tests, so that its way into play.level can be
    // checked.
    Built b = build(game_, test::kSyntheticMission, 2);
    ASSERT_TRUE(b.play && *b.play);
    const Play& play = **b.play;
    EXPECT_EQ(play.level, std::optional<std::uint64_t>{2});
    EXPECT_EQ(play.modes, (std::vector<Mode>{Mode{ModeTag::OnFoot, 0}}));
    EXPECT_EQ(play.walk_seed, 0x2545F491u);
    EXPECT_EQ(play.grazing.seed, play.walk_seed);
    EXPECT_EQ(play.flight_seed, 0x9E3779B9u);
    EXPECT_EQ(play.voice_pick.state, 0xACE1);
    EXPECT_FALSE(play.voice_pick.last);
    EXPECT_EQ(play.lens.width, 1024.0f);
    // 1024 / 1.7 = 602.35294, so the width spans 1.7 radians at this scale. The value is compared
    // with a few units of float rounding allowed, while the plain constants around it must match
    // exactly.
    EXPECT_FLOAT_EQ(play.lens.pixels_per_radian, 602.35294f);
    EXPECT_EQ(play.command.field, 1.04f);
    EXPECT_EQ(play.command.distance, 30.0f);
    // A quarter turn, pi / 2, as a float.
    EXPECT_EQ(play.command.yaw, 1.5707964f);
    EXPECT_EQ(play.command.tilt, 1.0f);
    EXPECT_FALSE(play.command.zoomed);
    EXPECT_EQ(play.selector.state, sim::SelectorState::Off);
    EXPECT_FALSE(play.targets.current);
    EXPECT_FALSE(play.progression);
    EXPECT_FALSE(play.driving);
    EXPECT_FALSE(play.outer);
    EXPECT_FALSE(play.weather);
    EXPECT_EQ(play.commander.pick_mode, PickMode::Free);
    // Units placed by the mission don't count as spawned; the counter moves only when spawn_unit
    // succeeds.
    EXPECT_EQ(play.spawned, 0u);
    EXPECT_TRUE(play.sound_cues.empty() && play.voice_cues.empty());
    EXPECT_EQ(play.emplacements.size(), 1u);  // the raiders' far tower
}

// Two builds of the same mission give the same world, list for list and face for face.
TEST_F(PlayFromMission, TwoBuildsGiveEqualWorlds) {
    Built first = build(game_, kTowerMission);
    Built second = build(game_, kTowerMission);
    ASSERT_TRUE(first.play && *first.play && second.play && *second.play);
    const Play& a = **first.play;
    const Play& b = **second.play;
    // std::tie makes a tuple of references. The unit is taken by reference so that they refer to
    // the caller's element; with a parameter taken by value they would dangle once the lambda
    // returned.
    const auto unit_key = [](const Unit& u) {
        return std::tie(u.clan, u.named_clan, u.type_word, u.logical_id, u.kind, u.announced, u.designation);
    };
    ASSERT_EQ(a.units.size(), b.units.size());
    for (std::size_t i = 0; i < a.units.size(); ++i) EXPECT_EQ(unit_key(a.units[i]), unit_key(b.units[i]));
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(ids_of(a.robots), ids_of(b.robots));
    EXPECT_EQ(ids_of(a.emplacements), ids_of(b.emplacements));
    EXPECT_EQ(a.construction.placements, b.construction.placements);
    EXPECT_EQ(a.economy.ore, b.economy.ore);
    EXPECT_EQ(a.hero_designation, b.hero_designation);
    EXPECT_EQ(a.statics.scenery, b.statics.scenery);
    // Sizes are asserted before the loop because both lists are indexed with the same i; a
    // mismatch must stop the test before an element past the end is read.
    ASSERT_EQ(a.ground.standing.size(), b.ground.standing.size());
    for (std::size_t i = 0; i < a.ground.standing.size(); ++i) {
        const sim::Solid& x = a.ground.standing[i];
        const sim::Solid& y = b.ground.standing[i];
        // Equality is exact, with no tolerance: the same files must lead to the same values, not
        // merely to close ones.
        EXPECT_EQ(std::tie(x.centre, x.radius, x.ground, x.present), std::tie(y.centre, y.radius, y.ground, y.present));
        ASSERT_EQ(x.faces.size(), y.faces.size()) << i;
        for (std::size_t f = 0; f < x.faces.size(); ++f) {
            const sim::SolidFace& p = x.faces[f];
            const sim::SolidFace& q = y.faces[f];
            EXPECT_EQ(std::tie(p.a, p.b, p.c, p.normal, p.triangle_flags, p.batch_flags, p.surface, p.skin, p.links),
                      std::tie(q.a, q.b, q.c, q.normal, q.triangle_flags, q.batch_flags, q.surface, q.skin, q.links));
        }
    }
    ASSERT_EQ(a.ground.cuts.size(), b.ground.cuts.size());
    ASSERT_EQ(a.factories.size(), b.factories.size());
    for (std::size_t i = 0; i < a.factories.size(); ++i) {
        EXPECT_EQ(a.factories[i].size, b.factories[i].size);
        EXPECT_EQ(a.factories[i].creation, b.factories[i].creation);
    }
    ASSERT_EQ(a.places.size(), b.places.size());
}

// A missing map or material library ends the build with its own line over the cause; the stages
// before the failure have been reported, none after.
TEST_F(PlayFromMission, MissingFilesGiveTheirErrorChains) {
    // The report must begin with first_line. If cause is set, it must also be longer than that
    // line, which shows that an underlying error was attached.
    struct Case {
        std::string file;  // game-relative
        std::string first_line;
        std::vector<std::uint8_t> stages;
        bool cause = true;
    };
    const std::string mission_folder(test::kSyntheticMission);
    const std::vector<Case> cases = {
        {mission_folder + "/Land.msh", "the map has no Land.msh", {}},
        {"Material.lib", "no Material.lib", {5, 6, 7}},
        {"effects.rlb", "no effects.rlb", {5, 6, 7}, false},
    };
    for (const Case& c : cases) {
        // Each case removes a file from an install of its own, so one removal can't affect the
        // next case and the fixture's shared install stays whole.
        const test::TempDir dir;
        const auto game = test::make_synthetic_install(dir.path() / "game");
        // Removing a path that doesn't exist is no error here. A mistyped name would leave the
        // install complete, and the assertion that the build fails would catch it.
        std::filesystem::remove(game / c.file);
        Built b = build(game, test::kSyntheticMission);
        ASSERT_FALSE(b.play) << c.file;
        const std::string report = b.play.error().report();
        EXPECT_EQ(report.substr(0, c.first_line.size()), c.first_line) << report;
        if (c.cause) {
            EXPECT_GT(report.size(), c.first_line.size()) << "no cause under " << report;
        }
        // The lists place each read in the sequence: Land.msh is needed before any stage is
        // reported, and the two libraries after stage 7 but before stage 8.
        EXPECT_EQ(b.stages, c.stages) << c.file;
    }
}

TEST_F(PlayFromMission, WithoutAnArealMapThereIsNoNavigation) {
    const test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    // Unlike Land.msh, this file is optional: without it the build still succeeds and reports all
    // four stages, but leaves both the land map and the navigation empty.
    std::filesystem::remove(game / test::kSyntheticMission / "Land.map");
    Built b = build(game, test::kSyntheticMission);
    // The error is read only when the Result holds one; a build that succeeds with an empty
    // optional prints no extra text.
    ASSERT_TRUE(b.play && *b.play) << (b.play ? "" : b.play.error().report());
    EXPECT_FALSE((**b.play).statics.land);
    EXPECT_FALSE((**b.play).navigation);
    EXPECT_EQ(b.stages, (std::vector<std::uint8_t>{5, 6, 7, 8}));
}

TEST_F(PlayFromMission, AMissionWithoutAHeroIsNoWorld) {
    formats::MissionData mission = read_mission(game_ / test::kSyntheticMission);
    // The hero is the first object, so erasing it leaves the rest of the mission intact.
    mission.objects.erase(mission.objects.begin());
    Built b = build(game_, test::kSyntheticMission, {}, mission);
    ASSERT_TRUE(b.play);
    // Having no hero is not an error: the Result succeeds with an empty optional. The stage list
    // stays empty, so this is decided before the first stage is reported.
    EXPECT_FALSE(*b.play);
    EXPECT_TRUE(b.stages.empty());
}

TEST(PlayUnits, TypeWordOfTheTypeParameter) {
    // Without a value no parameter is added at all, which covers an object that has no "Type".
    const auto with = [](std::optional<formats::ParamValue> value) {
        formats::MissionObject object;
        if (value) object.params.push_back({.kind = 1, .values = {*value, {}, {}}, .name = "Type"});
        return unit_type_word(object);
    };
    // The flag tells how the 32 bits are read: false means they are a float's bit pattern, true
    // means they are an integer taken as it stands.
    const auto real = [](float f) { return formats::ParamValue{false, std::bit_cast<std::uint32_t>(f)}; };
    EXPECT_EQ(with(real(7.9f)), 7u);
    // The fraction is cut towards zero, giving -1, whose low 32 bits are all ones. Rounding down
    // would give -2 and 0xFFFFFFFE.
    EXPECT_EQ(with(real(-1.5f)), 0xFFFFFFFFu);
    // NaN needs its own case, because converting it to an integer is undefined in C++.
    EXPECT_EQ(with(real(std::nanf(""))), 0u);
    EXPECT_EQ(with(real(1e30f)), 0xFFFFFFFFu);  // i64 saturates, low 32 bits kept
    EXPECT_EQ(with(formats::ParamValue{true, 0x80000010}), 0x80000010u);
    EXPECT_EQ(with(std::nullopt), 0u);
}

}  // namespace
}  // namespace halvore::world

namespace halvore::world {
namespace {

// A robot made during play is an ordinary unit: it is in every per-object list under the next id.
TEST_F(PlayFromMission, ASpawnedUnitAppearsInEveryList) {
    Built b = build(game_, kTowerMission);
    ASSERT_TRUE(b.play && *b.play);
    Play& play = **b.play;
    const std::size_t before = play.units.size();
    const std::size_t robots = play.robots.size();
    EXPECT_EQ(next_logical_id(play), 48);  // the raiders' factory has the largest, 47

    // A design that can't be found makes the spawn fail before anything is added: no list grows
    // and the spawn counter stays at 0.
    EXPECT_FALSE(spawn_unit(play, "UNITS\\UNITS\\AI\\nothing.dat", {}, {250, 250, 0}, 0, 1, 1, {}));
    EXPECT_EQ(play.units.size(), before);
    EXPECT_EQ(play.battle.objects.size(), before);
    EXPECT_EQ(play.spawned, 0u);

    // An empty name falls back to the file name of the design, and an empty logical id takes the
    // next free one, 48. The second call gives both, and its 77 is used as it is.
    ASSERT_TRUE(spawn_unit(play, "UNITS\\UNITS\\AI\\scout.dat", {}, {250, 250, 0}, 0.5f, 1, 7, {}));
    ASSERT_TRUE(spawn_unit(play, "UNITS\\UNITS\\AI\\scout.dat", "Scout-X one", {260, 250, 0}, 0, 1, 7, 77));
    const std::size_t id = before;
    ASSERT_EQ(play.units.size(), before + 2);
    for (const std::size_t size : {play.names.size(), play.deleted.size(), play.battle.objects.size(),
                                   play.battle.combat.targets.size(), play.ground.standing.size(),
                                   play.commander.paths.size()})
        EXPECT_EQ(size, before + 2);
    // For a mission unit this list holds the index of its mission object. A spawned unit has none,
    // so it gets the base plus the number of spawns before it; the failed attempt above used up no
    // number.
    EXPECT_EQ(play.battle.objects[id], kSpawnedObjectBase);
    EXPECT_EQ(play.battle.objects[id + 1], kSpawnedObjectBase + 1);
    EXPECT_EQ(play.units[id].logical_id, 48);
    EXPECT_EQ(play.units[id + 1].logical_id, 77);
    EXPECT_EQ(play.units[id].clan, std::optional<std::int64_t>{1});
    EXPECT_EQ(play.units[id].type_word, 7u);
    EXPECT_EQ(play.units[id].kind, 1u);
    EXPECT_NE(play.units[id].designation, Designation{});
    EXPECT_EQ(play.names[id], "scout.dat");
    // The raiders had three robots (their builder the third); with the new two that makes five.
    EXPECT_EQ(play.names[id + 1], "Scout-5 one");
    EXPECT_FALSE(play.deleted[id]);
    EXPECT_FALSE(play.ground.standing[id].faces.empty());
    EXPECT_EQ(play.robots.size(), robots + 2);
    // New robots are appended, and their ids are larger than those already there, so the list
    // stays in id order.
    EXPECT_EQ(play.robots[robots].first, id);
    EXPECT_EQ(play.robots[robots].second.object, kSpawnedObjectBase);
    EXPECT_EQ(play.added, (std::vector<std::uint64_t>{id, id + 1}));
    EXPECT_EQ(play.spawned, 2u);
}

TEST(PlayUnits, NumberedNamesAndLogicalIds) {
    EXPECT_EQ(numbered_unit_name("Guard-X 1", 3), "Guard-3 1");
    // Only the first -X is replaced; a later one stays as text.
    EXPECT_EQ(numbered_unit_name("A-X -X ", 12), "A-12 -X ");
    // A name without the marker comes back unchanged, and the number is dropped.
    EXPECT_EQ(numbered_unit_name("Guard", 3), "Guard");
    Play play;
    // With no units and a default hero the numbering starts at 1.
    EXPECT_EQ(next_logical_id(play), 1);
    play.hero_id = 7;
    play.units.push_back(Unit{.logical_id = 41});
    play.units.push_back(Unit{.logical_id = -5});
    // The result is one more than the largest of 7, 41 and -5; the negative id has no influence.
    EXPECT_EQ(next_logical_id(play), 42);
    play.hero_id = 50;
    // The hero's id counts like a unit's: 50 is now above 41, so the next is 51.
    EXPECT_EQ(next_logical_id(play), 51);
}

TEST_F(PlayFromMission, ObjectPartRecordsLeaveOutKindsAboveThreeAndDesignsThatAreNotThere) {
    Built built = build(game_, test::kSyntheticMission);
    ASSERT_TRUE(built.play && *built.play);
    Play& play = **built.play;
    // Maps each unit id to the index of its mission object, copied into the element type that
    // collect_object_parts is called with.
    const std::vector<std::size_t> objects(play.battle.objects.begin(), play.battle.objects.end());
    // Lists the target of each record for the ids from first up to, but not including, end. An
    // object with several records appears several times. The assembly is read through play on each
    // call, so changes made to its controllers below show up in later calls.
    const auto targets_of = [&](std::uint64_t first, std::uint64_t end, const formats::MissionData& mission) {
        std::vector<std::uint64_t> out;
        for (const BuildingEffects& r : collect_object_parts(first, end, objects, mission, play.assembly))
            out.push_back(r.target);
        return out;
    };
    std::vector<std::uint64_t> world;
    for (const BuildingEffects& r : play.building_effects) world.push_back(r.target);
    // Collecting over all ids must give the same targets, in the same order, as the records the
    // build itself stored.
    EXPECT_EQ(targets_of(0, objects.size(), built.mission), world);
    // Every part with a controller places an effect on its node 0.
    for (auto& [key, read] : play.assembly.controllers) {
        // Entries whose read failed or that hold no controller are left as they are.
        if (!read || !*read) continue;
        formats::Controller placing = **read;
        // A group of -1 in the first slot is replaced by 990, so that the effect added below has a
        // real group to share with it.
        if (placing.groups[0] == -1) placing.groups[0] = 990;
        formats::Reference effect;
        effect.resource.member = "fx_trail";
        effect.values = {0, 0, 0, 3, 0, 0, 0, 7, 0};
        effect.group = placing.groups[0];
        placing.references.push_back(effect);
        // The stored controller is const, so a changed copy takes its place instead of being
        // edited where it is.
        read = std::make_shared<const formats::Controller>(std::move(placing));
    }
    const std::vector<std::uint64_t> all = targets_of(0, objects.size(), built.mission);
    // The set drops repeated targets, since several records can belong to one object. Two
    // different objects are needed so that the first can be taken away while the last remains.
    ASSERT_GE(std::set<std::uint64_t>(all.begin(), all.end()).size(), 2u) << "two objects with part records";
    const std::uint64_t first = all.front(), last = all.back();
    EXPECT_EQ(targets_of(0, objects.size() + 5, built.mission), all) << "ids past the map add nothing";

    // Starting one past the first target must drop all of its records and still reach the last
    // object.
    const std::vector<std::uint64_t> tail = targets_of(first + 1, objects.size(), built.mission);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), first), 0);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.back(), last);

    for (const bool kind_four : {true, false}) {
        SCOPED_TRACE(kind_four ? "kind 4" : "no design");
        formats::MissionData changed = built.mission;
        // The target is a unit id, so it goes through the map to find the mission object. The
        // change is made on a fresh copy in each pass, so the two conditions are tested
        // separately.
        formats::MissionObject& object = changed.objects[objects[first]];
        if (kind_four) object.kind = 4;
        else object.type_name = "UNITS\\BUILDINGS\\none.dat";
        const std::vector<std::uint64_t> left = targets_of(0, objects.size(), changed);
        EXPECT_EQ(std::count(left.begin(), left.end(), first), 0);
        ASSERT_FALSE(left.empty());
        EXPECT_EQ(left.back(), last) << "the listing goes on";
    }
}

}  // namespace
}  // namespace halvore::world
