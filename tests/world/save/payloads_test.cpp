// Console commands, script formulas, effect owners and effect commands in saves: every variant
// written and read back, the peer's reading, and what the readers refuse.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/save_peer_items.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "world/save/console.hpp"
#include "world/save/formula.hpp"
#include "world/save/owner.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using test::reads;
using Case = test::SaveFailure;
// Wraps the message a table row expects, for errors that are given without a byte offset.
const auto m = test::mismatch;
namespace cc = console_command;

// Listed in the order of the variant's alternatives, because expect_every_variant compares an
// element's position with its index(). The numbers within a command differ from one another, so
// two swapped fields would show.
std::vector<Command> every_command() {
    return {cc::Create{10, -20, 90, 1, "tank.unt"}, cc::BCreate{5, 6, -7, 2, "base.unt"}, cc::Death{1, 2, 300}};
}

// The order must follow the alternatives of Owner. Round and Gun carry 0xFFFFFFFF in their last
// field, which an owner writes as -1; the peer test shows this as [7, -1] and [4, 1, -1].
std::vector<Owner> every_owner() {
    return {owner::World{},          owner::Round{7, 0xFFFFFFFFu}, owner::Turret{-3},      owner::Chassis{4},
            owner::Building{2, 5},   owner::Gun{4, 1, 0xFFFFFFFFu}, owner::Shot{4, 1},      owner::Lode{9},
            owner::Shield{3, 2},     owner::Lightning{}};
}

// Start also carries 0xFFFFFFFF, but here it is written as the plain unsigned number 4294967295,
// unlike the same value in an owner.
std::vector<EffectCommand> every_effect_command() {
    return {effect_command::Start{2, 0xFFFFFFFFu}, effect_command::Switch{-1, true}, effect_command::Delete{3}};
}

sim::Expr var(std::uint64_t i) { return sim::Expr(sim::ExprVar{i}); }
sim::Expr number(double v) { return sim::Expr(sim::ExprNumber{v}); }
// The operand is taken by value and moved into a new node, so the result owns its whole subtree.
sim::Expr unary(char op, sim::Expr x) { return sim::Expr(sim::ExprUnary{op, std::make_unique<sim::Expr>(std::move(x))}); }
sim::Expr binary(char op, sim::Expr a, sim::Expr b) {
    return sim::Expr(sim::ExprBinary{op, std::make_unique<sim::Expr>(std::move(a)), std::make_unique<sim::Expr>(std::move(b))});
}

// The order Number, Var, Unary, Binary must match the index of the node variant. The peer test
// also picks the last element by its position, 3.
std::vector<sim::Expr> every_expr() {
    std::vector<sim::Expr> out;
    out.push_back(number(2.5));
    out.push_back(var(3));
    out.push_back(unary('-', var(3)));
    // Both operands are themselves compound, so this one formula nests a unary and a binary under
    // a binary and contains all four node kinds.
    out.push_back(binary('|', unary('N', number(-1.0)), binary('/', var(0), number(0.0))));
    return out;
}

// Stricter than a count: the value at position i must hold alternative i, which rules out
// duplicates and gaps together.
template <class E>
void expect_every_variant(const std::vector<E>& values, std::size_t variants) {
    // Stops here on a wrong count, since the positions checked below would then mean nothing.
    ASSERT_EQ(values.size(), variants);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // The command, owner and effect types are variants themselves. A formula is a struct that
        // keeps its variant in node, so it takes the second branch.
        if constexpr (requires { values[i].index(); }) EXPECT_EQ(values[i].index(), i);
        else EXPECT_EQ(values[i].node.index(), i);
        test::expect_round_trip(values[i]);
    }
}

TEST(SavePayloads, EveryVariantRoundTrips) {
    expect_every_variant(every_command(), std::variant_size_v<Command>);
    expect_every_variant(every_owner(), std::variant_size_v<Owner>);
    expect_every_variant(every_effect_command(), std::variant_size_v<EffectCommand>);
    // Expr is not itself a std::variant, so its number of kinds is given by hand and has to grow
    // with the node types.
    expect_every_variant(every_expr(), 4);
    test::expect_round_trip(ConsoleLine{"spawn 1", cc::Death{1, 2, 3}, 7});
    // A console line may hold no command at all, and the missing command must come back as
    // missing.
    test::expect_round_trip(ConsoleLine{"# a remark", std::nullopt, 0});
    // The last two fields sit at the limits of their ranges, the largest u32 and the smallest i32.
    test::expect_round_trip(ConsoleCall{cc::Create{0, 0, 0, 0, ""}, 0xFFFFFFFFu, -2147483648});
}

