// Saves crafted by hand and re-sealed with a valid checksum, as anyone can hand a player one, put
// into the user's SAVE folder and taken up by the text run's --load.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_main.hpp"
#include "app/mission_data.hpp"
#include "app/runs.hpp"
#include "platform/desktop.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/mission/fingerprint.hpp"
#include "world/save/body.hpp"
#include "world/save/container.hpp"
#include "world/save/head.hpp"
#include "world/save/slots.hpp"
#include "world/step/play_step.hpp"

namespace halvore::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSkirmish = "MISSIONS/Single.01";

class CraftedSave : public world::test_game::SyntheticGame {
protected:
    // The mission's world as the text run starts it, stepped a little.
    TextPlay started(std::string_view mission) const {
        auto data = load_mission_data(game_, mission);
        EXPECT_TRUE(data) << data.error().report();
        if (!data) return {};
        auto made = make_text_play(game_, *data, {}, std::nullopt);
        EXPECT_TRUE(made && *made);
        if (!made || !*made) return {};
        TextPlay play = std::move(**made);
        for (int i = 0; i < 5; ++i) world::play_step(play, world::kStepMs, {});
        return play;
    }

    // The world sealed under a head naming `mission`, with the install's own fingerprint for it,
    // as slot `slot` (from 1) of the user's SAVE folder; the file's path.
    fs::path write_slot(std::size_t slot, std::string_view mission, const TextPlay& play) const {
        const auto install = world::hash_mission_install(game_, mission);
        EXPECT_TRUE(install);
        const world::save::Head head{std::string(mission), std::nullopt,  "crafted",
                                     1,                    std::string(world::save::program_text), install.value_or(platform::Sha256{})};
        auto body = world::save::write_save_body(play, {});
        EXPECT_TRUE(body);
        auto file = world::save::build_save_file(head, body.value_or(std::vector<std::uint8_t>{}));
        EXPECT_TRUE(file);
        const fs::path path = *world::save::slot_path(saves_, slot - 1);
        fs::create_directories(saves_);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
        return path;
    }

    test::TempDir user_;
    fs::path saves_ = user_.path() / "SAVE";
};

// Each save is taken up as --load N takes it up: the slot read from the user's folder, its mission's
// data, and the saved world over the mission's world built afresh. The untouched one loads; each
// crafted one is refused as damaged, the file named below the refusal and what is wrong below that.
// The other mission's world is the tower's, which starts with the skirmish's objects and more;
// without its progress the skirmish could never be decided.
TEST_F(CraftedSave, TheTextRunsLoadRefusesACraftedSlotNamingTheFileAndWhatIsWrong) {
    const TextPlay skirmish = started(kSkirmish);
    const TextPlay tower = started(test::kSyntheticTowerMission);
    ASSERT_FALSE(skirmish.robots.empty());
    ASSERT_TRUE(skirmish.progression);
    const std::string why = "the saved world does not hold together: ";
    struct Case {
        std::string_view what;
        const TextPlay& world;
        std::function<void(TextPlay&)> craft;
        std::string fault;  // empty: it loads
    };
    const std::vector<Case> cases = {
        {"as saved", skirmish, [](TextPlay&) {}, ""},
        {"a list of a million entries", skirmish, [](TextPlay& p) { p.mindless.assign(1'000'000, 0); },
         why + "the saved mindless holds 1000000 entries, beyond the 65536 a saved list may hold"},
        {"another mission's world", tower, [](TextPlay&) {},
         why + "clan 0 is not the mission's: the save is another mission's world"},
        {"a position that is not a number", skirmish,
         [](TextPlay& p) { p.robots.front().second.walker.body.position.y = std::numeric_limits<float>::quiet_NaN(); },
         why + "the saved robots[0][1].walker.body.position[1] is not a number"},
        {"the mission's progress left out", skirmish, [](TextPlay& p) { p.progression.reset(); },
         why + "it has lost the mission's progress"},
    };
    const test::ScopedEnv env{{"ZEMVAR_USER_DIR", user_.path().c_str()}, {"APPDATA", nullptr}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        TextPlay crafted = c.world;
        c.craft(crafted);
        const fs::path file = write_slot(i + 1, kSkirmish, crafted);

        auto save = load_save_slot(i + 1);
        ASSERT_TRUE(save) << save.error().report();
        auto data = load_mission_data(game_, save->head.mission);
        ASSERT_TRUE(data) << data.error().report();
        const auto taken = make_text_play(game_, *data, {}, *save);
        if (c.fault.empty()) {
            ASSERT_TRUE(taken) << taken.error().report();
            ASSERT_TRUE(*taken);
            EXPECT_EQ((*taken)->units.size(), skirmish.units.size());
            continue;
        }
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error().chain(),
                  (std::vector<std::string>{"The saved game is damaged.", platform::path_display(file), c.fault}));
    }
}

}  // namespace
}  // namespace halvore::app
