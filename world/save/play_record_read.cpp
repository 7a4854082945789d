// The reader of the Play record, apart from its writer (see play_record_write.cpp).
#include "world/save/play_record.hpp"

namespace halvore::world::save {

DecodeResult<Play> read_play(Decoder& d) {
    Play play;
    // Lists are read onto what the value holds: the stack starts empty here.
    play.modes.clear();
    if (auto s = Codec<Play>::read(d, play); !s) return decode_fail(std::move(s).error());
    return play;
}

}  // namespace halvore::world::save
