// The whole world saved and loaded: the synthetic mission stepped, saved to a slot and loaded back
// into a world built afresh has the same digest over every field the save holds; the Play record's
// keys as an independent reader sees them; a save damaged one byte at a time is refused, never
// half loaded; a world whose ids point outside its lists is refused; quick save and load.
#include <algorithm>
#include <bit>
#include <optional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/save/loaded_play.hpp"
#include "tests/world/save/save_peer.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/play/play_solids.hpp"
#include "world/save/body.hpp"
#include "world/save/play_record.hpp"
#include "world/save/slots.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world::save {
namespace {

const std::array<std::uint8_t, 32> kInstall{1, 2, 3};

class PlaySaveTest : public test_game::SyntheticMission {
protected:
    static void SetUpTestSuite() {
        SyntheticMission::SetUpTestSuite();
        fresh_ = new Play(build());
    }
    static void TearDownTestSuite() {
        delete fresh_;
        fresh_ = nullptr;
        SyntheticMission::TearDownTestSuite();
    }
    static Play build() { return build_play(); }
    // The world at step `steps`, with a few of the saved fields set as play would set them.
    static Play stepped(int steps) {
        Play play = build();
        std::vector<sim::Event> list;
        for (int s = 0; s < steps; ++s) play_step_into(play, kStepMs, {}, list);
        play.god = true;
        play.selector.chosen = {1, 0};
        play.voice_pick.last = 2;
        play.commander.units = {0};
        play.commander.pending = pending::Route{0};
        play.fallen = Eye{};
        play.sun_told = true;
        play.outer = OuterCamera{0, 1, {0.4f, 0.15f, 2.5f}, {}, true, 5.0};
        play.shield_flashes = {{1, 4}, {0, 2}};
        play.exploding = {{0, 100.0}};
        play.pending_events = {sim::event::Killed{0}};
        return play;
    }
    static MissionBuilder builder() {
        return [](const Head&) -> platform::Result<Play> { return *fresh_; };
    }
    static SaveInput input() { return {std::string(test::kSyntheticMission), std::nullopt, "at step", 1, kInstall}; }

    test::TempDir slots_;
    static inline Play* fresh_ = nullptr;
};

// The saved fields whose digests differ, by name; the fields still taken from the mission are
// left out.
std::string differing_saved_fields(const Play& a, const Play& b) {
    constexpr auto names = FieldsOf<Play>::names;
    const auto x = play_field_digests(a);
    const auto y = play_field_digests(b);
    std::string out;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        const std::size_t at = x[i].first;
        if (at < names.size() && !is_later_play_field(names[at]) && x[i].second != y[i].second) out += std::string(names[at]) + " ";
    }
    return out;
}

TEST_F(PlaySaveTest, SavedAtAStepAndLoadedBackHoldsTheSameWorld) {
    Play saved = stepped(120);
    const auto slot = slots_.path() / "slot1.sav";
    ASSERT_TRUE(save_play(slot, input(), saved, {{Sender::System, "hello"}}));
    std::string fault;
    auto loaded = load_play(slot, kInstall, builder(), &fault);
    ASSERT_TRUE(loaded) << save_error_text(loaded.error()) << " " << fault;
    ASSERT_EQ(loaded->messages.size(), 1u);
    EXPECT_EQ(loaded->messages[0].second, "hello");

    halvore::test::as_loaded(saved);
    EXPECT_EQ(differing_saved_fields(saved, loaded->play), "");
    EXPECT_EQ(digest_saved_play(saved), digest_saved_play(loaded->play));
    EXPECT_NE(digest_saved_play(saved), digest_saved_play(*fresh_));
    EXPECT_EQ(loaded->play.ground.standing.size(), saved.ground.standing.size());
    EXPECT_EQ(loaded->play.ground.cuts.size(), saved.ground.cuts.size());

    // Saved again, the loaded world writes the same body.
    const auto first = write_save_body(saved, {});
    const auto second = write_save_body(loaded->play, {});
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_TRUE(*first == *second);
}

