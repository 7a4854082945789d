#include "world/save/walker.hpp"

namespace halvore::world::save {

EncodeStatus write_stride_record(Encoder& e, const sim::Stride& stride) { return write_value(e, stride); }
DecodeResult<sim::Stride> read_stride_record(Decoder& d) { return read_value<sim::Stride>(d); }

}  // namespace halvore::world::save
