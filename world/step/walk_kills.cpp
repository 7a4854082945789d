/*
 * Sets the ground damage rate of robots and hero from the surface they touch, then kills the units
 * whose self-destruct delay has run out. One material cache object serves all walkers of a step.
 * The surface comes from the walker's last ground hit, either a landscape face or a face of a
 * standing solid, and the hit counts only if the body is still close enough. The kill events are
 * returned for the step's list.
 */
#include "world/step/walk_kills.hpp"

#include <glm/geometric.hpp>

#include "formats/materials.hpp"
#include "sim/explosion.hpp"
#include "sim/ground.hpp"
#include "sim/walker.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/play_queries.hpp"

namespace halvore::world {

namespace {

bool within_reach(glm::vec3 centre, float radius, glm::vec3 point) {
    const glm::vec3 d = centre - point;
    // Doubling the squared radius gives a reach of about 1.41 radii: at radius 1, distance 1.4 is
    // within reach and 1.5 is not.
    return glm::dot(d, d) <= 2.0f * radius * radius;
}

}  // namespace

std::optional<float> follow_walk_segment(const Play& play, const sim::Walker& walker) {
    LayerMaterials materials(play);
    return follow_walk_segment(play, walker, materials);
}

std::optional<float> follow_walk_segment(const Play& play, const sim::Walker& walker, LayerMaterials& materials) {
    if (!walker.ground) return std::nullopt;
    const sim::Hit& hit = *walker.ground;
    const glm::vec3 c = sim::walker_centre_world(walker);
    const float r = walker.radius;
    if (hit.face) {
        const formats::Landscape& land = play.ground.landscape;
        if (*hit.face >= land.triangles.size()) return std::nullopt;
        const formats::LandTriangle& face = land.triangles[*hit.face];
        bool touching = false;
        if ((face.flags & sim::kNoFootingFace) != 0) {
            // For these faces the stored hit point is not used; the ground is looked up afresh.
            // With the centre at height 10 and radius 2, ground at 8.5 touches, ground at 8 does
            // not.
            const auto under = sim::ground_contact(play.ground, c.x, c.y, c.z + r);
            touching = under && r > c.z - under->point.z;
        } else {
            touching = within_reach(c, r, hit.point);
        }
        if (!touching) return std::nullopt;
        const formats::Material* m = materials.of(face.layers[0]);
        if (!m) return std::nullopt;
        return m->surface_value;
    }
    if (hit.solid) {
        const auto [solid, index] = *hit.solid;
        const auto& standing = play.ground.standing;
        if (solid >= standing.size() || index >= standing[solid].faces.size()) return std::nullopt;
        if (!within_reach(c, r, hit.point)) return std::nullopt;
        return standing[solid].faces[index].damage_rate;
    }
    return std::nullopt;
}

std::pair<SelfDestructs, SelfDestructs> split_by_deadline(const SelfDestructs& list, double now_ms) {
    std::pair<SelfDestructs, SelfDestructs> out;
    for (const auto& entry : list)
        (now_ms - entry.second > kSelfDestructDelayMs ? out.first : out.second).push_back(entry);
    return out;
}

std::vector<sim::Event> walk_surfaces_and_kills(Play& play) {
    LayerMaterials materials(play);
    // No rate found means no write, so the unit keeps its former rate here.
    for (auto& [id, robot] : play.robots)
        if (const auto rate = follow_walk_segment(play, robot.walker, materials)) robot.ground_damage.rate = *rate;
    if (const auto rate = follow_walk_segment(play, play.hero.robot.walker, materials))
        play.hero.robot.ground_damage.rate = *rate;

    std::vector<sim::Event> events;
    if (play.exploding.empty()) return events;
    auto [due, waiting] = split_by_deadline(play.exploding, play.hero.robot.time_ms);
    play.exploding = std::move(waiting);
    for (const auto& [id, ordered_ms] : due) {
        (void)ordered_ms;
        // The entry has already left the waiting list, so a robot that is upgrading when its order
        // falls due has the order dropped, not postponed.
        if (robot_upgrading(play, id)) continue;
        sim::append_events(events, sim::kill_target(play.battle.combat, id));
    }
    return events;
}

}  // namespace halvore::world
