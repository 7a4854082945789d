/*
 * Gathers one frame's sprites, lights, owners, transforms and visibility flags into a
 * ScenePlacements. place_scene_objects deals with what the battle and the effects own, matching
 * model instances to battle objects by key; place_hero_model deals with the nodes that the Scene
 * lists, taking their poses from the hero, the robots and the combat targets. Both number owners
 * through unit_owner, so an own light and the instances it may light carry the same number. Both
 * also build a RobotIndex for the length of the call, and it must not be kept while the play
 * changes.
 */
#include "world/scene/placement.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "sim/walker.hpp"
#include "world/play/modes.hpp"
#include "world/play/readings.hpp"
#include "world/scene/effect_sprites.hpp"
#include "world/scene/feed.hpp"
#include "world/units/battle.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {
namespace {

// Also the filler transform for instances that are being hidden, where the matrix does not matter.
constexpr platform::Transform kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Both layouts are column-major: element c * 4 + r is column c, row r, which puts the translation
// at 12 to 14.
glm::mat4 as_glm(const platform::Transform& t) {
    glm::mat4 m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m[c][r] = t[static_cast<std::size_t>(c * 4 + r)];
    return m;
}

platform::Transform as_transform(const glm::mat4& m) {
    platform::Transform t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[static_cast<std::size_t>(c * 4 + r)] = m[c][r];
    return t;
}

// The hero's walker at the world time, as a matrix.
glm::mat4 hero_matrix(const Play& play) {
    // Position and rotation are sampled at the same time_ms, so they belong to one moment. The
    // heading is dropped because the rotation already holds the full orientation.
    const Robot& hero = play.hero.robot;
    const auto [position, heading] = sim::walker_position_at(hero.walker, hero.time_ms);
    (void)heading;
    const glm::quat rotation = sim::walker_rotation_at(hero.walker, hero.time_ms);
    glm::mat4 m = glm::mat4_cast(rotation);
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

// False while a machine is driven, and also when the first two modes are OnFoot and then Driving,
// even if `driving` is not set.
bool hero_body_active(const Play& play) {
    if (play.driving) return false;
    return !(play.modes.size() >= 2 && play.modes[0].tag == ModeTag::OnFoot && play.modes[1].tag == ModeTag::Driving);
}

// The robots and emplacements by object id, the first of each id as find_robot finds it, and
// whether each stands on an interior; built once a frame, so placing a node is no search.
class RobotIndex {
public:
    // An entry's position in the list is the object id, so the order of machines_by_object must be
    // kept. Whether it is unlit is left open until asked.
    explicit RobotIndex(const Play& play) : play_(play) {
        for (const Robot* robot : machines_by_object(play)) by_object_.push_back({robot, -1});
    }

    const Robot* find(std::uint64_t id) const {
        return id < by_object_.size() ? by_object_[id].robot : find_robot(play_, id);
    }

    // Worked out at the first question and then remembered, since a machine with many nodes asks
    // once per node. An id without a robot is never unlit. The cache is written from a const
    // method, so one index must not be shared between threads.
    bool unlit(std::uint64_t id) const {
        if (id >= by_object_.size()) return find_robot(play_, id) && stands_on_interior(play_, 1, id);
        Entry& e = by_object_[id];
        if (e.unlit < 0) e.unlit = e.robot && stands_on_interior(play_, *e.robot) ? 1 : 0;
        return e.unlit != 0;
    }

private:
    struct Entry {
        const Robot* robot = nullptr;
        std::int8_t unlit = -1;  // not yet known
    };
    const Play& play_;
    mutable std::vector<Entry> by_object_;
};

// The owner of an effect's light: the hero, a unit by object id, or nobody.
std::uint32_t light_owner(const Play& play, const Owner& owner) {
    // Turrets and chassis carry a logical id, which has to be searched for: the hero is tried
    // first, then the first unit with that id. Buildings, guns and shots carry the object id
    // itself and need no search.
    const auto by_logical = [&](std::int32_t id) -> std::uint32_t {
        if (id == play.hero_id) return kOwnerHero;
        for (std::uint64_t o = 0; o < play.units.size(); ++o)
            if (play.units[o].logical_id == id) return unit_owner(o);
        return kOwnerNobody;
    };
    return std::visit(
        [&](const auto& o) -> std::uint32_t {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, owner::Turret> || std::is_same_v<T, owner::Chassis>) return by_logical(o.id);
            else if constexpr (std::is_same_v<T, owner::Building> || std::is_same_v<T, owner::Gun> ||
                               std::is_same_v<T, owner::Shot>)
                return unit_owner(o.object);
            else return kOwnerNobody;
        },
        owner);
}

}  // namespace

