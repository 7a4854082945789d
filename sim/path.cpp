/*
 * Searches for routes over a graph of ground nodes and hallway points, turns them into waypoints,
 * and picks destinations and portal edges for the same navigation data. index_routes numbers the
 * places as flat slots and gathers doors, links and transfers; RouteSearch then runs a randomised
 * best-first search over those slots. The search keeps its marks, heap and step lists in the
 * index's own tables, even through a const index, so two searches must not use one index at the
 * same time. route_waypoints takes the places found and pulls a string through the triangles of
 * the ground nodes between them. The number and order of random draws are part of the result: a
 * shortcut that skips a search still has to make the draws that search would have made.
 */
#include "sim/path.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "platform/arith.hpp"
#include "sim/random.hpp"

namespace halvore::sim {

namespace {

using Ground = NavNode::Ground;
using Hall = NavNode::Hall;

// The flag list may be shorter than the point list; a point past its end reads as having no flags,
// so it is no door, no transfer and not slow.
std::uint32_t point_flags(const HallwayGraph& h, std::size_t p) { return p < h.flags.size() ? h.flags[p] : 0; }

// Stands for "none" throughout: no place came before, no door node, no part, or, as a count, steps
// not worked out yet. index_routes refuses slot totals that reach it, so it can never be a real
// slot.
constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

// The search's own heap: a min-heap on priority in the IEEE total order, with the pop that
// carries the hole from the root to the bottom before placing the last item. Places are slots;
// each keeps its priority's total-order key.
class PlaceHeap {
public:
    using Item = RouteIndex::Open;
    static_assert((sizeof(Item) & (sizeof(Item) - 1)) == 0, "a parent's offset is masked to whole items");
    // Over storage kept from one search to the next, whose size is the heap's room: the heap
    // keeps its own count, so a push or a pop is no vector's.
    explicit PlaceHeap(std::vector<Item>& storage) : storage_(storage) {
        // The room is never zero, so doubling it in push always makes it grow.
        if (storage_.size() < 64) storage_.resize(64);
        items_ = storage_.data();
        room_ = storage_.size();
    }

    bool empty() const { return size_ == 0; }

    void push(std::uint32_t slot, double priority) {
        // The key is worked out once, on the way in, so moving items up and down compares stored
        // keys without touching the doubles again.
        const Item item{platform::total_order_key(priority), slot};
        // Resizing may move the storage, so the pointer and the room are both read again. The heap
        // never shrinks the vector, and a later search starts with the room this one reached.
        if (size_ == room_) {
            storage_.resize(2 * room_);
            items_ = storage_.data();
            room_ = storage_.size();
        }
        // The new hole opens at the old count, one past the last item, and the count grows in the
        // same expression.
        up(reinterpret_cast<char*>(items_), size_++ * sizeof(Item), item);
    }

