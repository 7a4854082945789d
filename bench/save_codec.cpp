// Encoding and decoding a synthetic saved-game body of about 10 MB (many small records, lists of
// floats, nested enumerations), the container's deflate and digest, and Python's cbor2 (its C
// decoder) on the same bytes for comparison. Reports MB/s of body bytes.
#include <chrono>
#include <cstdio>
#include <fstream>

#include <benchmark/benchmark.h>

#include "tests/support/temp_dir.hpp"
#include "world/save/container.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save::bench {
namespace {

// Times each stage of the save path on one shared data set. units() makes 60,000 pseudo-random
// records once and body() encodes them once, both held as function-local statics, so the
// benchmarks work on the same data. Encode starts from the records; Decode, Deflate and Digest
// start from the encoded bytes, Inflate from a stream deflated out of them, and Cbor2Decode hands
// them to a Python process through a file. Speeds are counted in encoded body bytes, which makes
// the figures comparable.
struct Idle {
    static constexpr std::string_view name = "Idle";
    static constexpr Shape shape = Shape::Unit;
    bool operator==(const Idle&) const = default;
};
struct Go {
    static constexpr std::string_view name = "Go";
    static constexpr Shape shape = Shape::Struct;
    glm::vec3 target{};
    std::optional<std::uint64_t> follow;
    static constexpr auto fields() { return std::tuple{field("target", &Go::target), field("follow", &Go::follow)}; }
    bool operator==(const Go&) const = default;
};
struct Attack {
    static constexpr std::string_view name = "Attack";
    static constexpr Shape shape = Shape::Tuple;
    std::uint64_t unit = 0;
    float range = 0;
    static constexpr auto fields() { return std::tuple{field("unit", &Attack::unit), field("range", &Attack::range)}; }
    bool operator==(const Attack&) const = default;
};
// The inherited constructors let a plain Idle, Go or Attack convert to a Task, which the braced
// list in make_units needs.
struct Task : std::variant<Idle, Go, Attack> {
    using variant::variant;
    static constexpr std::string_view enum_name = "Task";
};

struct Unit {
    std::uint64_t id = 0;
    std::string name;
    glm::vec3 position{};
    float yaw = 0;
    double life = 0;
    std::int32_t clan = 0;
    bool alive = false;
    std::vector<float> heat;
    std::vector<Task> tasks;
    std::optional<std::uint64_t> driver;

