#pragma once
// Saved forms of three small records of the game's data: a reference to one member of a resource
// archive, one build scheme of BuildDat.lst, and one row of a key action table.
//
// Layout: ResourceRef a map of 2 (library, member: texts); BuildScheme a map of 2 (name: text,
// members: [text]); Action a map of 12 (device, modifier, key: texts; pressed: bool; target,
// command: texts; value: f32; index: i32; state: text; ramp: f32; ramp_time: i32; note: text).
#include "formats/lines.hpp"
#include "formats/objects.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

constexpr auto describe_record(Of<formats::ResourceRef>) {
    using R = formats::ResourceRef;
    return record("ResourceRef", field("library", &R::library), field("member", &R::member));
}

// A save holds one reference for each of an explosion's twelve slots, thousands in a battle: the
// map a writer gives is read straight from its bytes, anything else as every record is.
template <>
struct Codec<formats::ResourceRef> : RecordCodec<formats::ResourceRef> {
    static DecodeStatus read(Decoder& d, formats::ResourceRef& out) {
        static constexpr std::array<std::uint8_t, 9> head_and_library = {0xA2, 0x67, 'l', 'i', 'b', 'r', 'a', 'r', 'y'};
        static constexpr std::array<std::uint8_t, 7> member = {0x66, 'm', 'e', 'm', 'b', 'e', 'r'};
        if (!d.holds_pushed()) {
            const std::uint64_t at = d.offset();
            const std::uint32_t depth = d.depth();
            // The record takes a level of nesting, so without one left the plain read refuses it.
            if (depth > 0 && d.take_exact(head_and_library) && d.take_plain_text(out.library) &&
                d.take_exact(member) && d.take_plain_text(out.member))
                return {};
            d.rewind(at, depth);
        }
        return RecordCodec<formats::ResourceRef>::read(d, out);
    }
};

constexpr auto describe_record(Of<formats::BuildScheme>) {
    using S = formats::BuildScheme;
    return record("BuildScheme", field("name", &S::name), field("members", &S::members));
}

constexpr auto describe_record(Of<formats::Action>) {
    using A = formats::Action;
    return record("Action", field("device", &A::device), field("modifier", &A::modifier), field("key", &A::key),
                  field("pressed", &A::pressed), field("target", &A::target), field("command", &A::command),
                  field("value", &A::value), field("index", &A::index), field("state", &A::state),
                  field("ramp", &A::ramp), field("ramp_time", &A::ramp_time), field("note", &A::note));
}

EncodeStatus write_resource_ref(Encoder& e, const formats::ResourceRef& ref);
EncodeStatus write_build_scheme(Encoder& e, const formats::BuildScheme& scheme);
EncodeStatus write_action(Encoder& e, const formats::Action& action);
DecodeResult<formats::ResourceRef> read_resource_ref_record(Decoder& d);
DecodeResult<formats::BuildScheme> read_build_scheme_record(Decoder& d);
DecodeResult<formats::Action> read_action_record(Decoder& d);

}  // namespace halvore::world::save
