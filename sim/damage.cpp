/*
 * Damage to a part's mesh nodes happens in two halves: hits take life from single nodes, and a
 * later life step turns the losses into stages, knocked-off nodes and collapsing children.
 * damage_node, split_over_lives and spread_over_nodes all end in drain_node, which changes life,
 * the destroyed flag and the marks but leaves stages and children to apply_node_damage. That step
 * walks the parent tree and returns what changed, while level_node_lives can revive nodes. The
 * settled flag joins the halves: a drain clears it, the step sets it once a repeat would change
 * nothing, and summed_life caches its sums only while it holds.
 */
#include "sim/damage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace halvore::sim {

// The length of parents decides the node count; hit_points and vital may be shorter or longer
// without harm.
Life new_life(const std::vector<float>& hit_points, std::vector<std::optional<std::uint64_t>> parents,
              const std::vector<std::uint8_t>& vital, float a, float b) {
    Life life;
    life.nodes.resize(parents.size());
    life.vital.resize(vital.size());
    for (std::size_t i = 0; i < vital.size(); ++i) life.vital[i] = vital[i] != 0;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        NodeLife& n = life.nodes[i];
        n.life = n.max = n.checked = (i < hit_points.size() ? hit_points[i] : 0.0f) * a * b;
        // The whole byte becomes the starting status, so bits beyond the vital one act as status
        // flags too.
        n.status = i < vital.size() ? vital[i] : 0u;
        n.stages = 1;
    }
    // Moved last because the loops above still need its size.
    life.parents = std::move(parents);
    return life;
}

Life set_node_stages(Life life, const std::vector<std::uint8_t>& stages, const std::vector<std::uint8_t>& fixed) {
    for (std::size_t j = 0; j < life.nodes.size(); ++j) {
        NodeLife& n = life.nodes[j];
        n.stages = j < stages.size() && stages[j] != 0 ? stages[j] : std::uint8_t{1};
        // Only the exact value 1 sets the bit, and a bit already set is never cleared here.
        if (j < fixed.size() && fixed[j] == 1) n.status |= kNodeFixed;
    }
    return life;
}

}  // namespace halvore::sim