    static constexpr std::string_view record_name = "Unit";
    // Pairs a name with a pointer for each member. A new member must be added here by hand, while
    // the defaulted operator== picks it up by itself.
    static constexpr auto fields() {
        return std::tuple{field("id", &Unit::id),       field("name", &Unit::name),   field("position", &Unit::position),
                          field("yaw", &Unit::yaw),     field("life", &Unit::life),   field("clan", &Unit::clan),
                          field("alive", &Unit::alive), field("heat", &Unit::heat),   field("tasks", &Unit::tasks),
                          field("driver", &Unit::driver)};
    }
    bool operator==(const Unit&) const = default;
};

// The seed is fixed, so each run of the program gets the same records and figures can be compared
// between runs.
std::vector<Unit> make_units(std::size_t count) {
    std::vector<Unit> units(count);
    std::uint32_t seed = 12345;
    // Linear congruential step in wrapping 32-bit arithmetic; it returns bits 16 to 30, so 0 to
    // 32767. The draws share one seed, so adding or reordering a call changes every value after
    // it.
    auto next = [&] {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7FFF;
    };
    for (std::size_t i = 0; i < count; ++i) {
        Unit& u = units[i];
        u.id = i;
        u.name = "unit_" + std::to_string(i);
        u.position = {static_cast<float>(next()) * 0.37f, static_cast<float>(next()) * 0.11f, 12.5f};
        u.yaw = static_cast<float>(next()) / 5000.0f;
        u.life = 100.0 - static_cast<double>(next()) / 1000.0;
        // Gives -1 to 6, so negative numbers are encoded too.
        u.clan = static_cast<std::int32_t>(next() % 8) - 1;
        u.alive = next() % 2 == 0;
        for (int k = 0; k < 8; ++k) u.heat.push_back(static_cast<float>(next()) / 300.0f);
        // One of each alternative per unit. Go's follow is set for every third unit: unit 3
        // follows 4, units 4 and 5 follow none.
        u.tasks = {Idle{}, Go{{1.0f, 2.0f, 3.5f}, i % 3 == 0 ? std::optional<std::uint64_t>(i + 1) : std::nullopt},
                   Attack{i * 7, 250.0f}};
        // Odd units get a driver (unit 5 gets 2) and even ones keep an empty optional, so both
        // cases occur equally often.
        if (i % 2) u.driver = i / 2;
    }
    return units;
}

const std::vector<Unit>& units() {
    static const auto u = make_units(60000);
    return u;
}

const std::vector<std::uint8_t>& body() {
    static const auto bytes = [] {
        Encoder e;
        // There is no benchmark state here to report a failure to, so the program stops rather
        // than time a partial body.
        if (!write_value(e, units())) std::abort();
        return e.take();
    }();
    return bytes;
}

void Encode(benchmark::State& state) {
    for (auto _ : state) {
        Encoder e;
        e.reserve(body().size());
        benchmark::DoNotOptimize(write_value(e, units()));
        benchmark::DoNotOptimize(e.bytes().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}

void Decode(benchmark::State& state) {
    for (auto _ : state) {
        auto back = decode_item<std::vector<Unit>>(body());
        // The size is read only after a successful decode. It is a cheap check on the record
        // count; field values are not compared.
        if (!back || back->size() != units().size()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}

void Deflate(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(deflate_body(body()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}

void Inflate(benchmark::State& state) {
    // Deflated once ahead of the loop, so only inflating is timed. The rate below counts the
    // inflated bytes, not the shorter stream.
    const auto stream = deflate_body(body());
    for (auto _ : state) benchmark::DoNotOptimize(inflate_body(stream));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}

void Digest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(save_digest(body()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}

// cbor2's C decoder on the same bytes, timed inside Python; reported as a counter in MB/s.
void Cbor2Decode(benchmark::State& state) {
    test::TempDir dir;
    const auto file = dir.write("body.cbor", body());
    // The script keeps the best of five decodes and prints one number, so interpreter start and
    // file reading stay out of it.
    const auto script = dir.write("time.py",
                                  "import sys, time, cbor2\n"
                                  "data = open(sys.argv[1], 'rb').read()\n"
                                  "best = 1e9\n"
                                  "for _ in range(5):\n"
                                  "    t = time.perf_counter(); cbor2.loads(data); best = min(best, time.perf_counter() - t)\n"
                                  "print(len(data) / best / 1e6)\n");
    double mb_per_s = 0;
    for (auto _ : state) {
        const std::string command = "/usr/bin/python3 " + script.string() + " " + file.string();
        FILE* pipe = ::popen(command.c_str(), "r");
        // A null pipe is caught before fscanf can touch it. If Python fails before printing, no
        // number is converted and that is reported as an error.
        if (!pipe || std::fscanf(pipe, "%lf", &mb_per_s) != 1) state.SkipWithError("python3 with cbor2 did not run");
        if (pipe) ::pclose(pipe);
    }
    state.counters["cbor2_MB_per_s"] = mb_per_s;
    state.counters["body_MB"] = static_cast<double>(body().size()) / 1e6;
}

BENCHMARK(Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Deflate)->Unit(benchmark::kMillisecond);
BENCHMARK(Inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(Digest)->Unit(benchmark::kMillisecond);
// One iteration is enough, as the script repeats the decode itself. The time shown covers the
// whole Python process; the counter holds the decoder's speed.
BENCHMARK(Cbor2Decode)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvore::world::save::bench
