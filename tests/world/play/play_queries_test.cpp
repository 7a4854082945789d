/*
 * Builds tiny worlds by hand and checks the answers that queries and small helpers give about
 * them, with no game files needed. A test fills just the fields its query reads, calls it and
 * compares the result with numbers worked out beforehand. In the tests that call add_objects, an
 * object's id is its index in both play.units and play.battle.combat.targets, and sites, robots
 * and buildings refer to it by that id. Ordinary input is mixed with ids past the end, absent
 * optionals and empty lists, because these have to give a defined answer instead of a bad index.
 */
#include "world/play/play_queries.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/panic.hpp"
#include "tests/support/fxid_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"
#include "tests/world/mesh_fixture.hpp"
#include "tests/world/rating_fixture.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

// The bits are the raw word of the value, and the flag says whether to read them as an integer or
// as a float. A caller passing a float therefore has to bit_cast it first; a plain conversion
// would store a different number.
formats::ObjectParam param(std::string name, bool integer, std::uint32_t bits) {
    formats::ObjectParam p;
    p.name = std::move(name);
    p.values[0] = {integer, bits};
    return p;
}

TEST(PlayQueries, InitialOreStocks) {
    formats::MissionData mission;
    mission.objects.resize(4);
    mission.objects[0].params = {param("MaximumOre", true, 4500), param("CurrentOre", false, std::bit_cast<std::uint32_t>(120.5f))};
    mission.objects[1].params = {param("MaximumOre", true, 0), param("CurrentOre", true, 0)};
    mission.objects[2].params = {param("CurrentOre", true, static_cast<std::uint32_t>(-30))};
    // The result is keyed by position in this list, not by object index: position 0 names object
    // 2, so key 0 holds its -30, and position 2 names object 0. Position 1 has only zeros, 99 lies
    // past the four objects and object 3 has no parameters, so none of them gets an entry.
    const std::vector<std::size_t> listed{2, 1, 0, 99, 3};
    const auto stocks = initial_ore_stocks(mission, listed);
    EXPECT_EQ(stocks, (std::map<std::size_t, OreStock>{{0, {-30, 0}}, {2, {120.5f, 4500}}}));
}

TEST(PlayQueries, PartListWalksResume) {
    const std::vector<std::vector<std::uint32_t>> lists{{1, 7}, {}, {7, 3, 7}};
    // The walk remembers where the last match was, so passing the same one again continues behind
    // it. Here that gives both sevens of the last list, after stepping over the empty one.
    ListWalk walk;
    std::vector<std::pair<std::size_t, std::size_t>> found;
    while (const auto at = find_in_part_lists(lists, 7, walk)) found.push_back(*at);
    EXPECT_EQ(found, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {2, 0}, {2, 2}}));
    // A walk that has run out stays at its end and does not start over, which is what lets a loop
    // like the one above finish.
    EXPECT_FALSE(find_in_part_lists(lists, 7, walk));
}

TEST(PlayQueries, WidenedPointLists) {
    const std::vector<glm::vec2> a{{0.1f, 2}}, b{{3, 4}, {5, 6}};
    const auto joined = widen_point_lists(a, b);
    ASSERT_EQ(joined.size(), 3u);
    // 0.1f is not the same number as the double 0.1, so the expected value is widened from the
    // float too; comparing with 0.1 would fail.
    EXPECT_EQ(joined[0].x, static_cast<double>(0.1f));
    EXPECT_EQ(joined[2], glm::dvec2(5, 6));
}

