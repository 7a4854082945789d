/*
 * Keeps a mission's record of units and buildings and answers questions about them by id, clan,
 * type and areal. Registering appends a row and enters the id in its clan's list; later calls
 * change rows by id, and one id may have several rows. The clan lists follow the rows loosely: a
 * death or change of clan leaves the old entry standing until check_clan_progression marks it
 * removed. Objective changes return notices for the caller to act on.
 */
#include "sim/progression.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvore::sim {

namespace {

// Adds the id to the clan's list unless it is there; true when it was added.
bool add_to_clan_list(MissionProgress& p, std::int64_t clan, std::int32_t id, std::uint32_t type_word) {
    // Indexing creates the list for a clan seen for the first time. An entry marked removed has
    // lost its id, so the same id can be added again.
    auto& list = p.lists[clan];
    const bool present = std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
    if (present) return false;
    list.push_back({id, type_word});
    return true;
}

void count_filed(MissionProgress& p, std::int64_t clan, std::uint32_t type_word) {
    auto& n = p.filed[{clan, type_word}];
    // The count stops at its maximum; wrapping to 0 would make filed_count report that nothing was
    // ever filed.
    if (n != std::numeric_limits<std::uint32_t>::max()) ++n;
}

void remove_from_areals(MissionProgress& p, std::int32_t id) {
    for (auto& list : p.areals.lists) std::erase(list, id);
}

template <typename Entity>
ListedEntity listed(const Entity& e, glm::vec2 position) {
    return ListedEntity{e.contact.order, e.clan,       position, e.id, e.type_word,
                        e.contact.full,  e.contact.speed, e.contact.size_class};
}

ListedEntity listed(const MissionProgress::Unit& u) { return listed(u, u.reported); }
ListedEntity listed(const MissionProgress::Building& b) { return listed(b, b.at); }

}  // namespace

// An earlier row with this id is not looked for, so a second call gives two rows but still one
// clan list entry. Unlike add_to_progress_list, this leaves the filed count alone.
void register_progress_unit(MissionProgress& p, std::int32_t id, std::int64_t clan, std::uint32_t type_word,
                            glm::vec2 position) {
    refile_in_areals(p, id, position);
    add_to_clan_list(p, clan, id, type_word);
    MissionProgress::Unit unit;
    unit.id = id;
    unit.clan = clan;
    unit.type_word = type_word;
    unit.reported = position;
    p.units.push_back(unit);
}

void add_to_progress_list(MissionProgress& p, std::int32_t id, std::int64_t clan, std::uint32_t type_word,
                          glm::vec2 position) {
    // Filing the same id again for a clan that still lists it adds a building row but does not
    // count it twice.
    if (add_to_clan_list(p, clan, id, type_word)) count_filed(p, clan, type_word);
    MissionProgress::Building building;
    building.id = id;
    building.clan = clan;
    building.type_word = type_word;
    building.at = position;
    p.buildings.push_back(building);
}

void update_listed_entity(MissionProgress& p, std::int32_t id, const UnitSummary& summary) {
    update_listed_entities(p, [&](std::int32_t listed) { return listed == id ? &summary : nullptr; });
}

namespace {

template <class Entries>
std::vector<std::pair<std::int32_t, std::uint32_t>> by_id(const Entries& entries) {
    std::vector<std::pair<std::int32_t, std::uint32_t>> out;
    out.reserve(entries.size());
    // Pairs each id with its row number, so that after sorting, rows sharing an id stand together
    // in table order: ids 7, 3, 7 give (3, 0+1), (7, 0), (7, 2).
    for (std::size_t k = 0; k < entries.size(); ++k) out.emplace_back(entries[k].id, static_cast<std::uint32_t>(k));
    std::sort(out.begin(), out.end());
    return out;
}

// The first entry with an id of `id` or more: where (id, 0) would go, found by the ids alone.
auto first_at_least(const std::vector<std::pair<std::int32_t, std::uint32_t>>& list, std::int32_t id) {
    return std::lower_bound(list.begin(), list.end(), id, [](const auto& e, std::int32_t v) { return e.first < v; });
}

bool listed_in(const std::vector<std::pair<std::int32_t, std::uint32_t>>& list, std::int32_t id) {
    const auto it = first_at_least(list, id);
    return it != list.end() && it->first == id;
}

// The run of `list` under `id`.
ListedEntities::Entries entries_of(const std::vector<std::pair<std::int32_t, std::uint32_t>>& list, std::int32_t id) {
    const auto first = first_at_least(list, id);
    auto last = first;
    while (last != list.end() && last->first == id) ++last;
    return {first, last};
}

template <class Entries>
void update_entries(Entries& entries, ListedEntities::Entries run, const UnitSummary& summary) {
    for (const auto& [id, entry] : run) entries[entry].contact = summary;
}

}  // namespace

