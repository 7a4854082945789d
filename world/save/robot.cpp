/*
 * Holds the bodies of the robot and hero codecs, which forward to the RecordCodec of the same
 * type, and named entry points for robot, hero and jitter. A hero's record nests a whole robot, so
 * a change to the robot's fields changes both saved forms.
 */
#include "world/save/robot.hpp"

#include <tuple>

namespace halvore::world::save {

// The robot's two field lists join into 28 + 22 = 50 keys. Adding or dropping one stops the build
// until the count follows; a renamed or reordered key goes unnoticed here.
static_assert(std::tuple_size_v<decltype(describe_record(Of<Robot>{}).fields)> == robot_key_count);

std::string Codec<Robot>::description() { return RecordCodec<Robot>::description(); }
EncodeStatus Codec<Robot>::write(Encoder& e, const Robot& v) { return RecordCodec<Robot>::write(e, v); }
DecodeStatus Codec<Robot>::read(Decoder& d, Robot& out) { return RecordCodec<Robot>::read(d, out); }
void Codec<Robot>::dump(Dumper& out, const Robot& v) { RecordCodec<Robot>::dump(out, v); }
std::string Codec<Hero>::description() { return RecordCodec<Hero>::description(); }
EncodeStatus Codec<Hero>::write(Encoder& e, const Hero& v) { return RecordCodec<Hero>::write(e, v); }
DecodeStatus Codec<Hero>::read(Decoder& d, Hero& out) { return RecordCodec<Hero>::read(d, out); }
void Codec<Hero>::dump(Dumper& out, const Hero& v) { RecordCodec<Hero>::dump(out, v); }

EncodeStatus write_robot(Encoder& e, const Robot& robot) { return write_value(e, robot); }
DecodeResult<Robot> read_robot(Decoder& d) { return read_value<Robot>(d); }
EncodeStatus write_hero(Encoder& e, const Hero& hero) { return write_value(e, hero); }
DecodeResult<Hero> read_hero(Decoder& d) { return read_value<Hero>(d); }
EncodeStatus write_jitter(Encoder& e, const Stride& jitter) { return write_value(e, jitter); }
DecodeResult<Stride> read_jitter(Decoder& d) { return read_value<Stride>(d); }

}  // namespace halvore::world::save
