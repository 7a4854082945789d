/*
 * Checks the queue of messages for the player and the functions that word them. Notices are posted
 * one by one, kept in order, and taken as one text with a line for each. The queue is shared by
 * the whole process, so tests must clear it around themselves. Most tests compare complete
 * sentences, so a change of wording has to be made here too.
 */
#include "formats/notices.hpp"


#include <gtest/gtest.h>

#include "tests/support/synthetic_install.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

// Clears the queue on both sides of a test: before, so that nothing posted earlier counts, and
// after, so that nothing is left for tests that do not use this fixture.
class Notices : public ::testing::Test {
protected:
    void SetUp() override { clear_notices(); }
    void TearDown() override { clear_notices(); }
};

TEST_F(Notices, QueueKeepsOrderWithoutDuplicates) {
    EXPECT_EQ(take_notices_text(), std::nullopt);
    post_notice("First.");
    post_notice("Second.");
    // A text already waiting is not added again, and the first one keeps its place.
    post_notice("First.");
    EXPECT_EQ(take_notices_text(), "First.\nSecond.");
    EXPECT_EQ(take_notices_text(), "First.\nSecond.");  // taking does not clear
    clear_notices();
    EXPECT_EQ(take_notices_text(), std::nullopt);
}

TEST_F(Notices, PeriodTerminated) {
    EXPECT_EQ(period_terminated("no device"), "no device.");
    EXPECT_EQ(period_terminated("no device."), "no device.");
    EXPECT_EQ(period_terminated("  no device.  \n"), "no device.");
    // Even an empty text gets its full stop.
    EXPECT_EQ(period_terminated(""), ".");
}

TEST_F(Notices, TextsOfTheNoticeFunctions) {
    platform::Error error("the file is short");
    // Context goes in front of the message with a colon, so the outermost step is read first.
    error.context("cannot read slot3.sav");
    EXPECT_EQ(save_load_failed_text(3, error),
              "The saved game cannot be loaded: cannot read slot3.sav: the file is short.");
    // A text given as third argument replaces the whole sentence, error included.
    EXPECT_EQ(save_load_failed_text(3, platform::Error("damaged"), "The saved game is damaged."),
              "The saved game is damaged.");

    // The reasons end in blanks, in nothing and in a full stop; each must end in exactly one full
    // stop within the sentence.
    notice_no_sound("no output device.  ");
    notice_no_sound_bank("sounds.lib is missing");
    notice_mission_not_started("Mission.01", platform::Error("no Land.msh."));
    EXPECT_EQ(take_notices_text(),
              "There is no sound: no output device. It is tried again when a mission starts.\n"
              "There is no sound: sounds.lib is missing. Steam and GOG Galaxy can check the game's files and put "
              "them right.\n"
              "The mission cannot be started: no Land.msh. Steam and GOG Galaxy can check the game's files and put "
              "them right.");
}

TEST_F(Notices, SaveNotKeptGivesTheShortText) {
    // The home folder is set so that the path in the queued text is shortened to "~".
    test::ScopedEnv env{{"USERPROFILE", "/home/bob"}};
    platform::Error error("disk full");
    error.context("cannot write /home/bob/SAVE/slot7.sav.new");
    // The returned text is the bare message without its context, while the queue gets the full one
    // with the path.
    EXPECT_EQ(notice_save_not_kept(error), "disk full.");
    EXPECT_EQ(notice_save_not_kept(platform::Error("no room.")), "no room.");
    EXPECT_EQ(take_notices_text(),
              "A game you saved was not kept, and what was in its slot before is still there: cannot write "
              "~/SAVE/slot7.sav.new: disk full.\n"
              "A game you saved was not kept, and what was in its slot before is still there: no room.");
}

TEST_F(Notices, CannotWriteNamesTheFolder) {
    {
        // The block ends this environment before the next one is set up, so the first notice finds
        // no folder to name and the second does.
        test::ScopedEnv env{{"ZEMVAR_USER_DIR", nullptr}, {"APPDATA", nullptr}};
        notice_cannot_write("the system names no folder to keep it in");
    }
    test::ScopedEnv env{{"ZEMVAR_USER_DIR", "/srv/zem"}, {"USERPROFILE", nullptr}};
    notice_setting_not_kept("the window size", platform::Error("cannot write /srv/zem/Grey_3D.ini"));
    EXPECT_EQ(take_notices_text(),
              "Nothing can be written to your own folder, so your settings and the missions you win are forgotten "
              "when you close the game. (the system names no folder to keep it in)\n"
              "Nothing can be written to /srv/zem, so your settings and the missions you win are forgotten when you "
              "close the game. (cannot write /srv/zem/Grey_3D.ini)");
}

TEST_F(Notices, GameNotWholeListsEveryProblemInOrder) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    notice_game_not_whole(game);
    EXPECT_EQ(take_notices_text(), std::nullopt);  // a whole copy says nothing
    // A file with the wrong first bytes is damaged; one with the right four and nothing more is
    // cut short. bases.rlb is written second but listed first, so the order comes from the check
    // and not from the writing.
    dir.write("game/weapon.rlb", "NotVtar and more bytes");
    dir.write("game/bases.rlb", "Vtar");
    notice_game_not_whole(game);
    EXPECT_EQ(take_notices_text(),
              "The game is not whole: bases.rlb is cut short, weapon.rlb is damaged. Steam and GOG Galaxy can check "
              "the game's files and put them right.");
}

}  // namespace
}  // namespace halvore::formats
