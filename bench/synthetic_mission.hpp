#pragma once
// The synthetic install written to a folder of its own and one of its missions read: the start
// the benchmarks scale their worlds from.
#include <filesystem>
#include <string_view>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::bench {

struct SyntheticInstall {
    test::TempDir dir;
    std::filesystem::path game = test::make_synthetic_install(dir.path() / "game");
    std::filesystem::path folder;
    formats::MissionData mission;

    explicit SyntheticInstall(std::string_view mission_folder = test::kSyntheticMission)
        : folder(game / mission_folder),
          mission(*formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma")) {}
};

}  // namespace halvore::bench
