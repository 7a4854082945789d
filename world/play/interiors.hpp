#pragma once
// The building interiors that routes may pass through, and the ones a world keeps from one step
// to the next with the routes' index over them, so that an index is made again only when the
// graphs or the navigation under it changed.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "formats/hallway.hpp"
#include "formats/pose.hpp"
#include "sim/navigation.hpp"
#include "sim/path.hpp"

namespace halvore::world {

// The buildings' ids, ascending, with their graphs in parallel, and the routes' index over them
// and the navigation when there is one.
struct Interiors {
    std::vector<std::uint64_t> buildings;
    std::vector<sim::HallwayGraph> hallways;
    std::optional<sim::RouteIndex> index;
};

// What a kept graph was made from beside its damage and level: the hallway (held, so that its
// address stays its name), the part's scale and each vertex's node pose. The same inputs bit for
// bit make the same graph, so a graph whose inputs stand still need not be made again.
struct InteriorSource {
    std::shared_ptr<const formats::HallWay> hallway;
    float scale = 0;
    std::vector<formats::Pose> poses;
};

// For walkers and for flyers: the interiors last made and the navigation their index was made
// over. Each is kept on the heap and made again in place, so that whoever holds it holds the
// world's current one; the index names the graphs it fits by their address. A copy keeps none.
struct KeptInteriors {
    struct Kept {
        Interiors interiors;
        std::vector<InteriorSource> sources;  // in parallel with the interiors' buildings
        std::shared_ptr<const sim::Navigation> navigation;
    };
    std::array<std::unique_ptr<Kept>, 2> kept;

    KeptInteriors() = default;
    KeptInteriors(const KeptInteriors&) {}
    KeptInteriors(KeptInteriors&&) noexcept = default;
    KeptInteriors& operator=(const KeptInteriors& other) {
        if (this != &other) kept = {};
        return *this;
    }
    KeptInteriors& operator=(KeptInteriors&&) noexcept = default;
    ~KeptInteriors() = default;
};

}  // namespace halvore::world
