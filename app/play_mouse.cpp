// The mouse in the command and Factory modes: what the pointer aims at, the buttons' picks, orders
// and drag selection, the ghost of a building being placed, the window's edges moving the command
// camera, the factory and research screens' buttons and the robot designer's clicks.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "app/camera.hpp"
#include "app/play_session.hpp"
#include "formats/log.hpp"
#include "world/bases/sites.hpp"
#include "world/cockpit/designer_view.hpp"
#include "world/cockpit/commander_input.hpp"
#include "world/cockpit/factory.hpp"
#include "world/cockpit/map.hpp"
#include "world/cockpit/research_page.hpp"
#include "world/play/commands.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_orders.hpp"
#include "world/play/selection.hpp"
#include "world/play/views.hpp"

namespace halvore::app {

namespace {

// The drag box starts once the left button has been held this long.
constexpr auto kDragDelay = std::chrono::milliseconds(350);
// A drag shorter than this on either axis (window pixels) selects nothing.
constexpr float kLeastDrag = 10.0f;

// Only the top of the mode stack counts, so a command mode lying under another mode answers false.
// The empty test must come first, since back() on an empty stack is undefined.
bool command_mode(const world::Play& play) {
    if (play.modes.empty()) return false;
    const world::ModeTag tag = play.modes.back().tag;
    return tag == world::ModeTag::HqCommand || tag == world::ModeTag::Command;
}

// A pending order of another kind answers false. The answer lets the aim pass through the panels,
// gives the cursor its own shape and keeps a held button from opening a drag box.
bool placing_building(const world::Play& play) {
    return play.commander.pending && std::holds_alternative<world::pending::Build>(*play.commander.pending);
}

// The window's pointer in interface units: measured from the left, from the right (x only), and
// from the bottom (y only).
struct InterfacePointer {
    float ux = 0, uy = 0, right_x = 0, bottom_y = 0;
};

// The view is read without a test, so a caller must know that the session has one. The cockpit may
// be absent, and stretch is then false.
world::UiScreen ui_screen(const PlaySession& session) {
    const Size size = session.view->client_size();
    return {static_cast<float>(size.width), static_cast<float>(size.height),
            session.cockpit && session.cockpit->stretch};
}

// With a scale of 2 in a window 1920 wide, a pointer at 1900 has ux 950 but right_x (1900 - 1920)
// / 2 + 640 = 630. The two agree only when the scaled width is 640, so a panel anchored to the
// right edge has to be tested with right_x.
InterfacePointer interface_pointer(const world::UiScreen& screen, std::array<float, 2> p) {
    const auto [sx, sy] = world::ui_scale(screen);
    return {p[0] / sx, p[1] / sy, (p[0] - screen.width) / sx + 640.0f, (p[1] - screen.height) / sy + 480.0f};
}

// The pointer measured from the window's top-left corner in interface units.
world::UiPoint interface_point(const PlaySession& session) {
    const InterfacePointer p = interface_pointer(ui_screen(session), session.pointer);
    return {p.ux, p.uy};
}

// The satellite map's square: 374 to 640 across from the right edge, 63 to 329 down.
bool on_minimap(float right_x, float uy) { return right_x >= 374.0f && right_x <= 640.0f && uy >= 63.0f && uy <= 329.0f; }

world::MapPoint minimap_point(const world::Play& play, float right_x, float uy) {
    // The map's picture is 256 units a side, from 379 across and 324 down, and y is turned over
    // because the interface counts downwards. A pointer at right_x 507 and uy 196 gives 128 / 256
    // on both axes, the middle of the map.
    const float s = world::map_extent(play);
    return {s * (right_x - 379.0f) / 256.0f, s * (324.0f - uy) / 256.0f};
}

glm::mat4 command_view_projection(const PlaySession& session) {
    const Size size = session.view->client_size();
    // A window of height 0 counts as height 1, which keeps the aspect ratio finite.
    const float aspect = static_cast<float>(size.width) / static_cast<float>(std::max<std::uint32_t>(size.height, 1));
    const render::Mat4 vp = camera_view_projection(eye_of(world::current_eye(*session.play)), aspect);
    // make_mat4 copies the sixteen numbers, so the result does not depend on the local vp.
    return glm::make_mat4(vp.data());
}

void flip_map(world::MapState& map) {
    map.shown = !map.shown;
    // Hiding the map also forgets when its alpha last changed; showing it leaves that time alone.
    if (!map.shown) map.alpha_changed_ms.reset();
}

// Made on the first call and handed out by reference afterwards, so aim does not build a new one
// each frame.
const world::BuildingSiteCheck& site_check() {
    static const world::BuildingSiteCheck check = world::check_building_site;
    return check;
}

// What a click on the world picked: its orders, and the page it opens.
void act_on_world(PlaySession& session, const world::CursorTarget& target, double now_ms) {
    world::Play& play = *session.play;
    world::Cockpit& cockpit = *session.cockpit;
    // The pick is settled first and act_on_pick then works from it; a page comes back only when
    // one is asked for.
    const world::PickResult pick = world::pick_under_cursor(play, target);
    const std::optional<world::CommanderPage> page = world::act_on_pick(play, pick);
    // The transports' page does not open from the world.
    if (page && page->page != 2) world::commander_open_page(cockpit.commander, play, page->page, now_ms);
}

// The panel's route, guard and build buttons wait for a place in the world; the map opens for it.
void begin_panel_order(PlaySession& session, std::uint8_t button) {
    world::Play& play = *session.play;
    bool begun = false;
    // Buttons 10 to 16 index kBuildableKinds from 0 to 6, so button 12 takes its third entry and
    // the table needs at least seven. Any other button leaves begun false and changes nothing.
    if (button == 1) begun = world::begin_commander_order(play, 7);
    else if (button == 6) begun = world::begin_commander_order(play, 8);
    else if (button >= 10 && button <= 16) begun = world::begin_commander_order(play, 9, world::kBuildableKinds[button - 10u]);
    // An order that did not begin leaves the map as it was.
    if (begun && !session.cockpit->map.shown) session.cockpit->map.shown = true;
}

void left_press(PlaySession& session, const world::CursorTarget& target) {
    world::Play& play = *session.play;
    world::Cockpit& cockpit = *session.cockpit;
    // Noted before the click is judged, because play_pointer_moved times the drag and places its
    // first corner from here. The paths below that must not lead to a drag clear it again.
    session.press = {Clock::now(), session.pointer};
    // While a ghost stands, the click goes to the placing alone and the panels are not asked.
    if (play.commander.ghost) {
        world::commit_building_ghost(play);
        return;
    }
    const double now_ms = world::cockpit_world_ms(play);
    const auto [l, r] = world::commander_points(ui_screen(session), session.pointer);
    // The result holds one alternative at a time, so at most one of the three branches below acts
    // on it.
    const world::CommanderClick click = world::commander_click(cockpit.commander, play, cockpit.map, l, r, now_ms);
    namespace cr = world::commander_click_result;
    if (std::holds_alternative<cr::PassToWorld>(click)) act_on_world(session, target, now_ms);
    if (const auto* begin = std::get_if<cr::BeginOrder>(&click)) begin_panel_order(session, begin->button);
    if (const auto* order = std::get_if<cr::FactoryOrder>(&click)) {
        // An action above zero is an order passed on by number; anything else opens the designer
        // for that factory.
        if (order->hit.action > 0) {
            world::factory_order(play, order->factory, static_cast<std::uint8_t>(order->hit.action), order->hit.value);
        } else {
            session.press.reset();  // the designer's slot: no drag follows it
            open_factory_designer(session, order->factory);
        }
    }
    // The top mode is read again here, since what the click set off may have changed it. In Manual
    // the mouse is captured, and the press is dropped so that its release ends no drag.
    if (!play.modes.empty() && play.modes.back().tag == world::ModeTag::Manual) {
        session.press.reset();
        set_mouse_captured(session, true);
    }
}

// A click on the open designer, at the pointer's centred interface point.
void designer_press(PlaySession& session) {
    world::Cockpit& cockpit = *session.cockpit;
    const world::UiPoint p = world::screen_to_ui(ui_screen(session), session.pointer);
    world::designer_click(cockpit.designer, *session.play, p, cockpit.texts, world::cockpit_world_ms(*session.play));
}

// The end of a drag: the units in its rectangle, on the satellite map when it began there.
void left_release(PlaySession& session) {
    // The press may be gone already, cleared by a right click, a new command mode or the designer;
    // the release then does nothing.
    if (!session.press) return;
    // The exchange takes the start and clears the press in one step, so no way out below leaves an
    // old press behind.
    const std::array<float, 2> from = std::exchange(session.press, std::nullopt)->second;
    world::Cockpit& cockpit = *session.cockpit;
    // Without a box this was a plain click, and left_press has already acted on it.
    if (!std::exchange(cockpit.drag_box, std::nullopt)) return;
    const std::array<float, 2> to = session.pointer;
    // Both axes must reach the limit: a drag of 200 by 6 pixels selects nothing and leaves the
    // page open.
    if (!(std::abs(to[0] - from[0]) >= kLeastDrag && std::abs(to[1] - from[1]) >= kLeastDrag)) return;
    world::Play& play = *session.play;
    const world::UiScreen screen = ui_screen(session);
    const InterfacePointer a = interface_pointer(screen, from), b = interface_pointer(screen, to);
    // Only the starting corner decides between map and world, so a drag begun on the map may end
    // outside its square.
    if (cockpit.map.shown && on_minimap(a.right_x, a.uy)) {
        const world::MapPoint p = minimap_point(play, a.right_x, a.uy), q = minimap_point(play, b.right_x, b.uy);
        // The corners are map coordinates already, hence the identity matrix and the zero window
        // size.
        world::select_in_rectangle(play, p.x, p.y, q.x, q.y, world::SelectionView{1, 0, 0, glm::mat4(1.0f)});
    } else {
        // Here the corners stay in window pixels, and the view carries the window's size and the
        // matrix to match units against them.
        const world::SelectionView view{0, screen.width, screen.height, command_view_projection(session)};
        world::select_in_rectangle(play, from[0], from[1], to[0], to[1], view);
    }
    cockpit.commander.page = 0;
}

// The cursor's shape for what lies under it.
std::uint8_t cursor_for_pick(world::PickKind kind) {
    // Several kinds share a shape, and a kind not listed gets 1. Shapes 7 and 8 never come from
    // here; aim sets them for the drag box and for a building being placed.
    switch (static_cast<std::uint8_t>(kind)) {
        case 1:
        case 12: return 3;
        case 2: return 9;
        case 3: return 4;
        case 4: return 6;
        case 5:
        case 6:
        case 7: return 2;
        case 8:
        case 9:
        case 10: return 5;
        default: return 1;
    }
}

world::CameraEdges window_edges(const PlaySession& session) {
    // During a drag the edges already held stay in force, so pulling the box to the window's
    // border does not start the camera moving.
    if (session.cockpit && session.cockpit->drag_box) return session.play->command.edges;
    if (!session.pointer_inside || (session.cockpit && session.cockpit->designer.state)) return {};
    const InterfacePointer p = interface_pointer(ui_screen(session), session.pointer);
    // In order left, right, top, bottom, each a band of 6 units. At a scale of 2 in a window 1920
    // wide, the right band begins at pixel 1908, where (1908 - 1920) / 2 + 640 is 634.
    return {p.ux <= 6.0f, p.right_x >= 634.0f, p.uy <= 6.0f, p.bottom_y >= 474.0f};
}

// A new top mode: entering a command mode forgets the press and the drag.
void note_mode(PlaySession& session) {
    if (!session.play) {
        // With no world the memory is cleared, so the next world's first mode counts as new.
        session.seen_mode.reset();
        return;
    }
    const world::Play& play = *session.play;
    world::Mode m = play.modes.empty() ? world::Mode{} : play.modes.back();
    // This changes only the copy. Another object under the same OnFoot or GameMenu mode is
    // therefore not taken for a new mode.
    if (m.tag == world::ModeTag::OnFoot || m.tag == world::ModeTag::GameMenu) m.object = 0;
    if (session.seen_mode == m) return;
    session.seen_mode = m;
    if (m.tag != world::ModeTag::HqCommand && m.tag != world::ModeTag::Command) return;
    session.press.reset();
    if (session.cockpit) session.cockpit->drag_box.reset();
}

// The ghost follows the pointer, and the pick under it shapes the cursor and marks the object.
void aim(PlaySession& session) {
    world::Play& play = *session.play;
    // This return leaves the hovered object and the cursor's shape as the last aim set them.
    if (!command_mode(play) || !session.cockpit || session.cockpit->designer.state) return;
    world::Cockpit& cockpit = *session.cockpit;
    const world::CursorTarget target = cursor_target(session);
    world::update_building_ghost(play, target, site_check());
    const world::PickResult pick = world::pick_under_cursor(play, target);
    cockpit.hovered_object.reset();
    // An object number equal to the number of units is one past the last of them, so it marks
    // nothing.
    if (pick.hit && pick.object != play.units.size()) cockpit.hovered_object = pick.object;
    // Placing a building outranks the drag box, and both outrank the pick.
    cockpit.commander.cursor_kind = placing_building(play) ? 8 : cockpit.drag_box ? 7 : cursor_for_pick(pick.kind);
}

}  // namespace

// Wider than command_mode by Factory and GameMenu. command_frame drops an open designer once the
// top mode is none of these four.
bool free_cursor_mode(const world::Play& play) {
    if (play.modes.empty()) return false;
    const world::ModeTag tag = play.modes.back().tag;
    return tag == world::ModeTag::HqCommand || tag == world::ModeTag::Command || tag == world::ModeTag::Factory ||
           tag == world::ModeTag::GameMenu;
}

world::CursorTarget cursor_target(const PlaySession& session) {
    // These tests make the function callable in any state of the session; the answer is then an
    // empty target.
    if (!session.view || !session.play || !session.cockpit || !session.pointer_inside) return {};
    const world::Play& play = *session.play;
    const world::Cockpit& cockpit = *session.cockpit;
    const world::UiScreen screen = ui_screen(session);
    const InterfacePointer p = interface_pointer(screen, session.pointer);
    // A building being placed looks through the panels and the map to the ground.
    if (!placing_building(play)) {
        // The panels are asked before the map. They get the pointer measured from both sides, as
        // parts of the interface hang on either edge.
        if (world::commander_covers_point(cockpit.commander, play, cockpit.map.shown, {p.ux, p.uy}, {p.right_x, p.uy}))
            return {};
        if (cockpit.map.shown && on_minimap(p.right_x, p.uy)) return minimap_point(play, p.right_x, p.uy);
    }
    const world::Eye eye = world::current_eye(play);
    // What neither panel nor map takes becomes a ray from the eye through the pointer, so a target
    // is empty, a map point or a ray.
    const std::optional<world::WorldRay> ray = world::cursor_ray(command_view_projection(session), eye.position,
                                                                 session.pointer[0], session.pointer[1], screen.width,
                                                                 screen.height);
    if (!ray) return {};
    return *ray;
}

void play_mouse_button(PlaySession& session, std::uint8_t button, bool pressed) {
    const world::CursorTarget target = cursor_target(session);
    if (!session.view || !session.play || !session.cockpit) return;
    world::Cockpit& cockpit = *session.cockpit;
    // The open designer takes every button while the mission runs; only a left press acts.
    if (world::designer_shown(cockpit, *session.play) && !play_outcome(session)) {
        // The test above asks whether play_outcome holds a value, not whether it is true, so a
        // lost mission ends the designer's hold on the buttons just as a won one does.
        if (button == 0 && pressed) designer_press(session);
        return;
    }
    if (button == 1) {
        if (!pressed) return;
        // A right press during a drag only cancels it. Clearing the press as well keeps the left
        // release from selecting and the next move from opening a new box.
        if (cockpit.drag_box) {
            cockpit.drag_box.reset();
            session.press.reset();
            return;
        }
        return commander_right_click(session);
    }
    if (button != 0) return;
    // Clicks act when the button goes down; the release serves only to finish a drag.
    if (pressed) left_press(session, target);
    else left_release(session);
}

void factory_mode_click(PlaySession& session) {
    if (!session.view || !session.play || session.play->modes.empty()) return;
    world::Play& play = *session.play;
    const std::uint64_t building = play.modes.back().object;
    const world::UiPoint p = interface_point(session);
    if (session.cockpit) {
        world::Cockpit& cockpit = *session.cockpit;
        // The index is checked before the unit is read, as the mode's object may not name a unit.
        if (building < play.units.size() && play.units[building].type_word == world::kResearchCentreType) {
            // The close button and a press beside the page both leave the centre's screen.
            if (world::research_page_click(cockpit.commander.research, play, p) != world::ResearchClick::Handled)
                world::leave_current_mode(play);
            return;
        }
        // An open designer takes the click ahead of the factory's page.
        if (cockpit.designer.state) return designer_press(session);
    }
    const world::FactoryHit hit = world::factory_page_hit(play, building, p);
    // Below zero the click hit nothing, 0 is the designer's slot, and above zero is an order, so
    // the cast further down never sees a negative number.
    if (hit.action < 0) return;
    if (hit.action == 0) {
        if (session.cockpit) open_factory_designer(session, building);
        return;
    }
    world::factory_order(play, building, static_cast<std::uint8_t>(hit.action), hit.value);
}

// Both the cockpit and the play must exist. A failure is only logged and play goes on.
void open_factory_designer(PlaySession& session, std::uint64_t factory) {
    world::Cockpit& cockpit = *session.cockpit;
    world::Play& play = *session.play;
    if (auto opened = world::open_designer(cockpit.designer, play, factory, cockpit.texts, world::cockpit_world_ms(play));
        !opened)
        formats::log_fault("cannot open the designer: " + opened.error().one_line());
}

void commander_right_click(PlaySession& session) {
    world::Cockpit& cockpit = *session.cockpit;
    // The order itself is dealt with in this call; its result tells only what to do with the page
    // and the map.
    const world::OrderClick click = world::commander_order_click(*session.play, cockpit.commander.page, cockpit.map.shown);
    if (click.close_page) cockpit.commander.page = 0;
    if (click.toggle_map) flip_map(cockpit.map);
}

void play_pointer_moved(PlaySession& session) {
    if (!session.view || !session.cockpit) return;
    world::Cockpit& cockpit = *session.cockpit;
    const world::UiScreen screen = ui_screen(session);
    const InterfacePointer p = interface_pointer(screen, session.pointer);
    cockpit.pointer = world::UiPoint{p.ux, p.uy};
    if (!session.press) return;
    // While a building is placed or a route is picked, a held button opens no box.
    if (session.play && (placing_building(*session.play) || session.play->commander.pick_mode == world::PickMode::Route))
        return;
    // The delay counts only until the box exists: a move at 300 ms opens none, one at 360 ms does,
    // and later moves just stretch it.
    if (!cockpit.drag_box && Clock::now() - session.press->first <= kDragDelay) return;
    // The start is kept in window pixels and converted again on each move, so both corners use the
    // same scale.
    const InterfacePointer start = interface_pointer(screen, session.press->second);
    cockpit.drag_box = std::array<world::UiPoint, 2>{world::UiPoint{start.ux, start.uy}, world::UiPoint{p.ux, p.uy}};
}

void command_frame(PlaySession& session, Clock::time_point now) {
    // This comes first so that a drag left from before a new command mode is gone when
    // window_edges looks for one.
    note_mode(session);
    if (!session.play) return;
    if (session.view) {
        const double clock_s = std::chrono::duration<double>(now - session.started_at).count();
        world::update_command_camera(*session.play, clock_s, window_edges(session));
        // Aiming follows the camera's update, so the ray is taken from the eye as it stands after
        // it.
        aim(session);
    }
    if (session.cockpit && session.cockpit->designer.state && !free_cursor_mode(*session.play))
        world::drop_designer(session.cockpit->designer);
}

void repeat_base_rotation(PlaySession& session, std::string_view name) {
    if (session.briefing || !session.play) return;
    const auto command = world::keys::key_command_of_scan(session.key_bindings, name, session.held_scan_names, true);
    // An empty optional equals neither name, so command is read below only when it holds one.
    // Other held keys are not repeated here.
    if (command == "CMD_PILOT_BASE_ROTRIGHT" || command == "CMD_PILOT_BASE_ROTLEFT")
        world::hq_camera_key(*session.play, *command, true);
}

}  // namespace halvore::app
