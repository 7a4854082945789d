#pragma once
// The world's research: each clan's tree and its state, the research buildings with their queued
// projects, and the counters the cockpit reads.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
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

// One research step: new centres registered, then every centre whose building lives and whose
// site's takt is due works on its first order with the site's rates; ore delivered to the building
// beyond what the step can use is lost.
void research_tick(Play& play, double now_ms);
// Orders the player's clan has finished are taken off its centres and announced, one message (and
// voice) each.
void research_complete(Play& play);

// The cockpit's operations on the player's centres. queue_research puts the item on the least busy
// centre that is not being built; false when it is researched, queued already, or no centre can
// take it.
bool queue_research(Play& play, std::uint64_t item);
void unqueue_research(Play& play, std::uint64_t item);
bool research_queued(const Play& play, std::uint64_t item);
void clear_player_research(Play& play);

// The centres among `range` whose building is the player clan's and alive, in order.
std::vector<std::size_t> collect_player_research_sites(const Play& play, std::span<const std::size_t> range);
// Among `candidates`, the centre with the fewest orders whose building is not being built, starting
// from (`best` orders, centre `index`); the earlier keeps a tie. (orders count, centre index).
std::pair<std::size_t, std::size_t> least_busy_centre(const Play& play, std::span<const std::size_t> candidates,
                                                      std::size_t best, std::size_t index);

}  // namespace halvore::world
