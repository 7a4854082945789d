// The in-process engine: a small coverage-guided mutation fuzzer for machines where AFL's
// fork-per-input runs too slowly under the sanitizers. The readers are built with
// -fsanitize-coverage=trace-pc; every call site hashes into an edge map, and an input that lights
// a new (edge, hit-count bucket) pair joins the corpus. Mutations follow a fixed seed, so a run
// is repeated by its seed. A crash, a sanitizer report, an abort or an input that runs past the
// time limit writes the input to OUT/crash-* or OUT/hang-* before the process ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tools/fuzz/engine.hpp"

// Weak: present only when the sanitizers are linked in.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

constexpr std::size_t kMapSize = 1u << 16;
std::array<std::uint8_t, kMapSize> g_edges{};
std::uintptr_t g_previous = 0;

// Where a dying process leaves its input: set before each run, read by the handlers.
const std::uint8_t* g_input = nullptr;
std::size_t g_input_size = 0;
char g_crash_path[4096] = {};
char g_hang_path[4096] = {};

// Plain system calls only: this runs inside signal handlers and the sanitizers' death callback.
void dump_input(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    for (std::size_t done = 0; done < g_input_size;) {
        const auto n = ::write(fd, g_input + done, g_input_size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    constexpr char note[] = "halvore_fuzz: input written to ";
    (void)!::write(2, note, sizeof note - 1);
    (void)!::write(2, path, std::strlen(path));
    (void)!::write(2, "\n", 1);
}

void on_death() { dump_input(g_crash_path); }

void on_signal(int sig) {
    dump_input(sig == SIGALRM ? g_hang_path : g_crash_path);
    if (sig == SIGALRM) {
        constexpr char note[] = "halvore_fuzz: input ran past the time limit\n";
        (void)!::write(2, note, sizeof note - 1);
    }
    const int end_with = sig == SIGALRM ? SIGABRT : sig;
    ::signal(end_with, SIG_DFL);
    ::raise(end_with);
}

}  // namespace

// Called by every instrumented call site of the readers.
extern "C" void __sanitizer_cov_trace_pc() {
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const std::size_t at = ((pc >> 1) ^ g_previous) & (kMapSize - 1);
    g_edges[at] = static_cast<std::uint8_t>(g_edges[at] + 1);
    g_previous = (pc >> 2) & (kMapSize - 1);
}

namespace halvore::fuzz {
namespace {

using Buffer = std::vector<std::uint8_t>;

// Hit counts in AFL's buckets, so that a loop run once more is no new path but ten times more is.
std::uint8_t bucket(std::uint8_t hits) {
    if (hits <= 3) return hits;
    if (hits <= 7) return 8;
    if (hits <= 15) return 16;
    if (hits <= 31) return 32;
    if (hits <= 127) return 64;
    return 128;
}

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    std::size_t below(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_) : 0; }

    void mutate(Buffer& b, const std::vector<Buffer>& corpus) {
        const std::size_t rounds = 1 + below(4);
        for (std::size_t r = 0; r < rounds; ++r) mutate_once(b, corpus);
        if (b.size() > kMaxInput) b.resize(kMaxInput);
    }

    static constexpr std::size_t kMaxInput = 1u << 16;

private:
    void set_word(Buffer& b) {
        static constexpr std::array<std::uint32_t, 9> words = {0, 1, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000,
                                                               0xFFFFFFFF, 0x40000000};
        if (b.size() < 4) return;
        std::uint32_t v = words[below(words.size())];
        if (below(4) == 0) v = static_cast<std::uint32_t>(below(64));
        const std::size_t align = below(2) ? 3 : 0;  // aligned words half the time
        const std::size_t at = below(b.size() - 3) & ~align;
        std::memcpy(b.data() + at, &v, 4);
    }

    void mutate_once(Buffer& b, const std::vector<Buffer>& corpus) {
        switch (below(10)) {
        case 0:
            if (!b.empty()) b[below(b.size())] ^= static_cast<std::uint8_t>(1u << below(8));
            break;
        case 1: {
            static constexpr std::array<std::uint8_t, 5> bytes = {0, 0xFF, 0x80, 0x7F, 1};
            if (!b.empty()) b[below(b.size())] = bytes[below(bytes.size())];
            break;
        }
        case 2:
        case 3: set_word(b); break;
        case 4:
            if (!b.empty()) b.resize(below(b.size()));  // cut
            break;
        case 5:
            if (!b.empty()) {  // small add or subtract on a byte
                auto& x = b[below(b.size())];
                x = static_cast<std::uint8_t>(x + below(35) - 17);
            }
            break;
        case 6:
            if (b.size() > 1) {  // remove a range
                const std::size_t at = below(b.size()), n = 1 + below(std::min<std::size_t>(b.size() - at, 64));
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            break;
        case 7:
            if (!b.empty()) {  // copy a range of the input into it
                const std::size_t from = below(b.size()), n = 1 + below(std::min<std::size_t>(b.size() - from, 64));
                const Buffer chunk(b.begin() + static_cast<std::ptrdiff_t>(from),
                                   b.begin() + static_cast<std::ptrdiff_t>(from + n));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(below(b.size() + 1)), chunk.begin(), chunk.end());
            }
            break;
        case 8: {  // splice: our head, another input's tail
            const Buffer& other = corpus[below(corpus.size())];
            if (other.empty()) break;
            const std::size_t cut = below(b.size() + 1), from = below(other.size());
            b.resize(cut);
            b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            break;
        }
        default:
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(below(b.size() + 1)), 1 + below(8),
                     static_cast<std::uint8_t>(below(256)));
            break;
        }
    }

    std::mt19937_64 rng_;
};

}  // namespace