// Shifted by 2 to stay clear of nobody and the hero: object 0 is owner 2, object 5 is owner 7.
std::uint32_t unit_owner(std::uint64_t id) { return static_cast<std::uint32_t>(id + 2); }

// Expects a unit quaternion; any other length would distort the axes. Each line of the list is one
// column. A quarter turn about z has w and z both at the root of one half, so the first column
// becomes (0, 1, 0): x is carried to y.
platform::Transform pose_matrix(const formats::Pose& pose) {
    const double w = pose.rotation.w, x = pose.rotation.x, y = pose.rotation.y, z = pose.rotation.z;
    const auto f = [](double v) { return static_cast<float>(v); };
    return {f(1 - 2 * (y * y + z * z)), f(2 * (x * y + w * z)), f(2 * (x * z - w * y)), 0,
            f(2 * (x * y - w * z)),     f(1 - 2 * (x * x + z * z)), f(2 * (y * z + w * x)), 0,
            f(2 * (x * z + w * y)),     f(2 * (y * z - w * x)), f(1 - 2 * (x * x + y * y)), 0,
            f(pose.translation.x),      f(pose.translation.y),  f(pose.translation.z),  1};
}

// The stage is clamped to the last variant: stage 5 of 3 stages shows variant 2. Zero stages must
// be handled first, because 0 - 1u wraps to a huge number and the clamp would no longer limit
// anything.
std::optional<std::uint8_t> shown_variant(const sim::Life* life, std::size_t node) {
    if (!life || node >= life->nodes.size()) return 0;
    const sim::NodeLife& n = life->nodes[node];
    if (n.status & 0x20) return std::nullopt;
    if (n.stages == 0) return 0;
    return static_cast<std::uint8_t>(std::min<unsigned>(n.stage, n.stages - 1u));
}

void place_scene_objects(platform::ScenePlacements& out, Play& play, const platform::SceneModels& models,
                         const std::array<float, 3>& eye, const platform::Transform& view_proj,
                         const std::optional<sim::ViewFrame>& weather_view) {
    out.eye = eye;
    const glm::vec3 at(eye[0], eye[1], eye[2]);
    // This assignment starts the sprite list afresh, while lights, owners and placements are
    // appended to whatever `out` already holds. Decals and weather follow the effects in the list.
    out.sprites = effect_sprite_quads(scene_items_in_frustum(play, at, view_proj), at);
    const auto decals = decal_quads(ground_light_decals(play, at, view_proj), at);
    out.sprites.insert(out.sprites.end(), decals.begin(), decals.end());
    if (weather_view) {
        const auto weather = weather_sprite_quads(play, *weather_view);
        out.sprites.insert(out.sprites.end(), weather.begin(), weather.end());
    }
    for (const EffectLightItem& item : effect_light_list(play)) {
        platform::ScenePointLight light;
        light.position = {item.point.position.x, item.point.position.y, item.point.position.z};
        light.range = item.point.range;
        light.colour = {item.point.colour.x, item.point.colour.y, item.point.colour.z};
        light.attenuation = {item.point.falloff.x, item.point.falloff.y, item.point.falloff.z};
        // A light of class 0 lights everything; an own light only its owner's models.
        light.owner = item.light_class == 0 ? kOwnerNobody : light_owner(play, item.owner);
        out.lights.push_back(light);
    }

    const RobotIndex robots(play);
    // The objects by key, equal keys by id: the last of a key's run, its highest id, wins. An
    // object's instances lie side by side, so a key is looked up once for its run.
    std::vector<std::pair<std::int64_t, std::uint64_t>> by_key;
    by_key.reserve(play.battle.objects.size());
    for (std::uint64_t id = 0; id < play.battle.objects.size(); ++id)
        by_key.emplace_back(static_cast<std::int64_t>(play.battle.objects[id]), id);
    std::sort(by_key.begin(), by_key.end());
    const auto owner_of = [&](std::int64_t key) -> std::optional<std::uint64_t> {
        // With the pairs (4,0), (4,3) and (7,1), key 4 stops at (7,1) and the pair before it gives
        // id 3. Key 5 stops at the same place, but the pair before has key 4, so there is no
        // owner. The test against begin must come first, as nothing precedes it.
        const auto after = std::upper_bound(by_key.begin(), by_key.end(), key,
                                            [](std::int64_t k, const auto& e) { return k < e.first; });
        if (after == by_key.begin() || std::prev(after)->first != key) return std::nullopt;
        return std::prev(after)->second;
    };
    out.owners.reserve(out.owners.size() + models.instance_keys.size());
    // Empty at the start, so the first key is looked up whatever its value.
    std::optional<std::int64_t> last_key;
    std::optional<std::uint64_t> last_owner;
    for (std::size_t i = 0; i < models.instance_keys.size(); ++i) {
        const std::int64_t key = models.instance_keys[i];
        if (key != last_key) {
            last_key = key;
            last_owner = owner_of(key);
        }
        // Instances whose key no battle object holds get no owner entry.
        if (!last_owner) continue;
        out.owners.push_back({i, unit_owner(*last_owner), robots.unlit(*last_owner)});
    }

    // The exchange leaves the list empty, so a kill is handled in one frame only. A key without an
    // instance is passed over.
    for (const std::uint64_t key : std::exchange(play.killed, {})) {
        const auto at = std::find(models.instance_keys.begin(), models.instance_keys.end(), static_cast<std::int64_t>(key));
        if (at != models.instance_keys.end())
            out.placed.push_back({static_cast<std::size_t>(at - models.instance_keys.begin()), kIdentity, false});
    }

    for (const SceneObject& round : battle_scene_objects(play.battle))
        if (round.instance < models.instances.size())
            out.placed.push_back({static_cast<std::size_t>(round.instance), as_transform(round.transform), round.visible});
}

