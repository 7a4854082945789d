#pragma once
// Unit tasks: every robot and emplacement keeps a queue of tasks (the last is current, the first
// the default at the bottom), a fire mode, reaction timers and two generators. Orders become tasks;
// once a world step the world hands the unit's view of the world to `step_task`, which reacts
// (grazing, attackers, reloading, camouflage, engaging enemies, repair) and runs the current task.
// The result names the guns' target and how the unit walks.
//
// Times are milliseconds on the unit's clock; positions have the ground plane in x and y and the
// height in z; "planar" distances use x and y only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace halvore::sim {

struct Pasture {
    glm::vec3 centre{0.0f};
    float inner = 0;
    float outer = 0;
    bool operator==(const Pasture&) const = default;
};

namespace guarded {
struct Place {
    glm::vec3 point{0.0f};
    bool operator==(const Place&) const = default;
};
struct Building {
    std::int32_t id = 0;
    bool operator==(const Building&) const = default;
};
struct Unit {
    std::int32_t id = 0;
    bool operator==(const Unit&) const = default;
};
}  // namespace guarded
using Guarded = std::variant<guarded::Place, guarded::Building, guarded::Unit>;

namespace anchor {
struct Place {
    glm::vec3 point{0.0f};
    bool operator==(const Place&) const = default;
};
struct Unit {
    std::int32_t id = 0;
    bool operator==(const Unit&) const = default;
};
}  // namespace anchor
using LimitAnchor = std::variant<anchor::Place, anchor::Unit>;

// The leash of an attack.
struct Limit {
    LimitAnchor centre;
    float radius = 0;
    std::optional<double> until_ms;
    bool operator==(const Limit&) const = default;
};

namespace search {
struct Enemies {
    bool operator==(const Enemies&) const = default;
};
struct Capture {
    std::uint32_t mask = 0;
    bool operator==(const Capture&) const = default;
};
struct Building {
    std::int32_t id = 0;
    bool operator==(const Building&) const = default;
};
}  // namespace search
using Search = std::variant<search::Enemies, search::Capture, search::Building>;

enum class Refit : std::uint8_t { Walking, Docked, Leaving, Landing };
enum class BuildState : std::uint8_t { Start, Going, Arrived };
enum class UpgradeState : std::uint8_t { Going, Arrived, Working };

namespace task {
struct Stop {
    bool operator==(const Stop&) const = default;
};
struct StayGround {
    bool operator==(const StayGround&) const = default;
};
struct Shutdown {
    bool operator==(const Shutdown&) const = default;
};
struct Migrate {
    std::optional<Pasture> pasture;
    double long_ms = 0;
    double short_ms = 0;
    bool started = false;
    bool operator==(const Migrate&) const = default;
};
struct Patrol {
    Guarded guarded;
    float radius = 0;
    float speed = 1;
    std::uint64_t index = 0;
    std::optional<double> next_loop_ms;
    bool operator==(const Patrol&) const = default;
};
struct Follow {
    std::int32_t leader = 0;
    float radius = 0;
    double measure_ms = 0;
    double pick_ms = 0;
    std::uint64_t refused = 0;
    bool operator==(const Follow&) const = default;
};
struct Search {
    sim::Search search;
    double next_ms = 0;
    std::optional<std::int32_t> building;
    bool landing = false;
    bool started = false;
    bool operator==(const Search&) const = default;
};
struct Reload {
    std::optional<std::pair<std::int32_t, std::uint64_t>> dock;  // building id, dock key
    Refit state = Refit::Walking;
    double since_ms = 0;
    bool operator==(const Reload&) const = default;
};
struct Attack {
    std::optional<std::int32_t> target;
    bool fighting = false;
    double next_ms = 0;
    std::optional<Limit> limit;
    bool ordered = false;
    bool operator==(const Attack&) const = default;
};
struct Leave {
    std::optional<std::int32_t> from;
    std::optional<glm::vec3> goal;
    bool operator==(const Leave&) const = default;
};
struct Go {
    glm::vec3 goal{0.0f};
    bool walking = false;
    bool operator==(const Go&) const = default;
};
struct Build {
    std::uint32_t type_word = 0;
    glm::vec4 site{0.0f};  // x, y, z, yaw
    BuildState state = BuildState::Start;
    bool operator==(const Build&) const = default;
};
struct Upgrade {
    std::int32_t building = 0;
    UpgradeState state = UpgradeState::Going;
    std::optional<glm::vec3> goal;
    bool operator==(const Upgrade&) const = default;
};
struct Transport {
    std::optional<glm::vec3> goal;
    std::optional<std::int32_t> place;
    bool going = false;
    bool arrived = false;
    bool operator==(const Transport&) const = default;
};
}  // namespace task
using Task = std::variant<task::Stop, task::StayGround, task::Shutdown, task::Migrate, task::Patrol, task::Follow,
                          task::Search, task::Reload, task::Attack, task::Leave, task::Go, task::Build, task::Upgrade,
                          task::Transport>;

