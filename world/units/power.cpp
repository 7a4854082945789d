/*
 * Works out what a unit weighs, how much its engines can carry and how its batteries feed its
 * devices. build_heft spreads the masses over part nodes; the sums over that heft then leave out
 * or add back nodes that the lives mark as hidden, and engine_output turns the load into walker
 * speed limits. new_power collects batteries and consumers, and power_tick shares each step's
 * supply among them. The classes it records in asks and levels are read afterwards by heft_totals
 * and powered_share. Sums over a target's settled lives are kept in the heft's memo.
 */
#include "world/units/power.hpp"

#include <algorithm>
#include <cmath>

#include "platform/text.hpp"
#include "sim/ops.hpp"
#include "sim/power.hpp"
#include "world/units/designs.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {
namespace {

// Of a life's nodes; a node past them reads as intact.
float ratio_in(std::span<const sim::NodeLife> nodes, std::uint64_t node) {
    if (node >= nodes.size()) return 1;
    const sim::NodeLife& n = nodes[node];
    // A life of 30 out of 40 gives 0.75. Without a maximum there is nothing to divide by, so the
    // destroyed flag decides between 0 and 1.
    if (n.max > 0) return std::clamp(n.life / n.max, 0.0f, 1.0f);
    return n.destroyed ? 0.0f : 1.0f;
}

bool hidden_among(std::span<const sim::NodeLife> nodes, std::uint64_t node) {
    return node < nodes.size() && (nodes[node].status & sim::kNodeHidden);
}

float ratio_of(const sim::Life* life, std::uint64_t node) { return life ? ratio_in(life->nodes, node) : 1.0f; }

bool hidden_in(const sim::Life* life, std::uint64_t node) { return life && hidden_among(life->nodes, node); }

template <class Source>
float mass_of(const Heft& heft, const Source& source) {
    // Adds every node first and then takes the hidden ones off, while heft_sums adds only the
    // visible ones. Rounding can make the two differ in the last digits, so they should not be
    // compared for equality.
    float mass = heft.devices;
    for (const HeftNode& n : heft.nodes) mass += heft_term(heft, n);
    for (const HeftNode& n : heft.nodes)
        if (hidden_in(part_life(source, n.part), n.node)) mass -= heft_term(heft, n);
    return mass;
}

// Keeps the order of the components, which build_heft needs when it uses a machine owner's part
// number as an index into the definition. A negative child count becomes 0, as the cast to
// unsigned would otherwise make it huge.
std::vector<DesignComponent> definition_design(const formats::UnitDefinition& definition) {
    std::vector<DesignComponent> design;
    design.reserve(definition.components.size());
    for (const formats::UnitComponent& c : definition.components)
        design.push_back({c.name, c.object, c.second_name, c.value_a, c.parent_node, static_cast<std::int32_t>(c.class_),
                          static_cast<std::uint32_t>(std::max(c.children, 0))});
    return design;
}

// Where a component placed on node `t` of part `u` is weighed: a component on a part's node 0
// sits where that part hangs. The walk ends after as many steps as there are parts.
std::optional<std::pair<std::uint64_t, std::int64_t>> placement(const std::vector<RobotPart>& parts,
                                                                std::uint64_t root, std::uint64_t u, std::int64_t t) {
    // If part 2 hangs from node 4 of root part 0, then part 2 node 0 becomes part 0 node 4. A
    // chain of parts hanging at node 0 is followed upwards, and the step limit ends a chain that
    // runs in a circle.
    for (std::size_t steps = 0; t == 0 && u != root; ++steps) {
        if (u >= parts.size() || steps > parts.size() || parts[u].host < 0) return std::nullopt;
        t = parts[u].node;
        u = static_cast<std::uint64_t>(parts[u].host);
    }
    if (u >= parts.size() || t < 0) return std::nullopt;
    return std::pair{u, t};
}

// A negative node means the component has no place of its own; ratio_at then reads it as fully
// intact.
std::optional<sim::NodeRef> node_of(const UnitComponent& e) {
    if (e.component.node < 0) return std::nullopt;
    return sim::NodeRef{e.part, static_cast<std::uint64_t>(e.component.node)};
}

float ratio_at(std::span<const std::optional<sim::Life>> lives, const std::optional<sim::NodeRef>& node) {
    return node ? node_life_ratio(lives, node->first, node->second) : 1.0f;
}

// Indexed by component type. The values are consumer classes, which later index the asks and
// levels, so they must stay within 0 to 5.
constexpr std::array<std::uint8_t, 32> kDeviceClasses{0, 4, 4, 0, 2, 3, 0, 0, 2, 5, 5, 0, 0, 0, 1, 0,
                                                      3, 2, 0, 1, 3, 5, 4, 0, 4, 0, 3, 5, 0, 0, 4, 0};

}  // namespace

