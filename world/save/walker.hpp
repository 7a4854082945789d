#pragma once
// Saved forms of the walker's own records.
//
// Layout: Stride a map of 2 (a, b: three-float vectors), a walker's travel over its two
// animation spans.
#include "sim/machine.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

constexpr auto describe_record(Of<sim::Stride>) {
    using S = sim::Stride;
    return record("Stride", field("a", &S::a), field("b", &S::b));
}

EncodeStatus write_stride_record(Encoder& e, const sim::Stride& stride);
DecodeResult<sim::Stride> read_stride_record(Decoder& d);

}  // namespace halvore::world::save