// The walking request a step hands to the world; `speed` is a factor on the unit's pace.
namespace walk {
struct Keep {
    bool operator==(const Keep&) const = default;
};
struct Clear {
    bool operator==(const Clear&) const = default;
};
struct To {
    glm::vec3 point{0.0f};
    float speed = 1;
    bool operator==(const To&) const = default;
};
struct Level {
    glm::vec3 point{0.0f};
    float speed = 1;
    bool operator==(const Level&) const = default;
};
struct Inside {
    std::int32_t building = 0;
    glm::vec3 point{0.0f};
    float speed = 1;
    bool operator==(const Inside&) const = default;
};
}  // namespace walk
using Walk = std::variant<walk::Keep, walk::Clear, walk::To, walk::Level, walk::Inside>;

namespace order_target {
struct NotDefined {
    bool operator==(const NotDefined&) const = default;
};
struct Any {
    bool operator==(const Any&) const = default;
};
struct LogicId {
    std::int32_t id = 0;
    bool operator==(const LogicId&) const = default;
};
struct TypeMask {
    std::uint32_t mask = 0;
    bool operator==(const TypeMask&) const = default;
};
struct Place {
    glm::vec3 point{0.0f};
    bool operator==(const Place&) const = default;
};
struct Placement {
    glm::vec4 placement{0.0f};  // point and yaw
    bool operator==(const Placement&) const = default;
};
struct Select {
    std::uint32_t value = 0;
    bool operator==(const Select&) const = default;
};
}  // namespace order_target
using OrderTarget = std::variant<order_target::NotDefined, order_target::Any, order_target::LogicId,
                                 order_target::TypeMask, order_target::Place, order_target::Placement,
                                 order_target::Select>;

struct Order {
    std::int32_t code = 0;
    std::int32_t parameter = 0;
    OrderTarget target;
    bool operator==(const Order&) const = default;
};

namespace fire_mode {
struct None {
    bool operator==(const None&) const = default;
};
struct Fixed {
    std::int32_t id = 0;
    bool operator==(const Fixed&) const = default;
};
struct Nearest {
    bool operator==(const Nearest&) const = default;
};
}  // namespace fire_mode
using BehaviourTargetMode = std::variant<fire_mode::None, fire_mode::Fixed, fire_mode::Nearest>;

struct Behaviour {
    std::vector<Task> tasks;  // the last is current
    BehaviourTargetMode fire = fire_mode::Nearest{};
    std::vector<glm::vec3> patrol_loop;
    std::optional<std::int32_t> hurt_by;
    double interrupt_ms = 0;
    bool repair = false;
    bool camouflage = false;
    std::optional<bool> camouflage_sent;
    double fired_ms = 0;
    double takt_ms = 0;
    double check_ms = 0;
    std::uint32_t timers = 1;
    bool walked_in = false;
    std::uint32_t seed = 1;
    bool operator==(const Behaviour&) const = default;
};

