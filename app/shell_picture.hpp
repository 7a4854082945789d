#pragma once
// The shell picture: one screen of the front-end shell (or the loading screen) drawn without a
// window and written as a PNG file, for --menu SCREEN --screenshot FILE.
#include <filesystem>

#include "app/options.hpp"
#include "platform/error.hpp"

namespace halvore::app {

platform::Status run_shell_picture(const std::filesystem::path& game_folder, const Options& options);

}  // namespace halvore::app
