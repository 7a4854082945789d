// The records of a machine: the robot with everything nested in it, the hero and the driven
// robot, the shared jitter; each family written and read back, the forms that matter, and what
// the readers refuse.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "world/save/context.hpp"
#include "world/save/robot.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using test::reads;
using Case = test::SaveFailure;
// Short name for the expected error in the two tables of refusals below, where nearly every row
// ends in one.
const auto m = test::mismatch;
using Bytes8 = std::vector<std::uint8_t>;

using test::written;

// Each call makes a separate entry, so two calls give two different handles. The fixture calls it
// once and passes that one handle everywhere, which keeps the handle in a sample the same as the
// one registered for saving.
MeshHandle body_mesh() {
    auto entry = std::make_shared<MeshEntry>();
    entry->mesh.name = "body";
    return entry;
}

// A walker with its optionals filled and its lists non-empty, since a default walker would leave
// most of the nested codecs unused. Numbers differ between neighbouring fields where it matters,
// so that two swapped fields show up as a difference.
sim::Walker sample_walker(const MeshHandle& mesh) {
    sim::Walker w;
    w.controller.states.resize(2);
    w.controller.states[0].contacts.resize(2);
    w.costs = {0.0f, 1.0f, 2.0f, 0.0f};
    w.strides = {{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}};
    w.body.tilt = {0.25f, -0.5f};
    w.machine.queue = {1, 0};
    w.machine.step_ms = 120.5;
    w.from = {{1.0f, 2.0f, 3.0f}, -1.5f};
    // Of the two optionals in a hit, this one has only the pair; the foothold on the next line has
    // only the single index. Between them both the filled and the null form of each are written.
    w.ground = sim::Hit{std::nullopt, std::pair<std::size_t, std::size_t>{2, 7}, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    w.footholds = {std::nullopt, sim::Hit{3, std::nullopt, {}, {}}};
    w.feet = sim::WalkerFeet{shared_mesh(mesh), {formats::ControlPoint{}}};
    w.planting = {{true, false}};
    w.planted = {true, false};
    w.landed = {1};
    // The constructor takes w first, so this is x 0.5, y -0.5, z 0.5, w 0.5, a unit rotation with
    // one odd sign. A round trip alone would still pass if writer and reader agreed on another
    // order; the byte check in Forms is what fixes x, y, z, w.
    w.placed = {{3, glm::quat(0.5f, 0.5f, -0.5f, 0.5f)}};
    w.drive = sim::MachineDrive{{0.0f, 3.0f, 0.0f}, std::nullopt, sim::kDriveForwardOnly};
    return w;
}

// A rig with one entry in most lists and every optional at the top level set. The empty case is
// covered through the bare robot and the default rig in Forms.
sim::Rig sample_rig() {
    sim::Rig rig;
    // 3.14 has no exact half-precision form, unlike 0.5 or 1.5, so the round trip fails if a float
    // is shortened when that loses bits.
    rig.channels = {formats::Channel{2, 0.0f, 1.0f, 0.5f, -1, 3, 1.5f, 3.14f, 1}};
    rig.values = {0.5f};
    rig.yaw = 0;
    // The last of the sixteen values is the one set, so a codec that stopped early would lose it.
    // Refusals has the matching case of an array of fifteen.
    rig.camera_values[15] = 2.0f;
    rig.arms = {sim::Arm{4, {0}, 0.5f, 2, 0.25f}};
    // One mount with both of its optionals given and one with neither. The 0 in the first is a
    // real value and has to come back as 0, not as none.
    rig.mounts = {sim::Mount{0, 1, 0}, sim::Mount{0, std::nullopt, std::nullopt}};
    rig.traced = glm::vec3{1.0f, 0.0f, 0.0f};
    rig.wanted = std::pair{0.25f, 0.75f};
    rig.shake = sim::Shake{2.5, {0.1f, 0.0f, 0.0f}, {0.0f, 0.2f, 0.0f}, true, false};
    return rig;
}

// A gun whose integers sit at the awkward ends: a negative magazine, a state above 16 bits (0x200
// shifted by 8 is 0x20000, or 131072) and a report with all bits set.
sim::Gun sample_gun() {
    sim::Gun gun;
    gun.component = 3;
    gun.barrels = {sim::Barrel{1, 2.0f, 3, 0.0f, 1.0f, 10.0, 20.0}};
    gun.magazine = -1;
    gun.state = 0x200u << 8;
    // All 32 bits set is -1 when the same bits are read as signed, and that is how it is written;
    // Forms checks the bytes. The reader has to turn -1 back into 0xFFFFFFFF for the round trip to
    // hold.
    gun.report = 0xFFFFFFFFu;
    gun.target = 5;
    gun.sight.target = glm::vec3{1.0f, 2.0f, 3.0f};
    gun.stroked = {1, 4};
    return gun;
}

// Power with node references both present and none, so that the null form is written inside pairs
// and structs as well as at the top level.
Power sample_power() {
    Power p;
    p.batteries = {{Battery{100.0f, 2.0f, 0.5f}, sim::NodeRef{0, 3}}, {Battery{}, std::nullopt}};
    // Two levels of optional: the repair pair is present while the node inside it is none.
    // Collapsing the two would turn this into no repair unit at all.
    p.repair = std::pair{RepairUnit{1.0f, 2.0f, 3.0f}, std::optional<sim::NodeRef>{}};
    p.engines = {{4.5f, sim::NodeRef{1, 1}}};
    p.detection = Detection{1.0f, 2.0f, sim::NodeRef{0, 0}};
    p.cuts = {1.0f, 0.0f, 0.5f, 0.25f};
    p.devices = {PoweredDevice{0.5f, 7, std::nullopt}};
    p.next_ms = 1000.0;
    return p;
}

// The whole robot, built from the samples above. Every mesh in it is the handle passed in, which
// must be one registered with the save context, because a mesh is written as its index there.
Robot sample_robot(const MeshHandle& mesh) {
    Robot r;
    r.object = 4;
    // The chassis is a root with host -1; the turret's host 0 is the chassis' place in this same
    // list. The order of the two parts therefore matters, also for turret_part below.
    r.parts = {RobotPart{"chassis", mesh, -1, -1}, RobotPart{"turret", mesh, 0, 2}};
    r.turret_part = 1;
    r.size_class = 4;
    r.order = sim::Order{24, -3, sim::order_target::Placement{{1.0f, 2.0f, 3.0f, 0.5f}}};
    r.walker = sample_walker(mesh);
    r.rig = sample_rig();
    r.chassis = mesh;
    r.turret = mesh;
    r.camera = CameraPoints{};
    r.guns = {sample_gun()};
    r.rounds = {std::nullopt, 2};
    GunPart part;
    part.part = 1;
    part.effects = {GunEffect{"flash", GunEffectNode{2}, 7, 2}};
    // The two starts cover the largest unsigned word with none beside it, and a small word with -1
    // beside it. None and -1 are different values and must stay so.
    part.starts = {{0xFFFFFFFFu, std::nullopt}, {3, -1}};
    part.shot = {ShotStart{1, 2}};
    r.gun_parts = {part, std::nullopt};
    r.gun_nodes = {NodeAt{1, 2}, std::nullopt};
    r.wizard.points = {sim::Point{{1.0f, 0.0f, 0.0f}, {}, {}, 5.0, 1}};
    r.wizard.segment = sim::Segment{{}, {}, {}, sim::Point{}, 2.0};
    r.trail.places = {sim::TrailPlace{{}, true, false, sim::HallwaySpot{3, 1}}};
    r.trail.records = {sim::TrailRecord{sim::Point{}, std::nullopt, glm::vec3{1.0f}}};
    r.trail.due = {1.0, 2.0};
    // The current walk uses an alternative that carries data and the parked one an alternative
    // without, so both shapes of variant are written for the same family.
    r.walk = sim::walk::To{{5.0f, 5.0f, 0.0f}, 2.0f};
    r.walk_parked = sim::walk::Clear{};
    r.behaviour.tasks = {sim::task::Stop{}, sim::task::Go{{1.0f, 2.0f, 0.0f}, true}};
    r.behaviour.fire = sim::fire_mode::Fixed{-3};
    r.behaviour.patrol_loop = {glm::vec3{1.0f}};
    // Set to false, which is not the same as unset: a fresh behaviour writes null under this key,
    // as Forms shows. A reader that took false for none would fail here.
    r.behaviour.camouflage_sent = false;
    r.next_shot_ms = {0.0, 16.5};
    r.fire_target = 2;
    r.fire_part = NodeAt{0, 1};
    r.radar.contacts = {3};
    r.power = sample_power();
    r.powered_share = 0.375f;
    r.collision = {{0.0f, 0.0f, 1.0f}, 2.0f};
    r.target_point = glm::vec3{4.0f};
    r.chassis_devices = {sim::Item{2, 1, {0.5f, 1.0f}, {0}, {formats::Channel{}}, 3, 0.5f, 1.0, 2.0, true, {0.1f}, {}, {}}};
    // The word 0x80000020 has its top bit set, so it does not fit a signed 32-bit integer; reading
    // it through one would change or refuse it.
    r.heft = Heft{1.0f, {HeftNode{0, 1, 2.0f, 3.0f, 4.0f, 5.0f, 0x80000020u, true}}, 0.5f, 0.25f, {HeftEngine{9.0f, 1}}};
    r.zoom = Zoom{true, std::pair{0.5f, 0.25f}};
    return r;
}

// Gives each test a save context with two meshes and takes it away afterwards. The context is
// shared state outside the fixture, so a test that handles meshes has to run inside it.
class RobotRecords : public testing::Test {
protected:
    // Position is what counts: the empty entry is mesh 0 and mesh_ is mesh 1. That is why the
    // expected bytes below say mesh 1, and why 2 and 5 are refused as meshes the save lacks.
    void SetUp() override { set_save_meshes({std::make_shared<MeshEntry>(), mesh_}); }
    // Without this the context would keep a handle to this test's mesh and carry its list over
    // into the next test.
    void TearDown() override { clear_save_context(); }
    // Built with the fixture object, hence before SetUp registers it.
    MeshHandle mesh_ = body_mesh();
};

// Writes each family and reads it back, in filled and, for some, in empty form. This shows that
// writer and reader agree with each other, not which bytes they agree on; Forms does that.
TEST_F(RobotRecords, EachFamilyRoundTrips) {
    test::expect_round_trip(sample_walker(mesh_));
    test::expect_round_trip(sim::Walker{});
    test::expect_round_trip(sample_rig());
    test::expect_round_trip(sample_gun());
    test::expect_round_trip(sample_power());
    // An absent power record at the top level, next to the full one above: none must come back as
    // none and not as a default Power.
    test::expect_round_trip(std::optional<Power>{});
    test::expect_round_trip(sample_robot(mesh_));
    // Six of the seven order targets; the seventh, Placement, is in the sample robot's order. The
    // negative logic id and the mask with its top bit set test that one is kept signed and the
    // other unsigned.
    for (const sim::OrderTarget& target :
         {sim::OrderTarget{sim::order_target::NotDefined{}}, sim::OrderTarget{sim::order_target::Any{}},
          sim::OrderTarget{sim::order_target::LogicId{-7}}, sim::OrderTarget{sim::order_target::TypeMask{0x80000004u}},
          sim::OrderTarget{sim::order_target::Place{{1.0f, 2.0f, 3.0f}}}, sim::OrderTarget{sim::order_target::Select{9}}})
        test::expect_round_trip(sim::Order{1, 2, target});
    sim::Life life;
    life.nodes = {sim::NodeLife{10.0f, 20.0f, true, 2, 1, 0x20, 10.0f, 1.0f}};
    life.parents = {std::nullopt, 0};
    life.vital = {true, false, true};
    life.armour = std::array<float, 2>{0.5f, 2.0f};
    life.flights = {{3, 250.0}};
    sim::MachineControls controls;
    controls.rows = {formats::Action{}};
    controls.active = {{formats::Action{}, 12.5}};
    // The largest unsigned 32-bit value, to show that the full range of the clock field survives.
    controls.last_update_ms = 0xFFFFFFFFu;
    controls.selects = {-1, 2};
    controls.switches.infrared = true;
    controls.held = {"SCAN_W", "SCAN_LSHIFT"};
    Hero hero;
    hero.robot = sample_robot(mesh_);
    hero.pilot = controls;
    hero.fire_held = 1;
    // The list position carries meaning, so the none in the second place has to be kept and not
    // dropped.
    hero.lives = {life, std::nullopt};
    hero.blasts = {{std::nullopt, formats::Explosion{}}, {}};
    test::expect_round_trip(hero);
    test::expect_round_trip(std::optional<Driving>{Driving{3, controls, true, true}});
    // Weights by object id, in ascending order (the map's own equality does not compile for Heft).
    const std::map<std::uint64_t, Heft> weights{{2, sample_robot(mesh_).heft}, {0, Heft{}}};
    // Decoded and compared through the dump, as the usual round trip helper needs an equality.
    const auto weights_back = decode_item<std::map<std::uint64_t, Heft>>(written(weights));
    ASSERT_TRUE(weights_back);
    EXPECT_EQ(dump_difference(weights, *weights_back), "");
    // Byte 0 is the map header, so byte 1 is the first key. Key 2 is listed first above, yet 0
    // must be written first; the order comes from the map's sorting, and another container would
    // lose it.
    EXPECT_EQ(written(weights)[1], 0x00);
    // 0xFFFF is the top of the 16-bit range; 65536, one more, is refused in Refusals.
    test::expect_round_trip(Stride{0xFFFF, 1});
}

// Fixes the actual bytes for forms that a round trip cannot tell apart. A failure here means that
// the saved format has changed, even if every record still reads back.
TEST_F(RobotRecords, Forms) {
    // Every key, a none as null: a robot is a map of 50, a rig of 18, a walker of 26.
    Robot bare;
    bare.chassis = bare.turret = mesh_;
    const Bytes8 robot = written(bare);
    // A CBOR map header is 0xA0 plus the count up to 23; beyond that it is 0xB8 with the count in
    // the next byte. So 50 and 26 take two bytes, and the rig's 18 fits in one: 0xA0 + 18 = 0xB2.
    // Adding or removing a field changes these numbers.
    EXPECT_EQ(robot[0], 0xB8);
    EXPECT_EQ(robot[1], 50);
    EXPECT_EQ(written(sim::Rig{})[0], 0xB2);
    EXPECT_EQ(written(sim::Walker{})[0], 0xB8);
    EXPECT_EQ(written(sim::Walker{})[1], 26);
    // A new behaviour record, entry by entry.
    sim::Behaviour fresh;
    fresh.tasks = {sim::task::Stop{}};
    fresh.timers = fresh.seed = 0x9E3779B1u;
    // Compared as a whole, so the order of the keys is checked too. Variants without data, such as
    // Stop and Nearest, are plain text, and the times are half floats because zero fits one
    // exactly.
    EXPECT_EQ(written(fresh), Bytes8(CborBytes()
                                         .map(14).text("tasks").array(1).text("Stop").text("fire").text("Nearest")
                                         .text("patrol_loop").array(0).text("hurt_by").null().text("interrupt_ms")
                                         .f16(0).text("repair").boolean(false).text("camouflage").boolean(false)
                                         .text("camouflage_sent").null().text("fired_ms").f16(0).text("takt_ms")
                                         .f16(0).text("check_ms").f16(0).text("timers").uint(0x9E3779B1u)
                                         .text("walked_in").boolean(false).text("seed").uint(0x9E3779B1u)));
    sim::Behaviour fixed;
    fixed.fire = sim::fire_mode::Fixed{-3};
    const Bytes8 fire = written(fixed);
    // A variant with data is a map of one, from its name to its value. CBOR stores a negative
    // number as -1 - n, so -3 is written with n = 2.
    const Bytes8 expected_fire = CborBytes().text("fire").map(1).text("Fixed").neg(2);
    // Searched for as a run of bytes, which leaves the rest of the record free to change. The key
    // is part of the run, so the value cannot be matched under another field.
    EXPECT_NE(std::search(fire.begin(), fire.end(), expected_fire.begin(), expected_fire.end()), fire.end());
    // A placed foot is its node and the rotation x, y, z, w; a driven heading that is none is null.
    sim::Walker w;
    w.placed = {{3, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)}};
    const Bytes8 placed = written(w);
    // The identity is given above with w first but saved with w last, so the 1 comes fourth: 0xF9
    // 0x3C 0x00 is 1.0 as a half float, after three zeros.
    const Bytes8 identity = CborBytes().text("placed").array(1).array(2).uint(3).array(4).raw({0xF9, 0, 0})
                                .raw({0xF9, 0, 0}).raw({0xF9, 0, 0}).raw({0xF9, 0x3C, 0});
    EXPECT_NE(std::search(placed.begin(), placed.end(), identity.begin(), identity.end()), placed.end());
    EXPECT_EQ(written(sim::MachineDrive{}), Bytes8(CborBytes().map(3).text("velocity").array(3).f16(0).f16(0).f16(0)
                                                       .text("heading").null().text("flags").uint(0)));
    // A root part's host is a negative integer; the trigger word is saved signed by its bits.
    EXPECT_EQ(written(RobotPart{"c", mesh_, -1, 0}),
              Bytes8(CborBytes().map(4).text("record").text("c").text("mesh").uint(1).text("host").neg(0).text("node").uint(0)));
    sim::Gun gun;
    gun.report = 0xFFFFFFFFu;
    const Bytes8 report = written(gun);
    // neg(0) is -1, the signed reading of 0xFFFFFFFF.
    const Bytes8 minus_one = CborBytes().text("report").neg(0);
    EXPECT_NE(std::search(report.begin(), report.end(), minus_one.begin(), minus_one.end()), report.end());
    EXPECT_EQ(written(Stride{1, 2}), Bytes8(CborBytes().map(2).text("a").uint(1).text("b").uint(2)));
}