// ---- Heft

const sim::Life* part_life(std::span<const std::optional<sim::Life>> lives, std::uint64_t part) {
    // Null stands both for a part past the list and for one without a life. The ratio helpers read
    // that as intact and the hidden helpers as visible.
    return part < lives.size() && lives[part] ? &*lives[part] : nullptr;
}
const sim::Life* part_life(const sim::Target& target, std::uint64_t part) {
    return part < target.parts.size() && target.parts[part].life ? &*target.parts[part].life : nullptr;
}

// With weight 10, area 4, 0.5 per area and 3 of devices, the node weighs 15.
float heft_term(const Heft& heft, const HeftNode& n) { return n.weight + n.area * heft.per_area + n.devices; }

float node_life_ratio(std::span<const std::optional<sim::Life>> lives, std::uint64_t part, std::uint64_t node) {
    return ratio_of(part_life(lives, part), node);
}
float node_life_ratio(const sim::Target& target, std::uint64_t part, std::uint64_t node) {
    return ratio_of(part_life(target, part), node);
}
bool node_hidden(std::span<const std::optional<sim::Life>> lives, std::uint64_t part, std::uint64_t node) {
    return hidden_in(part_life(lives, part), node);
}
bool node_hidden(const sim::Target& target, std::uint64_t part, std::uint64_t node) {
    return hidden_in(part_life(target, part), node);
}

namespace {

// A node's part life, looked up again only when the part changes: a heft lists its nodes part by
// part. The part past every list has no life, as part_life says of it, and no nodes.
template <class Source>
class PartLives {
public:
    explicit PartLives(const Source* source) : source_(source) {}
    std::span<const sim::NodeLife> of(std::uint64_t part) {
        if (part != part_) {
            // The span is kept until another part is asked for, so the source's node lists must
            // not grow or move during a walk.
            part_ = part;
            const sim::Life* life = part_life(*source_, part);
            nodes_ = life ? std::span<const sim::NodeLife>(life->nodes) : std::span<const sim::NodeLife>();
        }
        return nodes_;
    }

private:
    const Source* source_;
    std::uint64_t part_ = ~std::uint64_t{0};
    std::span<const sim::NodeLife> nodes_;
};

}  // namespace

namespace {

// The mass of the nodes not hidden, with kShares their area and volume: only a powered heft
// reads those.
template <bool kShares>
std::array<float, 3> heft_sums(const Heft& heft, const sim::Target* target) {
    float mass = heft.devices, area = 0, volume = 0;
    // The mass is added in the same order with and without the shares, so both forms give the same
    // result to the last digit.
    const auto add = [&](const HeftNode& n) {
        mass += heft_term(heft, n);
        if constexpr (kShares) {
            area += n.area;
            volume += n.volume;
        }
    };
    if (target) {
        PartLives<sim::Target> lives(target);
        for (const HeftNode& n : heft.nodes)
            if (!hidden_among(lives.of(n.part), n.node)) add(n);
    } else {
        for (const HeftNode& n : heft.nodes) add(n);
    }
    return {mass, area, volume};
}

// heft_sums of a target's lives, kept while they stay settled; the mass is summed as without the
// shares.
std::array<float, 3> kept_heft_sums(const Heft& heft, const sim::Target& target) {
    const std::uint64_t key = sim::settled_lives_key(target);
    HeftMemo& memo = heft.memo;
    // A key of 0 marks lives that are not settled: nothing is then read from the memo or stored in
    // it. The key is taken from the target alone, so a heft whose nodes change needs an empty
    // memo.
    if (key != 0 && memo.sums_key == key) return memo.sums;
    // The shares are summed even when the caller wants only the mass, so one memo entry serves
    // hefts with and without power.
    const std::array<float, 3> sums = heft_sums<true>(heft, &target);
    if (key != 0) {
        memo.sums_key = key;
        memo.sums = sums;
    }
    return sums;
}

}  // namespace

