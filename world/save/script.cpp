/*
 * Refuses a compiled script whose magic, handler order or opcodes are out of bounds, and gives
 * scripts, handlers and nodes plain read and write functions over the generic codec.
 */
#include "world/save/script.hpp"

namespace halvore::world::save {

DecodeStatus check_record(Of<formats::CompiledScript>, const formats::CompiledScript& script) {
    if (script.magic != 73) return mismatch("compiled script magic " + std::to_string(script.magic) + ", not 73");
    for (std::size_t j = 0; j < script.handlers.size(); ++j) {
        const formats::Handler& h = script.handlers[j];
        // Handlers indexed 0 and 2 fail at j = 1 with "indexed 2, not 1", so in a script that
        // passes, a handler's index is its place in the list.
        if (h.index < 0 || static_cast<std::size_t>(h.index) != j)
            return mismatch("handler " + dump_text(h.name) + " indexed " + std::to_string(h.index) + ", not " +
                            std::to_string(j));
        for (const formats::Node& node : h.nodes) {
            // The opcode is unsigned here, so a saved -1 is huge and fails this one test too; the
            // cast back makes the message show -1.
            if (node.opcode > 6)
                return mismatch("handler " + dump_text(h.name) + " node opcode " +
                                std::to_string(static_cast<std::int32_t>(node.opcode)));
        }
    }
    return {};
}

EncodeStatus write_script_file(Encoder& e, const formats::CompiledScript& script) { return write_value(e, script); }
EncodeStatus write_handler_record(Encoder& e, const formats::Handler& handler) { return write_value(e, handler); }
EncodeStatus write_node_record(Encoder& e, const formats::Node& node) { return write_value(e, node); }
DecodeResult<formats::CompiledScript> read_compiled_script_record(Decoder& d) {
    return read_value<formats::CompiledScript>(d);
}
DecodeResult<formats::Handler> read_handler_record(Decoder& d) { return read_value<formats::Handler>(d); }
DecodeResult<formats::Node> read_node_record(Decoder& d) { return read_value<formats::Node>(d); }

}  // namespace halvore::world::save
