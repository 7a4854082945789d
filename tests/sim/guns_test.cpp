/*
 * Builds guns from hand-made channels and component figures, then runs them against made-up clock
 * times and checks what they fire. Settings such as the trigger state, gate and sight are written
 * straight into the gun. Each step_gun call then moves that same gun up to the given time and
 * returns the shots that fell due, while gun_status turns the gun's condition into a code. Rounds,
 * charge, lock and barrel ramps stay in the gun between calls, so the steps within a test build on
 * each other and their order matters.
 */
#include "sim/guns.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

// A gun of `barrels` channels of the given rate: magazine, capacitor, shot energy, interval.
Gun make_gun(std::size_t barrels, float rate, std::array<float, 4> values, bool salvo = false) {
    std::vector<formats::Channel> channels(barrels);
    formats::Component c;
    // Entry i names channel i, so barrel numbers and channel numbers agree in the tests that use
    // this helper.
    for (std::size_t i = 0; i < barrels; ++i) {
        channels[i].rate = rate;
        c.entries.push_back(static_cast<std::uint32_t>(i));
    }
    std::copy(values.begin(), values.end(), c.values.begin());
    c.power = 2;
    if (salvo) c.flags = 1u << 25;
    return new_gun(7, c, channels);
}

TEST(Guns, NewGunTakesUsableChannelsAndTheComponentFigures) {
    std::vector<formats::Channel> channels(3);
    channels[0].rate = 2;
    channels[1].flags = 0x40;
    channels[2].rate = 4;
    formats::Component c;
    // Channel 1 carries flag 0x40, and both -1 and 9 lie outside the three channels. That leaves 2
    // and 0, and the barrels keep this entry order rather than the channel order.
    c.entries = {2, 1, static_cast<std::uint32_t>(-1), 9, 0};
    c.values[0] = std::numeric_limits<float>::quiet_NaN();
    c.values[1] = 5;
    c.values[2] = 2;
    c.values[3] = 300;
    c.power = 1.5f;
    const Gun gun = new_gun(3, c, channels);
    ASSERT_EQ(gun.barrels.size(), 2u);
    EXPECT_EQ(gun.barrels[0].channel, 2u);
    EXPECT_EQ(gun.barrels[0].rate, 4);
    EXPECT_EQ(gun.barrels[1].channel, 0u);
    EXPECT_EQ(gun.magazine, 0);
    EXPECT_EQ(gun.rounds, 0);
    EXPECT_EQ(gun.charge, 5);
    EXPECT_EQ(gun.lock, -1);
    EXPECT_EQ(gun.report, 2u);
    EXPECT_TRUE(gun.ready);
    EXPECT_FALSE(gun.salvo);
    EXPECT_EQ(gun_status(gun, 0), 5u);
}

TEST(Guns, ABarrelRunsItsFourStagesAndTheNextShotWaitsTheInterval) {
    // At rate 1 the ramp covers 0.5 in half a second, hence the end at 500 ms and the value 0.25
    // halfway there.
    Gun gun = make_gun(1, 1.0f, {3, 0, 0, 100});
    gun.state = 1;
    EXPECT_TRUE(step_gun(gun, 0).empty());
    EXPECT_EQ(gun.barrels[0].step, 3);  // the recoil ramp toward 0.5 runs for 500 ms
    EXPECT_EQ(gun.barrels[0].end_ms, 500);
    EXPECT_FLOAT_EQ(ramp_value_at(gun.barrels[0], 250), 0.25f);
    EXPECT_EQ(gun_status(gun, 250), 3u);
    EXPECT_TRUE(step_gun(gun, 500).empty());  // due only after 500

    // The shot is stamped with the end of the recoil ramp, 500, not with the step time 501. The
    // return ramp does count from 501, and the round is not spent until the cycle is over.
    const auto shots = step_gun(gun, 501);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].barrel, 0u);
    EXPECT_EQ(shots[0].time_ms, 500);
    EXPECT_EQ(gun.barrels[0].step, 1);  // the return ramp from 0.5 to 1.0 started at once
    EXPECT_EQ(gun.barrels[0].from, 0.5f);
    EXPECT_EQ(gun.barrels[0].start_ms, 501);
    EXPECT_EQ(gun.barrels[0].end_ms, 1001);
    EXPECT_EQ(gun.rounds, 3);

    // One late call passes through several stages: 1001 + 100 of interval gives 1101, and 500 of
    // recoil gives the shot at 1601.
    const auto next = step_gun(gun, 2000);  // end of the cycle at 1001, the next shot starts at 1101
    EXPECT_EQ(gun.rounds, 2);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].time_ms, 1601);
    EXPECT_EQ(gun.stroked, (std::vector<std::uint64_t>{0, 0}));
}

// Steps every 10 ms until `until`, gathering the shots.
std::vector<Shot> run(Gun& gun, double from, double until) {
    std::vector<Shot> all;
    for (double t = from; t <= until; t += 10) {
        const auto shots = step_gun(gun, t);
        all.insert(all.end(), shots.begin(), shots.end());
    }
    return all;
}

