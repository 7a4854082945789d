#include "world/play/play_bindings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace halvore::world {
namespace {

using keys::KeyBinding;
using keys::KeyBindings;

constexpr const char* kNull = "SCAN_NULL";

// Base rows 1 and 3 are not live: the user's CMD_HELP replaces the first, the user's CMD_PAGER on
// Alt+J (a Miscellaneous command, which clashes with every page) the second.
KeyBindings fixture() {
    KeyBindings b;
    b.base = {{"CMD_PILOT_SELECT_ENEMY", kNull, "SCAN_E"},
              {"CMD_HELP", kNull, "SCAN_F1"},
              {"CMD_QUICK_SAVE", "SCAN_ALT", "SCAN_F7"},
              {"CMD_PILOT_SELECT_ENEMY", "SCAN_ALT", "SCAN_J"},
              {"OWN_PAGE_UNITS", "SCAN_ALT", "SCAN_W"}};
    b.extra = {{"CMD_PILOT_SELECT_ENEMY", "SCAN_ALT", "SCAN_U"}, {"CMD_QUICK_SAVE", kNull, "SCAN_K"}};
    b.user = {{"CMD_HELP", kNull, "SCAN_F4"},
              {"CMD_PAGER", "SCAN_ALT", "SCAN_J"},
              {"CMD_PILOT_SELECT_FRIEND", "SCAN_ALT", kNull},
              {"CMD_NOT_THERE", "SCAN_ALT", "SCAN_V"}};
    return b;
}

// Every row a walk yields, calling it until it ends; a further call after the end still ends.
template <class Next>
std::vector<KeyBinding> walk_all(Next next) {
    std::vector<KeyBinding> out;
    ListWalk walk;
    while (const auto* row = next(walk)) out.push_back(*row);
    EXPECT_EQ(next(walk), nullptr);
    return out;
}

TEST(BindingRows, CommandNameWalksLiveBaseAndExtra) {
    const auto b = fixture();
    const struct {
        const char* command;
        std::vector<KeyBinding> rows;
    } cases[] = {
        {"CMD_PILOT_SELECT_ENEMY", {b.base[0], b.extra[0]}},
        {"CMD_QUICK_SAVE", {b.base[2], b.extra[1]}},
        {"CMD_HELP", {}},  // replaced, and the user's own rows are not walked
        {"CMD_PAGER", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk_all([&](ListWalk& w) { return find_command_name(b, c.command, w); }), c.rows) << c.command;
}

TEST(BindingRows, ClashingWalkSkipsRowsNoLongerLive) {
    const auto b = fixture();
    const struct {
        KeyBinding row;
        std::vector<KeyBinding> rows;
    } cases[] = {
        {{"CMD_PILOT_SATELLITE_MAP", kNull, "SCAN_E"}, {b.base[0]}},
        {{"CMD_GAME_MENU", kNull, "SCAN_K"}, {b.extra[1]}},
        {{"CMD_QUICK_LOAD", "SCAN_ALT", "SCAN_J"}, {}},      // base[3] clashes but is not live
        {{"CMD_PILOT_SELECT_ENEMY", kNull, "SCAN_E"}, {}},   // its own command never clashes
        {{"CMD_PILOT_HQ_MOVE_UP", "SCAN_ALT", "SCAN_U"}, {}},  // HQ and Warbots pages are not active together
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk_all([&](ListWalk& w) { return find_clashing_binding(b, c.row, w); }), c.rows) << c.row.command;
}

TEST(BindingRows, FittingWalkHonoursFlagListedRowsAndFit) {
    const auto b = fixture();
    const struct {
        const char* command;
        std::vector<KeyBinding> listed;
        bool with_base;
        std::vector<KeyBinding> rows;
    } cases[] = {
        {"CMD_QUICK_SAVE", {}, true, {b.base[2], b.extra[1]}},
        {"CMD_QUICK_SAVE", {}, false, {b.extra[1]}},
        {"CMD_QUICK_SAVE", {b.base[2]}, true, {b.extra[1]}},
        {"CMD_PILOT_SELECT_ENEMY", {}, true, {b.base[0], b.extra[0]}},  // base[3] does not fit
        {"CMD_HELP", {}, true, {b.user[0]}},
        {"CMD_PILOT_SELECT_FRIEND", {}, true, {}},  // its one row has no key
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk_all([&](ListWalk& w) { return find_fitting_binding(b, c.command, c.listed, c.with_base, w); }),
                  c.rows)
            << c.command << " " << c.with_base;

    EXPECT_EQ(keep_user_binding_for("CMD_QUICK_SAVE", 7, b.base[2], {}, b), 7);
    EXPECT_EQ(keep_user_binding_for("CMD_QUICK_SAVE", 7, b.base[2], std::vector{b.base[2]}, b), std::nullopt);
    EXPECT_EQ(keep_user_binding_for("CMD_HELP", 7, b.base[2], {}, b), std::nullopt);
}

TEST(BindingRows, PilotRowsNeedAHoldKeyAndAnOddPage) {
    const auto b = fixture();
    // base[0] has no hold key, base[4] is on the HQ page; of the user's rows only Alt+J has both
    // keys and a command of the table.
    const std::vector<KeyBinding> rows = {b.base[2], b.extra[0], b.user[1]};
    EXPECT_EQ(walk_all([&](ListWalk& w) { return pilot_binding_rows(b, w); }), rows);

    const struct {
        KeyBinding row;
        bool kept;
    } cases[] = {
        {{"CMD_PILOT_SELECT_ENEMY", "SCAN_ALT", "SCAN_E"}, true},
        {{"CMD_QUICK_SAVE", "SCAN_ALT", "SCAN_F7"}, true},
        {{"CMD_OBJ_STOP", "SCAN_ALT", "SCAN_F7"}, false},
        {{"CMD_PILOT_HQ_MOVE_UP", "SCAN_ALT", "SCAN_F7"}, false},
        {{"CMD_QUICK_SAVE", kNull, "SCAN_F7"}, false},
        {{"CMD_NOT_THERE", "SCAN_ALT", "SCAN_F7"}, false},
        {{"CMD_HELP", "SCAN_ALT", "SCAN_F7"}, false},  // the user holds CMD_HELP
    };
    for (const auto& c : cases) {
        const auto kept = keep_new_page_binding(b, c.row);
        EXPECT_EQ(kept.has_value(), c.kept) << c.row.command;
        if (kept) {
            EXPECT_EQ(*kept, c.row);
        }
    }
}

TEST(BindingRows, MatchDefaultStepCountsToTheLimit) {
    const KeyBinding save{"CMD_QUICK_SAVE", "SCAN_ALT", "SCAN_F7"};
    DefaultMatchState state{.limit = 1, .remembered = save};
    EXPECT_EQ(binding_matches_default(state, "CMD_QUICK_SAVE", save), DefaultMatch::GoOn);
    EXPECT_EQ(state.count, 1u);
    EXPECT_EQ(binding_matches_default(state, "CMD_HELP", save), DefaultMatch::GoOn);
    EXPECT_EQ(binding_matches_default(state, "CMD_QUICK_SAVE", save), DefaultMatch::LimitReached);

    DefaultMatchState fresh{.limit = 1, .remembered = save};
    EXPECT_EQ(binding_matches_default(fresh, "CMD_QUICK_SAVE", {"CMD_QUICK_SAVE", kNull, "SCAN_F7"}),
              DefaultMatch::Differs);
    DefaultMatchState none{.limit = 0, .remembered = save};
    EXPECT_EQ(binding_matches_default(none, "CMD_QUICK_SAVE", save), DefaultMatch::LimitReached);
}

TEST(BindingRows, MatchDefaultWalkVerdicts) {
    const auto b = fixture();
    const struct {
        const char* command;
        std::size_t limit;
        KeyBinding remembered;
        int verdict;
        std::size_t count;
    } cases[] = {
        {"CMD_QUICK_SAVE", 1, b.base[2], 1, 1},    // a second row
        {"CMD_QUICK_SAVE", 2, b.base[2], 254, 1},  // the second row differs
        {"CMD_QUICK_SAVE", 2, b.extra[1], 254, 1},
        {"CMD_HELP", 1, b.user[0], 2, 1},  // base[1] is replaced; the user's row is visited
        {"CMD_PILOT_SELECT_FRIEND", 1, b.user[2], 2, 0},  // a user row without a key is not
        {"CMD_GAME_MENU", 1, b.base[0], 2, 0},
    };
    for (const auto& c : cases) {
        DefaultMatchState state{.limit = c.limit, .remembered = c.remembered};
        EXPECT_EQ(static_cast<int>(bindings_match_default(b, c.command, state)), c.verdict) << c.command;
        EXPECT_EQ(state.count, c.count) << c.command;
    }
}

}  // namespace
}  // namespace halvore::world
