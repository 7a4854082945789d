#pragma once
// Saved forms of a machine's motion plan: the wizard's timed points and the segment it follows,
// and the trail of places and records that feeds it.
//
// Layout (maps keyed by field names in this order):
//   Point position, velocity, heading: [f32; 3]; time_ms: f64; flags: u32
//   Segment from, from_velocity, facing: [f32; 3]; to: Point; start_ms: f64
//   Wizard points [Point] front first; stop: Point?; segment: Segment?; cut; holding
//   Place position [f32; 3]; level; rest; on: [u64, u64]?
//   Record point: Point; on: [u64, u64]?; corner: [f32; 3]?
//   Trail places [Place]; records [Record]; on: [u64, u64]?; speed: f32; emptied; off: u32;
//     due [f64; 2]
#include "sim/wizard.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

constexpr auto describe_record(Of<sim::Point>) {
    using P = sim::Point;
    return record("Point", field("position", &P::position), field("velocity", &P::velocity),
                  field("heading", &P::heading), field("time_ms", &P::time_ms), field("flags", &P::flags));
}

constexpr auto describe_record(Of<sim::Segment>) {
    using S = sim::Segment;
    return record("Segment", field("from", &S::from), field("from_velocity", &S::from_velocity),
                  field("facing", &S::facing), field("to", &S::to), field("start_ms", &S::start_ms));
}

constexpr auto describe_record(Of<sim::Wizard>) {
    using W = sim::Wizard;
    return record("Wizard", field("points", &W::points), field("stop", &W::stop), field("segment", &W::segment),
                  field("cut", &W::cut), field("holding", &W::holding));
}

constexpr auto describe_record(Of<sim::TrailPlace>) {
    using P = sim::TrailPlace;
    return record("Place", field("position", &P::position), field("level", &P::level), field("rest", &P::rest),
                  field("on", &P::on));
}

constexpr auto describe_record(Of<sim::TrailRecord>) {
    using R = sim::TrailRecord;
    return record("Record", field("point", &R::point), field("on", &R::on), field("corner", &R::corner));
}

constexpr auto describe_record(Of<sim::Trail>) {
    using T = sim::Trail;
    return record("Trail", field("places", &T::places), field("records", &T::records), field("on", &T::on),
                  field("speed", &T::speed), field("emptied", &T::emptied), field("off", &T::off),
                  field("due", &T::due));
}

EncodeStatus write_wizard(Encoder& e, const sim::Wizard& wizard);
DecodeResult<sim::Wizard> read_wizard(Decoder& d);
EncodeStatus write_trail(Encoder& e, const sim::Trail& trail);
DecodeResult<sim::Trail> read_trail(Decoder& d);

}  // namespace halvore::world::save
