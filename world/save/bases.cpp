/*
 * Holds the one compiled body of each large codec the header only declares, all forwarding to
 * RecordCodec, and the functions that write or read a building whole or in pieces. Writers for the
 * phase, zone and controller put their key before the value; the others write a bare value,
 * leaving any key to the caller.
 */
#include "world/save/bases.hpp"

namespace halvore::world::save {

// These members belong to full specialisations, so they are ordinary functions that must be
// defined exactly once; a type declared out of line in the header needs its own line below or its
// uses fail to link.
#define HALVORE_SAVE_CODEC_BODY(T)                                                                         \
    std::string Codec<T>::description() { return RecordCodec<T>::description(); }                         \
    EncodeStatus Codec<T>::write(Encoder& e, const T& v) { return RecordCodec<T>::write(e, v); }           \
    DecodeStatus Codec<T>::read(Decoder& d, T& out) { return RecordCodec<T>::read(d, out); }              \
    void Codec<T>::dump(Dumper& out, const T& v) { RecordCodec<T>::dump(out, v); }
HALVORE_SAVE_CODEC_BODY(Building)
HALVORE_SAVE_CODEC_BODY(Places)
HALVORE_SAVE_CODEC_BODY(Factory)
HALVORE_SAVE_CODEC_BODY(DesignStore)
HALVORE_SAVE_CODEC_BODY(Research)
HALVORE_SAVE_CODEC_BODY(BuildingEffects)
#undef HALVORE_SAVE_CODEC_BODY

EncodeStatus write_building_record(Encoder& e, const Building& building) { return write_value(e, building); }
EncodeStatus write_door(Encoder& e, const Door& door) { return write_value(e, door); }
EncodeStatus write_fitted(Encoder& e, const Fitted& fitted) { return write_value(e, fitted); }
EncodeStatus write_door_phase(Encoder& e, DoorPhase phase) {
    e.write_name("phase");
    return write_value(e, phase);
}
EncodeStatus write_child(Encoder& e, const PodOccupant& child) { return write_value(e, child); }
// Uses the same pair form as the building record's zone field: centre (1, 2, 3) with radius 4 is
// saved as ((1, 2, 3), 4).
EncodeStatus write_building_zone(Encoder& e, const std::optional<BuildingZone>& zone) {
    e.write_name("zone");
    return As<std::optional<std::pair<glm::vec3, float>>>::write(e, zone);
}
// A missing controller still gets its key, followed by null.
EncodeStatus write_building_controller(Encoder& e, const std::shared_ptr<const formats::Controller>& controller) {
    e.write_name("controller");
    return SharedOrNull::write(e, controller);
}
DecodeResult<Building> read_building_record(Decoder& d) { return read_value<Building>(d); }
DecodeResult<Door> read_door_record(Decoder& d) { return read_value<Door>(d); }
DecodeResult<Fitted> read_fitted_record(Decoder& d) { return read_value<Fitted>(d); }

}  // namespace halvore::world::save