TEST(Guns, BarrelsFireInTurnOrTogether) {
    Gun turn = make_gun(3, 0, {-1, 0, 0, 20});
    turn.state = 1;
    run(turn, 0, 500);
    ASSERT_GE(turn.stroked.size(), 4u);
    EXPECT_EQ(std::vector<std::uint64_t>(turn.stroked.begin(), turn.stroked.begin() + 4),
              (std::vector<std::uint64_t>{0, 1, 2, 0}));
    EXPECT_EQ(turn.rounds, -1);  // unlimited

    // Six rounds over three barrels make two salvos, after which the gun reports itself empty.
    Gun salvo = make_gun(3, 0, {6, 0, 0, 20}, true);
    salvo.state = 1;
    const auto shots = run(salvo, 0, 1000);
    EXPECT_EQ(salvo.stroked, (std::vector<std::uint64_t>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(shots.size(), 6u);
    EXPECT_EQ(salvo.rounds, 0);  // every barrel's cycle spends a round
    EXPECT_EQ(gun_status(salvo, 1000), 5u);
}

TEST(Guns, ASingleShotFiresOneCycle) {
    Gun gun = make_gun(1, 0, {-1, 10, 4, 0});
    gun.state = kSingleShot;
    // State returns to 0 after the cycle, so 300 ms yield one shot, and its energy of 4 leaves 6
    // of the charge of 10.
    EXPECT_EQ(run(gun, 0, 300).size(), 1u);
    EXPECT_EQ(gun.state, 0u);
    EXPECT_EQ(gun.charge, 6);
    gun.charge = 3;  // below the shot energy: charging
    EXPECT_EQ(gun_status(gun, 300), 6u);
}

TEST(Guns, LockOnCountsDownWhileTheTargetIsInSightAndRestartsAfterEachShot) {
    Gun gun = make_gun(1, 0, {-1, 0, 0, 0});
    gun.state = 1;
    // The gate holds the range, the least cosine and the lock time in seconds; a cosine of -1 lets
    // any direction pass.
    gun.gate = {100, -1, 2};
    gun.sight = {{0, 0, 0}, {0, 1, 0}, glm::vec3(0, 10, 0)};
    auto shots = run(gun, 0, 30);
    ASSERT_EQ(shots.size(), 1u);  // a new gun fires at once
    EXPECT_EQ(gun.lock, 2);
    EXPECT_EQ(gun_status(gun, 50), 1u);

    float share = 0;
    // The last step before this loop was at 30 and its last one is at 990, so 0.96 s come off the
    // 2 s.
    for (double t = 50; t < 1000; t += 10) {
        EXPECT_TRUE(step_gun(gun, t).empty());
        EXPECT_GE(gun.lock_share, share);
        share = gun.lock_share;
    }
    EXPECT_NEAR(gun.lock, 1.04f, 0.01f);

    gun.sight.target.reset();  // nothing to aim at pauses the count
    const float paused = gun.lock;
    run(gun, 1000, 1500);
    EXPECT_EQ(gun.lock, paused);
    EXPECT_EQ(gun_status(gun, 1500), 2u);

    gun.sight.target = glm::vec3(0, 500, 0);  // out of range starts it again
    step_gun(gun, 1510);
    EXPECT_EQ(gun.lock, 2);
    EXPECT_EQ(gun_status(gun, 1510), 7u);

    gun.sight.target = glm::vec3(0, 10, 0);
    shots = run(gun, 1520, 4000);
    ASSERT_FALSE(shots.empty());
    EXPECT_NEAR(shots[0].time_ms, 1520 + 2000, 40);
}

TEST(Guns, TheConeKeepsTheGunFromFiringAway) {
    Gun gun = make_gun(1, 0, {-1, 0, 0, 0});
    gun.state = 1;
    gun.gate = {100, 0.9f, -1};
    // The barrel points along x and the target lies along y, so the cosine is 0, below the 0.9
    // asked for.
    gun.sight = {{0, 0, 0}, {1, 0, 0}, glm::vec3(0, 10, 0)};
    EXPECT_TRUE(run(gun, 0, 100).empty());
    EXPECT_EQ(gun_status(gun, 100), 8u);
    gun.sight.barrel = {0, 0, 0};  // no direction reads as cosine 0
    EXPECT_TRUE(run(gun, 110, 200).empty());
    gun.sight.barrel = {0, 2, 0};
    EXPECT_FALSE(run(gun, 210, 300).empty());
}

TEST(Guns, HostileFiguresEndInBoundedWork) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float interval : {nan, -1e30f, 0.0f, inf})
        for (const float rate : {nan, 1e-38f, inf, -1.0f}) {
            Gun gun = make_gun(3, rate, {1e30f, nan, nan, interval});
            gun.state = 1;
            gun.gate = {nan, nan, nan};
            // The clock leaps ahead, turns NaN and runs backwards on one gun, so each call starts
            // from what the previous one left.
            for (const double now : {0.0, 1e300, std::numeric_limits<double>::quiet_NaN(), -1e300, 5e300}) {
                const auto shots = step_gun(gun, now);
                EXPECT_LE(shots.size(), static_cast<std::size_t>(kGunRoundsPerStep) * 3);
                gun_status(gun, now);
            }
            EXPECT_LT(gun.current, gun.barrels.size());
        }
    Gun bare = make_gun(0, 1, {5, 0, 0, 0});
    bare.state = 1;
    EXPECT_TRUE(run(bare, 0, 100).empty());
    EXPECT_EQ(gun_status(bare, 100), 0u);
}

}  // namespace
}  // namespace halvore::sim
