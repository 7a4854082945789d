#pragma once
// What the pointer picks in the HQ view and the orders its clicks give: the cursor's ray, the
// nearest object along it, the ground it meets, the kind of click it would be, the commander's
// pending orders, routes and building ghost, and the drag selection.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/tasks.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

// ---- The pointer in the world

struct MapPoint {
    float x = 0;
    float y = 0;
};
// A ray of the 3-D view or a point of the satellite map; nothing picks nothing.
using CursorTarget = std::variant<std::monostate, WorldRay, MapPoint>;

// The ray from the eye through the pointer (pixels, y downward); none when the view gives no
// direction there.
std::optional<WorldRay> cursor_ray(const glm::mat4& view_projection, glm::vec3 eye, float x, float y, float width,
                                   float height);

// A candidate beside the combat targets: the hero's sphere. Its pass: 0 with the robots, 1 with
// the buildings, 2 none.
struct ExtraPickCandidate {
    std::uint64_t target = 0;
    glm::vec3 centre{0.0f};
    float radius = 0;
    std::uint8_t pass = 2;
};
// The nearest object whose sphere the ray passes close enough to its centre: buildings within
// 0.7 of their radius, then robots within their radius, a robot winning only when strictly
// nearer. A ray that starts or points at a non-finite value picks nothing.
std::optional<std::uint64_t> pick_nearest_along_ray(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                                    const Play& play, std::uint64_t first,
                                                    const ExtraPickCandidate& extra);

// ---- Picking and the commander's orders

enum class PickKind : std::uint8_t {
    Nothing = 0,
    Move = 1,
    Refused = 2,
    AttackUnit = 3,
    Capture = 4,
    SelectUnit = 7,
    GuardPoint = 8,
    GuardUnit = 9,
    OwnBuilding = 10,
    RoutePoint = 12,
    Placing = 13,
    TargetPicked = 16,
    ShowPage = 17,
};

struct PickResult {
    bool hit = false;
    std::uint64_t object = 0;  // an index of the units, or the number of combat targets: the hero
    bool ground_valid = false;
    glm::vec3 ground{0.0f};
    PickKind kind = PickKind::Nothing;
    bool operator==(const PickResult&) const = default;
};

// A commander page to open (1 to 8); `shows_object` when it only shows the object, not a
// selection.
struct CommanderPage {
    std::uint8_t page = 0;
    bool shows_object = false;
    bool operator==(const CommanderPage&) const = default;
};

struct OrderClick {
    bool close_page = false;
    bool toggle_map = false;
    bool operator==(const OrderClick&) const = default;
};

// The view a drag selection was made in: the satellite map (kind 1, positions compared in the
// plane) or the 3-D view (kind 0) with its size in pixels and its view-projection.
struct SelectionView {
    std::uint32_t kind = 0;
    float width = 0;
    float height = 0;
    glm::mat4 view_projection{1.0f};
};

// Whether a building of the kind may stand at `at` facing `yaw`, `builder` being the unit that
// is to put it up; the construction code's site test.
using BuildingSiteCheck = std::function<bool(Play& play, std::uint64_t with_route, std::uint64_t builder,
                                             std::uint32_t type_word, glm::vec3 at, float yaw)>;

// What lies under the cursor in the HQ view and what a left click there would do.
PickResult pick_under_cursor(const Play& play, const CursorTarget& cursor);
// The left click on a pick: its orders, selections and mode changes; the page to open.
std::optional<CommanderPage> act_on_pick(Play& play, const PickResult& pick);
// The right click: sends a drawn route, cancels a ghost, or steps the selection back.
OrderClick commander_order_click(Play& play, std::uint8_t page, bool map_open);
// A panel order that waits for its target: 7 a route, 8 guard, 9 build `type_word`. True asks
// for the satellite map to open.
bool begin_commander_order(Play& play, std::uint8_t button, std::uint32_t type_word = 0);
// The ghost of a pending build follows the cursor over the ground, judged by `site`.
void update_building_ghost(Play& play, const CursorTarget& cursor, const BuildingSiteCheck& site);
// Sends the builder off to a placed, valid ghost; whether its robot took the order.
bool commit_building_ghost(Play& play);
void cancel_building_ghost(Play& play);
// The player's units inside the dragged rectangle become the selection.
void select_in_rectangle(Play& play, float x0, float y0, float x1, float y1, const SelectionView& view);
// Where a sphere shows in normalised device coordinates, unless it lies wholly outside one of
// the view's planes or behind the eye.
std::optional<glm::vec2> project_in_view(const glm::mat4& view_projection, glm::vec3 point, float radius);

// The ground (or the nearest building part) a ray meets within the map; none outside it.
std::optional<glm::vec3> ray_ground_point(const Play& play, glm::vec3 origin, glm::vec3 direction);
// Whether the selection could walk (or fly) to the point.
bool ground_reachable(const Play& play, glm::vec3 point);
// The order given to every robot of the selection, and the acknowledgement; a move clears the
// drawn routes.
void order_selection(Play& play, const sim::Order& order);
// The point appended to the drawn route of every unit of the selection.
void add_route_point(Play& play, glm::vec3 point);

}  // namespace halvore::world