    // The heap must not be empty, since the count is lowered before anything is looked at. The
    // root's slot is saved first, because the first move overwrites it.
    std::uint32_t pop() {
        Item* const items = items_;
        const std::size_t size = --size_;
        const Item last = items[size];
        if (size == 0) return last.slot;
        const std::uint32_t root = items[0].slot;
        // The right child where it does not stand above the left, then a lone left child. The
        // places are byte offsets, so a step down is one shift and one add.
        char* const bytes = reinterpret_cast<char*>(items);
        // With 16-byte items and four left after the removal, end is 64. The children of the root
        // at 16 and 32 are compared; if the left one wins, the next child is at 48, which has no
        // sibling below 64 and is handled after the loop.
        const std::size_t end = size * sizeof(Item);
        std::size_t hole = 0, child = sizeof(Item);
        while (child + sizeof(Item) < end) {
            // Equal keys take the right child. The choice fixes the order in which places of equal
            // priority come out, and with it which step gets which random draw, so changing it
            // changes routes.
            const std::size_t pick = child + (at(bytes, child)->key < at(bytes, child + sizeof(Item))->key ? 0 : sizeof(Item));
            move(at(bytes, hole), at(bytes, pick));
            hole = pick;
            // Item i lies at 16i and its left child at 16(2i + 1), which is twice the offset plus
            // one item.
            child = 2 * pick + sizeof(Item);
        }
        if (child < end) {
            move(at(bytes, hole), at(bytes, child));
            hole = child;
        }
        // The last item may be smaller than the parents on the branch the hole went down, so it
        // still has to climb from the bottom.
        up(bytes, hole, last);
        return root;
    }

private:
    static Item* at(char* bytes, std::size_t offset) { return reinterpret_cast<Item*>(bytes + offset); }
    // An item moves whole, its padding with it: one 16-byte copy, not one per field.
    static void move(Item* to, const Item* from) { std::memcpy(to, from, sizeof(Item)); }
    // The item goes into the hole at byte offset `hole`, moved up past the parents that stand
    // above it.
    static void up(char* bytes, std::size_t hole, const Item item) {
        while (hole != 0) {
            // For the item at offset 64, (64 - 16) >> 1 is 24, and the mask brings it down to 16,
            // the start of item 1, which is the parent of item 4. A left child such as offset 48
            // gives 16 with nothing to mask off.
            const std::size_t parent = ((hole - sizeof(Item)) >> 1) & ~(sizeof(Item) - 1);
            // An equal key stops the climb, so a newcomer stays below a parent of the same
            // priority.
            if (!(item.key < at(bytes, parent)->key)) break;
            move(at(bytes, hole), at(bytes, parent));
            hole = parent;
        }
        move(at(bytes, hole), &item);
    }
    std::vector<Item>& storage_;
    // Copies of the storage's address and size, which push renews whenever it resizes.
    Item* items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
};

using Edge = RouteIndex::Step;

// The size classes a hallway point lets in are those below the bound: none while occupied,
// every one when it admits any size, up to the hallway's size limit when limited, else the
// small ones. A ground node lets in every class.
constexpr std::uint16_t kEverySize = 256;
// The tests run in order of strength: being occupied shuts out even a point that admits any size,
// and any size outranks a limit. A point past the end of the occupied list counts as free.
std::uint16_t entry_bound(const HallwayGraph& hall, std::size_t p) {
    if (p < hall.occupied.size() && hall.occupied[p] != 0) return 0;
    const std::uint32_t f = point_flags(hall, p);
    if (f & kHallAnySize) return kEverySize;
    // Entry is tested as size class below bound, so the limit itself has to be let in: a limit of
    // 4 gives a bound of 5, and classes 0 to 4 pass. Likewise the plain bound of 3 passes classes
    // 0 to 2.
    if (f & kHallLimitedSize) return static_cast<std::uint16_t>(hall.size_limit + 1);
    return 3;
}

// The ground node under a door point: that of the first triangle of its open areal holding it.
std::uint32_t door_ground_node(const Navigation& nav, float x, float y) {
    // The areal is tested first, so a door over a closed areal gets no ground node even where a
    // triangle holds it.
    const auto areal = areal_index_at(nav, x, y);
    if (!areal || !areal_is_open(nav, *areal)) return kNoSlot;
    for (const std::uint32_t t : nav.areal_triangles[*areal])
        if (triangle_contains(nav.triangles[t], x, y)) return nav.triangle_node[t];
    return kNoSlot;
}

// Tells whether an index was laid out for data of this shape. It compares counts and slot bases,
// not contents, so an index whose hallways changed in place without changing size still fits and
// must be made anew by the caller.
bool index_fits(const RouteIndex& joins, const Navigation& nav, const std::vector<HallwayGraph>& hallways) {
    if (joins.ground_nodes != nav.nodes.size() || joins.hall_base.size() != hallways.size() + 1) return false;
    if (joins.door_first.size() != nav.nodes.size() + 1) return false;
    // Set by search_route once the full comparison below has passed for this very vector, so that
    // later searches skip the walk over the hallways. Resizing a hallway's points inside that
    // vector therefore calls for a new index.
    if (joins.fits == &hallways) return true;
    std::uint64_t total = nav.nodes.size();
    for (std::size_t h = 0; h < hallways.size(); ++h) {
        // The bases must be the running sum of the point counts: 10 ground nodes and hallways of 4
        // and 6 points need bases 10 and 14, and a final entry of 20.
        if (joins.hall_base[h] != total) return false;
        total += hallways[h].points.size();
    }
    const std::uint64_t points = total - nav.nodes.size();
    return joins.hall_base.back() == total && joins.door_node.size() == points && joins.hall_of.size() == points &&
           joins.link_first.size() == points + 1 && joins.link_first.back() == joins.linked.size() &&
           joins.at.size() == total && joins.admits_below.size() == total;
}

}  // namespace

// Lays the places out as slots and builds three grouped lists over them: the links of each point,
// the doors of each ground node, and the transfers. The grouped lists are made by counting,
// summing and filling, so each group is one run in a flat array. Gives nothing when the slots
// would not fit their 32-bit numbers.
std::optional<RouteIndex> index_routes(const Navigation& nav, const std::vector<HallwayGraph>& hallways) {
    std::uint64_t total = nav.nodes.size();
    for (const auto& h : hallways) total += h.points.size();
    // Checked in 64 bits before any slot is narrowed; past this point the 32-bit casts cannot lose
    // anything.
    if (total >= kNoSlot) return std::nullopt;
    RouteIndex joins;
    joins.ground_nodes = nav.nodes.size();
    std::uint32_t base = static_cast<std::uint32_t>(nav.nodes.size());
    for (const auto& h : hallways) {
        joins.hall_base.push_back(base);
        base += static_cast<std::uint32_t>(h.points.size());
    }
    // One entry more than there are hallways: the last is the slot total, which the search reads
    // as the size of its tables.
    joins.hall_base.push_back(base);
    const std::size_t points_total = base - nav.nodes.size();
    joins.at.reserve(base);
    joins.admits_below.reserve(base);
    for (const NavGraphNode& node : nav.nodes) {
        joins.at.emplace_back(node.centre, 0.0f);
        joins.admits_below.push_back(kEverySize);
    }
    for (const auto& h : hallways)
        for (std::size_t p = 0; p < h.points.size(); ++p) {
            joins.at.push_back(h.points[p]);
            // The bound is taken once, here. A point that becomes occupied or free later shows up
            // in a search only through a new index.
            joins.admits_below.push_back(entry_bound(h, p));
        }
    // Tables such as this one, about hallway points alone, are indexed by slot minus the number of
    // ground nodes, not by slot.
    joins.door_node.assign(points_total, kNoSlot);
    joins.hall_of.reserve(points_total);
    for (std::size_t h = 0; h < hallways.size(); ++h)
        joins.hall_of.insert(joins.hall_of.end(), hallways[h].points.size(), static_cast<std::uint32_t>(h));
    // Each point's links, in the order of its hallway's list; a link to a point outside the
    // hallway leads nowhere.
    joins.link_first.assign(points_total + 1, 0);
    // Visits the links in both directions. It is run twice, to count and then to fill, and the two
    // runs must visit the same links, or the fill would spill from one point's run into the next.
    const auto each_link = [&](auto reach) {
        for (std::size_t h = 0; h < hallways.size(); ++h) {
            const auto& hall = hallways[h];
            const std::uint32_t first = joins.hall_base[h] - static_cast<std::uint32_t>(nav.nodes.size());
            for (const auto& [a, b] : hall.links) {
                if (a >= hall.points.size() || b >= hall.points.size()) continue;
                reach(first + a, b);
                // A link from a point to itself is entered once, not as two equal steps.
                if (a != b) reach(first + b, a);
            }
        }
    };
    // Counting one place ahead leaves link_first[k] as the start of k's run after the sums. Points
    // with 2, 0 and 3 links give 0, 2, 0, 3, which sum to 0, 2, 2, 5: the last point's links are
    // entries 2 to 4, and the middle run is empty.
    each_link([&](std::uint32_t from, std::uint32_t) { ++joins.link_first[from + 1]; });
    for (std::size_t k = 0; k < points_total; ++k) joins.link_first[k + 1] += joins.link_first[k];
    joins.linked.resize(joins.link_first.back());
    // A moving copy of the starts, so that filling leaves link_first itself untouched.
    std::vector<std::uint32_t> next_link(joins.link_first.begin(), joins.link_first.end() - 1);
    each_link([&](std::uint32_t from, std::uint32_t to) { joins.linked[next_link[from]++] = to; });
    joins.door_first.assign(nav.nodes.size() + 1, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;  // ground node, door slot
    for (std::size_t h = 0; h < hallways.size(); ++h) {
        const auto& hall = hallways[h];
        // Doors and transfers are known by their flags, so points without a flag entry can be
        // neither.
        const std::size_t points = std::min(hall.points.size(), hall.flags.size());
        for (std::size_t p = 0; p < points; ++p) {
            const std::uint32_t slot = joins.hall_base[h] + static_cast<std::uint32_t>(p);
            if ((hall.flags[p] & kHallTransfer))
                joins.transfers.push_back({static_cast<std::uint32_t>(h), slot, hall.points[p]});
            if (!(hall.flags[p] & kHallDoor)) continue;
            const std::uint32_t node = door_ground_node(nav, hall.points[p].x, hall.points[p].y);
            // This also catches kNoSlot, which is larger than the node count. A door with no open
            // ground under it keeps its hallway links but joins no ground node.
            if (node >= nav.nodes.size()) continue;
            found.emplace_back(node, slot);
            joins.door_node[slot - nav.nodes.size()] = node;
        }
    }
    // By node, keeping the order found within one node.
    for (const auto& [node, slot] : found) ++joins.door_first[node + 1];
    // The same counting scheme as for the links, grouped by ground node this time.
    for (std::size_t n = 0; n < nav.nodes.size(); ++n) joins.door_first[n + 1] += joins.door_first[n];
    joins.doors.resize(found.size());
    std::vector<std::uint32_t> next(joins.door_first.begin(), joins.door_first.end() - 1);
    for (const auto& [node, slot] : found) joins.doors[next[node]++] = slot;
    return joins;
}

namespace {

// Every place of one search has a slot: ground nodes first, then the points of each hallway in
// turn. The tables of the search are flat arrays over the slots, kept in the index.
class RouteSearch {
public:
    // Readies the tables for a search over this index's slots. Marks are not cleared between
    // searches: a search writes twice its number for an open place and one more for a closed one,
    // so older marks match neither. The step lists do outlive a search, because they depend on the
    // index and the size class alone.
    RouteSearch(const Navigation& nav, const std::vector<HallwayGraph>& hallways, const RouteIndex& joins)
        : nav_(nav), hallways_(hallways), joins_(joins), memory_(joins.tables) {
        const std::size_t slots = joins.hall_base.back();
        // Fresh entries count as met by no search; a search's marks all stand above those of
        // the searches before it, until the numbers run out and every mark starts again.
        if (memory_.marks.size() < slots) memory_.marks.resize(slots);
        // The ranges are positions in the one shared step list, so the two are dropped together.
        if (!memory_.step_ranges.empty() && memory_.step_ranges.front().second.size() != slots) {
            memory_.step_ranges.clear();
            memory_.steps.clear();
        }
        if (!memory_.parts.empty() && memory_.parts.front().of.size() != slots) memory_.parts.clear();
        // The number goes up before use, so the first search is number 1 and its marks, 2 and 3,
        // differ from those of fresh entries.
        if (++memory_.search > kLastSearch) {
            std::fill(memory_.marks.begin(), memory_.marks.end(), RouteIndex::Mark{});
            memory_.search = 1;
        }
    }

    // The place must already have passed valid_place; the hallway number is used as an index
    // unchecked.
    std::uint32_t slot(const NavNode& n) const {
        if (const auto* g = std::get_if<Ground>(&n.place)) return static_cast<std::uint32_t>(g->node);
        const auto& h = std::get<Hall>(n.place);
        return joins_.hall_base[h.hallway] + static_cast<std::uint32_t>(h.point);
    }

    // The reverse of slot: hall_of names the hallway, and subtracting its base leaves the point
    // within it.
    NavNode place(std::uint32_t slot) const {
        if (slot < nav_.nodes.size()) return NavNode{Ground{slot}};
        const std::uint32_t h = joins_.hall_of[slot - nav_.nodes.size()];
        return NavNode{Hall{h, slot - joins_.hall_base[h]}};
    }


    // Without `places` the route found keeps only its cost. With `parts` a search that cannot
    // reach its goal is answered from the parts of the class's places, with its draws.
    std::optional<Route> run(const NavNode& start_place, const NavNode& goal_place, std::uint8_t size_class,
                             const RandomSource& random, bool places, bool parts) {
        const std::uint32_t start = slot(start_place), goal = slot(goal_place);
        // A source that hands out its state is stepped on a local copy with walk_random rather
        // than through its call operator. Both paths share one search, so a change to the drawing
        // order applies to both.
        if (std::uint32_t* const state = random.walk_state()) {
            // The copy goes back however the search ends.
            struct Copy {
                std::uint32_t& state;
                std::uint32_t walk;
                ~Copy() { state = walk; }
            } copy{*state, *state};
            return run_drawing(start, goal, size_class, [&copy] { return walk_random(copy.walk); }, places, parts);
        }
        return run_drawing(start, goal, size_class, [&random] { return random(); }, places, parts);
    }

private:
    template <typename Draw>
    std::optional<Route> run_drawing(const std::uint32_t start, const std::uint32_t goal, std::uint8_t size_class,
                                     Draw draw, bool places, bool parts) {
        // The reference stays good for the whole search, because the list it points into grows
        // only when a new size class is asked for.
        auto& ranges = step_ranges_for(size_class);
        if (parts)
            if (const auto draws = draws_without_route(start, goal, size_class, ranges)) {
                // The draws are made and thrown away, so the source ends in the state the full
                // search would have left it in.
                for (std::uint64_t k = 0; k < *draws; ++k) (void)draw();
                return std::nullopt;
            }
        const glm::vec3* const at = joins_.at.data();
        const glm::vec3 goal_at = at[goal];
        // The table keeps its size through a search: its entries are read through a pointer held
        // here, which the stores into them cannot change.
        RouteIndex::Mark* const marks = memory_.marks.data();
        const std::uint32_t open_mark = 2 * memory_.search, closed_mark = open_mark + 1;
        // Having no place before it marks the start as the end of the chain that rebuild follows.
        marks[start] = {0, kNoSlot, open_mark};
        PlaceHeap open(memory_.open);
        open.push(start, 0);
        int expanded = 0;
        while (!open.empty()) {
            const std::uint32_t current = open.pop();
            // A place whose cost improves is pushed again and its older entry stays in the heap.
            // The better entry comes out first and closes the place, so the leftover is dropped
            // here and does not count as an expansion.
            if (marks[current].seen == closed_mark) continue;
            marks[current].seen = closed_mark;
            if (++expanded > kRouteExpansions) return std::nullopt;
            const double here = marks[current].cost;
            // Working out steps may grow the shared list and move it, so the pointer below is
            // taken after this call, anew for each expansion.
            const auto [first, count] = steps_of(current, ranges, size_class);
            const Edge* const steps = memory_.steps.data() + first;
            for (std::uint32_t k = 0; k < count; ++k) {
                const Edge e = steps[k];
                RouteIndex::Mark& to = marks[e.to];
                if (to.seen == closed_mark) continue;
                // One draw for each step to a place not yet closed, made even when the new cost
                // turns out no better. draws_without_route counts on exactly this, so the draw
                // must stay after the closed test and before the comparison.
                const float r = draw();
                // The factor applies to the whole cost so far, not just to this step. With 10
                // behind, a step of 5 and a draw of 0.5, the cost is 15 * 1.35 = 20.25, so early
                // steps are scaled again at each later one.
                const double fresh = (here + double{e.cost}) * (1.0 + 0.7 * double{r});
                if (to.seen == open_mark && !(fresh < to.cost)) continue;
                // Stored before the goal test, since rebuild starts from the goal's own mark.
                to = {fresh, current, open_mark};
                // The search ends the first time a step reaches the goal, not when the goal comes
                // out of the heap. The route is thus the first one found, not one proven cheapest.
                if (e.to == goal) return places ? rebuild(goal, fresh) : Route{{}, fresh};
                // The straight distance to the goal goes into the priority alone; the mark keeps
                // the plain cost.
                open.push(e.to, fresh + double{glm::length(at[e.to] - goal_at)});
            }
        }
        return std::nullopt;
    }

    using Parts = RouteIndex::Tables::Parts;
    using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    // The size class is below the bound of the places it may enter: kEverySize is above any 8-bit
    // class, and a bound of 0 admits none.
    bool admitted(std::uint32_t slot, std::uint8_t size_class) const { return size_class < joins_.admits_below[slot]; }

    // The size class's parts: each slot's steps worked out, the places a step from another place
    // the class may enter leads to (a search reaches no other place but its start), the steps
    // between them checked to come in pairs, one each way, and the places joined along them.
    const Parts& parts_for(std::uint8_t size_class, Ranges& ranges) {
        for (const Parts& p : memory_.parts)
            if (p.size_class == size_class) return p;
        Parts& p = memory_.parts.emplace_back();
        p.size_class = size_class;
        const std::uint32_t slots = joins_.hall_base.back();
        // Every slot is worked out before the step pointer is taken; the loops below then read
        // ranges directly, and no later call moves the list under them.
        for (std::uint32_t s = 0; s < slots; ++s) steps_of(s, ranges, size_class);
        const Edge* const steps = memory_.steps.data();
        std::vector<std::uint8_t> entered(slots, 0);
        for (std::uint32_t s = 0; s < slots; ++s)
            if (admitted(s, size_class))
                for (std::uint32_t k = ranges[s].first; k < ranges[s].first + ranges[s].second; ++k)
                    if (steps[k].to != s) entered[steps[k].to] = 1;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> there, back;
        for (std::uint32_t s = 0; s < slots; ++s) {
            if (!entered[s]) continue;
            for (std::uint32_t k = ranges[s].first; k < ranges[s].first + ranges[s].second; ++k)
                if (steps[k].to != s) {
                    // Each step goes in as it stands and once more turned round. A step from 3 to
                    // 7 puts (3, 7) in one list and (7, 3) in the other, so after sorting the
                    // lists agree only if 7 has as many steps to 3 as 3 has to 7.
                    there.emplace_back(s, steps[k].to);
                    back.emplace_back(steps[k].to, s);
                }
        }
        std::sort(there.begin(), there.end());
        std::sort(back.begin(), back.end());
        p.paired = there == back;
        p.of.assign(slots, kNoSlot);
        // With one-way steps the flood below would not describe what a search reaches, so the
        // slots stay without a part and the class is always searched in full.
        if (!p.paired) return p;
        // Paired steps join the places they reach both ways, so each part is all a search from
        // one of its places reaches.
        std::vector<std::uint32_t> stack;
        for (std::uint32_t s = 0; s < slots; ++s) {
            if (!entered[s] || p.of[s] != kNoSlot) continue;
            const auto part = static_cast<std::uint32_t>(p.places.size());
            std::uint32_t places = 0;
            std::uint64_t paired_steps = 0;
            // Places are labelled when they go on the stack, not when they come off, so none is
            // stacked or counted twice.
            p.of[s] = part;
            stack.assign(1, s);
            while (!stack.empty()) {
                const std::uint32_t at = stack.back();
                stack.pop_back();
                ++places;
                for (std::uint32_t k = ranges[at].first; k < ranges[at].first + ranges[at].second; ++k) {
                    const std::uint32_t to = steps[k].to;
                    if (to == at) continue;
                    ++paired_steps;
                    if (p.of[to] == kNoSlot) {
                        p.of[to] = part;
                        stack.push_back(to);
                    }
                }
            }
            p.places.push_back(places);
            // Each pair was met from both of its ends. Three places joined in a ring give six
            // steps, hence three draws.
            p.draws.push_back(paired_steps / 2);
        }
        return p;
    }

    // A search whose goal lies in no part its start reaches expands each place it reaches once,
    // in whatever order: a step between two of them draws when it leaves the first of the two
    // expanded and is passed over when it leaves the second, while a step back to the place
    // itself never draws. So it draws once for each pair of steps, and once for each step of a
    // start in no part, which no step leads back to. The draws of such a search, none when it may
    // reach the goal or would reach more places than it may expand.
    std::optional<std::uint64_t> draws_without_route(std::uint32_t start, std::uint32_t goal, std::uint8_t size_class,
                                                     Ranges& ranges) {
        const Parts& p = parts_for(size_class, ranges);
        if (!p.paired) return std::nullopt;
        const std::uint32_t goal_part = p.of[goal];  // none where no step leads
        if (const std::uint32_t part = p.of[start]; part != kNoSlot) {
            // A part larger than the expansion limit would cut the real search short, after a
            // number of draws that depends on the order of expansion, so that case has to be
            // searched.
            if (part == goal_part || p.places[part] > kRouteExpansions) return std::nullopt;
            return p.draws[part];
        }
        const auto [first, count] = ranges[start];
        // The count of places begins at one for the start itself, which lies in none of the parts.
        std::uint64_t draws = 0, places = 1;
        for (std::uint32_t k = first; k < first + count; ++k) {
            const std::uint32_t part = p.of[memory_.steps[k].to];
            // A place in no part here is one only a start the class may not enter leads to.
            if (part == kNoSlot || part == goal_part) return std::nullopt;
            // Each of the start's steps draws once, but the draws inside a part count once however
            // many steps lead there. Three steps, two into a part with 4 draws and one into a part
            // with 1, give 3 + 4 + 1 = 8.
            ++draws;
            bool met = false;
            for (std::uint32_t j = first; j < k && !met; ++j) met = p.of[memory_.steps[j].to] == part;
            if (met) continue;
            draws += p.draws[part];
            places += p.places[part];
        }
        if (places > kRouteExpansions) return std::nullopt;
        return draws;
    }

    // The last search number whose closed mark fits the marks' words.
    static constexpr std::uint32_t kLastSearch = 0x7FFFFFFEu;

    // Size classes are kept in a short list in the order they were first asked for. A new class
    // starts with its counts at kNoSlot, the sign for steps_of that a slot has not been worked
    // out.
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& step_ranges_for(std::uint8_t size_class) {
        auto& all = memory_.step_ranges;
        for (auto& [c, ranges] : all)
            if (c == size_class) return ranges;
        all.emplace_back(size_class, std::vector<std::pair<std::uint32_t, std::uint32_t>>(joins_.hall_base.back(), {0, kNoSlot}));
        return all.back().second;
    }

    // The slot's steps into places the size class may enter, in the index's list, worked out on
    // the class's first expansion of the slot: they depend on the navigation and the hallways
    // alone. A place the class may not enter is passed over before a search marks or draws
    // anything for it, so leaving it out changes nothing.
    std::pair<std::uint32_t, std::uint32_t> steps_of(std::uint32_t slot,
                                                     std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
                                                     std::uint8_t size_class) {
        auto& range = ranges[slot];
        // A slot without steps gets a count of 0, which differs from kNoSlot, so it is not worked
        // out again.
        if (range.second == kNoSlot) range = work_out_steps(slot, size_class);
        return range;
    }

    // Appends the slot's steps to the end of the shared list, so ranges already handed out keep
    // their positions. The scratch list is reused to save an allocation for each slot.
    [[gnu::noinline]] std::pair<std::uint32_t, std::uint32_t> work_out_steps(std::uint32_t slot, std::uint8_t size_class) {
        const auto first = static_cast<std::uint32_t>(memory_.steps.size());
        memory_.scratch.clear();
        neighbours(slot, memory_.scratch);
        for (const Edge& e : memory_.scratch)
            if (size_class < joins_.admits_below[e.to]) memory_.steps.push_back(e);
        return {first, static_cast<std::uint32_t>(memory_.steps.size()) - first};
    }

    // Lists a slot's steps unfiltered. Their order decides which step takes which draw: for
    // ground, neighbouring nodes then doors; for a hallway point, links, then the door's ground
    // node, then transfers.
    void neighbours(std::uint32_t slot, std::vector<Edge>& out) const {
        if (slot < nav_.nodes.size()) {
            const auto& node = nav_.nodes[slot];
            for (const std::uint32_t m : node.neighbours)
                out.push_back({m, glm::length(node.centre - nav_.nodes[m].centre) + 1.0f});
            for (std::uint32_t d = joins_.door_first[slot]; d < joins_.door_first[slot + 1]; ++d)
                out.push_back({joins_.doors[d], 1.0f});
            return;
        }
        const auto [h, p] = std::get<Hall>(place(slot).place);
        const auto& hall = hallways_[h];
        // Two numberings meet here: p counts within the hallway, while point counts over the
        // points of all hallways, as link_first and door_node do.
        const std::size_t point = slot - nav_.nodes.size();
        for (std::uint32_t k = joins_.link_first[point]; k < joins_.link_first[point + 1]; ++k) {
            const std::size_t q = joins_.linked[k];
            // One slow end is enough. A slow link costs a flat 10 whatever its length, while an
            // ordinary link 4 long costs 3 * 4 + 5 = 17.
            const bool slow = (point_flags(hall, p) | point_flags(hall, q)) & kHallSlow;
            const float cost = slow ? 10.0f : 3.0f * glm::length(hall.points[p] - hall.points[q]) + 5.0f;
            out.push_back({joins_.hall_base[h] + static_cast<std::uint32_t>(q), cost});
        }
        if (const std::uint32_t node = joins_.door_node[slot - nav_.nodes.size()]; node != kNoSlot)
            out.push_back({node, 1.0f});
        if (!(point_flags(hall, p) & kHallTransfer)) return;
        // Transfers have no stored links: a transfer point leads to those of other hallways less
        // than 50 away, for next to no cost. The list covers all hallways, so the own hallway has
        // to be left out.
        for (const RouteIndex::Transfer& t : joins_.transfers)
            if (t.hallway != h && glm::length(t.at - hall.points[p]) < 50.0f) out.push_back({t.slot, 0.1f});
    }

    // Follows the marks back from the goal, then turns the list round so that the start comes
    // first. The cost comes in from outside, as the search already holds it.
    Route rebuild(std::uint32_t goal, double cost) const {
        Route route{{place(goal)}, cost};
        // Every came_from step leads to a place reached earlier, so the chain is never longer than
        // the slots.
        const auto& marks = memory_.marks;
        const std::size_t slots = joins_.hall_base.back();
        std::uint32_t at = goal;
        for (std::size_t guard = 0; guard < slots && marks[at].came_from != kNoSlot; ++guard) {
            at = marks[at].came_from;
            route.places.push_back(place(at));
        }
        std::reverse(route.places.begin(), route.places.end());
        return route;
    }

    const Navigation& nav_;
    const std::vector<HallwayGraph>& hallways_;
    const RouteIndex& joins_;
    // Belongs to the index and outlives this object; the marks, heap storage, step lists and parts
    // are all reused from here.
    RouteIndex::Tables& memory_;
};

// A place outside the navigation or the hallways is refused rather than followed.
bool valid_place(const Navigation& nav, const NavNode& n, const std::vector<HallwayGraph>& hallways) {
    if (const auto* g = std::get_if<Ground>(&n.place)) return g->node < nav.nodes.size();
    const auto& h = std::get<Hall>(n.place);
    return h.hallway < hallways.size() && h.point < hallways[h.hallway].points.size();
}

}  // namespace

// Finds the place a position stands on. A hint naming an existing hallway point wins without a
// look at the coordinates, while a ground hint is ignored and the node is looked up afresh.
// Failure 2 means a gap at the position, and failure 1 that the nearest triangle is missing or
// lies in a closed areal.
std::expected<NavNode, RouteFailure> locate_nav_node(const Navigation& nav, float x, float y,
                                                     const std::vector<HallwayGraph>& hallways,
                                                     std::optional<NavNode> hint) {
    if (hint)
        if (const auto* h = std::get_if<Hall>(&hint->place);
            h && h->hallway < hallways.size() && h->point < hallways[h->hallway].points.size())
            return *hint;
    if (nav_gap_at(nav, x, y)) return std::unexpected(RouteFailure{2});
    const auto t = nearest_nav_triangle(nav, x, y);
    if (t && areal_is_open(nav, nav.triangles[*t].areal)) return NavNode{Ground{nav.triangle_node[*t]}};
    return std::unexpected(RouteFailure{1});
}

namespace {

// find_route's search; without `places` the route keeps only its cost.
std::optional<Route> search_route(const Navigation& nav, const NavNode& start, const NavNode& goal,
                                  const std::vector<HallwayGraph>& hallways, std::uint8_t size_class,
                                  const RandomSource& random, const RouteIndex* index, bool places) {
    // Standing at the goal costs nothing and makes no draws. This comes before the validity test,
    // so equal places are accepted as they are.
    if (start == goal) return Route{{start}, 0.0};
    if (!valid_place(nav, start, hallways) || !valid_place(nav, goal, hallways)) return std::nullopt;
    if (index && index_fits(*index, nav, hallways)) {
        // Recorded only after the full fit has been established, which is what lets index_fits
        // take its short way next time.
        index->fits = &hallways;
        return RouteSearch(nav, hallways, *index).run(start, goal, size_class, random, places, true);
    }
    // An index made for one search is not worth its parts.
    const auto own = index_routes(nav, hallways);
    if (!own) return std::nullopt;
    return RouteSearch(nav, hallways, *own).run(start, goal, size_class, random, places, false);
}

}  // namespace

std::optional<Route> find_route(const Navigation& nav, const NavNode& start, const NavNode& goal,
                                const std::vector<HallwayGraph>& hallways, std::uint8_t size_class,
                                const RandomSource& random, const RouteIndex* index) {
    return search_route(nav, start, goal, hallways, size_class, random, index, true);
}

std::expected<float, RouteFailure> route_cost_to(const Navigation& nav, float x, float y, std::size_t hallway,
                                                 std::size_t point, const std::vector<HallwayGraph>& hallways,
                                                 std::optional<NavNode> hint, std::uint8_t size_class,
                                                 const RandomSource& random, const RouteIndex* index) {
    return route_cost_from(nav, locate_nav_node(nav, x, y, hallways, hint), hallway, point, hallways, size_class, random,
                           index);
}

// The destination is tested before the start's own failure is passed on, so a missing hallway
// point is reported as 0 even when the start could not be located. Failure 3 means that no route
// was found.
std::expected<float, RouteFailure> route_cost_from(const Navigation& nav, const std::expected<NavNode, RouteFailure>& start,
                                                   std::size_t hallway, std::size_t point,
                                                   const std::vector<HallwayGraph>& hallways, std::uint8_t size_class,
                                                   const RandomSource& random, const RouteIndex* index) {
    if (hallway >= hallways.size() || point >= hallways[hallway].points.size())
        return std::unexpected(RouteFailure{0});
    if (!start) return std::unexpected(start.error());
    const auto route = search_route(nav, *start, NavNode{Hall{hallway, point}}, hallways, size_class, random, index, false);
    if (!route) return std::unexpected(RouteFailure{3});
    return static_cast<float>(route->cost);
}

// --- Waypoints ---------------------------------------------------------------------------------

namespace {

// Positive when q lies counterclockwise of p; the line and funnel tests below read sides from this
// sign.
float cross2(glm::vec2 p, glm::vec2 q) { return p.x * q.y - p.y * q.x; }

// The unit vector of v, zero when 1/|v| is not finite and positive.
template <typename V>
V unit_or_zero(V v) {
    const float inverse = 1.0f / glm::length(v);
    return std::isfinite(inverse) && inverse > 0 ? v * inverse : V(0.0f);
}

Waypoint ground_waypoint(glm::vec3 at, std::uint8_t entering = 0) { return Waypoint{Waypoint::Ground{}, at, 0, entering}; }

// The edges through which node n meets node m. Uncut areals are matched by areal number along
// their own outline; if either areal is cut, the match is made by node, triangle by triangle.
std::vector<PortalEdge> node_portals(const Navigation& nav, std::size_t n, std::size_t m) {
    const std::uint32_t a = nav.nodes[n].areal, b = nav.nodes[m].areal;
    const bool cut = (a < nav.cut_areals.size() && nav.cut_areals[a]) || (b < nav.cut_areals.size() && nav.cut_areals[b]);
    if (!cut) {
        const auto& areal = nav.map.areals[a];
        return areal_portal_edges(areal, 0, areal.vertices.size(), b);
    }
    return triangle_portal_edges(nav, nav.nodes[n].triangles, m);
}

// Picks where to cross from c toward e. A portal the straight line passes through offers the
// crossing itself; another offers a point near each of its ends, and the offer with the shortest
// way from c to e wins. The list must not be empty, because the best offer is read without a test.
glm::vec3 crossing_point(const std::vector<PortalEdge>& portals, glm::vec2 c, glm::vec2 e) {
    std::optional<glm::vec3> best;
    float best_detour = 0;
    auto offer = [&](glm::vec3 x) {
        const float detour = glm::length(glm::vec2(x) - c) + glm::length(glm::vec2(x) - e);
        if (!best || platform::total_order_less(detour, best_detour)) {
            best = x;
            best_detour = detour;
        }
    };
    for (const auto& p : portals) {
        const glm::vec2 a{p.from}, b{p.to};
        const float v = (b.y - a.y) * (e.x - c.x) - (b.x - a.x) * (e.y - c.y);
        if (std::abs(v) > 1e-9f) {
            // t runs along the portal and u along the line. With the portal from (0,0) to (0,4), c
            // at (-1,1) and e at (1,1), v is 8, t is 2/8 = 0.25 and u is 4/8 = 0.5, so the
            // crossing is (0,1).
            const float t = ((e.y - c.y) * (a.x - c.x) - (e.x - c.x) * (a.y - c.y)) / v;
            const float u = ((a.x - c.x) * (b.y - a.y) - (a.y - c.y) * (b.x - a.x)) / v;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1) {
                offer(p.from * (1 - t) + p.to * t);
                continue;
            }
        }
        const glm::vec2 w = unit_or_zero(b - a);
        // The weight is the distance kept from the portal's ends: with a weight of 3, a portal 10
        // long offers the points 3 and 7 along it.
        offer({a + p.weight * w, p.from.z});
        offer({b - p.weight * w, p.to.z});
    }
    return *best;
}

// The point that gives a door its outward direction: its joint, else its first link's other end.
std::optional<std::size_t> door_neighbour(const HallwayGraph& hall, std::size_t q) {
    if (q < hall.joints.size() && hall.joints[q]) return *hall.joints[q];
    for (const auto& [a, b] : hall.links)
        if (a == q || b == q) return a == q ? b : a;
    return std::nullopt;
}

// The straight walk from c toward t over triangles of open areals; true when it reaches the
// triangle holding t.
bool straight_line_clear(const Navigation& nav, glm::vec2 c, glm::vec2 t) {
    const glm::vec2 d = t - c;
    // The walk starts 0.01 ahead of c, so that a position on an edge or a corner picks the
    // triangle in the direction of travel.
    const glm::vec2 probe = c + 0.01f * d / glm::length(d);
    auto current = nearest_nav_triangle(nav, probe.x, probe.y);
    // The walk takes at most as many steps as there are triangles, which ends it even if rounding
    // sends it back and forth.
    for (std::size_t step = 0; current && step < nav.triangles.size(); ++step) {
        const auto& tri = nav.triangles[*current];
        if (!areal_is_open(nav, tri.areal)) return false;
        if (triangle_contains(tri, t.x, t.y)) return true;
        std::optional<std::uint32_t> next;
        bool crossed = false;
        for (int k = 0; k < 3 && !crossed; ++k) {
            const glm::vec2 s{tri.corners[k]}, s2{tri.corners[(k + 1) % 3]};
            const glm::vec2 e = s2 - s;
            // Only edges with the target on their outer side can be the way out. For corners in
            // counterclockwise order that side gives a negative cross product.
            if (!(cross2(e, t - s) < 0)) continue;
            const float den = d.x * e.y - d.y * e.x;
            if (!(std::abs(den) >= 1e-9f)) continue;
            const float along_edge = (d.y * (s.x - c.x) - d.x * (s.y - c.y)) / den;
            const float along_line = ((s.x - c.x) * e.y - (s.y - c.y) * e.x) / den;
            // The small slack lets a line through a corner still count as crossing one of the
            // edges that meet there. The tests are written negated so that a NaN rejects the edge.
            if (!(along_edge >= -0.0001f && along_edge <= 1.0001f && along_line >= -0.0001f)) continue;
            crossed = true;
            // An edge with no triangle beyond it leaves next empty, and the line counts as
            // blocked.
            next = tri.neighbours[k];
        }
        if (!next) return false;
        current = next;
    }
    return false;
}

// The node must have at least one triangle. Of several at the same distance the first in the
// node's list is kept.
std::uint32_t nearest_in_node(const Navigation& nav, const NavGraphNode& node, glm::vec2 p) {
    std::uint32_t best = node.triangles.front();
    float best_d = 0;
    bool first = true;
    for (const std::uint32_t t : node.triangles) {
        const glm::vec2 q = closest_point_on_triangle(nav.triangles[t], p.x, p.y);
        const float d = glm::length(q - p);
        if (first || platform::total_order_less(d, best_d)) {
            best = t;
            best_d = d;
            first = false;
        }
    }
    return best;
}

glm::vec2 centroid(const NavTriangle& t) {
    return (glm::vec2(t.corners[0]) + glm::vec2(t.corners[1]) + glm::vec2(t.corners[2])) / 3.0f;
}

// Cheapest chain of neighbouring triangles of one node from `from` to `to`; empty when none.
std::vector<std::uint32_t> corridor(const Navigation& nav, std::size_t node, std::uint32_t from, std::uint32_t to) {
    struct Entry {
        float cost;
        std::uint32_t t;
        bool operator>(const Entry& o) const {
            // Together with std::greater this turns the standard heap into a cheapest-first one.
            // Equal costs go to the lower triangle number, so the chain does not depend on the
            // heap's inner order.
            if (o.cost != cost) return platform::total_order_less(o.cost, cost);
            return t > o.t;
        }
    };
    std::unordered_map<std::uint32_t, std::pair<float, std::uint32_t>> seen;  // cost, came from
    std::unordered_set<std::uint32_t> closed;
    std::vector<Entry> open{{0.0f, from}};
    seen[from] = {0.0f, from};
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), std::greater<>{});
        const Entry e = open.back();
        open.pop_back();
        // Cheaper offers are pushed beside the old ones; an entry whose cost no longer matches the
        // recorded one is out of date.
        if (closed.contains(e.t) || e.cost != seen[e.t].first) continue;
        if (e.t == to) break;
        closed.insert(e.t);
        for (const auto& nb : nav.triangles[e.t].neighbours) {
            // The chain stays inside the node, even where a detour through a neighbouring node
            // would be shorter.
            if (!nb || nav.triangle_node[*nb] != node || closed.contains(*nb)) continue;
            const float offered =
                e.cost + glm::length(centroid(nav.triangles[*nb]) - centroid(nav.triangles[e.t]));
            const auto it = seen.find(*nb);
            if (it != seen.end() && !(it->second.first > offered)) continue;
            seen[*nb] = {offered, e.t};
            open.push_back({offered, *nb});
            std::push_heap(open.begin(), open.end(), std::greater<>{});
        }
    }
    // Read from the end back to the start. When the search never reached `to`, it has no record
    // and the chain is empty; when both are the same triangle, the chain is that one triangle.
    std::vector<std::uint32_t> chain{to};
    for (std::size_t guard = 0; chain.back() != from && guard <= seen.size(); ++guard) {
        const auto it = seen.find(chain.back());
        if (it == seen.end()) return {};
        chain.push_back(it->second.second);
    }
    if (chain.back() != from) return {};
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// One gate of the corridor, with its sides as seen in the direction of travel. The triangle is the
// one entered through the gate, from which a bend at this gate later takes its height.
struct FunnelPortal {
    glm::vec2 left, right;
    std::uint32_t triangle;
};

