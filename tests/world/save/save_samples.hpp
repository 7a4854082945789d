/*
 * Builds fixed values that the save tests encode, decode and compare. Records describe themselves
 * through record_name and fields(), enumeration variants through a name and a Shape, and the
 * enumerations around them through enum_name, so the types hold data and no encoding code.
 * full_sample() fills the one record that uses all of these, while progression() embeds
 * interpreter() and planner(), and battle() stands alone. Calls share no state, as each returns a
 * fresh value that a test may damage freely. The script and battle tests spell out many of these
 * literals in their expected text, so a change here has to be made there too.
 */
#pragma once
// Sample records and enumerations for the tests and the benchmark of the record engine: one of
// every value form, in the shapes the saved games use; a progression with scripts, planners,
// progress, console and desks, and a battle with round kinds, rounds and a target with shield,
// devices and life update (its parts hold no mesh, so it needs no mesh table).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "world/mission/progress.hpp"
#include "world/save/record.hpp"
#include "world/units/battle.hpp"

namespace halvore::world::save::sample {

struct Point {
    float x = 0;
    float y = 0;
    static constexpr std::string_view record_name = "Point";
    // Pairs each key with a member pointer, so generic code can walk a Point without knowing its
    // type. The order of the tuple is the order of the walk.
    static constexpr auto fields() { return std::tuple{field("x", &Point::x), field("y", &Point::y)}; }
    // Float equality treats -0.0f and 0.0f as the same, so this comparison cannot notice a lost
    // sign; the byte comparison in the round-trip test can.
    bool operator==(const Point&) const = default;
};

// Unit variants only.
struct Off {
    // A unit variant carries no payload, so two values of it are always equal and only the choice
    // of alternative matters.
    static constexpr std::string_view name = "Off";
    static constexpr Shape shape = Shape::Unit;
    bool operator==(const Off&) const = default;
};
struct Picking {
    static constexpr std::string_view name = "Picking";
    static constexpr Shape shape = Shape::Unit;
    bool operator==(const Picking&) const = default;
};
struct Ordering {
    static constexpr std::string_view name = "Ordering";
    static constexpr Shape shape = Shape::Unit;
    bool operator==(const Ordering&) const = default;
};
// Inheriting the constructors lets an alternative be assigned directly, as in selector =
// Picking{}. A default value holds the first alternative, Off, so reordering the list changes the
// default.
struct SelectorState : std::variant<Off, Picking, Ordering> {
    using variant::variant;
    static constexpr std::string_view enum_name = "SelectorState";
};

// A recursive enumeration of newtype and tuple variants.
struct Expr;
// A newtype variant keeps its single payload in a member called value and has no fields(), unlike
// the tuple and struct variants.
struct Number {
    static constexpr std::string_view name = "Number";
    static constexpr Shape shape = Shape::Newtype;
    double value = 0;
    bool operator==(const Number&) const = default;
};
struct Var {
    static constexpr std::string_view name = "Var";
    static constexpr Shape shape = Shape::Newtype;
    std::string value;
    bool operator==(const Var&) const = default;
};
// Expr contains Unary by value, so the operand must be held indirectly: a direct Expr member would
// make the type contain itself. The comparison is only declared here because Expr is still
// incomplete.
struct Unary {
    static constexpr std::string_view name = "Unary";
    static constexpr Shape shape = Shape::Tuple;
    char32_t op = U'-';
    Box<Expr> operand;
    static constexpr auto fields() { return std::tuple{field("op", &Unary::op), field("operand", &Unary::operand)}; }
    bool operator==(const Unary&) const;
};
struct Binary {
    static constexpr std::string_view name = "Binary";
    static constexpr Shape shape = Shape::Tuple;
    char32_t op = U'+';
    Box<Expr> left;
    Box<Expr> right;
    // The tuple fixes the payload order as operator, left, right; swapping the last two would turn
    // a - b into b - a.
    static constexpr auto fields() {
        return std::tuple{field("op", &Binary::op), field("left", &Binary::left), field("right", &Binary::right)};
    }
    bool operator==(const Binary&) const;
};
// Number comes first, so a default Expr is the leaf Number{0} and needs no child.
struct Expr : std::variant<Number, Var, Unary, Binary> {
    using variant::variant;
    static constexpr std::string_view enum_name = "Expr";
};
// Defined after Expr because comparing the operands needs the complete type. The operator is
// compared first, so two nodes with different operators are unequal without a look at their
// operands.
inline bool Unary::operator==(const Unary& o) const { return op == o.op && operand == o.operand; }
inline bool Binary::operator==(const Binary& o) const { return op == o.op && left == o.left && right == o.right; }

// Struct variants.
struct Create {
    static constexpr std::string_view name = "Create";
    static constexpr Shape shape = Shape::Struct;
    std::string unit;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t clan = 0;
    // The optional member separates "no yaw given" from a yaw of 0; full_sample() uses the empty
    // case.
    std::optional<float> yaw;
    static constexpr auto fields() {
        return std::tuple{field("unit", &Create::unit), field("x", &Create::x), field("y", &Create::y),
                          field("clan", &Create::clan), field("yaw", &Create::yaw)};
    }
    bool operator==(const Create&) const = default;
};
struct Death {
    static constexpr std::string_view name = "Death";
    static constexpr Shape shape = Shape::Struct;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t radius = 0;
    static constexpr auto fields() {
        return std::tuple{field("x", &Death::x), field("y", &Death::y), field("radius", &Death::radius)};
    }
    bool operator==(const Death&) const = default;
};
struct Command : std::variant<Create, Death> {
    using variant::variant;
    static constexpr std::string_view enum_name = "Command";
};

// Unit, newtype and tuple variants together.
struct World {
    static constexpr std::string_view name = "World";
    static constexpr Shape shape = Shape::Unit;
    bool operator==(const World&) const = default;
};
struct Turret {
    static constexpr std::string_view name = "Turret";
    static constexpr Shape shape = Shape::Newtype;
    std::uint64_t value = 0;
    bool operator==(const Turret&) const = default;
};
struct RoundOwner {
    // The saved name differs from the C++ type name. Renaming the type is harmless to the data,
    // while editing this string changes the variant's name.
    static constexpr std::string_view name = "Round";
    static constexpr Shape shape = Shape::Tuple;
    std::uint64_t round = 0;
    std::uint64_t unit = 0;
    static constexpr auto fields() {
        return std::tuple{field("round", &RoundOwner::round), field("unit", &RoundOwner::unit)};
    }
    bool operator==(const RoundOwner&) const = default;
};
// Mixes three payload shapes in one enumeration: nothing, one value and two values. The default is
// World.
struct Owner : std::variant<World, Turret, RoundOwner> {
    using variant::variant;
    static constexpr std::string_view enum_name = "Owner";
};

// A plain enumeration of unit variants.
enum class Leg { Planning, ToMine, Loading };

}  // namespace halvore::world::save::sample

