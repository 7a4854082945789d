/*
 * Checks the painter that turns interface units on a 640 x 480 plane into window pixels and
 * gathers the vertices the window will draw. The first tests fix the mapping in both directions.
 * The later ones push quads, triangles, sprites and text into a fresh painter and read back its
 * batches and text runs. The painter's anchor, layer and screen are plain state read at each push,
 * so a test sets them before the call they should affect. Batches keep the order of the pushes,
 * which is why the checks can address vertices by fixed index.
 */
#include "world/cockpit/hud.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace halvore::world {
namespace {

using platform::UiVertex;

// Without stretch both axes scale by height / 480, and the horizontal anchor shares out the width
// left over. At 1280 x 720 the scale is 1.5, the plane is 960 pixels wide and 320 are spare, so
// unit x 0 lands at 160 with anchor 0.5, at 320 with anchor 1 and at 0 with anchor 0. With stretch
// x scales by width / 640, no width is spare and the anchor has no effect.
TEST(UiPainter, MapsInterfaceUnitsToWindowPixels) {
    struct Case {
        float w, h;
        bool stretch;
        float ax, ay;
        UiPoint point, pixel;
    };
    const Case cases[] = {
        {640, 480, false, 0.5f, 0.5f, {0, 0}, {0, 0}},
        {640, 480, false, 1, 1, {640, 480}, {640, 480}},
        {640, 480, true, 0, 0, {320, 240}, {320, 240}},
        {1280, 720, false, 0.5f, 0.5f, {0, 0}, {160, 0}},
        {1280, 720, false, 0.5f, 0.5f, {640, 480}, {1120, 720}},
        {1280, 720, false, 1, 0, {640, 0}, {1280, 0}},
        {1280, 720, false, 1, 0, {0, 0}, {320, 0}},
        {1280, 720, false, 0, 0, {640, 0}, {960, 0}},
        {1280, 720, true, 1, 0, {0, 0}, {0, 0}},
        {1280, 720, true, 0.5f, 0.5f, {640, 480}, {1280, 720}},
        {1366, 768, false, 0.5f, 0.5f, {0, 0}, {171, 0}},  // 683 - 320 * 1.6
        {1366, 768, false, 1, 1, {0, 0}, {342, 0}},
        {1366, 768, false, 0, 1, {640, 240}, {1024, 384}},
        {1366, 768, false, 0.5f, 0, {320, 100}, {683, 160}},
        {1366, 768, true, 0, 0, {640, 480}, {1366, 768}},
        {1920, 1080, false, 0.5f, 0.5f, {0, 480}, {240, 1080}},
        {1920, 1080, false, 1, 1, {600, 460}, {1830, 1035}},
        {1920, 1080, false, 0, 0, {100, 40}, {225, 90}},
        {1920, 1080, true, 0.5f, 0.5f, {160, 120}, {480, 270}},
    };
    for (const auto& c : cases) {
        const UiScreen screen{c.w, c.h, c.stretch};
        const UiPoint px = ui_point_to_pixel(screen, c.point, c.ax, c.ay);
        EXPECT_FLOAT_EQ(px[0], c.pixel[0]) << c.w << "x" << c.h << " anchor " << c.ax << "," << c.ay;
        EXPECT_FLOAT_EQ(px[1], c.pixel[1]) << c.w << "x" << c.h << " anchor " << c.ax << "," << c.ay;
        const UiPoint ndc = ui_point_to_ndc(screen, c.point, c.ax, c.ay);
        // Device coordinates run from -1 to 1 with y pointing up, so the y formula is mirrored:
        // pixel x 160 of 1280 gives -0.75, while pixel y 0 gives 1.
        EXPECT_NEAR(ndc[0], 2 * c.pixel[0] / c.w - 1, 1e-5);
        EXPECT_NEAR(ndc[1], 1 - 2 * c.pixel[1] / c.h, 1e-5);

        // Pushes land where the mapping says, under the painter's anchor.
        UiPainter painter = new_ui_painter(screen, nullptr, nullptr);
        painter.anchor = {c.ax, c.ay};
        // All four corners are the same point, so vertex 0 carries the mapped point whatever the
        // corner order. The vertices hold pixels; turning them into device coordinates is left for
        // later.
        push_gradient_quad(painter, 0, {c.point, c.point, c.point, c.point}, {});
        EXPECT_FLOAT_EQ(painter.batches[0].vertices[0].x, c.pixel[0]);
        EXPECT_FLOAT_EQ(painter.batches[0].vertices[0].y, c.pixel[1]);
    }
}

// The way back assumes the centred plane, the anchor 0.5 of the mapping above. Points beside the
// plane are not clamped: pixel x 0 at 1280 x 720 gives (0 - 160) / 1.5, about -106.7 units, so a
// caller must expect negative values and values above 640.
TEST(UiPainter, PixelsBackToInterfaceUnits) {
    struct Case {
        float w, h;
        bool stretch;
        UiPoint pixel, point;
    };
    const Case cases[] = {
        {1280, 720, false, {640, 360}, {320, 240}},      {1280, 720, true, {640, 360}, {320, 240}},
        {1280, 720, false, {0, 0}, {-320.0f / 3, 0}},    {1280, 720, true, {0, 0}, {0, 0}},
        {1366, 768, false, {171, 0}, {0, 0}},            {1920, 1080, false, {1680, 1080}, {640, 480}},
        {640, 480, false, {10, 20}, {10, 20}},
    };
    for (const auto& c : cases) {
        const UiPoint p = screen_to_ui({c.w, c.h, c.stretch}, c.pixel);
        EXPECT_NEAR(p[0], c.point[0], 1e-3) << c.w << " " << c.pixel[0];
        EXPECT_NEAR(p[1], c.point[1], 1e-3) << c.w << " " << c.pixel[1];
    }
}

// A push joins the last batch only when blend and layer both match it. The blends 0, 0, 1, 0
// therefore give batches of 12, 6 and 6 vertices: the last quad does not go back to the first
// batch, since that would draw it beneath the one of blend 1.
TEST(UiPainter, BatchesFollowBlendAndLayer) {
    UiPainter painter = new_ui_painter({640, 480, false}, nullptr, nullptr);
    const std::array<UiPoint, 4> corners{};
    for (const std::uint8_t blend : {0, 0, 1, 0}) push_ui_quad(painter, blend, corners, {}, 1, 2, {});
    // The new layer splits off a batch although the blend is still 0, and the two triangles then
    // share it with 3 vertices each.
    painter.layer = 2;
    push_ui_triangle(painter, 0, {}, {}, 3, {});
    push_ui_triangle(painter, 0, {}, {}, 3, {});
    ASSERT_EQ(painter.batches.size(), 4u);
    const std::vector<std::pair<int, int>> expect{{0, 0}, {1, 0}, {0, 0}, {0, 2}};
    const std::vector<std::size_t> sizes{12, 6, 6, 6};
    for (std::size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(painter.batches[i].blend, expect[i].first) << i;
        EXPECT_EQ(painter.batches[i].layer, expect[i].second) << i;
        EXPECT_EQ(painter.batches[i].vertices.size(), sizes[i]) << i;
    }
    EXPECT_EQ(painter.batches[3].vertices[0].textured, 1);
    EXPECT_EQ(painter.batches[3].vertices[0].page, 3);
}

TEST(UiPainter, QuadsSplitIntoTwoTriangles) {
    UiPainter painter = new_ui_painter({640, 480, false}, nullptr, nullptr);
    const std::array<Rgba, 4> colours{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}};
    push_gradient_quad(painter, 1, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, colours);
    const auto& v = painter.batches[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    // Both triangles start at corner 0 and share the diagonal from 0 to 2. Other checks rely on
    // this order: vertex 2 is the third corner and vertex 5 is the fourth.
    const int order[] = {0, 1, 2, 0, 2, 3};
    const UiPoint at[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].colour, colours[order[i]]);
        EXPECT_EQ((UiPoint{v[i].x, v[i].y}), at[order[i]]);
        // A gradient quad takes no page, so its vertices are marked untextured and their page
        // coordinates stay at zero.
        EXPECT_EQ(v[i].textured, 0);
        EXPECT_EQ((UiPoint{v[i].u, v[i].v}), (UiPoint{0, 0}));
    }
}