struct SeenObject {
    std::int32_t id = 0;
    glm::vec3 position{0.0f};
    float radius = 0;
    std::uint32_t type_word = 0;
    float life = 0;
    float max_life = 0;
    float firepower = 0;
    bool building = false;
    bool own_clan = false;
    bool hostile = false;
    bool detected = false;  // read where a list is made of its own rows (SeenObjects)
};

// What one unit sees: a list of seen objects, of which the radar's contacts are detected. Either
// rows of its own, each marked by its `detected`, or rows that a whole clan's units share for a
// step (none marked), less those with the unit's own id, with the unit's detected rows beside
// them: a unit's list then costs what its radar picks up, not a copy of every row.
class SeenObjects {
public:
    using ById = std::pair<std::int32_t, std::uint32_t>;  // (id, row), sorted

    SeenObjects() = default;
    SeenObjects(std::initializer_list<SeenObject> own) : SeenObjects(std::vector<SeenObject>(own)) {}
    explicit SeenObjects(std::vector<SeenObject> own);
    // `detected`: ascending rows, none with id `self`; `by_id` indexes `shared`.
    SeenObjects(std::span<const SeenObject> shared, std::span<const ById> by_id, std::int32_t self,
                std::vector<std::uint32_t> detected);
    // The same with the detected rows worked out when first read: most steps of a unit read none
    // of them, and a radar lists most of the world. `detected(true)` gives only the enemies
    // among them, `detected(false)` all. Every unit makes a view every step, so the function is
    // kept in place: one whose captures are copied as bytes and fit its room.
    class DetectedRows {
    public:
        DetectedRows() = default;
        template <class F>
            requires std::is_invocable_r_v<std::vector<std::uint32_t>, const F&, bool>
        DetectedRows(F f) : call_(&call<F>) {
            static_assert(std::is_trivially_copyable_v<F> && sizeof(F) <= kRoom && alignof(F) <= alignof(std::max_align_t),
                          "a function for the detected rows captures spans, pointers and numbers");
            ::new (static_cast<void*>(room_)) F(f);
        }
        explicit operator bool() const { return call_ != nullptr; }
        std::vector<std::uint32_t> operator()(bool enemies) const { return call_(room_, enemies); }

    private:
        static constexpr std::size_t kRoom = 120;
        template <class F>
        static std::vector<std::uint32_t> call(const unsigned char* room, bool enemies) {
            return (*std::launder(reinterpret_cast<const F*>(room)))(enemies);
        }
        alignas(std::max_align_t) unsigned char room_[kRoom]{};
        std::vector<std::uint32_t> (*call_)(const unsigned char*, bool) = nullptr;
    };
    SeenObjects(std::span<const SeenObject> shared, std::span<const ById> by_id, std::int32_t self,
                DetectedRows detected);

    // The first object with `id`.
    const SeenObject* find(std::int32_t id) const;
    // Every object in order.
    template <class F>
    void each(F&& f) const {
        const std::span<const SeenObject> r = rows();
        for (const SeenObject& o : r)
            if (!self_ || o.id != *self_) f(o);
    }
    // The detected enemies in order: all that the tasks read of the detected objects, and in a
    // crowd far fewer than the radar's contacts.
    template <class F>
    void each_detected_enemy(F&& f) const {
        const std::span<const SeenObject> r = rows();
        for (const std::uint32_t k : detected_enemies()) f(r[k]);
    }
    // The rows and, ascending, the detected enemies' places among them: each_detected_enemy for a
    // loop that reads them by lanes.
    std::pair<std::span<const SeenObject>, std::span<const std::uint32_t>> detected_enemy_rows() const {
        return {rows(), detected_enemies()};
    }
    static bool enemy(const SeenObject& o) { return o.hostile && !o.building; }
    // Every object in order with its `detected` set: the list written out.
    std::vector<SeenObject> list() const;
    void clear() { *this = SeenObjects(); }

private:
    std::span<const SeenObject> rows() const { return shared_ ? *shared_ : std::span<const SeenObject>(own_); }
    const std::vector<std::uint32_t>& detected() const;
    const std::vector<std::uint32_t>& detected_enemies() const;
    std::vector<SeenObject> own_;
    std::optional<std::span<const SeenObject>> shared_;
    std::span<const ById> by_id_;
    std::optional<std::int32_t> self_;
    mutable std::vector<std::uint32_t> detected_;
    mutable std::vector<std::uint32_t> enemies_;  // of detected_
    mutable bool detected_known_ = true;
    mutable bool enemies_known_ = false;
    DetectedRows pending_;  // works either list out on its first read
};

