// The saved-game target: the first byte picks the reader, the rest is its input: the container
// (prefix, Head, digest, inflate), one record of every value form, the game-data records kept whole
// in saves, the world's commander, command camera, shot acts and ground solids, a machine's
// walker, rig, guns, gun parts, motion plan, power, heft, behaviour, radar, controls and lives, the
// script and planner state, the battle with its combat, the bases' buildings, places, factories,
// design stores, research and building effects, the construction and the economy, the running
// effects, or a CBOR sequence of Heads.
// Whatever reads must write again, and what that writes must read back to the same bytes.
#include <cstdlib>

#include "tests/world/save/fx_samples.hpp"
#include "tests/world/save/save_samples.hpp"
#include "tools/fuzz/readers.hpp"
#include "world/save/bases.hpp"
#include "world/save/construction.hpp"
#include "world/save/economy.hpp"
#include "world/save/clans.hpp"
#include "world/save/combat.hpp"
#include "world/save/container.hpp"
#include "world/save/body.hpp"
#include "world/save/controller.hpp"
#include "world/save/effects.hpp"
#include "world/save/gun.hpp"
#include "world/save/hallway.hpp"
#include "world/save/points.hpp"
#include "world/save/progression.hpp"
#include "world/save/research.hpp"
#include "world/save/resources.hpp"
#include "world/save/script.hpp"
#include "world/save/robot.hpp"
#include "world/save/world_records.hpp"

