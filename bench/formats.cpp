// Reading a large synthetic mesh archive and landscape (about 100,000 triangles each), next to a
// plain copy of the same bytes.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "formats/landmesh.hpp"
#include "formats/mesh.hpp"
#include "formats/vtar.hpp"
#include "tests/support/landmesh_writer.hpp"
#include "tests/support/mesh_writer.hpp"

namespace {

using namespace halvore;

const std::vector<std::uint8_t>& mesh_bytes() {
    static const auto bytes = test::write_mesh(test::strip_mesh(100000));
    return bytes;
}

const std::vector<std::uint8_t>& land_bytes() {
    // 224 × 224 quads: 100,352 triangles over 50,625 vertices.
    static const auto bytes = test::write_landmesh(test::flat_land(224, 224));
    return bytes;
}

void copy_bytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// A copy into a fresh buffer each time: the readers' records are fresh allocations too, and the
// first touch of their pages costs a good part of the reading time.
void fresh_copy(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        std::vector<std::uint8_t> out(bytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_MeshCopy(benchmark::State& state) { copy_bytes(state, mesh_bytes()); }
void BM_MeshCopyFresh(benchmark::State& state) { fresh_copy(state, mesh_bytes()); }

void BM_MeshRead(benchmark::State& state) {
    const auto& bytes = mesh_bytes();
    for (auto _ : state) {
        auto mesh = formats::read_mesh(bytes, "bench.msh");
        if (!mesh) state.SkipWithError(mesh.error().to_string().c_str());
        benchmark::DoNotOptimize(mesh);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_LandCopy(benchmark::State& state) { copy_bytes(state, land_bytes()); }
void BM_LandCopyFresh(benchmark::State& state) { fresh_copy(state, land_bytes()); }

// The archive takes its own copy of the bytes, as read_vtar_archive does after a file read.
void BM_LandRead(benchmark::State& state) {
    const auto& bytes = land_bytes();
    for (auto _ : state) {
        auto archive = formats::read_vtar_archive(bytes, "Land.msh");
        auto land = formats::read_landscape_archive(*archive);
        if (!land) state.SkipWithError(land.error().to_string().c_str());
        benchmark::DoNotOptimize(land);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_MeshCopy);
BENCHMARK(BM_MeshCopyFresh);
BENCHMARK(BM_MeshRead);
BENCHMARK(BM_LandCopy);
BENCHMARK(BM_LandCopyFresh);
BENCHMARK(BM_LandRead);

}  // namespace
