// The synthetic mission's cockpit drawn headless through the interface scene: the play HUD on foot
// and driving, the HQ, the help screen's keys and messages tabs, the objectives overlay, and the
// game menu with its save page, the commander's pages and the research page. The
// skin's frames and bars are flat amber, its buttons flat cyan (tests/support/synthetic_install),
// so the probes know what each spot shows. Captures go under the build folder (captures/).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/cockpit_previews.hpp"
#include "app/cockpit_scene.hpp"
#include "app/play_session.hpp"
#include "formats/mission.hpp"
#include "render/png.hpp"
#include "render/renderer.hpp"
#include "tests/render/frame_probes.hpp"
#include "tests/render/gpu_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/cockpit/commander_input.hpp"
#include "world/cockpit/research_page.hpp"
#include "world/bases/research_work.hpp"
#include "world/cockpit/messages.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/units/robot.hpp"
#include "world/units/saved_designs.hpp"

namespace halvore {
namespace {

using render::test::at;
using render::test::Pixel;
constexpr std::uint32_t kWidth = 640, kHeight = 480;  // one interface unit a pixel

std::filesystem::path capture_dir() { return std::filesystem::path(HALVORE_EXE).parent_path() / "captures"; }

bool near(const Pixel& got, const Pixel& want, int slack = 3) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - want[k]) > slack) return false;
    return true;
}

std::string text(const Pixel& p) { return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]); }

Pixel rgb(const std::array<std::uint8_t, 4>& c) { return {c[0], c[1], c[2]}; }

// Whether some pixel of the box shows text ink in that colour (the font's ink is white to grey).
bool inked(const render::CapturedFrame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
           const Pixel& colour) {
    return render::test::inked(f, x0, y0, x1, y1, colour, 110);
}

class CockpitCapture : public render::test::GpuTest {
protected:
    static void SetUpTestSuite() {
        GpuTest::SetUpTestSuite();
        game_ = new test::TempDir;
        test::make_synthetic_install(game_->path());
    }
    static void TearDownTestSuite() {
        delete game_;
        game_ = nullptr;
        GpuTest::TearDownTestSuite();
    }

    void SetUp() override {
        GpuTest::SetUp();
        const auto folder = game_->path() / test::kSyntheticMission;
        const auto bytes = test::read_file_bytes(folder / "data.tma");
        const auto mission = formats::read_mission_file(bytes, "data.tma");
        ASSERT_TRUE(mission);
        auto built = world::play_from_mission(game_->path(), *mission, folder / "data.tma", {}, {});
        ASSERT_TRUE(built && *built) << (built ? "no world" : built.error().report());
        play_.emplace(std::move(**built));
        std::vector<std::string> faults;
        play_->assembly.key_maps = world::keys::load_ui_key_maps(game_->path(), faults);
        renderer_.emplace(render::Renderer::create(gpu(), render::wgpu::texture_format::RGBA8UnormSrgb));
        auto cockpit = app::build_cockpit(*renderer_, gpu(), game_->path(), folder, *play_, {});
        ASSERT_TRUE(cockpit) << cockpit.error().report();
        cockpit_.emplace(std::move(*cockpit));
        baseline_ = draw(false, "");
    }

    void set_modes(std::initializer_list<world::Mode> modes) { play_->modes = modes; }

    render::CapturedFrame draw(bool show, const std::string& name) {
        app::draw_cockpit(*renderer_, gpu(), *cockpit_, *play_, nullptr, kWidth, kHeight, render::kIdentity,
                          std::nullopt, show);
        auto frame = renderer_->capture_frame(gpu(), kWidth, kHeight, render::kIdentity);
        EXPECT_TRUE(frame) << frame.error().report();
        if (!frame) return {};
        if (!name.empty()) {
            std::filesystem::create_directories(capture_dir());
            const auto written = render::write_screenshot_png(capture_dir() / (name + ".png"), kWidth, kHeight, frame->rgba);
            EXPECT_TRUE(written) << written.error().report();
        }
        return std::move(*frame);
    }

    static inline test::TempDir* game_ = nullptr;
    std::optional<world::Play> play_;
    std::optional<render::Renderer> renderer_;
    std::optional<world::Cockpit> cockpit_;
    render::CapturedFrame baseline_;
};