// A specialization has to be declared in a namespace that encloses the template, which sample does
// not, so sample is closed before it and reopened after it.
template <>
struct halvore::world::save::UnitNames<halvore::world::save::sample::Leg> {
    static constexpr std::string_view enum_name = "CarrierLeg";
    // The strings follow the order of the enumerators: Leg::Loading has the value 2 and names[2]
    // is "Loading". Adding or moving an enumerator means changing this array and its size in step.
    static constexpr std::array<std::string_view, 3> names = {"Planning", "ToMine", "Loading"};
};

namespace halvore::world::save::sample {

// Every value form in one record.
struct Sample {
    std::uint8_t small = 0;
    std::uint16_t medium = 0;
    std::uint32_t wide = 0;
    std::uint64_t id = 0;
    std::int8_t tiny = 0;
    std::int32_t offset = 0;
    std::int64_t big = 0;
    float f = 0;
    double d = 0;
    bool on = false;
    std::string label;
    char32_t letter = U'a';
    std::optional<std::uint64_t> level;
    std::optional<Point> spot;
    std::vector<float> samples;
    std::vector<Point> points;
    // The empty braces zero the four bytes; without them a default Sample would hold indeterminate
    // values here.
    std::array<std::uint8_t, 4> code{};
    glm::vec3 position{};
    std::pair<std::uint64_t, std::uint64_t> link{};
    std::map<std::string, std::uint32_t> counts;
    std::map<std::uint64_t, std::vector<std::uint32_t>> lists;
    std::set<std::uint64_t> ids;
    Range<std::uint32_t> span;
    SelectorState selector;
    Expr formula;
    std::vector<Command> commands;
    Owner owner;
    Leg leg = Leg::Planning;
    Unstored atmosphere;
    // Starts with a real Point because operator== dereferences it on both sides without a test, so
    // it must not be null in a Sample that is compared. Copying a Sample shares the Point between
    // the copies.
    std::shared_ptr<Point> shared = std::make_shared<Point>();