TEST_F(PlaySaveTest, TheIndependentReaderSeesSeventyFourKeysInOrder) {
    const auto slot = slots_.path() / "slot2.sav";
    ASSERT_TRUE(save_play(slot, input(), stepped(1), {}));
    const auto script = slots_.path() / "keys.py";
    std::ofstream(script) << R"PY(
import io, struct, sys, zlib
import cbor2
data = open(sys.argv[1], 'rb').read()
version, length = struct.unpack_from('<II', data, 8)
body = zlib.decompress(data[16 + length:-32], -15)
stream = io.BytesIO(body)
decoder = cbor2.CBORDecoder(stream)
named = decoder.decode()
play = decoder.decode()
print(len(play))
print(' '.join(play.keys()))
print(play['ground'], play['assembly'], play['materials'], play['statics']['land'], type(play['modes']).__name__)
robot = play['robots'][0][1]
print(len(play['hero']), len(play['hero']['robot']), len(robot), len(robot['walker']), len(robot['rig']),
      list(play['hero'].keys()) == ['robot', 'pilot', 'fire_held', 'lives', 'blasts'], type(play['weights']).__name__)
grounds = decoder.decode()
print(sorted(grounds.keys()), decoder.decode())
)PY";
    std::string expected_keys;
    for (const auto name : FieldsOf<Play>::names) expected_keys += (expected_keys.empty() ? "" : " ") + std::string(name);
    EXPECT_EQ(test::run_python(script, slot),
              "74\n" + expected_keys + "\nNone None None None list\n5 50 50 26 18 True dict\n['cuts', 'standing'] []\n");
}

TEST_F(PlaySaveTest, ASaveDamagedInOneByteIsRefused) {
    const Play saved = stepped(30);
    auto body = write_save_body(saved, {});
    ASSERT_TRUE(body);
    const Head head{std::string(test::kSyntheticMission), std::nullopt, "damaged", 1, std::string(program_text), kInstall};
    auto file = build_save_file(head, *body);
    ASSERT_TRUE(file);
    const auto header = parse_save_header(*file);
    ASSERT_TRUE(header);

    // In the file, every damaged byte of the body or its digest is caught by the digest.
    const std::size_t begin = header->body_offset;
    const std::size_t step = std::max<std::size_t>(1, (file->size() - begin) / 48);
    for (std::size_t at = begin; at < file->size(); at += step) {
        auto damaged = *file;
        damaged[at] ^= 0x5A;
        const auto loaded = load_play_bytes(damaged, kInstall, builder());
        ASSERT_FALSE(loaded) << at;
        EXPECT_EQ(loaded.error(), SaveError{save_error::Damaged{}}) << at;
    }

    // Damaged before the digest was made, the body reads as a whole world that holds together,
    // or not at all: never a crash, never a world with an id outside its lists.
    std::size_t refused = 0;
    const std::size_t body_step = std::max<std::size_t>(1, body->size() / 64);
    for (std::size_t at = 0; at < body->size(); at += body_step) {
        auto damaged = *body;
        damaged[at] ^= 0xA5;
        auto rebuilt = build_save_file(head, damaged);
        ASSERT_TRUE(rebuilt);
        auto loaded = load_play_bytes(*rebuilt, kInstall, builder());
        if (!loaded) {
            ++refused;
            continue;
        }
        // Whatever loads, the world runs on, under the sanitizers.
        EXPECT_EQ(check_loaded_play(loaded->play), std::nullopt) << at;
        std::vector<sim::Event> list;
        for (int s = 0; s < 200; ++s) play_step_into(loaded->play, kStepMs, {}, list);
    }
    EXPECT_GT(refused, 0u);

    // The mission a save names is a name under MISSIONS, never a path to follow.
    for (const char* mission : {"MISSIONS/../../etc", "/abs/MISSIONS/x", "MISSIONS/", "MISSIONS/a//b", "MISSIONS/c:x",
                                "MISSIONS/a\\..\\b", "LAND/x"}) {
        Head elsewhere = head;
        elsewhere.mission = mission;
        bool built = false;
        const MissionBuilder counting = [&](const Head&) -> platform::Result<Play> {
            built = true;
            return *fresh_;
        };
        const auto loaded = load_play_bytes(*build_save_file(elsewhere, *body), kInstall, counting);
        ASSERT_FALSE(loaded) << mission;
        EXPECT_EQ(loaded.error(), SaveError{save_error::Damaged{}}) << mission;
        EXPECT_FALSE(built) << mission;
    }
}