// For a single node. place_hero_model does the same product but computes the hero's matrix and the
// turret's transform once for all its nodes.
platform::Transform hero_node_matrix(const Play& play, std::uint8_t part, std::size_t node) {
    const formats::Pose pose = part == kHeroTurret
                                   ? robot_node_transform(play.hero.robot, robot_turret_transform(play.hero.robot), node)
                                   : robot_node_pose(play.hero.robot, node);
    return as_transform(hero_matrix(play) * as_glm(pose_matrix(pose)));
}

void place_hero_model(platform::ScenePlacements& out, const Scene& scene, const Play& play,
                      const platform::SceneModels& models, bool outer) {
    const bool active = hero_body_active(play);
    // Taken once here and shared by the views and body parts below, so they all stand in the same
    // pose.
    const glm::mat4 hero = hero_matrix(play);
    const formats::Pose turret = robot_turret_transform(play.hero.robot);
    const bool hero_unlit = stands_on_interior(play, 0, 0);
    const RobotIndex robots(play);
    const auto node_matrix = [&](std::uint8_t part, std::size_t node) {
        const formats::Pose pose = part == kHeroTurret ? robot_node_transform(play.hero.robot, turret, node)
                                                       : robot_node_pose(play.hero.robot, node);
        return as_transform(hero * as_glm(pose_matrix(pose)));
    };
    // Phases are filed under the instance's model number, not under the instance. An instance
    // number past the list adds nothing.
    const auto phase_of = [&](std::size_t instance, bool driven, float phase) {
        if (instance < models.instances.size()) out.phases.push_back({models.instances[instance].model, driven, phase});
    };
    // Each of the four loops adds at most one placement and one owner per item, and only two of
    // them add phases, so these reserves are upper bounds.
    const std::size_t placing = scene.hero_views.size() + scene.driven_views.size() + scene.hero_parts.size() +
                                scene.unit_parts.size();
    out.placed.reserve(out.placed.size() + placing);
    out.owners.reserve(out.owners.size() + placing);
    out.phases.reserve(out.phases.size() + scene.driven_views.size() + scene.unit_parts.size());

    // The first-person views and the body parts further down exclude each other through `outer`;
    // with the body inactive neither is shown.
    for (const HeroView& v : scene.hero_views) {
        out.placed.push_back({v.instance, node_matrix(v.part, v.node), active && !outer});
        out.owners.push_back({v.instance, kOwnerHero, hero_unlit});
    }

    // Seen from inside whenever the outer camera is off, whatever else the frame's outer flag says.
    const bool inside = play.driving && !outer_view_active(play);
    for (const DrivenView& v : scene.driven_views) {
        // Only views of the machine being driven find a robot here. The rest take the other
        // branch, which hides them and sets their phase to zero, so a view shown in an earlier
        // frame does not linger.
        const Robot* robot = inside && play.driving->target == v.robot ? robots.find(v.robot) : nullptr;
        if (robot) {
            // The node's pose is relative to the machine, so the machine's pose goes on the
            // outside; the order of the two matters.
            const formats::Pose pose = formats::compose_poses(robot_pose(*robot), unit_node_pose(*robot, v.part, v.node));
            out.placed.push_back({v.instance, pose_matrix(pose), true});
            const bool flagged = robot_device_flagged(*robot, v.part, v.node);
            // A flagged device without a value counts as 0.
            phase_of(v.instance, flagged, flagged ? device_value(*robot, v.part, v.node).value_or(0.0f) : 0.0f);
        } else {
            out.placed.push_back({v.instance, kIdentity, false});
            phase_of(v.instance, false, 0.0f);
        }
        out.owners.push_back({v.instance, unit_owner(v.robot), robots.unlit(v.robot)});
    }

    for (const HeroPart& p : scene.hero_parts) {
        const std::uint64_t index = p.part == kHeroChassis ? play.hero.robot.chassis_part : play.hero.robot.turret_part;
        // Both the index and the entry may be missing; the null life then shows variant 0.
        const sim::Life* life = index < play.hero.lives.size() && play.hero.lives[index] ? &*play.hero.lives[index] : nullptr;
        // Each variant of a node has its own instance and at most one matches. A node that is gone
        // gives an empty optional, which equals no variant, so all of them are hidden.
        const bool shown = active && outer && shown_variant(life, p.node) == p.variant;
        if (shown) {
            out.placed.push_back({p.instance, node_matrix(p.part, p.node), true});
            out.owners.push_back({p.instance, kOwnerHero, hero_unlit});
        } else {
            out.placed.push_back({p.instance, kIdentity, false});
        }
    }

    const auto& targets = play.battle.combat.targets;
    for (const UnitPart& u : scene.unit_parts) {
        // A part that the combat targets do not hold gets no entry at all, so its instance is left
        // as it was.
        if (u.object >= targets.size() || u.part >= targets[u.object].parts.size()) continue;
        const sim::Part& part = targets[u.object].parts[u.part];
        const sim::Life* life = part.life ? &*part.life : nullptr;
        // Life picks the variant first; the tests that follow can only hide it, for deleted
        // objects, those hidden by construction, and the machine seen from inside, whose driven
        // views stand in for its body.
        bool shown = shown_variant(life, u.node) == u.variant;
        if (u.object < play.deleted.size() && play.deleted[u.object]) shown = false;
        if (play.construction.hidden.contains(u.object)) shown = false;
        if (inside && play.driving->target == u.object) shown = false;
        // Made in the list itself: the loop is the frame's longest.
        platform::InstancePlacement& placed = out.placed.emplace_back();
        placed.instance = u.instance;
        placed.visible = shown;
        platform::Transform& t = placed.transform;
        if (shown && u.node < part.nodes.size()) {
            t = pose_matrix(part.nodes[u.node]);
            // The three axes scaled, row by row, as short loops the compiler lays out straight.
            const float scale = part.scale;
            // Only the three axis columns are scaled. Elements 12 to 14 stay, so at scale 2 a node
            // doubles in size about its own origin without moving away from its place.
            for (std::size_t axis = 0; axis < 3; ++axis)
                for (std::size_t k = 0; k < 3; ++k) t[4 * axis + k] *= scale;
        } else {
            t = kIdentity;
        }
        // Only robots have device phases. They are sent for hidden nodes as well, as are the
        // owners below.
        if (const Robot* robot = robots.find(u.object)) {
            const bool flagged = robot_device_flagged(*robot, u.part, u.node);
            phase_of(u.instance, flagged, flagged ? device_value(*robot, u.part, u.node).value_or(0.0f) : 0.0f);
        }
        out.owners.push_back({u.instance, unit_owner(u.object), robots.unlit(u.object)});
    }
}

}  // namespace halvore::world