// Clearance is kept only from corners on the boundary or touching a closed areal. At a corner
// surrounded by open ground the margin is zero and the string may bend exactly there.
float corner_margin(const Navigation& nav, const NavTriangle& tri, int corner, float clearance) {
    const std::uint32_t key = tri.keys[corner];
    bool walled = key < nav.boundary_keys.size() && nav.boundary_keys[key];
    if (!walled && key < nav.corner_keys.size())
        for (const std::uint32_t t : nav.corner_keys[key])
            if (!areal_is_open(nav, nav.triangles[t].areal)) {
                walled = true;
                break;
            }
    return walled ? clearance : 0.0f;
}

std::vector<FunnelPortal> corridor_portals(const Navigation& nav, const std::vector<std::uint32_t>& chain,
                                           glm::vec2 c, glm::vec2 t, float clearance) {
    // The first and last gates are single points at the start and the target, so the funnel begins
    // closed at c and is forced shut on t.
    std::vector<FunnelPortal> out{{c, c, chain.front()}};
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const auto& tri = nav.triangles[chain[i]];
        for (int k = 0; k < 3; ++k) {
            if (tri.neighbours[k] != chain[i + 1]) continue;
            const glm::vec2 p0{tri.corners[k]}, p1{tri.corners[(k + 1) % 3]};
            const float w = glm::length(p1 - p0) * 0.5f;
            const glm::vec2 u = unit_or_zero(p0 - p1);
            // Margins stop at half the edge, so the two sides can meet but never swap. An edge 4
            // long with a clearance of 3 at both ends shrinks both margins to 2 and leaves only
            // its middle.
            const float m0 = std::min(corner_margin(nav, tri, k, clearance), w);
            const float m1 = std::min(corner_margin(nav, tri, (k + 1) % 3, clearance), w);
            out.push_back({p1 + m1 * u, p0 - m0 * u, chain[i + 1]});
            break;
        }
    }
    out.push_back({t, t, chain.back()});
    return out;
}

