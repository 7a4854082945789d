#pragma once
// The combat record: one target per unit or building, plus the hero's own, each a list of parts
// (a shared mesh shown through one world-space pose per node) with its life and shield; the round
// kinds, the rounds in flight, and the events every combat operation returns in the order made.
//
// A target is named by its index into `targets`; the index equal to the list's length names the
// hero. An index that names nothing makes every operation do nothing.
#include <array>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/exp.hpp"
#include "formats/mesh.hpp"
#include "formats/pose.hpp"
#include "sim/damage.hpp"
#include "sim/random.hpp"
#include "sim/shield.hpp"
#include "sim/target_grid.hpp"

namespace halvore::sim {

struct Ground;

using NodeRef = std::pair<std::uint64_t, std::uint64_t>;  // (part, node)

struct Part {
    std::shared_ptr<const formats::Mesh> mesh;
    std::vector<formats::Pose> nodes;  // current world-space pose of each mesh node
    float scale = 1;                   // mesh units to world units
    std::optional<Life> life;
    std::optional<NodeRef> host;  // the part and node it is mounted on; always an earlier part
    std::vector<bool> portals;    // one per mesh triangle: openings that rays pass through
};

struct Sphere {
    glm::vec3 centre{0.0f};
    float radius = 0;
};

struct Device {
    std::int32_t class_ = 0;  // `class`
    NodeRef node{};
};

struct Critical {
    float mark = 0;  // the life total below which the target burns; once burning, where it began
    bool on = false;
    float seen = 0;  // the life total at the last periodic step
};

struct LifeUpdate {
    bool scenery = false;
    std::optional<Critical> critical;
    std::optional<std::pair<double, double>> clock;  // last periodic step and the next one, ms
};

struct Target {
    std::vector<Part> parts;  // part 0 is the root
    glm::vec3 centre{0.0f};
    float radius = 0;
    bool alive = true;
    glm::vec3 position{0.0f};
    glm::vec3 aim{0.0f};
    float aim_radius = 0;
    std::optional<Shield> shield;
    Sphere agent_sphere;
    std::optional<Sphere> construction;  // replaces agent_sphere as the bubble while present
    std::optional<float> bubble_floor;   // contacts below this height do not count
    float level_ratio = 1;
    std::vector<Device> devices;
    std::vector<NodeRef> gear;
    LifeUpdate life_update;
    // Not saved (a loaded target starts without it): the life total the periodic step last summed
    // and the shape of the lives it summed. It holds while every life of the target stays settled:
    // the life step drops it on meeting one that is not, before it can settle again.
    struct LifeMemo {
        bool held = false;
        float total = 0;
        std::uint64_t shape = 0;
    } life_memo;
    // Not saved: a number the life step gives the lives each time it meets them unsettled, never
    // given before (0 until then, and always for the hero's, which are lent out each step), the
    // key settled_lives_key last walked (0: walk again), and under its key the totals, and each
    // life's own sums added in part order with the first armour's first value.
    struct LivesMemo {
        std::uint64_t stamp = 0;
        std::uint64_t key = 0;
        std::uint64_t totals_key = 0;
        float life = 0;
        float max = 0;
        std::uint64_t sums_key = 0;
        float sums_life = 0;
        float sums_max = 0;
        std::optional<float> armour;
    };
    mutable LivesMemo lives_memo;
};

// --- Rounds ----------------------------------------------------------------------------------

struct Seeker {
    float cone = 0;  // half-angle, radians
    float reach = 0;
    float lock_ms = 0;
};

// A piece of a round's model that flies off when the round ends.
struct RoundNode {
    float hit_points = 0;
    std::optional<formats::Explosion> blast;
    glm::vec3 centre{0.0f};  // in the round's own frame
};

// A round's own frame: x to its right, y along its forward direction, z up.
struct RoundKind {
    std::string name;
    float top_speed = 0;
    std::array<float, 2> side_speed{};  // sideways, vertical
    glm::vec3 acceleration{0.0f};
    glm::vec3 command{0.0f};  // all three exactly 0: an undriven round
    float range = 0;
    float radius = 0;
    float hit_points = 0;
    std::optional<formats::Explosion> hit;
    std::optional<formats::Explosion> range_end;
    std::optional<Seeker> seeker;
    glm::vec3 turn_rate{0.0f};  // pitch (x) and yaw (z) limits, radians per second
    std::int32_t mode = 0;      // 3 ballistic
    float lasts_ms = 0;         // of the wreck
    Sphere node_sphere;         // in the round's frame; radius 0 is immune to blasts
    std::vector<RoundNode> nodes;
};

inline constexpr std::int32_t kBallisticMode = 3;

struct Round {
    std::uint64_t id = 0;
    std::uint64_t kind = 0;
    std::optional<std::uint64_t> owner;
    glm::vec3 previous{0.0f};
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    glm::vec3 forward{0.0f, 1.0f, 0.0f};
    float remaining = 0;
    float ratio = 1;
    float life = 0;
    std::optional<std::uint64_t> target;
    std::optional<NodeRef> part;
    bool expired = false;
    bool blown = false;
    std::optional<glm::vec3> owes;  // an explosion paid in the next step
    std::optional<float> dying;     // seconds left of the wreck
};

// A blast queued against the rounds in flight, paid at the end of the combat step.
struct RoundBurst {
    glm::vec3 point{0.0f};
    float radius = 0;
    float amount = 0;
    std::uint64_t round = 0;  // the round that caused it, spared
};

// --- Events ----------------------------------------------------------------------------------

enum class RoundEnd : std::uint8_t { Hit, Edge, Range };

namespace event {

struct Struck {
    static constexpr std::string_view name = "Struck";
    Round round;  // at the contact point
    std::optional<std::uint64_t> target;
    std::uint64_t part = 0;
    std::optional<std::uint64_t> node;
    glm::vec3 point{0.0f};
};
struct Exploded {
    static constexpr std::string_view name = "Exploded";
    std::uint64_t kind = 0;
    glm::vec3 point{0.0f};
    glm::vec3 forward{0.0f};
    bool at_range = false;
};
struct Damaged {
    static constexpr std::string_view name = "Damaged";
    std::uint64_t target = 0, part = 0, node = 0;
    float damage = 0;
    bool destroyed = false;
};
struct Staged {
    static constexpr std::string_view name = "Staged";
    std::uint64_t target = 0, part = 0, node = 0;
};
struct Hidden {
    static constexpr std::string_view name = "Hidden";
    std::uint64_t target = 0, part = 0, node = 0;
};
struct KnockedOff {
    static constexpr std::string_view name = "KnockedOff";
    std::uint64_t target = 0, part = 0, node = 0;
};
struct Restored {
    static constexpr std::string_view name = "Restored";
    std::uint64_t target = 0, part = 0, node = 0;
};
struct Killed {
    static constexpr std::string_view name = "Killed";
    std::uint64_t target = 0;
};
struct Hurt {
    static constexpr std::string_view name = "Hurt";
    std::uint64_t target = 0;
    std::optional<std::uint64_t> owner;  // the shooter, or the exploding target
};
struct ShieldHit {
    static constexpr std::string_view name = "ShieldHit";
    std::uint64_t target = 0;
    glm::vec3 point{0.0f};
};
struct Gone {
    static constexpr std::string_view name = "Gone";
    Round round;  // at the crossing of the world box
};
struct Ended {
    static constexpr std::string_view name = "Ended";
    Round round;
    RoundEnd end = RoundEnd::Hit;
};
struct Deleted {
    static constexpr std::string_view name = "Deleted";
    Round round;
};
struct Blown {
    static constexpr std::string_view name = "Blown";
    Round round;
    glm::vec3 point{0.0f};
};
struct NodeWent {
    static constexpr std::string_view name = "NodeWent";
    Round round;
    std::uint64_t node = 0;  // counted from 1
    glm::vec3 point{0.0f};
};
struct Critical {
    static constexpr std::string_view name = "Critical";
    std::uint64_t target = 0;
    bool on = false;
};
struct Burnt {
    static constexpr std::string_view name = "Burnt";
    std::uint64_t target = 0;
};

}  // namespace event

// What every combat, damage, shield and gun operation returns; the world dispatches them.
using Event = std::variant<event::Struck, event::Exploded, event::Damaged, event::Staged, event::Hidden,
                           event::KnockedOff, event::Restored, event::Killed, event::Hurt, event::ShieldHit,
                           event::Gone, event::Ended, event::Deleted, event::Blown, event::NodeWent,
                           event::Critical, event::Burnt>;

// Appends a later operation's events in their order.
inline void append_events(std::vector<Event>& out, std::vector<Event>&& more) {
    if (out.empty()) {
        out = std::move(more);
        return;
    }
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// --- The record ------------------------------------------------------------------------------

struct Combat {
    std::vector<RoundKind> kinds;
    std::vector<Round> rounds;
    std::vector<Target> targets;
    std::optional<Target> hero;  // answers with the index targets.size()
    std::uint64_t fired = 0;
    std::set<std::uint64_t> absent;  // skipped by ray queries and periodic damage
    std::set<std::uint64_t> gone;    // no longer exist: their rounds' explosions do nothing
    std::vector<RoundBurst> bursts;
    std::vector<std::pair<Round, bool>> walks;  // rounds whose nodes fly off; true: events already made
    Rng16 life_jitter{0, 0};  // the periodic damage clock's jitter; both words 0 start from a seed
};

// --- Fetching ahead ----------------------------------------------------------------------------
// The whole-list loops over targets are bound by memory: a target, its parts and their lives lie
// in separate blocks, each read only after the one before has come. These ask for the lines a
// loop will read some targets ahead; they read nothing themselves unless named so, and they
// change no result.

inline void prefetch_lines(const void* begin, const void* end) {
    const auto* at = static_cast<const char*>(begin);
    for (; at < static_cast<const char*>(end); at += 64) __builtin_prefetch(at);
    __builtin_prefetch(static_cast<const char*>(end) - 1);
}

// The part list's pointers and the alive mark.
inline void prefetch_target_head(const Target& t) {
    __builtin_prefetch(&t.parts);
    __builtin_prefetch(&t.alive);
}

// The shield, from the alive mark to the optional's own mark behind it.
inline void prefetch_target_shield(const Target& t) { prefetch_lines(&t.alive, &t.shield + 1); }

// A part's life flags and the optional's mark, which lie just before the host.
inline void prefetch_part_flags(const Part& part) {
    prefetch_lines(reinterpret_cast<const char*>(&part.host) - 48, &part.host);
}

// --- Targets and queries ---------------------------------------------------------------------

std::uint64_t hero_index(const Combat& combat);
Target* target_at(Combat& combat, std::uint64_t index);
const Target* target_at(const Combat& combat, std::uint64_t index);
// The present targets in list order, then the hero.
std::vector<std::pair<std::uint64_t, const Target*>> all_targets(const Combat& combat);

std::optional<std::pair<glm::vec3, float>> part_aim_point(const Target& target, std::uint64_t part,
                                                          std::uint64_t node);
std::optional<std::uint16_t> part_stage_node(const Part& part, std::uint64_t node);
// Part 0's first node rotation, normalised; the identity without one.
formats::Quat target_rotation(const Target& target);
// The (part, node) pairs that count once each: a mounted part's root node is its host's node.
std::vector<NodeRef> target_life_pairs(const Target& target);
std::pair<float, float> target_life_totals(const Target& target);
// A key for the target's lives as they are, the same while every one of them stays settled and
// unmoved; 0 (no key) while one is not, or before the life step has stamped them.
std::uint64_t settled_lives_key(const Target& target);
// The key is kept on the target once walked, so code that changes a target's lives, or puts
// lives in or takes them out, drops it.
inline void stir_target_lives(Target& target) { target.lives_memo.key = 0; }
float target_life_total(const Target& target);  // the first of the totals, summed the same way
std::optional<NodeRef> best_aim_node(const Target& target);

inline constexpr std::uint32_t kRayHitGround = 0;
inline constexpr std::uint32_t kRayHitNode = 1;
inline constexpr std::uint32_t kRayHitNothing = 2;
inline constexpr std::uint16_t kRoundNodeMask = 36;

struct RayHit {
    std::uint32_t kind = kRayHitNothing;
    std::uint64_t index = 0;  // the node hit, or the ground's face (0 on a cut floor)
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
    float distance_sq = 0;
    std::optional<std::uint64_t> target;
    std::optional<std::uint64_t> part;
};

// Without an exclusion the hero is excluded. The ground flag takes the water faces in.
RayHit ray_query(const Combat& combat, const Ground& ground, std::optional<std::uint64_t> exclusion, glm::vec3 start,
                 glm::vec3 end, float extra_radius, std::uint16_t node_mask, bool ground_flag);
// The living targets' bounding spheres and shield bubbles filed for the segment queries of one
// step; it holds while no target moves and none comes back to life.
struct TargetIndex {
    bool built = false;  // an index not built answers as the scan of every target
    SphereGrid bounds;
    SphereGrid bubbles;
    std::vector<std::uint64_t> near;  // the last query's candidates
};
TargetIndex index_targets(const Combat& combat, const Ground& ground);
// ray_query's answer, from the targets the index finds near the segment.
RayHit ray_query(const Combat& combat, const Ground& ground, TargetIndex& index, std::optional<std::uint64_t> exclusion,
                 glm::vec3 start, glm::vec3 end, float extra_radius, std::uint16_t node_mask, bool ground_flag);
bool segment_clear(const Combat& combat, const Ground& ground, glm::vec3 start, glm::vec3 end);
RayHit ray_hit_world(const Combat& combat, const Ground& ground, std::optional<std::uint64_t> exclusion,
                     glm::vec3 start, glm::vec3 end, float extra_radius);
std::optional<RayHit> ray_hit_target(const Part& part, glm::vec3 start, glm::vec3 end, std::uint16_t node_mask);
std::optional<glm::vec3> aim_point_along(const Combat& combat, const Ground& ground,
                                         std::optional<std::uint64_t> exclusion, glm::vec3 origin, glm::vec3 direction);

// --- Rounds in flight ------------------------------------------------------------------------

struct RoundFrame {
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 forward{0.0f, 1.0f, 0.0f};
    glm::vec3 up{0.0f, 0.0f, 1.0f};
};
RoundFrame round_frame(const Round& round);
glm::vec3 round_local_point(const Round& round, glm::vec3 local);

std::optional<std::uint64_t> fire_round(Combat& combat, std::uint64_t kind, std::optional<std::uint64_t> owner,
                                        glm::vec3 start, glm::vec3 direction, glm::vec3 velocity, float ratio,
                                        std::optional<std::uint64_t> target);
void move_round(const RoundKind& kind, Round& round, float dt);
// Turns a seeking round toward its target's aim point, within its cone, reach and turn rates.
void home_round(const Combat& combat, const RoundKind& kind, Round& round, float dt);
std::vector<Event> step_combat(Combat& combat, float dt, const Ground& ground);

}  // namespace halvore::sim
