#pragma once
// Writes objects libraries: a Vtar archive with one member of 64-byte resource references per
// object.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvore::test {

struct ObjectFixture {
    std::string name;
    std::string type = "OBJ0";  // four letters
    std::vector<std::pair<std::string, std::string>> refs;  // (library, member)
    std::size_t extra_bytes = 0;  // trailing bytes after the last whole reference
};

std::vector<std::uint8_t> object_member_bytes(const ObjectFixture& object);
std::vector<std::uint8_t> write_objects_library(const std::vector<ObjectFixture>& objects);

}  // namespace halvore::test