TEST(PlayQueries, VerticesAndAnchorsInTheWorld) {
    auto mesh = test_mesh::one_triangle({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}});
    mesh->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    sim::Part part{.mesh = mesh, .nodes = {formats::Pose{{0, 0, 10}, {}}}, .scale = 2};

    // The scale applies before the node's offset: 2 * (1, 0, 0) + (0, 0, 10) gives (2, 0, 10).
    // Scaling afterwards would put the vertex at height 20. The normal keeps its length of 1
    // despite the scale.
    const auto v = mesh_vertex_world(part, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->position, glm::vec3(2, 0, 10));
    EXPECT_EQ(v->normal, glm::vec3(0, 0, 1));
    EXPECT_FALSE(mesh_vertex_world(part, 9));

    const auto at_node = effect_point_position(part, NodeAnchor{0});
    ASSERT_TRUE(at_node);
    EXPECT_EQ(at_node->position, glm::vec3(0, 0, 10));
    EXPECT_FALSE(effect_point_position(part, NodeAnchor{1}));
    EXPECT_TRUE(effect_point_position(part, VertexAnchor{{0, 1, 2}}));
    // One corner past the four vertices is enough to refuse the whole anchor, even though the
    // other two exist.
    EXPECT_FALSE(effect_point_position(part, VertexAnchor{{0, 1, 7}}));

    // Vertex 0 still exists, but without a node pose there is nothing to place it by, so the
    // answer is empty.
    part.nodes.clear();
    EXPECT_FALSE(mesh_vertex_world(part, 0));
}

// Object i gets a unit of clan `clans[i]` and a combat target, alive unless listed as dead.
void add_objects(Play& play, std::vector<std::optional<std::int64_t>> clans, std::vector<std::uint64_t> dead = {}) {
    // Ids count from 0 within one call while the objects are appended, so the ids in `dead` fit
    // the targets only when the play held no objects before.
    for (std::size_t i = 0; i < clans.size(); ++i) {
        play.units.push_back(Unit{.clan = clans[i]});
        play.battle.combat.targets.emplace_back();
        play.battle.combat.targets.back().alive = std::find(dead.begin(), dead.end(), i) == dead.end();
    }
}

// Nothing here ties the id to an existing object, so the unit and its target have to be added
// separately. A second call with the same id adds another site but overwrites the stock.
void add_site(Play& play, std::uint64_t id, std::uint32_t type_word, float ore) {
    play.economy.sites.push_back(Site{.target = id, .type_word = type_word});
    play.economy.ore[id] = OreStock{ore, 4000};
}

TEST(PlayQueries, ClanOreCountsLiveMinesAndStorages) {
    Play play;
    add_objects(play, {1, 2, 2, 2, 2, 2}, {3});
    add_site(play, 0, kStorageWord, 9000);  // more than the gauge holds
    add_site(play, 1, kMineWord, 1000);
    add_site(play, 2, kStorageWord, -50);  // counts as empty
    add_site(play, 3, kMineWord, 4000);    // destroyed
    add_site(play, 4, 0x80000002, 4000);   // a generator holds no ore that counts
    play.economy.sites.push_back(Site{.target = 5, .type_word = kMineWord});  // no stock
    // No unit has the id 77, so there is no clan to count this mine for; the query has to pass
    // over it without indexing the units or targets.
    play.economy.sites.push_back(Site{.target = 77, .type_word = kMineWord});
    // The percentage is taken of a fixed 4500, not of the maximum of 4000 that add_site gives each
    // stock: 1125 / 4500 is 25, where 1125 / 4000 would give 28.
    play.economy.ore[1].amount += 125;  // 1125 of 4500: a quarter

    EXPECT_EQ(clan_ore_totals(play, 1), (OreTotals{100, 0}));  // no clan produced power
    EXPECT_EQ(clan_ore_totals(play, 2), (OreTotals{25, 0}));
    EXPECT_EQ(clan_ore_totals(play, 3), (OreTotals{0, 0}));
}