TEST(SavePayloads, ReadsTheFormsTheWritersDoNotMake) {
    // The keys come in the reverse of the written order, so fields must be matched by name.
    // neg(19) encodes -1 - 19, the -20 expected below.
    const auto create = decode_item<Command>(CborBytes().map(1).text("Create").map(6).text("file").text("a.unt").text("clan")
                                                 .uint(1).text("heading").uint(90).text("z").uint(4).text("y").neg(19)
                                                 .text("x").uint(10));
    ASSERT_TRUE(create) << create.error().printed();
    EXPECT_EQ(*create, Command(cc::Create{10, -20, 90, 1, "a.unt"}));
    // The fields may also come as an array, matched by position. The name here is a byte string of
    // seven bytes (0x47), and the file is a text in two chunks that must be joined to "base".
    const auto chunked = decode_item<Command>(CborBytes().map(1).raw({0x47, 'B', 'C', 'r', 'e', 'a', 't', 'e'}).array(5)
                                                  .uint(1).uint(2).uint(3).uint(4).indefinite(3).text("ba").text("se").brk());
    ASSERT_TRUE(chunked) << chunked.error().printed();
    EXPECT_EQ(std::get<cc::BCreate>(*chunked).file, "base");
    // Death has neither clan nor file, so these two keys must be skipped together with their
    // values. neg(2147483647) encodes -2147483648, the lowest i32, which must still be accepted.
    const auto death = decode_item<Command>(CborBytes().map(1).text("Death").map(5).text("clan").uint(1).text("file")
                                                .text("x").text("x").neg(2147483647).text("y").uint(0).text("radius").uint(5));
    ASSERT_TRUE(death) << death.error().printed();
    EXPECT_EQ(*death, Command(cc::Death{-2147483648, 0, 5}));
    // An operator is stored as a text of one character.
    const auto minus = decode_item<sim::Expr>(CborBytes().map(1).text("Unary").array(2).text("-").map(1).text("Var").uint(3));
    ASSERT_TRUE(minus) << minus.error().printed();
    EXPECT_EQ(*minus, unary('-', var(3)));
    // neg(0) encodes -1, which the last field of a gun takes as 0xFFFFFFFF. This is the reverse of
    // what the writer does with that value.
    const auto gun = decode_item<Owner>(CborBytes().map(1).text("Gun").array(3).uint(4).uint(1).neg(0));
    ASSERT_TRUE(gun) << gun.error().printed();
    EXPECT_EQ(*gun, Owner(owner::Gun{4, 1, 0xFFFFFFFFu}));
}

// A unary level costs one step for the map that names the variant and one for the array of its
// operands. 200 levels thus nest 400 containers and must be refused, while 100 levels nest 200 and
// must pass. The innermost Number adds one more map to both.
TEST(SavePayloads, DeepFormulasSpendTheBudgetTwiceALevel) {
    CborBytes deep;
    for (int i = 0; i < 200; ++i) deep.map(1).text("Unary").array(2).text("-");
    deep.map(1).text("Number").f64(1.0);
    const auto back = decode_item<sim::Expr>(deep);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), DecodeError::too_deep());
    CborBytes shallow;
    for (int i = 0; i < 100; ++i) shallow.map(1).text("Unary").array(2).text("-");
    // Completes the formula. Without an innermost operand the input would end early and the read
    // would fail for a reason other than depth.
    shallow.map(1).text("Number").f64(1.0);
    EXPECT_TRUE(decode_item<sim::Expr>(shallow));
}

