/*
 * Converts the battle to and from its saved form and checks a loaded one. The Codec members hand
 * whole records to RecordCodec, while mesh references and end actions get conversions of their
 * own. Reading does not compare indices with the lists they point into; check_battle does that on
 * the finished Battle, list lengths first, then targets and rounds through check_combat.
 */
#include "world/save/combat.hpp"

#include <algorithm>
#include <tuple>

namespace halvore::world::save {

// The mesh is matched by address, not by name or content, so an equal copy held elsewhere is
// refused. A null mesh matches no entry and fails too. The third entry is saved as 2.
EncodeStatus CombatMeshRef::write(Encoder& e, const std::shared_ptr<const formats::Mesh>& mesh) {
    const auto& table = save_meshes();
    const auto at = std::find_if(table.begin(), table.end(),
                                 [&](const MeshHandle& entry) { return mesh && entry && &entry->mesh == mesh.get(); });
    if (at == table.end()) return platform::fail("a mesh no assembly loaded");
    e.write_unsigned(static_cast<std::uint64_t>(at - table.begin()));
    return {};
}

DecodeStatus CombatMeshRef::read(Decoder& d, std::shared_ptr<const formats::Mesh>& out) {
    MeshHandle entry;
    if (auto s = SharedMeshRef::read(d, entry); !s) return s;
    out = shared_mesh(entry);
    return {};
}

void CombatMeshRef::dump(Dumper& out, const std::shared_ptr<const formats::Mesh>& mesh) {
    out.leaf(mesh ? mesh->name : "none");
}

// Variants other than 0 and 1 are saved as Delete, so an action with variant 7 loads with 2. Start
// leaves out the flag and Switch the index.
EffectCommand SavedAs<EffectCommand, RoundEndAction>::to(const RoundEndAction& a) {
    switch (a.variant) {
        // A negative index survives the round trip: -1 is cast to 4294967295 here, and the cast in
        // from restores -1.
        case 0: return effect_command::Start{a.value, static_cast<std::uint32_t>(a.index)};
        case 1: return effect_command::Switch{a.value, a.flag != 0};
        default: return effect_command::Delete{a.value};
    }
}

// Members the command does not carry get fixed values: flag 1 for Start and Delete, index 0 for
// Switch and Delete. A Switch flag of 5 comes back as 1.
DecodeStatus SavedAs<EffectCommand, RoundEndAction>::from(EffectCommand v, RoundEndAction& out) {
    out = std::visit(
        [](const auto& c) -> RoundEndAction {
            using C = std::remove_cvref_t<decltype(c)>;
            if constexpr (std::is_same_v<C, effect_command::Start>)
                return {0, 1, c.number, static_cast<std::int32_t>(c.level)};
            else if constexpr (std::is_same_v<C, effect_command::Switch>)
                return {1, static_cast<std::uint8_t>(c.on ? 1 : 0), c.number, 0};
            else
                return {2, 1, c.number, 0};
        },
        v);
    return {};
}

// The header only declares these members, so code that includes it can call them without
// instantiating RecordCodec for the large nested records.
std::string Codec<sim::Combat>::description() { return RecordCodec<sim::Combat>::description(); }
EncodeStatus Codec<sim::Combat>::write(Encoder& e, const sim::Combat& v) { return RecordCodec<sim::Combat>::write(e, v); }
DecodeStatus Codec<sim::Combat>::read(Decoder& d, sim::Combat& out) { return RecordCodec<sim::Combat>::read(d, out); }
void Codec<sim::Combat>::dump(Dumper& out, const sim::Combat& v) { RecordCodec<sim::Combat>::dump(out, v); }
std::string Codec<Battle>::description() { return RecordCodec<Battle>::description(); }
EncodeStatus Codec<Battle>::write(Encoder& e, const Battle& v) { return RecordCodec<Battle>::write(e, v); }
DecodeStatus Codec<Battle>::read(Decoder& d, Battle& out) { return RecordCodec<Battle>::read(d, out); }
void Codec<Battle>::dump(Dumper& out, const Battle& v) { RecordCodec<Battle>::dump(out, v); }

EncodeStatus write_combat_state(Encoder& e, const sim::Combat& combat) { return write_value(e, combat); }
DecodeResult<sim::Combat> read_combat_state(Decoder& d) { return read_value<sim::Combat>(d); }
EncodeStatus write_battle_state(Encoder& e, const Battle& battle) { return write_value(e, battle); }
DecodeResult<Battle> read_battle_state(Decoder& d) { return read_value<Battle>(d); }

namespace {

using NodeRef = sim::NodeRef;

// Part and node indices of one target: the parts a part hangs on come before it, and every
// (part, node) pair names a node of a part's pose list.
std::optional<std::string> check_target(const sim::Target& t) {
    // The part index is tested first, so the && keeps parts[at.first] from being read out of
    // range.
    const auto names_node = [&](const NodeRef& at) {
        return at.first < t.parts.size() && at.second < t.parts[at.first].nodes.size();
    };
    for (std::size_t i = 0; i < t.parts.size(); ++i) {
        const sim::Part& part = t.parts[i];
        // Part 0 can have no host and part 2 may hang on 0 or 1, which rules out cycles.
        if (part.host && (part.host->first >= i || !names_node(*part.host))) return "a part hangs on no earlier part";
        if (part.life && part.life->nodes.size() > part.nodes.size()) return "a part's life has more nodes than the part";
        if (part.life)
            for (const auto& [node, due] : part.life->flights)
                if (node >= part.nodes.size()) return "a flying node is beyond its part's nodes";
    }
    for (const sim::Device& device : t.devices)
        if (!names_node(device.node)) return "a device sits on no node of its target";
    for (const NodeRef& at : t.gear)
        if (!names_node(at)) return "a geared node is beyond its target's nodes";
    // Either node may be unset, and an unset one is skipped.
    if (t.shield)
        for (const auto* node : {&t.shield->shield_node, &t.shield->deflector_node})
            if (*node && !names_node(**node)) return "a shield's node is beyond its target's nodes";
    return std::nullopt;
}

std::optional<std::string> check_round(const sim::Round& r, const sim::Combat& c) {
    if (r.kind >= c.kinds.size()) return "a round's kind is beyond the round kinds";
    // One id past the list is accepted: with 3 targets, 0 to 3 pass and 4 fails. An absent owner
    // or target passes.
    const std::uint64_t targets = c.targets.size() + 1;
    if ((r.owner && *r.owner >= targets) || (r.target && *r.target >= targets)) return "a round names no target";
    return std::nullopt;
}

// Returns the first fault found, or nullopt. A listed target's message gets its index in front, as
// in "target 2: a device sits on no node of its target".
std::optional<std::string> check_combat(const sim::Combat& c) {
    for (std::size_t i = 0; i < c.targets.size(); ++i)
        if (auto bad = check_target(c.targets[i])) return "target " + std::to_string(i) + ": " + *bad;
    if (c.hero)
        if (auto bad = check_target(*c.hero)) return "the hero's target: " + *bad;
    for (const sim::Round& r : c.rounds)
        if (auto bad = check_round(r, c)) return bad;
    for (const auto& [r, made] : c.walks)
        if (auto bad = check_round(r, c)) return bad;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check_battle(const Battle& b, std::uint64_t units) {
    const std::size_t objects = b.combat.targets.size();
    // The world may have more objects than the battle has targets, but not fewer.
    if (objects > units) return "the battle holds more targets than the world has objects";
    if (b.objects.size() != objects || b.explosions.size() != objects || b.wears.size() != objects ||
        b.placed_kinds.size() != objects || b.meshes.size() != objects || b.death_ms.size() != objects)
        return "the battle's object lists do not match its targets";
    if (b.kinds.size() != b.combat.kinds.size() || b.pools.size() != b.kinds.size())
        return "the battle's round kinds do not match the combat's";
    // The lengths are already known to agree here, so this one bound holds for the combat's kinds
    // and the pools as well.
    for (const auto& [name, kind] : b.kind_of)
        if (kind >= b.kinds.size()) return "a round kind's name names no kind";
    return check_combat(b.combat);
}

}  // namespace halvore::world::save
