/*
 * Saves and loads console commands, parsed lines and waiting calls through the generic value
 * codec. Writing a call whose id does not fit in i32 panics instead of returning a failed status.
 */
#include "world/save/console.hpp"

namespace halvore::world::save {

EncodeStatus write_command(Encoder& e, const Command& command) { return write_value(e, command); }
DecodeResult<Command> read_command(Decoder& d) { return read_value<Command>(d); }
EncodeStatus write_console_line(Encoder& e, const ConsoleLine& line) { return write_value(e, line); }
DecodeResult<ConsoleLine> read_console_line(Decoder& d) { return read_value<ConsoleLine>(d); }
EncodeStatus write_console_call(Encoder& e, const ConsoleCall& call) { return write_value(e, call); }
DecodeResult<ConsoleCall> read_console_call(Decoder& d) { return read_value<ConsoleCall>(d); }

}  // namespace halvore::world::save
