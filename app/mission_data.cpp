#include "app/mission_data.hpp"

#include "formats/gamefolder.hpp"
#include "formats/reader.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "world/hero.hpp"

namespace halvore::app {

namespace {

// Far beyond any mission's data.tma, which holds a few thousand objects at most.
constexpr std::uint64_t kMaxMissionFileBytes = 64u << 20;

}  // namespace

platform::Result<std::filesystem::path> resolve_mission_folder(const std::filesystem::path& game_folder,
                                                               std::string_view mission) {
    if (auto folder = formats::resolve_game_path(game_folder, mission)) return std::move(*folder);
    return platform::fail("no mission " + std::string(mission) + " under " + platform::path_display(game_folder));
}

platform::Result<MissionRecord> load_mission_data(const std::filesystem::path& game_folder, std::string_view mission) {
    MissionRecord record;
    HV_TRY_ASSIGN(record.folder, resolve_mission_folder(game_folder, mission));
    const auto data_file = formats::resolve_game_path(record.folder, "data.tma");
    if (!data_file) return platform::fail("the mission has no data.tma");
    record.data_file = *data_file;
    HV_TRY_ASSIGN(const std::vector<std::uint8_t> bytes, platform::read_file(record.data_file, kMaxMissionFileBytes));
    auto data = formats::read_mission_file(bytes, platform::path_display(record.data_file));
    if (!data) return std::unexpected(data.error().to_error());
    record.data = std::move(*data);
    if (const auto hero = world::find_hero_object(record.data)) {
        const formats::MissionObject& object = record.data.objects[*hero];
        record.hero = HeroStart{object.position, object.yaw};
    }
    return record;
}

}  // namespace halvore::app
