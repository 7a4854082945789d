#pragma once
// The world's research: each clan's tree and its state, the research buildings with their queued
// projects, and the counters the cockpit reads.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/research.hpp"
#include "sim/research.hpp"
#include "world/units/designs.hpp"

namespace halvore::world {

// The type word of research buildings (Institute).
inline constexpr std::uint32_t kInstituteWord = 0x80000400;

struct ClanTree {
    std::vector<formats::Item> tree;
    sim::TreeState state;
};

struct Grants {
    std::int32_t free_technologies = 0;
    float free_time = 2.0f;  // seconds
};

struct ResearchCurrent {
    std::uint64_t item = 0;
    std::array<float, 3> cost{};  // time in seconds, ore, power
    std::array<float, 3> got{};
};

struct CentreTask {
    std::vector<std::uint64_t> list;
    std::optional<ResearchCurrent> current;
    float request = 0;  // ore still asked for
};

struct Centre {
    std::uint64_t target = 0;
    Grants grants;
    std::vector<std::uint64_t> orders;  // the first is being worked on
    std::optional<CentreTask> task;
    double started_ms = 0;
};

struct Research {
    std::vector<std::optional<ClanTree>> trees;  // by clan
    bool full = false;
    std::vector<Centre> centres;
    std::uint64_t reported = 0;
    std::uint64_t version = 0;
};

// The clan's tree with its current state bytes, as designs read it; none for a clan without one.
std::optional<ResearchTree> clan_research_tree(const Research& research, std::int64_t clan);

struct Play;

// A centre for every research building (kind 0) that has none yet, in object order.
void register_research_centres(Play& play);
// Removes order k; taking the first one away also drops the work on it and idles the building.
void cancel_research_order(Play& play, std::size_t centre, std::size_t k);
// Every order of the centre on building `id` withdrawn and its work dropped: the building idles
// and holds no ore. Nothing when the building has no centre.
void stop_research_centre(Play& play, std::uint64_t id);

}  // namespace halvore::world
