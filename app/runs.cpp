#include "app/runs.hpp"

namespace halvore::app {

using platform::fail;

platform::Status run_timed(const std::filesystem::path&, const Options&, double) {
    return fail("the timed run is not built yet");
}

platform::Result<LoadedSave> load_slot(const std::filesystem::path&, std::size_t) {
    return fail("loading saved games is not built yet");
}

void print_mission_line(std::string_view, const MissionRecord&) {}

platform::Status run_special_mode(const MissionRecord&, const std::filesystem::path&, const Options&,
                                  const std::optional<LoadedSave>&, const std::filesystem::path&) {
    return fail("the mission picture is not built yet");
}

platform::Result<std::optional<TextPlay>> make_text_play(const std::filesystem::path&, const MissionRecord&,
                                                         const Options&, const std::optional<LoadedSave>&) {
    return fail("the text run is not built yet");
}

void run_text_play(TextPlay&, const MissionRecord&, const Options&) {}

void print_status_line(const TextPlay&) {}

}  // namespace halvore::app
