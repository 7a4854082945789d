// halvore_fuzz list                     the reader names
// halvore_fuzz seeds READER DIR         writes READER's seed inputs into DIR
// halvore_fuzz READER FILE...           reads each FILE with READER (AFL runs this with @@)
// halvore_fuzz fuzz READER SECONDS OUT [SEED [CORPUS]]
//                                       the in-process engine; findings go to OUT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/fuzz/engine.hpp"
#include "tools/fuzz/harness.hpp"

namespace {

using halvore::fuzz::Target;

const Target* find_target(std::string_view name) {
    for (const auto& t : halvore::fuzz::targets())
        if (t.name == name) return &t;
    std::fprintf(stderr, "halvore_fuzz: no reader %.*s\n", static_cast<int>(name.size()), name.data());
    return nullptr;
}

int write_seeds(const Target& target, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const auto seeds = target.seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(dir / ("seed" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        if (!out) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "list") {
        for (const auto& t : halvore::fuzz::targets()) std::printf("%.*s\n", static_cast<int>(t.name.size()), t.name.data());
        return 0;
    }
    if (argc == 4 && std::string_view(argv[1]) == "seeds") {
        const Target* t = find_target(argv[2]);
        return t ? write_seeds(*t, argv[3]) : 2;
    }
    if (argc >= 5 && std::string_view(argv[1]) == "fuzz") {
        const Target* t = find_target(argv[2]);
        if (!t) return 2;
        halvore::fuzz::EngineOptions options;
        options.seconds = std::strtoull(argv[3], nullptr, 10);
        options.out = argv[4];
        if (argc >= 6) options.seed = std::strtoull(argv[5], nullptr, 10);
        if (argc >= 7) options.corpus_out = argv[6];
        if (const char* ms = std::getenv("FUZZ_TIMEOUT_MS")) options.timeout_ms = std::strtol(ms, nullptr, 10);
        return halvore::fuzz::run_engine(*t, options);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: halvore_fuzz list | seeds READER DIR | READER FILE... | fuzz READER SECONDS OUT [SEED [CORPUS]]\n");
        return 2;
    }
    const Target* t = find_target(argv[1]);
    if (!t) return 2;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Named inputs are seeds or findings: say which the reader refused, for checking seeds.
        if (!t->read(bytes) && std::getenv("HALVORE_FUZZ_VERBOSE")) std::fprintf(stderr, "refused: %s\n", argv[i]);
    }
    return 0;
}