// Builds the bytes of a default walker without the named keys and with `extra` appended. `more`
// must be the number of key and value pairs in `extra`, since it goes into the map header: leaving
// out three of 26 keys gives a map of 23, adding one pair to the full set gives 27. A name in
// `left_out` that matches no field is silently ignored.
CborBytes walker_without(std::initializer_list<std::string_view> left_out, CborBytes extra = {}, std::size_t more = 0) {
    Encoder e;
    // EXPECT and not ASSERT, here and below, because ASSERT returns without a value and this
    // function has one to return.
    EXPECT_TRUE(write_value(e, sim::Walker{}));
    // Re-keyed by hand: the walker's own map, without the named keys, then `extra`.
    auto full = decode_item<sim::Walker>(e.bytes());
    EXPECT_TRUE(full);
    CborBytes out;
    const auto names = FieldsOf<sim::Walker>::names;
    std::size_t kept = 0;
    for (const auto name : names)
        if (std::find(left_out.begin(), left_out.end(), name) == left_out.end()) ++kept;
    // The header comes before the entries and holds their count, so the kept keys have to be
    // counted in a pass of their own.
    out.map(kept + more);
    // Field values written one at a time through the walker's own codecs.
    const auto& fields = describe_record(Of<sim::Walker>{}).fields;
    // Visits the field descriptions in their declared order; the comma fold guarantees left to
    // right. The inner lambda is there so that `return` skips a single field and not the rest.
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 if (std::find(left_out.begin(), left_out.end(), f.name) != left_out.end()) return;
                 Encoder v;
                 EXPECT_TRUE(std::remove_cvref_t<decltype(f)>::codec::write(v, (*full).*(f.member)));
                 out.text(f.name).raw(Bytes8(v.bytes().begin(), v.bytes().end()));
             }()),
             ...);
        },
        fields);
    return out.raw(extra.get());
}

