#pragma once
// The walkable ground of a mission: the areal map's polygons clipped into triangles that know
// their neighbours across every edge, and a coarse graph whose nodes are connected pieces of one
// areal. Route search runs over the graph, route smoothing over the triangles. Building footprints
// are cut into a copy (cut_navigation); triangle indices never carry over from one copy to
// another. Everything works in the areal plane (x, y); z is only carried along as a height.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/arealmap.hpp"

namespace halvore::sim {

// A list whose copies keep room to grow. A navigation is copied to be cut, and cutting appends
// triangles and keys; with the room there the cut does not move the whole list to a larger one.
template <typename T>
class GrowingList : public std::vector<T> {
public:
    using std::vector<T>::vector;
    GrowingList() = default;
    GrowingList(const GrowingList& other) : std::vector<T>() { copy_from(other); }
    GrowingList(GrowingList&&) noexcept = default;
    GrowingList(std::vector<T>&& list) noexcept : std::vector<T>(std::move(list)) {}
    GrowingList& operator=(const GrowingList& other) {
        if (this != &other) {
            this->clear();
            copy_from(other);
        }
        return *this;
    }
    GrowingList& operator=(GrowingList&&) noexcept = default;
    GrowingList& operator=(std::vector<T>&& list) noexcept {
        std::vector<T>::operator=(std::move(list));
        return *this;
    }
    GrowingList& operator=(std::initializer_list<T> list) {
        std::vector<T>::operator=(list);
        return *this;
    }

private:
    void copy_from(const std::vector<T>& other) {
        this->reserve(other.size() + other.size() / 8 + 16);
        this->insert(this->end(), other.begin(), other.end());
    }
};

struct NavTriangle {
    // Edge k runs from corner k to corner (k + 1) mod 3.
    std::array<std::optional<std::uint32_t>, 3> neighbours{};
    std::array<std::uint32_t, 3> keys{};  // indices into corner_keys
    std::uint32_t areal = 0;
    std::array<glm::vec3, 3> corners{};
};

struct NavGraphNode {
    std::vector<std::uint32_t> triangles;  // in the order the fill met them
    std::vector<std::uint32_t> neighbours;  // nodes of other, open areals, each once
    std::uint32_t areal = 0;
    glm::vec2 centre{0.0f};
};

using Outline = std::vector<glm::vec2>;

struct Navigation {
    formats::ArealMap map;
    GrowingList<NavTriangle> triangles;
    std::vector<std::vector<std::uint32_t>> areal_triangles;
    std::vector<std::uint8_t> cut_areals;
    std::vector<Outline> outlines;
    std::vector<NavGraphNode> nodes;
    GrowingList<std::uint32_t> triangle_node;
    GrowingList<std::vector<std::uint32_t>> corner_keys;
    GrowingList<std::uint8_t> boundary_keys;
    formats::ArealBounds bounds{};
    // Per areal, a box (min x, min y, max x, max y) that holds every corner of its triangles, a NaN
    // coordinate counting as 0; splits widen it. Cutting reads it to stay with the areals near
    // the outlines; a navigation without it is cut by a rebuild of the whole graph.
    std::vector<std::array<float, 4>> areal_boxes;
    // Whether every neighbour names its triangle back as often as it is named. Cutting keeps it and
    // then renames the links into the triangles it moves from their side alone; the splits made
    // outside a cut clear it, and so must whoever changes the triangles by hand.
    bool links_mutual = false;
};

// Point tests one whole build may spend on ear clipping; an areal that meets the end of it is
// finished as a fan, as one with no ear left would be. Sound maps use a small fraction of it.
inline constexpr std::uint64_t kEarClipBudget = std::uint64_t{1} << 28;
// Steps of the walk along one outline edge.
inline constexpr int kEdgeWalkSteps = 4096;

Navigation build_navigation(formats::ArealMap map);
void build_nav_graph(Navigation& nav);

std::optional<std::size_t> areal_index_at(const Navigation& nav, float x, float y);
bool areal_open_at(const Navigation& nav, float x, float y);
bool nav_gap_at(const Navigation& nav, float x, float y);
std::optional<std::uint32_t> nearest_nav_triangle(const Navigation& nav, float x, float y);
glm::vec2 closest_point_on_triangle(const NavTriangle& triangle, float x, float y);

// True when the areal index names an areal of the map whose walkable flag is set.
bool areal_is_open(const Navigation& nav, std::size_t areal);
// The loose inside test the routes use: every edge product at least -0.001.
bool triangle_contains(const NavTriangle& triangle, float x, float y);
// The height of the triangle's plane at (x, y); the corners' mean on a degenerate triangle.
float triangle_height(const NavTriangle& triangle, float x, float y);

// --- Cutting building outlines --------------------------------------------------------------

struct InsertedPoint {
    bool found = false;
    glm::vec3 point{0.0f};
};

void cut_navigation(Navigation& nav, const std::vector<Outline>& outlines);
// The outlines a cut works with: those of three points or more, flattened into the box (min x,
// min y, max x, max y) and turned counter-clockwise.
std::vector<Outline> cut_polygons(const std::vector<Outline>& polygons, const formats::ArealBounds& box);
// Per triangle: whether it lies in an open areal and its centroid inside one of the polygons
// (even-odd rule).
std::vector<bool> blocked_triangles(const Navigation& nav, const std::vector<Outline>& polygons);
// The triangle lists of the given areals, one after the other; an index past the table adds none.
std::vector<std::uint32_t> triangles_of_areals(const Navigation& nav, const std::vector<std::uint16_t>& areals);
InsertedPoint insert_nav_point(Navigation& nav, float x, float y);
std::vector<std::uint32_t> nav_triangles_near(const Navigation& nav, float x, float y);
void split_shared_edge(Navigation& nav, std::uint32_t triangle, int edge, glm::vec3 point);
// The halves: the old index and the new one.
std::pair<std::uint32_t, std::uint32_t> split_triangle_edge(Navigation& nav, std::uint32_t triangle, int edge,
                                                            glm::vec3 point);

}  // namespace halvore::sim