// Row numbers are taken once, here. Adding rows leaves the new ones unknown, and
// remove_listed_unit shifts the later ones, so build a new index after either.
ListedEntities::ListedEntities(MissionProgress& p) : p_(p), units_(by_id(p.units)), buildings_(by_id(p.buildings)) {}

bool ListedEntities::holds(std::int32_t id) const { return listed_in(units_, id) || listed_in(buildings_, id); }

ListedEntities::Listing ListedEntities::find(std::int32_t id) const {
    return {entries_of(units_, id), entries_of(buildings_, id)};
}

void ListedEntities::update(std::int32_t id, const UnitSummary& summary) { update(find(id), summary); }

// The listing must come from find on this same index, since it holds row numbers into these
// tables. Duplicate rows all receive the summary, and an empty run changes nothing.
void ListedEntities::update(const Listing& listing, const UnitSummary& summary) {
    update_entries(p_.units, listing.units, summary);
    update_entries(p_.buildings, listing.buildings, summary);
}

// Rows move to the new clan at once, but the old clan's list entry and filed count stay as they
// are. If both tables hold the id, the building loop runs last and its type is the one listed.
void relist_entity(MissionProgress& p, std::int32_t id, std::int64_t new_clan) {
    std::optional<std::uint32_t> type_word;
    bool last_was_building = false;
    for (auto& u : p.units)
        if (u.id == id) {
            u.clan = new_clan;
            type_word = u.type_word;
            last_was_building = false;
        }
    for (auto& b : p.buildings)
        if (b.id == id) {
            b.clan = new_clan;
            type_word = b.type_word;
            last_was_building = true;
        }
    if (!type_word) return;
    add_to_clan_list(p, new_clan, id, *type_word);
    if (last_was_building) count_filed(p, new_clan, *type_word);
}

// The rows stay, so listed_clan_of can still tell a dead entity from one that was never listed.
void mark_listed_dead(MissionProgress& p, std::int32_t id) {
    for (auto& u : p.units)
        if (u.id == id) u.alive = false;
    for (auto& b : p.buildings)
        if (b.id == id) b.alive = false;
    remove_from_areals(p, id);
}

// Building rows with this id are kept, but the id leaves the areals whichever table it is in.
void remove_listed_unit(MissionProgress& p, std::int32_t id) {
    std::erase_if(p.units, [&](const auto& u) { return u.id == id; });
    remove_from_areals(p, id);
}

// Even-odd test in x and y: counts the edges met going from the point towards larger x, and an odd
// count means inside. For the square (0,0), (4,0), (4,4), (0,4) and the point (1,2), just the edge
// at x = 4 counts, so it is inside.
bool inside_outline(std::span<const glm::vec3> outline, glm::vec2 point) {
    if (outline.empty()) return false;
    const float x = point.x;
    const float y = point.y;
    bool inside = false;
    // Starting from the last point closes the outline, so its first point need not be repeated.
    glm::vec3 previous = outline.back();
    for (const glm::vec3& current : outline) {
        const float px = previous.x, py = previous.y, cx = current.x, cy = current.y;
        previous = current;
        // Skips edges whose ends are on the same side of the point's height. Since equality falls
        // on one side, a corner exactly at that height is not counted twice when the outline
        // passes through it.
        if ((y <= py) == (y <= cy)) continue;
        bool crossed = !(px < x) && !(cx < x);
        // The ends lie on either side in x, so the crossing itself is worked out: edge (0,0) to
        // (4,4) at y = 2 gives x = 2, which counts for a point at x = 1. The check above ensures
        // py and cy differ, so the division is never by zero.
        if (!crossed && (x <= px) != (x <= cx)) crossed = !((px - cx) * (y - cy) / (py - cy) + cx < x);
        if (crossed) inside = !inside;
    }
    return inside;
}

void refile_in_areals(MissionProgress& p, std::int32_t id, glm::vec2 position) {
    // Clearing first takes a moved entity out of the areals it left and prevents double entries.
    // Areals may overlap, in which case the id is filed in each.
    remove_from_areals(p, id);
    const std::size_t n = std::min(p.areals.outlines.size(), p.areals.lists.size());
    for (std::size_t i = 0; i < n; ++i)
        if (inside_outline(p.areals.outlines[i], position)) p.areals.lists[i].push_back(id);
}

