// The reader of the Play record, apart from its writer (see play_record_write.cpp).
#include "world/save/play_record.hpp"

#include <array>
#include <future>
#include <optional>
#include <system_error>

namespace halvore::world::save {
namespace {

constexpr std::size_t play_field(std::string_view name) {
    for (std::size_t i = 0; i < FieldsOf<Play>::names.size(); ++i)
        if (FieldsOf<Play>::names[i] == name) return i;
    return FieldsOf<Play>::names.size();
}

// The two largest fields, each about two fifths of the reading, are decoded on threads beside
// this one while it passes over them and reads the rest: the battle whole, the robots in runs of
// elements. Neither takes a piece of the mission.
constexpr std::size_t battle_field = play_field("battle");
constexpr std::size_t robots_field = play_field("robots");
static_assert(battle_field < play_key_count && robots_field < play_key_count);
constexpr std::size_t robot_runs = play_robot_runs;

using RobotList = decltype(Play::robots);
using RobotEntry = RobotList::value_type;

using ExplosionList = decltype(Battle::explosions);
using ExplosionEntry = ExplosionList::value_type;

struct AsideRead {
    DecodeStatus status;
    std::uint64_t end = 0;    // where the decoder stopped
    RobotList robots;         // a run's elements
    ExplosionList explosions;  // a run's elements
};

// A run of `count` elements of a list, from `from` at `depth`, read into `read.*list`.
template <class List>
AsideRead read_run(Bytes input, std::uint64_t from, std::uint64_t count, std::uint32_t depth, List AsideRead::*list) {
    using Entry = typename List::value_type;
    Decoder aside(input, from, depth);
    AsideRead read;
    List& out = read.*list;
    out.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count && read.status; ++i) {
        Entry entry{};
        read.status = Codec<Entry>::read(aside, entry);
        if (read.status) out.push_back(std::move(entry));
    }
    read.end = aside.offset();
    return read;
}

struct Reading {
    Play* play = nullptr;
    Play* mission = nullptr;  // the fresh mission, whose battle and robots a thread frees
    SaveTables tables;
    bool battle_begun = false;
    bool robots_begun = false;
    bool robots_in_runs = false;  // every run of the robots begun on a thread
    bool explosions_in_runs = false;  // the battle's explosions and the rest of it begun on threads
    bool spoiled = false;         // a run begun, a later one not: the field is read again
    // The item ends this thread passed over, and the reads of those items.
    std::vector<std::uint64_t> ends;
    std::vector<std::future<AsideRead>> reads;
};

// Starts `read` on a thread of its own, which is to stop at `end`; false when no thread is to be had.
template <class Read>
bool start_aside(Reading& r, std::uint64_t end, Read read) {
    try {
        r.reads.push_back(std::async(std::launch::async, [&r, read] {
            const SaveTablesOnThread tables(r.tables);
            return read();
        }));
    } catch (const std::system_error&) {
        return false;
    }
    r.ends.push_back(end);
    return true;
}

constexpr std::size_t explosions_field = [] {
    for (std::size_t i = 0; i < FieldsOf<Battle>::names.size(); ++i)
        if (FieldsOf<Battle>::names[i] == "explosions") return i;
    return FieldsOf<Battle>::names.size();
}();
static_assert(explosions_field < FieldsOf<Battle>::names.size());

// The battle's explosions, a definite array of the writers' form, in two runs of elements of
// about the same length, and the battle's end: found by passing over a definite map of text keys,
// each key and value a plain item, with one key `explosions` as the writers put it. None for any
// other battle; the decoder is left where it was.
constexpr std::size_t explosion_runs = 2;
struct BattleParts {
    std::uint64_t explosions_from = 0, explosions_to = 0, end = 0;
    std::array<std::uint64_t, explosion_runs + 1> run_from{};  // the last is explosions_to
    std::array<std::uint64_t, explosion_runs> run_count{};
};
std::optional<BattleParts> battle_parts(Decoder& d) {
    static constexpr EncodedName key = encode_name("explosions");
    const std::uint64_t at = d.offset();
    const std::uint32_t depth = d.depth();
    const auto none = [&] {
        d.rewind(at, depth);
        return std::optional<BattleParts>{};
    };
    Header h;
    // The explosions' elements lie two levels inside the battle.
    if (d.holds_pushed() || depth < 2 || !d.next(h) || h.kind != Header::Kind::Map || h.indefinite ||
        h.arg > d.remaining())
        return none();
    BattleParts parts;
    bool found = false;
    std::vector<std::uint64_t> starts;  // of the explosions' elements, and their end
    for (std::uint64_t i = 0; i < h.arg; ++i) {
        const bool explosions = d.take_name(key);
        if (!explosions) {
            const auto key_end = d.plain_item_end();
            if (!key_end) return none();
            d.rewind(*key_end, depth - 1);
        }
        if (explosions) {
            if (found) return none();
            found = true;
            parts.explosions_from = d.offset();
            Header list;
            if (!d.next(list) || list.kind != Header::Kind::Array || list.indefinite || list.arg == 0 ||
                list.arg > d.remaining())
                return none();
            starts.reserve(static_cast<std::size_t>(list.arg) + 1);
            for (std::uint64_t k = 0; k < list.arg; ++k) {
                starts.push_back(d.offset());
                const auto element_end = d.plain_item_end();
                if (!element_end) return none();
                d.rewind(*element_end, depth - 2);
            }
            starts.push_back(d.offset());
            parts.explosions_to = d.offset();
            continue;
        }
        const auto value_end = d.plain_item_end();
        if (!value_end) return none();
        d.rewind(*value_end, depth - 1);
    }
    if (!found) return none();
    parts.end = d.offset();
    d.rewind(at, depth);
    // Runs of about the same length in bytes (one may hold no elements), the last to the end.
    const std::uint64_t count = starts.size() - 1;
    std::size_t element = 0;
    for (std::size_t k = 0; k < explosion_runs; ++k) {
        parts.run_from[k] = starts[element];
        const std::uint64_t until = starts.front() + (starts.back() - starts.front()) * (k + 1) / explosion_runs;
        std::size_t next = element;
        while (next < count && (starts[next + 1] <= until || k + 1 == explosion_runs)) ++next;
        parts.run_count[k] = next - element;
        element = next;
    }
    parts.run_from[explosion_runs] = parts.explosions_to;
    return parts;
}

// The battle but its explosions: where the explosions begin it goes on past them, which other
// threads read; a battle whose explosions are anywhere else is refused, to be read again in order.
struct BattleBeside {
    Battle* battle;
    std::uint64_t explosions_from, explosions_to;
};
DecodeStatus read_battle_field(Decoder& d, void* object, std::size_t index) {
    const BattleBeside& b = *static_cast<const BattleBeside*>(object);
    if (index != explosions_field) return FieldsOf<Battle>::read_field(d, b.battle, index);
    if (d.holds_pushed() || d.offset() != b.explosions_from)
        return mismatch("the explosions are not where they were found");
    d.rewind(b.explosions_to, d.depth());
    return {};
}
DecodeStatus read_battle_beside(Decoder& d, BattleBeside b) {
    Header h;
    if (!d.next(h)) return decode_fail(d.take_fault());
    if (h.kind != Header::Kind::Map) return mismatch("the battle is not the map it was found to be");
    static const FieldTable table = FieldsOf<Battle>::table();
    return read_map_fields(d, h, table, &b, &read_battle_field);
}

// The battle, decoded straight into the value: the threads write only this field, which this
// thread leaves alone (a second key of the same name is refused before it is read). Its
// explosions, about three fifths of it, are read in runs of elements on threads of their own
// beside the rest, and joined in order when all are read.
bool battle_aside(Decoder& d, Reading& r) {
    const std::uint64_t at = d.offset();
    const std::uint32_t depth = d.depth();
    if (const auto parts = battle_parts(d)) {
        for (std::size_t k = 0; k < explosion_runs; ++k) {
            const std::uint64_t from = parts->run_from[k], n = parts->run_count[k];
            const bool started = start_aside(r, parts->run_from[k + 1], [input = d.input(), from, n, depth] {
                return read_run(input, from, n, depth - 2, &AsideRead::explosions);
            });
            if (!started && k == 0) return false;
            // A run begun and a later one not: this thread may not read the battle beside them,
            // so it passes over it and the whole body is read again after the join.
            if (!started) {
                r.spoiled = true;
                d.rewind(parts->end, depth);
                return true;
            }
        }
        const BattleBeside beside{&r.play->battle, parts->explosions_from, parts->explosions_to};
        const bool rest = start_aside(r, parts->end, [input = d.input(), at, depth, beside] {
            Decoder aside(input, at, depth);
            AsideRead read{read_battle_beside(aside, beside), 0, {}, {}};
            read.end = aside.offset();
            return read;
        });
        if (!rest) r.spoiled = true;
        r.explosions_in_runs = rest;
        d.rewind(parts->end, depth);
        return true;
    }
    const auto end = d.plain_item_end();
    if (!end) return false;
    const bool started = start_aside(r, *end, [&r, input = d.input(), at, depth] {
        Decoder aside(input, at, depth);
        AsideRead read{FieldsOf<Play>::read_field(aside, r.play, battle_field), 0, {}, {}};
        read.end = aside.offset();
        return read;
    });
    if (started) d.rewind(*end, depth);
    return started;
}

// The robots, a definite array of the writers' form, in a few runs of elements, each read as the
// list's reader reads its elements; the runs are joined in order when all are read.
bool robots_aside(Decoder& d, Reading& r) {
    const std::uint64_t at = d.offset();
    const std::uint32_t depth = d.depth();
    Header h;
    const auto plain = [&] {
        d.rewind(at, depth);
        return false;
    };
    if (d.holds_pushed() || !d.next(h) || h.kind != Header::Kind::Array || h.indefinite || h.arg == 0 ||
        h.arg > d.remaining() || depth == 0)
        return plain();
    const std::uint64_t count = h.arg;
    const std::size_t runs = static_cast<std::size_t>(std::min<std::uint64_t>(robot_runs, count));
    std::uint64_t element = 0;
    for (std::size_t k = 0; k < runs; ++k) {
        // Each run begins on its thread as soon as this one has passed over its elements.
        const std::uint64_t from = d.offset();
        const std::uint64_t n = count * (k + 1) / runs - element;
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto end = d.plain_item_end();
            if (!end) {
                if (k == 0) return plain();
                r.spoiled = true;  // the runs begun are still joined; the whole body is read again
                return false;
            }
            d.rewind(*end, depth);
        }
        element += n;
        const bool started = start_aside(r, d.offset(), [input = d.input(), from, n, depth] {
            return read_run(input, from, n, depth - 1, &AsideRead::robots);
        });
        if (!started) {
            if (k == 0) return plain();
            r.spoiled = true;
            return false;
        }
    }
    r.robots_in_runs = true;
    return true;
}

