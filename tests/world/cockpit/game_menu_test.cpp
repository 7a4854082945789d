// The game menu and its save-slot dialog drawn into a painter over a tiny skin and the in-memory
// font (advance 6 per "A", lines 8 high); their hit tests and typing; the preview camera.
#include "world/cockpit/game_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/bitmap_font_fixture.hpp"

namespace halvore::world {
namespace {

constexpr UiScreen kScreen{640, 480, false};
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Cockpit menu_cockpit() {
    Cockpit c;
    c.game_font = c.menu_font = c.tool_font = test::synthetic_bitmap_font();
    c.texts = {{3080, "BACK"}, {3081, "SAVE"}, {3082, "MENUS"}, {3083, "QUIT"}, {5085, "MENU"},
               {5086, "SLOTS"}, {6212, "OK"},  {6213, "CANCEL"}};
    for (const char* name : {"ccres_lamp_text_ending_normal", "ccres_lamp_text_ending_pressed", "ccres_body_text",
                             "ccres_ending_text", "ccres_ending_stub", "ccres_body_stub"})
        c.skin[name] = SkinSprite{.x = 0, .y = 0, .w = 8, .h = 8, .page = 1};
    return c;
}

Play in_menu(bool training) {
    Play play;
    play.modes = {Mode{}, Mode{ModeTag::GameMenu, 0}};
    play.training = training;
    return play;
}

// The colour of the game-font run with that text, 0 when there is none.
std::uint32_t colour_of(const CockpitFrame& f, std::string_view text) {
    for (const auto& r : f.game_text)
        if (r.text == text) {
            const auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 255.0f)); };
            return byte(r.colour[3]) << 24 | byte(r.colour[0]) << 16 | byte(r.colour[1]) << 8 | byte(r.colour[2]);
        }
    return 0;
}

TEST(GameMenu, ItemsAreGreenWhiteUnderThePointerAndGreyInTraining) {
    for (const bool training : {false, true}) {
        SCOPED_TRACE(training);
        Cockpit c = menu_cockpit();
        c.pointer = UiPoint{300.0f, 240.0f};  // over item 1 (235 to 260)
        const Play play = in_menu(training);
        const CockpitFrame f = build_cockpit_frame(c, play, kScreen, kIdentity);
        EXPECT_EQ(colour_of(f, "MENU"), 0xFFFFFFFFu);
        EXPECT_EQ(colour_of(f, "BACK"), 0xFF80FF80u);
        EXPECT_EQ(colour_of(f, "SAVE"), training ? 0xFF808080u : 0xFFFFFFFFu);
        EXPECT_EQ(colour_of(f, "MENUS"), training ? 0xFF808080u : 0xFF80FF80u);
        EXPECT_EQ(colour_of(f, "QUIT"), 0xFF80FF80u);
        EXPECT_EQ(colour_of(f, "Play the mission again"), 0u);
        // The dim layer first: the whole window in black at 60 %.
        ASSERT_FALSE(f.batches.empty());
        EXPECT_FLOAT_EQ(f.batches[0].vertices[0].colour[3], 0.6f);
    }
    // The menu keys' row draws as under the pointer; the program's fifth row shows when asked.
    Cockpit c = menu_cockpit();
    c.menu_key_row = 3;
    c.menu_again_row = true;
    const CockpitFrame f = build_cockpit_frame(c, in_menu(false), kScreen, kIdentity);
    EXPECT_EQ(colour_of(f, "QUIT"), 0xFFFFFFFFu);
    EXPECT_EQ(colour_of(f, "Play the mission again"), 0xFF80FF80u);
}

TEST(GameMenu, ItemUnderAPoint) {
    const Play play = in_menu(false), training = in_menu(true);
    struct Case {
        UiPoint p;
        std::uint8_t item, in_training;
    };
    for (const Case& c : {Case{{210, 210}, 0, 0}, Case{{429, 234.9f}, 0, 0}, Case{{300, 235}, 1, 255},
                          Case{{300, 270}, 2, 255}, Case{{300, 309}, 3, 3}, Case{{300, 310}, 255, 255},
                          Case{{430, 220}, 255, 255}, Case{{209.9f, 220}, 255, 255}, Case{{300, 209}, 255, 255}}) {
        SCOPED_TRACE(testing::Message() << c.p[0] << "," << c.p[1]);
        EXPECT_EQ(game_menu_item_at(play, c.p), c.item);
        EXPECT_EQ(game_menu_item_at(training, c.p), c.in_training);
    }
    EXPECT_EQ(game_menu_item_at(play, {300, 320}, true), kMenuAgainItem);
}

