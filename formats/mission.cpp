/*
 * Decodes a mission file front to back through one ByteCursor, then answers questions about the
 * decoded data. The section readers share that cursor, so each must consume exactly its own bytes
 * or everything after it is misread. HV_TRY and HV_TRY_ASSIGN pass the first failure up, so
 * read_mission_file returns either the whole mission or an error, not a partial one. The later
 * functions are pure lookups on the result: lodes come from the point records, clan ids from
 * object parameters, and the relation matrix from the clans' name-keyed relations.
 */
#include "formats/mission.hpp"

#include <bit>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/arith.hpp"
#include "platform/text.hpp"

namespace halvore::formats {

namespace {

constexpr std::uint32_t kStringLimit = 4096;
constexpr std::uint32_t kObjectMarker = 0x80000002;

// Reserves no more than the bytes left could hold, whatever the count says.
template <class T>
void reserve_for(std::vector<T>& list, std::uint64_t count, const ByteCursor& c, std::uint64_t item_size) {
    // item_size is the fewest bytes one item takes in the file. A count of 4294967295 with 120
    // bytes left and 12-byte points reserves 10; the loop that follows still runs by the count and
    // fails at the first read past the end.
    list.reserve(static_cast<std::size_t>(std::min(count, c.remaining() / item_size)));
}

FormatResult<std::array<std::uint32_t, 4>> read_words(ByteCursor& c) {
    std::array<std::uint32_t, 4> words{};
    for (auto& w : words) {
        HV_TRY_ASSIGN(w, c.read_u32());
    }
    return words;
}

FormatResult<PointList> read_point_list(ByteCursor& c) {
    PointList list;
    HV_TRY_ASSIGN(list.tag, c.read_u32());
    HV_TRY_ASSIGN(const std::uint32_t n, c.read_u32());
    reserve_for(list.points, n, c, 12);
    for (std::uint32_t i = 0; i < n; ++i) {
        HV_TRY_ASSIGN(auto p, c.read_vec3());
        list.points.push_back(p);
    }
    return list;
}

FormatResult<Zone> read_zone(ByteCursor& c) {
    Zone z;
    HV_TRY_ASSIGN(z.kind, c.read_u32());
    HV_TRY_ASSIGN(z.position, c.read_vec3());
    HV_TRY_ASSIGN(z.inner, c.read_f32());
    HV_TRY_ASSIGN(z.outer, c.read_f32());
    return z;
}

// A repeated name overwrites the earlier value but keeps its place: (A,1), (B,0), (A,2) gives
// (A,2), (B,0). Names are compared exactly here; case is folded only in clan_relation_matrix.
FormatResult<void> read_relations(ByteCursor& c, Clan& clan) {
    HV_TRY_ASSIGN(const std::uint32_t n, c.read_u32());
    std::unordered_map<std::string, std::size_t> seen;
    for (std::uint32_t i = 0; i < n; ++i) {
        HV_TRY_ASSIGN(auto name, read_counted_string(c));
        HV_TRY_ASSIGN(const std::uint32_t value, c.read_u32());
        // The map stores an index, not a pointer, because relations may reallocate as it grows. It
        // copies the name as its key, so moving the name afterwards leaves the key intact.
        auto [it, fresh] = seen.try_emplace(name, clan.relations.size());
        if (fresh)
            clan.relations.emplace_back(std::move(name), value);
        else
            clan.relations[it->second].second = value;
    }
    return {};
}

FormatResult<Clan> read_clan(ByteCursor& c) {
    Clan clan;
    HV_TRY_ASSIGN(clan.name, read_counted_string(c));
    HV_TRY_ASSIGN(clan.parent, c.read_i32());
    HV_TRY_ASSIGN(clan.base.x, c.read_f32());
    HV_TRY_ASSIGN(clan.base.y, c.read_f32());
    HV_TRY_ASSIGN(clan.kind, c.read_u32());
    HV_TRY_ASSIGN(clan.ai_script, read_counted_string(c));
    HV_TRY_ASSIGN(const std::uint32_t zones, c.read_u32());
    // A zone takes 4 + 12 + 4 + 4 = 24 bytes.
    reserve_for(clan.zones, zones, c, 24);
    for (std::uint32_t i = 0; i < zones; ++i) {
        HV_TRY_ASSIGN(auto z, read_zone(c));
        clan.zones.push_back(z);
    }
    HV_TRY_ASSIGN(clan.behaviour, read_counted_string(c));
    HV_TRY_ASSIGN(clan.minds, c.read_u32());
    HV_TRY(read_relations(c, clan));
    return clan;
}

FormatResult<void> read_params(ByteCursor& c, MissionObject& object) {
    HV_TRY_ASSIGN(const std::uint32_t n, c.read_u32());
    std::unordered_map<std::string, std::size_t> seen;
    for (std::uint32_t i = 0; i < n; ++i) {
        ObjectParam param;
        HV_TRY_ASSIGN(param.kind, c.read_u32());
        for (auto& v : param.values) {
            // One kind word decides the reading of all three values: 0 means floats, anything else
            // integers. The bits are stored untouched and only interpreted by as_int or as_float.
            v.is_integer = param.kind != 0;
            HV_TRY_ASSIGN(v.bits, c.read_u32());
        }
        HV_TRY_ASSIGN(param.name, read_counted_string(c));
        // As with relations, a later parameter of the same name replaces the whole earlier one in
        // its old position, so find_object_param can stop at its first match.
        auto [it, fresh] = seen.try_emplace(param.name, object.params.size());
        if (fresh)
            object.params.push_back(std::move(param));
        else
            object.params[it->second] = std::move(param);
    }
    return {};
}

FormatResult<MissionObject> read_object(ByteCursor& c) {
    MissionObject o;
    HV_TRY_ASSIGN(o.kind, c.read_u32());
    // Taken before the marker is read, so the error names the offset of the marker itself. A
    // mismatch here usually means the previous object or section was read with the wrong length.
    const std::uint64_t marker_at = c.pos();
    HV_TRY_ASSIGN(const std::uint32_t marker, c.read_u32());
    if (marker != kObjectMarker)
        return std::unexpected(
            c.error(fmt::format("expected the object marker at {}, found 0x{:08x}", marker_at, marker)));
    HV_TRY_ASSIGN(o.type_name, read_counted_string(c));
    HV_TRY_ASSIGN(o.word_a, c.read_u32());
    HV_TRY_ASSIGN(o.logical_id, c.read_u32());
    HV_TRY_ASSIGN(o.position, c.read_vec3());
    HV_TRY_ASSIGN(o.word_b, c.read_u32());
    HV_TRY_ASSIGN(o.word_c, c.read_u32());
    HV_TRY_ASSIGN(o.yaw, c.read_f32());
    HV_TRY_ASSIGN(o.scale, c.read_vec3());
    HV_TRY_ASSIGN(o.second_name, read_counted_string(c));
    HV_TRY_ASSIGN(o.words, read_words(c));
    HV_TRY(read_params(c, o));
    return o;
}

FormatResult<PointRecord> read_point_record(ByteCursor& c) {
    PointRecord r;
    HV_TRY_ASSIGN(r.position, c.read_vec3());
    HV_TRY_ASSIGN(r.words, read_words(c));
    return r;
}

}  // namespace

float ParamValue::as_float() const { return std::bit_cast<float>(bits); }

FormatResult<std::string> read_counted_string(ByteCursor& c) {
    const std::uint64_t at = c.pos();
    HV_TRY_ASSIGN(const std::uint32_t n, c.read_u32());
    // Checked before any bytes are taken, so a misread length is reported at its own offset. A
    // length of 0 passes and gives an empty string.
    if (n > kStringLimit || n > c.remaining())
        return std::unexpected(c.error(fmt::format("implausible string length {} at {}", n, at)));
    HV_TRY_ASSIGN(Bytes raw, c.read_bytes(n));
    // The text ends before the first 0xCD; zero bytes at its end are dropped. Each byte is one
    // character, so the zeros are the text's trailing NUL characters.
    ByteCursor text(raw, c.file(), 0, "counted string");
    // Counts the bytes to keep; the loop ends at 0xCD or when the cursor runs out. For the bytes
    // 'O' 'r' 'e' 0 0 CD 'x' the count is 5, and dropping the two trailing zeros leaves "Ore". A
    // zero between letters stays.
    std::uint64_t len = 0;
    for (auto b = text.read_u8(); b && *b != 0xCD; b = text.read_u8()) ++len;
    std::string out = decode_latin1(text.member(0, len, c.file(), "counted string").bytes());
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

FormatResult<MissionData> read_mission_file(Bytes bytes, std::string_view name) {
    ByteCursor c(bytes, name);
    MissionData m;
    HV_TRY_ASSIGN(m.head_word, c.read_u32());
    HV_TRY_ASSIGN(const std::uint32_t lists, c.read_u32());
    // Each list takes at least its two words.
    reserve_for(m.point_lists, lists, c, 8);
    for (std::uint32_t i = 0; i < lists; ++i) {
        HV_TRY_ASSIGN(auto list, read_point_list(c));
        m.point_lists.push_back(std::move(list));
    }
    HV_TRY(c.skip(4));
    const std::uint64_t clans_at = c.pos();
    HV_TRY_ASSIGN(const std::uint32_t clans, c.read_u32());
    // Clans past the cap are read and dropped, and the cap refuses the file only once the whole
    // of it has read: every fault of its own shows first.
    for (std::uint32_t i = 0; i < clans; ++i) {
        // Every clan must be read in full even when it is dropped, since its length is known only
        // by reading it and the clan word follows the last one.
        HV_TRY_ASSIGN(auto clan, read_clan(c));
        if (i < kMaxClans) m.clans.push_back(std::move(clan));
    }
    HV_TRY_ASSIGN(m.clan_word, c.read_u32());
    HV_TRY_ASSIGN(const std::uint32_t objects, c.read_u32());
    for (std::uint32_t i = 0; i < objects; ++i) {
        HV_TRY_ASSIGN(auto object, read_object(c));
        m.objects.push_back(std::move(object));
    }
    HV_TRY_ASSIGN(m.map_path, read_counted_string(c));
    // This word and the one after the second text are not kept, but they must be read to stay
    // aligned, and a file that ends inside them is refused.
    HV_TRY(c.read_u32());
    HV_TRY_ASSIGN(m.second_text, read_counted_string(c));
    HV_TRY(c.read_u32());
    HV_TRY_ASSIGN(const std::uint32_t records, c.read_u32());
    // A point record takes 12 + 4 * 4 = 28 bytes.
    reserve_for(m.point_records, records, c, 28);
    for (std::uint32_t i = 0; i < records; ++i) {
        HV_TRY_ASSIGN(auto r, read_point_record(c));
        m.point_records.push_back(r);
    }
    if (!c.at_end()) return std::unexpected(c.error(fmt::format("{} bytes left after the trailer", c.remaining())));
    if (clans > kMaxClans)
        return std::unexpected(c.error(fmt::format("{} clans at {} are more than {}", clans, clans_at, kMaxClans)));
    return m;
}

std::vector<OreLode> mission_lodes(const MissionData& data) {
    std::vector<OreLode> lodes;
    lodes.reserve(data.point_records.size());
    for (const PointRecord& r : data.point_records) {
        // The word holds the float's bit pattern, so it is reinterpreted, not converted:
        // 0x42C80000 is 100.0. NaN and infinities become 0 so that sums over lodes stay
        // finite-valued at the source.
        const float amount = std::bit_cast<float>(r.words[1]);
        lodes.push_back({r.position, std::isfinite(amount) ? amount : 0.0f, r.words[2], r.words[0] != 0});
    }
    return lodes;
}

float object_scale(const MissionObject& object) {
    // Only x is used, as a uniform scale; y and z are ignored, and other kinds give 1 whatever
    // their stored scale.
    return object.kind == 2 || object.kind == 3 ? object.scale.x : 1.0f;
}

// None means the parameter is absent; a stored 0 or a negative id is returned as it is. Integer
// bits are read as signed, so 0xFFFFFFFF gives -1.
std::optional<std::int64_t> object_clan_id(const MissionObject& object) {
    const ObjectParam* p = find_object_param(object, "ClanID");
    if (!p) return std::nullopt;
    const ParamValue& v = p->values[0];
    if (v.is_integer) return std::int64_t{v.as_int()};
    // A plain cast from a float that is NaN or outside the integer's range would be undefined
    // behaviour.
    return platform::saturate_cast<std::int64_t>(v.as_float());
}

// The name must match exactly, case included. The pointer points into object.params, so it lasts
// only until that vector is changed or destroyed; null means no match.
const ObjectParam* find_object_param(const MissionObject& object, std::string_view name) {
    for (const auto& p : object.params)
        if (p.name == name) return &p;
    return nullptr;
}

// Gives the folder that directly holds the map: "a/b\\c.x" splits into "a", "b", "c.x" and yields
// "b". A path without a separator has one piece and yields an empty string. The pieces are views
// into map_path, hence the copy on return.
std::string mission_name(const MissionData& data) {
    std::vector<std::string_view> pieces;
    std::string_view path = data.map_path;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find_first_of("/\\", start);
        pieces.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces.size() < 2 ? std::string() : std::string(pieces[pieces.size() - 2]);
}

// The passes run from weakest to strongest rule, so their order matters: stated relations, then
// rows of kind 3, then the diagonal and columns of kind 3. With A (kind 0, stating 0 towards B)
// and B (kind 3), the rows end as A: 2, 1 and B: 1, 2.
RelationTable clan_relation_matrix(const std::vector<Clan>& clans) {
    const std::size_t n = clans.size();
    // Pairs nobody states stay 0. The size grows with the square of the clan count: the cap of
    // 1024 gives 1048576 cells.
    RelationTable table{n, std::vector<std::uint32_t>(n * n, 0)};
    // The first clan of each case-folded name.
    std::unordered_map<std::string, std::size_t> by_name;
    for (std::size_t j = 0; j < n; ++j) by_name.try_emplace(platform::ascii_lower(clans[j].name), j);
    // Relations towards unknown names are ignored. Only the row's side is written, so the table
    // need not be symmetric.
    for (std::size_t i = 0; i < n; ++i)
        for (const auto& [name, value] : clans[i].relations)
            if (auto it = by_name.find(platform::ascii_lower(name)); it != by_name.end()) table.at(i, it->second) = value;
    for (std::size_t i = 0; i < n; ++i)
        if (clans[i].kind == 3)
            for (std::size_t j = 0; j < n; ++j) table.at(i, j) = 1;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            // The diagonal is tested first so that a clan of kind 3 has 2 towards itself,
            // replacing the 1 its row was filled with.
            if (i == j)
                table.at(i, j) = 2;
            else if (clans[j].kind == 3)
                table.at(i, j) = 1;
        }
    return table;
}

}  // namespace halvore::formats