TEST_F(CockpitCapture, WalkingDrivingAndHq) {
    const Pixel amber = rgb(test::kCockpitAmber);
    world::add_message(*cockpit_, 1, "The raiders are near.", 0);
    struct Case {
        world::ModeTag top;
        const char* name;
        bool hud;
    };
    for (const Case& c : {Case{world::ModeTag::OnFoot, "cockpit_walking", true},
                          Case{world::ModeTag::Driving, "cockpit_driving", true},
                          Case{world::ModeTag::HqCommand, "cockpit_hq", false}}) {
        SCOPED_TRACE(c.name);
        if (c.top == world::ModeTag::OnFoot) set_modes({world::Mode{}});
        else set_modes({world::Mode{}, world::Mode{c.top, 1}});
        const auto f = draw(true, c.name);
        ASSERT_EQ(f.width, kWidth);
        // The hint box at the top centre: its frame's left edge, and its translucent green inside.
        const Pixel edge = at(f, 232, 20), inside = at(f, 400, 7), back = at(baseline_, 400, 7);
        EXPECT_EQ(near(edge, amber), c.hud) << text(edge);
        if (c.hud) {
            EXPECT_GT(inside[1], back[1] + 30) << text(inside) << " over " << text(back);
        }
        EXPECT_EQ(inked(f, 238, 9, 400, 20, {255, 255, 255}), c.hud);  // its title
        if (!c.hud) {
            // The commander cockpit in its place: the page bar at the left, the top bar at the right.
            EXPECT_TRUE(near(at(f, 2, 6), amber)) << text(at(f, 2, 6));
            EXPECT_TRUE(near(inside, amber)) << text(inside);
        }
    }
}

TEST_F(CockpitCapture, HelpScreenKeysAndMessages) {
    const Pixel amber = rgb(test::kCockpitAmber), cyan = rgb(test::kCockpitCyan);
    for (const char* m : {"Welcome to the frontier.", "The raiders are near.", "Take the ore mine."})
        world::add_message(*cockpit_, 1, m, 0);
    // The mission's tips file gave tab 0 its rows, the first in the tag's colour.
    ASSERT_EQ(cockpit_->help.rows[0].size(), 3u);
    EXPECT_EQ(cockpit_->help.rows[0][0].colour, 0xFFFFC800u);
    EXPECT_EQ(cockpit_->help.rows[0][1].spacing, 1.5f);
    set_modes({world::Mode{}, world::Mode{world::ModeTag::GameMenu, 0}});
    cockpit_->help.open = true;
    cockpit_->help.tab = 1;
    const auto keys = draw(true, "cockpit_help_keys");
    EXPECT_TRUE(near(at(keys, 620, 440), {0, 64, 0})) << text(at(keys, 620, 440));  // the body
    EXPECT_TRUE(near(at(keys, 4, 200), amber)) << text(at(keys, 4, 200));           // the frame's left edge
    EXPECT_TRUE(near(at(keys, 100, 4), amber)) << text(at(keys, 100, 4));           // a tab
    EXPECT_TRUE(near(at(keys, 624, 11), cyan)) << text(at(keys, 624, 11));          // the exit icon
    EXPECT_TRUE(near(at(keys, 535, 460), cyan)) << text(at(keys, 535, 460));        // the up button, off
    EXPECT_TRUE(near(at(keys, 556, 466), {20, 95, 105}, 4)) << text(at(keys, 556, 466));  // its icon in grey
    EXPECT_TRUE(near(at(keys, 300, 456), {0, 0, 0}));                                  // the black backdrop
    EXPECT_TRUE(inked(keys, 15, 35, 300, 48, {255, 255, 0}));                        // "FREQUENTLY USED KEYS"

    // The messages tab: three entries of a yellow title and a white line each.
    cockpit_->help.tab = 2;
    const auto log = draw(true, "cockpit_message_log");
    EXPECT_TRUE(inked(log, 15, 35, 300, 48, {255, 255, 0}));
    EXPECT_FALSE(inked(log, 15, 35, 300, 48, {255, 255, 255}) && !inked(log, 15, 35, 300, 48, {255, 255, 0}));
    EXPECT_EQ(cockpit_->help.max, 0u);  // nine rows fit
    bool white_line = false;
    for (std::uint32_t y = 45; y < 80 && !white_line; y += 4) white_line = inked(log, 15, y, 300, y + 4, {255, 255, 255});
    EXPECT_TRUE(white_line);
    EXPECT_TRUE(near(at(log, 620, 440), {0, 64, 0}));
}