// Some rows fix the order of the checks. The second radius is followed by 0x1C, which is not valid
// CBOR, yet the duplicate is what gets reported, so the key is refused before its value is read.
// When several fields are missing, the first in field order is named: with only file present, that
// is x. A heading inside BCreate is skipped as an unknown key, and the error is then about the
// missing z.
TEST(SavePayloads, FailuresTable) {
    // Offsets can be counted by hand. In the chunked file row, the map header, "Create", the inner
    // map, "file" and the string opener fill bytes 0 to 14, so the bad chunk starts at 15. Its
    // bytes C3 and A9 would form one character if joined, but a chunk must be valid UTF-8 by
    // itself. In the switch row the integer given for the bool is byte 10. A payload of several
    // fields cannot be given as a byte string, even one short enough to hold them.
    const std::vector<Case> cases = {
        // Console commands.
        {"create without file", reads<Command>(),
         CborBytes().map(1).text("Create").map(4).text("x").uint(1).text("y").uint(1).text("heading").uint(1).text("clan").uint(1),
         m("missing field `file`")},
        {"create with only file", reads<Command>(), CborBytes().map(1).text("Create").map(1).text("file").text("a"),
         m("missing field `x`")},
        {"bcreate with heading", reads<Command>(),
         CborBytes().map(1).text("BCreate").map(5).text("x").uint(1).text("y").uint(1).text("heading").uint(1).text("clan")
             .uint(1).text("file").text("a"),
         m("missing field `z`")},
        {"death radius twice", reads<Command>(),
         CborBytes().map(1).text("Death").map(2).text("radius").uint(1).text("radius").raw({0x1C}),
         m("duplicate field `radius`")},
        {"create of four", reads<Command>(), CborBytes().map(1).text("Create").array(4).uint(1).uint(2).uint(3).uint(4),
         m("invalid length 4, expected struct variant Command::Create with 5 elements")},
        {"empty death", reads<Command>(), CborBytes().map(1).text("Death").array(0),
         m("invalid length 0, expected struct variant Command::Death with 3 elements")},
        {"bcreate file an integer", reads<Command>(),
         CborBytes().map(1).text("BCreate").array(5).uint(1).uint(2).uint(3).uint(4).uint(5),
         m("invalid type: integer `5`, expected string")},
        {"x beyond i32", reads<Command>(), CborBytes().map(1).text("Death").map(1).text("x").uint(2147483648u),
         m("invalid value: integer `2147483648`, expected i32")},
        {"clan null", reads<Command>(), CborBytes().map(1).text("Create").map(1).text("clan").null(),
         m("invalid type: null, expected integer")},
        {"file as bytes", reads<Command>(), CborBytes().map(1).text("Create").map(1).text("file").bytes({'a'}),
         m("invalid type: bytes, expected string")},
        {"file chunk ends inside a character", reads<Command>(),
         CborBytes().map(1).text("Create").map(1).text("file").indefinite(3).raw({0x61, 0xC3}).raw({0x61, 0xA9}).brk(),
         DecodeError::malformed(15)},
        {"lower-case create", reads<Command>(), CborBytes().text("create"),
         m("unknown variant `create`, expected one of `Create`, `BCreate`, `Death`")},
        {"death as bytes", reads<Command>(), CborBytes().map(1).text("Death").bytes({1, 2, 3, 4, 5}),
         m("invalid type: byte array, expected struct variant Command::Death")},
        {"create as a text", reads<Command>(), CborBytes().map(1).text("Create").text("x"),
         m("invalid type: string \"x\", expected struct variant Command::Create")},
        {"command as a bare name", reads<ConsoleCall>(), CborBytes().map(2).text("command").text("Death").text("type_word").uint(1),
         m("invalid type: unit variant, expected struct variant Command::Death")},
        // Formulas.
        {"empty unary", reads<sim::Expr>(), CborBytes().map(1).text("Unary").array(0),
         m("invalid length 0, expected tuple variant Expr::Unary with 2 elements")},
        {"binary of one operand", reads<sim::Expr>(),
         CborBytes().map(1).text("Binary").array(2).text("+").map(1).text("Var").uint(1),
         m("invalid length 2, expected tuple variant Expr::Binary with 3 elements")},
        {"operator of three characters", reads<sim::Expr>(),
         CborBytes().map(1).text("Unary").array(2).text("abs").map(1).text("Var").uint(1),
         m("invalid type: string, expected char")},
        {"operator an integer", reads<sim::Expr>(), CborBytes().map(1).text("Unary").array(2).uint(45),
         m("invalid type: integer `45`, expected char")},
        {"lower-case unary", reads<sim::Expr>(), CborBytes().map(1).text("unary").array(0),
         m("unknown variant `unary`, expected one of `Number`, `Var`, `Unary`, `Binary`")},
        {"number an integer", reads<sim::Expr>(), CborBytes().map(1).text("Number").uint(1),
         m("invalid type: integer `1`, expected float")},
        {"variant name an integer", reads<sim::Expr>(), CborBytes().map(1).uint(2).array(0),
         m("invalid type: integer `2`, expected str or bytes")},
        {"tag before the payload array", reads<sim::Expr>(), CborBytes().map(1).text("Unary").tag(55799).array(0),
         m("invalid type: enum, expected tuple variant Expr::Unary")},
        {"unary as 4097 bytes", reads<sim::Expr>(), CborBytes().map(1).text("Unary").bytes(std::vector<std::uint8_t>(4097, 1)),
         m("invalid type: byte array, expected tuple variant Expr::Unary")},
        {"unary bytes past the end", reads<sim::Expr>(), CborBytes().map(1).text("Unary").raw({0x45, 1, 2}),
         DecodeError::input_ended()},
        // Owners and effect commands.
        {"gun of two", reads<Owner>(), CborBytes().map(1).text("Gun").array(2).uint(4).uint(1),
         m("invalid length 2, expected tuple variant Owner::Gun with 3 elements")},
        {"gun robot negative", reads<Owner>(), CborBytes().map(1).text("Gun").array(3).neg(3).uint(1).neg(0),
         m("unexpected negative integer")},
        {"shot as bytes", reads<Owner>(), CborBytes().map(1).text("Shot").bytes({1, 2}),
         m("invalid type: byte array, expected tuple variant Owner::Shot")},
        {"round as a map", reads<Owner>(), CborBytes().map(1).text("Round").map(0),
         m("invalid type: map, expected tuple variant Owner::Round")},
        {"owner unknown", reads<Owner>(), CborBytes().text("Hero"),
         m("unknown variant `Hero`, expected one of `World`, `Round`, `Turret`, `Chassis`, `Building`, `Gun`, `Shot`, "
           "`Lode`, `Shield`, `Lightning`")},
        {"switch of an integer", reads<EffectCommand>(), CborBytes().map(1).text("Switch").array(2).uint(2).uint(1),
         DecodeError::mismatch("expected bool", 10)},
        {"start level beyond u32", reads<EffectCommand>(), CborBytes().map(1).text("Start").array(2).uint(1).uint(4294967296u),
         m("invalid value: integer `4294967296`, expected u32")},
        {"start level negative", reads<EffectCommand>(), CborBytes().map(1).text("Start").array(2).uint(1).neg(0),
         m("unexpected negative integer")},
        {"lower-case delete", reads<EffectCommand>(), CborBytes().map(1).text("delete").uint(1),
         m("unknown variant `delete`, expected one of `Start`, `Switch`, `Delete`")},
    };
    // Runs the rows for commands, formulas, owners and effect commands together; the label in a
    // row tells which one it is.
    test::expect_failures(cases);
}

