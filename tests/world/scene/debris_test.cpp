// A destroyed building's rubble: thrown by the explosions of its nodes, drawn lying on the ground
// where its fall takes it below, turned as it landed, while the effects themselves fall on.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "sim/effect_draw.hpp"
#include "sim/explosion.hpp"
#include "sim/ground.hpp"
#include "tests/sim/ground_fixture.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_fx.hpp"
#include "world/scene/effect_sprites.hpp"
#include "world/step/play_step.hpp"
#include "world/step/step.hpp"

namespace halvore::world {
namespace {

class DebrisTest : public test_game::SyntheticMission {};

platform::Transform transform_of(const glm::mat4& m) {
    platform::Transform t{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[static_cast<std::size_t>(c * 4 + r)] = m[c][r];
    return t;
}

// The highest ground at or below the place a chunk fell from; none over the building's own cut,
// which the synthetic base leaves without a floor.
std::optional<float> ground_under(const Play& play, const sim::EffectSprite& s) {
    const auto hit = sim::ground_contact(play.ground, s.position.x, s.position.y, s.position.z + s.fall.drop);
    if (!hit) return std::nullopt;
    return hit->point.z;
}

std::vector<sim::EffectSprite> chunks_of(const std::vector<EffectSpriteItem>& items) {
    std::vector<sim::EffectSprite> out;
    for (const EffectSpriteItem& item : items)
        if (!item.sprite.chunk.empty()) out.push_back(item.sprite);
    return out;
}

bool is_rubble(const FxEntry& e) { return e.instance.effect && e.instance.effect->name == "fx_rubble"; }

// Through the whole world step the headquarters becomes a shell and its nodes' explosions throw
// stone chunks. Drawn ten times a second, the chunks first fly above the ground; five seconds on
// each lies at or above the ground under it and those that reached it rest there (their fall alone
// would have taken them below), keeping their turn from frame to frame.
TEST_F(DebrisTest, ABrokenBuildingsRubbleComesToRestOnTheGroundUnderIt) {
    Play play = build_started_play();
    const std::uint64_t hq = by_logical_id(play, 10);
    sim::append_events(play.pending_events, sim::kill_target(play.battle.combat, hq));
    std::vector<sim::Event> events;
    play_step_into(play, kStepMs, {}, events);
    ASSERT_TRUE(play.shells.contains(hq));
    ASSERT_TRUE(std::any_of(play.fx.instances.begin(), play.fx.instances.end(), is_rubble));
    const MaterialLoader load = [](std::string_view) -> platform::Result<WorldMaterial> {
        return WorldMaterial{.look = {.texture = 1}};
    };
    ASSERT_TRUE(prepare_effect_skins(play.fx, load));

    const glm::vec3 centre = play.battle.combat.targets[hq].position;
    const glm::vec3 eye = centre + glm::vec3(0, -90, 45);
    const platform::Transform view_proj =
        transform_of(glm::perspective(1.2f, 4.0f / 3.0f, 1.0f, 2000.0f) * glm::lookAt(eye, centre, {0, 0, 1}));
    const auto frame = [&] { return chunks_of(scene_items_in_frustum(play, eye, view_proj)); };

    const std::vector<sim::EffectSprite> first = frame();
    ASSERT_GE(first.size(), 12u);
    for (const sim::EffectSprite& s : first) {
        const auto ground = ground_under(play, s);
        EXPECT_GT(s.position.z, ground.value_or(-1e9f));
    }

    std::vector<sim::EffectSprite> before;
    for (int t = 1; t <= 300; ++t) {
        play_step_into(play, kStepMs, {}, events);
        if (t % 6 != 0) continue;
        // The same instances' sprites as sim draws them, without the ground.
        std::vector<FxEntry> unclamped;
        for (const FxEntry& e : play.fx.instances)
            if (is_rubble(e)) unclamped.push_back(e);
        const std::vector<sim::EffectSprite> now = frame();
        if (t == 240) before = now;
        if (t != 300) continue;
        std::vector<sim::EffectSprite> raw;
        const double now_ms = play.hero.robot.time_ms;
        for (FxEntry& e : unclamped) {
            std::vector<sim::EffectSprite> out;
            const std::uint8_t level =
                sim::effect_detail_level(e.instance, now_ms, eye, play.lens.width, play.lens.pixels_per_radian);
            sim::step_effects(e.instance, now_ms, eye, false, level, out);
            for (sim::EffectSprite& s : out)
                if (!s.chunk.empty()) raw.push_back(std::move(s));
        }
        ASSERT_EQ(raw.size(), now.size());
        std::size_t resting = 0, over_nothing = 0;
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(glm::vec2(now[i].position), glm::vec2(raw[i].position)) << i;
            const auto ground = ground_under(play, now[i]);
            if (!ground) {
                EXPECT_EQ(now[i].position.z, raw[i].position.z) << i;
                ++over_nothing;
                continue;
            }
            EXPECT_GE(now[i].position.z, *ground - 1e-3f) << i;
            if (now[i].position.z == raw[i].position.z) continue;
            EXPECT_LT(raw[i].position.z, *ground) << i;
            EXPECT_FLOAT_EQ(now[i].position.z, *ground) << i;
            ++resting;
            // Lying still: the same corners as a second earlier.
            ASSERT_EQ(before.size(), now.size());
            for (std::size_t k = 0; k < now[i].chunk.size(); ++k)
                for (int c = 0; c < 3; ++c)
                    EXPECT_LT(glm::distance(now[i].chunk[k][c], before[i].chunk[k][c]), 1e-3f) << i << " " << k;
        }
        EXPECT_GT(resting, over_nothing);
        EXPECT_GT(resting, 0u);
    }
}

// A chunk that has not fallen, or fell without reaching the ground, is left where it is; one that
// fell through is raised onto the ground, turned as it was when it got there.
TEST(RestDebrisOnGround, RaisesOnlyWhatFellThroughTheGround) {
    const sim::Ground ground = sim::build_ground(test::heightfield(2, 10.0f, [](float, float) { return 2.0f; }));
    const auto chunk = [](float z, float drop) {
        sim::EffectSprite s;
        s.position = {5, 5, z};
        s.fall = {.corners = 4, .size = glm::vec3(0.5f), .axis = {0, 0, 1}, .spin = 2, .time = 2, .drop = drop,
                  .axes = {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}};
        s.chunk = sim::debris_chunk_triangles(s.fall, s.position, s.fall.time);
        return s;
    };
    struct Case {
        float z, drop;
        bool moved;
    };
    for (const Case c : {Case{1, 0, false}, Case{3, 6, false}, Case{-7, 0, false}, Case{-6, -2, false},
                         Case{-8, 20, true}}) {
        sim::EffectSprite s = chunk(c.z, c.drop);
        const sim::EffectSprite kept = s;
        EXPECT_EQ(rest_debris_on_ground(s, ground), c.moved) << c.z;
        if (!c.moved) {
            EXPECT_EQ(s.position, kept.position);
            EXPECT_EQ(s.chunk, kept.chunk);
            continue;
        }
        // From 12 it fell 20 in 2 s: it reached the ground (at 2) after half the drop, at 1.414 s.
        EXPECT_EQ(s.position, glm::vec3(5, 5, 2));
        const auto landed = sim::debris_chunk_triangles(s.fall, s.position, 2.0f * std::sqrt(0.5f));
        ASSERT_EQ(s.chunk.size(), landed.size());
        for (std::size_t k = 0; k < landed.size(); ++k)
            for (int i = 0; i < 3; ++i) EXPECT_LT(glm::distance(s.chunk[k][i], landed[k][i]), 1e-5f);
    }
}

}  // namespace
}  // namespace halvore::world