TEST(PlayQueries, ClanPowerIsItsShareOfAllPowerProduced) {
    struct Case {
        std::map<std::int64_t, ClanPower> power;
        std::int64_t clan;
        std::uint32_t percent;
    };
    // Infinity divided by infinity is NaN, and converting NaN to an unsigned integer is undefined
    // in C++, so this case has to end at 0 without such a conversion.
    const float inf = std::numeric_limits<float>::infinity();
    // The share is a clan's first number less its second, over the sum of all clans' first
    // numbers. For clan 1 that is (30 - 10) / (30 + 10 + 40) = 25 percent, and for clan 3 it is 5
    // / 80 = 6.25, rounded to 6. A negative difference counts as 0, and so does a sum that is not
    // above 0.
    const std::vector<Case> cases{
        {{{1, {30, 10}}, {2, {10, 0}}, {3, {40, 35}}}, 1, 25},
        {{{1, {30, 10}}, {2, {10, 0}}, {3, {40, 35}}}, 2, 13},  // 12.5 rounds away from zero
        {{{1, {30, 10}}, {2, {10, 0}}, {3, {40, 35}}}, 3, 6},
        {{{1, {30, 10}}, {2, {10, 0}}}, 4, 0},  // no entry
        {{{1, {10, 20}}, {2, {10, 0}}}, 1, 0},   // more room than power
        {{{1, {-5, 0}}}, 1, 0},                  // nothing produced
        {{{1, {inf, 0}}}, 1, 0},                 // inf / inf is no share
    };
    for (const Case& c : cases) {
        Play play;
        play.economy.power = c.power;
        EXPECT_EQ(clan_ore_totals(play, c.clan).power, c.percent) << "clan " << c.clan;
    }
}

formats::Material surface(std::string name, std::uint8_t kind) {
    formats::Material m;
    m.name = std::move(name);
    m.surface_kind = kind;
    return m;
}

TEST(PlayQueries, SurfaceUnderAContact) {
    Play play;
    play.materials.materials = {surface("ROCK", 3), surface("SNOW", 7), surface("ODD", 11)};
    // The index holds bare upper-case names while the landscape below lists "rock.mat" and "snow",
    // so a lookup has to drop the extension and ignore case to find them.
    play.materials.index = {{"ROCK", 0}, {"SNOW", 1}, {"ODD", 2}};
    auto& land = play.ground.landscape;
    land.wea1_names = {"rock.mat", "snow", "odd", "unknown"};
    const auto face = [](std::uint8_t material, std::uint32_t flags) {
        formats::LandTriangle t;
        // 255 lies past the four names of the landscape, so the second layer adds no surface and
        // each face is judged by its first layer and its flag word.
        t.layers = {material, 255};
        t.flags = flags;
        return t;
    };
    // Bit 0x2000 of the flag word is what sets flag 7 on terrain. Face 1 is rock with the bit and
    // gives {3, 7}; face 0 is the same rock without it and gives {3}.
    land.triangles = {face(0, 0), face(0, 0x2000), face(1, 0), face(2, 0x2000), face(9, 0x2000), face(3, 0)};
    sim::Solid solid;
    for (const std::optional<std::uint8_t> kind : {std::optional<std::uint8_t>(7), {5}, {}, {11}})
        solid.faces.push_back(sim::SolidFace{.surface = kind});
    play.ground.standing = {solid};

    struct Case {
        // A hit names either a terrain face or a pair of standing solid and face within it. With
        // neither set, no surface is reported.
        sim::Hit hit;
        std::vector<std::size_t> flags;
    };
    const std::vector<Case> cases{
        {{.face = 0}, {3}},
        {{.face = 1}, {3, 7}},
        {{.face = 2}, {}},   // the material's kind 7 gives way to the face's flag word
        {{.face = 3}, {7}},  // kind 11 is no surface kind
        {{.face = 4}, {7}},  // no such name
        {{.face = 5}, {}},   // a name with no material
        {{.face = 99}, {}},
        {{.solid = std::pair<std::size_t, std::size_t>{0, 0}}, {}},  // flag 7 is the terrain's alone
        {{.solid = std::pair<std::size_t, std::size_t>{0, 1}}, {5}},
        {{.solid = std::pair<std::size_t, std::size_t>{0, 2}}, {}},
        {{.solid = std::pair<std::size_t, std::size_t>{0, 3}}, {}},
        {{.solid = std::pair<std::size_t, std::size_t>{0, 9}}, {}},
        {{.solid = std::pair<std::size_t, std::size_t>{4, 0}}, {}},
        {{}, {}},  // a cut floor
    };
    // Alone, and through one table of layer materials shared by every question, asked in both
    // orders.
    LayerMaterials materials(play);
    for (std::size_t k = 0; k < 2 * cases.size(); ++k) {
        // The first pass runs through the cases upwards and the second downwards: with 14 cases, k
        // = 14 gives case 13 and k = 27 gives case 0. An answer that depended on what the shared
        // table was asked earlier would differ between the passes.
        const std::size_t i = k < cases.size() ? k : 2 * cases.size() - 1 - k;
        SurfaceSet expected{};
        for (const std::size_t f : cases[i].flags) expected[f] = true;
        EXPECT_EQ(object_surface_material(play, cases[i].hit), expected) << "case " << i;
        EXPECT_EQ(object_surface_material(play, cases[i].hit, materials), expected) << "case " << i;
    }
}