// What a walker tolerates and what it refuses: absent optionals, unknown keys and byte strings for
// lists are read, while absent required keys, repeated keys and values out of range are errors.
TEST_F(RobotRecords, WalkerReading) {
    // Without ground, feet and drive: all three none; written back, all three null.
    const auto back = decode_item<sim::Walker>(walker_without({"ground", "feet", "drive"}));
    ASSERT_TRUE(back) << back.error().printed();
    EXPECT_FALSE(back->ground || back->feet || back->drive);
    // An unknown key with a nested value is passed over whole.
    EXPECT_TRUE(decode_item<sim::Walker>(walker_without({}, CborBytes().text("extra").map(1).text("x").array(1).map(0), 1)));
    // Planting given as byte strings: each string is one state's foot bytes.
    const auto planted = decode_item<sim::Walker>(
        walker_without({"planting"}, CborBytes().text("planting").array(2).bytes({1, 0, 2}).bytes({}), 1));
    ASSERT_TRUE(planted) << planted.error().printed();
    // A nonzero byte counts as true, so 1, 0, 2 becomes true, false, true, and the empty string
    // becomes a state with no feet rather than being dropped.
    EXPECT_EQ(planted->planting, (std::vector<std::vector<bool>>{{true, false, true}, {}}));
    // Each row is a name, the type to read, the bytes and the exact error. With both costs and
    // limits absent only costs is reported. The limits are tried one step outside: 0x80000000 is
    // one above the largest i32. Mesh 5 fits a u32 and fails on the lookup, while 0x100000000
    // fails earlier, on the range.
    test::expect_failures({
        {"walker without costs and limits", reads<sim::Walker>(), walker_without({"costs", "limits"}),
         m("missing field `costs`")},
        {"ground twice", reads<sim::Walker>(), walker_without({}, CborBytes().text("ground").null(), 1),
         m("duplicate field `ground`")},
        {"walker as an array", reads<sim::Walker>(), CborBytes().array(0), m("invalid type: sequence, expected map")},
        {"placed rotation of three", reads<std::vector<std::pair<std::uint64_t, std::array<float, 4>>>>(),
         CborBytes().array(1).array(2).uint(3).array(3).f16(0).f16(0).f16(0),
         m("invalid length 3, expected an array of length 4")},
        {"placed rotation of integers", reads<std::vector<std::pair<std::uint64_t, std::array<float, 4>>>>(),
         CborBytes().array(1).array(2).uint(3).array(4).uint(0).uint(0).uint(0).uint(1),
         m("invalid type: integer `0`, expected float")},
        {"planting byte of 256", reads<std::vector<std::vector<std::uint8_t>>>(), CborBytes().array(1).array(1).uint(256),
         m("invalid value: integer `256`, expected u8")},
        {"step request past i32", reads<sim::MachineTimeline>(), CborBytes().map(1).text("request").uint(0x80000000u),
         m("invalid value: integer `2147483648`, expected i32")},
        {"step seed negative", reads<sim::MachineTimeline>(), CborBytes().map(1).text("seed").neg(0),
         m("unexpected negative integer")},
        {"tilt of one", reads<sim::WalkerBody>(), CborBytes().map(1).text("tilt").array(1).f16(0),
         m("invalid length 1, expected a tuple of size 2")},
        {"feet on a mesh the save lacks", reads<sim::WalkerFeet>(),
         CborBytes().map(2).text("mesh").uint(5).text("points").array(0), m("no mesh 5")},
        {"feet on a mesh of u64", reads<sim::WalkerFeet>(),
         CborBytes().map(2).text("mesh").uint(0x100000000u).text("points").array(0),
         m("invalid value: integer `4294967296`, expected u32")},
    });
}

