// Scripts are untrusted code: random formula texts and random compiled handlers, run under the
// sanitizers, must parse or fail cleanly and end every run within the node cap.
#include <bit>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/script.hpp"

namespace halvore::sim {
namespace {

// Before answering with random bits, it writes and reads argument slots up to two past the operand
// count, so out-of-range slots are hit in the middle of a run.
class WildHost : public ScriptHost {
public:
    explicit WildHost(std::uint32_t seed) : rng_(seed) {}
    std::int32_t call_host(std::uint32_t function, HostArgs& args) override {
        for (std::size_t i = 0; i < args.count() + 2; ++i) {
            const std::uint32_t word = rng_();
            if (word & 1) args.set_arg(i, word);
            else args.set_arg_float(i, std::bit_cast<float>(word));
            (void)args.arg_int(i);
            (void)args.arg_float(i);
        }
        return static_cast<std::int32_t>(rng_() ^ function);
    }

private:
    std::mt19937 rng_;
};

TEST(ScriptFuzz, RandomFormulas) {
    // The standard fixes the sequence mt19937 gives for a seed, and plain remainders avoid the
    // distributions, which differ between libraries, so a failing round recurs on each run.
    std::mt19937 rng(1234);
    const std::vector<std::string> names{"a", "b", "c_1", "TRUE"};
    const std::vector<Var> vars{{VarType::Int, 5}, {VarType::Float, 0x7FC00000}, {VarType::Dword, 0xFFFFFFFF},
                                {VarType::Bool, 1}};
    const std::string_view pieces[] = {"a", "b", "c_1", "A", "B", "N", "S", "TRUE", "FALSE", "1", "0.5", ".",
                                       "(", ")", "+", "-", "*", "/", "^", "&", "|", "!", " ", "9.",
                                       "\xC2\xA0", "#", "1e3", "4294967296"};
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(rng() % 24);
        for (int i = 0; i < length; ++i) text += pieces[rng() % std::size(pieces)];
        if (const auto e = parse_formula(text, names)) {
            ++parsed;
            (void)eval_expr(*e, vars);
            const Expr copy = *e;
            EXPECT_EQ(copy, *e);
        }
    }
    // Without this floor the test would still pass if the parser refused every text and nothing
    // was evaluated.
    EXPECT_GT(parsed, 100);
}

TEST(ScriptFuzz, RandomHandlers) {
    std::mt19937 rng(99);
    // The subtraction wraps in unsigned arithmetic: a spread of 12 gives 0 to 8 or 0xFFFFFFFD to
    // 0xFFFFFFFF, which are -3 to -1 when read as signed.
    const auto word = [&](std::uint32_t spread) {
        const std::uint32_t r = rng();
        return (r & 0xF) == 0 ? r : r % spread - (spread / 4);  // mostly small, some wild, some negative
    };
    for (int round = 0; round < 60; ++round) {
        formats::CompiledScript script;
        const std::size_t handlers = 1 + rng() % 4;
        for (std::size_t h = 0; h < handlers; ++h) {
            formats::Handler handler{"h" + std::to_string(h), static_cast<std::int32_t>(h), {}};
            const std::size_t nodes = rng() % 12;
            for (std::size_t n = 0; n < nodes; ++n) {
                formats::Node node;
                // The last word is the opcode, drawn from -2 to 7. Forcing 0xFFFFFFFF into the
                // first word a third of the time gives enough nodes that call no host.
                node.head = {rng() % 3 == 0 ? 0xFFFFFFFFu : word(80), word(12), rng() % 2 ? 0xFFFFFFFFu : word(12),
                             static_cast<std::uint32_t>(static_cast<std::int32_t>(rng() % 10) - 2)};
                node.opcode = rng() % 8;
                // Zero to three operands, mostly from -4 to 11 against eight variables, so nodes
                // meet missing operands as well as indices that name no variable.
                for (std::size_t k = rng() % 4; k > 0; --k) node.operands.push_back(word(16));
                node.trailer = word(6);
                handler.nodes.push_back(std::move(node));
            }
            script.handlers.push_back(std::move(handler));
        }
        std::vector<formats::ScriptDeclaration> decls;
        const char* types[] = {"int", "BOOL", "float", "DWORD"};
        for (int v = 0; v < 8; ++v)
            decls.push_back({"VAR", types[rng() % 4], "v" + std::to_string(v), std::to_string(static_cast<int>(rng()))});
        // These use only names declared just above, so building must succeed whatever types and
        // values were drawn.
        const std::vector<std::string> formulas{"v0+v1*v2", "A v3 ^ v4", "!v5&v6|v7/v0"};
        auto in = new_interpreter(std::move(script), formulas, decls);
        ASSERT_TRUE(in);
        WildHost host(static_cast<std::uint32_t>(round));
        // The bound goes one handler past the last. Nothing is asserted on the runs: one that
        // ignored the node cap would hang here.
        for (std::uint32_t h = 0; h < handlers + 1; ++h) run_handler(*in, h, host);
        run_handler(*in, rng(), host);
    }
}

}  // namespace
}  // namespace halvore::sim