TEST(PlayQueries, OpenPartsOfObjects) {
    Play play;
    add_objects(play, {1, 1, 1, 1, 1, 1, 1});
    play.battle.combat.targets[0].parts.resize(2);
    // A life on one part is enough to make the object open, here the second of two, and no
    // building is needed for it.
    play.battle.combat.targets[0].parts[1].life = sim::Life{};
    // The returned reference points into the vector and the next push_back may invalidate it, so
    // each call below uses it within its own statement.
    const auto building = [&](std::uint64_t target) -> Building& {
        play.buildings.push_back(Building{.target = target});
        return play.buildings.back();
    };
    building(1).doors.emplace_back();
    building(2).pod = Pod{};
    building(3).running.emplace_back().channels.emplace_back();
    building(4).running.emplace_back();  // a device that animates nothing
    building(5).fitted.emplace_back();
    building(40).doors.emplace_back();  // an id past the targets
    // Object 40 has no target but its building's doors still count, while 41 has neither target
    // nor building. Object 4 shows that a running device alone is not enough: it takes a channel,
    // as object 3 has.
    for (const auto& [id, open] : std::vector<std::pair<std::uint64_t, bool>>{
             {0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {5, true}, {6, false}, {40, true}, {41, false}})
        EXPECT_EQ(object_has_open_part(play, id), open) << "object " << id;
}

TEST(PlayQueries, RadarMarksTheChosenWingmen) {
    Play play;
    play.player_clan = 1;
    add_objects(play, {1, 2, 1, 1, 1, std::nullopt}, {2});
    for (const std::uint64_t id : {0, 1, 2, 4, 4, 5}) play.robots.emplace_back(id, Robot{});
    // Wingmen: 4 (robot position 3) and 0 (position 0); 1 is another clan's, 2 is destroyed, 3 is
    // no robot, 5 has no clan and 99 is no unit.
    play.targets.listed = {4, 1, 99, 2, 3, 5, 0};
    // These are positions in the filtered list of wingmen {4, 0}, not in `listed`, where position
    // 1 would be unit 1. Position 7 does not exist and is dropped, while the repeated 1 is kept,
    // which gives 0, 4, 0.
    play.selector.chosen = {1, 7, 0, 1};
    EXPECT_EQ(radar_marked_units(play), (std::vector<std::uint64_t>{0, 4, 0}));
    play.selector.chosen.clear();
    EXPECT_TRUE(radar_marked_units(play).empty());
}

// The parts form a tree written flat, where each count tells how many children follow. The counts
// are not checked here, so a test can build a broken tree on purpose.
formats::UnitDefinition definition(std::vector<std::pair<std::string, std::int32_t>> parts) {
    formats::UnitDefinition d;
    for (auto& [object, children] : parts) d.components.push_back({.object = object, .children = children});
    return d;
}

TEST(PlayQueries, UnitNameAvailable) {
    DesignRater rater;
    rater.tree = test_fixture::rating_tree();
    const auto armed = definition({{"r_mk1", 1}, {"tur1", 1}, {"e_gun_3c", 0}});  // the gun is not buildable
    const auto plain = definition({{"R_MK1", 1}, {"tur1", 0}});
    const auto broken = definition({{"r_mk1", 2}, {"tur1", 0}});  // a child missing
    struct Case {
        std::vector<std::string> prefixes;
        const formats::UnitDefinition* unit;
        bool available;
    };
    // A unit passes when some prefix starts its name, whatever the case, and its tree is complete
    // with buildable parts only. An empty prefix fits any name, but an empty list of prefixes fits
    // none, and a missing unit is not available.
    const std::vector<Case> cases{
        {{"r_m"}, &plain, true},       {{"R_M"}, &armed, false}, {{"x", "r_"}, &plain, true},
        {{"r_l", "r_t"}, &plain, false}, {{""}, &plain, true},     {{"r_m"}, &broken, false},
        {{"r_m"}, nullptr, false},      {{}, &plain, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(unit_name_available(cases[i].prefixes, rater, cases[i].unit), cases[i].available) << "case " << i;
}

TEST(PlayQueries, MachineWeightsScaledByTheirDetection) {
    // 10 of mass; a full factor takes half of it.
    Power power;
    power.cuts[0] = 0.5f;
    // The factor is this level times the node's condition, and the mass lost is the factor times
    // the cut. A node at 3 of 4 gives 0.5 * 0.75 = 0.375, so 10 becomes 10 * (1 - 0.375 * 0.5) =
    // 8.125.
    power.levels[5] = 0.5f;
    power.detection = Detection{.node = sim::NodeRef{0, 1}};
    const auto robot = [&](std::optional<Power> p) {
        Robot r;
        r.heft.devices = 10;
        r.power = std::move(p);
        return r;
    };
    const auto node = [](float life, float max, bool destroyed) {
        sim::Target t;
        t.parts.resize(1);
        // The node under test has to sit at index 1 of part 0, because that is where the detection
        // above points; node 0 is only filler.
        t.parts[0].life = sim::Life{.nodes = {{}, sim::NodeLife{.life = life, .max = max, .destroyed = destroyed}}};
        return t;
    };
    Power undetected = power;
    undetected.detection.reset();
    struct Case {
        std::optional<Power> power;
        std::optional<sim::Target> target;
        float mass;
    };
    // Whenever no condition can be read, it counts as full and the machine gets its whole
    // reduction to 7.5. That covers a missing target, a missing part, no detection, and a maximum
    // of 0 on a node still standing, where life / max would be 0 / 0.
    const std::vector<Case> cases{
        {std::nullopt, node(1, 4, false), 10},
        {power, node(3, 4, false), 10 * (1 - 0.375f * 0.5f)},
        {power, node(9, 4, false), 10 * (1 - 0.5f * 0.5f)},  // a condition above 1 counts 1
        {power, node(0, 0, true), 10},                       // a destroyed node without a maximum
        {power, node(0, 0, false), 10 * (1 - 0.5f * 0.5f)},
        {power, sim::Target{}, 10 * (1 - 0.5f * 0.5f)},  // the node names no part
        {power, std::nullopt, 10 * (1 - 0.5f * 0.5f)},
        {undetected, node(0, 4, false), 10 * (1 - 0.5f * 0.5f)},
    };
    // The power step leaves each machine its share; the weights read it.
    const auto ticked = [&](std::optional<Power> p, const sim::Target* target) {
        Robot r = robot(std::move(p));
        // A machine without power gets no share worked out, and its mass stays at 10. With power
        // but no target, an empty span stands in for the lives, so the node is not found and
        // counts as whole.
        if (r.power)
            r.powered_share = target ? powered_share(*r.power, *target)
                                     : powered_share(*r.power, std::span<const std::optional<sim::Life>>{});
        return r;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const sim::Target* target = cases[i].target ? &*cases[i].target : nullptr;
        EXPECT_FLOAT_EQ(machine_heft(ticked(cases[i].power, target), target)[0], cases[i].mass) << "case " << i;
    }
    Robot untouched = robot(power);
    // The weight comes from the stored share and is not worked out again: 0.25 gives 8.75, while a
    // fresh share without a target would be 0.5 and give 7.5. The power step therefore has to run
    // before the weights are read.
    untouched.powered_share = 0.25f;  // what the last tick left, whatever the node is now
    EXPECT_FLOAT_EQ(machine_heft(untouched, nullptr)[0], 10 * (1 - 0.25f * 0.5f));

    Play play;
    add_objects(play, {1, 1});
    play.battle.combat.targets[1] = node(1, 4, false);
    play.robots.emplace_back(1, ticked(power, &play.battle.combat.targets[1]));
    play.emplacements.emplace_back(0, robot(std::nullopt));
    play.emplacements.emplace_back(9, ticked(power, nullptr));  // past the targets: no node to read
    // Robots and emplacements go into one map keyed by object id. Id 9 has no target but still
    // gets its entry, since its share was stored beforehand.
    const ObjectWeights weights = device_heft_by_unit(play);
    ASSERT_EQ(weights.size(), 3u);
    EXPECT_FLOAT_EQ(weights.at(1)[0], 10 * (1 - 0.125f * 0.5f));
    EXPECT_FLOAT_EQ(weights.at(0)[0], 10);
    EXPECT_FLOAT_EQ(weights.at(9)[0], 10 * (1 - 0.5f * 0.5f));
}

TEST(PlayQueries, EffectAttachedToANode) {
    auto archive = formats::read_vtar_archive(
        test::write_vtar({{"Spark", test::vtar_code("FXID"), test::write_fxid({.duration = 1, .scale = 5})}}), "effects.rlb");
    ASSERT_TRUE(archive);
    Fx fx = effects_from_archive(std::make_shared<const formats::VtarArchive>(std::move(*archive)));
    // Node 1 stands at height 10, turned half round about z.
    sim::Part part{.nodes = {formats::Pose{}, formats::Pose{{0, 0, 10}, {0, 0, 0, 1}}}, .scale = 2};
    const Owner owner = owner::Building{4, 2};

    ASSERT_TRUE(attach_effect_to_node(fx, owner, "spark", part, 1, EffectPoint{{1, 0, 0}, 3}, 250));
    ASSERT_EQ(fx.instances.size(), 1u);
    const FxEntry& entry = fx.instances[0];
    EXPECT_EQ(entry.owner, owner);
    // The point is scaled by the part, turned and then moved: (1, 0, 0) becomes (2, 0, 0), then
    // (-2, 0, 0), then (-2, 0, 10). The point's own scale of 3 does not shift it; it only enlarges
    // the effect.
    EXPECT_EQ(entry.instance.frame.position, glm::vec3(-2, 0, 10));
    EXPECT_EQ(entry.instance.frame.axes[0], glm::vec3(0, -1, 0));
    // Part, point and effect template each contribute a factor.
    EXPECT_EQ(entry.instance.scale, 2 * 3 * 5);
    EXPECT_EQ(entry.instance.start_ms, 250);

    // The part has just two nodes, so node 2 fails, as does an unknown effect name. Neither
    // failure may leave a half-made instance behind, which the count below confirms.
    EXPECT_FALSE(attach_effect_to_node(fx, owner, "spark", part, 2, EffectPoint{}, 0));
    EXPECT_FALSE(attach_effect_to_node(fx, owner, "none", part, 1, EffectPoint{}, 0));
    EXPECT_EQ(fx.instances.size(), 1u);
}

TEST(PlayQueries, RoundKindTriangleInTheRoundsFrame) {
    Loaded kind;
    kind.points.resize(2);
    kind.points[0].position = {1, 2, 3};
    kind.points[1].position = {0, 3, 0};
    // Heading along x: right is -y, ahead is x, up is z.
    const glm::vec3 origin(10, 0, 0), forward(1, 0, 0);
    EXPECT_EQ(kind_vertex_world(kind, 0, origin, forward), glm::vec3(12, -1, 3));
    EXPECT_EQ(kind_vertex_world(kind, 1, origin, forward), glm::vec3(13, 0, 0));
    // An index past the points or below 0 falls back to the round's origin instead of failing, so
    // a triangle with a bad corner can still be placed.
    EXPECT_EQ(kind_vertex_world(kind, 2, origin, forward), origin);
    EXPECT_EQ(kind_vertex_world(kind, -1, origin, forward), origin);

    const sim::Placement on = kind_triangle_placement(kind, {0, 1, 7}, origin, forward);
    // The position is the mean of the three corners, with the origin standing in for the missing
    // corner 7.
    EXPECT_EQ(on.position, (glm::vec3(12, -1, 3) + glm::vec3(13, 0, 0) + origin) / 3.0f);
    EXPECT_EQ(on, placement_on_triangle({glm::vec3(12, -1, 3), glm::vec3(13, 0, 0), origin}));
}

TEST(PlayQueries, RowsWithoutAReferenceTakeTheirTableEntry) {
    const std::vector<std::optional<TableReference>> table{TableReference{70, 700}, std::nullopt, TableReference{72, 720}};
    const std::vector<ReferenceRow> rows{
        {0, 1, std::nullopt},  // taken from the table
        {0, 2, 5},             // has its own
        {1, 3, std::nullopt},  // the entry is not set
        {2, 4, std::nullopt},  // taken
        {9, 5, std::nullopt},  // past the table
    };
    // A taken entry replaces the row's first number and fills its reference, so {0, 1} becomes
    // {70, 1, 700}. Rows left alone keep their first number, even where it is a valid table index,
    // as in {0, 2, 5}.
    EXPECT_EQ(substitute_references(rows, table),
              (std::vector<ReferenceRow>{{70, 1, 700}, {0, 2, 5}, {1, 3, std::nullopt}, {72, 4, 720}, {9, 5, std::nullopt}}));
}

TEST(PlayQueries, BuildingRecordsAndTheirControllers) {
    const std::vector<MissionBuildingEntry> entries{{4, {3, -1, 0, -7, 12}, 1}, {5, {}, 0}};
    auto records = building_records(entries);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].entry, entries[0]);
    // Negative unit ids are dropped and the rest keep their order; 0 is a real id and stays.
    EXPECT_EQ(records[0].units, (std::vector<std::uint64_t>{3, 0, 12}));
    EXPECT_TRUE(records[1].units.empty());
    EXPECT_FALSE(records[0].controller_id);
    EXPECT_EQ(records[0].next_unit, 0u);

    const std::vector<std::int32_t> controllers{-1, 8};
    // The ids are filled in by a second step, which uses each entry's controller as an index into
    // this list: 1 leads to 8, and 0 leads to -1.
    building_controller_ids(records, controllers);
    EXPECT_EQ(records[0].controller_id, std::optional<std::int32_t>(8));
    EXPECT_FALSE(records[1].controller_id);  // a negative id is none
    records[1].entry.controller = 2;
    // An index past the list is an error and panics, unlike a negative id, which merely leaves the
    // record without a controller.
    EXPECT_THROW(building_controller_ids(records, controllers), platform::Panic);
}

TEST(PlayQueries, BriefingStepGivesTheFilesOfItsQueuedSounds) {
    test::TempDir dir;
    dir.write("SOUND/intro.wav", "a");
    FolderCfg sounds{.entries = {{.name = "voices", .pairs = {{"intro", "SOUND/intro.wav"}}}}, .folder = dir.path()};
    std::vector<sim::BriefingEntry> entries(2);
    entries[0].sound_res_id = "intro";
    entries[0].edge_time = 1000;
    entries[1].sound_res_id = "unknown";

    sim::BriefingState briefing = sim::new_briefing_state(entries);
    const auto files = step_briefing(briefing, &sounds, 0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].second, "SOUND/intro.wav");
    EXPECT_TRUE(briefing.cues.empty());
    // Time 10 is still before the first entry's edge at 1000, so the briefing has not moved on and
    // has no sound to queue.
    EXPECT_TRUE(step_briefing(briefing, &sounds, 10).empty());  // nothing new queued

    sim::BriefingState silent = sim::new_briefing_state(entries);
    EXPECT_TRUE(step_briefing(silent, nullptr, 0).empty());
    // Without a sound table the cues are still cleared, so they cannot pile up, and the briefing
    // advances to its first entry as usual.
    EXPECT_TRUE(silent.cues.empty());
    EXPECT_EQ(silent.current, std::optional<std::size_t>(0));
}

}  // namespace
}  // namespace halvore::world
