/*
 * Turns named pilot and HQ commands into changes of the play state. Target choices run from a
 * listing of candidates through a picker that stores the new current target and reports whether it
 * changed, and the guns are locked again on a change. Targets travel as ids that index the
 * candidate entries, so ids and entries must come from the same state of play. Held keys take
 * another path: they set camera flags in the HQ modes, or are applied to the controls and parts of
 * the hero or of the driven robot.
 */
#include "world/play/commands.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <glm/geometric.hpp>

#include "platform/math.hpp"
#include "sim/ops.hpp"
#include "world/play/control.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/robot_fire.hpp"
#include "world/play/walk.hpp"

namespace halvore::world {

// Steps through the listed targets of one side in list order, or starts at the nearest when the
// current target is not among them. With no candidates the current target stays as it was.
bool next_target_in_cycle(Targets& targets, glm::vec3 from, std::span<const TargetEntry> entries, CycleSide side) {
    std::vector<std::uint64_t> candidates;
    for (const std::uint64_t id : targets.listed) {
        // An id beyond the entries would read out of bounds, so it is skipped.
        if (id >= entries.size()) continue;
        const TargetEntry& e = entries[id];
        if (side == CycleSide::Hostile ? e.hostile : e.friendly) candidates.push_back(id);
    }
    if (candidates.empty()) return false;
    std::optional<std::uint64_t> next;
    if (targets.current)
        for (std::size_t k = 0; k < candidates.size(); ++k)
            if (candidates[k] == *targets.current) {
                // The modulo wraps the last candidate to the first: with three, index 2 leads to
                // (2 + 1) % 3 = 0.
                next = candidates[(k + 1) % candidates.size()];
                break;
            }
    if (!next) {
        float best = std::numeric_limits<float>::infinity();
        for (const std::uint64_t id : candidates) {
            const glm::vec3 p = entries[id].position;
            // Distance is taken in the x-y plane, so height does not count; on a tie the earlier
            // candidate stays.
            const float d = platform::math::hypot(p.x - from.x, p.y - from.y);
            if (!next || d < best) {
                best = d;
                next = id;
            }
        }
    }
    // A lone candidate that is already current comes round to itself and counts as no change.
    const bool changed = targets.current != next;
    targets.current = next;
    return changed;
}

// Tests the sphere against the six planes of the view volume, then projects its centre. A sphere
// that only touches the view still passes, so the result can lie outside -1 to 1.
std::optional<glm::vec2> sphere_on_screen(const glm::mat4& m, glm::vec3 centre, float radius) {
    const auto row = [&](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const glm::vec4 w = row(3);
    const glm::vec4 point(centre, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
        for (const float sign : {1.0f, -1.0f}) {
            // Adding or subtracting a row of the matrix to its w row gives a plane whose inner
            // side is positive. Dividing by the length of its normal turns the dot product into a
            // distance that can be compared with the radius.
            const glm::vec4 plane = w + sign * row(axis);
            const float length = glm::length(glm::vec3(plane));
            // A plane with almost no normal has no usable direction, and dividing by its length
            // would blow up.
            if (!(length > 1e-6f)) continue;
            if (glm::dot(plane, point) / length < -radius) return std::nullopt;
        }
    const glm::vec4 clip = m * point;
    // A large sphere can pass the planes with its centre behind the eye, where the division by w
    // would mirror the point.
    if (!(clip.w > 1e-6f)) return std::nullopt;
    return glm::vec2(clip.x / clip.w, clip.y / clip.w);
}

// Prefers the nearest target whose centre lies close to the aim axis, then falls back to the
// visible one nearest the screen centre. The current target is left out, so repeating the command
// moves on; if nothing else is visible, the current target is cleared and that counts as a change.
bool target_in_aim_cone(Targets& targets, const AimCone& cone, std::span<const TargetEntry> entries) {
    if (cone.near >= cone.far) return false;
    glm::vec3 d = cone.direction;
    const float length = glm::length(d);
    // A zero or non-finite direction cannot be normalised, so the aim falls back to +y.
    d = length > 0 && std::isfinite(length) ? d / length : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 start = cone.eye + d * cone.near;
    const float span = cone.far - cone.near;

    struct Seen {
        std::uint64_t id;
        glm::vec2 screen;
    };
    std::vector<Seen> seen;
    std::optional<std::uint64_t> best;
    float best_distance = 0;
    for (const std::uint64_t id : targets.listed) {
        if (id == targets.current || id >= entries.size()) continue;
        const TargetEntry& e = entries[id];
        const auto screen = sphere_on_screen(cone.view_projection, e.centre, e.radius);
        if (!screen) continue;
        // Recorded before the axis tests, so a target that fails them can still win the fallback.
        seen.push_back({id, *screen});
        // The tolerance is a share of the radius: at radius 10 a building must lie within 4 of the
        // axis, anything else within 6.
        const float k = (e.building ? 0.4f : 0.6f) * e.radius;
        const float along = glm::dot(e.centre - start, d);
        if (!(along >= 0 && along <= span)) continue;
        if (!(glm::length(e.centre - (start + d * along)) <= k)) continue;
        // Leaves out a target that the aiming machine itself overlaps or nearly touches, measured
        // from its own position and not from the eye.
        if (!(glm::length(e.centre - cone.from) > k + cone.clearance)) continue;
        const float distance = glm::length(e.centre - start);
        if (!best || distance < best_distance) {
            best = id;
            best_distance = distance;
        }
    }
    if (!best && seen.size() == 1) best = seen.front().id;
    if (!best && seen.size() > 1) {
        float nearest = 0;
        for (const Seen& s : seen) {
            // Screen coordinates have their origin at the centre of the view, so their length is
            // the offset from it.
            const float off = platform::math::hypot(s.screen.x, s.screen.y);
            if (!best || off < nearest) {
                best = s.id;
                nearest = off;
            }
        }
    }
    const bool changed = targets.current != best;
    targets.current = best;
    return changed;
}

namespace {

// The axis starts one machine cylinder ahead of the eye and ends at radar range; a range no longer
// than the cylinder leaves the target alone.
void aim_target(Play& play, const PilotView& view, std::span<const TargetEntry> entries) {
    const Robot& machine = controlled_machine(play);
    const AimCone cone{.from = pilot_position(play),
                       .eye = view.eye,
                       .direction = view.forward,
                       .near = machine.cylinder,
                       .clearance = machine.bound.radius,
                       .far = machine.radar.range,
                       .view_projection = view.view_projection};
    if (target_in_aim_cone(play.targets, cone, entries)) lock_guns_on_target(play);
}

bool top_is_pilot_mode(const Play& play) {
    const ModeTag top = top_mode(play).tag;
    return top == ModeTag::OnFoot || top == ModeTag::Driving || top == ModeTag::Manual;
}

// While driving this leads to the HQ mode; on foot it first tries the neutral claim, then enters
// the current target if there is one. Other modes ignore it.
void enter_state(Play& play) {
    const Mode top = top_mode(play);
    if (top.tag == ModeTag::Driving) {
        enter_hq_mode(play, top.object);
    } else if (top.tag == ModeTag::OnFoot) {
        claim_neutral_robot(play);
        if (play.targets.current) enter_robot(play, *play.targets.current);
    }
}

void zoom_mode(Play& play) {
    if (play.outer || !top_is_pilot_mode(play)) return;
    Robot& machine = controlled_machine(play);
    const auto [now, rest] = machine.zoom.field.value_or(std::pair{machine.rig.camera_values[2], machine.rig.camera_values[2]});
    // The zoom flips only at either end of its travel, so a press halfway is ignored. With no
    // field stored, both values are the rig's own and the press counts.
    if (now <= 0.2f || now >= rest) machine.zoom.on = !machine.zoom.on;
}

void auto_driver(Play& play) {
    if (!play.driving || top_mode(play).tag != ModeTag::Driving) return;
    const std::uint64_t id = play.driving->target;
    for (std::size_t i = 0; i < play.robots.size(); ++i) {
        if (play.robots[i].first != id) continue;
        Robot& robot = play.robots[i].second;
        // Cycles 0, 1, 2 and back to 0.
        robot.auto_driver = static_cast<std::uint8_t>((robot.auto_driver + 1) % 3);
        // Clears the pilot's last walking command so that it does not linger once the auto driver
        // is on.
        if (robot.auto_driver != 0) robot.walker.body.command = glm::vec3(0.0f);
        apply_auto_driver(play, i);
        if (robot.auto_driver == 1) {
            reset_robot_tasks(robot);
            settle_robot_walk(play, id);
        }
        return;
    }
}

void select_target(Play& play) {
    // The 0 is a filler for when no target is chosen; `chosen` tells the two cases apart.
    sim::ListSelection<std::uint64_t> s{.chosen = play.targets.current.has_value(),
                                        .value = play.targets.current.value_or(0),
                                        .list = play.targets.listed};
    if (!sim::cycle_to_next(s)) return;
    play.targets.current = s.value;
    lock_guns_on_target(play);
}

// Each accepted press moves the camera to the next of four places, and the fifth returns the goal
// to zero and starts over.
void outer_camera(Play& play) {
    const Mode top = top_mode(play);
    if (!play.modes.empty() && top.tag != ModeTag::OnFoot && top.tag != ModeTag::Driving) return;
    play.outer_mode = top;
    const std::optional<std::uint64_t> subject = controlled_robot_id(play);
    // A change of controlled unit discards the old camera, so its step and motion do not carry
    // over.
    if (!play.outer || play.outer->unit != subject) {
        play.outer = OuterCamera{};
        play.outer->unit = subject;
    }
    OuterCamera& camera = *play.outer;
    // A press during a move is dropped, so no place is skipped.
    if (camera.moving) return;
    const float height = controlled_machine(play).flyer ? -0.45f : 0.15f;
    if (camera.step >= 4) {
        camera.goal = glm::vec3(0.0f);
        camera.step = 0;
    } else {
        if (camera.step == 0) camera.now = glm::vec3(0.0f);
        const float* place = kOuterPlaces[camera.step];
        camera.goal = glm::vec3(place[0], height, place[1]);
        ++camera.step;
    }
    camera.moving = true;
    // The start is stamped from the hero's clock even while another robot is driven, so elapsed
    // time must be measured on that clock.
    camera.since_ms = play.hero.robot.time_ms;
}

void wingman_menu(Play& play, bool shift) {
    const std::uint64_t count = collect_player_robot_indices(play).size();
    sim::selector_select_all(play.selector, shift, count);
}

}  // namespace

// True means the name was recognised, even if the command changed nothing.
bool play_command(Play& play, std::string_view name, const PilotView& view) {
    const std::vector<TargetEntry> entries = target_candidates(play);
    const glm::vec3 from = pilot_position(play);
    if (name == "CMD_ENTER_STATE") enter_state(play);
    else if (name == "CMD_PILOT_ZOOM_MODE") zoom_mode(play);
    else if (name == "CMD_PILOT_AIM_TARGET") aim_target(play, view, entries);
    else if (name == "CMD_PILOT_AUTO_DRIVER") auto_driver(play);
    else if (name == "CMD_PILOT_SELECT_ENEMY") {
        if (next_target_in_cycle(play.targets, from, entries, CycleSide::Hostile)) lock_guns_on_target(play);
    } else if (name == "CMD_PILOT_SELECT_FRIEND") {
        if (next_target_in_cycle(play.targets, from, entries, CycleSide::Friendly)) lock_guns_on_target(play);
    } else if (name == "CMD_PILOT_SELECT_TARGET") select_target(play);
    else if (name == "CMD_PILOT_OUTER_CAMERA") outer_camera(play);
    else if (name == "CMD_PILOT_WINGMAN_MENU") wingman_menu(play, view.shift);
    else return false;
    return true;
}

// False leaves the key unhandled, either outside the two HQ modes or for an unknown name. Releases
// are reported as handled too.
bool hq_camera_key(Play& play, std::string_view name, bool pressed) {
    const ModeTag active = active_mode(play).tag;
    if (active != ModeTag::HqCommand && active != ModeTag::Command) return false;
    static constexpr std::string_view kMoves[6] = {"CMD_PILOT_HQ_MOVE_LEFT",     "CMD_PILOT_HQ_MOVE_RIGHT",
                                                   "CMD_PILOT_HQ_MOVE_FORWARD",  "CMD_PILOT_HQ_MOVE_BACKWARD",
                                                   "CMD_PILOT_HQ_MOVE_UP",       "CMD_PILOT_HQ_MOVE_DOWN"};
    CommandCamera& camera = play.command;
    for (std::size_t i = 0; i < 6; ++i)
        if (name == kMoves[i]) {
            // Stores the held state, so the release must arrive as well or the direction stays on.
            camera.keys[i] = pressed;
            return true;
        }
    if (name == "CMD_PILOT_ZOOM_MODE") {
        if (pressed && (camera.field <= 0.2f || camera.field >= 1.04f)) camera.zoomed = !camera.zoomed;
        return true;
    }
    const bool left = name == "CMD_PILOT_BASE_ROTLEFT";
    if (!left && name != "CMD_PILOT_BASE_ROTRIGHT") return false;
    const PickMode mode = play.commander.pick_mode;
    // Each press turns the ghost by 0.05, and only while a building is being placed.
    if (pressed && play.commander.ghost && (mode == PickMode::PlaceFb || mode == PickMode::PlaceFm))
        play.commander.ghost->yaw += left ? 0.05f : -0.05f;
    return true;
}

void control_machine(Play& play, std::string_view name, bool pressed) {
    // After a final win new presses are ignored, but releases still go through so that held keys
    // can be let go.
    if (pressed && play.progression) {
        const sim::MissionProgress& progress = play.progression->progress;
        if (progress.outcome == true && progress.win_is_final) return;
    }
    if (!play.driving) {
        sim::MachineControls& controls = play.hero.pilot;
        with_hero_parts(controls, play.hero.robot,
                        [&](sim::MachineTargets parts) { sim::apply_key(controls, name, pressed, parts); });
        return;
    }
    Robot* robot = find_robot(play, play.driving->target);
    // The driven robot may no longer be found; the key is then dropped and does not fall back to
    // the hero.
    if (!robot) return;
    sim::MachineControls& controls = play.driving->pilot;
    with_driven_parts(controls, *robot, [&](sim::MachineTargets parts) { sim::apply_key(controls, name, pressed, parts); });
}

}  // namespace halvore::world