// The string pulled through the portals: the corners it bends at, with their triangles.
std::vector<std::pair<glm::vec2, std::uint32_t>> pull_string(const std::vector<FunnelPortal>& portals, glm::vec2 t) {
    std::vector<std::pair<glm::vec2, std::uint32_t>> corners;
    glm::vec2 apex = portals.front().left, left = apex, right = apex;
    std::size_t li = 0, ri = 0;
    auto new_apex = [&](glm::vec2 p, std::size_t index) {
        // The target is left out because the caller appends the end waypoint itself, and a bend at
        // the same spot twice running is entered once.
        if (p != t && (corners.empty() || corners.back().first != p)) corners.emplace_back(p, portals[index].triangle);
        apex = left = right = p;
        li = ri = index;
        // The scan resumes just after the gate the new apex came from, so gates already passed are
        // looked at again from there.
        return index + 1;
    };
    // Each restart moves on from an earlier portal; the funnel is quadratic at worst.
    const std::size_t limit = portals.size() * portals.size() + 16;
    std::size_t i = 1;
    for (std::size_t guard = 0; i < portals.size() && guard < limit; ++guard) {
        const glm::vec2 r = portals[i].right, l = portals[i].left;
        if (cross2(right - apex, r - apex) >= 0) {
            // A side that still sits on the apex has no direction yet, so any new side is taken.
            if (apex == right || cross2(left - apex, r - apex) < 0) {
                right = r;
                ri = i;
            } else {
                i = new_apex(left, li);
                continue;
            }
        }
        if (cross2(left - apex, l - apex) <= 0) {
            if (apex == left || cross2(right - apex, l - apex) > 0) {
                left = l;
                li = i;
            } else {
                i = new_apex(right, ri);
                continue;
            }
        }
        ++i;
    }
    return corners;
}

}  // namespace

