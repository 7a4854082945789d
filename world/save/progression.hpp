#pragma once
// Saved form of the mission's script and planner state: the progression with the player clan's
// interpreter, takt and planner, the computer clans' scripts, the script orders, the mission
// progress, the console and the research desks.
//
// Layout: Progression a map of 24 (script: Interpreter?, handlers [text], takt: Takt, planner:
// Planner, others [ClanScript], orders [ScriptOrder], progress: MissionProgress, clan: i64, base
// [f32; 2], relations [[u32]], free_minds, reserved [u64], swept [i64], power [f32], messages,
// sounds, strings: null, unanswered [u32] ascending, objective_texts [text], console_lines
// [ConsoleLine], console [ConsoleCall], next_ids [i32; 2], desks [Desk?], desks_version: u64).
// Takt (next_ms: f64, clock_s, seed: u32); Interpreter (script: CompiledScript, names [text],
// vars [Var], formulas [Expr], conditions [bool], running: i32); Var (ty: VarType, bits: u32);
// ClanScript (clan, base, script, handlers, takt, planner); ScriptOrder (id: i32, order: Order,
// insert: u32). Planner a map of 14 (problems [Problem?], groups [Group?], running: u64?,
// reserved [i32], on {i32: u64}, critical [i32], left [u32], released [i32], base, radius: f32,
// spread: u32, handler: text, store_loaded: bool, seed: u32); Problem a map of 12; Action (action,
// kind: u32, target: i32); Group (problem: u64, units [i32]). MissionProgress a map of 11
// (areals: ProgressAreals, units [Unit], buildings [Building], objectives [Objective], played
// {i64: bool}, outcome: bool?, win_is_final, filed {(i64, u32): u32}, lists {i64: [Entry]},
// next_mission_ms: f64, seed: u32). Desk (book: Book, state: TreeState).
// The messages, sounds and strings are the mission's and come from the fresh mission on a load.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "world/mission/progress.hpp"
#include "world/save/console.hpp"
#include "world/save/context.hpp"
#include "world/save/formula.hpp"
#include "world/save/machine.hpp"
#include "world/save/research.hpp"
#include "world/save/script.hpp"

