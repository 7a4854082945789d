// A test suite over the synthetic game, written once for all its tests: a user's save folder for
// each test, and the options of a quiet play without its briefing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "app/options.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::app::test_support {

// The campaign's first missions are training, which is never saved: the skirmish is.
inline constexpr std::string_view kSkirmish = "MISSIONS/Single.01";

class SyntheticGameSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        game_ = new std::filesystem::path(test::make_synthetic_install(dir_->path() / "game"));
    }
    static void TearDownTestSuite() {
        delete game_;
        delete dir_;
        game_ = nullptr;
        dir_ = nullptr;
    }

    Options options() const {
        Options o;
        o.silent = true;
        o.skip_briefing = true;
        return o;
    }

    test::TempDir user_;
    std::filesystem::path saves_ = user_.path() / "SAVE";
    static inline test::TempDir* dir_ = nullptr;
    static inline std::filesystem::path* game_ = nullptr;
};

}  // namespace halvore::app::test_support
