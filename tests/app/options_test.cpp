/*
 * Passes hand-written argument lists to parse_options and checks either the Options that come out
 * or the whole text of the error. Lines expected to succeed go through parsed, which records a
 * failure and falls back to default Options. Malformed ones go through parse, which hands back the
 * raw Result so that its error can be read. The tests share no state, since each builds its own
 * argument lists, so they can run in any order.
 */
#include "app/options.hpp"

#include <cmath>
#include <initializer_list>

#include <gtest/gtest.h>

namespace halvore::app {
namespace {

// The list starts at the first real argument, with no program name in front: a lone "mission" is
// reported as an unknown argument, not skipped.
platform::Result<Options> parse(std::initializer_list<const char*> args) {
    std::vector<std::string> list(args.begin(), args.end());
    return parse_options(list);
}

// Uses EXPECT, because a fatal ASSERT returns without a value and cannot stand in a function that
// returns one. After a failure the caller goes on with default Options, so the mismatches that
// follow may only be echoes of the first message.
Options parsed(std::initializer_list<const char*> args) {
    auto result = parse(args);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().one_line());
    return result ? *result : Options{};
}

TEST(Options, NoArgumentsGiveTheDefaults) {
    const Options o = parsed({});
    EXPECT_EQ(o.size.width, 1280u);
    EXPECT_EQ(o.size.height, 720u);
    EXPECT_EQ(o.window_mode, kWindowModeNotGiven);
    // For an optional member such as camera_yaw this asks whether it holds a value, not what the
    // value is, so a default of 0 stored in it would fail here too.
    EXPECT_FALSE(o.game || o.mission || o.load || o.level || o.menu || o.screenshot || o.frames || o.panic ||
                 o.face || o.pod || o.at || o.drive || o.take || o.build || o.release || o.cursor || o.wipe_ms ||
                 o.outcome || o.look || o.camera_yaw || o.text || o.page || o.ghost || o.help_screen ||
                 o.briefing_at);
    EXPECT_TRUE(o.hold.empty() && o.taps.empty() && o.keys.empty() && o.design.empty());
    EXPECT_EQ(o.ticks, 0u);
    EXPECT_EQ(o.press, 0u);
    EXPECT_EQ(o.outer, 0u);
    EXPECT_EQ(o.mouse.x, 0.0f);
    EXPECT_FALSE(o.silent || o.headless || o.trace);
}

// Every malformed command line and its whole error (message and causes joined by ": ").
TEST(Options, MalformedCommandLinesGiveTheirMessages) {
    // The array behind args lives as long as the cases table, because the rows are initialized in
    // place. Copying a Case into something that outlives the table would leave args dangling.
    struct Case {
        std::initializer_list<const char*> args;
        const char* error;
    };
    // Several rows fix which check comes first. "800X600" has no lower-case x and gets the format
    // message, while "800x" is split and then fails on its empty height. "1,2,3," fails on the
    // empty fourth field, not on the count. Limits are tested one past the end: 256 for a page,
    // 4294967296 (2^32) for ticks. "0x10" and "nan(1)" are refused although strtod would take
    // both. Rows for --level and --load expect the option's own words before the number's error;
    // those for --size, --page and --ticks expect the number's error alone.
    const Case cases[] = {
        {{"--bogus"}, "unknown argument --bogus"},
        {{"--size=640x480"}, "unknown argument --size=640x480"},
        {{"--Headless"}, "unknown argument --Headless"},
        {{"--version"}, "unknown argument --version"},
        {{"mission"}, "unknown argument mission"},
        {{"--size"}, "--size needs a value"},
        {{"--menu"}, "--menu needs a value"},
        {{"--headless", "--game"}, "--game needs a value"},
        {{"--size", "800X600"}, "--size is WIDTHxHEIGHT"},
        {{"--size", "x600"}, "cannot parse integer from empty string"},
        {{"--size", "800x"}, "cannot parse integer from empty string"},
        {{"--size", "800x-1"}, "invalid digit found in string"},
        {{"--size", "99999999999x1"}, "number too large to fit in target type"},
        {{"--face", "tower"}, "--face is NAME,DISTANCE"},
        {{"--face", "tower,far"}, "invalid float literal"},
        {{"--help-screen", "Mission"}, "--help-screen is mission, controls or history"},
        {{"--level", "-1"}, "--level is easy, medium, hard or 0 to 2: invalid digit found in string"},
        {{"--level", ""}, "--level is easy, medium, hard or 0 to 2: cannot parse integer from empty string"},
        {{"--level", "99999999999999999999"},
         "--level is easy, medium, hard or 0 to 2: number too large to fit in target type"},
        {{"--tap", "10:SCAN_A,"}, "--tap is TICK:SCAN,…"},
        {{"--tap", "SCAN_A"}, "--tap is TICK:SCAN,…"},
        {{"--tap", "+:SCAN_A"}, "invalid digit found in string"},
        {{"--keys", "500"}, "--keys is MS:KEY,…"},
        {{"--keys", "500:SCAN_W_ENTER,1000:fullscreen,2000:Up"}, "--keys: no key Up"},
        {{"--keys", "soon:SCAN"}, "--keys: no key SCAN"},  // the key is checked before the time
        {{"--keys", "5:mouse:3"}, "--keys: a mouse movement is mouse:DX:DY"},
        {{"--keys", "5:mouse:3:x"}, "invalid float literal"},
        {{"--keys", "5:click:300"}, "--keys: a click is click:X:Y"},
        {{"--keys", "5:click:x:2"}, "invalid float literal"},
        {{"--keys", "soon:up"}, "invalid float literal"},
        {{"--keys", ":up"}, "cannot parse float from empty string"},
        {{"--load", "3x"}, "--load takes a slot's number: invalid digit found in string"},
        {{"--load", "-"}, "--load takes a slot's number: invalid digit found in string"},
        {{"--cursor", "1"}, "--cursor takes X,Y"},
        {{"--cursor", "1,2,3"}, "--cursor takes X,Y"},
        {{"--cursor", "1,y,3"}, "invalid float literal"},  // numbers are parsed before counted
        {{"--at", "1,2"}, "--at takes X,Y,YAW or X,Y,YAW,Z"},
        {{"--at", "1,2,3,4,5"}, "--at takes X,Y,YAW or X,Y,YAW,Z"},
        {{"--at", "1,,2"}, "cannot parse float from empty string"},
        {{"--at", "1,2,3,"}, "cannot parse float from empty string"},
        {{"--mouse", "1"}, "--mouse takes two numbers"},
        {{"--look", "1,2,3,4,5"}, "--look takes six numbers"},
        {{"--build", "7,y"}, "invalid float literal"},
        {{"--page", "256"}, "number too large to fit in target type"},
        {{"--ticks", "4294967296"}, "number too large to fit in target type"},
        {{"--frames", ""}, "cannot parse float from empty string"},
        {{"--frames", "0x10"}, "invalid float literal"},
        {{"--frames", "nan(1)"}, "invalid float literal"},
        {{"--wipe", "1e"}, "invalid float literal"},
        {{"--camera-yaw", "."}, "invalid float literal"},
    };
    for (const auto& c : cases) {
        const auto result = parse(c.args);
        std::string args;
        for (const char* a : c.args) args += std::string(a) + " ";
        // Must be fatal, since the next line reads the error, which a successful result does not
        // have. A wrong text is not fatal, so the remaining rows are still checked.
        ASSERT_FALSE(result.has_value()) << args;
        EXPECT_EQ(result.error().one_line(), c.error) << args;
    }
}

TEST(Options, ValuesAreConverted) {
    const Options o = parsed({"--frames", "5", "--at", "1,2,3", "--level", "Hard", "--load", "+3", "--face",
                              "Tower,12.5", "--pod", "PodA", "--take", "Scout", "--size", "640x480", "--outcome",
                              "won", "--cursor", "-.5,1e2", "--look", "1,2,3,4,5,6", "--help-screen", "history",
                              "--page", "255", "--hold", "SCAN_W,SCAN_A", "--design", "", "--camera-yaw", "-inf"});
    EXPECT_EQ(o.frames, 5.0);
    // No --silent is on this line, so another option on it has to turn silent on.
    EXPECT_TRUE(o.silent);
    ASSERT_TRUE(o.at);
    EXPECT_EQ(o.at->x, 1.0f);
    EXPECT_EQ(o.at->y, 2.0f);
    EXPECT_EQ(o.at->yaw, 3.0f);
    // Three numbers leave z at 10000; a fourth replaces it, as "1,2,3,4" gives 4 in the next test.
    EXPECT_EQ(o.at->z, 10000.0f);
    EXPECT_EQ(o.level, 2u);
    EXPECT_EQ(o.load, 3u);
    ASSERT_TRUE(o.face);
    // Names given to --face, --pod and --take come out in lower case, while the key names of
    // --hold keep theirs.
    EXPECT_EQ(o.face->name, "tower");
    EXPECT_EQ(o.face->distance, 12.5f);
    EXPECT_EQ(o.pod, "poda");
    EXPECT_EQ(o.take, "scout");
    EXPECT_EQ(o.size.width, 640u);
    EXPECT_EQ(o.size.height, 480u);
    EXPECT_EQ(o.outcome, true);
    ASSERT_TRUE(o.cursor);
    EXPECT_EQ(o.cursor->x, -0.5f);
    EXPECT_EQ(o.cursor->y, 100.0f);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    EXPECT_EQ(o.look, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(o.help_screen, 2);
    EXPECT_EQ(o.page, 255);
    EXPECT_EQ(o.hold, (std::vector<std::string>{"SCAN_W", "SCAN_A"}));
    EXPECT_EQ(o.design, (std::vector<std::string>{""}));
    ASSERT_TRUE(o.camera_yaw);
    // An infinite angle is accepted, so code that reads camera_yaw can meet one.
    EXPECT_TRUE(std::isinf(*o.camera_yaw) && *o.camera_yaw < 0);
}

TEST(Options, EdgeCasesOfTheConversions) {
    // The number is parsed but not held to a range: 5 comes out as 5.
    EXPECT_EQ(parsed({"--level", "5"}).level, 5u);
    EXPECT_EQ(parsed({"--level", "eAsY"}).level, 0u);
    EXPECT_EQ(parsed({"--at", "1,2,3,4"}).at->z, 4.0f);
    // A single number leaves the point unset without an error, and numbers after the second are
    // ignored, as "1,2,3" shows below.
    EXPECT_FALSE(parsed({"--build", "7"}).build);
    EXPECT_FALSE(parsed({"--ghost", "7"}).ghost);
    const auto build = parsed({"--build", "1,2,3"}).build;
    ASSERT_TRUE(build);
    EXPECT_EQ(build->x, 1.0f);
    EXPECT_EQ(build->y, 2.0f);
    EXPECT_EQ(parsed({"--outcome", "lost"}).outcome, false);
    // Unlike the words of --level, "won" is matched with its case, and "Won" counts as false
    // without an error.
    EXPECT_EQ(parsed({"--outcome", "Won"}).outcome, false);
    EXPECT_EQ(parsed({"--windowed", "--fullscreen"}).window_mode, kFullscreen);
    EXPECT_EQ(parsed({"--fullscreen", "--windowed"}).window_mode, kWindowed);
    // An option that needs a value takes the next argument whatever it looks like, so --silent
    // becomes the path here and the flag stays off.
    EXPECT_EQ(parsed({"--game", "--silent"}).game, std::filesystem::path("--silent"));
    EXPECT_FALSE(parsed({"--game", "--silent"}).silent);
    // The last value counts; --hold and --design replace their lists.
    EXPECT_EQ(parsed({"--mission", "a", "--mission", "b"}).mission, "b");
    EXPECT_EQ(parsed({"--hold", "SCAN_A", "--hold", "SCAN_B"}).hold, std::vector<std::string>{"SCAN_B"});
    // No option is compared with another here.
    const Options release = parsed({"--press", "10", "--release", "5", "--load", "0"});
    EXPECT_EQ(release.press, 10u);
    EXPECT_EQ(release.release, 5u);
    EXPECT_EQ(release.load, 0u);
}

TEST(Options, TapsAndKeysAppendInOrder) {
    const Options o = parsed({"--tap", "10:SCAN_A", "--tap", "20:SCAN_B:x", "--keys",
                              "500:SCAN_,1000:fullscreen", "--keys", "+2e3:escape,3:up,4:down,5:left,6:right,7:enter",
                              "--keys", "8:SCAN_W+,9:SCAN_W-,10:mouse:-40.5:3,11:SCAN_+,12:click:130:256.5"});
    // A tap is split at its first colon only, so "20:SCAN_B:x" keeps "SCAN_B:x" as its key.
    EXPECT_EQ(o.taps, (std::vector<KeyTap>{{10, "SCAN_A"}, {20, "SCAN_B:x"}}));
    using namespace key_action;
    // Entries stay in the order given, not sorted by time: 2000 comes before 3. Times are read as
    // floats, so "+2e3" is 2000. A trailing + or - on a SCAN_ name makes a Hold with true or false
    // and is cut from the name; without one the entry is a Press. The prefix alone is enough of a
    // name, so "SCAN_+" holds "SCAN_".
    const std::vector<ScriptedKey> keys = {
        {500, Press{"SCAN_"}},         {1000, Fullscreen{}},          {2000, Menu{ShellKey::Escape}},
        {3, Menu{ShellKey::Up}},       {4, Menu{ShellKey::Down}},     {5, Menu{ShellKey::Left}},
        {6, Menu{ShellKey::Right}},    {7, Menu{ShellKey::Enter}},    {8, Hold{"SCAN_W", true}},
        {9, Hold{"SCAN_W", false}},    {10, Move{-40.5f, 3.0f}},      {11, Hold{"SCAN_", true}},
        {12, Click{130.0f, 256.5f}},
    };
    EXPECT_EQ(o.keys, keys);
}

// A misspelt or dropped flag fails the whole line: parsed reports the unknown argument and returns
// defaults, and the checks below then fail as well.
TEST(Options, EveryFlagIsKnown) {
    const Options o = parsed({"--choose-game", "--headless", "--log", "--trace", "--silent", "--hq", "--wingmen",
                              "--capture", "--zoom", "--tilde", "--stretch-hud", "--fly", "--skip-briefing",
                              "--god-mode", "--sway", "--capture-idle", "--fire-below", "--play-on", "--run-on",
                              "--same-row", "--game-keys", "--all-missions", "--save-to-game", "--top-down",
                              "--objectives", "--map", "--game-menu", "--designer"});
    // The loop sees bare values, so a failure does not say which flag was off. A new flag has to
    // be added both here and to the arguments above.
    for (bool flag : {o.choose_game, o.headless, o.log, o.trace, o.silent, o.hq, o.wingmen, o.capture, o.zoom,
                      o.tilde, o.stretch_hud, o.fly, o.skip_briefing, o.god_mode, o.sway, o.capture_idle,
                      o.fire_below, o.play_on, o.run_on, o.same_row, o.game_keys, o.all_missions, o.save_to_game,
                      o.top_down, o.objectives, o.map, o.game_menu, o.designer})
        EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace halvore::app