TEST_F(CockpitCapture, ObjectivesBox) {
    if (!play_->progression) play_->progression.emplace();
    play_->progression->progress.objectives = {{false, 1}, {false, 0xFF}, {true, 0}};
    play_->progression->objective_texts = {"Destroy the raiders' tower.", "Keep the headquarters standing.",
                                           "Take the ore mine."};
    set_modes({world::Mode{}});
    world::add_message(*cockpit_, 1, "The raiders are near.", 0);
    cockpit_->objectives_open = true;
    const auto f = draw(true, "cockpit_objectives");
    // The world darkened to 40 %, and no hint box over it.
    const Pixel back = at(baseline_, 400, 7), dark = at(f, 400, 7);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(dark[k], back[k] * 0.4, 4) << text(dark) << " from " << text(back);
    EXPECT_FALSE(near(at(f, 232, 20), rgb(test::kCockpitAmber)));
    EXPECT_TRUE(inked(f, 200, 80, 440, 96, {0, 255, 0}));      // the title
    EXPECT_TRUE(inked(f, 100, 110, 540, 126, {235, 235, 235}));  // done
    EXPECT_TRUE(inked(f, 100, 130, 540, 146, {255, 100, 100}));  // failed
    EXPECT_TRUE(inked(f, 100, 260, 540, 276, {0, 255, 0}));      // the bonus title
    EXPECT_TRUE(inked(f, 100, 450, 540, 466, {255, 255, 255}));  // the closing hint
}

TEST_F(CockpitCapture, GameMenuAndItsSavePage) {
    const Pixel amber = rgb(test::kCockpitAmber);
    set_modes({world::Mode{}, world::Mode{world::ModeTag::GameMenu, 0}});
    const Pixel back = at(baseline_, 20, 20);
    for (const bool training : {false, true}) {
        SCOPED_TRACE(training);
        play_->training = training;
        cockpit_->menu_key_row = 1;  // the save row, chosen by the menu keys
        const auto f = draw(true, training ? "cockpit_game_menu_training" : "cockpit_game_menu");
        // The world darkened to 40 % around the panel.
        const Pixel dark = at(f, 20, 20);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(dark[k], back[k] * 0.4, 4) << text(dark) << " from " << text(back);
        // The panel's green between the title bar and the first item, the bars in the skin's amber.
        const Pixel panel = at(f, 320, 202);
        EXPECT_GT(panel[1], panel[0] + 50) << text(panel);
        EXPECT_TRUE(near(at(f, 420, 162), amber)) << text(at(f, 420, 162));  // the title bar
        EXPECT_TRUE(near(at(f, 425, 215), amber)) << text(at(f, 425, 215));  // the first item's body
        EXPECT_TRUE(inked(f, 215, 160, 425, 179, {255, 255, 255}));          // "Game menu" in white
        EXPECT_FALSE(inked(f, 221, 210, 419, 229, {255, 255, 255}));         // "Back to the mission", green
        // The chosen save row is white, grey in a training mission.
        EXPECT_EQ(inked(f, 221, 235, 419, 254, {255, 255, 255}), !training);
    }
    play_->training = false;
    cockpit_->slot_dialog.emplace();
    cockpit_->slot_dialog->names = {"Ridge", "", "", "", "", ""};
    cockpit_->slot_dialog->selected = 2;
    cockpit_->slot_dialog->editing = true;
    cockpit_->slot_dialog->names[2] = "R1";
    cockpit_->slot_dialog->failure = "the disk is full";
    const auto f = draw(true, "cockpit_save_page");
    // Six slot bars from y 202, 21 apart; the panel's green below them and the two buttons.
    for (int row = 0; row < 6; ++row)
        EXPECT_TRUE(near(at(f, 420, 203 + 21 * row), amber)) << row << ": " << text(at(f, 420, 203 + 21 * row));
    const Pixel panel = at(f, 320, 340);
    EXPECT_GT(panel[1], panel[0] + 50) << text(panel);
    EXPECT_TRUE(near(at(f, 420, 362), amber)) << text(at(f, 420, 362));  // the save button
    EXPECT_TRUE(near(at(f, 420, 387), amber)) << text(at(f, 420, 387));  // cancel
    EXPECT_FALSE(inked(f, 221, 203, 419, 220, {255, 255, 255}));  // "Ridge", green beside the chosen slot
    EXPECT_TRUE(inked(f, 225, 248, 300, 262, {255, 255, 255}));  // "R1" typed into slot 3
    EXPECT_TRUE(inked(f, 200, 425, 440, 440, {255, 255, 255}));  // the failure below the panel
}