namespace halvore::sim {
namespace {

constexpr std::uint32_t kKnockBlock = 0x1ce;  // fixed, held, flying, dropped, fallen
constexpr std::uint32_t kLoose = kNodeFlying | kNodeDropped | kNodeFallen;
constexpr float kTiniest = std::numeric_limits<float>::denorm_min();

// The parent of node j when it is a node of the list; roots have none. A parent outside the list
// or the node itself is "broken": such nodes hang on nothing the walk reaches.
enum class Link { Root, Parent, Broken };

// Writes parent only when it returns Link::Parent. Since j is taken by value, a caller may pass
// the same variable for both and so climb one level.
Link link_of(const Life& life, std::size_t j, std::size_t& parent) {
    if (j >= life.parents.size() || !life.parents[j]) return Link::Root;
    const std::uint64_t p = *life.parents[j];
    if (p >= life.nodes.size() || p == j) return Link::Broken;
    parent = static_cast<std::size_t>(p);
    return Link::Parent;
}

// The depth-first order of the nodes reachable from a root, each before its children, roots and
// children ascending. Child lists are threaded through two index arrays, so the walk needs no
// stack; every reached node hangs on a reached parent, so a cycle is never entered.
class VisitOrder {
public:
    explicit VisitOrder(const Life& life) : n_(life.nodes.size()) {
        std::uint32_t* store = small_.data();
        // Four index arrays share one block, so up to 64 nodes (4 x 64 = 256) fit in the object
        // itself and larger lists go to the heap. The pointers may refer to small_ inside this
        // very object, so a member-wise copy would still point into the original.
        if (4 * n_ > small_.size()) {
            large_.resize(4 * n_);
            store = large_.data();
        }
        first_child_ = store;
        next_sibling_ = store + n_;
        order_ = store + 2 * n_;
        reached_ = store + 3 * n_;
        for (std::size_t j = 0; j < n_; ++j) first_child_[j] = next_sibling_[j] = kNone, reached_[j] = 0;
        // Each node is put at the front of its parent's list, so going backwards leaves the lists
        // ascending: with children 2 and 5, 5 goes in first and 2 then lands ahead of it.
        for (std::size_t j = n_; j-- > 0;) {
            std::size_t p = 0;
            if (link_of(life, j, p) != Link::Parent) continue;
            next_sibling_[j] = first_child_[p];
            first_child_[p] = static_cast<std::uint32_t>(j);
        }
        for (std::size_t root = 0; root < n_; ++root) {
            std::size_t p = 0;
            if (link_of(life, root, p) != Link::Root) continue;
            std::size_t at = root;
            // Goes down to the first child while there is one, otherwise climbs until an ancestor
            // has a next sibling. With 1 and 2 under 0, and 3 under 1, the order is 0, 1, 3, 2.
            for (;;) {
                order_[count_++] = static_cast<std::uint32_t>(at);
                reached_[at] = 1;
                if (first_child_[at] != kNone) {
                    at = first_child_[at];
                    continue;
                }
                while (at != root && next_sibling_[at] == kNone) link_of(life, at, at);
                // The climb stops at the root without looking at its sibling link; the outer loop
                // moves on to the next root.
                if (at == root) break;
                at = next_sibling_[at];
            }
        }
    }
    std::size_t size() const { return count_; }
    std::size_t operator[](std::size_t i) const { return order_[i]; }
    bool reached(std::size_t j) const { return reached_[j] != 0; }
    // Children of j, ascending.
    template <class F>
    void children(std::size_t j, F&& f) const {
        for (std::uint32_t c = first_child_[j]; c != kNone; c = next_sibling_[c]) f(static_cast<std::size_t>(c));
    }

private:
    // Marks the end of a child list; 0 cannot serve, being a valid node index.
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::size_t n_ = 0;
    std::size_t count_ = 0;
    std::array<std::uint32_t, 256> small_{};
    std::vector<std::uint32_t> large_;
    std::uint32_t* first_child_ = nullptr;
    std::uint32_t* next_sibling_ = nullptr;
    std::uint32_t* order_ = nullptr;
    std::uint32_t* reached_ = nullptr;
};

// Stages rise as life falls, rounded so that a node keeps a stage until its share of life is used
// up. With max 100 and 4 stages, life 100 gives 4 - 4 = 0, life 30 gives 4 - ceil(1.2) = 2, and
// life 0 gives 4, the last stage. A one-stage node therefore stays at 0 until its life is gone.
std::uint8_t stage_for(const NodeLife& n, float life) {
    if (!(n.max > 0)) return 0;
    const float stages = static_cast<float>(n.stages);
    const float s = stages - std::ceil(life * stages / n.max);
    if (!(s > 0)) return 0;  // NaN too
    // The cap keeps the cast in range even if life were negative, where s would exceed the stage
    // count.
    return static_cast<std::uint8_t>(std::min(s, stages));
}

void remove_flights(Life& life, std::uint64_t node) {
    std::erase_if(life.flights, [&](const auto& f) { return f.first == node; });
}

// Rebuilds both marks from the nodes, which is how a revived node can lift them; drain_node only
// ever sets marked.
void recompute_marks(Life& life) {
    life.marked = life.dead = false;
    if (life.nodes.empty()) return;
    // Node 0 counts whether or not it has the vital bit, as in drain_node.
    bool marked = life.nodes[0].destroyed;
    for (std::size_t j = 1; j < life.nodes.size() && !marked; ++j)
        marked = life.nodes[j].destroyed && (life.nodes[j].status & kNodeVital) != 0;
    life.marked = marked;
    life.dead = marked && !life.building;
}

}  // namespace

LifeSums summed_life(const Life& life) {
    LifeSums sums{true, 0.0f, 0.0f};
    for (const NodeLife& n : life.nodes) {
        sums.life += n.life;
        sums.max += n.max;
    }
    // The cache is written only for a settled life, since on an unsettled one nothing would tell
    // later readers that the sums had gone stale.
    if (life.settled) life.sums = sums;
    return sums;
}

bool drain_node(Life& life, std::uint64_t node, float amount) {
    if (node >= life.nodes.size()) return false;
    NodeLife& n = life.nodes[node];
    // Written as a negated comparison so that a NaN amount is refused as well. Returning before
    // settled is cleared means a hit without effect does not wake the life.
    if (n.destroyed || !(amount > 0)) return false;
    life.settled = false;
    n.life = std::max(n.life - amount, 0.0f);
    if (n.life > 0) return false;
    n.life = 0;
    n.destroyed = true;
    n.status |= kNodeDestroyed;
    if (node == 0 || (n.status & kNodeVital) != 0) {
        life.marked = true;
        life.dead = !life.building;
    }
    return true;
}

bool drain_node_fully(Life& life, std::uint64_t node) {
    if (node >= life.nodes.size()) return false;
    const float l = life.nodes[node].life;
    // A node can have no life and yet not be destroyed, for instance with a maximum of 0. Draining
    // 0 would be refused, so the smallest positive float stands in and still destroys it.
    return drain_node(life, node, l > kTiniest ? l : kTiniest);
}

bool damage_node(Life& life, std::uint64_t node, float amount) {
    if (life.armour) {
        const auto [a, b] = *life.armour;
        // The minimum below means armour can weaken a hit but never strengthen it. With a = 0.5
        // and b = 0.01, a hit of 20 becomes 10 + 4 = 14, while a hit of 100 would become 150 and
        // so stays 100.
        const float reduced = a * amount + b * amount * amount;
        if (!std::isnan(reduced)) amount = std::min(amount, reduced);
    }
    if (node >= life.nodes.size() || !(amount > 0)) return false;
    return drain_node(life, node, amount);
}

namespace {

// Whether the life step would change nothing: no flights, no destroyed or loose node, and every
// node already staged for a life that has not moved since the last step.
bool at_rest(const Life& life) {
    if (!life.flights.empty()) return false;
    for (const NodeLife& n : life.nodes)
        if (n.destroyed || (n.status & kLoose) != 0 || n.life != n.checked || n.lost != 0 ||
            stage_for(n, n.life) != n.stage)
            return false;
    return true;
}

// Comparing bits lets a NaN equal itself; with a plain comparison a life holding one could never
// settle.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same_nodes(const std::vector<NodeLife>& a, const std::vector<NodeLife>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t j = 0; j < a.size(); ++j) {
        const NodeLife &x = a[j], &y = b[j];
        if (!same_bits(x.life, y.life) || !same_bits(x.max, y.max) || x.destroyed != y.destroyed ||
            x.stages != y.stages || x.stage != y.stage || x.status != y.status || !same_bits(x.checked, y.checked) ||
            !same_bits(x.lost, y.lost))
            return false;
    }
    return true;
}