TEST_F(PlaySaveTest, AWorldWhoseIdsPointOutsideItsListsIsRefused) {
    const auto refused = [&](auto damage) {
        Play play = stepped(1);
        damage(play);
        auto body = write_save_body(play, {});
        EXPECT_TRUE(body);
        std::string fault;
        const auto loaded = restore_saved_play(*body, *fresh_, &fault);
        EXPECT_FALSE(loaded);
        return loaded ? std::string("loaded") : fault;
    };
    // The hero's id is the one after the units.
    const std::uint64_t beyond = fresh_->units.size() + 1;
    EXPECT_EQ(refused([&](Play& p) { p.selected = {beyond}; }),
              "the saved world does not hold together: a selected building " + std::to_string(beyond) +
                  " is beyond the world's " + std::to_string(beyond) + " objects");
    EXPECT_NE(refused([&](Play& p) { p.modes = {Mode{ModeTag::Driving, beyond}}; }).find("a mode's object"), std::string::npos);
    EXPECT_NE(refused([&](Play& p) { p.deleted.push_back(false); }).find("deleted flags"), std::string::npos);
    EXPECT_NE(refused([&](Play& p) { p.commander.points[beyond] = {}; }).find("a route"), std::string::npos);
    // A machine's own indices: its id, its parts, its rig's channels, its walker's states and feet.
    ASSERT_FALSE(fresh_->robots.empty());
    const auto machine = [&](auto damage) { return refused([&](Play& p) { damage(p.robots.front().second); }); };
    EXPECT_NE(refused([&](Play& p) { p.robots.front().first = beyond; }).find("a machine " + std::to_string(beyond)),
              std::string::npos);
    EXPECT_NE(machine([&](Robot& r) { r.chassis_part = r.parts.size(); }).find("its chassis or turret"), std::string::npos);
    EXPECT_NE(machine([&](Robot& r) { r.parts.front().host = 1000; }).find("hangs on a part"), std::string::npos);
    EXPECT_NE(machine([&](Robot& r) { r.rig.yaw = r.rig.channels.size(); }).find("turret channel"), std::string::npos);
    EXPECT_NE(machine([&](Robot& r) { r.walker.machine.current = r.walker.controller.states.size(); })
                  .find("walker's state"),
              std::string::npos);
    EXPECT_NE(machine([&](Robot& r) { r.walker.landed = {r.walker.planted.size()}; }).find("a landed foot"),
              std::string::npos);
    EXPECT_NE(machine([&](Robot& r) { r.fire_target = beyond; }).find("an object it names"), std::string::npos);
    EXPECT_NE(refused([&](Play& p) { p.hero.lives.emplace_back(); }).find("the hero's lives"), std::string::npos);
    EXPECT_NE(refused([&](Play& p) { p.driving = Driving{beyond, {}, false, false}; }).find("the driven robot"),
              std::string::npos);
    EXPECT_NE(refused([&](Play& p) { p.weights[beyond] = {}; }).find("a weighed object"), std::string::npos);
}

// Saves re-sealed by hand with a valid checksum: a list far longer than any mission holds, a value
// the world cannot run on, a part that names nothing, a mission's progress left out, and the body
// of another mission under this one's head. Each is refused as damaged, and the line says what.
TEST_F(PlaySaveTest, ACraftedSaveIsRefusedWithWhatIsWrong) {
    const auto refused = [&](const Play& play) {
        auto body = write_save_body(play, {});
        EXPECT_TRUE(body);
        const Head head{std::string(test::kSyntheticMission), std::nullopt, "crafted", 1, std::string(program_text),
                        kInstall};
        std::string fault;
        const auto loaded = load_play_bytes(*build_save_file(head, *body), kInstall, builder(), &fault);
        EXPECT_FALSE(loaded);
        if (loaded) return std::string("loaded");
        EXPECT_EQ(loaded.error(), SaveError{save_error::Damaged{}}) << fault;
        return fault;
    };
    const std::string why = "the saved world does not hold together: ";

    Play long_list = stepped(1);
    long_list.mindless.assign(1000000, 0);
    EXPECT_EQ(refused(long_list), why + "the saved mindless holds 1000000 entries, beyond the 65536 a saved list may hold");

    ASSERT_FALSE(fresh_->robots.empty());
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Play not_finite = stepped(1);
        not_finite.robots.front().second.walker.body.position.y = bad;
        const std::string fault = refused(not_finite);
        EXPECT_EQ(fault.rfind(why + "the saved robots[0][1].walker.body.position[1] is ", 0), 0u) << fault;
    }
    Play lives = stepped(1);
    ASSERT_FALSE(lives.hero.lives.empty());
    ASSERT_TRUE(lives.hero.lives.front() && !lives.hero.lives.front()->nodes.empty());
    lives.hero.lives.front()->nodes.front().life = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(refused(lives).find("hero.lives[0].nodes[0].life is not a number"), std::string::npos);
    // With faults in several fields, the one named is in the first of them in the record's order.
    Play several = stepped(1);
    several.robots.front().second.walker.body.position.y = std::numeric_limits<float>::quiet_NaN();
    several.mindless.assign(1000000, 0);
    EXPECT_EQ(refused(several).rfind(why + "the saved robots[0][1].walker.body.position[1] is not a number", 0), 0u);
    several.hero.lives = lives.hero.lives;
    EXPECT_NE(refused(several).find("hero.lives[0].nodes[0].life is not a number"), std::string::npos);

    Play renamed = stepped(1);
    auto& part = renamed.robots.front().second.parts.front();
    part.record.front() = part.record.front() == 'w' ? 'v' : 'w';
    EXPECT_NE(refused(renamed).find("has a part " + part.record + " that is no object of the install's"),
              std::string::npos);

    Play other = stepped(1);
    other.commander.paths.front() += "X";
    EXPECT_EQ(refused(other), why + "object 0 is not the mission's: the save is another mission's world");
    Play fewer = stepped(1);
    fewer.units.pop_back();
    EXPECT_NE(refused(fewer).find("objects, fewer than the mission's"), std::string::npos);
}

