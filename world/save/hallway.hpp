#pragma once
// Saved form of a building's hallway, the walkable graph inside it.
//
// Layout: HallWay a map of 2 (vertices: [Vertex], links: [Link]); Vertex a map of 3 (position:
// [f32; 3], flags, joint: u32); Link a map of 3 (start, end: u32, tail: [u32; 8]). The tail words
// are held as i32 in memory and saved as the u32 of their bits. Links are not checked against the
// vertices: the users of a hallway check every vertex number they follow.
#include "formats/hallway.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

constexpr auto describe_record(Of<formats::Vertex>) {
    using V = formats::Vertex;
    return record("Vertex", field_with<As<std::array<float, 3>>>("position", &V::position), field("flags", &V::flags),
                  field("joint", &V::joint));
}

constexpr auto describe_record(Of<formats::Link>) {
    using L = formats::Link;
    return record("Link", field("start", &L::start), field("end", &L::end),
                  field_with<As<std::array<std::uint32_t, 8>>>("tail", &L::tail));
}

constexpr auto describe_record(Of<formats::HallWay>) {
    using H = formats::HallWay;
    return record("HallWay", field("vertices", &H::vertices), field("links", &H::links));
}

// The named hallways of a construction, in ascending name order.
using HallWayMap = std::map<std::string, std::shared_ptr<const formats::HallWay>>;

EncodeStatus write_hallway_map(Encoder& e, const HallWayMap& hallways);
EncodeStatus write_hallway_record(Encoder& e, const formats::HallWay& hallway);
EncodeStatus write_hallway_vertex_record(Encoder& e, const formats::Vertex& vertex);
DecodeResult<formats::HallWay> read_hallway_record(Decoder& d);
DecodeResult<formats::Vertex> read_hallway_vertex_record(Decoder& d);
DecodeResult<formats::Link> read_hallway_link_record(Decoder& d);
DecodeResult<HallWayMap> read_hallway_map(Decoder& d);
// A new shared hallway of its own for every value read.
DecodeResult<std::shared_ptr<const formats::HallWay>> read_shared_hallway(Decoder& d);

}  // namespace halvore::world::save