std::array<float, 3> heft_totals(const Heft& heft, const sim::Target* target, const Power* power, float factor) {
    // Without power the mass comes back uncut and the other two figures are 0.
    if (!power) return {target ? kept_heft_sums(heft, *target)[0] : heft_sums<false>(heft, nullptr)[0], 0.0f, 0.0f};
    const auto [mass, area, volume] = target ? kept_heft_sums(heft, *target) : heft_sums<true>(heft, nullptr);
    const auto& cuts = power->cuts;
    const auto& asks = power->asks;
    // Camouflage scales all three figures. With a mass of 100, factor 1, a first cut of 0.2 and a
    // camouflage cut of 0.25, the mass becomes 100 * 0.8 * 0.75 = 60. Each factor stops at 0, so a
    // cut above 1 cannot turn a figure negative.
    const float k = power->camouflaged ? std::max(1 - cuts[3], 0.0f) : 1.0f;
    return {mass * std::max(1 - factor * cuts[0], 0.0f) * k,
            k * (asks[5] + asks[0] + asks[2]) * area * std::max(1 - cuts[1] * factor, 0.0f),
            k * (asks[4] + asks[0] + asks[3]) * volume * std::max(1 - cuts[2] * factor, 0.0f)};
}

namespace {

struct NodeSums {
    float weight = 0, sum_a = 0, sum_b = 0, total = 0, roots = 0;
    // first_hidden equals the node count when no node is hidden, which makes the later loop over
    // hidden nodes do nothing.
    std::size_t count_a = 0, count_b = 0, first_hidden = 0;
};

// One walk gives the weight, with kGroups both groups' mean condition and with kLoaded the load's
// sums, each sum taken in the nodes' order. The sums stay in locals: stores to the caller's would
// make each node's reads be made again.
template <bool kLoaded, bool kGroups, class Source>
NodeSums node_sums(const Heft& heft, PartLives<Source>& lives) {
    const std::size_t count = heft.nodes.size();
    // The weight starts from the payload and not from heft.devices as in heft_sums, so the two
    // results are not interchangeable.
    float weight = heft.payload, sum_a = 0, sum_b = 0, total = 0, roots = 0;
    std::size_t count_a = 0, count_b = 0, first_hidden = count;
    for (std::size_t i = 0; i < count; ++i) {
        const HeftNode& n = heft.nodes[i];
        const std::span<const sim::NodeLife> nodes = lives.of(n.part);
        // The two flags are tested separately: a node in both groups counts in both means.
        if (kGroups && (n.flags & (kEngineGroupA | kEngineGroupB))) {
            const float r = ratio_in(nodes, n.node);
            if (n.flags & kEngineGroupA) {
                sum_a += r;
                ++count_a;
            }
            if (n.flags & kEngineGroupB) {
                sum_b += r;
                ++count_b;
            }
        }
        const bool hidden = hidden_among(nodes, n.node);
        const float term = heft_term(heft, n);
        if (!hidden) weight += term;
        if (!kLoaded) continue;
        // The total takes in hidden nodes as well; engine_load_from gives their mass back to the
        // margin afterwards.
        total += term;
        if (n.root) roots += n.weight;
        if (first_hidden == count && hidden) first_hidden = i;
    }
    return {weight, sum_a, sum_b, total, roots, count_a, count_b, first_hidden};
}

template <class Source>
EngineLoad engine_load_from(const Robot& robot, const Source& source) {
    const Heft& heft = robot.heft;
    const float p = heft.payload;
    EngineLoad load;
    // Only a heft with neither payload nor engines is unset. It still reports its weight, but
    // apply_engine_load then leaves the walker's limits as they are.
    load.set = !(p == 0 && heft.engines.empty());
    float power = 0;
    if (load.set) {
        // Engine nodes are looked up in the chassis part. Without a life there, the engines count
        // in full.
        const bool has_life = part_life(source, robot.chassis_part) != nullptr;
        for (const HeftEngine& e : heft.engines)
            power += has_life ? e.value * node_life_ratio(source, robot.chassis_part, e.node) : e.value;
    }
    // The hidden nodes are added to the margin after the walk, from the first of them on.
    PartLives<Source> lives(&source);
    // Picks the smallest walk that gives what is read below: the load sums matter only with a
    // payload, the group means only when the load is set.
    const NodeSums sums = p != 0  ? node_sums<true, true>(heft, lives)
                          : load.set ? node_sums<false, true>(heft, lives)
                                     : node_sums<false, false>(heft, lives);
    const std::size_t count = heft.nodes.size();
    const auto [weight, sum_a, sum_b, total, roots, count_a, count_b, first_hidden] = sums;
    load.weight = weight;
    if (!load.set) return load;
    // A group without nodes counts as whole. If one group averages 0.5 and the other is empty, the
    // engines give 0.75 of their power.
    const float m1 = count_a ? sum_a / static_cast<float>(count_a) : 1.0f;
    const float m2 = count_b ? sum_b / static_cast<float>(count_b) : 1.0f;
    float margin = 0;
    if (p != 0 && heft.nodes.empty()) {
        margin = std::max(p - heft.devices, 0.0f) / p;
    } else if (p != 0) {
        // Root weights stand on both sides and cancel out, so only what is added to the root uses
        // up the payload. With payload 100, roots 40, devices 10 and total 90, 40 is left; a
        // hidden node of 15 outside the root raises that to 55, a margin of 0.55. Holding at 0
        // comes before the hidden nodes are added, so these count in full even on an overloaded
        // unit.
        float m = std::max((roots + p) - (heft.devices + total), 0.0f);
        for (std::size_t i = first_hidden; i < count; ++i) {
            const HeftNode& n = heft.nodes[i];
            // A hidden root node gives back only its area and device share, as its own weight is
            // already cancelled by the root sum.
            if (hidden_among(lives.of(n.part), n.node)) m += heft_term(heft, n) - (n.root ? n.weight : 0.0f);
        }
        margin = m / p;
    }
    load.power = power * (m1 + m2) * 0.5f;
    load.margin = margin;
    return load;
}

}  // namespace