ProgressAreals new_areals(std::span<const formats::PointList> areals, std::size_t count) {
    ProgressAreals out;
    out.outlines.resize(count);
    out.lists.resize(count);
    std::vector<bool> taken(count, false);
    for (const auto& areal : areals) {
        // The tag is the slot number. Tags beyond count are dropped and the first areal with a tag
        // wins; a slot left without one has an empty outline, which contains no point.
        if (areal.tag >= count || taken[areal.tag]) continue;
        taken[areal.tag] = true;
        out.outlines[areal.tag] = areal.points;
    }
    return out;
}

bool is_listed_alive(const MissionProgress& p, std::int32_t id) {
    for (const auto& u : p.units)
        if (u.id == id && u.alive) return true;
    for (const auto& b : p.buildings)
        if (b.id == id && b.alive) return true;
    return false;
}

namespace {

template <class Entry>
std::uint32_t listed_clan_word(const Entry& e) {
    // Keeps the low 32 bits of the clan, so -1 becomes 0xFFFFFFFF; anything compared with this
    // word must be narrowed the same way, as check_clan_progression does.
    return e.alive ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(e.clan)) : kDeadClan;
}

}  // namespace

// The first row with the id decides, units before buildings, even if it is dead and a later one is
// alive. is_listed_alive and find_listed_entity instead pass over dead rows.
std::uint32_t listed_clan_of(const MissionProgress& p, std::int32_t id) {
    for (const auto& u : p.units)
        if (u.id == id) return listed_clan_word(u);
    for (const auto& b : p.buildings)
        if (b.id == id) return listed_clan_word(b);
    return kUnlistedClan;
}

// Gives the answers of listed_clan_of by binary search, for callers with many ids. Like
// ListedEntities, it must be rebuilt once rows are added or removed.
ListedClans::ListedClans(const MissionProgress& p) : p_(p), units_(by_id(p.units)), buildings_(by_id(p.buildings)) {}

std::uint32_t ListedClans::of(std::int32_t id) const {
    // The pairs sort by entry within an id: the first found is the list's first with it.
    const auto first = [&](const auto& list) {
        const auto it = std::lower_bound(list.begin(), list.end(), std::pair{id, std::uint32_t{0}});
        return it != list.end() && it->first == id ? std::optional<std::uint32_t>(it->second) : std::nullopt;
    };
    if (const auto k = first(units_)) return listed_clan_word(p_.units[*k]);
    if (const auto k = first(buildings_)) return listed_clan_word(p_.buildings[*k]);
    return kUnlistedClan;
}

std::optional<ListedEntity> find_listed_entity(const MissionProgress& p, std::int32_t id) {
    for (const auto& u : p.units)
        if (u.id == id && u.alive) return listed(u);
    for (const auto& b : p.buildings)
        if (b.id == id && b.alive) return listed(b);
    return std::nullopt;
}

// Goes by the clan in the rows, not by the clan lists, so a change of clan shows at once.
std::vector<ListedEntity> listed_entries_of_clan(const MissionProgress& p, std::int64_t clan) {
    std::vector<ListedEntity> out;
    for (const auto& u : p.units)
        if (u.alive && u.clan == clan) out.push_back(listed(u));
    for (const auto& b : p.buildings)
        if (b.alive && b.clan == clan) out.push_back(listed(b));
    return out;
}

// Dead entries are included here, and the result does not say which they are.
std::vector<ListedEntity> listed_entities(const MissionProgress& p) {
    std::vector<ListedEntity> out;
    out.reserve(p.units.size() + p.buildings.size());
    for (const auto& u : p.units) out.push_back(listed(u));
    for (const auto& b : p.buildings) out.push_back(listed(b));
    return out;
}

std::uint32_t count_in_list(const MissionProgress& p, std::int64_t clan, std::uint32_t mask) {
    const auto it = p.lists.find(clan);
    if (it == p.lists.end()) return 0;
    std::uint32_t n = 0;
    // One shared bit is enough to count, so a mask of 0 counts nothing.
    for (const auto& e : it->second) n += e.id != kRemovedEntry && (e.type_word & mask) != 0;
    return n;
}

std::uint32_t count_type_in_list(const MissionProgress& p, std::int64_t clan, std::uint32_t type_word) {
    const auto it = p.lists.find(clan);
    if (it == p.lists.end()) return 0;
    std::uint32_t n = 0;
    for (const auto& e : it->second) n += e.id != kRemovedEntry && e.type_word == type_word;
    return n;
}

std::uint32_t filed_count(const MissionProgress& p, std::int64_t clan, std::uint32_t type_word) {
    const auto it = p.filed.find({clan, type_word});
    return it == p.filed.end() ? 0 : it->second;
}