// The page corner each destination corner (left top, right top, right bottom, left bottom) took.
std::vector<UiPoint> corner_uvs(const UiPainter& painter) {
    // Reads only the first quad of the last batch, which must hold at least 6 vertices. A quad
    // that joined an existing batch would not be seen here.
    const auto& v = painter.batches.back().vertices;
    return {{v[0].u, v[0].v}, {v[1].u, v[1].v}, {v[2].u, v[2].v}, {v[5].u, v[5].v}};
}

// The rotation counts quarter turns. With r turns, the left top destination corner takes page
// corner (4 - r) modulo 4: one turn gives c3, three turns give c1. Rotation 6 equals 2, so values
// above 3 wrap round instead of failing.
TEST(UiPainter, SpritesTurnAndMirror) {
    const SkinSprite sprite{.x = 10, .y = 20, .w = 4, .h = 2, .page = 5, .rotation = 0};
    // The sprite's corners on the page, from its origin and size: 10 + 4 = 14 and 20 + 2 = 22.
    const UiPoint c0{10, 20}, c1{14, 20}, c2{14, 22}, c3{10, 22};
    struct Case {
        std::uint8_t rotation;
        std::vector<UiPoint> uvs;
    };
    const Case cases[] = {
        {0, {c0, c1, c2, c3}}, {1, {c3, c0, c1, c2}}, {2, {c2, c3, c0, c1}}, {3, {c1, c2, c3, c0}}, {6, {c2, c3, c0, c1}},
    };
    for (const auto& c : cases) {
        UiPainter painter = new_ui_painter({640, 480, false}, nullptr, nullptr);
        SkinSprite turned = sprite;
        turned.rotation = c.rotation;
        push_sprite(painter, turned, {0, 0, 10, 10}, {1, 1, 1, 1});
        EXPECT_EQ(corner_uvs(painter), c.uvs) << static_cast<int>(c.rotation);
        EXPECT_EQ(painter.batches[0].blend, 0);
        EXPECT_EQ(painter.batches[0].vertices[0].page, 5);
    }
    // A rect from right to left keeps the page corners on the destination corners as named, so
    // the art shows mirrored.
    UiPainter painter = new_ui_painter({640, 480, false}, nullptr, nullptr);
    push_sprite(painter, sprite, {10, 0, 0, 10}, {1, 1, 1, 1});
    const auto& v = painter.batches[0].vertices;
    EXPECT_EQ((UiPoint{v[0].x, v[0].y}), (UiPoint{10, 0}));
    EXPECT_EQ((UiPoint{v[0].u, v[0].v}), c0);

    // Blend 1 differs from the sprite's blend 0, so this opens batch 1 and corner_uvs sees this
    // quad. Both rects are origin and size: the page side ends at 1 + 3 and 2 + 4, the destination
    // at 100 + 30 and 50 + 40.
    push_page_rect(painter, 1, 7, {1, 2, 3, 4}, {100, 50, 30, 40}, {});
    EXPECT_EQ(corner_uvs(painter), (std::vector<UiPoint>{{1, 2}, {4, 2}, {4, 6}, {1, 6}}));
    EXPECT_EQ((UiPoint{painter.batches[1].vertices[2].x, painter.batches[1].vertices[2].y}), (UiPoint{130, 90}));
    // This form takes its size from the page rect, so the quad ends at 100 + 3 and 50 + 4. It
    // joins batch 1, hence index 8: the six vertices of the quad before, then the third corner.
    push_page_rect_at(painter, 1, 7, {1, 2, 3, 4}, {100, 50}, {});
    EXPECT_EQ((UiPoint{painter.batches[1].vertices[8].x, painter.batches[1].vertices[8].y}), (UiPoint{103, 54}));
}

