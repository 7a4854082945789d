/*
 * Turns a Mode into its saved form and back, and gives a named reader for each small kind the
 * loader asks for. The Mode codec is written by hand because its variant is a tag beside one
 * object id; writing, reading and dumping all index mode_variants by that tag, so the table's
 * order must match ModeTag's. The other readers only fix the type for read_value and hold no state
 * of their own.
 */
#include "world/save/kinds.hpp"

namespace halvore::world::save {

EncodeStatus Codec<Mode>::write(Encoder& e, const Mode& v) {
    const auto index = static_cast<std::size_t>(v.tag);
    // A tag past the table has no name to write, and indexing with it would read beyond the array,
    // so this stops before any byte is written.
    if (index >= mode_variants.size()) platform::panic("a mode without a saved name");
    if (auto s = e.enter(); !s) return s;
    // Driving with object 42 is saved as a one-key map, {"Driving": 42}, while OnFoot is saved as
    // the bare text "OnFoot".
    if (mode_variants[index].holds_object) {
        e.write_map_header(1);
        e.write_name(mode_variants[index].name);
        e.write_unsigned(v.object);
    } else {
        e.write_name(mode_variants[index].name);
    }
    e.leave();
    return {};
}

DecodeStatus Codec<Mode>::read(Decoder& d, Mode& out) {
    Header h;
    if (!d.next_past_tags(h)) return decode_fail(d.take_fault());
    const bool map_form = h.kind == Header::Kind::Map && !h.indefinite && h.arg == 1;
    // The header is already taken by now. A text is itself the name, so it goes back for
    // read_name; a map's header stays consumed, which leaves its key next in line.
    if (h.kind == Header::Kind::Text) d.push(h);
    else if (!map_form) return decode_fail(invalid_type(h, "enum"));
    if (auto s = d.enter(); !s) return s;
    NestingGuard level{d};
    auto name = d.read_name();
    if (!name) return decode_fail(std::move(name).error());
    const std::size_t index = match_name(name->bytes, names, 0);
    // match_name gives names.size() when nothing matches.
    if (index == names.size()) return decode_fail(unknown_variant(*name, names));
    // The object starts at 0 and stays so for the variants that hold none. It is set before the
    // form is checked, so out may be changed even when the read fails.
    out = Mode{static_cast<ModeTag>(index), 0};
    if (!mode_variants[index].holds_object) {
        if (map_form) return decode_fail(invalid_type("newtype variant", "unit variant"));
        return {};
    }
    // The form must suit the variant both ways: a bare "Driving" fails here for want of its
    // object, as a map keyed "OnFoot" fails above.
    if (!map_form) return decode_fail(invalid_type("unit variant", "newtype variant Mode::" + std::string(names[index])));
    return Codec<std::uint64_t>::read(d, out.object);
}

void Codec<Mode>::dump(Dumper& out, const Mode& v) {
    const auto index = static_cast<std::size_t>(v.tag);
    if (index >= mode_variants.size()) {
        // Unlike write, a dump shows a tag without a name as its number and goes on.
        out.leaf(std::to_string(index));
    } else if (mode_variants[index].holds_object) {
        out.nested(mode_variants[index].name, [&] { out.leaf(std::to_string(v.object)); });
    } else {
        out.leaf(std::string(mode_variants[index].name));
    }
}

DecodeResult<sim::RoundEnd> read_round_end(Decoder& d) { return read_value<sim::RoundEnd>(d); }
DecodeResult<sim::SelectorState> read_selector_state(Decoder& d) { return read_value<sim::SelectorState>(d); }
DecodeResult<sim::CueKind> read_cue_kind(Decoder& d) { return read_value<sim::CueKind>(d); }
DecodeResult<EffectOwnerKind> read_effect_owner_kind(Decoder& d) { return read_value<EffectOwnerKind>(d); }
DecodeResult<WeatherPhase> read_weather_phase(Decoder& d) { return read_value<WeatherPhase>(d); }
DecodeResult<sim::BuildState> read_build_state(Decoder& d) { return read_value<sim::BuildState>(d); }
DecodeResult<sim::Search> read_search_enum(Decoder& d) { return read_value<sim::Search>(d); }
DecodeResult<sim::Guarded> read_guarded_enum(Decoder& d) { return read_value<sim::Guarded>(d); }
DecodeResult<sim::UpgradeState> read_upgrade_state(Decoder& d) { return read_value<sim::UpgradeState>(d); }
DecodeResult<sim::LimitAnchor> read_limit_anchor(Decoder& d) { return read_value<sim::LimitAnchor>(d); }
DecodeResult<sim::Refit> read_refit_state(Decoder& d) { return read_value<sim::Refit>(d); }
DecodeResult<sim::BehaviourTargetMode> read_behaviour_target_mode(Decoder& d) {
    return read_value<sim::BehaviourTargetMode>(d);
}
DecodeResult<Contour> read_contour(Decoder& d) { return read_value<Contour>(d); }
DecodeResult<CommanderOrderKind> read_commander_order_kind(Decoder& d) { return read_value<CommanderOrderKind>(d); }
DecodeResult<PickMode> read_pick_mode(Decoder& d) { return read_value<PickMode>(d); }
DecodeResult<Mode> read_mode(Decoder& d) { return read_value<Mode>(d); }
DecodeResult<PlacementKind> read_placement_kind_enum(Decoder& d) { return read_value<PlacementKind>(d); }
DecodeResult<Sender> read_sender_enum(Decoder& d) { return read_value<Sender>(d); }
// The saved form calls this type "Child", so that is the name its messages carry.
DecodeResult<PodOccupant> read_child(Decoder& d) { return read_value<PodOccupant>(d); }
DecodeResult<DoorPhase> read_door_phase(Decoder& d) { return read_value<DoorPhase>(d); }
DecodeResult<CarrierLeg> read_carrier_leg(Decoder& d) { return read_value<CarrierLeg>(d); }
DecodeResult<Range<std::uint64_t>> read_range_record(Decoder& d) { return read_value<Range<std::uint64_t>>(d); }

}  // namespace halvore::world::save