EngineLoad engine_load(const Robot& robot, const sim::Target& target) {
    const std::uint64_t key = sim::settled_lives_key(target);
    HeftMemo& memo = robot.heft.memo;
    // The chassis part is checked besides the key because the engine power was scaled by the life
    // of that part's nodes.
    if (key != 0 && memo.load_key == key && memo.load_chassis == robot.chassis_part)
        return {memo.load_set, memo.load_power, memo.load_margin, memo.load_weight};
    const EngineLoad load = engine_load_from(robot, target);
    if (key != 0) {
        memo.load_key = key;
        memo.load_chassis = robot.chassis_part;
        memo.load_set = load.set;
        memo.load_power = load.power;
        memo.load_margin = load.margin;
        memo.load_weight = load.weight;
    }
    return load;
}

// The limits are worked out anew from the controller, not from the previous limits, so repeated
// calls do not build up.
void apply_engine_load(Robot& robot, const EngineLoad& load) {
    if (load.set) robot.walker.limits = sim::machine_speeds(robot.walker.controller, load.power, load.margin, 1.0f);
}

// Lives given as a plain list have no settled key, so this form walks the nodes on each call; the
// target form can use the memo.
void engine_output(Robot& robot, std::span<const std::optional<sim::Life>> lives) {
    apply_engine_load(robot, engine_load_from(robot, lives));
}
void engine_output(Robot& robot, const sim::Target& target) { apply_engine_load(robot, engine_load(robot, target)); }