namespace halvore::fuzz {
namespace {

namespace save = halvore::world::save;

// Picks a saved-game reader by the first input byte and gives it the rest. Forms that go through
// round_trip are decoded, written, decoded and written again, and the process aborts when its own
// output cannot be read back or comes out different. seed does the reverse for starting inputs,
// putting a selector byte before an encoded value. The selectors and the types in save_seeds must
// therefore match the cases of read_save. Cases 22 and 25 also need a mission in the save context,
// which they set when none is there and which stays for later inputs.
template <class T>
bool round_trip(save::Bytes bytes) {
    auto value = save::decode_item<T>(bytes);
    if (!value) {
        (void)value.error().printed();
        return false;
    }
    // From here on the writer's bytes are under test, no longer the input's.
    save::Encoder first;
    if (!save::write_value(first, *value)) return true;  // nesting the writer refuses, never written
    auto again = save::decode_item<T>(first.bytes());
    // A damaged input may be refused, but bytes the writer has just made may not. The abort turns
    // that into a crash, which the fuzzer can record as a finding.
    if (!again) std::abort();
    save::Encoder second;
    // Compares the first and second encodings, not the input, so an input that spells a value
    // differently from the writer is no finding by itself.
    if (!save::write_value(second, *again) || second.bytes() != first.bytes()) std::abort();
    return true;
}

template <class T>
std::vector<std::uint8_t> seed(std::uint8_t selector, const T& value) {
    save::Encoder e;
    // A sample that the writer refuses stops the run at once instead of yielding a truncated seed.
    if (!save::write_value(e, value)) std::abort();
    // The selector goes first because read_save strips one byte before it decodes.
    std::vector<std::uint8_t> bytes{selector};
    bytes.insert(bytes.end(), e.bytes().begin(), e.bytes().end());
    return bytes;
}

save::Head sample_head() {
    // Filled with fixed values, so the seeds built from it are the same in each run.
    save::Head head;
    head.mission = "m01";
    head.level = 2;
    head.name = "first";
    head.made = 1700000000;
    head.program = std::string(save::program_text);
    head.install.fill(7);
    return head;
}

}  // namespace

bool read_save(Input input) {
    // The selector needs one byte. An input of exactly one byte passes, and its reader then gets
    // an empty span.
    if (input.empty()) return false;
    const save::Bytes bytes(input.data() + 1, input.size() - 1);
    namespace f = halvore::formats;
    // The remainder gives every byte value a reader: 27 lands on case 0 again, 28 on case 1, and
    // 255 on case 12. Adding a case means raising the divisor too, or the new case is never
    // reached.
    switch (input[0] % 27) {
        // The container is only loaded here; it does not go through round_trip.
        case 0: return save::load_save_bytes(bytes).has_value();
        case 1: return round_trip<save::sample::Sample>(bytes);
        case 2: return round_trip<save::sample::Expr>(bytes);
        case 3: return round_trip<std::vector<save::sample::Command>>(bytes);
        case 5: return round_trip<f::Controller>(bytes);
        case 6: return round_trip<f::CompiledScript>(bytes);
        case 7: return round_trip<std::map<std::string, std::shared_ptr<const f::HallWay>>>(bytes);
        case 8: return round_trip<std::optional<std::pair<f::ControlPoint, f::ControlPoint>>>(bytes);
        case 9: return round_trip<std::vector<std::vector<std::optional<f::Explosion>>>>(bytes);
        case 10: return round_trip<std::vector<std::pair<std::uint64_t, f::Pose>>>(bytes);
        case 11: return round_trip<std::vector<f::Clan>>(bytes);
        case 12: return round_trip<std::vector<std::pair<f::Action, double>>>(bytes);
        case 13: return round_trip<std::pair<f::ResearchTable, std::vector<f::BuildScheme>>>(bytes);
        case 14: return round_trip<halvore::world::Commander>(bytes);
        case 15: return round_trip<std::pair<halvore::world::CommandCamera, std::vector<halvore::world::ShotAct>>>(bytes);
        case 16: return round_trip<save::Grounds>(bytes);
        case 17: return round_trip<halvore::sim::Walker>(bytes);
        case 18: return round_trip<std::tuple<halvore::sim::Rig, std::vector<halvore::sim::Gun>,
                                              std::vector<std::optional<halvore::world::GunPart>>>>(bytes);
        case 19: return round_trip<std::tuple<halvore::sim::Wizard, halvore::sim::Trail, std::vector<halvore::sim::Item>>>(bytes);
        case 20: return round_trip<std::tuple<std::optional<halvore::world::Power>, halvore::world::Heft,
                                              halvore::sim::Behaviour, halvore::sim::Radar>>(bytes);
        case 21: return round_trip<std::tuple<halvore::sim::MachineControls, std::vector<std::optional<halvore::sim::Life>>,
                                              std::optional<halvore::sim::Order>, halvore::world::Stride>>(bytes);
        case 22: {
            // The progression's mission pieces come from the mission the context holds.
            if (!save::save_mission()) {
                halvore::world::Play play;
                play.progression = halvore::world::Progression{};
                save::set_save_mission(std::move(play));
            }
            return round_trip<halvore::world::Progression>(bytes);
        }
        case 23: return round_trip<halvore::world::Battle>(bytes);
        case 24: return round_trip<std::tuple<std::vector<halvore::world::Building>, std::vector<halvore::world::Places>,
                                              std::vector<halvore::world::Factory>, halvore::world::DesignStore,
                                              halvore::world::Research, std::vector<halvore::world::BuildingEffects>>>(bytes);
        case 26: return round_trip<std::pair<halvore::world::Construction, halvore::world::Economy>>(bytes);
        case 25: {
            // The effects read their library from a mission and their templates from the table;
            // what reads must pass the loaded world's check without a fault, whatever it says.
            if (!save::save_mission()) save::set_save_mission(halvore::world::Play{});
            // Static, so the template is built once and the same one is installed for each later
            // input of this case.
            static const auto sparks = save::sample::sparks_template();
            // The result is named so that it lives until the case ends, through the decode, the
            // check and the round trip.
            const auto tables = save::install_save_tables({}, {sparks});
            auto fx = save::decode_item<halvore::world::Fx>(bytes);
            if (fx) (void)save::check_effects(*fx, 4);
            // round_trip decodes the bytes afresh, so the value that went through check_effects is
            // not the one written. It runs only when the first decode succeeded.
            return fx && round_trip<halvore::world::Fx>(bytes);
        }
        // Only remainder 4 gets here, as the other values from 0 to 26 have their own case. It is
        // the sequence of Heads.
        default: {
            save::ItemReader items(bytes);
            // True once one Head has been read, so a good Head followed by damage still counts as
            // a record. The loop ends at the first item that fails or when no bytes are left.
            bool any = false;
            while (!items.rest().empty() && items.next<save::Head>()) any = true;
            return any;
        }
    }
}

Seeds save_seeds() {
    Seeds seeds;
    // seed is used here just for its encoding; the selector it adds is cut off again on the next
    // line, as the file's body must hold the record alone.
    const auto body = seed(0, save::sample::full_sample());
    if (auto file = save::build_save_file(sample_head(), save::Bytes(body.data() + 1, body.size() - 1))) {
        // The selector for case 0 goes before the finished file, outside everything the container
        // covers. If the file cannot be built, this seed is left out and the others are still
        // made.
        file->insert(file->begin(), 0);
        seeds.push_back(std::move(*file));
    }
    seeds.push_back(seed(1, save::sample::full_sample()));
    seeds.push_back(seed(2, save::sample::Expr(save::sample::minus(save::sample::Var{"speed"}))));
    seeds.push_back(seed(3, save::sample::full_sample().commands));
    // Selector 4 has no case of its own and falls to the default, which reads this as a sequence
    // of one Head.
    seeds.push_back(seed(4, sample_head()));
    halvore::sim::Walker walker;
    // The lists and optionals set below get contents so that their elements appear in the encoded
    // bytes; a default Walker would give mutation little to work on.
    walker.strides = {{}};
    // One empty and one filled entry, so both forms of the optional are in the seed.
    walker.footholds = {std::nullopt, halvore::sim::Hit{}};
    walker.planting = {{true, false}};
    walker.placed = {{3, {}}};
    walker.drive = halvore::sim::MachineDrive{};
    seeds.push_back(seed(17, walker));
    halvore::sim::Rig rig;
    rig.arms = {{}};
    rig.mounts = {{0, 1, std::nullopt}};
    rig.wanted = std::pair{0.5f, 0.25f};
    halvore::sim::Gun gun;
    gun.barrels = {{}};
    gun.target = 2;
    halvore::world::GunPart part;
    part.starts = {{1, std::nullopt}};
    // The tuple has to have the types of case 18 in the same order. The vector of optionals is
    // spelled out because it holds a part beside an empty place.
    seeds.push_back(seed(18, std::tuple{rig, std::vector{gun}, std::vector<std::optional<halvore::world::GunPart>>{part, std::nullopt}}));
    halvore::sim::Wizard wizard;
    wizard.points = {{}, {}};
    wizard.segment = halvore::sim::Segment{};
    halvore::sim::Trail trail;
    trail.places = {{}};
    trail.records = {{}};
    // The parentheses ask for a vector of one default Item.
    seeds.push_back(seed(19, std::tuple{wizard, trail, std::vector<halvore::sim::Item>(1)}));
    halvore::world::Power power;
    power.batteries = {{{}, std::pair<std::uint64_t, std::uint64_t>{1, 2}}};
    power.detection = halvore::world::Detection{};
    power.devices = {{}};
    halvore::world::Heft heft;
    heft.nodes = {{}};
    heft.engines = {{}};
    // Power is wrapped in an optional because case 20 decodes it as one; the other three are plain
    // values there.
    seeds.push_back(seed(20, std::tuple{std::optional{power}, heft, halvore::sim::Behaviour{}, halvore::sim::Radar{}}));
    halvore::sim::MachineControls controls;
    controls.active = {{}};
    controls.held = {"SCAN_W"};
    halvore::sim::Life life;
    life.nodes = {{}};
    life.vital = {true};
    // A machine part with a life and one without sit side by side, and the order is present, so
    // the optionals of case 21 are seen both filled and empty.
    seeds.push_back(seed(21, std::tuple{controls, std::vector<std::optional<halvore::sim::Life>>{life, std::nullopt},
                                        std::optional{halvore::sim::Order{}}, halvore::world::Stride{1, 2}}));
    seeds.push_back(seed(22, save::sample::progression()));
    seeds.push_back(seed(23, save::sample::battle()));
    halvore::world::Building building;
    building.doors = {{}};
    building.pod = halvore::world::Pod{};
    // Nested lists with a value of 3 in one inner entry and nothing in the next, so both forms
    // appear at depth.
    building.fitted = {{{{{}, 3}, {{}, std::nullopt}}, 1}};
    // Points at a default Controller, so the seed holds a record here and not a null pointer.
    building.controller = std::make_shared<const halvore::formats::Controller>();
    halvore::world::Places places;
    places.places = {{}};
    places.parts = {{0, {{1, 2, 3}}, {}, true, false, 0}};
    halvore::world::Factory factory;
    factory.projects = {{}};
    factory.build = halvore::world::FactoryBuild{};
    halvore::world::Research research;
    research.trees = {std::nullopt, halvore::world::ClanTree{}};
    research.centres = {{}};
    // Relies on the line above having made the element; indexing an empty list would be out of
    // bounds.
    research.centres[0].task = halvore::world::CentreTask{};
    halvore::world::BuildingEffects effects;
    effects.effects = {{"smoke", halvore::world::GunEffect::Node{1}, 1, 2}};
    // The order follows the tuple of case 24: buildings, places, factories, design store,
    // research, building effects. Swapping two of them would make a seed that its reader decodes
    // as the wrong types.
    seeds.push_back(seed(24, std::tuple{std::vector{building}, std::vector{places}, std::vector{factory},
                                        halvore::world::DesignStore{{{}}}, research, std::vector{effects}}));
    {
        const auto sparks = save::sample::sparks_template();
        // The table gets the same template that the sample effects are built with, and it stays in
        // scope while they are encoded. Case 25 installs one from the same function before it
        // decodes.
        const auto tables = save::install_save_tables({}, {sparks});
        seeds.push_back(seed(25, save::sample::fx(sparks)));
    }
    halvore::world::Construction construction;
    construction.schemes = std::vector<halvore::formats::BuildScheme>{{"Institute", {"lab.dat"}}};
    // Assigning through a new key adds the entry, so this map and the ones filled likewise below
    // are not empty in the seed.
    construction.placements[2] = {};
    construction.spheres = {{}};
    construction.spheres[0].effects = {{1, "dust"}};
    construction.upgrades = {{0, 1, 5, 2}};
    construction.costs = {{7, std::nullopt}};
    construction.ways.hall_ways["hq.dat"] = std::make_shared<const halvore::formats::HallWay>();
    construction.ways.leaving[3] = 4.0;
    construction.exits["hq.dat"] = std::vector<glm::vec3>(1);
    construction.unplaced[4].cut = halvore::sim::Cut{};
    construction.machines[5].queue = {1};
    construction.hidden = {6};
    halvore::world::Economy economy;
    economy.ore[1] = {2, 3};
    economy.sites = {{}};
    economy.sites[0].mine = halvore::world::Mine{};
    economy.sites[0].repair = halvore::world::Repair{{}, 2};
    // A key below zero, so the seed also holds a negative integer in a key's place.
    economy.steps[-1] = {};
    economy.power[1] = {};
    economy.rounds[2] = {};
    economy.unit_rates[3] = {};
    // Construction comes first and the economy second, as case 26 decodes them.
    seeds.push_back(seed(26, std::pair{construction, economy}));
    return seeds;
}

}  // namespace halvore::fuzz
