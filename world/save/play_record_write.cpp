// The writer of the Play record, in a translation unit of its own: the whole record's codecs
// instantiated beside its reader overflow the string table of a Windows object file.
#include "world/save/play_record.hpp"

namespace halvore::world::save {

EncodeStatus write_play(Encoder& e, const Play& play) { return write_value(e, play); }

}  // namespace halvore::world::save
