#pragma once
// Machine controllers (.ctl members). Layout (little-endian), with n states, m contacts per
// state, d channels, e components and f reference groups:
//   0     128-byte header: the five counts, six f32 triples, death time, a pair, mode, bounds
//         (at 108 and 120), cone, flags, payload
//   128   n states of 156 bytes, each followed by m 16-byte contacts
//         n x n f32 transition costs, row by row
//         d channels of nine 32-bit values
//         e components of 180 bytes or more (entries and a label of their own lengths)
//         21 i32 group slots
//         f reference groups: a count, then 100-byte references
// The file ends exactly after the last reference group.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/objects.hpp"
#include "formats/reader.hpp"

namespace halvore::formats {

using Vec3f = std::array<float, 3>;

struct Contact {
    std::int32_t point = 0;
    std::uint32_t flags = 0;
    std::int32_t group = 0;
};

struct State {
    std::uint32_t flags = 0;  // 0x1/0x2/0x4 test the velocity axes, 0x10/0x20/0x40 the spin axes
    std::array<float, 6> velocity{};  // least x, y, z, then greatest x, y, z
    std::array<float, 6> spin{};
    float engine = 0.0f;
    std::int32_t actions = 0;
    std::int32_t request = 0;  // -1: any mode
    std::int32_t uses = 0;     // 0: never applies
    std::uint32_t mode = 0;
    std::array<float, 2> pair_a{};
    std::array<float, 2> pair_b{};
    float blend = 0.0f;
    float length = 0.0f;
    std::vector<Contact> contacts;
};

struct Channel {
    std::int32_t node = 0;
    float first = 0.0f;
    float last = 0.0f;
    float initial = 0.0f;
    std::int32_t origin = 0;
    std::int32_t point = 0;
    float rate = 0.0f;
    float span = 0.0f;
    std::int32_t flags = 0;  // 0x1 loops the phase, 0x2 runs it backwards
};

struct Component {
    std::int32_t type_id = 0;
    ResourceRef resource;
    std::optional<std::int32_t> index;
    std::vector<std::uint32_t> entries;
    std::string label;
    std::array<float, 16> values{};
    float power = 0.0f;
    std::int32_t node = 0;
    float mass = 0.0f;
    std::uint32_t flags = 0;
    std::int32_t group = 0;
    std::int32_t started = 0;
    std::int32_t stopped = 0;
    std::array<float, 2> weights{};
};

struct Reference {
    ResourceRef resource;
    // [0] switch flags, [1] switch mask, [2] wanted switch bits, [3] kind.
    std::array<std::uint32_t, 9> values{};
    std::int32_t group = 0;
};

struct Controller {
    std::array<std::uint32_t, 5> counts{};  // states, contacts per state, channels, components, groups
    std::array<Vec3f, 6> triples{};
    std::int32_t death_ms = 0;
    std::array<float, 2> pair{};
    std::int32_t mode = 0;
    std::array<float, 2> bounds{};
    float cone = 0.0f;
    std::int32_t flags = 0;
    float payload = 0.0f;
    bool bare = false;  // every byte after the header is 0xFF
    std::vector<State> states;
    std::vector<float> costs;  // n x n, row by row
    std::vector<Channel> channels;
    std::vector<Component> components;
    std::array<std::int32_t, 21> groups{};
    std::vector<Reference> references;
};

using Switches = std::array<std::uint8_t, 16>;  // each 0 or 1

// A transition cost of this or more is no transition.
inline constexpr float no_transition_cost = 1'000'000.0f;

FormatResult<Controller> read_controller(Bytes bytes, std::string_view name);

bool state_applies(const State& state, const Vec3f& velocity, const Vec3f& spin, std::int32_t mode);
Vec3f clamp_to_state(const State& state, const Vec3f& vector);
std::vector<float> state_transition_costs(const Controller& controller);
// The states to run after `from`, in running order, ending with `to`, and the chain's cost.
std::optional<std::pair<std::vector<std::int32_t>, float>> state_path(const Controller& controller,
                                                                      const std::vector<float>& costs,
                                                                      std::int32_t from, std::int32_t to);
float channel_value(const Channel& channel, float phase);

std::vector<Reference> controller_slot_references(const Controller& controller, std::int32_t slot);
std::vector<Reference> group_references(const Controller& controller, std::int32_t group);
bool reference_switches_match(const Reference& reference, const Switches& switches);
std::vector<Reference> active_references(const std::vector<Reference>& references, const Switches& switches);

}  // namespace halvore::formats
