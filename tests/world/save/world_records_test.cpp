// The records only the world holds and the world-level records: each written and read back, the
// bytes of the forms that matter, and what their readers refuse; gun effects and shot acts; the
// references and re-links of the save context.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "world/save/body.hpp"
#include "world/save/context.hpp"
#include "world/save/gun.hpp"
#include "world/save/play_record.hpp"
#include "world/save/world_records.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using test::reads;
using Case = test::SaveFailure;
// Checks the saved forms of the world's own records, of gun effects and weather, and of references
// into the save's tables. Most records are written and read back; where the form matters, the
// bytes are compared with ones built by CborBytes, and tables of bad input pin the readers'
// errors. Weather passes through As and SavedAs, which turn a sim value into its saved record and
// back, so some members are worked out again on reading. The last test installs and clears a save
// context reached through free functions, so the order of its statements matters.
const auto m = test::mismatch;

using test::written;

// A commander with many of its members filled, including the awkward shapes: an empty path, a
// point list with no points, and a line entry without text beside one with five strings.
Commander sample_commander() {
    Commander c;
    c.units = {3, 1};
    c.lodes = {{{1.0f, 2.0f, 3.0f}, true}};
    c.researched = std::array<bool, 7>{true, false, true, false, false, false, true};
    c.owned_marks[2] = true;
    c.paths = {"UNITS/a", ""};
    c.pick_mode = PickMode::Route;
    // 0x80000004 has its top bit set and is above the largest i32, so the kind survives only if it
    // is saved and read as unsigned.
    c.pending = pending::Build{2, 0x80000004u};
    c.points = {{2, {{1.0f, 1.0f, 0.0f}}}, {5, {}}};
    c.ghost = Ghost{0x80000004u, "BUILD/x", {0.0f, 0.0f, 0.0f}, 0.5f, true, false};
    c.missed = true;
    // Entry 1 has no list at all, which must stay distinct from a list that is there.
    c.lines = {{1, std::nullopt}, {4, std::vector<std::string>{"a", "b", "c", "d", "e"}}};
    return c;
}