TEST(SlotDialog, AFirstClickChoosesASecondTypesAndConfirmOrCancelAnswer) {
    SlotDialog d;
    d.names[2] = "Old";
    EXPECT_EQ(game_menu_slot_click(d, {300, 360}), SlotClick{});  // confirm with no slot chosen
    EXPECT_EQ(game_menu_slot_click(d, {300, 244}), SlotClick{});  // row 2 (244 to 265)
    EXPECT_EQ(d.selected, 2u);
    EXPECT_FALSE(d.editing);
    EXPECT_EQ(game_menu_input(d, 'x'), std::nullopt);
    EXPECT_EQ(d.names[2], "Old");
    game_menu_slot_click(d, {300, 250});
    EXPECT_TRUE(d.editing);
    game_menu_slot_click(d, {300, 202});  // another row: chosen, not typed into
    EXPECT_EQ(d.selected, 0u);
    EXPECT_FALSE(d.editing);
    game_menu_slot_click(d, {300, 244});
    game_menu_slot_click(d, {300, 244});
    EXPECT_EQ(game_menu_input(d, 'x'), std::nullopt);
    EXPECT_EQ(d.names[2], "Oldx");
    EXPECT_EQ(game_menu_slot_click(d, {300, 360}), SlotClick(SlotConfirm{"Oldx", 2}));
    EXPECT_EQ(game_menu_slot_click(d, {300, 384.9f}), SlotClick(SlotConfirm{"Oldx", 2}));
    EXPECT_EQ(game_menu_slot_click(d, {300, 385}), SlotClick(SlotCancel{}));
    for (const UiPoint p : {UiPoint{430, 244}, UiPoint{300, 328}, UiPoint{300, 410}, UiPoint{300, 201}})
        EXPECT_EQ(game_menu_slot_click(d, p), SlotClick{}) << p[0] << "," << p[1];
    EXPECT_EQ(d.selected, 2u);
}

TEST(SlotDialog, TypingKeepsSixteenLettersBacksOverACharacterAndEnterConfirms) {
    SlotDialog d;
    d.selected = 4;
    d.editing = true;
    EXPECT_EQ(game_menu_input(d, 8), std::nullopt);  // nothing to take back
    EXPECT_EQ(game_menu_input(d, 13), (SlotConfirm{"", 4}));
    for (const std::uint32_t c : {U'A', U' ', U'-', U'.', U'7', U'\u00e9', U'\u0436', U'\u2014', U'\u00d7'})
        game_menu_input(d, c);
    EXPECT_EQ(d.names[4], "A7\u00e9\u0436");
    game_menu_input(d, 8);
    EXPECT_EQ(d.names[4], "A7\u00e9");
    d.names[4] = "ABCDEFGHIJKLMNO\u00e9";  // sixteen characters, seventeen bytes
    game_menu_input(d, 'Z');
    EXPECT_EQ(d.names[4], "ABCDEFGHIJKLMNO\u00e9");
    EXPECT_EQ(game_menu_input(d, 13), (SlotConfirm{"ABCDEFGHIJKLMNO\u00e9", 4}));
}

