#pragma once
// The in-process fuzz engine (engine.cpp).
#include <cstdint>
#include <filesystem>

#include "tools/fuzz/harness.hpp"

namespace halvore::fuzz {

struct EngineOptions {
    std::uint64_t seconds = 60;
    std::uint64_t seed = 1;
    long timeout_ms = 2000;
    std::filesystem::path out;         // findings
    std::filesystem::path corpus_out;  // the corpus at the end, when set
};

// Runs until the time is up (0) or until a finding ends the process.
int run_engine(const Target& target, const EngineOptions& options);

}  // namespace halvore::fuzz