std::vector<std::uint32_t> face_bits(const sim::Solid& solid) {
    std::vector<std::uint32_t> bits;
    for (const sim::SolidFace& f : solid.faces) {
        for (const glm::vec3& v : {f.a, f.b, f.c, f.normal})
            for (int k = 0; k < 3; ++k) bits.push_back(std::bit_cast<std::uint32_t>(v[k]));
        bits.push_back(f.surface.value_or(0xFF));
        bits.push_back(f.batch_flags);
    }
    return bits;
}

// A solid keeps its faces in the save only where its object's parts do not give them: as the
// mission built it (Placed), from the parts alone (Machine), or changed since (Held); one past
// the targets is Held. Loaded back, every solid has its faces bit for bit.
TEST_F(PlaySaveTest, StandingSolidsKeepOnlyTheFacesTheirPartsDoNotGive) {
    Play play = build();
    const std::size_t targets = play.battle.combat.targets.size();
    ASSERT_EQ(play.ground.standing.size(), targets);
    for (const Standing& s : standing_faces(play, play.ground.standing)) {
        EXPECT_EQ(s.faces, PlacementKind::Placed);
        EXPECT_TRUE(s.solid.faces.empty());
    }
    // An object whose faces from its parts alone are not those with its materials.
    std::optional<std::size_t> machine;
    for (std::size_t id = 0; id < targets && !machine; ++id) {
        const sim::Target& t = play.battle.combat.targets[id];
        const sim::Solid bare = solid_from_parts(t.parts, t.centre, t.radius, false);
        if (!bare.faces.empty() && face_bits(bare) != face_bits(play.ground.standing[id])) machine = id;
    }
    ASSERT_TRUE(machine);
    const std::size_t held = *machine == 0 ? 1 : 0;
    ASSERT_FALSE(play.ground.standing[held].faces.empty());
    {
        const sim::Target& t = play.battle.combat.targets[*machine];
        play.ground.standing[*machine].faces = solid_from_parts(t.parts, t.centre, t.radius, false).faces;
    }
    play.ground.standing[held].faces.front().a.x += 0.5f;

    std::vector<sim::Solid> with_extra = play.ground.standing;
    with_extra.push_back(play.ground.standing[held]);
    const std::vector<Standing> kinds = standing_faces(play, with_extra);
    ASSERT_EQ(kinds.size(), targets + 1);
    for (std::size_t id = 0; id < kinds.size(); ++id) {
        SCOPED_TRACE(id);
        const bool keeps = id == held || id == targets;
        EXPECT_EQ(kinds[id].faces, keeps ? PlacementKind::Held : id == *machine ? PlacementKind::Machine : PlacementKind::Placed);
        EXPECT_EQ(face_bits(kinds[id].solid), keeps ? face_bits(with_extra[id]) : std::vector<std::uint32_t>{});
        EXPECT_EQ(kinds[id].solid.nodes.size(), with_extra[id].nodes.size());
    }

    const auto body = write_save_body(play, {});
    ASSERT_TRUE(body) << body.error().message();
    std::string fault;
    const auto loaded = restore_saved_play(*body, *fresh_, &fault);
    ASSERT_TRUE(loaded) << save_error_text(loaded.error()) << " " << fault;
    ASSERT_EQ(loaded->play.ground.standing.size(), targets);
    for (std::size_t id = 0; id < targets; ++id)
        EXPECT_EQ(face_bits(loaded->play.ground.standing[id]), face_bits(play.ground.standing[id])) << id;

    // A solid past the targets whose faces were left out names no object: the save is refused.
    play.ground.standing.push_back(play.ground.standing[held]);
    auto extra = write_save_body(play, {});
    ASSERT_TRUE(extra) << extra.error().message();
    const std::vector<std::uint8_t> held_text{0x64, 'H', 'e', 'l', 'd'}, placed_text{0x66, 'P', 'l', 'a', 'c', 'e', 'd'};
    const auto last = std::find_end(extra->begin(), extra->end(), held_text.begin(), held_text.end());
    ASSERT_NE(last, extra->end());
    const auto at = extra->erase(last, last + static_cast<std::ptrdiff_t>(held_text.size()));
    extra->insert(at, placed_text.begin(), placed_text.end());
    const auto refused = restore_saved_play(*extra, *fresh_, &fault);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), SaveError{save_error::Damaged{}});
    EXPECT_EQ(fault, "the saved world does not hold together: a standing solid's faces name no object");
}

