#include "world/save/bases.hpp"

namespace halvore::world::save {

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

}  // namespace halvore::world::save
