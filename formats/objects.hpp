#pragma once
// The objects library (objects.rlb), a Vtar archive with one member per object: the member's
// name is the object's, its type code is kept as text, and its bytes are 64-byte resource
// references (library name, member name; 32 bytes each, NUL-padded). Bytes after the last whole
// reference are ignored. A member name with an extension names a file resource (msh, ctl, cpt,
// ndp, bas ...); one without, or ending in '.', names another object of the library.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct ResourceRef {
    std::string library;
    std::string member;
    bool operator==(const ResourceRef&) const = default;
};

struct ObjectEntry {
    std::string name;
    std::string type_text;
    std::vector<ResourceRef> resources;
};

// Keyed by the object name with A to Z lowered (other characters as they are).
struct ObjectsLibrary {
    std::unordered_map<std::string, ObjectEntry> objects;
};

// Object references are followed this many levels deep at most; rings end there.
inline constexpr int max_object_depth = 4;

FormatResult<ObjectsLibrary> read_objects_library(const std::filesystem::path& path);
// The references of one object member.
std::vector<ResourceRef> read_object_references(Bytes bytes);

const ObjectEntry* find_object(const ObjectsLibrary& library, std::string_view name);
// The text after the last '.' of the member, A to Z lowered; empty without one.
std::string resource_extension(const ResourceRef& reference);
const ResourceRef* object_resource_with_extension(const ObjectEntry& entry, std::string_view extension);
const ResourceRef* object_mesh_ref(const ObjectEntry& entry);
// Follows object references depth first; callers start with depth 0.
std::optional<ResourceRef> find_object_resource(const ObjectsLibrary& library, const ObjectEntry* entry,
                                                std::string_view extension, int depth = 0);
std::optional<ResourceRef> find_object_mesh(const ObjectsLibrary& library, const ObjectEntry* entry, int depth = 0);

}  // namespace halvore::formats
