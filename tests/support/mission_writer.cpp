/*
 * Serialises a mission structure into the bytes of data.tma and supplies a small ready-made
 * mission. write_mission walks the sections in file order and hands clans and objects to helpers
 * that append to the same ByteWriter. Nothing in the output marks where a field starts, so the
 * order of the calls is the format: a field moved or left out shifts everything after it.
 */
#include "tests/support/mission_writer.hpp"

namespace halvore::test {

namespace {

void point(ByteWriter& w, const Point3& p) { w.vec3(p[0], p[1], p[2]); }

void clan(ByteWriter& w, const TmaClan& c) {
    write_counted_string(w, c.name);
    w.i32(c.parent).f32(c.base_x).f32(c.base_y).u32(c.kind);
    write_counted_string(w, c.ai_script);
    // Each variable-length list is preceded by its own count, taken from the vector so that the
    // two cannot disagree.
    w.u32(static_cast<std::uint32_t>(c.zones.size()));
    for (const auto& z : c.zones) {
        w.u32(z.kind);
        point(w, z.position);
        w.f32(z.inner).f32(z.outer);
    }
    write_counted_string(w, c.behaviour);
    w.u32(c.minds).u32(static_cast<std::uint32_t>(c.relations.size()));
    for (const auto& [name, value] : c.relations) {
        write_counted_string(w, name);
        w.u32(value);
    }
}

void object(ByteWriter& w, const TmaObject& o) {
    w.u32(o.kind).u32(o.marker);
    write_counted_string(w, o.type_name);
    w.u32(o.word_a).u32(o.logical_id);
    point(w, o.position);
    w.u32(o.word_b).u32(o.word_c).f32(o.yaw);
    point(w, o.scale);
    write_counted_string(w, o.second_name);
    // These four words have a fixed number and so no count, unlike the parameters after them.
    for (auto word : o.words) w.u32(word);
    w.u32(static_cast<std::uint32_t>(o.params.size()));
    for (const auto& p : o.params) {
        // The three values go out as raw bits whatever the kind; a float parameter must already
        // hold its float's bit pattern.
        w.u32(p.kind).u32(p.bits[0]).u32(p.bits[1]).u32(p.bits[2]);
        write_counted_string(w, p.name);
    }
}

}  // namespace

// The length counts bytes and no terminator follows; an empty string is just a length of 0.
void write_counted_string(ByteWriter& w, std::string_view text) {
    w.u32(static_cast<std::uint32_t>(text.size())).raw(text);
}

std::vector<std::uint8_t> write_mission(const TmaMission& m) {
    ByteWriter w;
    w.u32(m.head_word).u32(static_cast<std::uint32_t>(m.point_lists.size()));
    for (const auto& list : m.point_lists) {
        w.u32(list.tag).u32(static_cast<std::uint32_t>(list.points.size()));
        for (const auto& p : list.points) point(w, p);
    }
    // This zero and the two further down are fixed words of the layout with no field in
    // TmaMission; they still take up space in the file.
    w.u32(0).u32(static_cast<std::uint32_t>(m.clans.size()));
    for (const auto& c : m.clans) clan(w, c);
    w.u32(m.clan_word).u32(static_cast<std::uint32_t>(m.objects.size()));
    for (const auto& o : m.objects) object(w, o);
    write_counted_string(w, m.map_path);
    w.u32(0);
    write_counted_string(w, m.second_text);
    w.u32(0).u32(static_cast<std::uint32_t>(m.point_records.size()));
    for (const auto& r : m.point_records) {
        point(w, r.position);
        for (auto word : r.words) w.u32(word);
    }
    return w.take();
}

TmaMission sample_mission(std::string map_path) {
    TmaMission m;
    m.head_word = 5;
    m.point_lists = {{7, {{1, 2, 3}, {4, 5, 6}}}};
    // Relations name the other clan in a different case ("enemy" for "Enemy", "PLAYER" for
    // "Player"), so only a lookup that ignores case matches them.
    m.clans = {
        {.name = "Player", .kind = 1, .zones = {{2, {10, 20, 0}, 5, 50}}, .behaviour = "DATA\\RESEARCH\\r.rlb",
         .relations = {{"enemy", 0}}},
        {.name = "Enemy", .parent = 0, .kind = 2, .relations = {{"PLAYER", 0}}},
    };
    m.clan_word = 9;
    // The ClanID values line up with positions in the clan list: 0 for the hero and the depot, 1
    // for the walker. Reordering the clans changes what they point to.
    m.objects = {
        {.kind = 1, .type_name = "UNITS\\HERO\\hero", .logical_id = 1, .position = {100, 200, 0},
         .params = {{1, {0, 0, 0}, "ClanID"}}},
        {.kind = 1, .type_name = "UNITS\\ROBOTS\\walker", .logical_id = 2, .position = {150, 200, 0},
         .params = {{1, {1, 0, 0}, "ClanID"}}},
        {.kind = 0, .type_name = "BUILDINGS\\depot", .logical_id = 3, .position = {300, 300, 0}, .yaw = 1.5f,
         .params = {{1, {0, 0, 0}, "ClanID"}, {1, {500, 0, 0}, "MaximumOre"}}},
    };
    m.map_path = std::move(map_path);
    m.second_text = "second";
    m.point_records = {{{1, 1, 1}, {1, 2, 3, 4}}};
    return m;
}

}  // namespace halvore::test
