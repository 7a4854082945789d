/*
 * Saves and loads hallways through write_value and read_value, whole maps or single records; links
 * have only a reader of their own here, being written as part of their hallway.
 */
#include "world/save/hallway.hpp"

namespace halvore::world::save {

EncodeStatus write_hallway_map(Encoder& e, const HallWayMap& hallways) { return write_value(e, hallways); }
EncodeStatus write_hallway_record(Encoder& e, const formats::HallWay& hallway) { return write_value(e, hallway); }
EncodeStatus write_hallway_vertex_record(Encoder& e, const formats::Vertex& vertex) { return write_value(e, vertex); }
DecodeResult<formats::HallWay> read_hallway_record(Decoder& d) { return read_value<formats::HallWay>(d); }
DecodeResult<formats::Vertex> read_hallway_vertex_record(Decoder& d) { return read_value<formats::Vertex>(d); }
DecodeResult<formats::Link> read_hallway_link_record(Decoder& d) { return read_value<formats::Link>(d); }
DecodeResult<HallWayMap> read_hallway_map(Decoder& d) { return read_value<HallWayMap>(d); }
// Sharing is not kept: a hallway held in two places when saved comes back as two equal objects, so
// pointers cannot tell whether they were one.
DecodeResult<std::shared_ptr<const formats::HallWay>> read_shared_hallway(Decoder& d) {
    return read_value<std::shared_ptr<const formats::HallWay>>(d);
}

}  // namespace halvore::world::save