namespace halvore::world::save {

template <>
struct UnitNames<sim::VarType> {
    static constexpr std::string_view enum_name = "VarType";
    static constexpr std::array<std::string_view, 4> names = {"Int", "Bool", "Float", "Dword"};
};

// The relation table saved row by row; rows of another length than the table's count of rows
// cannot come from a mission.
template <>
struct SavedAs<std::vector<std::vector<std::uint32_t>>, formats::RelationTable> {
    static std::vector<std::vector<std::uint32_t>> to(const formats::RelationTable& t);
    static DecodeStatus from(std::vector<std::vector<std::uint32_t>> rows, formats::RelationTable& out);
};

template <>
struct SavedAs<std::array<std::int32_t, 2>, NextIds> {
    static std::array<std::int32_t, 2> to(const NextIds& v) { return {v.plain, v.generated}; }
    static DecodeStatus from(std::array<std::int32_t, 2> v, NextIds& out) {
        out = {v[0], v[1]};
        return {};
    }
};

// The mission's pieces of a progression, taken from the fresh mission's progression.
template <auto Member>
struct FromMissionProgression {
    static constexpr std::string_view missing = "the mission has no script state";
    template <class M>
    static bool take(Play& mission, M& out) {
        if (!mission.progression) return false;
        out = (*mission.progression).*Member;
        return true;
    }
};

constexpr auto describe_record(Of<ScriptTakt>) {
    using T = ScriptTakt;
    return record("Takt", field("next_ms", &T::next_ms), field("clock_s", &T::clock_s), field("seed", &T::seed));
}

constexpr auto describe_record(Of<sim::Var>) {
    return record("Var", field("ty", &sim::Var::ty), field("bits", &sim::Var::bits));
}

constexpr auto describe_record(Of<sim::Interpreter>) {
    using I = sim::Interpreter;
    return record("Interpreter", field("script", &I::script), field("names", &I::names), field("vars", &I::vars),
                  field("formulas", &I::formulas),
                  field_with<As<std::vector<bool>>>("conditions", &I::conditions), field("running", &I::running));
}
// Every variable has its name: the script's host calls read the two lists side by side.
DecodeStatus check_record(Of<sim::Interpreter>, const sim::Interpreter& script);

constexpr auto describe_record(Of<sim::Action>) {
    using A = sim::Action;
    return record("Action", field("action", &A::action), field("kind", &A::kind), field("target", &A::target));
}

constexpr auto describe_record(Of<sim::Problem>) {
    using P = sim::Problem;
    return record("Problem", field("code", &P::code), field("name", &P::name), field("weight", &P::weight),
                  field("life", &P::life), field("reload", &P::reload), field("drain", &P::drain),
                  field("p", &P::p), field("state", &P::state), field("units", &P::units), field("held", &P::held),
                  field("lost_critical", &P::lost_critical), field("actions", &P::actions));
}

constexpr auto describe_record(Of<sim::Group>) {
    return record("Group", field("problem", &sim::Group::problem), field("units", &sim::Group::units));
}

constexpr auto describe_record(Of<sim::Planner>) {
    using P = sim::Planner;
    return record("Planner", field("problems", &P::problems), field("groups", &P::groups),
                  field("running", &P::running), field("reserved", &P::reserved), field("on", &P::on),
                  field("critical", &P::critical), field("left", &P::left), field("released", &P::released),
                  field("base", &P::base), field("radius", &P::radius), field("spread", &P::spread),
                  field("handler", &P::handler), field("store_loaded", &P::store_loaded), field("seed", &P::seed));
}

constexpr auto describe_record(Of<ClanScript>) {
    using C = ClanScript;
    return record("ClanScript", field("clan", &C::clan), field("base", &C::base), field("script", &C::script),
                  field("handlers", &C::handlers), field("takt", &C::takt), field("planner", &C::planner));
}

constexpr auto describe_record(Of<ScriptOrder>) {
    using O = ScriptOrder;
    return record("ScriptOrder", field("id", &O::id), field("order", &O::order), field("insert", &O::insert));
}

constexpr auto describe_record(Of<sim::UnitSummary>) {
    using U = sim::UnitSummary;
    return record("ProgressContact", field("strength", &U::strength), field("full", &U::full),
                  field("size_class", &U::size_class), field("speed", &U::speed), field("order", &U::order));
}

constexpr auto describe_record(Of<sim::ProgressAreals>) {
    using A = sim::ProgressAreals;
    return record("ProgressAreals", field("outlines", &A::outlines), field("lists", &A::lists));
}

constexpr auto describe_record(Of<sim::MissionProgress::Unit>) {
    using U = sim::MissionProgress::Unit;
    return record("Unit", field("id", &U::id), field("clan", &U::clan), field("type_word", &U::type_word),
                  field("alive", &U::alive), field("contact", &U::contact), field("reported", &U::reported),
                  field("next_takt_ms", &U::next_takt_ms));
}

constexpr auto describe_record(Of<sim::MissionProgress::Building>) {
    using B = sim::MissionProgress::Building;
    return record("Building", field("id", &B::id), field("clan", &B::clan), field("type_word", &B::type_word),
                  field("alive", &B::alive), field("at", &B::at), field("contact", &B::contact));
}

constexpr auto describe_record(Of<sim::MissionProgress::Entry>) {
    using E = sim::MissionProgress::Entry;
    return record("Entry", field("id", &E::id), field("type_word", &E::type_word));
}

constexpr auto describe_record(Of<sim::Objective>) {
    return record("Objective", field("exempt", &sim::Objective::exempt), field("state", &sim::Objective::state));
}

constexpr auto describe_record(Of<sim::MissionProgress>) {
    using M = sim::MissionProgress;
    return record("MissionProgress", field("areals", &M::areals), field("units", &M::units),
                  field("buildings", &M::buildings), field("objectives", &M::objectives),
                  field("played", &M::played), field("outcome", &M::outcome), field("win_is_final", &M::win_is_final),
                  field("filed", &M::filed), field("lists", &M::lists), field("next_mission_ms", &M::next_mission_ms),
                  field("seed", &M::seed));
}

// The desk keeps its book (the goals and the chosen one) in `state` and its tree state in `book`.
constexpr auto describe_record(Of<Desk>) {
    return record("Desk", field("book", &Desk::state), field("state", &Desk::book));
}

constexpr auto describe_record(Of<Progression>) {
    using P = Progression;
    return record(
        "Progression", field("script", &P::script), field("handlers", &P::handlers), field("takt", &P::takt),
        field("planner", &P::planner), field("others", &P::others), field("orders", &P::orders),
        field("progress", &P::progress), field("clan", &P::clan), field("base", &P::base),
        field_with<As<std::vector<std::vector<std::uint32_t>>>>("relations", &P::relations),
        field("free_minds", &P::free_minds), field("reserved", &P::reserved), field("swept", &P::swept),
        field("power", &P::power),
        field_with<Relinked<FromMissionProgression<&P::messages>>>("messages", &P::messages),
        field_with<Relinked<FromMissionProgression<&P::sounds>>>("sounds", &P::sounds),
        field_with<Relinked<FromMissionProgression<&P::strings>>>("strings", &P::strings),
        field("unanswered", &P::unanswered), field("objective_texts", &P::objective_texts),
        field("console_lines", &P::console_lines), field("console", &P::console),
        field_with<As<std::array<std::int32_t, 2>>>("next_ids", &P::next_ids), field("desks", &P::desks),
        field("desks_version", &P::desks_version));
}
inline constexpr std::size_t progression_key_count = 24;
template <>
struct Codec<Progression> {
    static std::string description();
    static EncodeStatus write(Encoder& e, const Progression& v);
    static DecodeStatus read(Decoder& d, Progression& out);
    static void dump(Dumper& out, const Progression& v);
};

EncodeStatus write_progression(Encoder& e, const Progression& progression);
DecodeResult<Progression> read_progression(Decoder& d);
EncodeStatus write_planner(Encoder& e, const sim::Planner& planner);
DecodeResult<sim::Planner> read_planner(Decoder& d);

}  // namespace halvore::world::save
