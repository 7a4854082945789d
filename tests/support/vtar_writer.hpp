#pragma once
// Writes Vtar archives: the 16-byte header, the members' bytes one after the other from offset 16,
// and the 64-byte directory entries at the end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvore::test {

// A type code made of four ASCII letters, the first in the lowest byte ("MAT0").
constexpr std::uint32_t vtar_code(std::string_view letters) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4 && i < letters.size(); ++i)
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(letters[i])) << (8 * i);
    return code;
}

struct VtarMember {
    std::string name;  // Latin-1 bytes; more than 32 are cut
    std::uint32_t type_code = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t attr_a = 0;
    std::uint32_t attr_b = 0;
    std::uint32_t attr_c = 0;
};

struct VtarOptions {
    std::uint32_t version = 1;
    // Where set, these replace the values the writer would put in.
    std::int64_t length_word = -1;
    std::int64_t count_word = -1;
};

std::vector<std::uint8_t> write_vtar(const std::vector<VtarMember>& members, const VtarOptions& options = {});

// The byte offset of entry i's directory entry in an archive written by write_vtar, so that tests
// can damage single fields (offset 12 is the size, 56 the member offset).
std::size_t vtar_entry_at(const std::vector<std::uint8_t>& archive, std::size_t count, std::size_t i);

// A member's bytes from a text.
std::vector<std::uint8_t> bytes_of(std::string_view text);

}  // namespace halvore::test
