// Mission-script speed: a handler that loops until the node cap (one million nodes a run) through
// comparisons, formula nodes, host calls and a jump, reported in nodes per second; and the formula
// parser over a mission-sized formula file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sim/script.hpp"

namespace {

using namespace halvore;

// Builds a small compiled script by hand and times two parts of the script system: running nodes
// and parsing formulas. looping_script() assembles the handler through node(), and
// BM_InterpreterNodes runs it against CountingHost, which answers its host calls. BM_ParseFormulas
// stands apart and needs neither. kNone fills the head slots a node leaves unused.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// The opcode argument lands in the last head word, where -1 becomes 0xFFFFFFFF; the field named
// opcode takes t0 instead. In the rows below, h0 is the host function, h1 the variable written, h2
// the variable copied from, and t1 the formula's index.
formats::Node node(std::int32_t opcode, std::vector<std::uint32_t> operands, std::uint32_t h0, std::uint32_t h1,
                   std::uint32_t h2, std::uint32_t t0 = 0, std::uint32_t t1 = 0) {
    formats::Node n;
    n.head = {h0, h1, h2, static_cast<std::uint32_t>(opcode)};
    n.opcode = t0;
    n.operands = std::move(operands);
    n.trailer = t1;
    return n;
}

class CountingHost : public sim::ScriptHost {
public:
    std::int32_t call_host(std::uint32_t function, sim::HostArgs& args) override {
        ++calls;
        // For host 12 this gives a + 12. The script copies the result back into a, so its inputs
        // change from pass to pass.
        return args.arg_int(0) + static_cast<std::int32_t>(function);
    }
    std::uint64_t calls = 0;
};

sim::Interpreter looping_script() {
    // Nodes refer to variables by position in this list: a is 0, b 1, c 2, d 3. Reordering it
    // changes what the handler does.
    std::vector<formats::ScriptDeclaration> decls{{"VAR", "int", "a", "1"}, {"VAR", "float", "b", "2.5"},
                                                  {"VAR", "DWORD", "c", "0"}, {"VAR", "BOOL", "d", "1"}};
    std::vector<std::string> formulas{"(a+b)*2-N(b)/3", "a^2&d|!c"};
    formats::CompiledScript script;
    script.handlers.push_back({"Loop",
                               0,
                               {
                                   node(0, {0, 1}, kNone, kNone, kNone, 0),    // a < b
                                   node(-1, {}, kNone, 1, kNone, 0, 0),        // b = formula 0
                                   node(1, {}, kNone, kNone, kNone),           // pop
                                   node(-1, {0, 2}, 12, 2, kNone),             // c = host 12 (a, c)
                                   node(-1, {}, kNone, 3, kNone, 0, 1),        // d = formula 1
                                   node(-1, {}, kNone, 0, 2),                  // a = c
                                   node(3, {0}, kNone, kNone, kNone),          // jump 0
                               }});
    return sim::new_interpreter(std::move(script), formulas, decls).value();
}

void BM_InterpreterNodes(benchmark::State& state) {
    auto in = looping_script();
    CountingHost host;
    for (auto _ : state) {
        sim::run_handler(in, 0, host);
        benchmark::DoNotOptimize(in.vars.data());
    }
    // Assumes each run uses up the full node cap. That rests on the closing jump to node 0; a
    // handler that ended early would make this figure too high.
    state.counters["nodes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * sim::kMaxNodesPerRun, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpreterNodes)->Unit(benchmark::kMillisecond);

void BM_ParseFormulas(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back("var" + std::to_string(i));
    std::vector<std::string> texts;
    // The indices wrap at 200, so each name used is in the list. For i = 250 the text starts
    // "A(var50 - var150) * 2.5 + N(var150)".
    for (int i = 0; i < 500; ++i)
        texts.push_back("A(var" + std::to_string(i % 200) + " - var" + std::to_string((i * 7) % 200) +
                        ") * 2.5 + N(var" + std::to_string((i * 3) % 200) + ") & !(var1 | var2) ^ 2");
    for (auto _ : state)
        for (const auto& t : texts) benchmark::DoNotOptimize(sim::parse_formula(t, names));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ParseFormulas)->Unit(benchmark::kMicrosecond);

}  // namespace
