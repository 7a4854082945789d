// The mouse in the command modes over the synthetic mission: what the pointer aims at, clicks
// that pick, select and order, the drag selection, the building ghost, the edges that scroll
// the command camera; the Factory mode's screens and the robot designer opened from a factory.
#include <gtest/gtest.h>

#include <chrono>
#include <variant>

#include <glm/gtc/type_ptr.hpp>

#include "app/camera.hpp"
#include "app/play_session.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/cockpit/cockpit.hpp"
#include "world/cockpit/map.hpp"
#include "world/cockpit/research_page.hpp"
#include "world/play/commander_orders.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/views.hpp"

namespace halvore::app {
namespace {

class PlayMouse : public world::test_game::SyntheticMission {
protected:
    void SetUp() override {
        s_.play = build_play();
        world::Play& play = *s_.play;
        for (std::uint64_t id = 0; id < play.units.size(); ++id) {
            const auto logical = play.units[id].logical_id;
            if (logical == 2) scout_ = id;
            if (logical == 3) strider_ = id;
            if (logical == 10) hq_ = id;
            if (play.units[id].clan != play.player_clan) continue;
            if (play.units[id].type_word == world::kFactoryType) factory_ = id;
            if (play.units[id].type_word == world::kResearchCentreType) lab_ = id;
        }
        // The mission's robots carry no type word; a unit of no type fits no selection mask.
        for (const std::uint64_t id : {scout_, strider_}) play.units[id].type_word = 0x01008000;
        for (const std::uint64_t id : {scout_, strider_, hq_}) {
            sim::Target& t = play.battle.combat.targets[id];
            t.agent_sphere = {t.position + glm::vec3(0, 0, 3), id == hq_ ? 20.0f : 5.0f};
        }
        // The HQ camera high above the player's robots, looking down at them.
        const glm::vec3 a = play.battle.combat.targets[scout_].position;
        play.modes.push_back({world::ModeTag::Command, hq_});
        play.command.position = {a.x, a.y - 120.0f, a.z + 160.0f};
        play.command.tilt = 0.9f;
        s_.cockpit.emplace();
        s_.view = GameWindow::detached({640, 480});
        s_.pointer_inside = true;
        s_.started_at = Clock::now();
        command_frame(s_, Clock::now());  // the first frame has seen the command mode
    }
    void move_to(std::array<float, 2> p) {
        WindowEvent e{WindowEventKind::CursorMoved};
        e.x = p[0];
        e.y = p[1];
        s_.window_event(e);
    }
    void button(std::uint8_t which, bool pressed) {
        WindowEvent e{WindowEventKind::MouseInput};
        e.button = which;
        e.flag = pressed;
        s_.window_event(e);
    }
    void click_at(std::array<float, 2> p, std::uint8_t which = SDL_BUTTON_LEFT) {
        move_to(p);
        button(which, true);
        button(which, false);
    }
    void key(SDL_Scancode code, SDL_Keycode sym = SDLK_UNKNOWN, std::uint32_t modifiers = 0) {
        for (const bool pressed : {true, false}) {
            WindowEvent e{WindowEventKind::KeyboardInput};
            e.flag = pressed;
            e.scancode = code;
            e.key = sym;
            e.modifiers = modifiers;
            s_.window_event(e);
        }
    }
    const std::optional<world::DesignerState>& designer() const { return s_.cockpit->designer.state; }
    world::Factory& factory() {
        for (world::Factory& f : s_.play->factories)
            if (f.target == factory_) return f;
        ADD_FAILURE() << "no factory record";
        return s_.play->factories.front();
    }
    world::ModeTag top() const { return s_.play->modes.back().tag; }
    // The window pixel the command camera shows the point at.
    std::array<float, 2> pixel_of(glm::vec3 point) const {
        const render::Mat4 m = camera_view_projection(eye_of(world::current_eye(*s_.play)), 640.0f / 480.0f);
        const auto ndc = world::project_in_view(glm::make_mat4(m.data()), point, 0.0f);
        EXPECT_TRUE(ndc);
        if (!ndc) return {0, 0};
        return {(ndc->x + 1.0f) * 320.0f, (1.0f - ndc->y) * 240.0f};
    }
    glm::vec3 centre(std::uint64_t id) const { return s_.play->battle.combat.targets[id].agent_sphere.centre; }
    const world::Robot& robot(std::uint64_t id) const { return *world::find_robot(*s_.play, id); }

