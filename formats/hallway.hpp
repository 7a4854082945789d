#pragma once
// A building's hallway: the graph of points and links that units walk through the building on,
// stored as the last type-17 member of the building's model archive.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/reader.hpp"

namespace halvore::formats {

struct Vertex {
    glm::vec3 position{0.0f};
    std::uint32_t flags = 0;
    std::uint32_t joint = 0;
};

struct Link {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::array<std::int32_t, 8> tail{};
};

struct HallWay {
    std::vector<Vertex> vertices;
    std::vector<Link> links;
};

enum class EndKind : std::uint8_t { None = 0, OneSided = 1, TwoSided = 2 };

struct LinkEnd {
    EndKind kind = EndKind::None;
    std::int32_t index = 0;
};

// An archive without a type-17 member has an empty hallway.
FormatResult<HallWay> read_hallway(Bytes bytes, std::string_view name);
// The ends made from tail words 0 and 1, and 4 and 5.
std::pair<LinkEnd, LinkEnd> hallway_link_ends(const Link& link);
// The first vertex whose flags share a bit with the mask; nullptr when none.
const Vertex* find_hallway_vertex(const HallWay& hallway, std::uint32_t mask);

}  // namespace halvore::formats
