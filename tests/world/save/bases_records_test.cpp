// The bases' records: buildings, places, factories, design stores, research and the effects of
// building parts, each written and read back, the forms that matter, what the readers refuse, and
// the synthetic mission's bases saved and loaded into the mission built afresh.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/loaded_play.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play_digest.hpp"
#include "world/save/bases.hpp"
#include "world/save/body.hpp"
#include "world/save/play_record.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using test::reads;
const auto m = test::mismatch;
using Bytes8 = std::vector<std::uint8_t>;

using test::written;

Building sample_building() {
    Building b;
    b.target = 4;
    b.part = 1;
    b.scale = 1.5f;
    b.doors = {Door{{}, {2, 3}, kOpening, 120.5, true}};
    Pod pod;
    pod.node = 7;
    pod.phase = kClosing;
    pod.occupant = pod_occupant::Robot{9};
    b.pod = pod;
    b.running = {sim::Item{}};
    b.fitted = {Fitted{{FittedDevice{{}, 5}, FittedDevice{{}, std::nullopt}}, 2}};
    b.zone = BuildingZone{{1.0f, 2.0f, 3.0f}, 40.0f};
    b.controller = std::make_shared<const formats::Controller>();
    return b;
}

Project sample_project() {
    Project p;
    p.path = "units/scout.unt";
    p.name = "Scout";
    p.type_word = 0x40000001;
    p.chassis_size = 2;
    p.ore = 30;
    p.power = 12.5f;
    p.lines = std::vector<std::string>{"fast", "light"};
    p.sphere = sim::Sphere{{0.0f, 1.0f, 0.0f}, 3.0f};
    return p;
}

TEST(BasesRecords, EachFamilyRoundTrips) {
    test::expect_round_trip(sample_building());
    Building bare;
    bare.pod = Pod{};  // a closed pod that never closed: minus infinity
    test::expect_round_trip(bare);

    Places places;
    places.target = 3;
    places.places = {Place{4, {}, {1, 2}, 50.0, true}};
    places.parts = {PlacePart{6, {{1, 0xFFFFFFFFu, 3}}, {}, true, false, 75.0}};
    places.landing = formats::Vertex{};
    places.last_ms = 20.0;
    places.rand = 0xDEADBEEF;
    test::expect_round_trip(places);

    Factory factory;
    factory.target = 2;
    factory.creation = glm::vec3{5.0f, 0.0f, 6.0f};
    factory.projects = {sample_project(), Project{}};
    factory.selected = 1;
    factory.build = FactoryBuild{sample_project(), BuildCosts{10, 30, 5, 2.5f, 7, 1, true}, 0.25f};
    factory.queue = {sample_project()};
    factory.batch = 3;
    test::expect_round_trip(factory);
    test::expect_round_trip(Factory{});

    DesignStore store;
    store.designs = {Design{sample_project(), {"body", "gun"}, true, 2, 150, 3, 12}};
    test::expect_round_trip(store);

    Research research;
    ClanTree tree;
    tree.tree = {formats::Item{}};
    tree.state = sim::TreeState{{1}, {0.5f}, {{}}, {{0}}, {{3.0f, 4.0f}}};
    research.trees = {std::nullopt, tree};
    research.full = true;
    Centre centre;
    centre.target = 8;
    centre.orders = {0, 2};
    centre.task = CentreTask{{0, 2}, ResearchCurrent{0, {10, 5, 2}, {1, 2, 3}}, 4};
    research.centres = {centre, Centre{}};
    research.reported = 2;
    research.version = 5;
    test::expect_round_trip(research);

    BuildingEffects effects;
    effects.target = 4;
    effects.points = {formats::ControlPoint{}};
    effects.effects = {Placed{"smoke", GunEffect::Node{3}, 0x10002, 7}, Placed{"spark", GunEffect::Points{{0, 1, 2}}, 1, {}}};
    effects.starts = {{0x10002, 4}};
    effects.critical = {formats::Reference{}};
    test::expect_round_trip(effects);
}

TEST(BasesRecords, Forms) {
    // Every key, a none as null: a building is a map of 11, a factory of 13, places of 8.
    const Bytes8 building = written(Building{});
    EXPECT_EQ(building[0], 0xAB);
    const Bytes8 factory = written(Factory{});
    EXPECT_EQ(factory[0], 0xAD);
    EXPECT_EQ(written(Places{})[0], 0xA8);
    EXPECT_EQ(written(Research{})[0], 0xA5);
    EXPECT_EQ(written(BuildingEffects{})[0], 0xA7);
    // A fitted device is a pair of its item and its node; a door's phase is its name.
    Fitted fitted{{FittedDevice{{}, std::nullopt}}, 1};
    const Bytes8 pair = written(fitted);
    const Bytes8 head = CborBytes().map(2).text("part").uint(1).text("items").array(1).array(2);
    ASSERT_GT(pair.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), pair.begin()));
    EXPECT_EQ(pair.back(), 0xF6);
    Door door;
    door.phase = kOpen;
    const Bytes8 phase = written(door);
    const Bytes8 open = CborBytes().text("phase").text("Open");
    EXPECT_NE(std::search(phase.begin(), phase.end(), open.begin(), open.end()), phase.end());
    // A building without a controller writes null there.
    EXPECT_EQ(building.back(), 0xF6);
}

TEST(BasesRecords, Refusals) {
    const Bytes8 item = written(sim::Item{});
    test::expect_failures({
        {"fitted node beyond a mesh node", reads<Fitted>(),
         CborBytes().map(2).text("part").uint(0).text("items").array(1).array(2).raw(item).uint(0x80000000u),
         m("invalid value: integer `2147483648`, expected a mesh node")},
        {"door phase unknown", reads<Door>(), CborBytes().map(1).text("phase").text("Ajar"),
         m("unknown variant `Ajar`, expected one of `Shut`, `Opening`, `Open`, `Closing`")},
        {"factory without use_power", reads<Factory>(),
         CborBytes().map(1).text("target").uint(0), m("missing field `logic_id`")},
    });
}

// The mission's bases (it has no building with doors, pods or places) a while into it, saved and loaded into the mission built afresh: the
// buildings, places, factories, stores, research and building effects come from the file.
class BasesSaveTest : public test_game::SyntheticMission {};

TEST_F(BasesSaveTest, TheBasesComeBackFromTheFile) {
    const Play fresh = build_play();
    Play play = build_play();
    std::vector<sim::Event> list;
    for (int s = 0; s < 600; ++s) play_step_into(play, kStepMs, {}, list);
    ASSERT_FALSE(play.factories.empty());
    ASSERT_FALSE(play.research.centres.empty());
    const auto body = write_save_body(play, {});
    ASSERT_TRUE(body) << body.error().message();
    std::string fault;
    auto loaded = restore_saved_play(*body, fresh, &fault);
    ASSERT_TRUE(loaded) << save_error_text(loaded.error()) << " " << fault;
    const Play& back = loaded->play;
    for (const char* name : {"buildings", "places", "factories", "stores", "research", "building_effects"}) {
        const auto saved = halvore::test::field_digest(play, name);
        ASSERT_TRUE(saved) << name;
        EXPECT_EQ(saved, halvore::test::field_digest(back, name)) << name;
    }

    Play wrong = back;
    wrong.factories.front().target = wrong.units.size();
    EXPECT_TRUE(check_loaded_play(wrong));
    wrong = back;
    wrong.research.centres.front().target = wrong.units.size();
    EXPECT_TRUE(check_loaded_play(wrong));
    EXPECT_FALSE(check_loaded_play(back));
}

}  // namespace
}  // namespace halvore::world::save