TEST_F(PlaySaveTest, QuickSaveAndLoad) {
    const Play play = stepped(1);
    // The buffers are kept from save to save, as the play session keeps them.
    SaveBuffers buffers;
    SlotSave where{slots_.path() / "SAVE", std::string(test::kSyntheticMission), std::nullopt, kInstall, 1, nullptr,
                   &buffers};
    EXPECT_FALSE(quick_load_wanted(where.save_folder, &play));
    EXPECT_EQ(quick_save(where, &play, {}, {}), "Game saved...");
    EXPECT_TRUE(quick_load_wanted(where.save_folder, &play));
    const GameText texts = [](std::uint32_t n) -> std::optional<std::string> {
        if (n == quick_save_done_text) return "Saved.";
        return std::nullopt;
    };
    EXPECT_EQ(quick_save(where, &play, {}, texts), "Saved.");
    auto loaded = load_slot(where.save_folder, quick_save_slot, kInstall, builder());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(peek_save_head(*where.save_folder / "slot7.sav")->name, "Quick Save");

    // Slots 1 to 6 from the menu; the list names them and leaves out slot 7.
    ASSERT_TRUE(save_to_slot(where, 2, &play, {}, "third"));
    std::ofstream(*where.save_folder / "slot5.sav") << "SLOT damaged";
    EXPECT_EQ(list_slot_names(where.save_folder), (std::array<std::string, 6>{"", "", "third", "", "", ""}));

    // Refusals: a training mission, a decided mission, no folder.
    Play training = play;
    training.training = true;
    EXPECT_EQ(quick_save(where, &training, {}, {}), std::nullopt);
    EXPECT_FALSE(quick_load_wanted(where.save_folder, &training));
    const SlotSave nowhere{};
    EXPECT_EQ(quick_save(nowhere, &play, {}, {}), "The game was not saved: the system names no folder to keep it in");
    EXPECT_EQ(load_slot(std::nullopt, 0, kInstall, builder()).error(),
              SaveError{save_error::Unread{"the system names no folder to keep it in"}});
    EXPECT_FALSE(save_to_slot(where, 0, nullptr, {}, "x"));

    // A save that fails leaves the slot's old file and says so.
    platform::AtomicWriteSeam seam;
    seam.before_rename = [](const std::filesystem::path& temporary) { std::filesystem::remove(temporary); };
    SlotSave failing = where;
    failing.seam = &seam;
    const auto message = quick_save(failing, &play, {}, {});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->rfind("The game was not saved: ", 0), 0u) << *message;
    EXPECT_EQ(peek_save_head(*where.save_folder / "slot7.sav")->name, "Quick Save");

    // Into the kept buffers, after that failure too, a larger world and a smaller one are written
    // as a save with buffers of its own writes them.
    for (const int steps : {40, 1}) {
        const Play world = stepped(steps);
        ASSERT_TRUE(save_to_slot(where, 0, &world, {}, "kept"));
        SlotSave own = where;
        own.buffers = nullptr;
        ASSERT_TRUE(save_to_slot(own, 1, &world, {}, "kept"));
        EXPECT_EQ(test::read_file_bytes(*where.save_folder / "slot1.sav"),
                  test::read_file_bytes(*where.save_folder / "slot2.sav"))
            << steps;
    }
}

