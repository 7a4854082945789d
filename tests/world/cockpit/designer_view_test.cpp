// The designer inside the cockpit's frame: its previews get their cameras and window viewports,
// and the focus marker ties the selected slot's row to its place on the turning design.
#include "world/cockpit/designer_view.hpp"

#include <gtest/gtest.h>

#include "tests/support/bitmap_font_fixture.hpp"
#include "world/cockpit/game_menu.hpp"

namespace halvore::world {
namespace {

// A design of one chassis with a turret slot selected on tab 1; the focus at the sphere's centre,
// the origin.
DesignerState focused_state() {
    DesignerState s;
    s.design = DesignNode{"r_t_scout", {}, -1, 0};
    s.design_sphere = sim::Sphere{{0, 0, 0}, 2};
    s.focus = glm::vec3(0, 0, 0);
    s.file_name = "UNITS\\designer_1.dat";
    s.revision = 4;
    s.tab = 1;
    s.slots.items = {DesignerItem{.label = "Turret mount"}};
    s.slots.selected = 0;
    s.candidates.items = {DesignerItem{.label = "Light turret", .part = "e_tur_main_light"}};
    s.candidates.selected = 0;
    s.candidate_sphere = sim::Sphere{{0, 0, 1}, 1};
    return s;
}

// Green quads on layer 1: the marker's lines.
std::size_t marker_quads(const UiPainter& painter) {
    std::size_t n = 0;
    for (const auto& batch : painter.batches) {
        if (batch.layer != 1) continue;
        for (std::size_t v = 0; v + 5 < batch.vertices.size(); v += 6) {
            const auto& c = batch.vertices[v].colour;
            n += c[0] == 0 && c[1] == 1 && c[2] == 0 && batch.vertices[v].textured == 0;
        }
    }
    return n;
}

TEST(DesignerView, ThePreviewsTakeTheirCamerasAndWindowViewports) {
    Cockpit cockpit;
    cockpit.game_font = cockpit.menu_font = test::synthetic_bitmap_font();
    cockpit.designer.state = focused_state();
    // 1280 x 720: the interface is scaled by 1.5 about the window's centre.
    UiPainter painter = new_ui_painter({1280, 720, false}, &cockpit.game_font, &cockpit.menu_font);
    const auto requests = designer_page(cockpit, painter, 3500);
    ASSERT_EQ(requests.size(), 2u);
    const PreviewRequest& whole = requests[0];
    EXPECT_EQ(whole.kind, 1u);
    EXPECT_EQ(whole.model, "UNITS\\designer_1.dat");
    EXPECT_EQ(whole.revision, 4u);
    const std::array<float, 4> viewport{(195 - 320) * 1.5f + 640, (10 - 240) * 1.5f + 360, 250 * 1.5f, 290 * 1.5f};
    EXPECT_EQ(whole.viewport, viewport);
    const float spin = cockpit.designer.state->spin;
    EXPECT_GT(spin, 0.0f) << "the model turns with the frame's time";
    const PreviewCamera camera = model_preview_camera({0, 0, 0}, 2, spin, viewport);
    EXPECT_EQ(whole.view_proj, camera.view_proj);
    EXPECT_EQ(whole.transform, camera.transform);
    EXPECT_EQ(requests[1].kind, 3u);
    EXPECT_EQ(requests[1].model, "e_tur_main_light");
    EXPECT_EQ(requests[1].revision, 0u);
    // The focus at the sphere's centre lies in the middle of the whole design's view; the marker is
    // the row's lead, the drop, the arm and the four sides of the square.
    const auto point = designer_focus_point(*cockpit.designer.state, whole);
    ASSERT_TRUE(point);
    EXPECT_NEAR((*point)[0], 320, 1);
    EXPECT_NEAR((*point)[1], 155, 1);
    EXPECT_EQ(marker_quads(painter), 7u);
}

TEST(DesignerView, TheFocusMarkerShowsOnlyForAShownSlotRowOfTheTabsThatPlaceParts) {
    struct Case {
        const char* what;
        void (*change)(DesignerState&);
        bool shown;
    };
    const Case cases[] = {
        {"tab 1", [](DesignerState&) {}, true},
        {"tab 2", [](DesignerState& s) { s.tab = 2; }, true},
        {"tab 5", [](DesignerState& s) { s.tab = 5; }, true},
        {"tab 0", [](DesignerState& s) { s.tab = 0; }, false},
        {"tab 3", [](DesignerState& s) { s.tab = 3; }, false},
        {"no focus", [](DesignerState& s) { s.focus.reset(); }, false},
        {"no slot row", [](DesignerState& s) { s.slots.selected.reset(); }, false},
        {"the row scrolled away", [](DesignerState& s) { s.slots.scroll = 1; }, false},
        {"behind the eye",
         [](DesignerState& s) {
             s.focus = glm::vec3(-100, 0, 0);  // unturned: the eye looks along +x from the sphere's -x side
             s.last_frame_ms = 3500;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cockpit cockpit;
        cockpit.designer.state = focused_state();
        c.change(*cockpit.designer.state);
        UiPainter painter = new_ui_painter({640, 480, false}, nullptr, nullptr);
        designer_page(cockpit, painter, 3500);
        EXPECT_EQ(marker_quads(painter) == 7, c.shown);
    }
}

// The designer is drawn and takes the input only over a factory or a command mode, with nothing
// in front of it.
TEST(DesignerView, ShownOverTheFactoryAndCommandModesOnly) {
    Cockpit cockpit;
    Play play;
    play.modes = {Mode{}, Mode{ModeTag::Factory, 1}};
    EXPECT_FALSE(designer_shown(cockpit, play)) << "closed";
    cockpit.designer.state = focused_state();
    EXPECT_TRUE(designer_shown(cockpit, play));
    cockpit.objectives_open = true;
    EXPECT_FALSE(designer_shown(cockpit, play));
    cockpit.objectives_open = false;
    for (const auto& [top, shown] : {std::pair{ModeTag::HqCommand, true}, std::pair{ModeTag::Command, true},
                                    std::pair{ModeTag::GameMenu, false}, std::pair{ModeTag::OnFoot, false},
                                    std::pair{ModeTag::Driving, false}}) {
        play.modes.back() = Mode{top, 1};
        EXPECT_EQ(designer_shown(cockpit, play), shown) << static_cast<int>(top);
    }
}

}  // namespace
}  // namespace halvore::world