void step_life(Life& life, double now_ms, std::vector<std::pair<NodeReport, std::uint64_t>>& reports);

}  // namespace

std::vector<std::pair<NodeReport, std::uint64_t>> apply_node_damage(Life& life, double now_ms) {
    std::vector<std::pair<NodeReport, std::uint64_t>> reports;
    if (!life.settled) life.sums.held = false;
    if (at_rest(life)) {
        life.settled = true;
        return reports;
    }
    // A step without flights that changes and reports nothing maps the life to itself, and will
    // again whatever the time: the life is settled until something touches it.
    if (!life.flights.empty()) {
        step_life(life, now_ms, reports);
        // While a flight is pending, time alone can change the outcome, so the life stays
        // unsettled even if nothing moved. Once the last flight has landed, a later step decides.
        life.settled = false;
        return reports;
    }
    const std::vector<NodeLife> before = life.nodes;
    step_life(life, now_ms, reports);
    life.settled = reports.empty() && life.flights.empty() && same_nodes(before, life.nodes);
    return reports;
}

namespace {

// The order of the phases matters. Landings come first so that a node landing now is staged in
// this same step. Knocking off comes before the walk so that a destroyed node is already flying
// when reached, which holds its stage back. A node knocked off at 1000 ms is reported then, and
// its stage changes in the first step at or after 4000 ms.
void step_life(Life& life, double now_ms, std::vector<std::pair<NodeReport, std::uint64_t>>& reports) {
    // Landing.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < life.flights.size(); ++i) {
        const auto f = life.flights[i];
        if (f.second <= now_ms) {
            if (f.first < life.nodes.size()) {
                std::uint32_t& s = life.nodes[f.first].status;
                s = (s & ~(kNodeFlying | kNodeFallen)) | kNodeFallen;
            }
        } else {
            // Flights still running are moved down in place, keeping their order; the resize then
            // drops the rest.
            life.flights[kept++] = f;
        }
    }
    life.flights.resize(kept);
    // The order stays valid for the whole step, because only node contents change below, never the
    // parents or the node count.
    const VisitOrder order(life);
    // Knocking off.
    if (!life.building) {
        for (std::size_t j = 0; j < life.nodes.size(); ++j) {
            NodeLife& n = life.nodes[j];
            std::size_t p = 0;
            // Roots have nothing to be knocked off from. The loose bits in the mask also keep a
            // node from flying twice, or from flying after it fell with its parent.
            if (!n.destroyed || (n.status & kKnockBlock) != 0 || link_of(life, j, p) != Link::Parent ||
                !order.reached(j))
                continue;
            n.status |= kNodeFlying;
            life.flights.emplace_back(j, now_ms + 3000);
            reports.emplace_back(NodeReport::KnockedOff, j);
        }
    }
    // Parents come before children, so a child drained here is already destroyed when its own turn
    // comes and drains its children in turn: a whole branch collapses in one step.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t j = order[i];
        NodeLife& n = life.nodes[j];
        // A node that is loose but not destroyed has been revived. Its flight must go too, or the
        // timer would later mark a standing node as fallen.
        if (!n.destroyed && (n.status & kLoose) != 0) {
            n.status &= ~kLoose;
            remove_flights(life, j);
        }
        bool rose = false;
        if ((n.status & (kNodeFlying | kNodeDropped)) == 0) {
            // Must be taken before checked is overwritten; it is negative when the node gained
            // life.
            n.lost = n.checked - n.life;
            n.checked = n.life;
            const std::uint8_t stage = stage_for(n, n.life);
            if (stage != n.stage) {
                const std::uint8_t old = n.stage;
                n.stage = stage;
                if (stage > old) {
                    rose = true;
                    reports.emplace_back(NodeReport::Staged, j);
                    // The hidden bit is tested so that Hidden is reported once, and a fixed node
                    // reaches its last stage without being hidden.
                    if (stage == n.stages && (n.status & (kNodeHidden | kNodeFixed)) == 0) {
                        n.status |= kNodeHidden;
                        reports.emplace_back(NodeReport::Hidden, j);
                    }
                } else {
                    reports.emplace_back(NodeReport::Restored, j);
                    if (old == n.stages) n.status &= ~kNodeHidden;
                }
            }
        }
        // Any rise in stage is enough, so a parent that is merely damaged into its next stage
        // loses all its children at once.
        if (n.destroyed || rose) {
            const bool loose_parent = (n.status & (kNodeFlying | kNodeDropped)) != 0;
            order.children(j, [&](std::size_t c) {
                drain_node_fully(life, c);
                std::uint32_t& s = life.nodes[c].status;
                // A child flying by itself keeps its own timer. Others follow the parent: dropped
                // while it is in the air, and changed to fallen in the step where it lands, which
                // also lets their stages move again.
                if ((s & kNodeFlying) == 0) s = (s & ~kLoose) | (loose_parent ? kNodeDropped : kNodeFallen);
            });
        }
    }
}

}  // namespace