int run_engine(const Target& target, const EngineOptions& options) {
    std::filesystem::create_directories(options.out);
    std::snprintf(g_crash_path, sizeof g_crash_path, "%s/crash-%s", options.out.c_str(), std::string(target.name).c_str());
    std::snprintf(g_hang_path, sizeof g_hang_path, "%s/hang-%s", options.out.c_str(), std::string(target.name).c_str());
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(on_death);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM}) ::signal(sig, on_signal);

    std::array<std::uint8_t, kMapSize> seen{};
    std::vector<Buffer> corpus;
    // The slowest input is kept: one far below the limit may still show a loop that grows badly.
    std::chrono::steady_clock::duration slowest{};
    Buffer slowest_input;
    auto run_one = [&](const Buffer& input) {
        g_input = input.data();
        g_input_size = input.size();
        g_edges.fill(0);
        g_previous = 0;
        itimerval limit{{0, 0}, {options.timeout_ms / 1000, (options.timeout_ms % 1000) * 1000}};
        ::setitimer(ITIMER_REAL, &limit, nullptr);
        const auto started = std::chrono::steady_clock::now();
        (void)target.read(input);
        if (const auto took = std::chrono::steady_clock::now() - started; took > slowest) {
            slowest = took;
            slowest_input = input;
        }
        itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        bool fresh = false;
        for (std::size_t i = 0; i < kMapSize; ++i) {
            if (!g_edges[i]) continue;
            const std::uint8_t b = bucket(g_edges[i]);
            if ((seen[i] | b) != seen[i]) {
                seen[i] |= b;
                fresh = true;
            }
        }
        return fresh;
    };

    for (auto& seed : target.seeds()) {
        run_one(seed);
        corpus.push_back(std::move(seed));
    }
    corpus.emplace_back();  // the empty file
    Mutator mutator(options.seed);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(options.seconds);
    std::uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int k = 0; k < 256; ++k, ++runs) {
            Buffer input = corpus[mutator.below(corpus.size())];
            mutator.mutate(input, corpus);
            if (run_one(input)) corpus.push_back(std::move(input));
        }
    }
    const auto edges = std::count_if(seen.begin(), seen.end(), [](std::uint8_t v) { return v != 0; });
    const auto slowest_us = std::chrono::duration_cast<std::chrono::microseconds>(slowest).count();
    std::printf("  %s: %llu runs in %llus, corpus %zu, edges %td, slowest %lld us (%zu bytes), no findings\n",
                std::string(target.name).c_str(), static_cast<unsigned long long>(runs),
                static_cast<unsigned long long>(options.seconds), corpus.size(), edges,
                static_cast<long long>(slowest_us), slowest_input.size());
    std::ofstream(options.out / ("slowest-" + std::string(target.name)), std::ios::binary)
        .write(reinterpret_cast<const char*>(slowest_input.data()), static_cast<std::streamsize>(slowest_input.size()));
    if (!options.corpus_out.empty()) {
        std::filesystem::create_directories(options.corpus_out);
        for (std::size_t i = 0; i < corpus.size(); ++i)
            std::ofstream(options.corpus_out / ("c" + std::to_string(i)), std::ios::binary)
                .write(reinterpret_cast<const char*>(corpus[i].data()), static_cast<std::streamsize>(corpus[i].size()));
    }
    return 0;
}

}  // namespace halvore::fuzz
