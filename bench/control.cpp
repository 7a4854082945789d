// Reading a large synthetic machine controller: 48 states of 8 contacts, their 2,304 costs, 256
// channels, 512 components with entries and labels, and 64 reference groups of 32 references
// (about 1.1 MB), then the state search over it.
#include <vector>

#include <benchmark/benchmark.h>

#include "formats/control.hpp"
#include "tests/support/control_writer.hpp"

namespace {

using namespace halvore;

// Measures parsing a controller from memory and searching its states, both on the same bytes. The
// bytes are put together and serialised once, on the first call, then handed out by reference to
// both benchmarks. The read benchmark parses them afresh in each iteration, while the search
// benchmark parses once and derives its costs before timing starts, so only the search is counted.
const std::vector<std::uint8_t>& controller_bytes() {
    static const auto bytes = [] {
        test::ControllerFixture spec;
        for (int i = 0; i < 48; ++i)
            spec.states.push_back({.flags = 0x11, .velocity = {0, 0, 0, float(i), 1, 1}, .contacts = std::vector<test::CtlContactFixture>(8)});
        for (int j = 0; j < 48; ++j)
            for (int k = 0; k < 48; ++k) spec.costs.push_back(float((j * 7 + k * 13) % 50 + 1));
        spec.channels.resize(256);
        // Type ids run from 1 to 30 and start again, so component 30 has id 1 like component 0.
        for (int i = 0; i < 512; ++i)
            spec.components.push_back({.type_id = 1 + i % 30, .library = "parts.rlb", .member = "part.msh",
                                       .entries = std::vector<std::uint32_t>(64, 7), .label_bytes = std::string(200, 'l') + '\0'});
        for (int g = 0; g < 64; ++g)
            spec.groups.push_back(std::vector<test::CtlReferenceFixture>(32, {.library = "a.rlb", .member = "a.msh"}));
        return test::write_controller(spec);
    }();
    return bytes;
}

void BM_ControllerRead(benchmark::State& state) {
    const auto& bytes = controller_bytes();
    for (auto _ : state) {
        auto c = formats::read_controller(bytes, "bench.ctl");
        // A failed parse ends the benchmark with the reader's own message instead of timing the
        // error path.
        if (!c) {
            state.SkipWithError(c.error().to_string().c_str());
            break;
        }
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ControllerRead)->Unit(benchmark::kMicrosecond);

void BM_StatePath(benchmark::State& state) {
    const auto c = formats::read_controller(controller_bytes(), "bench.ctl").value();
    const auto costs = formats::state_transition_costs(c);
    for (auto _ : state) {
        auto path = formats::state_path(c, costs, 47, 0);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_StatePath)->Unit(benchmark::kMicrosecond);

}  // namespace