// The same for the other records. Run in the fixture because the part rows look up a mesh: index 1
// is known, 2 is the first that is not.
TEST_F(RobotRecords, Refusals) {
    // Many rows give a map with a single key: the bad value is met while reading, before absent
    // fields are checked, so it is the error reported. A byte string reads as a list of integers,
    // hence the gun row fails on its element 1. The behaviour row also lacks camouflage_sent, but
    // the error names seed, as an absent optional is allowed. For the life row, 6 is where the
    // value starts: one byte of map header and five for the key.
    test::expect_failures({
        {"robot with a mesh the save lacks", reads<RobotPart>(),
         CborBytes().map(4).text("record").text("c").text("mesh").uint(2).text("host").neg(0).text("node").uint(0),
         m("no mesh 2")},
        {"part without node", reads<RobotPart>(),
         CborBytes().map(3).text("record").text("c").text("mesh").uint(1).text("host").neg(0), m("missing field `node`")},
        {"gun as an array", reads<std::vector<sim::Gun>>(), CborBytes().bytes({1}),
         m("invalid type: integer `1`, expected struct Gun")},
        {"barrel step of 256", reads<sim::Barrel>(), CborBytes().map(1).text("step").uint(256),
         m("invalid value: integer `256`, expected u8")},
        {"rig camera of fifteen", reads<std::array<float, 16>>(), CborBytes().array(15).f16(0).f16(0).f16(0).f16(0).f16(0)
             .f16(0).f16(0).f16(0).f16(0).f16(0).f16(0).f16(0).f16(0).f16(0).f16(0),
         m("invalid length 15, expected an array of length 16")},
        {"power cuts of three", reads<Power>(), CborBytes().map(1).text("cuts").array(3).f16(0).f16(0).f16(0),
         m("invalid length 3, expected an array of length 4")},
        {"device class of 256", reads<std::vector<SavedDevice>>(), CborBytes().array(1).array(3).uint(256).f16(0).null(),
         m("invalid value: integer `256`, expected u8")},
        {"behaviour without seed", reads<sim::Behaviour>(),
         CborBytes().map(12).text("tasks").array(0).text("fire").text("None").text("patrol_loop").array(0)
             .text("interrupt_ms").f16(0).text("repair").boolean(false).text("camouflage").boolean(false)
             .text("fired_ms").f16(0).text("takt_ms").f16(0).text("check_ms").f16(0).text("timers").uint(1)
             .text("walked_in").boolean(false).text("hurt_by").null(),
         m("missing field `seed`")},
        {"behaviour task unknown", reads<sim::Behaviour>(), CborBytes().map(1).text("tasks").array(1).text("Dance"),
         m("unknown variant `Dance`, expected one of `Stop`, `StayGround`, `Shutdown`, `Migrate`, `Patrol`, "
           "`Follow`, `Search`, `Reload`, `Attack`, `Leave`, `Go`, `Build`, `Upgrade`, `Transport`")},
        {"order target unknown", reads<sim::OrderTarget>(), CborBytes().text("Every"),
         m("unknown variant `Every`, expected one of `NotDefined`, `Any`, `LogicId`, `TypeMask`, `Place`, "
           "`Placement`, `Select`")},
        {"order placement of three", reads<sim::OrderTarget>(),
         CborBytes().map(1).text("Placement").array(3).f16(0).f16(0).f16(0),
         m("invalid length 3, expected an array of length 4")},
        {"controls last update as a float", reads<sim::MachineControls>(),
         CborBytes().map(1).text("last_update_ms").f16(0), m("invalid type: floating point `0.0`, expected integer")},
        {"walks of three", reads<sim::MachineControls>(),
         CborBytes().map(1).text("walks").array(3).boolean(true).boolean(true).boolean(true),
         m("invalid length 3, expected an array of length 2")},
        {"jitter word of 65536", reads<Stride>(), CborBytes().map(2).text("a").uint(65536).text("b").uint(0),
         m("invalid value: integer `65536`, expected u16")},
        {"life dead as an integer", reads<sim::Life>(), CborBytes().map(1).text("dead").uint(1),
         DecodeError::mismatch("expected bool", 6)},
        {"weights from an array", reads<std::map<std::uint64_t, Heft>>(), CborBytes().array(0),
         m("invalid type: sequence, expected map")},
        {"zoom field of one", reads<Zoom>(), CborBytes().map(1).text("field").array(1).f16(0),
         m("invalid length 1, expected a tuple of size 2")},
    });
}

}  // namespace
}  // namespace halvore::world::save
