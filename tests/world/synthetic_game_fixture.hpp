#pragma once
// One synthetic install shared by every test of a suite, written once before its first test.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::world::test_game {

class SyntheticGame : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        game_ = test::make_synthetic_install(dir_->path() / "game");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static inline test::TempDir* dir_ = nullptr;
    static inline std::filesystem::path game_;
};

}  // namespace halvore::world::test_game