struct DockOffer {
    std::uint32_t route = 0;  // 0 not computed, 1 found, 2 failed
    float cost = 0;
    bool has_pad = false;
    glm::vec3 pad_point{0.0f};
    std::uint64_t key = 0;
    std::int32_t building = 0;
    glm::vec3 entry_point{0.0f};
    bool usable = false;
    bool blocked = false;
};

struct CaptureSite {
    std::vector<glm::vec3> points;
    bool has_entry = false;
    glm::vec3 entry_point{0.0f};
    std::int32_t building = 0;
    bool capturable = false;
};

struct BuildingSphere {
    glm::vec3 centre{0.0f};
    float radius = 0;
};

// What the world tells one unit for one call.
struct TaskView {
    std::optional<std::int32_t> inside;
    float life = 1;
    float charge = 1;
    float ammo = 1;
    bool guns_low = false;
    SeenObjects seen;
    std::vector<CaptureSite> capture_sites;
    std::vector<DockOffer> docks;
    std::function<bool(float, float)> walkable;
    std::function<std::optional<Pasture>()> current_pasture;
    std::function<std::optional<BuildingSphere>(std::int32_t)> building_sphere;
    std::function<bool(std::int32_t)> holds_unit;
    double now_ms = 0;
    std::array<float, 4> bounds{};  // min x, min y, max x, max y
    glm::vec3 position{0.0f};
    bool flyer = false;
    bool armed = false;
    bool walk_done = false;
    bool walk_refused = false;
    bool trail_on = false;
    bool emplacement = false;
    bool grazer = false;
    std::uint8_t size_class = 0;
};

struct TaskStep {
    std::optional<std::int32_t> fire;
    Walk walk = walk::Keep{};
    bool pursuing = false;
};

// Draws of `random_map_point` before it gives up and answers the unit's own position: a map with
// nothing walkable must not hang the step.
inline constexpr int kMaxMapPointDraws = 4096;

Behaviour new_behaviour(std::uint32_t seed);
std::optional<Task> task_from_order(const Order& order);
void assign_task(Behaviour& b, const Order& order);
bool queue_task(Behaviour& b, const Order& order, std::int32_t mode);
std::vector<glm::vec3> task_waypoints(const Behaviour& b);
void respond_to_attack(Behaviour& b, std::int32_t attacker, const TaskView& view);
// Whether this step's service offers need their routes: only a reload choosing its place, or a
// unit that may leave its task for one, compares their costs; any other reads them unpriced.
// Reads the view's life, charge, low guns, time and kind, not its offers.
bool docks_priced(const Behaviour& b, const TaskView& view);
TaskStep step_task(Behaviour& b, const TaskView& view);
std::optional<std::int32_t> pick_fire_target(const BehaviourTargetMode& mode, const TaskView& view);

// The two generators: a U in [0, 1) from the task generator, a byte from the timer generator.
float task_draw(Behaviour& b);
std::uint32_t timer_draw(Behaviour& b);

// ---- The commander's order modes ----

struct PickedObject {
    std::int32_t id = 0;
    std::uint32_t type_mask = 0;
    bool flag = false;
    std::uint8_t side = 2;  // 1 an own unit, 0 another object, 2 nothing picked
};

bool order_allowed(std::uint32_t mode, const PickedObject& picked, bool permitted);
std::optional<Order> order_for_mode(std::uint32_t mode, std::int32_t value, const PickedObject& picked);

}  // namespace halvore::sim