TEST(SavePayloads, ThePeerReadsTheWrittenValues) {
    // One encoder collects the items back to back, so the expected lines must follow the order of
    // the writes.
    Encoder e;
    for (const auto& c : every_command()) ASSERT_TRUE(write_command(e, c));
    ASSERT_TRUE(write_console_call(e, ConsoleCall{cc::Death{1, 2, 3}, 7, -5}));
    for (const auto& o : every_owner()) ASSERT_TRUE(write_owner(e, o));
    for (const auto& c : every_effect_command()) ASSERT_TRUE(write_effect_command(e, c));
    // The binary formula alone is enough here, as it contains the other three kinds of node.
    ASSERT_TRUE(write_expr(e, every_expr()[3]));
    // Commands are written as maps with field names, while owners, effect commands and formulas
    // with several fields use arrays. A single field stands without an array, as in Turret, and a
    // variant without fields is a bare name.
    const std::vector<std::string> expected = {
        "{'Create': {'x': 10, 'y': -20, 'heading': 90, 'clan': 1, 'file': 'tank.unt'}}",
        "{'BCreate': {'x': 5, 'y': 6, 'z': -7, 'clan': 2, 'file': 'base.unt'}}",
        "{'Death': {'x': 1, 'y': 2, 'radius': 300}}",
        "{'command': {'Death': {'x': 1, 'y': 2, 'radius': 3}}, 'type_word': 7, 'id': -5}",
        "'World'", "{'Round': [7, -1]}", "{'Turret': -3}", "{'Chassis': 4}", "{'Building': [2, 5]}",
        "{'Gun': [4, 1, -1]}", "{'Shot': [4, 1]}", "{'Lode': 9}", "{'Shield': [3, 2]}", "'Lightning'",
        "{'Start': [2, 4294967295]}", "{'Switch': [-1, True]}", "{'Delete': 3}",
        "{'Binary': ['|', {'Unary': ['N', {'Number': -1.0}]}, {'Binary': ['/', {'Var': 0}, {'Number': 0.0}]}]}",
    };
    EXPECT_EQ(test::peer_item_lines(e.bytes()), expected);
}

}  // namespace
}  // namespace halvore::world::save