// Lists the part nodes first and then hands each device's mass to one of them. An empty heft comes
// back when the definition or its machine cannot be had, and engine_load_from treats that as
// unset.
Heft build_heft(Assembly& assembly, std::string_view unit, const std::vector<RobotPart>& parts, std::uint64_t root) {
    Heft heft;
    const auto definition = read_unit_definition(assembly, unit);
    if (!definition) return heft;
    DesignRater rater;
    const auto machine = design_machine(rater, assembly, definition_design(*definition));
    if (!machine) return heft;
    for (std::size_t e = 0; e < parts.size(); ++e) {
        const std::vector<NodeFigure> figures = part_node_figures(rater, assembly, parts[e].record, e == root);
        // Parts other than the root leave out node 0, since placement moves whatever sits there to
        // the node the part hangs from. A density of 2 and a volume of 3 give a node weight of 6.
        for (std::size_t k = e == root ? 0 : 1; k < figures.size(); ++k) {
            const NodeFigure& f = figures[k];
            heft.nodes.push_back({e, k, f.density * f.volume, f.area, f.volume, 0.0f, f.flags, e == root});
        }
    }
    std::vector<std::optional<std::uint64_t>> part_of(definition->components.size());
    for (std::size_t i = 0; i < part_of.size(); ++i) {
        // Matches a definition component to the first robot part with the same record name,
        // ignoring case. A component without a match stays empty and its devices get no node.
        const auto match = std::find_if(parts.begin(), parts.end(), [&](const RobotPart& p) {
            return platform::ascii_iequals(p.record, definition->components[i].object);
        });
        if (match != parts.end()) part_of[i] = static_cast<std::uint64_t>(match - parts.begin());
    }
    const std::size_t n = std::min(machine->components.size(), machine->owners.size());
    for (std::size_t j = 0; j < n; ++j) {
        const formats::Component& c = machine->components[j];
        const PartOwner& owner = machine->owners[j];
        std::optional<std::pair<std::uint64_t, std::int64_t>> at;
        if (owner.part < part_of.size() && part_of[owner.part])
            at = placement(parts, root, *part_of[owner.part], static_cast<std::int32_t>(owner.node));
        // Mass that finds no node goes to the heft's common devices sum, so it still counts but
        // can never be hidden with a node. The pointer stays valid because no nodes are added from
        // here on.
        HeftNode* node = nullptr;
        if (at) {
            const auto it = std::find_if(heft.nodes.begin(), heft.nodes.end(), [&](const HeftNode& h) {
                return h.part == at->first && h.node == static_cast<std::uint64_t>(at->second);
            });
            if (it != heft.nodes.end()) node = &*it;
        }
        (node ? node->devices : heft.devices) += c.mass;
        // A negative node is brought up to 0, as the engine's node is later used as an unsigned
        // index into the chassis part.
        if (c.type_id == 5)
            heft.engines.push_back(
                {c.values[0], static_cast<std::uint64_t>(std::max(static_cast<std::int32_t>(owner.node), 0))});
    }
    // If several components of type 27 exist, the last one sets the mass per area.
    for (const formats::Component& c : machine->components)
        if (c.type_id == 27) heft.per_area = c.values[0];
    heft.payload = machine->payload;
    return heft;
}

Heft heft_for_unit(Assembly& assembly, std::string_view unit) {
    std::vector<RobotPart> parts;
    for (const PartRow& row : assemble_parts(assembly, kBuildingKind, unit))
        parts.push_back({row.name, assembly_mesh(assembly, row.mesh), row.parent, row.node});
    // The first part without a host is the root; if there is none, part 0 is taken. Rows without a
    // mesh are kept, so the part numbers match the row numbers.
    const auto root = std::find_if(parts.begin(), parts.end(), [](const RobotPart& p) { return p.host == -1; });
    return build_heft(assembly, unit, parts, root == parts.end() ? 0 : static_cast<std::uint64_t>(root - parts.begin()));
}