// Gives each of the 256 characters an advance of 10, so a text's width is ten times its length.
platform::BitmapFont ten_pixel_font() {
    platform::BitmapFont font;
    font.glyphs.assign(256, platform::Glyph{0, 0, 0, 10});
    return font;
}

TEST(UiPainter, TextRuns) {
    const platform::BitmapFont font = ten_pixel_font();
    UiPainter painter = new_ui_painter({1280, 720, false}, &font, nullptr);
    painter.anchor = {0, 0};
    emit_text(painter, "hi", {320, 240}, 0x80FF0000);
    ASSERT_EQ(painter.game_text.size(), 1u);
    const auto& run = painter.game_text[0];
    EXPECT_EQ(run.text, "hi");
    EXPECT_FALSE(run.wrap);
    // With anchor 0 unit x 320 is pixel 480, which gives -0.25. Unit y 240 is pixel 360, the
    // middle of 720, which gives 0.
    EXPECT_FLOAT_EQ(run.anchor[0], 2 * 480.0f / 1280 - 1);
    EXPECT_FLOAT_EQ(run.anchor[1], 0);
    EXPECT_EQ(run.colour[0], 1.0f);
    EXPECT_EQ(run.colour[1], 0.0f);
    EXPECT_EQ(run.colour[2], 0.0f);
    // The colour word holds alpha in its top byte, then red, green and blue: 0x80 is 128 / 255.
    EXPECT_NEAR(run.colour[3], 0.50196, 1e-5);
    EXPECT_EQ(run.scale, 1.5f);
    EXPECT_EQ(run.align, platform::TextAlign::Left);

    painter.screen.stretch = true;
    emit_menu_text(painter, "m", {0, 0}, 0xFF000000);
    EXPECT_EQ(painter.menu_text.at(0).scale, 1.5f);  // the height's scale, also when stretched
    EXPECT_EQ(painter.menu_text.at(0).anchor, (std::array<float, 2>{-1, 1}));

    // Centred by the game font's width (10 per character).
    painter = new_ui_painter({640, 480, false}, &font, nullptr);
    painter.anchor = {0, 0};
    // The x is left + (width - text width) / 2, cut towards zero. A text wider than its box hangs
    // over both sides evenly, so x may be negative: 10 + (100 - 140) / 2 = -10. Rounding down
    // would give -15 in the last case, not -14.
    emit_text_centred(painter, "abcd", 10, 100, 5, 0xFFFFFFFF);                 // 40 wide: x 40
    emit_text_centred(painter, std::string(14, 'a'), 10, 100, 5, 0xFFFFFFFF);  // 140 wide: x -10
    emit_text_centred(painter, "abc", 10, 101, 5, 0xFFFFFFFF);                  // 45.5 truncates to 45
    emit_text_centred(painter, std::string(15, 'a'), 10, 101, 5, 0xFFFFFFFF);  // -14.5 truncates to -14
    const float xs[] = {40, -10, 45, -14};
    // Undoes the device mapping for a window 640 wide, where one unit is one pixel.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((painter.game_text[i].anchor[0] + 1) * 320, xs[i], 1e-3) << i;
}

// The lookup lowers the case of the name asked for, not of the keys, so a skin must be filled with
// lower case names. A mere prefix of a key finds nothing.
TEST(UiPainter, FindsSpritesByLowerCaseName) {
    const Skin skin{{"ccres_body_text", {.x = 1, .y = 2, .w = 3, .h = 4, .page = 1, .rotation = 0}}};
    EXPECT_EQ(find_sprite(skin, "CCRES_BODY_TEXT")->x, 1.0f);
    EXPECT_EQ(find_sprite(skin, "ccres_body_text")->page, 1);
    EXPECT_FALSE(find_sprite(skin, "ccres_body"));
}

}  // namespace
}  // namespace halvore::world
