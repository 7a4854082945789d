#pragma once
// Saved forms of the units' tasks and walking requests.
//
// Layout: a unit variant is its name (Stop, StayGround, Shutdown); every other Task a one-entry
// map from its name to a map of its fields in declaration order, an absent optional as null:
//   Migrate (pasture: Pasture?, long_ms, short_ms: f64, started)
//   Patrol (guarded: Guarded, radius, speed: f32, index: u64, next_loop_ms: f64?)
//   Follow (leader: i32, radius: f32, measure_ms, pick_ms: f64, refused: u64)
//   Search (search: Search, next_ms: f64, building: i32?, landing, started)
//   Reload (dock: [i32, u64]?, state: Refit, since_ms: f64)
//   Attack (target: i32?, fighting, next_ms: f64, limit: Limit?, ordered)
//   Leave (from: i32?, goal: [f32; 3]?)  Go (goal: [f32; 3], walking)
//   Build (type_word: u32, site: [f32; 4], state: BuildState)
//   Upgrade (building: i32, state: UpgradeState, goal: [f32; 3]?)
//   Transport (goal: [f32; 3]?, place: i32?, going, arrived)
// Pasture a map of 3 (centre: [f32; 3], inner, outer: f32); Limit a map of 3 (centre: LimitAnchor,
// radius: f32, until_ms: f64?). Walk: Keep and Clear by name; To and Level a one-entry map to
// [[f32; 3], f32], Inside to [i32, [f32; 3], f32].
#include "sim/tasks.hpp"
#include "world/save/kinds.hpp"
#include "world/save/variants.hpp"

namespace halvore::world::save {

constexpr auto describe_record(Of<sim::Pasture>) {
    using P = sim::Pasture;
    return record("Pasture", field("centre", &P::centre), field("inner", &P::inner), field("outer", &P::outer));
}

constexpr auto describe_record(Of<sim::Limit>) {
    using L = sim::Limit;
    return record("Limit", field("centre", &L::centre), field("radius", &L::radius), field("until_ms", &L::until_ms));
}

constexpr auto describe_enum(Of<sim::Task>) {
    namespace t = sim::task;
    using Site = As<std::array<float, 4>>;
    return enumeration(
        "Task", unit<t::Stop>("Stop"), unit<t::StayGround>("StayGround"), unit<t::Shutdown>("Shutdown"),
        struct_variant<t::Migrate>("Migrate", field("pasture", &t::Migrate::pasture),
                                   field("long_ms", &t::Migrate::long_ms), field("short_ms", &t::Migrate::short_ms),
                                   field("started", &t::Migrate::started)),
        struct_variant<t::Patrol>("Patrol", field("guarded", &t::Patrol::guarded), field("radius", &t::Patrol::radius),
                                  field("speed", &t::Patrol::speed), field("index", &t::Patrol::index),
                                  field("next_loop_ms", &t::Patrol::next_loop_ms)),
        struct_variant<t::Follow>("Follow", field("leader", &t::Follow::leader), field("radius", &t::Follow::radius),
                                  field("measure_ms", &t::Follow::measure_ms), field("pick_ms", &t::Follow::pick_ms),
                                  field("refused", &t::Follow::refused)),
        struct_variant<t::Search>("Search", field("search", &t::Search::search), field("next_ms", &t::Search::next_ms),
                                  field("building", &t::Search::building), field("landing", &t::Search::landing),
                                  field("started", &t::Search::started)),
        struct_variant<t::Reload>("Reload", field("dock", &t::Reload::dock), field("state", &t::Reload::state),
                                  field("since_ms", &t::Reload::since_ms)),
        struct_variant<t::Attack>("Attack", field("target", &t::Attack::target), field("fighting", &t::Attack::fighting),
                                  field("next_ms", &t::Attack::next_ms), field("limit", &t::Attack::limit),
                                  field("ordered", &t::Attack::ordered)),
        struct_variant<t::Leave>("Leave", field("from", &t::Leave::from), field("goal", &t::Leave::goal)),
        struct_variant<t::Go>("Go", field("goal", &t::Go::goal), field("walking", &t::Go::walking)),
        struct_variant<t::Build>("Build", field("type_word", &t::Build::type_word),
                                 field_with<Site>("site", &t::Build::site), field("state", &t::Build::state)),
        struct_variant<t::Upgrade>("Upgrade", field("building", &t::Upgrade::building),
                                   field("state", &t::Upgrade::state), field("goal", &t::Upgrade::goal)),
        struct_variant<t::Transport>("Transport", field("goal", &t::Transport::goal),
                                     field("place", &t::Transport::place), field("going", &t::Transport::going),
                                     field("arrived", &t::Transport::arrived)));
}

constexpr auto describe_enum(Of<sim::Walk>) {
    namespace w = sim::walk;
    return enumeration("Walk", unit<w::Keep>("Keep"), unit<w::Clear>("Clear"),
                       tuple_variant<w::To>("To", field("point", &w::To::point), field("speed", &w::To::speed)),
                       tuple_variant<w::Level>("Level", field("point", &w::Level::point),
                                               field("speed", &w::Level::speed)),
                       tuple_variant<w::Inside>("Inside", field("building", &w::Inside::building),
                                                field("point", &w::Inside::point), field("speed", &w::Inside::speed)));
}

EncodeStatus write_task(Encoder& e, const sim::Task& task);
DecodeResult<sim::Task> read_task(Decoder& d);
EncodeStatus write_walk(Encoder& e, const sim::Walk& walk);
DecodeResult<sim::Walk> read_walk(Decoder& d);
// null or undefined for none; a tag before null is not passed over.
DecodeResult<std::optional<sim::Pasture>> read_optional_pasture(Decoder& d);
DecodeResult<std::optional<sim::Limit>> read_optional_limit(Decoder& d);

}  // namespace halvore::world::save