    PlaySession s_;
    std::uint64_t scout_ = 0, strider_ = 0, hq_ = 0, factory_ = 0, lab_ = 0;
};

// The page bar and the top bar hide the world; the satellite map gives its point; a building
// being placed looks through them all.
TEST_F(PlayMouse, ThePointerAimsAtTheMapTheWorldOrNothing) {
    const float s = world::map_extent(*s_.play);
    const float x_mid = 507.0f;  // x' = 507, uy = 196: the middle of the map
    enum class Aim { None, Ray, Map };
    const struct {
        const char* what;
        std::array<float, 2> pointer;
        bool inside, map, placing;
        Aim aim;
    } cases[] = {
        {"the world", {320, 300}, true, false, false, Aim::Ray},
        {"the pointer outside the window", {320, 300}, false, false, false, Aim::None},
        {"the page bar", {20, 300}, true, false, false, Aim::None},
        {"the top bar", {500, 20}, true, false, false, Aim::None},
        {"the map while hidden", {x_mid, 196}, true, false, false, Aim::Ray},
        {"the map shown", {x_mid, 196}, true, true, false, Aim::Map},
        {"the page bar while placing", {20, 300}, true, false, true, Aim::Ray},
        {"the map while placing", {x_mid, 196}, true, true, true, Aim::Ray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_.pointer = c.pointer;
        s_.pointer_inside = c.inside;
        s_.cockpit->map.shown = c.map;
        s_.play->commander.pending.reset();
        if (c.placing) s_.play->commander.pending = world::pending::Build{};
        const world::CursorTarget t = cursor_target(s_);
        EXPECT_EQ(t.index(), static_cast<std::size_t>(c.aim));
        if (const auto* ray = std::get_if<world::WorldRay>(&t)) {
            EXPECT_EQ(ray->position, world::current_eye(*s_.play).position);
        }
        if (const auto* p = std::get_if<world::MapPoint>(&t)) {
            EXPECT_FLOAT_EQ(p->x, s * 128.0f / 256.0f);
            EXPECT_FLOAT_EQ(p->y, s * 128.0f / 256.0f);
        }
    }
}

// A left click on a robot selects it and opens its page, one on the ground moves it there, and
// the right click steps the selection back and closes the page.
TEST_F(PlayMouse, LeftClicksSelectAndOrderAndTheRightClickStepsBack) {
    click_at(pixel_of(centre(scout_)));
    EXPECT_EQ(s_.play->commander.units, std::vector<std::uint64_t>{scout_});
    EXPECT_NE(s_.cockpit->commander.page, 0);
    EXPECT_FALSE(s_.press) << "the release drops the press";

    const glm::vec3 a = s_.play->battle.combat.targets[scout_].position;
    click_at(pixel_of({a.x + 20.0f, a.y + 10.0f, a.z}));
    const auto& order = robot(scout_).order;
    ASSERT_TRUE(order);
    EXPECT_EQ(order->code, 2) << "a move";

    click_at({320, 300}, SDL_BUTTON_MIDDLE);  // other buttons do nothing
    EXPECT_EQ(s_.play->commander.units, std::vector<std::uint64_t>{scout_});
    click_at({320, 300}, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(s_.play->commander.units.empty());
    EXPECT_EQ(s_.cockpit->commander.page, 0);

    // Over the game menu the right click still steps the commander's selection back.
    click_at(pixel_of(centre(strider_)));
    EXPECT_EQ(s_.play->commander.units, std::vector<std::uint64_t>{strider_});
    world::toggle_game_menu(*s_.play);
    click_at({320, 300}, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(s_.play->commander.units.empty());
    world::leave_current_mode(*s_.play);

    // A click on the page bar stays with the cockpit: nothing in the world is picked.
    click_at({20, 300});
    EXPECT_TRUE(s_.play->commander.units.empty());
}

// The frame's pick under the pointer marks the object and shapes the cursor.
TEST_F(PlayMouse, WhatLiesUnderThePointerShapesTheCursor) {
    const glm::vec3 a = s_.play->battle.combat.targets[scout_].position;
    const glm::vec3 ground{a.x + 20.0f, a.y + 10.0f, a.z};
    const struct {
        const char* what;
        bool selected;
        glm::vec3 at;
        std::optional<std::uint64_t> hovered;
        std::uint8_t cursor;
    } cases[] = {
        {"a robot to select", false, centre(scout_), scout_, 2},
        {"the selected robot", true, centre(scout_), scout_, 1},
        {"the ground with a selection", true, ground, std::nullopt, 3},
        {"the page bar", true, {}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_.play->commander.units.clear();
        if (c.selected) s_.play->commander.units = {scout_};
        move_to(c.at == glm::vec3{} ? std::array<float, 2>{20, 300} : pixel_of(c.at));
        command_frame(s_, Clock::now());
        EXPECT_EQ(s_.cockpit->hovered_object, c.hovered);
        EXPECT_EQ(s_.cockpit->commander.cursor_kind, c.cursor);
    }
}

// A held left press becomes the drag box after 0.35 s; the release selects what it spans, unless
// it spans less than 10 pixels on an axis; a right press meanwhile only cancels it.
TEST_F(PlayMouse, ADragHeldLongEnoughSelectsWhatItSpans) {
    const std::array<float, 2> from{60, 40};
    const struct {
        const char* what;
        std::array<float, 2> to;
        bool right_press;
        std::vector<std::uint64_t> selected;
    } cases[] = {
        {"the whole view", {636, 476}, false, {scout_, strider_}},
        {"nine pixels high", {636, 49}, false, {}},
        {"cancelled by the right button", {636, 476}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_.play->commander.units.clear();
        move_to(from);
        button(SDL_BUTTON_LEFT, true);
        ASSERT_TRUE(s_.press);
        move_to(c.to);
        EXPECT_FALSE(s_.cockpit->drag_box) << "not before 0.35 s";
        s_.press->first -= std::chrono::seconds(1);
        move_to(c.to);
        ASSERT_TRUE(s_.cockpit->drag_box);
        EXPECT_FLOAT_EQ((*s_.cockpit->drag_box)[0][0], from[0]);
        EXPECT_FLOAT_EQ((*s_.cockpit->drag_box)[1][1], c.to[1]);
        command_frame(s_, Clock::now());
        EXPECT_EQ(s_.cockpit->commander.cursor_kind, 7);
        if (c.right_press) {
            button(SDL_BUTTON_RIGHT, true);
            EXPECT_FALSE(s_.cockpit->drag_box);
        }
        button(SDL_BUTTON_LEFT, false);
        EXPECT_FALSE(s_.cockpit->drag_box);
        EXPECT_EQ(s_.play->commander.units, c.selected);
    }
    // A new command mode forgets a press in progress.
    button(SDL_BUTTON_LEFT, true);
    s_.play->modes.back().object = scout_;
    command_frame(s_, Clock::now());
    EXPECT_FALSE(s_.press);
}

// A building being placed follows the pointer with the site test, turns with the repeated
// rotation key, shapes the cursor, and the right click cancels it.
TEST_F(PlayMouse, TheGhostFollowsThePointerTurnsWithTheHeldKeyAndTheRightClickCancelsIt) {
    constexpr std::uint32_t kStorage = 0x80000008;
    world::Play& play = *s_.play;
    play.construction.schemes = std::vector<formats::BuildScheme>{{"Storage", {"UNITS\\BUILDINGS\\mine.dat"}}};
    play.construction.costs[kStorage] = 100.0f;
    play.commander.units = {scout_};
    world::begin_commander_order(play, 9, kStorage);
    const glm::vec3 a = play.battle.combat.targets[scout_].position;
    move_to(pixel_of({a.x + 40.0f, a.y + 30.0f, a.z}));
    command_frame(s_, Clock::now());
    ASSERT_TRUE(play.commander.ghost);
    EXPECT_TRUE(play.commander.ghost->placed);
    EXPECT_NEAR(play.commander.ghost->at.x, a.x + 40.0f, 1.0f);
    EXPECT_EQ(s_.cockpit->commander.cursor_kind, 8);

    s_.key_bindings = world::keys::built_in_bindings();
    const auto keys = world::keys::command_bindings(s_.key_bindings, "CMD_PILOT_BASE_ROTLEFT");
    ASSERT_FALSE(keys.empty());
    const float yaw = play.commander.ghost->yaw;
    repeat_base_rotation(s_, keys.front().key);
    repeat_base_rotation(s_, keys.front().key);
    EXPECT_NEAR(play.commander.ghost->yaw, yaw + 0.1f, 1e-5f);
    repeat_base_rotation(s_, "SCAN_Q");  // other repeats do nothing
    EXPECT_NEAR(play.commander.ghost->yaw, yaw + 0.1f, 1e-5f);

    // A left press tries the ghost's site and picks nothing else.
    button(SDL_BUTTON_LEFT, true);
    button(SDL_BUTTON_LEFT, false);
    EXPECT_EQ(play.commander.units, std::vector<std::uint64_t>{scout_});
    if (play.commander.pending) {
        button(SDL_BUTTON_RIGHT, true);
        EXPECT_FALSE(play.commander.pending);
    }
    command_frame(s_, Clock::now());
    EXPECT_FALSE(play.commander.ghost);
}

// Esc while a building waits to be placed, before its ghost first stands and after: the order
// goes with the ghost, the next frame brings neither back, and a later click builds nothing.
TEST_F(PlayMouse, EscapeCancelsABuildingPlacement) {
    constexpr std::uint32_t kStorage = 0x80000008;
    world::Play& play = *s_.play;
    play.construction.schemes = std::vector<formats::BuildScheme>{{"Storage", {"UNITS\\BUILDINGS\\mine.dat"}}};
    play.construction.costs[kStorage] = 100.0f;
    const glm::vec3 a = play.battle.combat.targets[scout_].position;
    for (const bool ghost_first : {false, true}) {
        SCOPED_TRACE(ghost_first ? "with its ghost" : "before its ghost");
        play.commander.units = {scout_};
        world::begin_commander_order(play, 9, kStorage);
        move_to(pixel_of({a.x + 40.0f, a.y + 30.0f, a.z}));
        if (ghost_first) {
            command_frame(s_, Clock::now());
            ASSERT_TRUE(play.commander.ghost);
        }
        key(SDL_SCANCODE_ESCAPE);
        EXPECT_FALSE(play.commander.pending);
        EXPECT_EQ(play.commander.pick_mode, world::PickMode::Free);
        EXPECT_EQ(top(), world::ModeTag::Command) << "the key went to the placement, not the mode";
        command_frame(s_, Clock::now());
        EXPECT_FALSE(play.commander.ghost);
        click_at(pixel_of({a.x + 40.0f, a.y + 30.0f, a.z}));
        command_frame(s_, Clock::now());
        EXPECT_FALSE(play.commander.ghost);
        EXPECT_FALSE(play.commander.pending);
        const world::Robot& scout = robot(scout_);
        EXPECT_FALSE(scout.order && scout.order->code == 7) << "no build order reached the builder";
    }
}

// The window's edges, within 6 interface units, push the command camera; a drag holds them.
TEST_F(PlayMouse, TheWindowsEdgesScrollTheCommandCamera) {
    const struct {
        Size size;
        std::array<float, 2> pointer;
        world::CameraEdges edges;
    } cases[] = {
        {{640, 480}, {6.0f, 200}, {true, false, false, false}},
        {{640, 480}, {6.01f, 200}, {}},
        {{640, 480}, {320, 474}, {false, false, false, true}},
        {{640, 480}, {639, 0}, {false, true, true, false}},
        {{1280, 720}, {1271, 300}, {false, true, false, false}},  // 640 + (1271 - 1280) / 1.5 = 634
        {{1280, 720}, {1270, 300}, {}},
    };
    const auto same = [](const world::CameraEdges& a, const world::CameraEdges& b) {
        return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer[0] << ", " << c.pointer[1]);
        s_.view = GameWindow::detached(c.size);
        s_.pointer = c.pointer;
        command_frame(s_, Clock::now());
        EXPECT_TRUE(same(s_.play->command.edges, c.edges));
    }
    s_.pointer_inside = false;
    command_frame(s_, Clock::now());
    EXPECT_TRUE(same(s_.play->command.edges, {}));
    s_.pointer_inside = true;
    s_.play->command.edges.left = true;
    s_.cockpit->drag_box = std::array<world::UiPoint, 2>{};
    command_frame(s_, Clock::now());
    EXPECT_TRUE(same(s_.play->command.edges, {true, false, false, false})) << "held while dragging";
}

// The factory page's designer slot opens the designer, which then takes the left presses at the
// centred interface point (the commander hears none of them) and the keys of a name being typed;
// Escape steps back through its load list and name entry, then closes it.
TEST_F(PlayMouse, TheFactoryPagesDesignerSlotOpensTheDesignerWhichTakesTheClicksAndKeys) {
    ASSERT_NE(factory_, 0u);
    s_.play->selected = {factory_};
    s_.cockpit->commander.page = 5;
    click_at({80, 160});  // the designer's slot
    ASSERT_TRUE(designer());
    EXPECT_EQ(designer()->factory, factory_);
    EXPECT_FALSE(s_.press) << "no drag follows the slot's press";

    click_at(pixel_of(centre(scout_)));
    click_at(pixel_of(centre(scout_)), SDL_BUTTON_RIGHT);
    EXPECT_TRUE(s_.play->commander.units.empty()) << "the world hears no click";
    EXPECT_EQ(s_.cockpit->commander.page, 5);
    EXPECT_FALSE(s_.press);

    s_.cockpit->designer.state->load_list = std::vector<std::string>{"Saved"};
    key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(designer());
    EXPECT_FALSE(designer()->load_list);

    s_.cockpit->designer.state->name_entry = "";
    s_.cockpit->designer.state->editing = true;
    key(SDL_SCANCODE_T, SDLK_t, kShift);
    key(SDL_SCANCODE_K, SDLK_k);
    key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    key(SDL_SCANCODE_1, SDLK_1);
    EXPECT_EQ(designer()->name_entry, "T1");
    EXPECT_TRUE(s_.held_scan_names.empty()) << "the keys typed reach no command";
    key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(designer());
    EXPECT_FALSE(designer()->name_entry);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(designer());
    EXPECT_EQ(s_.cockpit->commander.page, 5) << "the designer's Escapes leave the page open";

    // 1280 x 720: the interface is 1.5 times larger and centred; its close button is at (425, 462).
    open_factory_designer(s_, factory_);
    ASSERT_TRUE(designer());
    s_.view = GameWindow::detached({1280, 720});
    click_at({797.5f, 693});
    EXPECT_FALSE(designer());
}

// The designer stays open under the free-cursor modes and is dropped when another comes on top.
TEST_F(PlayMouse, TheDesignerIsDroppedOutsideTheFreeCursorModes) {
    const struct {
        std::vector<world::ModeTag> modes;
        bool kept;
    } cases[] = {
        {{world::ModeTag::Command}, true},   {{world::ModeTag::HqCommand}, true}, {{world::ModeTag::Factory}, true},
        {{world::ModeTag::GameMenu}, true},  {{world::ModeTag::OnFoot}, false},   {{world::ModeTag::Manual}, false},
        {{world::ModeTag::Driving}, false},  {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modes.empty() ? -1 : static_cast<int>(c.modes.back()));
        s_.play->modes = {};
        for (const world::ModeTag tag : c.modes) s_.play->modes.push_back({tag, factory_});
        s_.cockpit->designer.state.reset();
        open_factory_designer(s_, factory_);
        ASSERT_TRUE(designer());
        command_frame(s_, Clock::now());
        EXPECT_EQ(designer().has_value(), c.kept);
    }
}

// In the Factory mode a left press goes to the factory page's buttons (its slot opens the
// designer, whose close button shuts it again; a designer that cannot open is logged and the page
// stays) or to a research centre's screen, which a press beside it or its close button leaves.
TEST_F(PlayMouse, TheFactoryModesScreensTakeTheLeftPress) {
    ASSERT_NE(factory_, 0u);
    ASSERT_NE(lab_, 0u);
    world::Play& play = *s_.play;
    factory().projects = {world::Project{.path = "UNITS\\a.dat", .name = "A"},
                          world::Project{.path = "UNITS\\b.dat", .name = "B"}};
    factory().selected = 0;
    play.modes.push_back({world::ModeTag::Factory, factory_});
    click_at({90, 130}, SDL_BUTTON_RIGHT);
    EXPECT_EQ(factory().selected, 0u) << "only the left button";
    click_at({90, 130});  // the second project's slot
    EXPECT_EQ(factory().selected, 1u);

    click_at({80, 160});
    ASSERT_TRUE(designer());
    click_at({425, 462});  // the designer's close button
    EXPECT_FALSE(designer());
    EXPECT_EQ(top(), world::ModeTag::Factory);

    auto& players_tree = play.research.trees[static_cast<std::size_t>(play.player_clan)];
    std::optional<world::ClanTree> tree = std::exchange(players_tree, std::nullopt);
    testing::internal::CaptureStderr();
    click_at({80, 160});
    const std::string said = testing::internal::GetCapturedStderr();
    players_tree = std::move(tree);
    EXPECT_NE(said.find("cannot open the designer: "), std::string::npos) << said;
    EXPECT_FALSE(designer());
    EXPECT_EQ(top(), world::ModeTag::Factory);

    click_at({350, 10});  // the page's close button
    EXPECT_EQ(top(), world::ModeTag::Command);

    const struct {
        const char* what;
        std::array<float, 2> at;
        bool stays;
    } presses[] = {
        {"the scroll button", {280, 165}, true},
        {"beside the page", {500, 300}, false},
        {"the close button", {350, 10}, false},
    };
    for (const auto& c : presses) {
        SCOPED_TRACE(c.what);
        play.modes = {world::Mode{}, {world::ModeTag::Command, hq_}, {world::ModeTag::Factory, lab_}};
        world::update_cockpit(*s_.cockpit, play, world::cockpit_world_ms(play));
        click_at(c.at);
        EXPECT_EQ(top() == world::ModeTag::Factory, c.stays);
    }
}

}  // namespace
}  // namespace halvore::app
