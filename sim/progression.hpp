#pragma once
// The mission progress lists: a lean registry of the units and buildings that the mission's
// scripts ask about (clan, type word, alive, last position, a summary of their condition), the
// per-clan id lists and filed-building counts, the areal lists, the objectives, the played
// messages and the outcome. Queries about an unknown id give their not-found value; updates for
// one do nothing.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/mission.hpp"

namespace halvore::sim {

struct UnitSummary {
    float strength = 1.0f;
    float full = 1.0f;
    float speed = 0.0f;
    std::uint8_t size_class = 0;
    std::optional<std::int32_t> order;
};

struct ProgressAreals {
    std::vector<std::vector<glm::vec3>> outlines;  // closed from the last point back to the first
    std::vector<std::vector<std::int32_t>> lists;  // the units last filed inside each areal
};

struct Objective {
    bool exempt = false;      // not needed for the win
    std::uint8_t state = 0;   // 0 open, 1 done, 255 failed
};

struct MissionProgress {
    struct Unit {
        std::int32_t id = 0;
        std::int64_t clan = -1;
        std::uint32_t type_word = 0;
        bool alive = true;
        UnitSummary contact;
        glm::vec2 reported{0.0f};
        double next_takt_ms = 0;
    };
    struct Building {
        std::int32_t id = 0;
        std::int64_t clan = -1;
        std::uint32_t type_word = 0;
        bool alive = true;
        glm::vec2 at{0.0f};
        UnitSummary contact;
    };
    struct Entry {
        std::int32_t id = 0;  // -1: removed
        std::uint32_t type_word = 0;
    };

    ProgressAreals areals;
    std::vector<Unit> units;
    std::vector<Building> buildings;
    std::vector<Objective> objectives;
    std::map<std::int64_t, bool> played;
    std::optional<bool> outcome;
    bool win_is_final = false;
    std::map<std::pair<std::int64_t, std::uint32_t>, std::uint32_t> filed;
    std::map<std::int64_t, std::vector<Entry>> lists;
    double next_mission_ms = 0;
    std::uint32_t seed = 0;
};

// What callers are told of a listed unit or building (and the planner's candidate record).
struct ListedEntity {
    std::optional<std::int32_t> order;
    std::int64_t clan = -1;
    glm::vec2 position{0.0f};
    std::int32_t id = 0;
    std::uint32_t type_word = 0;
    float full = 0;
    float speed = 0;
    std::uint8_t size_class = 0;
};

struct NoticeMessage {
    bool first_time = false;
    std::int64_t key = 0;
};
struct NoticeDone {
    std::size_t index = 0;
};
struct NoticeFailed {
    std::size_t index = 0;
};
struct NoticeWon {};
struct NoticeLost {};
using ProgressNotice = std::variant<NoticeMessage, NoticeDone, NoticeFailed, NoticeWon, NoticeLost>;

inline constexpr std::int32_t kRemovedEntry = -1;
// listed_clan_of: a dead entity, and an id nobody listed.
inline constexpr std::uint32_t kDeadClan = 0xFFFE;
inline constexpr std::uint32_t kUnlistedClan = 0xFFFFFFFF;

// Registration and updates.
void register_progress_unit(MissionProgress& p, std::int32_t id, std::int64_t clan, std::uint32_t type_word,
                            glm::vec2 position);
void add_to_progress_list(MissionProgress& p, std::int32_t id, std::int64_t clan, std::uint32_t type_word,
                          glm::vec2 position);
void update_listed_entity(MissionProgress& p, std::int32_t id, const UnitSummary& summary);
// update_listed_entity for every listed id at once: each entry takes the summary that `of` gives
// its id (a pointer, null for none).
template <class Of>
void update_listed_entities(MissionProgress& p, Of&& of) {
    for (auto& u : p.units)
        if (const UnitSummary* summary = of(u.id)) u.contact = *summary;
    for (auto& b : p.buildings)
        if (const UnitSummary* summary = of(b.id)) b.contact = *summary;
}
// update_listed_entity for many ids in turn, the lists indexed by id once; the lists' entries
// must stay as they are while it is in use.
class ListedEntities {
public:
    using Entries = std::span<const std::pair<std::int32_t, std::uint32_t>>;  // (id, entry)
    // The entries of one id, found once for a test and an update.
    struct Listing {
        Entries units, buildings;
        bool empty() const { return units.empty() && buildings.empty(); }
    };

    explicit ListedEntities(MissionProgress& p);
    bool holds(std::int32_t id) const;
    Listing find(std::int32_t id) const;
    void update(std::int32_t id, const UnitSummary& summary);
    void update(const Listing& listing, const UnitSummary& summary);

private:
    MissionProgress& p_;
    std::vector<std::pair<std::int32_t, std::uint32_t>> units_, buildings_;  // (id, entry), sorted
};
void relist_entity(MissionProgress& p, std::int32_t id, std::int64_t new_clan);
void mark_listed_dead(MissionProgress& p, std::int32_t id);
void remove_listed_unit(MissionProgress& p, std::int32_t id);
void refile_in_areals(MissionProgress& p, std::int32_t id, glm::vec2 position);
// Outline i is the points of the first areal record tagged i.
ProgressAreals new_areals(std::span<const formats::PointList> areals, std::size_t count);
// The even-odd test over the first two coordinates of the outline's points.
bool inside_outline(std::span<const glm::vec3> outline, glm::vec2 point);

// Queries.
bool is_listed_alive(const MissionProgress& p, std::int32_t id);
std::uint32_t listed_clan_of(const MissionProgress& p, std::int32_t id);
// listed_clan_of for many ids in turn, the lists indexed by id once; the lists' entries must stay
// as they are while it is in use.
class ListedClans {
public:
    explicit ListedClans(const MissionProgress& p);
    std::uint32_t of(std::int32_t id) const;

private:
    const MissionProgress& p_;
    std::vector<std::pair<std::int32_t, std::uint32_t>> units_, buildings_;  // (id, entry), sorted
};
std::optional<ListedEntity> find_listed_entity(const MissionProgress& p, std::int32_t id);
std::vector<ListedEntity> listed_entries_of_clan(const MissionProgress& p, std::int64_t clan);
// Every unit entry, then every building entry.
std::vector<ListedEntity> listed_entities(const MissionProgress& p);
std::uint32_t count_in_list(const MissionProgress& p, std::int64_t clan, std::uint32_t mask);
std::uint32_t count_type_in_list(const MissionProgress& p, std::int64_t clan, std::uint32_t type_word);
std::uint32_t filed_count(const MissionProgress& p, std::int64_t clan, std::uint32_t type_word);
bool in_areal(const MissionProgress& p, std::int64_t areal, std::int32_t id);
void check_clan_progression(MissionProgress& p, std::int64_t clan);

// Objectives and the outcome: kind 0 (index 0 lost, 1 won), 1 message played, 3 objective done,
// 4 objective failed, 5 objective reopened.
std::vector<ProgressNotice> set_objective_state(MissionProgress& p, std::uint32_t kind, std::int64_t index);

// The travel time by which the script host orders candidate units: +inf for a unit that does not move.
float weighted_distance(const ListedEntity& entity, glm::vec2 point);
// Whether a clan may build no more of a type (host function 11).
bool type_quota_reached(std::int32_t type_word, std::uint64_t count, bool has_limit, std::uint64_t limit,
                        std::uint32_t filed);

}  // namespace halvore::sim