// The commander's pages over the synthetic mission in the plant's command mode: the warbots'
// page with its two robots and the orders of the selection, then the plants' page with the factory.
TEST_F(CockpitCapture, CommanderPages) {
    const Pixel amber = rgb(test::kCockpitAmber), cyan = rgb(test::kCockpitCyan);
    world::Play& play = *play_;
    std::uint64_t plant = 0;
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        world::Unit& unit = play.units[id];
        if (unit.clan != play.player_clan) continue;
        if (unit.kind == 1 && unit.logical_id != play.hero_id) unit.type_word = 0x1008000u;
        if (unit.type_word == world::kFactoryType) plant = id;
    }
    set_modes({world::Mode{}, world::Mode{world::ModeTag::Command, plant}});
    const double now = world::cockpit_world_ms(play);
    world::update_cockpit(*cockpit_, play, now);
    world::commander_open_page_by_key(cockpit_->commander, play, 1, now);
    const auto units = draw(true, "cockpit_commander_units");
    const Pixel hero = at(units, 27, 26);  // the hero's icon, available: light green over cyan
    EXPECT_TRUE(near(hero, {cyan[0] * 128 / 255, cyan[1], cyan[2] * 128 / 255}, 5)) << text(hero);
    EXPECT_TRUE(near(at(units, 27, 80), cyan)) << text(at(units, 27, 80));   // the open page's icon, white
    const Pixel builder = at(units, 27, 108);                               // no builder: dimmed to 0x64
    EXPECT_TRUE(near(builder, {cyan[0] * 100 / 255, cyan[1] * 100 / 255, cyan[2] * 100 / 255}, 5)) << text(builder);
    EXPECT_TRUE(near(at(units, 2, 300), amber)) << text(at(units, 2, 300));  // the bar's frames
    EXPECT_TRUE(near(at(units, 53, 60), amber)) << text(at(units, 53, 60));  // the header's frame
    for (const std::uint32_t y : {127u, 147u, 167u})                        // three robot rows
        EXPECT_TRUE(near(at(units, 101, y), amber)) << y << ": " << text(at(units, 101, y));
    EXPECT_TRUE(near(at(units, 265, 187), cyan)) << text(at(units, 265, 187));  // the order header's button
    EXPECT_TRUE(near(at(units, 102, 207), amber)) << text(at(units, 102, 207)); // the first order row
    EXPECT_FALSE(near(at(units, 200, 470), amber));                              // the world below the page

    // One robot chosen: the header shows its design's five statistics lines, rated from its file.
    std::uint64_t robot = play.units.size();
    for (std::uint64_t id = 0; id < play.units.size() && robot == play.units.size(); ++id)
        if (play.units[id].clan == play.player_clan && play.units[id].kind == 1 && play.units[id].logical_id != play.hero_id)
            robot = id;
    ASSERT_LT(robot, play.units.size());
    play.commander.units = {robot};
    world::update_cockpit(*cockpit_, play, now);
    const auto cached = play.commander.lines.find(robot);
    ASSERT_NE(cached, play.commander.lines.end());
    ASSERT_TRUE(cached->second) << play.commander.paths[robot];
    const world::CockpitFrame page = world::build_cockpit_frame(*cockpit_, play, {640, 480, false}, render::kIdentity);
    const auto shows = [&page](std::string_view what, float x) {
        return std::any_of(page.game_text.begin(), page.game_text.end(), [&](const platform::TextRun& r) {
            const float px = (r.anchor[0] + 1) * 320;  // one interface unit a pixel
            return r.text == what && std::abs(px - x) < 0.5f;
        });
    };
    EXPECT_TRUE(shows("kph", 257)) << "the speed's unit";
    EXPECT_TRUE(shows("Mass", 122)) << "the first line's label";
    // The three driver buttons' icons are lit while the robot may be driven from here, and grey
    // while an order of kind 24 holds it.
    const Pixel grey{cyan[0] * 128 / 255, cyan[1] * 128 / 255, cyan[2] * 128 / 255};
    world::Robot* chosen = world::find_robot(play, robot);
    ASSERT_NE(chosen, nullptr);
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        chosen->order.reset();
        if (held) chosen->order = sim::Order{24, 0, sim::order_target::NotDefined{}};
        const auto f = draw(true, held ? "cockpit_commander_held" : "cockpit_commander_stats");
        for (const std::uint32_t x0 : {60u, 84u, 108u})
            EXPECT_TRUE(near(at(f, x0 + 10, 98), held ? grey : cyan, 5)) << x0 << ": " << text(at(f, x0 + 10, 98));
    }
    chosen->order.reset();
    play.commander.units.clear();

    const auto [l, r] = world::commander_points({640, 480, false}, {20, 235});
    world::commander_click(cockpit_->commander, play, cockpit_->map, l, r, now);
    ASSERT_EQ(cockpit_->commander.page, 5);
    const auto plants = draw(true, "cockpit_commander_plants");
    EXPECT_TRUE(near(at(plants, 27, 245), cyan)) << text(at(plants, 27, 245));  // the plants' icon
    EXPECT_TRUE(near(at(plants, 82, 180), amber)) << text(at(plants, 82, 180));  // the factory's row
    // Above the list the factory's project area: its frame, the constructor button, the ray.
    EXPECT_TRUE(near(at(plants, 53, 60), amber)) << text(at(plants, 53, 60));
    EXPECT_TRUE(near(at(plants, 60, 160), cyan)) << text(at(plants, 60, 160));
    EXPECT_TRUE(near(at(plants, 200, 160), amber)) << text(at(plants, 200, 160));

    // The raiders' tower made the player's, on the towers' page: its manual button's icon is lit
    // while the node of its camera stands, grey once that node is destroyed.
    std::uint64_t tower = play.units.size();
    for (std::uint64_t id = 0; id < play.units.size(); ++id)
        if (play.units[id].type_word == 0x80100000u) tower = id;
    ASSERT_LT(tower, play.units.size());
    play.units[tower].clan = play.player_clan;
    const world::Robot* post = world::find_robot(play, tower);
    ASSERT_NE(post, nullptr);
    const auto seat = world::camera_mount(*post);
    ASSERT_TRUE(seat);
    auto& tower_parts = play.battle.combat.targets[tower].parts;
    ASSERT_LT(seat->first, tower_parts.size());
    ASSERT_TRUE(tower_parts[seat->first].life);
    ASSERT_LT(seat->second, tower_parts[seat->first].life->nodes.size());
    world::update_cockpit(*cockpit_, play, now);
    world::commander_open_page_by_key(cockpit_->commander, play, 6, now);
    const Pixel lit{cyan[0] * 240 / 255, cyan[1] * 240 / 255, cyan[2] * 240 / 255};
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken);
        tower_parts[seat->first].life->nodes[seat->second].destroyed = broken;
        const auto f = draw(true, broken ? "cockpit_commander_tower_blind" : "cockpit_commander_towers");
        EXPECT_TRUE(near(at(f, 102, 29), broken ? grey : lit, 5)) << text(at(f, 102, 29));
    }
}

