// The running effects in saves: the effects state and its instances with streams, particles,
// bursts, light jitter, generators and sound cues written and read back, the forms the
// independent reader sees, what the readers refuse, the loaded world's check of the effects'
// references, and the synthetic mission saved while effects run, loaded back and going on as the
// unsaved world does.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/effect_fixture.hpp"
#include "tests/support/cbor_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/save/fx_samples.hpp"
#include "tests/world/save/save_peer.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "tests/world/save/loaded_play.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play_digest.hpp"
#include "world/save/body.hpp"
#include "world/save/digest.hpp"
#include "world/save/effects.hpp"
#include "world/save/play_record.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world::save {
namespace {

using halvore::test::as_loaded;
using halvore::test::differing_fields;

using Bytes8 = std::vector<std::uint8_t>;

using test::written;

// The record's map with the keys `skip` left out and the value of `key` replaced by `put`.
template <class T>
Bytes8 fields_but(const T& value, std::initializer_list<std::string_view> skip, std::string_view key = {},
                  const Bytes8& put = {}) {
    test::CborBytes out;
    out.map(FieldsOf<T>::count - skip.size());
    std::apply(
        [&](const auto&... f) {
            const auto one = [&](const auto& field) {
                if (std::find(skip.begin(), skip.end(), field.name) != skip.end()) return;
                out.text(field.name);
                if (field.name == key) return void(out.raw(put));
                Encoder e;
                EXPECT_TRUE(std::remove_cvref_t<decltype(field)>::codec::write(e, value.*(field.member)));
                out.raw(Bytes8(e.bytes().begin(), e.bytes().end()));
            };
            (one(f), ...);
        },
        FieldsOf<T>::list);
    return out.get();
}

template <class T>
std::string read_error(const Bytes8& bytes) {
    auto back = decode_item<T>(bytes);
    return back ? std::string("read") : back.error().printed();
}

class EffectsRecords : public testing::Test {
protected:
    void SetUp() override {
        Play mission;
        mission.fx.templates["sparks"] = effect_;
        set_save_mission(std::move(mission));
    }
    void TearDown() override { clear_save_context(); }
    std::shared_ptr<const formats::EffectTemplate> effect_ = sample::sparks_template();
    SaveTablesGuard tables_ = install_save_tables({}, {effect_});
};

TEST_F(EffectsRecords, RoundTrip) {
    const Fx fx = sample::fx(effect_);
    test::expect_round_trip(fx);
    test::expect_round_trip(fx.instances[0].instance);
    const auto back = decode_item<Fx>(written(fx));
    ASSERT_TRUE(back);
    // The ring keeps its empty slots; the library and the templates are the mission's.
    const auto& ring = back->instances[0].instance.streams[0].ring;
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring[0].state, sim::kParticleDead);
    EXPECT_EQ(ring[1], sample::live_particle());
    EXPECT_EQ(ring[2].state, sim::kParticleDead);
    EXPECT_EQ(back->instances[0].instance.effect, effect_);
    EXPECT_EQ(back->templates.size(), 1u);
    EXPECT_TRUE(back->instances[0].instance.arm);
    EXPECT_EQ(back->stops, fx.stops);
    EXPECT_EQ(digest_record(*back), digest_record(fx));
}