DecodeStatus read_field(Decoder& d, void* object, std::size_t index) {
    Reading& r = *static_cast<Reading*>(object);
    if (index == battle_field && !r.battle_begun) {
        r.battle_begun = true;
        if (battle_aside(d, r)) return {};
    } else if (index == robots_field && !r.robots_begun) {
        r.robots_begun = true;
        if (robots_aside(d, r)) return {};
    }
    return FieldsOf<Play>::read_field(d, r.play, index);
}

// The map with the aside fields read beside it; false when any part failed, or a part read
// aside did not end where this thread went on.
bool read_alongside(Decoder& d, Play& play, const ReadMeanwhile& meanwhile) {
    Header h;
    if (!d.next_past_tags(h) || h.kind != Header::Kind::Map) return false;
    static const FieldTable table = FieldsOf<Play>::table();
    Reading r;
    r.play = &play;
    r.mission = save_mission();
    r.tables = current_save_tables();
    r.reads.reserve(2 + explosion_runs + robot_runs);
    r.ends.reserve(2 + explosion_runs + robot_runs);
    // What the mission holds in place of the battle and the robots, which no read takes, is freed
    // on a thread of its own from the start: freeing the robots takes about as long as reading a
    // run of them, and the end of a read would wait for it.
    if (r.mission)
        start_aside(r, 0, [mission = r.mission] {
            mission->battle = Battle{};
            mission->robots = RobotList{};
            return AsideRead{};
        });
    const DecodeStatus status = read_map_fields(d, h, table, &r, &read_field);
    bool sound = status.has_value() && !r.spoiled;
    if (sound && meanwhile && !r.reads.empty()) meanwhile(d.offset());
    std::vector<AsideRead> reads;
    reads.reserve(r.reads.size());
    for (auto& read : r.reads) reads.push_back(read.get());
    for (std::size_t k = 0; k < reads.size(); ++k)
        if (!reads[k].status || reads[k].end != r.ends[k]) sound = false;
    if (!sound) return false;
    if (r.explosions_in_runs) {
        ExplosionList& explosions = play.battle.explosions;
        for (AsideRead& read : reads)
            for (ExplosionEntry& entry : read.explosions) explosions.push_back(std::move(entry));
    }
    if (r.robots_in_runs) {
        std::size_t total = 0;
        for (const AsideRead& read : reads) total += read.robots.size();
        play.robots.reserve(play.robots.size() + total);
        for (AsideRead& read : reads)
            for (RobotEntry& robot : read.robots) play.robots.push_back(std::move(robot));
    }
    return true;
}

}  // namespace

DecodeResult<Play> read_play(Decoder& d, const ReadMeanwhile& meanwhile) {
    const std::uint64_t start = d.offset();
    const std::uint32_t depth = d.depth();
    if (!d.holds_pushed()) {
        Play play;
        // Lists are read onto what the value holds: the stack starts empty here.
        play.modes.clear();
        if (read_alongside(d, play, meanwhile)) return play;
        // A body that does not read so is read again from its start on this thread alone, so
        // that it gives the error a read in file order gives, at the same offset.
        d.rewind(start, depth);
    }
    Play play;
    play.modes.clear();
    if (auto s = Codec<Play>::read(d, play); !s) return decode_fail(std::move(s).error());
    return play;
}

}  // namespace halvore::world::save
