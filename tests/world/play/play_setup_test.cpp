/*
 * Checks how parsed mission, model and atmosphere records are boiled down to the lists a play is
 * set up from. Records are built in memory, with usable ones mixed among those that must be
 * dropped, and results are compared for order and count as well as content. Where a test has an
 * object_of_id list, it maps an id to an index in mission.objects, and an index past the end has
 * to be survived. The briefing test alone writes files, because a sound is handed on only if its
 * file exists.
 */
#include "world/play/play_setup.hpp"

#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "tests/support/cfg_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/mesh_fixture.hpp"

namespace halvore::world {
namespace {

// The kind goes into word 3 and the four numbers into words 4 to 7. Negative numbers are stored as
// their unsigned bit pattern, so the reading side has to convert them back to see the sign.
formats::Reference reference(std::uint32_t kind, std::string member, std::array<std::int32_t, 4> p, std::int32_t group = 0) {
    formats::Reference r;
    r.values[3] = kind;
    for (std::size_t k = 0; k < 4; ++k) r.values[4 + k] = static_cast<std::uint32_t>(p[k]);
    r.resource.member = std::move(member);
    r.group = group;
    return r;
}

TEST(PlaySetup, TurretEffectsAndTheirDrivers) {
    formats::Controller turret;
    turret.references = {
        reference(4, "fx_a", {-3, 2, 5, 10}),     reference(4, "", {1, 1, 1, 12}),   reference(4, "fx_b", {1, 2, 3, 11}),
        reference(14, "", {10, 3, 0, 0}),         reference(14, "", {10, 6, 0, 0}),  reference(14, "", {11, -1, 0, 0}),
        reference(14, "", {99, 4, 0, 0}),         reference(4, "fx_c", {0, 0, 0, 13}, 1),
    };
    const auto effects = collect_kind4_components(turret);
    // The last number of a kind 4 row is matched with the first number of the kind 14 rows. Id 10
    // has two such rows and the later one wins, giving 6; id 11 has only -1, which counts as none.
    // The -3 of fx_a is raised to 0, and the row without a name and the one in group 1 are left
    // out.
    EXPECT_EQ(effects, (std::vector<TurretEffect>{{"fx_a", {0, 2, 5}, 10, 6}, {"fx_b", {1, 2, 3}, 11, std::nullopt}}));

    formats::Controller chassis;
    chassis.references = {reference(3, "smoke", {2, 0, 0, 7}), reference(3, "bad", {-1, 0, 0, 8}),
                          reference(3, "", {1, 0, 0, 9}), reference(4, "fx", {1, 0, 0, 9})};
    // A negative node drops the row here, whereas the turret's negative number above was raised to
    // 0.
    EXPECT_EQ(collect_kind3_components(chassis), (std::vector<NodeEffect>{{"smoke", 2, 7}}));
}

TEST(PlaySetup, HeroPartsGetMeshesOfTheirOwn) {
    auto entry = std::make_shared<MeshEntry>();
    entry->mesh.nodes.resize(3);
    entry->mesh.name = "torso";
    // Legs and torso share one mesh entry on purpose, to show that each still ends up without
    // sharing a mesh with the other.
    const std::vector<RobotPart> parts{{"legs", entry, -1, 5}, {"torso", entry, 0, 2}, {"empty", nullptr, 0, 0}};
    const auto models = clone_model_records(parts);
    ASSERT_EQ(models.size(), 3u);
    EXPECT_FALSE(models[0].present);
    EXPECT_TRUE(models[1].present);
    EXPECT_EQ(models[1].host, 0);
    EXPECT_EQ(models[1].node, 2);
    ASSERT_TRUE(models[1].mesh);
    EXPECT_NE(models[1].mesh.get(), &entry->mesh);
    EXPECT_NE(models[0].mesh, models[1].mesh);
    // Writing through the copy must not reach the loaded entry, which other users of the shared
    // pointer would see.
    models[1].mesh->name = "changed";
    EXPECT_EQ(entry->mesh.name, "torso");
    EXPECT_EQ(models[1].poses, std::vector<formats::Pose>(3));
    EXPECT_EQ(models[1].scale, 1.0f);
    // A part without a mesh entry still gets a record, so the records stay in step with the list
    // of parts.
    EXPECT_FALSE(models[2].mesh);
}

formats::MissionObject object(std::uint32_t kind, std::string file, std::string name = "") {
    formats::MissionObject o;
    o.kind = kind;
    o.type_name = std::move(file);
    o.second_name = std::move(name);
    return o;
}

TEST(PlaySetup, ObjectNames) {
    formats::MissionData mission;
    mission.objects = {object(1, "UNITS\\tank.dat", "Alpha"), object(2, "MODELS\\TANK.MSH"), object(3, "rock/big.msh"),
                       object(3, "plain")};
    // Id 0 leads to object 1, which has no second name and so goes by its file name without the
    // folders; id 1 leads to object 0 and its name Alpha. Both kinds of slash end a folder, and
    // index 9 gives an empty name, keeping the list in step with the ids.
    const std::vector<std::size_t> object_of_id{1, 0, 2, 3, 9};
    EXPECT_EQ(collect_object_names(mission, object_of_id),
              (std::vector<std::string>{"TANK.MSH", "Alpha", "big.msh", "plain", ""}));
}

TEST(PlaySetup, StandingSolidsAreGroundedForBuildings) {
    const auto mesh = test_mesh::one_triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    sim::Target target;
    target.parts.push_back({.mesh = mesh, .nodes = {formats::Pose{}}});
    target.centre = {1, 1, 1};
    target.radius = 3;
    const std::vector<sim::Target> targets(3, target);

    formats::MissionData mission;
    mission.objects = {object(0, "a"), object(1, "b")};
    formats::MaterialLibrary materials;
    materials.materials.push_back({.name = "ROCK", .surface_kind = 2});
    materials.index["ROCK"] = 0;
    const std::vector<PartMaterialNames> wears{{{"rock"}}, {{"rock"}}};
    // Id 1 leads to object 0, of kind 0, and is the one that gets grounded. Id 0 leads to an
    // object of kind 1 and id 2 to none at all, so both stay ungrounded but still get their solid.
    const std::vector<std::size_t> object_of_id{1, 0, 7};

    const auto solids = collect_standing_solids(targets, object_of_id, mission, wears, materials);
    ASSERT_EQ(solids.size(), 3u);
    EXPECT_FALSE(solids[0].ground);
    EXPECT_TRUE(solids[1].ground);
    EXPECT_FALSE(solids[2].ground);
    EXPECT_EQ(solids[1].radius, 3);
    EXPECT_EQ(solids[0].faces[0].surface, std::optional<std::uint8_t>(2));
    EXPECT_FALSE(solids[2].faces[0].surface);  // no names past `wears`
}

TEST(PlaySetup, DesignPartsAreNumberedWithoutGaps) {
    const std::vector<std::string> rows{"a", "refused", "c", "d"};
    // The number passed in is the count of records accepted so far, not the row's index: "c" is
    // row 2 but gets 1, because the refused row used up no number.
    const auto records = number_design_parts<std::pair<std::string, std::size_t>>(
        std::span(rows), [](const std::string& row, std::size_t n) -> std::optional<std::pair<std::string, std::size_t>> {
            if (row == "refused") return std::nullopt;
            return std::pair{row, n};
        });
    EXPECT_EQ(records, (std::vector<std::pair<std::string, std::size_t>>{{"a", 0}, {"c", 1}, {"d", 2}}));
}

TEST(PlaySetup, BriefingCuesResolveOrAreDropped) {
    test::TempDir dir;
    dir.write("SOUND/a.wav", "a");
    dir.write("SOUND/c.wav", "c");
    FolderCfg cfg;
    cfg.folder = dir.path();
    cfg.entries.push_back({.name = "voices", .pairs = {{"A", "SOUND/a.wav"}, {"B", "SOUND/b.wav"}, {"C", "SOUND/c.wav"}}});
    std::vector<std::string> queued{"a", "B", "C"};
    const auto files = briefing_cue_files(queued, &cfg);
    // The cue "a" finds the entry "A", so case does not matter. B is listed but its file was never
    // written, so it is dropped without disturbing the order of the others.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].second, "SOUND/a.wav");
    EXPECT_EQ(files[1].second, "SOUND/c.wav");
    EXPECT_TRUE(queued.empty());
    queued = {"a"};
    EXPECT_TRUE(briefing_cue_files(queued, nullptr).empty());
    // The queue is emptied even when there is no table to look the names up in; otherwise the same
    // cues would come back on the next call.
    EXPECT_TRUE(queued.empty());
}

// A mesh whose header holds the box (x0..x1, y0..y1, 0..1), its ground corners first.
std::shared_ptr<formats::Mesh> boxed_mesh(float x0, float x1, float y0, float y1) {
    auto mesh = std::make_shared<formats::Mesh>();
    const std::array<glm::vec3, 8> corners{{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0},
                                            {x0, y0, 1}, {x1, y0, 1}, {x1, y1, 1}, {x0, y1, 1}}};
    std::array<float, 24> values{};
    // The corners are packed as x, y, z one after another, so corner 2 fills values 6 to 8. The
    // footprint is read from the first four corners, which is why their order around the box
    // matters.
    for (std::size_t k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c) values[3 * k + static_cast<std::size_t>(c)] = corners[k][c];
    mesh->header_values = values;
    return mesh;
}

TEST(PlaySetup, TransformPointsUsesTheFirstNPoints) {
    const std::vector<glm::vec3> eight{{1, 2, 9}, {3, 4, 9}, {5, 6, 9}, {7, 8, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    EXPECT_EQ(transform_points(eight, 4, 1, 1, 0, {0, 0}),
              (std::vector<glm::vec2>{{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
    // Scaled by 2, a quarter turn (cos 0, sin 1), moved by (10, 20).
    EXPECT_EQ(transform_points(std::span(eight).first(2), 4, 2, 0, 1, {10, 20}),
              (std::vector<glm::vec2>{{6, 22}, {2, 26}}));
}

TEST(PlaySetup, FootprintsOfPlacedObjectsWithBounds) {
    Battle battle;
    battle.objects = {0, 1, 2, 3, 4, 5};
    battle.placed_kinds = {2, 1, 3, 2, 3, 2};
    const auto with_mesh = [](std::shared_ptr<formats::Mesh> mesh) {
        sim::Target t;
        if (mesh) t.parts.push_back({.mesh = std::move(mesh)});
        return t;
    };
    auto unbounded = boxed_mesh(0, 1, 0, 1);
    unbounded->header_values.reset();
    battle.combat.targets = {with_mesh(boxed_mesh(-1, 1, -2, 2)), with_mesh(boxed_mesh(0, 1, 0, 1)),
                             with_mesh(boxed_mesh(0, 1, 0, 2)),   with_mesh(unbounded),
                             with_mesh(boxed_mesh(0, std::numeric_limits<float>::quiet_NaN(), 0, 1)), with_mesh(nullptr)};
    formats::MissionData mission;
    for (std::uint32_t kind : {2u, 1u, 3u, 2u, 3u, 2u}) mission.objects.push_back(object(kind, "m"));
    mission.objects[0].position = {100, 200, 7};
    mission.objects[0].scale = glm::vec3(1);
    mission.objects[2].position = {10, 20, 0};
    mission.objects[2].scale = glm::vec3(3);
    mission.objects[2].yaw = std::numbers::pi_v<float>;

    const auto footprints = collect_object_footprints(battle, mission);
    ASSERT_EQ(footprints.size(), 2u);  // kind 1, no header, a NaN corner and no part give none
    // The box corner (-1, -2) moved by (100, 200) gives (99, 198). The object's height of 7 plays
    // no part.
    EXPECT_EQ(footprints[0], (ObjectFootprint{0, {{{99, 198}, {101, 198}, {101, 202}, {99, 202}}}}));
    EXPECT_EQ(footprints[1].id, 2u);
    // Three times the size and half a turn take the corner (1, 0) to (3, 0), then (-3, 0), and the
    // move by (10, 20) puts it at (7, 20). The check allows a small error because the sine of a
    // float pi is not exactly 0.
    const std::array<glm::vec2, 4> turned{{{10, 20}, {7, 20}, {7, 14}, {10, 14}}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(footprints[1].corners[k].x, turned[k].x, 1e-5) << k;
        EXPECT_NEAR(footprints[1].corners[k].y, turned[k].y, 1e-5) << k;
    }
}

TEST(PlaySetup, WeatherEffectsAreThoseOfTheStormSwitchedOn) {
    const auto keyframe = [](std::uint32_t hours, std::uint32_t event, std::vector<std::string> effects) {
        formats::AtmosphereKeyframe k;
        k.kind = 3;
        k.hours = hours;
        k.event = event;
        k.effects = std::move(effects);
        return k;
    };
    formats::Atmosphere atmosphere;
    // Stored out of time order: the day cycle's order puts 2 o'clock first.
    atmosphere.keyframes = {keyframe(5, 8, {"bolt", "", "flash"}), keyframe(6, 9, {"off"}), keyframe(3, 3, {"rain"}),
                            keyframe(4, 2, {"nothing"}), keyframe(2, 8, {"early"})};
    // Only keyframes with event 8 contribute. Their effects come out in order of hours, so "early"
    // at 2 precedes "bolt" and "flash" at 5, and the empty name between those two is dropped.
    EXPECT_EQ(collect_named_entries(atmosphere), (std::vector<std::string>{"early", "bolt", "flash"}));
    EXPECT_TRUE(collect_named_entries(formats::Atmosphere{}).empty());
}

TEST(PlaySetup, ModelNameLists) {
    auto fx_a = std::make_shared<formats::EffectTemplate>();
    fx_a->name = "fx_a";
    auto fx_b = std::make_shared<formats::EffectTemplate>();
    fx_b->name = "fx_b";
    const std::vector<EffectModelEntry> registry{{fx_a, 2}, {fx_b, 0}, {nullptr, 1}, {fx_b, 1}};
    // fx_b is named once although two entries carry it, and the entry without a template is
    // skipped rather than dereferenced.
    EXPECT_EQ(collect_model_names_in_use(registry), (std::vector<std::string>{"fx_a", "fx_b"}));

    const std::vector<std::vector<ModelRequest>> lists{{{"one", fx_a, {1, 2, 3}}, {std::nullopt, fx_b, {}}},
                                                       {},
                                                       {{"two", nullptr, {4, 5, 6}}}};
    const std::vector<ModelRequest> tail{{std::nullopt, nullptr, {}}, {"three", fx_b, {7, 8, 9}}};
    const auto needed = collect_needed_models(lists, tail);
    // A request counts only if it has a name: "two" stays although it has no effect, while a
    // nameless one goes even when it has one. The lists come first, in order, and the tail after
    // them.
    ASSERT_EQ(needed.size(), 3u);
    EXPECT_EQ(needed[0].name, "one");
    EXPECT_EQ(needed[0].effect, fx_a);
    EXPECT_EQ(needed[0].numbers, (std::array<std::int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(needed[1].name, "two");
    EXPECT_EQ(needed[2].name, "three");
    EXPECT_EQ(needed[2].numbers, (std::array<std::int32_t, 3>{7, 8, 9}));
    EXPECT_EQ(collect_needed_models({}, tail).size(), 1u);
}

}  // namespace
}  // namespace halvore::world
