#pragma once
// Writes machine controllers (.ctl): the 128-byte header, states with their contacts, the
// transition costs, channels, components, the 21 group slots and the reference groups. Counts
// follow from the lists unless overridden, so that damaged variants are one field away.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvore::test {

struct CtlContactFixture {
    std::int32_t point = 0;
    std::uint32_t flags = 0;
    std::int32_t group = 0;
};

struct CtlStateFixture {
    std::uint32_t flags = 0;
    std::uint32_t mode = 0;
    std::array<float, 2> pair_a{};
    std::array<float, 2> pair_b{};
    float blend = 0.0f;
    float length = 0.0f;
    std::array<float, 6> velocity{};
    std::array<float, 6> spin{};
    float engine = 0.0f;
    std::int32_t actions = 0;
    std::int32_t uses = 1;
    std::int32_t request = -1;
    std::vector<CtlContactFixture> contacts;  // every state must have the same number
};

struct CtlChannelFixture {
    std::int32_t node = 0;
    float first = 0.0f;
    float last = 0.0f;
    float initial = 0.0f;
    std::int32_t origin = 0;
    std::int32_t point = 0;
    float rate = 0.0f;
    float span = 0.0f;
    std::int32_t flags = 0;
};

struct CtlComponentFixture {
    std::int32_t type_id = 1;
    std::int32_t node = 0;
    std::uint32_t flags = 0;
    std::int32_t group = 0;
    std::int32_t started = 0;
    std::int32_t stopped = 0;
    std::int32_t index = -1;
    float mass = 0.0f;
    float power = 0.0f;
    std::array<float, 2> weights{};
    std::array<float, 16> values{};
    std::string library;  // written into 32 bytes as they are (cut or NUL-padded)
    std::string member;
    std::vector<std::uint32_t> entries;
    std::optional<std::uint32_t> entry_count;
    std::string label_bytes;                   // the bytes after the label length word
    std::optional<std::uint32_t> label_length; // default: label_bytes' size - 1, or 0 when empty
};

struct CtlReferenceFixture {
    std::array<std::uint32_t, 9> values{};
    std::string library;
    std::string member;
};

struct ControllerFixture {
    std::optional<std::array<std::uint32_t, 5>> counts;
    std::array<std::array<float, 3>, 6> triples{};
    std::int32_t death_ms = 0;
    std::array<float, 2> pair{};
    std::int32_t mode = 0;
    std::array<float, 2> bounds{};
    float cone = 0.0f;
    std::int32_t flags = 0;
    float payload = 0.0f;
    std::vector<CtlStateFixture> states;
    std::vector<float> costs;  // n x n; default every cost 1
    std::vector<CtlChannelFixture> channels;
    std::vector<CtlComponentFixture> components;
    std::array<std::int32_t, 21> group_slots{};
    std::vector<std::vector<CtlReferenceFixture>> groups;
    std::optional<std::int32_t> first_group_count;  // overrides group 0's count word
    std::size_t trailing_bytes = 0;
};

std::vector<std::uint8_t> write_controller(const ControllerFixture& spec);
// A header of zero counts followed by 84 bytes of `fill`.
std::vector<std::uint8_t> write_bare_controller(std::uint8_t fill = 0xFF);

}  // namespace halvore::test
