/*
 * Loads a Vtar archive into a map of named objects and finds which resource of a given extension
 * an object reaches, in its own list or through the objects it refers to. The map is filled by
 * read_objects_library, and the searches only read it. Plain lookups return pointers into the
 * library or entry, which must outlive them, while the recursive searches return copies.
 */
#include "formats/objects.hpp"

#include <algorithm>

#include "formats/vtar.hpp"
#include "platform/text.hpp"

namespace halvore::formats {
namespace {

constexpr std::size_t reference_size = 64;

bool names_object(const ResourceRef& r) {
    return !r.library.empty() && !r.member.empty() && resource_extension(r).empty();
}

// Depth first over object references, with the objects already searched at a depth no greater
// than now skipped: their answer is already known to be none, and a library whose references
// branch and rejoin would otherwise cost a power of its width.
std::optional<ResourceRef> search(const ObjectsLibrary& library, const ObjectEntry* entry, std::string_view extension,
                                  int depth, std::unordered_map<const ObjectEntry*, int>& failed) {
    if (depth >= max_object_depth || !entry) return std::nullopt;
    // An entry that failed at depth 2 was searched with two levels left, so at depth 3 it can add
    // nothing; at depth 1 a third level comes into reach and it is searched again.
    if (const auto it = failed.find(entry); it != failed.end() && it->second <= depth) return std::nullopt;
    // An entry's own resources win over those of the objects it refers to, whatever their order in
    // the list.
    if (const ResourceRef* r = object_resource_with_extension(*entry, extension)) return *r;
    for (const auto& r : entry->resources) {
        if (!names_object(r)) continue;
        // Only the member name is looked up, in this same library; an unknown one gives null,
        // which ends that branch.
        if (auto found = search(library, find_object(library, r.member), extension, depth + 1, failed)) return found;
    }
    failed[entry] = depth;
    return std::nullopt;
}

}  // namespace

std::vector<ResourceRef> read_object_references(Bytes bytes) {
    ByteCursor c(bytes, "object references");
    std::vector<ResourceRef> refs;
    refs.reserve(bytes.size() / reference_size);
    // Only whole records are read, so the names are always there.
    while (c.fits(reference_size)) {
        std::string library = c.read_name(32).value();
        refs.push_back({std::move(library), c.read_name(32).value()});
    }
    return refs;
}

FormatResult<ObjectsLibrary> read_objects_library(const std::filesystem::path& path) {
    HV_TRY_ASSIGN(const VtarArchive archive, open_vtar_archive(path));
    ObjectsLibrary library;
    for (const auto& entry : archive.entries) {
        HV_TRY_ASSIGN(const Bytes data, vtar_entry_data(archive, entry));
        // Of two members whose names differ only in case, the later replaces the earlier; the
        // entry keeps its name as written.
        library.objects.insert_or_assign(platform::ascii_lower(entry.name),
                                         ObjectEntry{entry.name, vtar_entry_type(entry), read_object_references(data)});
    }
    return library;
}

const ObjectEntry* find_object(const ObjectsLibrary& library, std::string_view name) {
    const auto it = library.objects.find(platform::ascii_lower(name));
    return it == library.objects.end() ? nullptr : &it->second;
}

std::string resource_extension(const ResourceRef& reference) {
    const auto dot = reference.member.rfind('.');
    if (dot == std::string::npos) return {};
    return platform::ascii_lower(std::string_view(reference.member).substr(dot + 1));
}

// The extension must be passed in lower case, as only the reference's side is lowered; the first
// match in list order wins.
const ResourceRef* object_resource_with_extension(const ObjectEntry& entry, std::string_view extension) {
    for (const auto& r : entry.resources)
        if (!r.library.empty() && !r.member.empty() && resource_extension(r) == extension) return &r;
    return nullptr;
}

const ResourceRef* object_mesh_ref(const ObjectEntry& entry) { return object_resource_with_extension(entry, "msh"); }

std::optional<ResourceRef> find_object_resource(const ObjectsLibrary& library, const ObjectEntry* entry,
                                                std::string_view extension, int depth) {
    std::unordered_map<const ObjectEntry*, int> failed;
    // A negative depth would allow more than max_object_depth levels, so it is raised to 0.
    return search(library, entry, extension, std::max(depth, 0), failed);
}

std::optional<ResourceRef> find_object_mesh(const ObjectsLibrary& library, const ObjectEntry* entry, int depth) {
    return find_object_resource(library, entry, "msh", depth);
}

}  // namespace halvore::formats
