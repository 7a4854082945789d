/*
 * Converts world records whose memory layout differs from their saved one: pending orders, weather
 * particles, the storm timer and building outlines. Each SavedAs pair mirrors itself, with to
 * building the saved value and from filling the live one, so a change to one side needs the same
 * change in the other. The outline codec writes and reads the stream itself, while the commander
 * and its camera go through the generic record functions.
 */
#include "world/save/world_records.hpp"

#include "world/save/variants.hpp"

namespace halvore::world::save {

SavedPending SavedAs<SavedPending, Pending>::to(const Pending& v) {
    return std::visit(
        [](const auto& order) -> SavedPending {
            using O = std::remove_cvref_t<decltype(order)>;
            // The unit moves out of the order to sit beside the kind, so Route and Guard carry
            // nothing more. The last branch takes whatever alternative remains and needs its kind
            // member.
            if constexpr (std::is_same_v<O, pending::Route>) return {order.unit, commander_order::Route{}};
            else if constexpr (std::is_same_v<O, pending::Guard>) return {order.unit, commander_order::Guard{}};
            else return {order.unit, commander_order::Build{order.kind}};
        },
        v);
}

DecodeStatus SavedAs<SavedPending, Pending>::from(const SavedPending& v, Pending& out) {
    out = std::visit(
        [&](const auto& kind) -> Pending {
            using K = std::remove_cvref_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, commander_order::Route>) return pending::Route{v.unit};
            else if constexpr (std::is_same_v<K, commander_order::Guard>) return pending::Guard{v.unit};
            else return pending::Build{v.unit, kind.type_word};
        },
        v.kind);
    return {};
}

SavedDownfall SavedAs<SavedDownfall, sim::WeatherParticles>::to(const sim::WeatherParticles& v) {
    SavedDownfall out{.world = v.positions,
                      .before = v.previous,
                      .reach = std::nullopt,
                      .last_ms = std::nullopt,
                      .rand = v.seed,
                      .flutter = {v.jitter_a, v.jitter_b}};
    // Half sizes are saved only while configured is 1; from turns a missing reach back into 0 with
    // zero sizes.
    if (v.configured == 1) out.reach = Reach{v.half_width, v.half_height};
    if (v.started) out.last_ms = v.last_ms;
    return out;
}

DecodeStatus SavedAs<SavedDownfall, sim::WeatherParticles>::from(const SavedDownfall& v, sim::WeatherParticles& out) {
    // The step walks both lists side by side.
    if (v.world.size() != v.before.size())
        return decode_fail(invalid_length(v.before.size(), "as many earlier positions as particles"));
    // Presence of the time stands for started, so a saved time of 0.0 still loads as started,
    // while none loads as not started.
    out.started = v.last_ms.has_value();
    out.last_ms = v.last_ms.value_or(0.0);
    out.positions = v.world;
    out.previous = v.before;
    out.configured = v.reach ? 1 : 0;
    out.half_width = v.reach ? v.reach->across : 0.0f;
    out.half_height = v.reach ? v.reach->up : 0.0f;
    out.seed = v.rand;
    out.jitter_a = v.flutter.lo;
    out.jitter_b = v.flutter.hi;
    return {};
}

SavedStorm SavedAs<SavedStorm, sim::Storm>::to(const sim::Storm& v) {
    switch (v.phase) {
    case sim::WeatherPhase::Rest: return {weather_phase::Rest{v.time_ms}, v.state};
    case sim::WeatherPhase::Due: return {weather_phase::Due{v.time_ms}, v.state};
    case sim::WeatherPhase::Ready: break;
    }
    // Ready has no time of its own, so whatever time_ms held is dropped here and loads as 0.
    return {weather_phase::Ready{}, v.state};
}

DecodeStatus SavedAs<SavedStorm, sim::Storm>::from(const SavedStorm& v, sim::Storm& out) {
    out.state = v.rand;
    // Cleared first because the Ready branch sets no time; Rest and Due overwrite it.
    out.time_ms = 0;
    if (const auto* rest = std::get_if<weather_phase::Rest>(&v.state)) {
        out.phase = sim::WeatherPhase::Rest;
        out.time_ms = rest->since_ms;
    } else if (const auto* due = std::get_if<weather_phase::Due>(&v.state)) {
        out.phase = sim::WeatherPhase::Due;
        out.time_ms = due->at_ms;
    } else {
        out.phase = sim::WeatherPhase::Ready;
    }
    return {};
}

EncodeStatus Codec<ObjectOutline>::write(Encoder& e, const ObjectOutline& v) {
    // Checked before the cast, so only a state with a contour name is written: with three names, 0
    // to 2 pass and 3 fails.
    if (v.state >= UnitNames<Contour>::names.size())
        return platform::fail("a building outline of kind " + std::to_string(v.state) + " has no saved form");
    return Codec<Saved>::write(e, Saved{static_cast<Contour>(v.state), v.points});
}

DecodeStatus Codec<ObjectOutline>::read(Decoder& d, ObjectOutline& out) {
    // Decoding into a local leaves out untouched when the read fails.
    Saved saved{};
    if (auto s = Codec<Saved>::read(d, saved); !s) return s;
    out.state = static_cast<std::uint8_t>(saved.first);
    out.points = std::move(saved.second);
    return {};
}

void Codec<ObjectOutline>::dump(Dumper& out, const ObjectOutline& v) {
    // Prints the raw number, so a state that write refuses can still be dumped.
    out.nested("state", [&] { out.leaf(std::to_string(v.state)); });
    out.nested("points", [&] { Codec<std::vector<glm::vec2>>::dump(out, v.points); });
}

EncodeStatus write_commander_state(Encoder& e, const Commander& commander) { return write_value(e, commander); }
DecodeResult<Commander> read_commander_state(Decoder& d) { return read_value<Commander>(d); }
EncodeStatus write_command_camera(Encoder& e, const CommandCamera& camera) { return write_value(e, camera); }
DecodeResult<CommandCamera> read_command_camera(Decoder& d) { return read_value<CommandCamera>(d); }

}  // namespace halvore::world::save
