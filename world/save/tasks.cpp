/*
 * Gives tasks, walks and two optional parts plain functions over the codecs that the header's
 * tables describe.
 */
#include "world/save/tasks.hpp"

namespace halvore::world::save {

EncodeStatus write_task(Encoder& e, const sim::Task& task) { return write_value(e, task); }
DecodeResult<sim::Task> read_task(Decoder& d) { return read_value<sim::Task>(d); }
EncodeStatus write_walk(Encoder& e, const sim::Walk& walk) { return write_value(e, walk); }
DecodeResult<sim::Walk> read_walk(Decoder& d) { return read_value<sim::Walk>(d); }
// Two layers: a failed result is a decoding error, while a good result holding nullopt means none
// was saved.
DecodeResult<std::optional<sim::Pasture>> read_optional_pasture(Decoder& d) {
    return read_value<std::optional<sim::Pasture>>(d);
}
DecodeResult<std::optional<sim::Limit>> read_optional_limit(Decoder& d) {
    return read_value<std::optional<sim::Limit>>(d);
}

}  // namespace halvore::world::save
