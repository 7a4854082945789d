#pragma once
// The windowed program: the Program that the window event loop drives, and the two ways into it
// from the main function.
#include <filesystem>

#include "app/options.hpp"
#include "platform/error.hpp"

namespace halvore::app {

// Builds the Program for the game folder, makes the event loop and runs it until it exits; the
// error that ended the run, if any.
platform::Status run_windowed_play(const Options& options, const std::filesystem::path& game_folder);

// No game folder was found: the event loop asks for it on its first resume, then plays.
platform::Status run_folder_dialog(const Options& options);

}  // namespace halvore::app
