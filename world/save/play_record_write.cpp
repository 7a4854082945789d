// The writer of the Play record, in a translation unit of its own: the whole record's codecs
// instantiated beside its reader overflow the string table of a Windows object file.
#include "world/save/play_record.hpp"

#include <functional>
#include <future>
#include <optional>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

namespace halvore::world::save {
namespace {

template <class T>
constexpr std::size_t field_index(std::string_view name) {
    for (std::size_t i = 0; i < FieldsOf<T>::names.size(); ++i)
        if (FieldsOf<T>::names[i] == name) return i;
    return FieldsOf<T>::names.size();
}

// The largest fields: the robots about two fifths of the body, the battle's combat and explosions
// together about as much.
constexpr std::size_t battle_field = field_index<Play>("battle");
constexpr std::size_t robots_field = field_index<Play>("robots");
constexpr std::size_t combat_field = field_index<Battle>("combat");
constexpr std::size_t explosions_field = field_index<Battle>("explosions");
static_assert(battle_field < play_key_count && robots_field < play_key_count);
static_assert(combat_field < FieldsOf<Battle>::count && explosions_field < FieldsOf<Battle>::count);
constexpr std::size_t explosion_runs = 2;
static_assert(1 + explosion_runs + play_robot_runs == std::tuple_size_v<decltype(PlayAside::buffers)>);

// The records whose fields are spliced in are written as their codecs write them (Battle's codec,
// given out of line, is its record's).
static_assert(std::is_base_of_v<RecordCodec<Play>, Codec<Play>>);
static_assert(std::is_same_v<FieldsOf<Play>::field_t<battle_field>::codec, Codec<Battle>>);
static_assert(std::is_same_v<FieldsOf<Play>::field_t<robots_field>::codec, Codec<decltype(Play::robots)>>);
static_assert(std::is_same_v<FieldsOf<Battle>::field_t<combat_field>::codec, Codec<sim::Combat>>);
static_assert(std::is_same_v<FieldsOf<Battle>::field_t<explosions_field>::codec, Codec<decltype(Battle::explosions)>>);

// A value written on a thread of its own into its own buffer, in this thread's save context and at
// the nesting depth it has where it is spliced. It does not move once started; the thread is
// joined when it is spliced or dropped.
class Aside {
public:
    using Write = std::function<EncodeStatus(Encoder&)>;

    void start(std::vector<std::uint8_t>& buffer, std::uint32_t depth, const SaveTables& tables, Write write) {
        write_ = std::move(write);
        try {
            done_ = std::async(std::launch::async, [this, &buffer, depth, &tables] {
                const SaveTablesOnThread context(tables);
                Encoder e(buffer, Encoder::Overwrite{}, depth);
                EncodeStatus status = write_(e);
                return std::pair{std::move(status), e.written()};
            });
        } catch (const std::system_error&) {
            // No thread to be had: written in place when its turn comes.
        }
    }

    // The value into `e` where it stands: its bytes, or the error its write gave.
    EncodeStatus splice_into(Encoder& e) {
        if (!done_.valid()) return write_(e);
        auto [status, bytes] = done_.get();
        if (!status) return std::move(status);
        e.splice(bytes);
        return {};
    }

private:
    Write write_;
    std::future<std::pair<EncodeStatus, Bytes>> done_;
};

// A list whose elements are written aside in runs, under the head its codec writes. `depth` is the
// one at the list; a list with no room below it, or none in it, is written in place, to be
// written (or fail) as its codec does.
template <class List>
class ListInRuns {
public:
    using Element = typename List::value_type;

    ListInRuns(const List& list, std::span<Aside> asides, std::span<std::vector<std::uint8_t>> buffers,
               std::uint32_t depth, const SaveTables& tables)
        : list_(list), asides_(asides), runs_(depth > 0 ? std::min(asides.size(), list.size()) : 0) {
        for (std::size_t k = 0; k < runs_; ++k) {
            const std::size_t from = list.size() * k / runs_, to = list.size() * (k + 1) / runs_;
            asides[k].start(buffers[k], depth - 1, tables, [&list, from, to](Encoder& x) -> EncodeStatus {
                for (std::size_t i = from; i < to; ++i)
                    if (auto s = Codec<Element>::write(x, list[i]); !s) return s;
                return {};
            });
        }
    }

    EncodeStatus splice_into(Encoder& e) {
        if (runs_ == 0) return Codec<List>::write(e, list_);
        if (auto s = e.enter(); !s) return s;
        e.write_array_header(list_.size());
        for (std::size_t k = 0; k < runs_; ++k)
            if (auto s = asides_[k].splice_into(e); !s) return s;
        e.leave();
        return {};
    }

private:
    const List& list_;
    std::span<Aside> asides_;
    std::size_t runs_;
};

// Record `v` as its codec writes it, field I by `own(I, e)` when that gives a status.
template <class T, class Own>
EncodeStatus write_record_with(Encoder& e, const T& v, Own own) {
    using G = FieldsOf<T>;
    if (auto s = e.enter(); !s) return s;
    e.write_map_header(G::count);
    EncodeStatus status;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ([&] {
            e.write_name(G::keys[I]);
            std::optional<EncodeStatus> written = own(std::integral_constant<std::size_t, I>{}, e);
            if (!written) written = G::template field_t<I>::codec::write(e, v.*(std::get<I>(G::list).member));
            if (*written) [[likely]] return true;
            status = std::move(*written);
            return false;
        }() &&
         ...);
    }(std::make_index_sequence<G::count>{});
    if (!status) return status;
    e.leave();
    return {};
}

}  // namespace

EncodeStatus write_play(Encoder& e, const Play& play, PlayAside* aside) {
    PlayAside own;
    auto& buffers = (aside ? *aside : own).buffers;
    // Play's fields lie one level below the map's head, the battle's two.
    if (e.depth() < 3) return write_value(e, play);
    const std::uint32_t depth = e.depth() - 1;
    const SaveTables tables = current_save_tables();
    std::array<Aside, std::tuple_size_v<decltype(PlayAside::buffers)>> asides;
    asides[0].start(buffers[0], depth - 1, tables,
                    [&play](Encoder& x) { return write_value(x, play.battle.combat); });
    ListInRuns explosions(play.battle.explosions, std::span(asides).subspan(1, explosion_runs),
                          std::span(buffers).subspan(1, explosion_runs), depth - 1, tables);
    ListInRuns robots(play.robots, std::span(asides).subspan(1 + explosion_runs),
                      std::span(buffers).subspan(1 + explosion_runs), depth, tables);

    const auto battle_field_own = [&]<std::size_t I>(std::integral_constant<std::size_t, I>, Encoder& x)
        -> std::optional<EncodeStatus> {
        if constexpr (I == combat_field) return asides[0].splice_into(x);
        else if constexpr (I == explosions_field) return explosions.splice_into(x);
        else return std::nullopt;
    };
    return write_record_with(e, play, [&]<std::size_t I>(std::integral_constant<std::size_t, I>, Encoder& x)
                                          -> std::optional<EncodeStatus> {
        if constexpr (I == battle_field) return write_record_with(x, play.battle, battle_field_own);
        else if constexpr (I == robots_field) return robots.splice_into(x);
        else return std::nullopt;
    });
}

}  // namespace halvore::world::save
