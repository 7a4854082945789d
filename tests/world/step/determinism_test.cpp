// The synthetic missions played by the whole world step, their scripts running, as one digest of
// the world at every step, printed as a "run digest" line for comparing builds (the Linux build's
// with the Windows build's under Wine; HALVORE_DIGEST_DUMP prints the step digests to find where
// two builds part).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/mission.hpp"
#include "tests/sim/digest_fixture.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

class Determinism : public test_game::SyntheticGame {
protected:
    // The mission in FOLDER started as the program starts it, then 600 steps.
    static test::RunDigest play_mission(std::string_view folder) {
        test::RunDigest digest;
        const auto file = game_ / folder / "data.tma";
        const auto mission = formats::read_mission_file(test::read_file_bytes(file), "data.tma");
        EXPECT_TRUE(mission);
        if (!mission) return digest;
        auto built = play_from_mission(game_, *mission, file, {}, {});
        EXPECT_TRUE(built && *built);
        if (!built || !*built) return digest;
        Play play = std::move(**built);
        const auto ready = prepare_mission_play(play, game_, game_ / folder, *mission);
        EXPECT_TRUE(ready) << ready.error().report();
        // Shared out as finely as it goes, among threads from the first digest on, the caller
        // folding again each task not done when it comes to hash it: the same value.
        PlayDigestBuffers shared;
        shared.list_piece = 1;
        shared.task_bytes = 1;
        shared.share_from = 0;
        shared.most_threads = 4;
        shared.late = {};
        // And not cut at all: every field folded whole, on this thread.
        PlayDigestBuffers whole;
        whole.list_piece = 0;
        for (int step = 0; step < 600; ++step) {
            play_step(play, kStepMs, {});
            digest.add(digest_play(play));
            if (step % 50 == 0) {
                const std::uint64_t alone = digest_play(play);
                EXPECT_EQ(digest_play(play, shared), alone) << "step " << step;
                EXPECT_EQ(digest_play(play, whole), alone) << "step " << step;
            }
        }
        return digest;
    }
};

TEST_F(Determinism, SyntheticBattleRunDigest) {
    const test::RunDigest digest = play_mission(test::kSyntheticMission);
    EXPECT_EQ(digest.size(), 600u);
    digest.print("world_battle");
}

TEST_F(Determinism, SyntheticTowerMissionRunDigest) {
    const test::RunDigest digest = play_mission(test::kSyntheticTowerMission);
    EXPECT_EQ(digest.size(), 600u);
    digest.print("world_tower");
}

}  // namespace
}  // namespace halvore::world