float life_total(const Life& life) {
    float s = 0;
    for (const NodeLife& n : life.nodes) s += n.life;
    return s;
}

float life_max_total(const Life& life) {
    float s = 0;
    for (const NodeLife& n : life.nodes) s += n.max;
    return s;
}

// The result has one list per entry of lives, empty for null ones, so indices match the input.
// Lives of 30 and 10 with an amount of 20 give a fraction of 0.5, taking 15 and 5.
std::vector<std::vector<std::uint64_t>> split_over_lives(std::span<Life* const> lives, float amount) {
    std::vector<std::vector<std::uint64_t>> destroyed(lives.size());
    float total = 0;
    for (const Life* l : lives)
        if (l) total += life_total(*l);
    if (!(amount > 0) || !(total > 0)) return destroyed;
    const float f = std::min(amount / total, 1.0f);
    for (std::size_t i = 0; i < lives.size(); ++i) {
        if (!lives[i]) continue;
        Life& life = *lives[i];
        for (std::size_t j = 0; j < life.nodes.size(); ++j) {
            const NodeLife& n = life.nodes[j];
            if (n.destroyed || !(f * n.life > 0)) continue;
            // At a fraction of 1 the damage covers all the life there is, so each node that still
            // has life is destroyed.
            const bool gone = f == 1.0f ? drain_node_fully(life, j) : drain_node(life, j, f * n.life);
            if (gone) destroyed[i].push_back(j);
        }
    }
    return destroyed;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> spread_over_nodes(
    std::span<Life* const> lives, std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs, float amount) {
    auto node_at = [&](const std::pair<std::uint64_t, std::uint64_t>& p) -> NodeLife* {
        if (p.first >= lives.size() || !lives[p.first] || p.second >= lives[p.first]->nodes.size()) return nullptr;
        return &lives[p.first]->nodes[p.second];
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> destroyed;
    float total = 0;
    for (const auto& p : pairs)
        if (const NodeLife* n = node_at(p)) total += n->life;
    // Damage beyond the listed life is discarded. With lives 10 and 5 and an amount of 8, the last
    // node loses 5 and is destroyed, and the first loses 3.
    float left = std::min(amount, total);
    for (std::size_t k = pairs.size(); k-- > 0 && left > 0;) {
        const NodeLife* n = node_at(pairs[k]);
        if (!n || !(n->life > 0)) continue;
        // Fixed before the drain because n points at the live node, whose life the drain changes,
        // and left must fall by what was really taken.
        const float take = std::min(n->life, left);
        if (drain_node(*lives[pairs[k].first], pairs[k].second, take)) destroyed.push_back(pairs[k]);
        left -= take;
    }
    return destroyed;
}

// The amount is a fraction of the total maximum, not life points, and a negative one counts as 0.
// Nodes at 100 of 100 and 0 of 100 with an amount of 0.1 both end at 60, so a healthy node can
// lose life. Returns the new fraction, or 0 without changes when there is no maximum to share.
float level_node_lives(std::span<Life* const> lives, float amount) {
    float sum = 0, total = 0;
    for (const Life* l : lives) {
        if (!l) continue;
        sum += life_total(*l);
        total += life_max_total(*l);
    }
    if (!(total > 0)) return 0;
    const float x = std::min(std::max(amount, 0.0f) + sum / total, 1.0f);
    const float fraction = x > 0 ? std::min(x, 1.0f) : 0.0f;
    for (Life* l : lives) {
        if (!l) continue;
        stir_life(*l);
        for (NodeLife& n : l->nodes) {
            n.life = fraction * n.max;
            if (!(n.life > 0)) continue;
            n.destroyed = false;
            // Clears destroyed, hidden, flying, dropped and fallen together, and leaves the vital,
            // fixed and held bits alone.
            n.status &= ~0x1f0u;
            const float stages = static_cast<float>(n.stages);
            // The same rule as stage_for, with the fraction in place of life / max. checked is
            // left alone, so the next life step still records the change in lost.
            const float s = stages - std::ceil(fraction * stages);
            n.stage = !(n.max > 0) || !(s > 0) ? 0 : static_cast<std::uint8_t>(std::min(s, stages));
        }
        // Must follow the node loop, since it reads the destroyed flags just updated; nodes that
        // stayed destroyed keep their flights.
        std::erase_if(l->flights, [&](const auto& f) { return f.first >= l->nodes.size() || !l->nodes[f.first].destroyed; });
        recompute_marks(*l);
    }
    return x;
}

}  // namespace halvore::sim