// The research page as commander page 4 and as a research centre's own screen: the batch button,
// the scroll row, the list's rows with their start and stop buttons and a progress bar.
TEST_F(CockpitCapture, ResearchPageAndScreen) {
    const Pixel amber = rgb(test::kCockpitAmber), cyan = rgb(test::kCockpitCyan);
    world::Play& play = *play_;
    std::uint64_t lab = 0;
    for (std::uint64_t id = 0; id < play.units.size(); ++id)
        if (play.units[id].clan == play.player_clan && play.units[id].type_word == world::kResearchCentreType) lab = id;
    // The tables leave every project closed; those that cost something are opened to research.
    auto& tree = *play.research.trees[static_cast<std::size_t>(play.player_clan)];
    for (std::size_t i = 0; i < tree.state.states.size(); ++i)
        if (tree.state.states[i] == sim::kItemAvailable && (tree.state.costs[i][0] != 0 || tree.state.costs[i][1] != 0))
            tree.state.states[i] |= sim::kItemEnabled;
    set_modes({world::Mode{}, world::Mode{world::ModeTag::Command, lab}});
    const double now = world::cockpit_world_ms(play);
    world::update_cockpit(*cockpit_, play, now);
    world::commander_open_page_by_key(cockpit_->commander, play, 4, now);
    world::update_cockpit(*cockpit_, play, now);
    const world::ResearchView& view = cockpit_->commander.research;
    ASSERT_GE(view.items.size(), 2u);
    world::queue_research(play, view.items[1]);
    tree.state.progress[view.items[0]] = 0.5f;
    const auto page = draw(true, "cockpit_research_page");
    EXPECT_TRUE(near(at(page, 53, 60), amber)) << text(at(page, 53, 60));                 // the frame
    EXPECT_TRUE(near(at(page, 190, 136), {cyan[0] * 128 / 255, cyan[1], cyan[2] * 128 / 255}, 5))  // batch icon
        << text(at(page, 190, 136));
    EXPECT_TRUE(near(at(page, 150, 168), amber)) << text(at(page, 150, 168));  // the scroll row's body
    EXPECT_TRUE(near(at(page, 267, 162), cyan)) << text(at(page, 267, 162));   // the up button, off
    const Pixel up_icon = at(page, 289, 168);                                  // its icon, grey
    EXPECT_TRUE(near(up_icon, {cyan[0] * 128 / 255, cyan[1] * 128 / 255, cyan[2] * 128 / 255}, 5)) << text(up_icon);
    EXPECT_TRUE(near(at(page, 59, 183), amber)) << text(at(page, 59, 183));    // row 0's start button
    EXPECT_TRUE(near(at(page, 73, 188), cyan)) << text(at(page, 73, 188));     // its start icon, white
    const Pixel stop = at(page, 73, 208);                                      // row 1, queued: its stop icon, pink
    EXPECT_TRUE(near(stop, {cyan[0], cyan[1] * 128 / 255, cyan[2] * 128 / 255}, 5)) << text(stop);
    EXPECT_TRUE(near(at(page, 367, 181), amber)) << text(at(page, 367, 181));  // the ray's end
    const Pixel bar = at(page, 103, 186);                                      // half done: a yellow bar over the ray
    EXPECT_FALSE(near(bar, amber, 8)) << text(bar);
    EXPECT_TRUE(near(at(page, 103, 206), amber)) << text(at(page, 103, 206));  // row 1 has no progress
    EXPECT_FALSE(near(at(page, 200, 460), amber));                             // the world below the list

    set_modes({world::Mode{}, world::Mode{world::ModeTag::Factory, lab}});
    world::update_cockpit(*cockpit_, play, now);
    const auto screen = draw(true, "cockpit_research_screen");
    EXPECT_TRUE(near(at(screen, 53, 10), amber)) << text(at(screen, 53, 10));  // the title bar
    EXPECT_TRUE(near(at(screen, 53, 60), amber)) << text(at(screen, 53, 60));
    EXPECT_TRUE(near(at(screen, 73, 208), stop, 5)) << text(at(screen, 73, 208));
}