void walk_across_node(const Navigation& nav, std::vector<Waypoint>& out, glm::vec2 position, const Waypoint& end,
                      std::optional<std::size_t> node, float clearance) {
    walk_across_node_traced(nav, out, position, end, node, clearance, nullptr);
}

void walk_across_node_traced(const Navigation& nav, std::vector<Waypoint>& out, glm::vec2 c, const Waypoint& end,
                             std::optional<std::size_t> node, float clearance, FunnelTrace* trace) {
    const glm::vec2 t{end.position};
    // The order of these tests matters: the node number is checked before its use as an index, and
    // the length before straight_line_clear divides by it. In each of these cases the way is
    // simply the end waypoint.
    if (!node || *node >= nav.nodes.size() || glm::length(t - c) < 0.0001f || straight_line_clear(nav, c, t) ||
        nav.nodes[*node].triangles.empty()) {
        out.push_back(end);
        return;
    }
    const auto& n = nav.nodes[*node];
    const auto chain = corridor(nav, *node, nearest_in_node(nav, n, c), nearest_in_node(nav, n, t));
    // With no chain of triangles inside the node the walk falls back to going straight to the end.
    if (chain.empty()) {
        out.push_back(end);
        return;
    }
    const auto portals = corridor_portals(nav, chain, c, t, clearance);
    const auto corners = pull_string(portals, t);
    for (const auto& [p, tri] : corners)
        out.push_back(ground_waypoint({p, triangle_height(nav.triangles[tri], p.x, p.y)}));
    out.push_back(end);
    // The trace is filled only when the string was pulled; after one of the early returns it is
    // left as the caller passed it.
    if (trace) {
        trace->corridor = chain;
        for (const auto& p : portals) trace->portals.emplace_back(p.left, p.right);
        for (const auto& [p, tri] : corners) trace->corners.push_back(p);
    }
}