// Gives the power and margin of an intact unit: engines in full and no hidden nodes. Without a
// payload the margin is 0, which also avoids dividing by it.
std::pair<float, float> heft_power(const Heft& heft) {
    float power = 0;
    for (const HeftEngine& e : heft.engines) power += e.value;
    const float p = heft.payload;
    if (p == 0) return {power, 0.0f};
    if (heft.nodes.empty()) return {power, std::max(p - heft.devices, 0.0f) / p};
    float total = 0, root = 0;
    for (const HeftNode& n : heft.nodes) {
        total += heft_term(heft, n);
        if (n.root) root += n.weight;
    }
    return {power, std::max((root + p) - (heft.devices + total), 0.0f) / p};
}

float heft_mass(const Heft& heft, std::span<const std::optional<sim::Life>> lives) { return mass_of(heft, lives); }
float heft_mass(const Heft& heft, const sim::Target& target) { return mass_of(heft, target); }

// ---- Power

std::uint8_t device_class(std::int32_t type_id) {
    if (type_id < 0 || type_id >= 32) return 0;
    return kDeviceClasses[static_cast<std::size_t>(type_id)];
}

std::optional<Power> new_power(Assembly& assembly, std::uint32_t kind, std::string_view unit) {
    // Asks for each type id from 0 to 31, the same range that device_class knows.
    std::vector<std::int32_t> ids(32);
    for (std::int32_t id = 0; id < 32; ++id) ids[static_cast<std::size_t>(id)] = id;
    const std::vector<UnitComponent> entries = unit_components(assembly, kind, unit, ids);
    Power power;
    for (const UnitComponent& e : entries) {
        const formats::Component& c = e.component;
        switch (c.type_id) {
        case 19: power.batteries.push_back({{c.values[0], c.power, 1.0f}, node_of(e)}); break;
        // Only the first repair unit and the first type 10 component are used, while batteries and
        // engines all count.
        case 15:
            if (!power.repair) power.repair = std::pair{RepairUnit{c.values[0], c.values[1], c.power}, node_of(e)};
            break;
        case 5: power.engines.push_back({c.power, node_of(e)}); break;
        case 10:
            if (!power.detection) {
                power.detection = Detection{c.power, c.values[4], node_of(e)};
                // These four cuts are what heft_totals applies: the first three to mass, area and
                // volume, the last while camouflaged.
                std::copy_n(c.values.begin(), 4, power.cuts.begin());
            }
            break;
        // These types add no consumer here even when they carry a power figure, and they must not
        // fall through to the general devices.
        case 2:
        case 9:
        case 21: break;
        default:
            if (c.power > 0 && c.index != 0) power.devices.push_back({c.power, device_class(c.type_id), node_of(e)});
            break;
        }
    }
    if (power.batteries.empty()) return std::nullopt;
    // All levels start full, so powered_share is not reduced by supply before the first tick.
    power.levels.fill(1.0f);
    return power;
}