// A body read with its largest fields beside the rest gives what a read in file order gives: the
// same world, or the same error at the same offset, wherever the body is damaged or cut short.
TEST_F(PlaySaveTest, ABodyReadsAsInFileOrderWhereverItIsDamaged) {
    const Play saved = stepped(30);
    const auto body = write_save_body(saved, {});
    ASSERT_TRUE(body);
    ItemReader items(*body);
    ASSERT_TRUE(items.next<Named>());
    const std::vector<std::uint8_t> play_item(items.rest().begin(), items.rest().end());
    std::vector<MeshHandle> meshes;
    for (auto& [key, mesh] : collect_meshes(saved.assembly)) meshes.push_back(mesh);
    std::vector<SharedTemplate> effects;
    for (auto& [name, effect] : collect_effect_templates(saved.fx)) effects.push_back(effect);
    const auto read = [&](Bytes bytes, bool alongside) {
        set_save_meshes(meshes);
        set_save_mission(*fresh_);
        std::string out;
        {
            const auto guard = install_save_tables(meshes, effects);
            Decoder d(bytes);
            if (alongside) {
                const auto play = read_play(d);
                out = play ? "read to " + std::to_string(d.offset()) + " " + std::to_string(digest_saved_play(*play))
                           : play.error().printed();
            } else {
                Play play;
                play.modes.clear();
                const auto s = Codec<Play>::read(d, play);
                out = s ? "read to " + std::to_string(d.offset()) + " " + std::to_string(digest_saved_play(play))
                        : s.error().printed();
            }
        }
        clear_save_context();
        return out;
    };
    const std::string whole = read(play_item, true);
    EXPECT_EQ(whole.rfind("read to ", 0), 0u) << whole;
    EXPECT_EQ(whole, read(play_item, false));
    const std::size_t step = play_item.size() / 24;
    for (std::size_t at = step / 2; at < play_item.size(); at += step) {
        auto damaged = play_item;
        damaged[at] ^= 0xA5;
        EXPECT_EQ(read(damaged, true), read(damaged, false)) << at;
        const Bytes cut(play_item.data(), at);
        EXPECT_EQ(read(cut, true), read(cut, false)) << at;
    }
}

// Play written with its largest fields on threads beside the rest gives the bytes one encoder
// writes in order, and refuses to nest at the same depth: the deepest budget that fails in order
// fails so too, the least that writes writes the same bytes.
TEST_F(PlaySaveTest, PlayWritesAsInOrderWithItsLargestFieldsBesideTheRest) {
    const Play saved = stepped(30);
    ASSERT_GE(saved.robots.size(), 2u);
    ASSERT_FALSE(saved.battle.explosions.empty());
    std::vector<MeshHandle> meshes;
    for (auto& [key, mesh] : collect_meshes(saved.assembly)) meshes.push_back(mesh);
    std::vector<SharedTemplate> effects;
    for (auto& [name, effect] : collect_effect_templates(saved.fx)) effects.push_back(effect);
    // The bytes, or none when the write fails.
    const auto write = [&](std::uint32_t depth, bool beside) -> std::optional<std::vector<std::uint8_t>> {
        set_save_meshes(meshes);
        std::vector<std::uint8_t> out;
        EncodeStatus s;
        {
            const auto guard = install_save_tables(meshes, effects);
            Encoder e(out, Encoder::Overwrite{}, depth);
            s = beside ? write_play(e, saved) : Codec<Play>::write(e, saved);
            out.resize(e.written().size());
        }
        clear_save_context();
        if (!s) return std::nullopt;
        return out;
    };
    const auto whole = write(depth_budget, true);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole == write(depth_budget, false));
    // The least depth the write in order takes.
    std::uint32_t fails = 0, writes = depth_budget;
    while (writes - fails > 1) {
        const std::uint32_t mid = (fails + writes) / 2;
        (write(mid, false) ? writes : fails) = mid;
    }
    ASSERT_GE(fails, 3u);
    EXPECT_FALSE(write(fails, true));
    EXPECT_TRUE(write(writes, true) == whole);
}

}  // namespace
}  // namespace halvore::world::save