    static constexpr std::string_view record_name = "Sample";
    // A new member has to be added both here and to the tie in operator==. If it is left out of
    // the tie, two Samples that differ only in that member compare equal.
    static constexpr auto fields() {
        return std::tuple{
            field("small", &Sample::small),     field("medium", &Sample::medium),
            field("wide", &Sample::wide),       field("id", &Sample::id),
            field("tiny", &Sample::tiny),       field("offset", &Sample::offset),
            field("big", &Sample::big),         field("f", &Sample::f),
            field("d", &Sample::d),             field("on", &Sample::on),
            field("label", &Sample::label),     field("letter", &Sample::letter),
            field("level", &Sample::level),     field("spot", &Sample::spot),
            field("samples", &Sample::samples), field("points", &Sample::points),
            field("code", &Sample::code),       field("position", &Sample::position),
            field("link", &Sample::link),       field("counts", &Sample::counts),
            field("lists", &Sample::lists),     field("ids", &Sample::ids),
            field("span", &Sample::span),       field("selector", &Sample::selector),
            field("formula", &Sample::formula), field("commands", &Sample::commands),
            field("owner", &Sample::owner),     field("leg", &Sample::leg),
            field("atmosphere", &Sample::atmosphere),
            field("shared", &Sample::shared)};
    }
    // Ties references to every member but shared, so nothing is copied. The shared Point is
    // compared by content, since comparing the pointers would compare addresses: two Samples with
    // separate Points {5, 6} are equal.
    bool operator==(const Sample& o) const {
        auto plain = [](const Sample& s) {
            return std::tie(s.small, s.medium, s.wide, s.id, s.tiny, s.offset, s.big, s.f, s.d, s.on, s.label,
                            s.letter, s.level, s.spot, s.samples, s.points, s.code, s.position, s.link, s.counts,
                            s.lists, s.ids, s.span, s.selector, s.formula, s.commands, s.owner, s.leg, s.atmosphere);
        };
        return plain(*this) == plain(o) && *shared == *o.shared;
    }
};

// Adds one negation above the given expression: minus(Var{"speed"}) becomes a Unary node with '-'
// whose operand is the variable. The argument is moved, so a large tree is not copied.
inline Expr minus(Expr inner) { return Unary{U'-', Box<Expr>(std::move(inner))}; }

// A sample with every field away from its default.
inline Sample full_sample() {
    Sample s;
    // 200 is above 127, so a reader that took the byte as signed would give -56.
    s.small = 200;
    s.medium = 65535;
    s.wide = 4294967295u;
    // Bit 40 lies outside 32 bits, so cutting the id to a 32-bit integer would leave 0.
    s.id = 1ull << 40;
    s.tiny = -128;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int literal; the result is
    // the lowest std::int32_t.
    s.offset = -2147483647 - 1;
    s.big = -(1ll << 50);
    // 0.1f and 0.1 are different numbers once widened to double, so storing either field at the
    // other's width would show.
    s.f = 0.1f;
    s.d = 0.1;
    s.on = true;
    // In UTF-8 these eight characters take twelve bytes, so a length counted in characters would
    // cut the text short.
    s.label = "Grüße, ✓";
    s.letter = U'✓';
    s.level = 2;
    s.spot = Point{1.5f, -0.0f};
    // The values differ in the width they need: 0 and 65504 are exact in a half float, 100000 is
    // beyond a half's range, and -1/3 loses digits when narrowed from float.
    s.samples = {0.0f, 65504.0f, 100000.0f, -1.0f / 3.0f};
    s.points = {Point{1, 2}, Point{3, 4}};
    s.code = {1, 2, 250, 255};
    s.position = {1.0f, 2.5f, -3.25f};
    s.link = {7, 9};
    // Given out of order on purpose of the containers' rule: the map iterates as a, ab, b, the
    // next one as 1, 5, and the set as 3, 5, 9.
    s.counts = {{"b", 2}, {"a", 1}, {"ab", 3}};
    s.lists = {{5, {1, 2}}, {1, {}}};
    s.ids = {9, 3, 5};
    s.span = {3, 8};
    s.selector = Picking{};
    // The tree for 2 * -speed, three levels deep: Binary at the top, Number and Unary below it,
    // Var at the bottom.
    s.formula = Binary{U'*', Box<Expr>(Number{2.0}), Box<Expr>(minus(Var{"speed"}))};
    s.commands = {Create{"Walker", 3, -2, 1, std::nullopt}, Death{3, -2, 7}};
    s.owner = RoundOwner{4, 11};
    s.leg = Leg::Loading;
    s.shared = std::make_shared<Point>(Point{5, 6});
    return s;
}

// ---- Script and battle state

inline formats::Node script_node(std::uint32_t opcode) {
    // The argument becomes the last word of head, not n.opcode, which is 1 for every node built
    // here.
    formats::Node n;
    n.head = {1, 2, 3, opcode};
    n.opcode = 1;
    n.operands = {0, 0xFFFFFFFFu};
    n.trailer = 4;
    return n;
}

// names and vars run in parallel, one name per variable; the tests remove a name to see the reader
// refuse the mismatch. The second variable holds the bit pattern of the float 1.0, which the
// Python reader prints as the integer 1065353216.
inline sim::Interpreter interpreter() {
    sim::Interpreter i;
    i.script.magic = 73;
    i.script.handlers = {{"Main", 0, {script_node(0xFFFFFFFFu), script_node(2)}}, {"Mission", 1, {}}};
    i.names = {"count", "speed"};
    i.vars = {{sim::VarType::Int, 7}, {sim::VarType::Float, 0x3F800000u}};
    sim::Expr sum;
    sum.node = sim::ExprBinary{'+', std::make_unique<sim::Expr>(sim::Expr{sim::ExprVar{1}}),
                               std::make_unique<sim::Expr>(sim::Expr{sim::ExprNumber{2.5}})};
    // The expression owns its children through unique_ptr, so it can be moved into the list but
    // not copied.
    i.formulas.push_back(std::move(sum));
    i.conditions = {1, 0, 1};
    i.running = 1;
    return i;
}

inline sim::Planner planner() {
    sim::Planner p;
    sim::Problem problem;
    problem.code = 3;
    problem.name = "Defend";
    problem.weight = 0.5f;
    problem.life = -1;
    problem.units = {4, std::nullopt};
    problem.held = 1;
    problem.actions = {{1, 0, 4}};
    // The empty slot comes first here and last in groups. Dropping empty slots on a write would
    // shift the problem from position 1 to 0.
    p.problems = {std::nullopt, problem};
    p.groups = {sim::Group{1, {4, 5}}, std::nullopt};
    p.running = 1;
    p.reserved = {9, 2};
    p.on = {{4, 1}};
    p.critical = {-3};
    p.left = {1};
    p.released = {5};
    p.base = {10.0f, -2.0f};
    p.seed = 12345;
    return p;
}

inline Progression progression() {
    Progression p;
    p.script = interpreter();
    p.handlers = {"Main", "Mission"};
    p.takt = {1500.0, 14, 99};
    p.planner = planner();
    // The main script and planner appear again inside another entry, built by separate calls, so
    // damaging one in a test leaves the other intact.
    p.others.push_back({1, {3.0f, 4.0f}, interpreter(), {"Main"}, {7.0, 0, 3}, planner()});
    p.orders = {{5, sim::Order{}, 2}};
    sim::MissionProgress& m = p.progress;
    m.areals.outlines = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
    m.areals.lists = {{4}};
    m.units.push_back({4, 1, 0x1000001u, true, {}, {2.0f, 3.0f}, 250.0});
    m.buildings.push_back({6, 0, 0x80000010u, false, {5.0f, 6.0f}, {1.0f, 2.0f, 0.0f, 2, 7}});
    m.objectives = {{false, 1}, {true, 255}};
    m.played = {{-1, true}, {3, false}};
    m.outcome = true;
    m.filed = {{{1, 2u}, 3u}, {{-1, 0u}, 1u}};
    m.lists = {{2, {{4, 1u}, {-1, 0u}}}};
    m.next_mission_ms = 4000.0;
    m.seed = 77;
    p.clan = 0;
    p.base = {1.0f, 2.0f};
    // The table is square: size 2 needs 2 x 2 = 4 cells, laid out row by row as {0, 2} and {2, 0}.
    p.relations.size = 2;
    p.relations.cells = {0, 2, 2, 0};
    p.free_minds = {3, 0};
    p.reserved = {1};
    p.swept = {-1};
    p.power = {0.25f};
    p.unanswered = {2, 1};
    p.objective_texts = {"Hold the ridge"};
    p.console_lines = {{"line1", std::nullopt, 5}};
    p.console = {{console_command::Death{1, 2, 3}, 0, 9}};
    p.next_ids = {12, -5};
    Desk desk;
    // Each list of the book has one entry per item, two here. The links agree in both directions:
    // item 0 unlocks 1, and item 1 requires 0.
    desk.book.states = {1, 0};
    desk.book.progress = {0.5f, 0.0f};
    desk.book.requires_ = {{}, {0}};
    desk.book.unlocks = {{1}, {}};
    desk.book.costs = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    desk.state.goals = {{"lab.rsr", {5, std::nullopt, 9}, true}};
    desk.state.chosen = 0;
    p.desks = {std::nullopt, std::move(desk)};
    p.desks_version = 2;
    return p;
}

inline Battle battle() {
    Battle b;
    sim::RoundKind kind;
    kind.name = "Shell";
    kind.top_speed = 80.0f;
    kind.seeker = sim::Seeker{0.3f, 200.0f, 500.0f};
    kind.node_sphere = {{0.0f, 1.0f, 0.0f}, 0.5f};
    kind.nodes = {{3.0f, std::nullopt, {0.0f, 0.5f, 0.0f}}};
    // One round kind here calls for one entry in each list kept per kind further down, such as
    // kinds and pools; check_battle refuses a battle where they differ.
    b.combat.kinds = {kind};
    sim::Round round;
    round.id = 3;
    round.owner = 0;
    round.target = 1;
    round.part = sim::NodeRef{0, 2};
    b.combat.rounds = {round};
    sim::Target target;
    target.shield = sim::Shield{};
    target.shield->shield_node = sim::NodeRef{0, 1};
    target.construction = sim::Sphere{{1.0f, 2.0f, 3.0f}, 4.0f};
    target.devices = {{-3, {0, 1}}};
    target.gear = {{0, 2}};
    target.life_update.critical = sim::Critical{10.0f, true, 9.0f};
    target.life_update.clock = std::pair{250.0, 500.0};
    b.combat.targets = {target};
    b.combat.fired = 3;
    b.combat.absent = {0};
    b.combat.bursts = {{{1.0f, 2.0f, 3.0f}, 10.0f, 50.0f, 3}};
    // The walk holds its own copy of the round, so a test can damage it without touching
    // combat.rounds.
    b.combat.walks = {{round, true}};
    b.combat.life_jitter = {0x79F5, 0x6D2B};
    b.objects = {0};
    Loaded loaded;
    loaded.record = "Shell";
    loaded.effects = {{"trail", {1, 2, 3}, 4}};
    // The first number selects the form the Python reader sees: {0, 1, 4, 2} prints as Start [4,
    // 2], {1, 0, 5, 0} as Switch [5, False], and {2, 1, 6, 0} below as Delete 6. ends[1] stays
    // empty and is still written, as [].
    loaded.ends[0] = {{0, 1, 4, 2}, {1, 0, 5, 0}};
    loaded.ends[2] = {{2, 1, 6, 0}};
    loaded.death_ms = 1500.0;
    loaded.wear = {"tracer"};
    b.kinds = {loaded};
    b.pools = {{}};
    b.explosions = {{{std::nullopt}}};
    b.wears = {{{"a"}}};
    b.placed_kinds = {1};
    b.meshes = {{}};
    b.death_ms = {0.0};
    b.kind_of = {{"shell", 0}};
    return b;
}

}  // namespace halvore::world::save::sample
