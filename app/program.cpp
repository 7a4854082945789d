#include "app/program.hpp"

namespace halvore::app {

platform::Status run_windowed_play(const Options&, const std::filesystem::path&) {
    return platform::fail("windowed play is not built yet");
}

platform::Status run_folder_dialog(const Options&) { return platform::fail("the folder dialog is not built yet"); }

}  // namespace halvore::app