// A chosen project's part turns in the research page's preview box, lit, inside the box only; the
// next frame with the same preview keeps its models.
TEST_F(CockpitCapture, TheResearchPagesPreviewStandsInItsBox) {
    world::Play& play = *play_;
    std::uint64_t lab = 0;
    for (std::uint64_t id = 0; id < play.units.size(); ++id)
        if (play.units[id].clan == play.player_clan && play.units[id].type_word == world::kResearchCentreType) lab = id;
    auto& tree = *play.research.trees[static_cast<std::size_t>(play.player_clan)];
    for (std::size_t i = 0; i < tree.state.states.size(); ++i)
        if (tree.state.states[i] == sim::kItemAvailable && (tree.state.costs[i][0] != 0 || tree.state.costs[i][1] != 0))
            tree.state.states[i] |= sim::kItemEnabled;
    set_modes({world::Mode{}, world::Mode{world::ModeTag::Command, lab}});
    const double now = world::cockpit_world_ms(play);
    world::update_cockpit(*cockpit_, play, now);
    world::commander_open_page_by_key(cockpit_->commander, play, 4, now);
    world::update_cockpit(*cockpit_, play, now);
    world::ResearchView& view = cockpit_->commander.research;
    ASSERT_FALSE(view.items.empty());
    // The chosen project's needs are listed across the box's row; this one is made to need
    // nothing, so that its preview is all that a choice adds to the page there.
    ASSERT_LT(view.items[0], tree.state.requires_.size());
    tree.state.requires_[view.items[0]].clear();
    view.selected.reset();
    const auto bare = draw(true, "cockpit_research_no_preview");
    EXPECT_EQ(renderer_->model_view_count(), 0u);
    view.selected = view.items[0];
    const auto page = draw(true, "cockpit_research_preview");
    ASSERT_TRUE(view.picture);
    ASSERT_EQ(renderer_->model_view_count(), 1u);
    const render::ModelPart* models = renderer_->preview_models();
    ASSERT_NE(models, nullptr);
    ASSERT_EQ(models->models.size(), 1u);
    EXPECT_FALSE(models->models[0].looks.empty()) << *view.picture;
    // The box spans (231, 23) to (358, 150); the page's own lines lie left of it and below.
    int inside = 0, lit = 0, beside = 0;
    for (std::uint32_t y = 0; y < 160; ++y)
        for (std::uint32_t x = 225; x < 400; ++x) {
            const Pixel a = at(page, x, y), b = at(bare, x, y);
            if (a == b) continue;
            const bool in_box = x >= 231 && x < 358 && y >= 23 && y < 150;
            (in_box ? inside : beside) += 1;
            lit += in_box && a[0] + a[1] + a[2] > 150;
        }
    EXPECT_GT(inside, 100);
    EXPECT_GT(lit * 2, inside) << lit << " of " << inside;
    EXPECT_EQ(beside, 0);
    // The same preview again builds nothing; another one builds the set anew.
    std::vector<world::PreviewRequest> same;
    for (const world::PreviewKey& k : cockpit_->preview_keys)
        same.push_back({.model = k.model, .revision = k.revision, .kind = k.kind});
    ASSERT_EQ(same.size(), 1u);
    EXPECT_FALSE(app::update_preview_models(*renderer_, gpu(), *cockpit_, play, same));
    same[0].revision = 1;
    EXPECT_TRUE(app::update_preview_models(*renderer_, gpu(), *cockpit_, play, same));
    // Without the game's materials the previews are an empty set: nothing of the last models shows.
    const test::TempDir elsewhere;
    play.assembly.folder = elsewhere.path();
    same[0].revision = 2;
    EXPECT_TRUE(app::update_preview_models(*renderer_, gpu(), *cockpit_, play, same));
    ASSERT_NE(renderer_->preview_models(), nullptr);
    EXPECT_TRUE(renderer_->preview_models()->models.empty());
    const auto gone = draw(true, "");
    for (std::uint32_t y = 23; y < 150; y += 4)
        for (std::uint32_t x = 231; x < 358; x += 4) ASSERT_EQ(at(gone, x, y), at(bare, x, y)) << x << ", " << y;
    // A frame that asks for no preview builds nothing, and forgets the last keys.
    EXPECT_FALSE(app::update_preview_models(*renderer_, gpu(), *cockpit_, play, {}));
    EXPECT_TRUE(cockpit_->preview_keys.empty());
}

