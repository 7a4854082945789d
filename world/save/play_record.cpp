/*
 * Checks a loaded play for ids and indices beyond the lists they point into, and folds a digest of
 * a play's fields. check_loaded_play runs the group checks in turn and hands back the first
 * problem as text, or nothing when they all pass. Many object checks go through outside with one
 * of two limits: the number of units where the object must be a unit, or one more where the hero's
 * id may stand too. Machine checks go down into parts, rig and walker.
 */
#include "world/save/play_record.hpp"

#include <algorithm>
#include <tuple>

#include "world/play/play_digest.hpp"
#include "world/save/digest.hpp"

namespace halvore::world::save {

// Ties the described fields of Play to play_key_count, so adding or removing a field without
// changing the count stops the build.
static_assert(std::tuple_size_v<decltype(describe_record(Of<Play>{}).fields)> == play_key_count);

// Looks the name up by a plain linear search; the match is on the whole name, so renaming a field
// means renaming it in later_play_fields as well.
bool is_later_play_field(std::string_view name) {
    return std::find(later_play_fields.begin(), later_play_fields.end(), name) != later_play_fields.end();
}

// Folds the digest of each field in the order play_field_digests yields them, so that order is
// part of the result. Later fields are skipped: two plays that differ only in those give the same
// value. The index is tested against the names first, because it then subscripts them.
std::uint64_t digest_saved_play(const Play& play) {
    constexpr auto names = FieldsOf<Play>::names;
    DigestFold fold;
    for (const auto& [index, digest] : play_field_digests(play))
        if (index < names.size() && !is_later_play_field(names[index])) fold.word(digest);
    return fold.value();
}

namespace {

// The first id of `ids` at or beyond `count`, named.
template <class Range, class Id>
std::optional<std::string> outside(std::string_view what, const Range& ids, std::uint64_t count, Id id_of) {
    // Stops at the first bad entry, so the text names one id even if more are wrong. With 5 units
    // and a count of 6, ids 0 to 5 pass and 6 is reported.
    for (const auto& entry : ids) {
        const std::uint64_t id = id_of(entry);
        if (id >= count)
            return std::string(what) + " " + std::to_string(id) + " is beyond the world's " + std::to_string(count) +
                   " objects";
    }
    return std::nullopt;
}
// Projections for outside: same is for lists of bare ids, first for maps and pair lists keyed by
// id.
constexpr auto same = [](std::uint64_t id) { return id; };
constexpr auto first = [](const auto& pair) { return static_cast<std::uint64_t>(pair.first); };

// Object ids index the units; the hero's id is the one after them.
std::optional<std::string> check_units(const Play& p) {
    // The flags run parallel to the units, one for each, so a differing length would leave a unit
    // without its flag or a flag without its unit.
    if (p.deleted.size() != p.units.size()) return "the world's deleted flags do not match its units";
    const std::uint64_t units = p.units.size() + 1;
    if (auto bad = outside("a killed object", p.killed, units, same)) return bad;
    if (auto bad = outside("a destroyed building", p.shells, units, same)) return bad;
    if (auto bad = outside("a daylit object", p.daylit, units, same)) return bad;
    if (auto bad = outside("a selected building", p.selected, units, same)) return bad;
    if (auto bad = outside("an added unit", p.added, units, same)) return bad;
    if (auto bad = outside("a reskinned robot", p.reskinned, units, same)) return bad;
    if (auto bad = outside("a mindless robot", p.mindless, units, same)) return bad;
    if (auto bad = outside("a commanded unit", p.commander.units, units, same)) return bad;
    if (auto bad = outside("a listed target", p.targets.listed, units, same)) return bad;
    if (auto bad = outside("a critical object", p.critical_turns, units, first)) return bad;
    if (auto bad = outside("a dying object", p.deaths, units, first)) return bad;
    if (auto bad = outside("an exploding unit", p.exploding, units, first)) return bad;
    if (auto bad = outside("a hearing unit", p.heard, units, first)) return bad;
    if (auto bad = outside("a flashing shield", p.shield_flashes, units, first)) return bad;
    if (auto bad = outside("a unit surface", p.unit_surfaces, units, first)) return bad;
    if (auto bad = outside("a route", p.commander.points, units, first)) return bad;
    // No current target is a valid state; only one that is set gets compared.
    if (p.targets.current && *p.targets.current >= units) return "the current target is beyond the units";
    if (p.outer && p.outer->unit && *p.outer->unit >= units) return "the outside view's unit is beyond the units";
    for (const auto& f : p.flights)
        if (f.target >= units) return "a flying piece's object is beyond the units";
    return std::nullopt;
}

std::optional<std::string> check_modes(const Play& p) {
    const std::uint64_t units = p.units.size() + 1;
    // The object is ignored on foot and in the game menu, so any value passes there; every other
    // mode must name a unit or the hero.
    auto bad_mode = [&](const Mode& m) {
        return m.tag != ModeTag::OnFoot && m.tag != ModeTag::GameMenu && m.object >= units;
    };
    for (const auto& m : p.modes)
        if (bad_mode(m)) return "a mode's object is beyond the units";
    if (bad_mode(p.outer_mode)) return "the outside view's mode is beyond the units";
    return std::nullopt;
}

// An empty index passes, since there is nothing to look up.
template <class Index>
bool within(const std::optional<Index>& index, std::size_t count) {
    return !index || *index < count;
}

// The indices a robot's own code reads without a check of its own: the rig's channels, the
// parts, the walker's state and its per-state foot lists.
std::optional<std::string> check_rig(const sim::Rig& rig) {
    // The smaller of the two sizes keeps a turret index valid in both lists: with 4 channels and 3
    // values, index 3 is refused.
    const std::size_t channels = std::min(rig.channels.size(), rig.values.size());
    if (!within(rig.yaw, channels) || !within(rig.pitch, channels) || !within(rig.camera, channels))
        return "its turret channel is beyond the rig's channels";
    for (const sim::Mount& mount : rig.mounts)
        if (mount.channel >= rig.channels.size()) return "a mount's channel is beyond the rig's channels";
    for (const sim::Arm& arm : rig.arms)
        for (const std::uint64_t c : arm.channels)
            if (c >= rig.channels.size()) return "an arm's channel is beyond the rig's channels";
    return std::nullopt;
}

std::optional<std::string> check_walker(const sim::Walker& w) {
    const auto& states = w.controller.states;
    // A walker without states passes whatever its current state says, but a queued state then
    // fails, as no index is below zero states.
    if (!states.empty() && w.machine.current >= states.size()) return "its walker's state is beyond its states";
    for (const std::uint64_t q : w.machine.queue)
        if (q >= states.size()) return "a planned walker state is beyond its states";
    // This must come before the loop, which subscripts states with planting's indices. Fewer
    // planting lists than states are accepted.
    if (w.planting.size() > states.size()) return "its walker plants feet for states it does not have";
    for (std::size_t i = 0; i < w.planting.size(); ++i)
        if (w.planting[i].size() != states[i].contacts.size()) return "its walker's feet do not match a state's";
    for (const std::uint64_t k : w.landed)
        if (k >= w.planted.size()) return "a landed foot is beyond its feet";
    return std::nullopt;
}

std::optional<std::string> check_parts(const Robot& r) {
    const std::size_t parts = r.parts.size();
    // With no parts there is nothing for the chassis and turret to index, so their values are left
    // unchecked.
    if (parts > 0 && (r.chassis_part >= parts || r.turret_part >= parts)) return "its chassis or turret is beyond its parts";
    // A host of -1 is allowed and stands for no host. The cast keeps the comparison signed;
    // against the unsigned size, -1 would turn into a huge number and be refused.
    for (const RobotPart& part : r.parts)
        if (part.host < -1 || part.host >= static_cast<std::int64_t>(parts)) return "a part hangs on a part beyond its parts";
    for (const auto& gun : r.gun_parts)
        if (gun && gun->part >= parts) return "a gun's part is beyond its parts";
    // The first half of a node reference is the index of its part; an unset reference passes.
    const auto node_outside = [&](const std::optional<NodeAt>& at) { return at && at->first >= parts; };
    if (node_outside(r.fire_part) || node_outside(r.radar_node)) return "a node it names is beyond its parts";
    for (const auto& at : r.gun_nodes)
        if (node_outside(at)) return "a gun's node is beyond its parts";
    for (const HeftNode& node : r.heft.nodes)
        if (node.part >= parts) return "a weighed node is beyond its parts";
    return std::nullopt;
}

// A machine's own object is the mission object it was made from: one of the mission's, below the
// units, or one made in play, numbered on from kSpawnedObjectBase.
bool known_mission_object(std::uint64_t object, std::uint64_t objects, std::uint64_t spawned) {
    // With 10 objects and 2 spawned, 0 to 9 pass, and so do the base and the base plus 1, but not
    // the base plus 2. Testing against the base first keeps the unsigned subtraction from
    // wrapping.
    return object < objects || (object >= kSpawnedObjectBase && object - kSpawnedObjectBase < spawned);
}

// The caller passes the unit count plus one as objects, so the fire target may be the hero. The
// texts leave the machine unnamed; check_machines puts its id or the hero in front.
std::optional<std::string> check_robot(const Robot& r, std::uint64_t objects, std::uint64_t spawned) {
    if (!known_mission_object(r.object, objects, spawned))
        return "its mission object is neither the mission's nor made in play";
    if (r.fire_target && *r.fire_target >= objects) return "an object it names is beyond the units";
    if (auto bad = check_parts(r)) return bad;
    if (auto bad = check_rig(r.rig)) return bad;
    return check_walker(r.walker);
}

std::optional<std::string> check_machines(const Play& p) {
    const std::uint64_t units = p.units.size() + 1;
    for (const auto* list : {&p.robots, &p.emplacements})
        for (const auto& [id, robot] : *list) {
            // The key must be a real unit, a tighter limit than the one for the mission object:
            // with 5 units, key 5 is refused though object 5 is accepted.
            if (id >= p.units.size()) return "a machine " + std::to_string(id) + " is beyond the units";
            if (auto bad = check_robot(robot, units, p.spawned)) return "machine " + std::to_string(id) + ": " + *bad;
        }
    if (auto bad = check_robot(p.hero.robot, units, p.spawned)) return "the hero's machine: " + *bad;
    // Parts, lives and blasts go by the same index, so all three lists must have one length.
    if (p.hero.lives.size() != p.hero.robot.parts.size() || p.hero.blasts.size() != p.hero.lives.size())
        return "the hero's lives do not match his parts";
    // The target must be a key of robots; an emplacement's id is not enough.
    if (p.driving && !std::any_of(p.robots.begin(), p.robots.end(), [&](const auto& e) { return e.first == p.driving->target; }))
        return "the driven robot is not among the robots";
    if (auto bad = outside("a weighed object", p.weights, units, first)) return bad;
    return std::nullopt;
}

// The objects the bases' records name, which the building, place, factory and research steps
// index the units with.
std::optional<std::string> check_bases(const Play& p) {
    // The hero cannot be a building, factory or centre, so his id is left out here and let in
    // again only for the occupants of places.
    const std::uint64_t units = p.units.size();
    constexpr auto target = [](const auto& r) { return r.target; };
    if (auto bad = outside("a building", p.buildings, units, target)) return bad;
    if (auto bad = outside("a places object", p.places, units, target)) return bad;
    if (auto bad = outside("a factory", p.factories, units, target)) return bad;
    if (auto bad = outside("a research centre", p.research.centres, units, target)) return bad;
    if (auto bad = outside("an object with effects", p.building_effects, units, target)) return bad;
    for (const Places& places : p.places)
        for (const Place& place : places.places)
            if (auto bad = outside("a place's occupant", place.occupants, units + 1, same)) return bad;
    // Only the Robot alternative carries an id to check. The holds_alternative test must stay
    // ahead of std::get, which throws on any other alternative.
    for (const Building& b : p.buildings)
        if (b.pod && b.pod->occupant && std::holds_alternative<pod_occupant::Robot>(*b.pod->occupant) &&
            std::get<pod_occupant::Robot>(*b.pod->occupant).id >= units)
            return "a pod's occupant is beyond the units";
    return std::nullopt;
}

// The objects the construction and the economy name: the building, site and carrier steps index
// the units with them.
std::optional<std::string> check_construction(const Construction& c, std::uint64_t units) {
    // The count comes in without the hero, so builders and buildings must be units; hidden and
    // leaving units get one more, which lets his id through.
    if (auto bad = outside("a placed building", c.placements, units, first)) return bad;
    if (auto bad = outside("a sphere's building", c.spheres, units, [](const auto& s) { return s.target; })) return bad;
    for (const Upgrading& u : c.upgrades)
        if (u.builder >= units || u.building >= units || (u.made && *u.made >= units))
            return "an upgrade's object is beyond the units";
    if (auto bad = outside("an unplaced building", c.unplaced, units, first)) return bad;
    if (auto bad = outside("a building machine", c.machines, units, first)) return bad;
    if (auto bad = outside("a hidden unit", c.hidden, units + 1, same)) return bad;
    // The last check's result is the function's own: empty means that everything above passed too.
    return outside("a leaving unit", c.ways.leaving, units + 1, first);
}

std::optional<std::string> check_economy(const Economy& e, std::uint64_t units) {
    if (auto bad = outside("an ore stock", e.ore, units + 1, first)) return bad;
    if (auto bad = outside("a working building", e.sites, units, [](const auto& s) { return s.target; })) return bad;
    if (auto bad = outside("an ore carrier", e.rounds, units, first)) return bad;
    // The carrier's id was checked as the key just above; here the two ends of its round are held
    // to the units as well.
    for (const auto& [id, round] : e.rounds)
        if (round.mine >= units || round.storage >= units) return "a carrier's mine or storage is beyond the units";
    return std::nullopt;
}

}  // namespace

// Meant to run before the play is stepped, since the steps index with these ids unchecked. The
// battle, construction and economy get the bare unit count, the effects one more for the hero.
std::optional<std::string> check_loaded_play(const Play& play) {
    if (auto bad = check_units(play)) return bad;
    if (auto bad = check_machines(play)) return bad;
    if (auto bad = check_battle(play.battle, play.units.size())) return "the battle: " + *bad;
    if (auto bad = check_bases(play)) return bad;
    if (auto bad = check_construction(play.construction, play.units.size())) return "the construction: " + *bad;
    if (auto bad = check_economy(play.economy, play.units.size())) return "the economy: " + *bad;
    if (auto bad = check_effects(play.fx, play.units.size() + 1)) return "the effects: " + *bad;
    return check_modes(play);
}

}  // namespace halvore::world::save