// One step in five stages: add up the supply, list the demands, share the supply, hand each
// consumer its share, and drain the batteries by what was used. The shares come back by position,
// so demands must not be reordered between listing and reading. The nodes' condition is read
// before the repair stage changes the lives.
void power_tick(Power& power, float dt, std::span<std::optional<sim::Life>> lives, sim::Shield* shield,
                std::span<sim::Gun> guns, float throttle, std::uint32_t flags) {
    const std::span<const std::optional<sim::Life>> seen(lives.data(), lives.size());
    const bool repair_wanted = flags & kRepairWanted;
    const bool camouflage_wanted = flags & kCamouflageWanted;

    // Supply.
    std::vector<float> supplied(power.batteries.size(), 0.0f);
    std::vector<float> health(power.batteries.size(), 0.0f);
    float supply = 0;
    for (std::size_t b = 0; b < power.batteries.size(); ++b) {
        const Battery& battery = power.batteries[b].first;
        const float g = ratio_at(seen, power.batteries[b].second);
        health[b] = g;
        if (g <= 0) continue;
        // A battery cannot give more than it holds. With output 50, charge 0.5, full health and dt
        // 2 it offers 50, but a capacity of 40 holds only 20, so 20 is supplied. A capacity of 0
        // or less sets no bound and is not drained later.
        float s = battery.output * battery.charge * g * dt;
        const float bound = g * battery.charge * battery.capacity;
        if (battery.capacity > 0 && bound < s) s = bound;
        supplied[b] = s;
        supply += s;
    }

    // Demands, in a fixed order; the positions of the single consumers are kept.
    std::vector<sim::Consumer> demands;
    const auto ask = [&](float amount, std::uint8_t class_) {
        demands.push_back({amount, class_});
        return demands.size() - 1;
    };
    // A dead engine asks for 0 but keeps its place in the list; the other consumers below do the
    // same.
    for (const auto& [engine, node] : power.engines) ask(ratio_at(seen, node) > 0 ? engine * throttle * dt : 0.0f, 3);
    std::optional<std::size_t> repair_at;
    float repair_ratio = 0, mend = 0;
    if (power.repair) {
        const RepairUnit& unit = power.repair->first;
        // Only nodes with some life left count as missing life, so destroyed ones do not raise the
        // demand.
        float missing = 0;
        for (const auto& life : seen)
            if (life)
                for (const sim::NodeLife& n : life->nodes)
                    if (n.life > 0) missing += n.max - n.life;
        if (!(missing > 0)) missing = 0;
        repair_ratio = ratio_at(seen, power.repair->second);
        float amount = 0;
        if (repair_ratio > 0 && repair_wanted) {
            // With dt 1, rate 5 and a repair unit at half health at most 2.5 is mended, even if 10
            // is missing. At cost 2 and power 1 that asks for 2.5 * 2 + 1 = 6.
            const float most = dt * unit.rate * repair_ratio;
            mend = std::isnan(missing) ? most : std::min(missing, most);
            amount = mend * unit.cost + dt * unit.power;
        }
        repair_at = ask(amount, 0);
    }
    for (const PoweredDevice& d : power.devices) ask(ratio_at(seen, d.node) > 0 ? d.power * dt : 0.0f, d.class_);
    std::optional<std::size_t> detection_at;
    float detection_ratio = 0;
    if (power.detection) {
        const Detection& d = *power.detection;
        // The base draw is asked for all the time, the extra only while camouflage is wanted.
        detection_ratio = ratio_at(seen, d.node);
        detection_at = ask(detection_ratio > 0 ? ((camouflage_wanted ? d.extra : 0.0f) + d.base) * dt : 0.0f, 5);
    }
    std::optional<std::size_t> shield_at;
    if (shield) shield_at = ask(sim::shield_demand(*shield, dt).total, 5);
    // The guns come last, so the share of gun g lies at guns_at + g.
    const std::size_t guns_at = demands.size();
    for (const sim::Gun& gun : guns)
        ask(gun.broken ? 0.0f : std::max(gun.capacitor - gun.charge, 0.0f) + gun.power * dt, 4);

    // Sharing.
    const sim::Allotment allotment = sim::allot_power(std::max(supply, 0.0f), demands);
    const float used = allotment.used;
    // Empty both when the consumer does not exist and when the allotment gave it no share.
    const auto share = [&](std::optional<std::size_t> at) -> std::optional<float> {
        return at ? allotment.shares[*at] : std::nullopt;
    };

    // Camouflage.
    power.camouflaged = false;
    if (camouflage_wanted) {
        const auto q = share(detection_at);
        if (!power.detection || !(detection_ratio > 0) || !q) power.camouflaged = true;
        else power.camouflaged = power.detection->base <= (power.detection->base + power.detection->extra) * *q;
    }

    // What was asked and served, by class.
    power.asks.fill(0.0f);
    for (std::size_t i = 0; i < demands.size(); ++i) {
        const std::size_t c = std::min<std::size_t>(demands[i].kind, 5);
        // Stored per unit of time, so the figures heft_totals reads do not depend on the length of
        // the step. A step of length 0 leaves them at 0.
        if (dt > 0) power.asks[c] += demands[i].demand / dt;
        // The last share within a class stands, and a class without a share keeps its level from
        // earlier ticks.
        if (allotment.shares[i]) power.levels[c] = *allotment.shares[i];
    }

    // Repair.
    if (const auto q = share(repair_at)) {
        const RepairUnit& unit = power.repair->first;
        float amount = 0;
        if (repair_wanted && repair_ratio > 0) {
            // The unit's own draw is paid first and only the rest mends. Of the 6 asked for above,
            // a share of 0.5 gives 3; less 1 for the draw, 2 remains, which at cost 2 mends 1. A
            // unit without a cost mends the full amount.
            const float spare = (mend * unit.cost + dt * unit.power) * *q - dt * unit.power;
            amount = spare < 0 ? 0.0f : unit.cost != 0 ? spare / unit.cost : mend;
        }
        std::vector<sim::Life*> mended;
        mended.reserve(lives.size());
        for (auto& life : lives) mended.push_back(life ? &*life : nullptr);
        sim::repair_nodes(mended, amount, false);
    }

    if (const auto q = share(shield_at)) shield->level = *q;

    for (std::size_t g = 0; g < guns.size(); ++g) {
        const auto q = allotment.shares[guns_at + g];
        if (!q) continue;
        sim::Gun& gun = guns[g];
        // The gun's running draw is paid before its capacitor fills. With 10 missing, power 2 and
        // dt 1, it asks for 12; a share of 0.5 gives 6 and charges 4. A share too small for the
        // draw adds nothing, but takes no charge away either.
        const float gain = demands[guns_at + g].demand * *q - gun.power * dt;
        if (gain > 0) gun.charge = std::isnan(gun.capacitor) ? gun.charge + gain : std::min(gun.charge + gain, gun.capacitor);
    }

    // Drain.
    if (supply > 0)
        for (std::size_t b = 0; b < power.batteries.size(); ++b) {
            Battery& battery = power.batteries[b].first;
            if (!(health[b] > 0) || !(battery.capacity > 0)) continue;
            // Each battery pays in proportion to what it offered: 20 out of a supply of 50, with
            // 25 used, costs it 10. At capacity 40 and full health its charge falls by 0.25, and
            // at half health by 0.5.
            const float d = std::max(supplied[b] * used / supply, 0.0f);
            battery.charge = std::max(battery.charge - d / (health[b] * battery.capacity), 0.0f);
        }
}

namespace {
// Must match the class under which power_tick lists the detection demand. The shield asks in the
// same class.
constexpr std::size_t kDetectionClass = 5;

template <class Source>
float share_of(const Power& power, const Source& source) {
    // Without a detection node the health counts as 1, so only the supply level reduces the share.
    const auto node = power.detection ? power.detection->node : std::nullopt;
    const float health = node ? node_life_ratio(source, node->first, node->second) : 1.0f;
    return power.levels[kDetectionClass] * health;
}
}  // namespace

float powered_share(const Power& power, std::span<const std::optional<sim::Life>> lives) { return share_of(power, lives); }
float powered_share(const Power& power, const sim::Target& target) { return share_of(power, target); }

std::optional<formats::Controller> read_object_controller(Assembly& assembly, std::string_view object) {
    const auto controller = part_controller(assembly, object);
    // A failed lookup and a part that has no controller both end as an empty result, so callers
    // cannot tell them apart.
    if (!controller || !*controller) return std::nullopt;
    return **controller;
}

// Compares the whole member name, so a path in front of it would not match.
bool is_flying_chassis_var(std::string_view member) { return platform::ascii_iequals(member, "chas_fly.var"); }

}  // namespace halvore::world