bool in_areal(const MissionProgress& p, std::int64_t areal, std::int32_t id) {
    if (areal < 0 || static_cast<std::uint64_t>(areal) >= p.areals.lists.size()) return false;
    const auto& list = p.areals.lists[static_cast<std::size_t>(areal)];
    return std::find(list.begin(), list.end(), id) != list.end();
}

void check_clan_progression(MissionProgress& p, std::int64_t clan) {
    const auto it = p.lists.find(clan);
    if (it == p.lists.end()) return;
    const auto clan_word = static_cast<std::uint32_t>(static_cast<std::uint64_t>(clan));
    // Indexing once spares a walk through both tables for each entry.
    const ListedClans listed(p);
    // Dead, unlisted and relisted ids all fail this comparison: a unit moved from clan 2 to 3
    // yields 3 when clan 2 is checked. Entries are overwritten rather than erased, so the others
    // keep their positions.
    for (auto& e : it->second)
        if (e.id != kRemovedEntry && listed.of(e.id) != clan_word) e.id = kRemovedEntry;
}

// The meaning of index depends on kind: the outcome for 0, a key into played for 1, an objective
// for 3 to 5. Unknown kinds and indexes, and changes already made, yield no notices, though kind 1
// gives one at each call for a known key.
std::vector<ProgressNotice> set_objective_state(MissionProgress& p, std::uint32_t kind, std::int64_t index) {
    std::vector<ProgressNotice> out;
    const bool objective =
        index >= 0 && static_cast<std::uint64_t>(index) < p.objectives.size();
    const auto i = static_cast<std::size_t>(index);
    switch (kind) {
        case 0:
            if (index == 0) {
                // An unset outcome equals neither true nor false, so it can go either way. A loss
                // may replace a win unless that win is final.
                const bool final_win = p.outcome == true && p.win_is_final;
                if (p.outcome != false && !final_win) {
                    p.outcome = false;
                    out.push_back(NoticeLost{});
                }
            } else if (index == 1 && p.outcome != true) {
                p.outcome = true;
                out.push_back(NoticeWon{});
            }
            break;
        case 1:
            if (const auto it = p.played.find(index); it != p.played.end()) {
                // The notice is built before the flag is set, so its first field is true just the
                // first time.
                out.push_back(NoticeMessage{!it->second, index});
                it->second = true;
            }
            break;
        case 3:
            // A failed objective, at 255, cannot be completed until kind 5 sets it back to 0.
            if (objective && p.objectives[i].state == 0) {
                p.objectives[i].state = 1;
                out.push_back(NoticeDone{i});
                // Exempt objectives do not hold up the win, but a failed one that is not exempt
                // does.
                const bool all = std::all_of(p.objectives.begin(), p.objectives.end(),
                                             [](const Objective& o) { return o.exempt || o.state == 1; });
                if (all && p.outcome != true) {
                    p.outcome = true;
                    out.push_back(NoticeWon{});
                }
            }
            break;
        case 4:
            if (objective && p.objectives[i].state != 255) {
                p.objectives[i].state = 255;
                out.push_back(NoticeFailed{i});
            }
            break;
        case 5:
            // Reopening an objective sends no notice and leaves an outcome already reached in
            // place.
            if (objective) p.objectives[i].state = 0;
            break;
        default: break;
    }
    return out;
}

float weighted_distance(const ListedEntity& entity, glm::vec2 point) {
    const float dx = entity.position.x - point.x;
    const float dy = entity.position.y - point.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // The result is travel time: an offset of (3, 4) at speed 2 gives 2.5. An entity that cannot
    // move gets infinity and so ranks behind those that can.
    if (entity.speed > 0) return d / entity.speed;
    return std::numeric_limits<float>::infinity();
}

bool type_quota_reached(std::int32_t type_word, std::uint64_t count, bool has_limit, std::uint64_t limit,
                        std::uint32_t filed) {
    // The explicit limit is tested first and applies to all types; a limit of 0 is reached at
    // once. Without one, a first tower type with 2 filed may still be added, and with 3 it may
    // not.
    if (has_limit && count >= limit) return true;
    switch (static_cast<std::uint32_t>(type_word)) {
        case 0x80000004:  // mine
        case 0x80000008:  // storage
        case 0x80000010:  // factory
        case 0x80000040:  // hangar
        case 0x80000400:  // research centre
        case 0x80200000:  // the second tower type
            return filed != 0;
        case 0x80100000:  // the first tower type
            return filed >= 3;
        default: return false;
    }
}

}  // namespace halvore::sim
