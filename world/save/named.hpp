#pragma once
// The first record of a saved game's body: the names of the shared meshes and effect templates
// that the rest of the body refers to by position, and the unit definitions the world holds in
// memory rather than in the game's files.
//
// Layout: a CBOR map of three keys in this order: meshes ([(text, text)], library and member),
// effects ([text]), units ({text: [u8]}, keys ascending, each value the definition's bytes as an
// array of small integers). Names are returned as saved; resolving them is the loader's work.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "world/save/record.hpp"

namespace halvore::world::save {

struct Named {
    std::vector<std::pair<std::string, std::string>> meshes;
    std::vector<std::string> effects;
    std::map<std::string, std::vector<std::uint8_t>> units;

    static constexpr std::string_view record_name = "Named";
    static constexpr auto fields() {
        return std::tuple{field("meshes", &Named::meshes), field("effects", &Named::effects),
                          field("units", &Named::units)};
    }
    bool operator==(const Named&) const = default;
};

DecodeResult<Named> read_named_record(Decoder& d);
EncodeStatus write_named_record(Encoder& e, const Named& named);

}  // namespace halvore::world::save