// Walks the route pair by pair while c follows as the current position; the caller's c is changed
// and ends at the last crossing or hallway point before `end`. `across` is the ground node being
// walked, and is empty inside a hallway. A route without places gives no waypoints, not even the
// end.
std::vector<Waypoint> route_waypoints(const Navigation& nav, const Route& route, glm::vec3& c, const Waypoint& end,
                                      const std::vector<HallwayGraph>& hallways, float clearance) {
    std::vector<Waypoint> out;
    if (route.places.empty()) return out;
    std::optional<std::size_t> across;
    if (const auto* g = std::get_if<Ground>(&route.places.front().place)) across = g->node;
    for (std::size_t i = 0; i + 1 < route.places.size(); ++i) {
        const auto& from = route.places[i].place;
        const auto& to = route.places[i + 1].place;
        if (const auto* ph = std::get_if<Hall>(&from)) {
            if (const auto* nh = std::get_if<Hall>(&to)) {
                c = hallways[nh->hallway].points[nh->point];
                out.push_back(Waypoint{*nh, c, 0, 0});
                across.reset();
            } else {
                // Leaving a hallway for the ground puts a ground waypoint on the door point
                // itself, and the next walk starts from there.
                c = hallways[ph->hallway].points[ph->point];
                out.push_back(ground_waypoint(c));
                across = std::get<Ground>(to).node;
            }
            continue;
        }
        const std::size_t n = std::get<Ground>(from).node;
        if (const auto* nh = std::get_if<Hall>(&to)) {
            const auto& hall = hallways[nh->hallway];
            const glm::vec3 door = hall.points[nh->point];
            // The ground walk aims 3 beyond the door, on the side away from its neighbour, so the
            // door is entered in line with the hallway. With no neighbour, or one at the same
            // spot, the door point itself is the target.
            glm::vec3 approach = door;
            if (const auto q = door_neighbour(hall, nh->point); q && *q < hall.points.size()) {
                const glm::vec3 away = door - hall.points[*q];
                const float inverse = 1.0f / glm::length(away);
                if (std::isfinite(inverse) && inverse > 0) approach = door + 3.0f * away * inverse;
            }
            walk_across_node(nav, out, glm::vec2(c), ground_waypoint(approach, 1), across, clearance);
            out.push_back(Waypoint{*nh, door, 0, 1});
            c = door;
            across.reset();
            continue;
        }
        const std::size_t m = std::get<Ground>(to).node;
        const auto portals = node_portals(nav, n, m);
        if (portals.empty()) continue;
        // Each crossing is chosen with a view to the final end, not the next node, which keeps the
        // bends few when the way is open.
        const glm::vec3 x = crossing_point(portals, glm::vec2(c), glm::vec2(end.position));
        walk_across_node(nav, out, glm::vec2(c), ground_waypoint(x), n, clearance);
        c = x;
        across = m;
    }
    // After a hallway `across` is empty, and the end is then added without a ground walk.
    walk_across_node(nav, out, glm::vec2(c), end, across, clearance);
    return out;
}

