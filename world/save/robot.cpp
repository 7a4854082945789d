#include "world/save/robot.hpp"

#include <tuple>

namespace halvore::world::save {

static_assert(std::tuple_size_v<decltype(describe_record(Of<Robot>{}).fields)> == robot_key_count);

EncodeStatus write_robot(Encoder& e, const Robot& robot) { return write_value(e, robot); }
DecodeResult<Robot> read_robot(Decoder& d) { return read_value<Robot>(d); }
EncodeStatus write_hero(Encoder& e, const Hero& hero) { return write_value(e, hero); }
DecodeResult<Hero> read_hero(Decoder& d) { return read_value<Hero>(d); }
EncodeStatus write_jitter(Encoder& e, const Stride& jitter) { return write_value(e, jitter); }
DecodeResult<Stride> read_jitter(Decoder& d) { return read_value<Stride>(d); }

}  // namespace halvore::world::save
