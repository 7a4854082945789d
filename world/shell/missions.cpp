#include "world/shell/missions.hpp"

#include "platform/text.hpp"

namespace halvore::world {

std::string underscore_key(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (const char c : text) {
        // One "_" per character: the continuation bytes of a UTF-8 sequence add none.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out.push_back(keep ? c : '_');
    }
    out.push_back('_');
    return out;
}

std::string path_to_lower_key(std::string_view path) {
    const auto first = path.find_first_not_of("/\\");
    if (first == std::string_view::npos) return underscore_key("");
    const auto last = path.find_last_not_of("/\\");
    return underscore_key(platform::ascii_lower(path.substr(first, last - first + 1)));
}

}  // namespace halvore::world