TEST_F(EffectsRecords, TheIndependentReaderSeesTheKeysInOrder) {
    test::TempDir dir;
    const Bytes8 bytes = written(sample::fx(effect_));
    std::ofstream(dir.path() / "fx.cbor", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto script = dir.write("keys.py", R"PY(
import sys, cbor2
fx = cbor2.load(open(sys.argv[1], 'rb'))
print(' '.join(fx.keys()))
print(fx['archive'], fx['templates'], fx['rng'], fx['seed'], fx['next_id'], fx['light_template'], fx['owner_materials'])
owner, full = fx['instances'][0]
print(owner, ' '.join(full.keys()))
print(full['effect'], full['frame'], full['arm'], full['rng'], full['owner_materials'], full['updated'], full['looping'])
stream = full['streams'][0]
print(' '.join(stream.keys()), stream['ring'][0], stream['ring'][2], ' '.join(stream['ring'][1].keys()))
print(full['bursts'], full['light_jitter'][0]['range'])
print(fx['instances'][1][0], fx['instances'][2][0], fx['instances'][1][1]['passed_ms'], fx['instances'][1][1]['updated'])
print(fx['stops'])
)PY");
    EXPECT_EQ(test::run_python(script, dir.path() / "fx.cbor"),
              "archive templates instances rng seed next_id stops light_template owner_materials\n"
              "None None {'lo': 17185, 'hi': 34661} 2271560481 9 LIGHT ['STONE']\n"
              "{'Building': [2, 65539]} effect frame scale start_ms end_ms mode value speed spin life start_point "
              "owner_materials seed arm rng detail_rng jitter light_rng light_jitter drawn deadline_ms passed_ms id on "
              "hidden by_day back_to_own silent heard_t looping sounding streams bursts updated\n"
              "0 {'origin': [4.0, 5.0, 6.0], 'axes': [[2.0, 0.0, 0.0], [0.0, 2.0, 0.0], [0.0, 0.0, 2.0]], "
              "'points': True} Building {'lo': 4660, 'hi': 22136} ['STONE', 'METAL'] [0.5, [4.0, 5.0, 6.0]] [1]\n"
              "emitter last interval ring None None born frame drawn detail high size_high\n"
              "[{'emitter': 3, 'out': [0.5, 0.25]}] 0.5\n"
              "World {'Shield': [1, 2]} None None\n"
              "[{'sound': 'hum.wav', 'position': [4.0, 5.0, 6.0], 'near': 0.0, 'far': 0.0, 'key': [6, 1], "
              "'kind': 'Stop'}]\n");
}

TEST_F(EffectsRecords, Refusals) {
    const Fx fx = sample::fx(effect_);
    const sim::Instance& full = fx.instances[0].instance;
    using I = sim::Instance;
    // Absent optionals read as none; a required key may not be absent.
    const auto bare = decode_item<I>(fields_but(full, {"owner_materials", "passed_ms", "updated"}));
    ASSERT_TRUE(bare) << bare.error().printed();
    EXPECT_FALSE(bare->owner_materials || bare->passed_ms || bare->updated);
    const auto light = decode_item<Fx>(fields_but(fx, {"light_template"}));
    ASSERT_TRUE(light);
    EXPECT_FALSE(light->light_template);
    const auto undefined = decode_item<Fx>(fields_but(fx, {}, "archive", test::CborBytes().undefined()));
    EXPECT_TRUE(undefined);
    const Bytes8 one_member = test::CborBytes().array(1).array(1).text("World");
    const Bytes8 vec2 = test::CborBytes().array(2).f64(1).f64(2);
    const struct {
        std::string what;
        std::string error;
    } cases[] = {
        {"no silent", read_error<I>(fields_but(full, {"silent"}))},
        {"effect past the table", read_error<I>(fields_but(full, {}, "effect", test::CborBytes().uint(1)))},
        {"key of one number", read_error<sim::Cue>(fields_but(fx.stops[0], {}, "key", test::CborBytes().array(1).uint(6)))},
        {"lo of 17 bits", read_error<RandState>(test::CborBytes().map(2).text("lo").uint(65536).text("hi").uint(65535))},
        {"high of two", read_error<SavedParticle>(fields_but(SavedParticle{}, {}, "high", vec2))},
        {"no archive", read_error<Fx>(fields_but(fx, {"archive"}))},
        {"archive given", read_error<Fx>(fields_but(fx, {}, "archive", test::CborBytes().uint(0)))},
        {"an owner alone", read_error<Fx>(fields_but(fx, {}, "instances", one_member))},
    };
    const char* expected[] = {"missing field `silent`",
                              "no effect 1",
                              "invalid length 1, expected a tuple of size 2",
                              "integer `65536`",
                              "invalid length 2, expected an array of length 3",
                              "missing field `archive`",
                              "invalid type: integer `0`, expected unit",
                              "invalid length 1, expected a tuple of size 2"};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NE(cases[i].error.find(expected[i]), std::string::npos) << cases[i].what << ": " << cases[i].error;

    // Without a mission the templates read empty, and the library fails.
    clear_save_context();
    const auto tables = install_save_tables({}, {effect_});
    test::CborBytes first;
    first.map(2).text("templates").null().text("archive").null();
    EXPECT_NE(read_error<Fx>(first).find("the mission has no effects"), std::string::npos) << read_error<Fx>(first);
}

TEST_F(EffectsRecords, TheLoadedEffectsReferencesAreChecked) {
    const Fx fx = sample::fx(effect_);
    EXPECT_EQ(check_effects(fx, 3), std::nullopt);
    const auto broken = [&](auto damage, std::uint64_t objects = 3) {
        Fx f = fx;
        damage(f.instances[0].instance);
        return check_effects(f, objects).value_or("holds");
    };
    EXPECT_EQ(broken([](sim::Instance&) {}, 2), "effect 0: its owner's object is beyond the world's objects");
    EXPECT_EQ(broken([](sim::Instance& in) { in.effect = nullptr; }), "effect 0: it has no template");
    EXPECT_EQ(broken([](sim::Instance& in) { in.streams[0].emitter = 4; }),
              "effect 0: a stream names no stream emitter of its template");
    EXPECT_EQ(broken([](sim::Instance& in) { in.streams[0].emitter = 3; }),
              "effect 0: a stream names no stream emitter of its template");
    EXPECT_EQ(broken([](sim::Instance& in) { in.streams[0].ring.resize(5); }),
              "effect 0: a stream holds more particles than its emitter keeps");
    EXPECT_EQ(broken([](sim::Instance& in) { in.bursts[0].emitter = 2; }),
              "effect 0: a burst names no burst emitter of its template");
    EXPECT_EQ(broken([](sim::Instance& in) { in.bursts[0].out.resize(sim::kMaxGenerations + 1); }),
              "effect 0: a burst holds more generations than a burst can");
    EXPECT_EQ(broken([](sim::Instance& in) { in.looping = {0}; }),
              "effect 0: a sound names no sound emitter of its template");
    EXPECT_EQ(broken([](sim::Instance& in) { in.sounding = {9}; }),
              "effect 0: a sound names no sound emitter of its template");
    EXPECT_EQ(broken([](sim::Instance& in) { in.light_jitter.resize(2); }),
              "effect 0: it jitters more lights than its template has");
}

// The synthetic mission with effects of every part running on a building and in the world,
// stepped as the scene steps them each frame.
class EffectsSaveTest : public test_game::SyntheticMission {
protected:
    static std::shared_ptr<const formats::EffectTemplate> busy_template() {
        using namespace test;
        static const auto t = effect_of(FxidFixture{
            .default_mode = 2,
            .duration = 4.0f,
            .flags = sim::kFxJitterWithLight,
            .emitters = {light_emitter().f(120, 0.5f), loop_sound(), once_sound(), stream_emitter(),
                         fountain_emitter(), debris_emitter()}});
        return t;
    }
    static Play with_busy_template(Play play) {
        play.fx.templates["busy"] = busy_template();
        return play;
    }
    static void step(Play& play, int steps) {
        std::vector<sim::Event> list;
        for (int s = 0; s < steps; ++s) {
            play_step_into(play, kStepMs, {}, list);
            for (FxEntry& entry : play.fx.instances) sim::advance_effect_instance(entry.instance, play.hero.robot.time_ms);
        }
    }
};

TEST_F(EffectsSaveTest, SavedWhileEffectsRunItComesBackAndGoesOn) {
    const Play fresh = with_busy_template(build_play());
    Play play = with_busy_template(build_play());
    ASSERT_FALSE(play.units.empty());
    const double now = play.hero.robot.time_ms;
    const sim::Placement here = sim::placement_facing(play.hero.robot.walker.body.position, {1, 0, 0}, 1.0f);
    ASSERT_TRUE(spawn_effect(play.fx, owner::World{}, "busy", here, 1.0f, now, false, 0));
    ASSERT_TRUE(spawn_effect(play.fx, owner::Building{play.units.size() - 1, 1}, "busy", here, 2.0f, now, true, 1));
    ASSERT_TRUE(spawn_effect(play.fx, owner::World{}, "fx_beacon", here, 1.0f, now, false, 0));
    step(play, 140);
    const auto busy = std::find_if(play.fx.instances.begin(), play.fx.instances.end(),
                                   [&](const FxEntry& e) { return e.instance.effect == busy_template(); });
    ASSERT_NE(busy, play.fx.instances.end());
    const sim::Instance& running = busy->instance;
    ASSERT_FALSE(running.streams.empty());
    EXPECT_TRUE(std::any_of(running.streams[0].ring.begin(), running.streams[0].ring.end(),
                            [](const sim::StreamParticle& p) { return p.state != sim::kParticleDead; }));
    ASSERT_FALSE(running.bursts.empty());
    EXPECT_GT(running.bursts[0].out[0], 0.0f);
    EXPECT_FALSE(running.light_jitter.empty());
    EXPECT_FALSE(running.looping.empty());
    EXPECT_TRUE(running.updated);

    const auto body = write_save_body(play, {});
    ASSERT_TRUE(body) << body.error().message();
    std::string fault;
    Play unsaved = play;
    as_loaded(unsaved);
    // Into the mission built afresh: every saved field, the effects with them, comes from the file.
    auto into_fresh = restore_saved_play(*body, fresh, &fault);
    ASSERT_TRUE(into_fresh) << save_error_text(into_fresh.error()) << " " << fault;
    EXPECT_EQ(digest_saved_play(unsaved), digest_saved_play(into_fresh->play));
    EXPECT_EQ(play_field_digests(unsaved)[field_index<Play>("fx")], play_field_digests(into_fresh->play)[field_index<Play>("fx")]);
    EXPECT_NE(digest_saved_play(unsaved), digest_saved_play(fresh));
    EXPECT_EQ(check_loaded_play(into_fresh->play), std::nullopt);
    Play damaged = into_fresh->play;
    damaged.fx.instances.front().instance.streams.push_back({99, 0, 0, {}});
    EXPECT_TRUE(check_loaded_play(damaged));

    // Into the saved world itself (which supplies the records still taken from the mission), the
    // next steps go as the unsaved world's.
    auto loaded = restore_saved_play(*body, play, &fault);
    ASSERT_TRUE(loaded) << fault;
    Play& back = loaded->play;
    ASSERT_EQ(differing_fields(unsaved, back), "");
    ASSERT_EQ(digest_play(unsaved), digest_play(back));
    for (int s = 1; s <= 600; ++s) {
        step(unsaved, 1);
        step(back, 1);
        ASSERT_EQ(digest_play(unsaved), digest_play(back)) << "step " << s << ": " << differing_fields(unsaved, back);
    }
    EXPECT_EQ(unsaved.fx.stops, back.fx.stops);
}

}  // namespace
}  // namespace halvore::world::save
