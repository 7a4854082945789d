#pragma once
// Saved forms of the world's pending events and of the rounds they carry.
//
// Layout: Round a map of 16 (id, kind: u64; owner: u64?; previous, position, velocity, forward:
// [f32; 3]; remaining, ratio, life: f32; target: u64?; part: [u64, u64]?; expired, blown: bool;
// owes: [f32; 3]?; dying: f32?). Event a one-entry map from the variant's name to a map of its
// fields in declaration order, an absent optional written as null:
//   Struck (round, target?, part, node?, point)  Exploded (kind, point, forward, at_range)
//   Damaged (target, part, node, damage, destroyed)  Staged, Hidden, KnockedOff, Restored
//   (target, part, node)  Killed (target)  Hurt (target, owner?)  ShieldHit (target, point)
//   Gone (round)  Ended (round, end: RoundEnd)  Deleted (round)  Blown (round, point)
//   NodeWent (round, node, point)  Critical (target, on)  Burnt (target)
// Targets, parts and nodes are indices into the combat record, kept as read: the world checks
// them where it uses them.
#include "sim/combat.hpp"
#include "world/save/kinds.hpp"
#include "world/save/variants.hpp"

namespace halvore::world::save {

constexpr auto describe_record(Of<sim::Round>) {
    using R = sim::Round;
    return record("Round", field("id", &R::id), field("kind", &R::kind), field("owner", &R::owner),
                  field("previous", &R::previous), field("position", &R::position), field("velocity", &R::velocity),
                  field("forward", &R::forward), field("remaining", &R::remaining), field("ratio", &R::ratio),
                  field("life", &R::life), field("target", &R::target), field("part", &R::part),
                  field("expired", &R::expired), field("blown", &R::blown), field("owes", &R::owes),
                  field("dying", &R::dying));
}

constexpr auto describe_enum(Of<sim::Event>) {
    namespace v = sim::event;
    return enumeration(
        "Event",
        struct_variant<v::Struck>("Struck", field("round", &v::Struck::round), field("target", &v::Struck::target),
                                  field("part", &v::Struck::part), field("node", &v::Struck::node),
                                  field("point", &v::Struck::point)),
        struct_variant<v::Exploded>("Exploded", field("kind", &v::Exploded::kind), field("point", &v::Exploded::point),
                                    field("forward", &v::Exploded::forward), field("at_range", &v::Exploded::at_range)),
        struct_variant<v::Damaged>("Damaged", field("target", &v::Damaged::target), field("part", &v::Damaged::part),
                                   field("node", &v::Damaged::node), field("damage", &v::Damaged::damage),
                                   field("destroyed", &v::Damaged::destroyed)),
        struct_variant<v::Staged>("Staged", field("target", &v::Staged::target), field("part", &v::Staged::part),
                                  field("node", &v::Staged::node)),
        struct_variant<v::Hidden>("Hidden", field("target", &v::Hidden::target), field("part", &v::Hidden::part),
                                  field("node", &v::Hidden::node)),
        struct_variant<v::KnockedOff>("KnockedOff", field("target", &v::KnockedOff::target),
                                      field("part", &v::KnockedOff::part), field("node", &v::KnockedOff::node)),
        struct_variant<v::Restored>("Restored", field("target", &v::Restored::target),
                                    field("part", &v::Restored::part), field("node", &v::Restored::node)),
        struct_variant<v::Killed>("Killed", field("target", &v::Killed::target)),
        struct_variant<v::Hurt>("Hurt", field("target", &v::Hurt::target), field("owner", &v::Hurt::owner)),
        struct_variant<v::ShieldHit>("ShieldHit", field("target", &v::ShieldHit::target),
                                     field("point", &v::ShieldHit::point)),
        struct_variant<v::Gone>("Gone", field("round", &v::Gone::round)),
        struct_variant<v::Ended>("Ended", field("round", &v::Ended::round), field("end", &v::Ended::end)),
        struct_variant<v::Deleted>("Deleted", field("round", &v::Deleted::round)),
        struct_variant<v::Blown>("Blown", field("round", &v::Blown::round), field("point", &v::Blown::point)),
        struct_variant<v::NodeWent>("NodeWent", field("round", &v::NodeWent::round), field("node", &v::NodeWent::node),
                                    field("point", &v::NodeWent::point)),
        struct_variant<v::Critical>("Critical", field("target", &v::Critical::target), field("on", &v::Critical::on)),
        struct_variant<v::Burnt>("Burnt", field("target", &v::Burnt::target)));
}

EncodeStatus write_round_record(Encoder& e, const sim::Round& round);
DecodeResult<sim::Round> read_round_record(Decoder& d);
EncodeStatus write_event(Encoder& e, const sim::Event& event);
DecodeResult<sim::Event> read_event(Decoder& d);
// The `pending_events` of the world: an array of events in list order.
EncodeStatus write_pending_events(Encoder& e, const std::vector<sim::Event>& events);
DecodeResult<std::vector<sim::Event>> read_pending_events(Decoder& d);

}  // namespace halvore::world::save
