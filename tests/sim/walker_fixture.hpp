#pragma once
// A synthetic six-legged chassis for the machine tests. Mesh: node 0 is the body (a box from
// z -1.5 to 0.5 carrying the stride: its y moves 2 per animation frame), nodes 1 to 6 the feet
// hanging 1.5 below the body origin; tripod A (feet 1, 3, 5) lifts in frame 3, tripod B (2, 4, 6)
// in frame 1. Controller states: 0 stand, 1 walk_l (span 0-1, B swings), 2 walk_r (span 2-3,
// A swings), 3 turn_left, 4 turn_right. walk_l cannot be chosen on its own, and only walk_l leads
// to walk_r, so walking runs walk_l, walk_r, walk_l, ...
// Limits: acceleration 10, top speed 10 forward, turn rate 1 rad/s.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "formats/control.hpp"
#include "formats/cpt.hpp"
#include "formats/lines.hpp"
#include "formats/mesh.hpp"
#include "sim/machine.hpp"

namespace halvore::test {

inline constexpr std::array<int, 3> kTripodA{1, 3, 5};
inline constexpr std::array<int, 3> kTripodB{2, 4, 6};

inline bool in_tripod(const std::array<int, 3>& tripod, int node) {
    return node == tripod[0] || node == tripod[1] || node == tripod[2];
}

inline std::shared_ptr<formats::Mesh> hexapod_mesh() {
    auto mesh = std::make_shared<formats::Mesh>();
    // The body box, shown by node 0.
    for (int i = 0; i < 8; ++i)
        mesh->positions.emplace_back((i & 1) ? 1.0f : -1.0f, (i & 2) ? 2.0f : -2.0f, (i & 4) ? 0.5f : -1.5f);
    mesh->triangles = {{0, 1, 3}, {0, 3, 2}, {4, 7, 5}, {4, 6, 7}, {0, 4, 5}, {0, 5, 1},
                       {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    formats::MeshPart part;
    part.triangle_count = 12;
    mesh->parts = {part};
    // The feet in order around the body, counter-clockwise seen from above.
    const std::array<glm::vec3, 7> rest{glm::vec3(0.0f),         glm::vec3(2, 2, -1.5f),   glm::vec3(-2, 2, -1.5f),
                                        glm::vec3(-2, 0, -1.5f), glm::vec3(-2, -2, -1.5f), glm::vec3(2, -2, -1.5f),
                                        glm::vec3(2, 0, -1.5f)};
    mesh->frame_count = 5;
    for (int n = 0; n < 7; ++n) {
        formats::MeshNode node;
        node.name = n == 0 ? "body" : "foot" + std::to_string(n);
        node.part_slots.fill(formats::kNoIndex);
        if (n == 0) node.part_slots[0] = 0;
        node.parent = n == 0 ? formats::kNoIndex : 0;
        const auto base = static_cast<std::uint16_t>(mesh->key_poses.size());
        node.animation_slot = static_cast<std::uint16_t>(mesh->animation_map.size());
        for (int f = 0; f < 5; ++f) {
            glm::vec3 t = rest[static_cast<std::size_t>(n)];
            if (n == 0) t.y = 2.0f * static_cast<float>(f);
            if (n != 0 && f == 3 && in_tripod(kTripodA, n)) t.z += 1.0f;
            if (n != 0 && f == 1 && in_tripod(kTripodB, n)) t.z += 1.0f;
            mesh->key_poses.push_back({formats::Quat{}, t, static_cast<float>(f)});
            mesh->animation_map.push_back(static_cast<std::uint16_t>(base + f));
        }
        mesh->key_poses.push_back({formats::Quat{}, rest[static_cast<std::size_t>(n)], 0.0f});
        node.default_pose = static_cast<std::uint16_t>(base + 5);
        mesh->nodes.push_back(node);
    }
    mesh->bounding_centre = glm::vec3(0.0f, 0.0f, -0.5f);
    mesh->bounding_radius = 3.0f;
    return mesh;
}

inline std::vector<formats::ControlPoint> hexapod_points() {
    std::vector<formats::ControlPoint> out;
    for (std::uint32_t n = 1; n <= 6; ++n) {
        formats::ControlPoint p;
        p.name = "foot" + std::to_string(n);
        p.a = {0, n, n};
        p.direction = glm::vec3(0.0f, 0.0f, 1.0f);
        out.push_back(p);
    }
    return out;
}

enum HexState : std::uint64_t { kStand = 0, kWalkL = 1, kWalkR = 2, kTurnLeft = 3, kTurnRight = 4 };

inline formats::Controller hexapod_controller() {
    formats::Controller c;
    c.triples[0] = {0.0f, 5.0f, 0.0f};  // accelerations, doubled by the build
    c.triples[2] = {0.0f, 10.0f, 0.0f};
    c.triples[3] = {0.0f, 0.0f, 0.5f};  // turn rates, times twice the engine total
    c.triples[4] = {0.5f, 0.5f, 0.0f};  // tilt following
    formats::Component engine;
    engine.type_id = 5;
    engine.values[0] = 1.0f;
    c.components = {engine};
    const auto contacts = [] {
        std::vector<formats::Contact> out;
        for (std::int32_t k = 0; k < 6; ++k) out.push_back({k, 0x1 | 0x20, 0});
        return out;
    }();
    const auto state = [&](std::uint32_t flags, std::uint32_t mode, std::array<float, 2> pair, float length,
                           std::array<float, 6> velocity, std::array<float, 6> spin) {
        formats::State s;
        s.flags = flags;
        s.mode = mode;
        s.pair_a = s.pair_b = pair;
        s.blend = 1.0f;
        s.length = length;
        s.velocity = velocity;
        s.spin = spin;
        s.uses = -1;
        s.request = -1;
        s.contacts = contacts;
        return s;
    };
    const std::uint32_t feet = 0x4 | 0x10 | 0x20;
    c.states = {
        state(0x2 | 0x40, 0x1 | feet, {0, 0}, 200, {0, -0.5f, 0, 0, 0.5f, 0}, {0, 0, -0.1f, 0, 0, 0.1f}),
        state(0x2, feet, {0, 1}, 0, {0, 0.5f, 0, 0, 100, 0}, {}),
        state(0x2, 0x1 | feet, {2, 3}, 0, {0, 0.5f, 0, 0, 100, 0}, {}),
        state(0x2 | 0x40, 0x1 | feet, {-1, -1}, 300, {0, -0.5f, 0, 0, 0.5f, 0}, {0, 0, 0.1f, 0, 0, 100}),
        state(0x2 | 0x40, 0x1 | feet, {-1, -1}, 300, {0, -0.5f, 0, 0, 0.5f, 0}, {0, 0, -100, 0, 0, -0.1f}),
    };
    const std::size_t n = c.states.size();
    // Entry (to, from) is the stored cost of going from `from` to `to`.
    c.costs.assign(n * n, formats::no_transition_cost);
    const auto allow = [&](std::uint64_t from, std::uint64_t to, float cost) { c.costs[to * n + from] = cost; };
    for (auto s : {kStand, kTurnLeft, kTurnRight}) allow(s, s, 0.5f);
    for (auto s : {kWalkL, kWalkR, kTurnLeft, kTurnRight}) allow(s, kStand, 1.0f);
    for (auto s : {kTurnLeft, kTurnRight}) allow(kStand, s, 1.0f);
    allow(kStand, kWalkL, 1.0f);
    allow(kTurnLeft, kWalkL, 1.0f);
    allow(kTurnRight, kWalkL, 1.0f);
    allow(kWalkL, kWalkR, 1.0f);
    allow(kWalkR, kWalkL, 1.0f);
    c.counts = {static_cast<std::uint32_t>(n), 6, 0, 1, 0};
    return c;
}

inline sim::Walker hexapod_walker(glm::vec3 position, float heading = 0.0f) {
    return sim::build_walker(hexapod_controller(), hexapod_mesh(), hexapod_points(), position, heading);
}

inline formats::Action action_row(std::string key, bool pressed, std::string command, float value,
                                  std::string target = "", std::string state = "", std::string modifier = "SCAN_NULL",
                                  float ramp = 0, std::int32_t ramp_time = 0, std::int32_t index = 0) {
    formats::Action a;
    a.device = "KEYBOARD";
    a.modifier = std::move(modifier);
    a.key = std::move(key);
    a.pressed = pressed;
    a.target = std::move(target);
    a.command = std::move(command);
    a.value = value;
    a.index = index;
    a.state = std::move(state);
    a.ramp = ramp;
    a.ramp_time = ramp_time;
    return a;
}

// W walks forward, S back, A and D turn, Q and E strafe.
inline std::vector<formats::Action> hexapod_keys() {
    return {
        action_row("SCAN_W", true, "MCMD_WALK_F", 1.0f),  action_row("SCAN_W", false, "MCMD_WALK_F", 0.0f),
        action_row("SCAN_S", true, "MCMD_WALK_B", -1.0f), action_row("SCAN_S", false, "MCMD_WALK_B", 0.0f),
        action_row("SCAN_A", true, "MCMD_ROTATE_Z", 1.0f), action_row("SCAN_A", false, "MCMD_ROTATE_Z", 0.0f),
        action_row("SCAN_D", true, "MCMD_ROTATE_Z", -1.0f), action_row("SCAN_D", false, "MCMD_ROTATE_Z", 0.0f),
        action_row("SCAN_Q", true, "MCMD_LEFT", 0.0f),    action_row("SCAN_Q", false, "MCMD_LEFT", 0.0f),
        action_row("SCAN_E", true, "MCMD_RIGHT", 0.0f),   action_row("SCAN_E", false, "MCMD_RIGHT", 0.0f),
    };
}

}  // namespace halvore::test