// The start is taken by value because route_waypoints moves it along. Failures are 0 for a missing
// hallway point, 1 or 2 from locating the start, and 3 for no route.
std::expected<std::vector<Waypoint>, RouteFailure> route_to_hallway_point(
    const Navigation& nav, glm::vec3 start, std::size_t hallway, std::size_t point,
    const std::vector<HallwayGraph>& hallways, std::optional<NavNode> hint, float clearance,
    std::uint8_t size_class, const RandomSource& random, const RouteIndex* index) {
    if (hallway >= hallways.size() || point >= hallways[hallway].points.size())
        return std::unexpected(RouteFailure{0});
    const auto from = locate_nav_node(nav, start.x, start.y, hallways, hint);
    if (!from) return std::unexpected(from.error());
    const auto route = find_route(nav, *from, NavNode{Hall{hallway, point}}, hallways, size_class, random, index);
    if (!route) return std::unexpected(RouteFailure{3});
    const Waypoint end{Hall{hallway, point}, hallways[hallway].points[point], 0, 0};
    return route_waypoints(nav, *route, start, end, hallways, clearance);
}

std::expected<std::vector<Waypoint>, RouteFailure> route_from_point(
    const Navigation& nav, glm::vec3 start, glm::vec3 destination, const std::vector<HallwayGraph>& hallways,
    std::optional<NavNode> hint, float clearance, std::uint8_t size_class, const RandomSource& random,
    const RouteIndex* index) {
    const auto areal = areal_index_at(nav, destination.x, destination.y);
    if (!areal || !areal_is_open(nav, *areal)) return std::unexpected(RouteFailure{0});
    const auto from = locate_nav_node(nav, start.x, start.y, hallways, hint);
    if (!from) return std::unexpected(from.error());
    std::optional<NavNode> goal;
    // Being inside the areal is not enough: the goal node comes from a triangle that holds the
    // point, and if none does, the result is failure 3.
    for (const std::uint32_t t : nav.areal_triangles[*areal])
        if (triangle_contains(nav.triangles[t], destination.x, destination.y)) {
            goal = NavNode{Ground{nav.triangle_node[t]}};
            break;
        }
    if (!goal) return std::unexpected(RouteFailure{3});
    const auto route = find_route(nav, *from, *goal, hallways, size_class, random, index);
    if (!route) return std::unexpected(RouteFailure{3});
    return route_waypoints(nav, *route, start, ground_waypoint(destination), hallways, clearance);
}