// Samples mix empty and filled optionals, negative numbers and empty lists, since those are where
// a reader and a writer can most easily disagree.
TEST(WorldRecords, EachRecordRoundTrips) {
    test::expect_round_trip(Designation{2, 1, 1, 0, 1, 0, 1});
    test::expect_round_trip(Unit{3, std::nullopt, 0x80000004u, -1, 1, true, Designation{1, 2, 0, 1, 0, 1, 0}});
    test::expect_round_trip(TurretEffect{"fire", {1, 2, 3}, 7, 4});
    test::expect_round_trip(NodeEffect{"smoke", 5, -2});
    Flight flight;
    flight.target = 4;
    flight.centre = {1.0f, 2.0f, 3.0f};
    flight.base = {{2, formats::Pose{}}};
    test::expect_round_trip(flight);
    // The first grazer has no value in its optional member and the second has 2, so both forms sit
    // in one list.
    test::expect_round_trip(Grazing{{{std::nullopt, 3.5}, {2, 0.0}}, 99});
    test::expect_round_trip(Targets{{1, 2}, 2, true});
    test::expect_round_trip(sim::Selector{sim::SelectorState::Ordering, {0, 2}});
    test::expect_round_trip(VoicePick{0xACE1, 3});
    test::expect_round_trip(Eye{{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.2f, 0.5f, 900.0f});
    test::expect_round_trip(std::optional<OuterCamera>{OuterCamera{std::nullopt, 2, {0.4f, 0.15f, 2.5f}, {}, true, 7.0}});
    CommandCamera camera;
    camera.held = glm::vec3{1.0f, 2.0f, 0.0f};
    camera.follows = CameraFollow{{5.0f, 5.0f, 0.0f}, 40.0f};
    camera.keys[3] = true;
    camera.edges.top = true;
    // Only one of the rates is set, at the index kRateTurn; the others keep their defaults and
    // must come back in their own places.
    camera.rates[kRateTurn] = CameraRate{0.25f, -1, 3.5};
    camera.moved = 12.5;
    test::expect_round_trip(camera);
    test::expect_round_trip(sample_commander());
    sim::Attitudes attitudes{{{sim::Pair{0.5f, 0.0f, 0.1f, 1}}}, {7000.0}, 5};
    test::expect_round_trip(attitudes);
    // Object 9 has contour 0 and no points: an empty outline still has to keep its entry in the
    // map.
    std::map<std::uint64_t, ObjectOutline> outlines{{3, {1, {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}}}, {9, {0, {}}}};
    test::expect_round_trip(outlines);
}

TEST(WorldRecords, Forms) {
    // The commander's pending build order: a record of the unit beside the kind.
    Encoder e;
    ASSERT_TRUE(write_commander_state(e, sample_commander()));
    const auto back = decode_item<Commander>(e.bytes());
    ASSERT_TRUE(back);
    // The kind is looked at by itself here. std::get throws if the pending order came back as
    // another alternative.
    EXPECT_EQ(std::get<pending::Build>(*back->pending).kind, 0x80000004u);
    // An order without fields is saved as its bare name under `kind`, next to the unit that holds
    // it.
    EXPECT_EQ(written(std::optional<SavedPending>{SavedPending{2, commander_order::Guard{}}}),
              std::vector<std::uint8_t>(CborBytes().map(2).text("unit").uint(2).text("kind").text("Guard")));
    // A designation's flags are booleans.
    EXPECT_EQ(written(Designation{1, 0, 1, 0, 0, 0, 0}),
              std::vector<std::uint8_t>(CborBytes()
                                            .map(7).text("size_class").uint(1).text("chassis_type").uint(0)
                                            .text("battery").boolean(true).text("negative_battery").boolean(false)
                                            .text("shielded").boolean(false).text("repair").boolean(false)
                                            .text("detection_shield").boolean(false)));
    // A building outline is [contour, points].
    EXPECT_EQ(written(ObjectOutline{2, {}}), std::vector<std::uint8_t>(CborBytes().array(2).text("Octagon").array(0)));
    Encoder bad;
    // Contour 2 is written as `Octagon`, the last of the three names, so 3 has no name and the
    // writer refuses it instead of saving a bare number.
    EXPECT_FALSE(write_value(bad, ObjectOutline{3, {}}));
}

TEST(WorldRecords, Refusals) {
    // The ghost has its five other fields, so `placed` is the only one that can be reported
    // missing. The flag's error carries the offset of the bad value: 1 byte for the map and 8 for
    // the key `battery` put it at 9.
    const std::vector<Case> cases = {
        {"ghost without placed", reads<Ghost>(),
         CborBytes().map(5).text("type_word").uint(1).text("path").text("p").text("at").array(3).f16(0).f16(0).f16(0)
             .text("yaw").f16(0).text("valid").boolean(true),
         m("missing field `placed`")},
        {"owned marks of six", reads<std::array<bool, 7>>(), CborBytes().array(6).boolean(true).boolean(true)
             .boolean(true).boolean(true).boolean(true).boolean(true),
         m("invalid length 6, expected an array of length 7")},
        {"designation flag as an integer", reads<Designation>(), CborBytes().map(1).text("battery").uint(1),
         DecodeError::mismatch("expected bool", 9)},
        {"outline of kind Square", reads<ObjectOutline>(), CborBytes().array(2).text("Square").array(0),
         m("unknown variant `Square`, expected one of `Nothing`, `Ring`, `Octagon`")},
    };
    test::expect_failures(cases);
    // The particle lists are walked side by side: one without the other's length is refused.

    SavedDownfall uneven;
    // One particle, but no earlier position for it: `before` stays empty.
    uneven.world = {glm::vec3{1.0f}};
    Encoder e;
    // The writer does not compare the two lists, so the uneven record can be produced; the check
    // is made on reading into WeatherParticles.
    ASSERT_TRUE(write_value(e, uneven));
    Decoder d(e.bytes());
    sim::WeatherParticles out;
    const auto read = As<SavedDownfall>::read(d, out);
    ASSERT_FALSE(read);
    // The 0 in the message is the length of the earlier positions, the list that falls short.
    EXPECT_EQ(read.error(), DecodeError::mismatch("invalid length 0, expected as many earlier positions as particles"));
}

TEST(GunRecords, AnchorsEffectsAndShotActs) {
    const GunEffect on_points{"flash", GunEffectPoints{{1, 2, 3}}, 7, -1};
    const GunEffect on_node{"trail", GunEffectNode{4}, -3, 4};
    test::expect_round_trip(on_points);
    test::expect_round_trip(on_node);
    // Three acts in one list: a create that carries a whole effect, a start whose two numbers have
    // all bits set, and a start without a mode.
    test::expect_round_trip(std::vector<ShotAct>{ShotCreate{on_node}, ShotStart{0xFFFFFFFFu, -1}, ShotStart{3, std::nullopt}});
    // An anchor is a one-entry map whose key tells the kind: a node holds a single number, points
    // an array of three.
    EXPECT_EQ(written(EffectAnchor{GunEffectNode{5}}), std::vector<std::uint8_t>(CborBytes().map(1).text("Node").uint(5)));
    EXPECT_EQ(written(EffectAnchor{GunEffectPoints{{1, 2, 3}}}),
              std::vector<std::uint8_t>(CborBytes().map(1).text("Points").array(3).uint(1).uint(2).uint(3)));
    // Start holds its effect number as i32 and its mode as u32, each by its bits.
    EXPECT_EQ(written(ShotAct{ShotStart{0xFFFFFFFFu, -1}}),
              std::vector<std::uint8_t>(CborBytes().map(1).text("Start").array(2).neg(0).uint(0xFFFFFFFFu)));
    // `Start` is a pair of fixed size, so both a shorter and a longer array are refused, the
    // longer one even though its first two items would do.
    test::expect_failures({
        {"anchor of an unknown kind", reads<EffectAnchor>(), CborBytes().map(1).text("Bone").uint(1),
         m("unknown variant `Bone`, expected `Points` or `Node`")},
        {"points of two", reads<EffectAnchor>(), CborBytes().map(1).text("Points").array(2).uint(1).uint(2),
         m("invalid length 2, expected an array of length 3")},
        {"create without on", reads<ShotAct>(),
         CborBytes().map(1).text("Create").map(3).text("name").text("a").text("id").uint(1).text("node").uint(0),
         m("missing field `on`")},
        {"start of one", reads<ShotAct>(), CborBytes().map(1).text("Start").array(1).uint(1),
         m("invalid length 1, expected a tuple of size 2")},
        {"start of three", reads<ShotAct>(), CborBytes().map(1).text("Start").array(3).uint(1).null().uint(2),
         m("invalid length 3, expected a tuple of size 2")},
    });
}

// Snow and rain keep where their particles were scattered and when they last fell only once they
// have; the storm keeps its phase with the time it holds, so a strike that was due still falls.
TEST(WeatherRecords, DownfallAndStormInTheirSavedForms) {
    sim::WeatherParticles fresh = sim::new_weather_particles(sim::kWeatherSnow);
    // Before the first fall the lists are empty, and `reach` and `last_ms` are written as null
    // instead of being left out. These six keys are the whole record: `started` and `configured`
    // have none of their own.
    EXPECT_EQ(written(SavedAs<SavedDownfall, sim::WeatherParticles>::to(fresh)),
              std::vector<std::uint8_t>(CborBytes().map(6).text("world").array(0).text("before").array(0)
                                            .text("reach").null().text("last_ms").null().text("rand").uint(1)
                                            .text("flutter").map(2).text("lo").uint(1).text("hi").uint(0)));
    sim::WeatherParticles falling = fresh;
    // Both lists get the same single place, because the reader refuses lists of different length.
    falling.positions = falling.previous = {glm::vec3{1.0f, 2.0f, 3.0f}};
    falling.started = true;
    falling.last_ms = 1250.5;
    falling.configured = 1;
    falling.half_width = 4.0f;
    falling.half_height = 3.0f;
    for (const auto& cloud : {fresh, falling}) {
        Encoder e;
        ASSERT_TRUE(As<SavedDownfall>::write(e, cloud));
        Decoder d(e.bytes());
        sim::WeatherParticles back;
        ASSERT_TRUE(As<SavedDownfall>::read(d, back));
        using Saved = SavedAs<SavedDownfall, sim::WeatherParticles>;
        // The saved forms are compared, not the particles themselves, so this says nothing of
        // members that are not saved. The next two checks cover `started` and `configured`, which
        // the reader has to restore from the rest of the record.
        EXPECT_EQ(Saved::to(back), Saved::to(cloud));
        EXPECT_EQ(back.started, cloud.started);
        EXPECT_EQ(back.configured, cloud.configured);
    }
    // The same record with `reach` and `last_ms` left out altogether: absent reads like null, and
    // both come back empty.
    const auto reach = decode_item<SavedDownfall>(CborBytes().map(4).text("world").array(0).text("before").array(0)
                                                      .text("rand").uint(3).text("flutter").map(2).text("lo").uint(3)
                                                      .text("hi").uint(0));
    ASSERT_TRUE(reach) << reach.error().printed();
    EXPECT_FALSE(reach->reach);
    EXPECT_FALSE(reach->last_ms);

    // One storm for each way of holding time: the default, which is Ready and saves none, then Due
    // and Rest with a time to keep.
    for (const sim::Storm& storm : {sim::Storm{}, sim::Storm{sim::WeatherPhase::Due, 61234.125, 99},
                                    sim::Storm{sim::WeatherPhase::Rest, 5.5, 3}}) {
        Encoder e;
        ASSERT_TRUE(As<SavedStorm>::write(e, storm));
        Decoder d(e.bytes());
        sim::Storm back;
        ASSERT_TRUE(As<SavedStorm>::read(d, back));
        EXPECT_EQ(back.phase, storm.phase);
        EXPECT_EQ(back.state, storm.state);
        // A Ready storm is written without its time, so there is nothing to compare in that phase.
        if (storm.phase != sim::WeatherPhase::Ready) {
            EXPECT_EQ(back.time_ms, storm.time_ms);
        }
    }
    // The names cross here: the record's `state` is the storm's phase, while the number in the
    // storm's own `state` member is saved as `rand`.
    EXPECT_EQ(written(SavedAs<SavedStorm, sim::Storm>::to(sim::Storm{})),
              std::vector<std::uint8_t>(CborBytes().map(2).text("state").text("Ready").text("rand").uint(7)));
    test::expect_failures({
        {"storm without rand", reads<SavedStorm>(), CborBytes().map(1).text("state").text("Ready"),
         m("missing field `rand`")},
        {"radar sensitivity of two", reads<sim::Radar>(), CborBytes().map(1).text("sensitivity").array(2).f16(0).f16(0),
         m("invalid length 2, expected an array of length 3")},
    });
}

// A byte string where a pair of records belongs offers its first byte to the record, which
// refuses the integer, before the string's length is refused.
TEST(FixedLengthReader, ByteStringsOfferTheirBytesToTheElementsFirst) {
    // The array of three records gets only two bytes, yet the error is about the first byte and
    // not the length. With plain numbers the byte 7 is a valid first element, so reading goes on
    // and the missing second one is what gets reported.
    test::expect_failures({
        {"pair of records from one byte", reads<std::pair<formats::ControlPoint, formats::ControlPoint>>(),
         CborBytes().bytes({7}), m("invalid type: integer `7`, expected struct ControlPoint")},
        {"array of records from two bytes", reads<std::array<Lens, 3>>(), CborBytes().bytes({1, 2}),
         m("invalid type: integer `1`, expected struct Lens")},
        {"pair of numbers from one byte", reads<std::pair<std::uint8_t, std::uint8_t>>(), CborBytes().bytes({7}),
         m("invalid length 1, expected a tuple of size 2")},
    });
}

TEST(SaveContext, ReferencesAndRelinks) {
    // Starts from empty tables, whatever ran before in the same process; the refusals below depend
    // on it.
    clear_save_context();
    // No loaded mesh: a record holding one cannot be written; index 0 of an empty table does not read.
    Encoder e;
    const auto no_mesh = SharedMeshRef::write(e, std::make_shared<const MeshEntry>());
    ASSERT_FALSE(no_mesh);
    EXPECT_EQ(no_mesh.error().message(), "a mesh no assembly loaded");
    MeshHandle mesh;
    const std::vector<std::uint8_t> zero_bytes = CborBytes().uint(0);
    Decoder zero(zero_bytes);
    const auto read = SharedMeshRef::read(zero, mesh);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), DecodeError::mismatch("no mesh 0"));

    // A mesh held by value is never saved: no record holds one.
    formats::Mesh own;
    own.name = "crate";
    Encoder by_value;
    // The same refusal applies to a bare Mesh, and its message names the mesh so that the culprit
    // can be found.
    const auto value_written = write_value(by_value, own);
    ASSERT_FALSE(value_written);
    EXPECT_EQ(value_written.error().message(), "crate is no mesh of the install's");
    EXPECT_EQ(decode_item<formats::Mesh>(zero_bytes).error(), DecodeError::mismatch("no mesh 0"));

    auto a = std::make_shared<const MeshEntry>();
    auto b = std::make_shared<const MeshEntry>();
    // The two entries are equal in content, so only their identity can tell them apart. `b` is
    // second in the table and is written as its index, 1; reading 1 must give back that very
    // entry.
    set_save_meshes({a, b});
    Encoder two;
    ASSERT_TRUE(SharedMeshRef::write(two, b));
    EXPECT_EQ(std::vector<std::uint8_t>(two.bytes().begin(), two.bytes().end()), std::vector<std::uint8_t>{0x01});
    Decoder one(two.bytes());
    ASSERT_TRUE(SharedMeshRef::read(one, mesh));
    EXPECT_EQ(mesh, b);
    {
        auto effect = std::make_shared<const formats::EffectTemplate>();
        // The guard is held to the end of the block, so it outlives both the write and the read.
        // The table has one effect, which makes 0 its only valid index and 1 the first beyond it.
        const auto guard = install_save_tables({}, {effect});
        Encoder fx;
        ASSERT_TRUE(EffectTemplateRef::write(fx, effect));
        const std::vector<std::uint8_t> one_bytes = CborBytes().uint(1);
        Decoder beyond(one_bytes);
        SharedTemplate found;
        EXPECT_EQ(EffectTemplateRef::read(beyond, found).error(), DecodeError::mismatch("no effect 1"));
    }
    clear_save_context();
    // Pieces the save does not hold: null in, and without a mission the piece's own text.
    const std::vector<Case> relinks = {
        {"ground without a mission", reads<Statics>(),
         CborBytes().map(3).text("land").null().text("scenery").null().text("buildings").map(0),
         m("the mission has no areals")},
        {"land given a value", reads<Statics>(), CborBytes().map(1).text("land").uint(0),
         m("invalid type: integer `0`, expected unit")},
    };
    // Has to run before a mission is set, because the first case expects the refusal that comes
    // from having none.
    test::expect_failures(relinks);
    set_save_mission(Play{});
    // With a mission present, even an empty one, the same pieces read. A tagged null and an
    // undefined both count as the null that stands for a piece the save does not hold.
    const auto statics =
        decode_item<Statics>(CborBytes().map(3).text("land").tag(7).null().text("scenery").undefined().text("buildings").map(0));
    EXPECT_TRUE(statics) << statics.error().printed();
    // Having a mission is not enough: the default Play has no atmosphere to link to, so the null
    // is refused with that piece's own message.
    const auto weather = decode_item<sim::Weather>(CborBytes().map(1).text("atmosphere").null());
    ASSERT_FALSE(weather);
    EXPECT_EQ(weather.error(), DecodeError::mismatch("the mission has no atmosphere"));
    // Leaves no mission or tables behind for tests that run later, and checks that clearing really
    // drops the mission.
    clear_save_context();
    EXPECT_EQ(save_mission(), nullptr);
}

}  // namespace
}  // namespace halvore::world::save
