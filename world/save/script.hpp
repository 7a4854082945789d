#pragma once
// Saved form of a compiled mission script, kept whole inside each interpreter so that a loaded
// game runs the script it was saved with.
//
// Layout: CompiledScript a map of 2 (magic: i32, handlers: [Handler]); Handler a map of 3 (name:
// text, index: i32, nodes: [Node]); Node a map of 4 (head: [i32; 4], opcode: i32, operands: [i32],
// trailer: i32). The node words are held as u32 in memory and saved as the i32 of their bits.
//
// A saved script is code from outside: what the script file's reader refuses (a magic other than
// 73, a handler indexed other than by its place, an opcode word above 6) marks a damaged save and
// is refused here too. The words the interpreter follows as indices (operands, variable and
// formula numbers, jump and switch targets) may name nothing in sound game files as well; the
// interpreter checks each one where it uses it.
#include "formats/scr.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

constexpr auto describe_record(Of<formats::Node>) {
    using N = formats::Node;
    return record("Node", field_with<As<std::array<std::int32_t, 4>>>("head", &N::head),
                  field_with<As<std::int32_t>>("opcode", &N::opcode),
                  field_with<As<std::vector<std::int32_t>>>("operands", &N::operands),
                  field_with<As<std::int32_t>>("trailer", &N::trailer));
}

constexpr auto describe_record(Of<formats::Handler>) {
    using H = formats::Handler;
    return record("Handler", field("name", &H::name), field("index", &H::index), field("nodes", &H::nodes));
}

constexpr auto describe_record(Of<formats::CompiledScript>) {
    using S = formats::CompiledScript;
    return record("CompiledScript", field("magic", &S::magic), field("handlers", &S::handlers));
}

DecodeStatus check_record(Of<formats::CompiledScript>, const formats::CompiledScript& script);

EncodeStatus write_script_file(Encoder& e, const formats::CompiledScript& script);
EncodeStatus write_handler_record(Encoder& e, const formats::Handler& handler);
EncodeStatus write_node_record(Encoder& e, const formats::Node& node);
DecodeResult<formats::CompiledScript> read_compiled_script_record(Decoder& d);
DecodeResult<formats::Handler> read_handler_record(Decoder& d);
DecodeResult<formats::Node> read_node_record(Decoder& d);

}  // namespace halvore::world::save
