/*
 * Checks the steps that turn loaded mission, controller and mesh data into the records play starts
 * from. Inputs are built in memory, except that the briefing test also writes sound files to a
 * temporary folder. Several tests map ids or targets to mission objects through an index list, and
 * an index past the objects must fall back to a plain result instead of failing.
 */
#include "world/play_setup.hpp"

#include <gtest/gtest.h>

#include "tests/support/cfg_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/mesh_fixture.hpp"

namespace halvore::world {
namespace {

// Slot 3 takes the kind and slots 4 to 7 the four parameters. Negative parameters wrap when
// stored, -3 becoming 0xFFFFFFFD, so the collectors must read those slots back as signed.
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
    // Kind 4 records give the effects, and kind 14 records attach a driver by matching the fourth
    // parameter of an effect. For fx_a the -3 is raised to 0, and of the drivers 3 and 6 for id 10
    // the result is 6. The -1 for id 11 counts as no driver, id 99 matches nothing, and the
    // nameless record and the one in group 1 are dropped.
    EXPECT_EQ(effects, (std::vector<TurretEffect>{{"fx_a", {0, 2, 5}, 10, 6}, {"fx_b", {1, 2, 3}, 11, std::nullopt}}));

    formats::Controller chassis;
    chassis.references = {reference(3, "smoke", {2, 0, 0, 7}), reference(3, "bad", {-1, 0, 0, 8}),
                          reference(3, "", {1, 0, 0, 9}), reference(4, "fx", {1, 0, 0, 9})};
    // Here a negative node drops the record, where the turret's negative first value was raised to
    // 0.
    EXPECT_EQ(collect_kind3_components(chassis), (std::vector<NodeEffect>{{"smoke", 2, 7}}));
}

TEST(PlaySetup, HeroPartsGetMeshesOfTheirOwn) {
    auto entry = std::make_shared<MeshEntry>();
    entry->mesh.nodes.resize(3);
    entry->mesh.name = "torso";
    const std::vector<RobotPart> parts{{"legs", entry, -1, 5}, {"torso", entry, 0, 2}, {"empty", nullptr, 0, 0}};
    const auto models = clone_model_records(parts);
    // The part with a null entry still gets a record, so model indices stay in step with part
    // indices.
    ASSERT_EQ(models.size(), 3u);
    // A host of -1 marks the part as not present.
    EXPECT_FALSE(models[0].present);
    EXPECT_TRUE(models[1].present);
    EXPECT_EQ(models[1].host, 0);
    EXPECT_EQ(models[1].node, 2);
    ASSERT_TRUE(models[1].mesh);
    EXPECT_NE(models[1].mesh.get(), &entry->mesh);
    EXPECT_NE(models[0].mesh, models[1].mesh);
    // Parts may share one entry, so a write to a model's mesh must not reach the shared source.
    models[1].mesh->name = "changed";
    EXPECT_EQ(entry->mesh.name, "torso");
    // One default pose for each of the mesh's three nodes.
    EXPECT_EQ(models[1].poses, std::vector<formats::Pose>(3));
    EXPECT_EQ(models[1].scale, 1.0f);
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
    const std::vector<std::size_t> object_of_id{1, 0, 2, 3, 9};
    // Results follow the ids, so id 0 shows object 1. A second name wins over the file name;
    // otherwise the text after the last slash of either kind is used, with its case kept. Index 9
    // is past the four objects and gives an empty name.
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
    // Target 0 maps to object 1 of kind 1, target 1 to object 0 of kind 0, and target 2 to no
    // object. Only the kind 0 one is expected to be ground.
    const std::vector<std::size_t> object_of_id{1, 0, 7};

    const auto solids = collect_standing_solids(targets, object_of_id, mission, wears, materials);
    ASSERT_EQ(solids.size(), 3u);
    EXPECT_FALSE(solids[0].ground);
    EXPECT_TRUE(solids[1].ground);
    EXPECT_FALSE(solids[2].ground);
    EXPECT_EQ(solids[1].radius, 3);
    // The part wears "rock" and the library lists "ROCK", so the lookup has to ignore case to find
    // surface kind 2.
    EXPECT_EQ(solids[0].faces[0].surface, std::optional<std::uint8_t>(2));
    EXPECT_FALSE(solids[2].faces[0].surface);  // no names past `wears`
}

TEST(PlaySetup, DesignPartsAreNumberedWithoutGaps) {
    const std::vector<std::string> rows{"a", "refused", "c", "d"};
    const auto records = number_design_parts<std::pair<std::string, std::size_t>>(
        std::span(rows), [](const std::string& row, std::size_t n) -> std::optional<std::pair<std::string, std::size_t>> {
            if (row == "refused") return std::nullopt;
            return std::pair{row, n};
        });
    // The number passed in counts the records kept so far, not the rows read: "c" is row 2 but
    // gets 1, because the refused row used up no number.
    EXPECT_EQ(records, (std::vector<std::pair<std::string, std::size_t>>{{"a", 0}, {"c", 1}, {"d", 2}}));
}

TEST(PlaySetup, BriefingCuesResolveOrAreDropped) {
    test::TempDir dir;
    dir.write("SOUND/a.wav", "a");
    dir.write("SOUND/c.wav", "c");
    FolderCfg cfg;
    cfg.folder = dir.path();
    cfg.entries.push_back({.name = "voices", .pairs = {{"A", "SOUND/a.wav"}, {"B", "SOUND/b.wav"}, {"C", "SOUND/c.wav"}}});
    // Cue "a" has to match the entry "A" whatever its case. "B" has an entry, but its file was
    // never written, so it is dropped and the order of the others stays.
    std::vector<std::string> queued{"a", "B", "C"};
    const auto files = briefing_cue_files(queued, &cfg);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].second, "SOUND/a.wav");
    EXPECT_EQ(files[1].second, "SOUND/c.wav");
    EXPECT_TRUE(queued.empty());
    // The queue is emptied even with no configuration, so unresolved cues don't linger for a later
    // call.
    queued = {"a"};
    EXPECT_TRUE(briefing_cue_files(queued, nullptr).empty());
    EXPECT_TRUE(queued.empty());
}

}  // namespace
}  // namespace halvore::world
