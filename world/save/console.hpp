#pragma once
// Saved forms of the mission console: its parsed lines and the calls waiting to be run.
//
// Layout: Command a one-entry map from the variant's name to a map of its fields: Create (x, y,
// heading, clan: i32, file: text), BCreate (x, y, z, clan: i32, file: text), Death (x, y, radius:
// i32). ConsoleLine a map of 3 (key: text, command: Command?, type_word: u32); ConsoleCall a map
// of 3 (command: Command, type_word: u32, id: i32). The calls' ids are those the world hands out,
// all within i32; the world keeps them wider.
#include "world/mission/progress.hpp"
#include "world/save/variants.hpp"

namespace halvore::world::save {

constexpr auto describe_enum(Of<Command>) {
    namespace c = console_command;
    return enumeration(
        "Command",
        struct_variant<c::Create>("Create", field("x", &c::Create::x), field("y", &c::Create::y),
                                  field("heading", &c::Create::heading), field("clan", &c::Create::clan),
                                  field("file", &c::Create::file)),
        struct_variant<c::BCreate>("BCreate", field("x", &c::BCreate::x), field("y", &c::BCreate::y),
                                   field("z", &c::BCreate::z), field("clan", &c::BCreate::clan),
                                   field("file", &c::BCreate::file)),
        struct_variant<c::Death>("Death", field("x", &c::Death::x), field("y", &c::Death::y),
                                 field("radius", &c::Death::radius)));
}

// A call's id, held as i64 and saved as the i32 it always is.
template <>
struct SavedAs<std::int32_t, std::int64_t> {
    static std::int32_t to(std::int64_t v) {
        if (!std::in_range<std::int32_t>(v)) platform::panic("a console call's id beyond the ids the world hands out");
        return static_cast<std::int32_t>(v);
    }
    static DecodeStatus from(std::int32_t v, std::int64_t& out) {
        out = v;
        return {};
    }
};

constexpr auto describe_record(Of<ConsoleLine>) {
    using L = ConsoleLine;
    return record("ConsoleLine", field("key", &L::key), field("command", &L::command),
                  field("type_word", &L::type_word));
}

constexpr auto describe_record(Of<ConsoleCall>) {
    using C = ConsoleCall;
    return record("ConsoleCall", field("command", &C::command), field("type_word", &C::type_word),
                  field_with<As<std::int32_t>>("id", &C::id));
}

EncodeStatus write_command(Encoder& e, const Command& command);
DecodeResult<Command> read_command(Decoder& d);
EncodeStatus write_console_line(Encoder& e, const ConsoleLine& line);
DecodeResult<ConsoleLine> read_console_line(Decoder& d);
EncodeStatus write_console_call(Encoder& e, const ConsoleCall& call);
DecodeResult<ConsoleCall> read_console_call(Decoder& d);

}  // namespace halvore::world::save
