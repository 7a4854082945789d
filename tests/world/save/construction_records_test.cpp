// The construction and economy records: each written and read back, the forms that matter, what
// the readers refuse, and Python's cbor2 reading the keys in order with the hash maps sorted.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/save/construction_samples.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/save_peer.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "world/save/bases.hpp"
#include "world/save/construction.hpp"
#include "world/save/economy.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using test::reads;
const auto m = test::mismatch;
using Bytes8 = std::vector<std::uint8_t>;

using test::written;

// Looks for part as one unbroken run of bytes, so a key followed by its value proves the value and
// that nothing stands between the two. It does not prove at which depth the run lies: the same key
// and value inside a nested record would match too, and an empty part is found in anything.
bool holds(const Bytes8& bytes, const Bytes8& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The filled samples and the default records together take the readers through both present and
// absent values of the same fields.
TEST(ConstructionRecords, EachFamilyRoundTrips) {
    test::expect_round_trip(sample::construction());
    test::expect_round_trip(Construction{});
    test::expect_round_trip(sample::economy());
    test::expect_round_trip(Economy{});
    // A machine whose costs were never worked out comes back without them.
    BuildingMachine bare;
    test::expect_round_trip(bare);
    // The missing costs are written as an empty array, which the Python test below prints as []
    // for machine 2. The reader therefore has to turn an empty array into a null pointer, not into
    // a pointer to an empty list.
    EXPECT_FALSE(decode_item<BuildingMachine>(written(bare))->costs);
}

// The first byte of a map is 0xA0 plus the number of keys while that number is below 24: 0xA0 + 12
// is 0xAC and 0xA0 + 22 is 0xB6. A field added to or taken from a record changes its byte here,
// and a 24th key in a site would move the count into a byte of its own after 0xB8.
TEST(ConstructionRecords, Forms) {
    // Every key of each record: a construction is a map of 12, an economy of 9, a site of 22.
    EXPECT_EQ(written(Construction{})[0], 0xAC);
    EXPECT_EQ(written(Economy{})[0], 0xA9);
    EXPECT_EQ(written(Site{})[0], 0xB6);
    // No scheme list is null, an empty one an empty array.
    EXPECT_TRUE(holds(written(Construction{}), CborBytes().text("schemes").null()));
    Construction empty;
    // emplace makes the optional hold an empty list, a different value from no list at all, so the
    // two must stay apart in the bytes: 0x80 here, 0xF6 above.
    empty.schemes.emplace();
    EXPECT_TRUE(holds(written(empty), CborBytes().text("schemes").array(0)));
    // A sphere of the two-phase list writes 2.
    ConstructionSphere sphere;
    // The number stands for the list: 0 for NewBuilding, 1 for Upgrade, 2 for Upgraded, as the [0,
    // 2, 1] of the sample's three spheres in the Python test shows. Renumbering would change what
    // a stored sphere means.
    sphere.phases = PhaseList::Upgraded;
    EXPECT_TRUE(holds(written(sphere), CborBytes().text("phases").uint(2)));
    // No mine and no repair are null; a repair without its object index a pair ending in null.
    const Bytes8 site = written(Site{});
    EXPECT_TRUE(holds(site, CborBytes().text("mine").null()));
    EXPECT_TRUE(holds(site, CborBytes().text("repair").null()));
    Site repairing;
    repairing.repair = Repair{};
    const Bytes8 pair = written(repairing);
    EXPECT_TRUE(holds(pair, CborBytes().text("repair").array(2).map(3)));
    // The null is matched together with the next key, which pins it as the last element of the
    // pair. A null searched for alone would also be found after the key mine.
    EXPECT_TRUE(holds(pair, CborBytes().null().text("repairing")));
    // An empty machine queue is an empty array, nothing running null.
    const Bytes8 machine = written(BuildingMachine{});
    // One run covers both fields, so this also holds current directly before queue.
    EXPECT_TRUE(holds(machine, CborBytes().text("current").null().text("queue").array(0)));
    EXPECT_TRUE(holds(written(OreRound{}), CborBytes().text("leg").text("Planning")));
}

// A row gives a name, the reader, the bytes and the expected error. The outer maps hold a single
// key, yet a bad value is what gets reported, so values are refused as they are read, before
// absent fields are looked for. Rows whose one value is good reach that later check, which names
// the first missing field in declaration order: schemes alone gives plans, step_rand alone gives
// ore.
TEST(ConstructionRecords, Refusals) {
    // The two phase rows fail at different stages: 3 fits a u8 and is refused as a phase list,
    // while 256 is refused by the integer read before a list is chosen.
    test::expect_failures({
        {"phase list beyond the three", reads<ConstructionSphere>(),
         CborBytes().map(1).text("phases").uint(3), m("no phases 3")},
        {"phase list beyond a u8", reads<ConstructionSphere>(), CborBytes().map(1).text("phases").uint(256),
         m("invalid value: integer `256`, expected u8")},
        {"carrier leg unknown", reads<OreRound>(), CborBytes().map(1).text("leg").text("Flying"),
         m("unknown variant `Flying`, expected one of `Planning`, `ToMine`, `Loading`, `ToStorage`, `Unloading`, "
           "`Waiting`")},
        {"lode amount an integer", reads<Lode>(), CborBytes().map(1).text("amount").uint(5),
         m("invalid type: integer `5`, expected float")},
        {"placement of one element", reads<Construction>(),
         CborBytes().map(1).text("placements").map(1).uint(2).array(1).array(3).f64(1).f64(2).f64(3),
         m("invalid length 1, expected a tuple of size 2")},
        {"construction without plans", reads<Construction>(), CborBytes().map(1).text("schemes").null(),
         m("missing field `plans`")},
        {"economy of one key", reads<Economy>(), CborBytes().map(1).text("step_rand").uint(1),
         m("missing field `ore`")},
        {"ore stock of one number", reads<Economy>(), CborBytes().map(1).text("ore").map(1).uint(1).array(1).f64(1.0),
         m("invalid length 1, expected a tuple of size 2")},
    });
}

TEST(ConstructionRecords, TheIndependentReaderSeesTheKeysInOrder) {
    test::TempDir dir;
    const auto put = [&](const char* name, const auto& value) { dir.write(name, written(value)); };
    put("construction.cbor", sample::construction());
    put("economy.cbor", sample::economy());
    // The script is given the path of construction.cbor alone and looks for economy.cbor in the
    // same folder, so both must be there under these names before it runs. Python dicts keep
    // insertion order, so the keys print in the order the file holds them.
    const auto script = dir.write("keys.py", R"PY(
import sys, os, cbor2
folder = os.path.dirname(sys.argv[1])
c = cbor2.load(open(os.path.join(folder, 'construction.cbor'), 'rb'))
e = cbor2.load(open(os.path.join(folder, 'economy.cbor'), 'rb'))
print(' '.join(c.keys()))
print(list(c['plans']), list(c['placements']), list(c['costs']), list(c['exits']), list(c['unplaced']),
      list(c['machines']), c['hidden'])
print(' '.join(c['spheres'][0].keys()), [s['phases'] for s in c['spheres']], c['upgrades'][0]['made'])
print(list(c['ways']), list(c['ways']['hall_ways']), c['ways']['leaving'], c['exits']['mine.dat'])
print(' '.join(c['machines'][7].keys()), c['machines'][7]['jitter'], c['machines'][2]['costs'])
print(' '.join(e.keys()))
print(' '.join(e['sites'][0].keys()))
print(list(e['ore']), list(e['steps']), list(e['power']), list(e['rounds']), list(e['unit_rates']))
print(e['rounds'][4], e['sites'][0]['mine'], e['sites'][0]['repair'][1], e['sites'][1]['repair'][1], e['jitter'])
)PY");
    // Integer keys are sorted by value, not by their encoded bytes: power is filled as 3, -1, 0
    // and expected as [-1, 0, 3], though -1 encodes as 0x20 and 0 as 0x00. A None beside a key, as
    // for the exits of mine.dat, is an entry stored as missing, which must not be dropped.
    EXPECT_EQ(test::run_python(script, dir.path() / "construction.cbor"),
              "schemes plans placements spheres upgrades lodes costs ways exits unplaced machines hidden\n"
              "['hq.dat', 'lab.dat'] [2, 7] [2147483652, 2147483664, 2147484672] ['hq.dat', 'mine.dat'] [7, 8] "
              "[2, 7] [3, 5, 9]\n"
              "target centre radius phases phase phase_ms effects [0, 2, 1] None\n"
              "['hall_ways', 'leaving'] ['hq.dat', 'lab.dat'] {3: 4500.0, 5: None} None\n"
              "controller costs current queue clock_ms code sphere jitter {'a': 4660, 'b': 65244} []\n"
              "ore sites steps power rounds unit_rates step_rand jitter takt_rand\n"
              "target type_word power_out use_power use_ore off_board on_board efficiency level battery "
              "battery_node usage next_power_ms last_power_ms mine digging repair repairing next_takt_ms "
              "last_takt_ms takt_due takt_dt\n"
              "[4, 10, 12] [-2, 1] [-1, 0, 3] [2, 4] [1073741825, 1073741840]\n"
              "{'leg': 'ToStorage', 'mine': 12, 'storage': 10} {'to_mine': 1500.0, 'total': 25.0} None 6 "
              "{'a': 42405, 'b': 258}\n");
}

// The named writers of a building's pieces and of a carrier's round write what the records do.
TEST(BuildingWriters, WriteWhatTheRecordsWrite) {
    // Runs one writer on an Encoder of its own, so the result holds that writer's bytes with
    // nothing before them.
    const auto by = [](auto writer, const auto& value) {
        Encoder e;
        EXPECT_TRUE(writer(e, value));
        return Bytes8(e.bytes().begin(), e.bytes().end());
    };
    Building building;
    building.target = 4;
    // One door and one fitted entry are needed, as the checks below take element 0 of both lists.
    building.doors = {Door{{}, {2, 3}, kOpening, 120.5, true}};
    building.fitted = {Fitted{{FittedDevice{{}, 5}}, 2}};
    EXPECT_EQ(by(write_building_record, building), written(building));
    EXPECT_EQ(by(write_door, building.doors[0]), written(building.doors[0]));
    EXPECT_EQ(by(write_fitted, building.fitted[0]), written(building.fitted[0]));
    // The initializer gives mine, storage, leg, but the map is written leg, mine, storage. The
    // bytes spelled out below hold that order even if the record and the named writer were to
    // change together.
    const OreRound round{12, 10, CarrierLeg::Unloading};
    EXPECT_EQ(by(write_carrier_round, round), Bytes8(CborBytes().map(3).text("leg").text("Unloading").text("mine").uint(12)
                                                          .text("storage").uint(10)));
    // This writer puts out a key and its value with no map head, a piece that belongs inside a map
    // already opened. The zone and controller writers below do the same, with null after the key
    // for an empty value.
    EXPECT_EQ(by(write_door_phase, DoorPhase::Closing), Bytes8(CborBytes().text("phase").text("Closing")));
    // A variant without data is a bare text, one with data a map of one key.
    EXPECT_EQ(by(write_child, PodOccupant{pod_occupant::Hero{}}), Bytes8(CborBytes().text("Hero")));
    EXPECT_EQ(by(write_child, PodOccupant{pod_occupant::Robot{9}}), Bytes8(CborBytes().map(1).text("Robot").uint(9)));
    EXPECT_EQ(by(write_building_zone, std::optional<BuildingZone>{}), Bytes8(CborBytes().text("zone").null()));
    EXPECT_EQ(by(write_building_controller, std::shared_ptr<const formats::Controller>{}),
              Bytes8(CborBytes().text("controller").null()));
    const Bytes8 bytes = written(building);
    Decoder d(bytes);
    const auto back = read_building_record(d);
    ASSERT_TRUE(back);
    EXPECT_EQ(dump_difference(building, *back), "");
}

}  // namespace
}  // namespace halvore::world::save