// The program's own units folders: designs are saved to "units" of the user folder (of the game
// folder with --save-to-game) and the load list reads the game's "UNITS" beside it. A design put
// together in a mission's designer and saved by the window's clicks and keys is on disk, and the
// mission started again offers it in its designer's load list, read back from its file.
TEST_F(CockpitCapture, TheDesignerKeepsItsDesignsInTheUnitsFolders) {
    const test::TempDir user;
    const auto folder = game_->path() / test::kSyntheticMission;
    const auto cockpit_with = [&](const app::Options& options) {
        auto built = app::build_cockpit(*renderer_, gpu(), game_->path(), folder, *play_, options);
        EXPECT_TRUE(built) << built.error().report();
        return built ? std::move(*built) : world::Cockpit{};
    };
    {
        const test::ScopedEnv env{{"ZEMVAR_USER_DIR", nullptr}, {"APPDATA", nullptr}};
        const world::Cockpit none = cockpit_with({});
        EXPECT_EQ(none.designer.game_units_folder, game_->path() / "UNITS");
        EXPECT_FALSE(none.designer.user_units_folder) << "no user folder: designs stay in memory";
    }
    const test::ScopedEnv env{{"ZEMVAR_USER_DIR", user.path().c_str()}};
    app::Options to_game;
    to_game.save_to_game = true;
    EXPECT_EQ(cockpit_with(to_game).designer.user_units_folder, game_->path() / "UNITS");

    // The mission's session on an unseen window, its interface prepared as the program does.
    app::Options options;
    options.silent = true;
    options.skip_briefing = true;
    options.stretch_hud = true;
    auto started = app::start_mission(game_->path(), options, std::string(test::kSyntheticMission), std::nullopt,
                                      [](std::uint8_t) {});
    ASSERT_TRUE(started) << started.error().report();
    app::PlaySession& s = **started;
    auto view = app::GameWindow::unseen(kWidth, kHeight);
    ASSERT_TRUE(view) << view.error().report();
    render::Renderer renderer = app::prepare_play_scene(s, (*view)->gpu(), (*view)->renderer().target_format());
    ASSERT_TRUE(app::prepare_play_hud(s, renderer, (*view)->gpu()));
    (*view)->set_renderer(std::move(renderer));
    app::attach_view(s, std::move(*view));
    ASSERT_TRUE(s.cockpit && s.play && !s.play->factories.empty());
    EXPECT_EQ(s.cockpit->designer.user_units_folder, user.path() / "units");
    EXPECT_TRUE(s.cockpit->stretch) << "--stretch-hud reaches the session's cockpit";
    const std::uint64_t factory = s.play->factories.front().target;
    const auto open_designer = [&] {
        s.cockpit->objectives_open = false;
        world::enter_factory_mode(*s.play, factory);
        app::open_factory_designer(s, factory);
        return s.cockpit->designer.state.has_value();
    };
    const auto click = [&](float x, float y) {
        app::WindowEvent move{app::WindowEventKind::CursorMoved};
        move.x = x;
        move.y = y;
        s.window_event(move);
        for (const bool pressed : {true, false}) {
            app::WindowEvent e{app::WindowEventKind::MouseInput};
            e.button = SDL_BUTTON_LEFT;
            e.flag = pressed;
            s.window_event(e);
        }
    };
    const auto key = [&](SDL_Scancode code, SDL_Keycode sym, std::uint32_t modifiers) {
        for (const bool pressed : {true, false}) {
            app::WindowEvent e{app::WindowEventKind::KeyboardInput};
            e.flag = pressed;
            e.scancode = code;
            e.key = sym;
            e.modifiers = modifiers;
            s.window_event(e);
        }
    };
    ASSERT_TRUE(open_designer());
    for (const char* part : {"r_t_scout", "e_tur_light", "e_gun_1l_laser"})
        ASSERT_TRUE(world::designer_select_part(*s.cockpit->designer.state, part, s.play->assembly, s.cockpit->texts))
            << part;
    click(290, 462);  // Name
    ASSERT_TRUE(s.cockpit->designer.state && s.cockpit->designer.state->name_entry);
    key(SDL_SCANCODE_R, SDLK_r, app::kShift);
    key(SDL_SCANCODE_A, SDLK_a, 0);
    key(SDL_SCANCODE_Y, SDLK_y, 0);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, 0);
    EXPECT_TRUE(std::filesystem::exists(user.path() / "units" / "Ray.dat"));

    ASSERT_TRUE(app::play_mission_again(s));
    ASSERT_TRUE(s.cockpit);
    EXPECT_TRUE(s.cockpit->designer.saved_designs.empty()) << "a new mission's cockpit";
    ASSERT_TRUE(open_designer());
    click(320, 462);  // Load
    ASSERT_TRUE(s.cockpit->designer.state && s.cockpit->designer.state->load_list);
    const std::vector<std::string>& listed = *s.cockpit->designer.state->load_list;
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Ray"), listed.end());
}

}  // namespace
}  // namespace halvore
