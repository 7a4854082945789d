#pragma once
// Saved form of a machine controller, kept whole in saves so that a loaded game runs on the
// controller it was saved with.
//
// Layout: Controller a map of 16 (counts: [i32; 5], triples: [[f32; 3]; 6], death_ms: i32,
// pair: [f32; 2], mode: i32, bounds: [f32; 2], cone: f32, flags: i32, payload: f32, bare: bool,
// states: [State], costs: [f32], channels: [Channel], components: [Component], groups: [i32; 21],
// references: [Reference]). State a map of 13 (flags: u32, velocity and spin: ([f32; 3], [f32; 3])
// lower then upper, engine: f32, actions, request, uses: i32, mode: u32, pair_a, pair_b: [f32; 2],
// blend, length: f32, contacts: [Contact]); Contact (point: i32, flags: u32, group: i32); Channel
// (node: i32, first, last, initial: f32, origin, point: i32, rate, span: f32, flags: i32);
// Component a map of 14 (type_id: i32, resource: ResourceRef, index: i32 or null, entries: [i32],
// label: text, values: [f32; 16], power: f32, node: i32, mass: f32, flags: u32, group, started,
// stopped: i32, weights: [f32; 2]); Reference (resource: ResourceRef, values: [i32; 9], group: u64).
//
// The reader checks the kinds only: counts, costs and group slots are not compared with the lists.
#include "formats/control.hpp"
#include "world/save/resources.hpp"

namespace halvore::world::save {

// The six bounds of a state, lower x, y, z then upper, saved as a pair of vectors.
using Bounds = std::pair<std::array<float, 3>, std::array<float, 3>>;

template <>
struct SavedAs<Bounds, std::array<float, 6>> {
    static Bounds to(const std::array<float, 6>& v) { return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}}; }
    static DecodeStatus from(const Bounds& v, std::array<float, 6>& out) {
        out = {v.first[0], v.first[1], v.first[2], v.second[0], v.second[1], v.second[2]};
        return {};
    }
};

constexpr auto describe_record(Of<formats::Contact>) {
    using C = formats::Contact;
    return record("Contact", field("point", &C::point), field("flags", &C::flags), field("group", &C::group));
}

constexpr auto describe_record(Of<formats::State>) {
    using S = formats::State;
    return record("State", field("flags", &S::flags), field_with<As<Bounds>>("velocity", &S::velocity),
                  field_with<As<Bounds>>("spin", &S::spin), field("engine", &S::engine),
                  field("actions", &S::actions), field("request", &S::request), field("uses", &S::uses),
                  field("mode", &S::mode), field("pair_a", &S::pair_a), field("pair_b", &S::pair_b),
                  field("blend", &S::blend), field("length", &S::length), field("contacts", &S::contacts));
}

constexpr auto describe_record(Of<formats::Channel>) {
    using C = formats::Channel;
    return record("Channel", field("node", &C::node), field("first", &C::first), field("last", &C::last),
                  field("initial", &C::initial), field("origin", &C::origin), field("point", &C::point),
                  field("rate", &C::rate), field("span", &C::span), field("flags", &C::flags));
}

constexpr auto describe_record(Of<formats::Component>) {
    using C = formats::Component;
    return record("Component", field("type_id", &C::type_id), field("resource", &C::resource),
                  field("index", &C::index), field_with<As<std::vector<std::int32_t>>>("entries", &C::entries),
                  field("label", &C::label), field("values", &C::values), field("power", &C::power),
                  field("node", &C::node), field("mass", &C::mass), field("flags", &C::flags),
                  field("group", &C::group), field("started", &C::started), field("stopped", &C::stopped),
                  field("weights", &C::weights));
}

constexpr auto describe_record(Of<formats::Reference>) {
    using R = formats::Reference;
    return record("Reference", field("resource", &R::resource),
                  field_with<As<std::array<std::int32_t, 9>>>("values", &R::values),
                  field_with<As<std::uint64_t>>("group", &R::group));
}

constexpr auto describe_record(Of<formats::Controller>) {
    using C = formats::Controller;
    return record("Controller", field_with<As<std::array<std::int32_t, 5>>>("counts", &C::counts),
                  field("triples", &C::triples), field("death_ms", &C::death_ms), field("pair", &C::pair),
                  field("mode", &C::mode), field("bounds", &C::bounds), field("cone", &C::cone),
                  field("flags", &C::flags), field("payload", &C::payload), field("bare", &C::bare),
                  field("states", &C::states), field("costs", &C::costs), field("channels", &C::channels),
                  field("components", &C::components), field("groups", &C::groups),
                  field("references", &C::references));
}

EncodeStatus write_controller_record(Encoder& e, const formats::Controller& controller);
EncodeStatus write_state_record(Encoder& e, const formats::State& state);
EncodeStatus write_contact_record(Encoder& e, const formats::Contact& contact);
EncodeStatus write_channel_record(Encoder& e, const formats::Channel& channel);
EncodeStatus write_component_record(Encoder& e, const formats::Component& component);
EncodeStatus write_reference_record(Encoder& e, const formats::Reference& reference);
DecodeResult<formats::Controller> read_controller_record(Decoder& d);
DecodeResult<formats::State> read_state_record(Decoder& d);
DecodeResult<formats::Contact> read_contact_record(Decoder& d);
DecodeResult<formats::Channel> read_channel_record(Decoder& d);
DecodeResult<formats::Component> read_component_record(Decoder& d);
DecodeResult<formats::Reference> read_reference_record(Decoder& d);

}  // namespace halvore::world::save
