// Making the synthetic install: its files in memory, and the whole folder written to disk. The
// goal is well under a second for the folder.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace halvore;

void BM_SyntheticInstallFiles(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto files = test::synthetic_install_files();
        for (const auto& f : files) bytes += f.bytes.size();
        benchmark::DoNotOptimize(files.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SyntheticInstallFiles)->Unit(benchmark::kMillisecond);

void BM_SyntheticInstallFolder(benchmark::State& state) {
    test::TempDir dir;
    int n = 0;
    for (auto _ : state) test::make_synthetic_install(dir.path() / std::to_string(n++));
}
BENCHMARK(BM_SyntheticInstallFolder)->Unit(benchmark::kMillisecond);

}  // namespace