TEST(SlotDialog, DrawsTheSlotsTheChoiceTheEntryAndTheFailure) {
    Cockpit c = menu_cockpit();
    c.slot_dialog.emplace();
    c.slot_dialog->names[1] = "Ridge";
    c.slot_dialog->selected = 3;
    const Play play = in_menu(false);
    CockpitFrame f = build_cockpit_frame(c, play, kScreen, kIdentity);
    EXPECT_EQ(colour_of(f, "SLOTS"), 0xFFFFFFFFu);
    EXPECT_EQ(colour_of(f, "Ridge"), 0xFF80FF80u);
    EXPECT_EQ(std::count_if(f.game_text.begin(), f.game_text.end(), [](const auto& r) { return r.text == "empty"; }), 5);
    EXPECT_EQ(colour_of(f, "OK"), 0xFF80FF80u);
    EXPECT_EQ(colour_of(f, "BACK"), 0u);
    // Typing into row 1: its name at (225, y + 4) and the caret while the clock's half second is even.
    c.slot_dialog->selected = 1;
    c.slot_dialog->editing = true;
    c.slot_dialog->failure = "the disk is full";
    const std::size_t plain = build_cockpit_frame(c, play, kScreen, kIdentity).batches.size();
    f = build_cockpit_frame(c, play, kScreen, kIdentity);
    EXPECT_EQ(colour_of(f, "The game was not saved"), 0xFFFFFFFFu);
    EXPECT_EQ(colour_of(f, "the disk is full"), 0xFFFFFFFFu);
    EXPECT_EQ(colour_of(f, "SLOTS"), 0u);
    EXPECT_EQ(colour_of(f, "Ridge"), 0xFFFFFFFFu);
    std::size_t quads_on = 0, quads_off = 0;
    for (const auto& b : f.batches) quads_on += b.vertices.size();
    c.clock_ms = 500.0;
    for (const auto& b : build_cockpit_frame(c, play, kScreen, kIdentity).batches) quads_off += b.vertices.size();
    EXPECT_EQ(quads_on, quads_off + 6);
    EXPECT_GT(plain, 0u);
}

TEST(PreviewCamera, DistanceAndPlanesFollowTheRadius) {
    // The projection's A and B give near = B / (A + 1) and far = B / A.
    const auto planes = [](const PreviewCamera& cam) {
        // view_proj = P x V with V's z row -(x) - d: column 0's z and w are -A and 1; column 3's
        // z is -A d + B and its w d.
        const float a = -cam.view_proj[2], d = cam.view_proj[15], b = cam.view_proj[14] + a * d;
        return std::array<float, 3>{d, b / (a + 1.0f), b / a};
    };
    struct Case {
        float radius, distance, near, far;
    };
    for (const Case& c : {Case{0.2f, 0.7f, 0.3f, 2.5f}, Case{1.0f, 2.0f, 0.05f, 7.0f}, Case{0.5f, 1.0f, 0.05f, 4.0f},
                          Case{0.0f, 0.501f, 0.499f, 1.505f}}) {
        SCOPED_TRACE(c.radius);
        const auto got = planes(model_preview_camera({1, 2, 3}, c.radius, 0.0f, {0, 0, 100, 100}));
        EXPECT_NEAR(got[0], c.distance, 1e-4);
        EXPECT_NEAR(got[1], c.near, 1e-3);
        EXPECT_NEAR(got[2], c.far, 1e-3);
    }
    // Radius 1 at half angle pi/6 on a square viewport: f = cot(pi/6).
    const PreviewCamera one = model_preview_camera({0, 0, 0}, 1.0f, 0.0f, {0, 0, 64, 64});
    EXPECT_NEAR(one.view_proj[4], -1.7320508f, 1e-4);  // world y to clip x, screen right is -y
    EXPECT_NEAR(one.view_proj[9], 1.7320508f, 1e-4);   // world z to clip y
    // A height of 0 reads as 1: the aspect is the width.
    const PreviewCamera flat = model_preview_camera({0, 0, 0}, 1.0f, 0.0f, {0, 0, 4, 0});
    EXPECT_NEAR(flat.view_proj[9], 1.0f / std::tan(std::atan(std::tan(0.5235988f) / 4.0f)), 1e-3);
}

TEST(PreviewCamera, TheModelTurnsAboutItsCentreAndIsTipped) {
    const auto apply = [](const std::array<float, 16>& m, std::array<float, 3> p) {
        std::array<float, 3> out{};
        for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
        return out;
    };
    // No spin: the centre goes to the tipped image of the origin shifted by -c.
    const std::array<float, 3> c{2, 0, 0};
    const PreviewCamera still = model_preview_camera(c, 1.0f, 0.0f, {0, 0, 1, 1});
    const auto centre = apply(still.transform, c);
    EXPECT_NEAR(centre[0], 2.0f * 0.87758255f - 2.0f, 1e-5);
    EXPECT_NEAR(centre[2], 2.0f * 0.47942555f, 1e-5);
    // A quarter turn takes a point one unit along +x of the centre to one unit along -y.
    const PreviewCamera turned = model_preview_camera(c, 1.0f, 1.5707964f, {0, 0, 1, 1});
    const auto p = apply(turned.transform, {3, 0, 0});
    const auto q = apply(still.transform, {2, -1, 0});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-5);
}

}  // namespace
}  // namespace halvore::world