// --- Destinations ------------------------------------------------------------------------------

namespace {

// The nearest triangle need not hold the point; the fallback serves only when there is no triangle
// at all.
float height_at(const Navigation& nav, glm::vec2 p, float fallback) {
    const auto t = nearest_nav_triangle(nav, p.x, p.y);
    return t ? triangle_height(nav.triangles[*t], p.x, p.y) : fallback;
}

// Each edge from the last corner round to the first; an edge crossed flips the answer, in any
// order. Most edges lie wholly above or below the point, which one comparison a corner tells.
bool outline_holds(const Outline& v, glm::vec2 p) {
    if (v.empty()) return false;
    bool inside = false;
    glm::vec2 a = v.back();
    bool a_above = a.y > p.y;
    for (const glm::vec2 b : v) {
        const bool b_above = b.y > p.y;
        // The corners lie on different sides of the row here, so b.y - a.y cannot be zero. For the
        // edge from (4,0) to (4,2) and the point (1,1), the crossing is at x = 4, right of the
        // point, so the answer flips.
        if (a_above != b_above && a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) > p.x) inside = !inside;
        a = b;
        a_above = b_above;
    }
    return inside;
}

}  // namespace

// Tries random points in a square around the position until one lies in an open areal. The wide
// search makes one try at each radius, doubling from 60, for at most 50 tries; the other makes up
// to 50 tries at each radius from 30 to 498. Each try takes two draws, x before y.
std::optional<glm::vec3> random_destination(const Navigation& nav, glm::vec3 position, bool wide,
                                            const RandomSource& random) {
    auto attempt = [&](float radius) -> std::optional<glm::vec2> {
        const float r1 = random();
        const float r2 = random();
        const glm::vec2 p{position.x + 2 * radius * (r1 - 0.5f), position.y + 2 * radius * (r2 - 0.5f)};
        return areal_open_at(nav, p.x, p.y) ? std::optional{p} : std::nullopt;
    };
    std::optional<glm::vec2> found;
    if (wide) {
        float radius = 30;
        for (int i = 0; i < 50 && !found; ++i) {
            radius *= 2;
            found = attempt(radius);
        }
    } else {
        for (int radius = 30; radius <= 498 && !found; radius += 3)
            for (int i = 0; i < 50 && !found; ++i) found = attempt(static_cast<float>(radius));
    }
    if (!found) return std::nullopt;
    return glm::vec3{*found, height_at(nav, *found, position.z)};
}

std::vector<OutlineRows> outline_rows(const Navigation& nav) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<OutlineRows> out;
    out.reserve(nav.outlines.size());
    for (const Outline& o : nav.outlines) {
        // Starting from infinity down to minus infinity leaves an empty outline with a band that
        // contains no row, so it is passed over.
        OutlineRows& rows = out.emplace_back(OutlineRows{inf, -inf});
        for (const glm::vec2 v : o) {
            // A minimum or maximum could lose a NaN, and the band would then claim too much. Such
            // an outline gets the widest band instead and is always tested in full.
            if (std::isnan(v.y)) {
                rows = {-inf, inf};
                break;
            }
            rows.low = std::min(rows.low, v.y);
            rows.high = std::max(rows.high, v.y);
        }
    }
    return out;
}

std::optional<glm::vec3> nearest_point_outside(const Navigation& nav, glm::vec3 position) {
    return nearest_point_outside(nav, position, std::span<const OutlineRows>());
}

std::optional<glm::vec3> nearest_point_outside(const Navigation& nav, glm::vec3 position,
                                               std::span<const OutlineRows> rows) {
    const glm::vec2 p{position};
    // outline_holds counts the edges that cross the point's row: none does when every point of
    // the outline lies above that row, or every point at or below it.
    const bool banded = rows.size() == nav.outlines.size();
    for (std::size_t k = 0; k < nav.outlines.size(); ++k) {
        const Outline& o = nav.outlines[k];
        // The upper end is excluded to match the strict comparison in outline_holds: with corners
        // from 2 to 5, a point at 5 has no corner above it and cannot be inside, while a point at
        // 2 still has to be tested.
        if (banded && (p.y < rows[k].low || p.y >= rows[k].high)) continue;
        if (o.empty() || !outline_holds(o, p)) continue;
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < o.size(); ++i)
            if (glm::length(o[i] - p) < glm::length(o[nearest] - p)) nearest = i;
        const glm::vec2 v = o[nearest], vp = o[(nearest + o.size() - 1) % o.size()], vn = o[(nearest + 1) % o.size()];
        auto normal = [](glm::vec2 e) { return unit_or_zero(glm::vec2{e.y, -e.x}); };
        // The two edges at the nearest corner each push 5 outward, for an outline in
        // counterclockwise order. At (4,0) in a square with neighbours (0,0) and (4,4), the
        // normals are (0,-1) and (1,0), which gives (9,-5).
        const glm::vec2 out = v + 5.0f * (normal(v - vp) + normal(vn - v));
        return glm::vec3{out, height_at(nav, out, position.z)};
    }
    return std::nullopt;
}

std::optional<glm::vec3> random_point_near(std::uint32_t& seed, glm::vec3 position, glm::vec2 lo, glm::vec2 hi,
                                           float radius, const std::function<bool(float, float)>& allowed) {
    const std::uint32_t s1 = xorshift32(seed);
    const std::uint32_t s2 = xorshift32(s1);
    // The seed moves on by two steps before any test, so a refused point still uses up its numbers
    // and the next call tries another.
    seed = s2;
    const float u1 = xorshift_value(s1);
    const float u2 = xorshift_value(s2);
    const float x = position.x + radius * (2 * u1 - 1);
    const float y = position.y + radius * (2 * u2 - 1);
    // The point must lie more than 100 inside the bounds on each side. Written negated, the test
    // also refuses NaN, and `allowed` is asked only about points that pass.
    if (!(x > lo.x + 100 && x < hi.x - 100 && y > lo.y + 100 && y < hi.y - 100)) return std::nullopt;
    if (!allowed(x, y)) return std::nullopt;
    return glm::vec3{x, y, position.z};
}

// --- Portal edges ------------------------------------------------------------------------------

std::vector<PortalEdge> areal_portal_edges(const formats::Areal& areal, std::size_t first, std::size_t end,
                                           std::uint32_t wanted) {
    std::vector<PortalEdge> out;
    const std::size_t count = areal.vertices.size();
    // Link i belongs to the edge from corner i to the next, and the last edge wraps round to
    // corner 0. The range is cut to both lists, so an `end` that is too large does no harm; a
    // negative link leads to no areal.
    for (std::size_t i = first; i < end && i < count && i < areal.links.size(); ++i)
        if (areal.links[i].first >= 0 && static_cast<std::uint32_t>(areal.links[i].first) == wanted)
            out.push_back({areal.vertices[i], areal.vertices[(i + 1) % count], 3.0f});
    return out;
}

std::vector<PortalEdge> triangle_portal_edges(const Navigation& nav, const std::vector<std::uint32_t>& triangles,
                                              std::size_t next_node) {
    std::vector<PortalEdge> out;
    for (const std::uint32_t t : triangles) {
        if (t >= nav.triangles.size()) continue;
        const auto& tri = nav.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const auto& across = tri.neighbours[k];
            if (!across || *across >= nav.triangle_node.size() || nav.triangle_node[*across] != next_node) continue;
            const glm::vec3 p0 = tri.corners[k], p1 = tri.corners[(k + 1) % 3];
            // The weight here is a fifth of the edge's flat length, not a fixed 3: an edge 10 long
            // keeps crossing points 2 from its ends, and on short edges the two points still do
            // not pass each other.
            out.push_back({p0, p1, 0.2f * glm::length(glm::vec2(p1) - glm::vec2(p0))});
        }
    }
    return out;
}

}  // namespace halvore::sim
