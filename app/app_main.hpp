#pragma once
// The program's spine: reads the command line, sets up the log and crash handling, finds the game
// and runs exactly one kind of run. Returns the exit status: 0, 1, or 101 after a panic.
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/runs.hpp"
#include "platform/error.hpp"
#include "platform/version.hpp"

namespace halvore::app {

inline constexpr const char* kVersion = platform::kProgramVersion;
inline constexpr const char* kDefaultMission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01";
inline constexpr std::uint64_t kSaveSlots = 7;

// `args` are the arguments after the program's own name.
int app_main(const std::vector<std::string>& args);

// A run with one of these shows no message boxes: --trace, --keys, --mouse that moves, a start
// switch, --ticks, --hold or --tap.
bool has_test_option(const Options& options);
// Someone is there to answer the folder dialog: no --keys schedule, and --menu or none of the
// options that start a mission or a run without a window.
bool run_is_attended(const Options& options);

// The saved game in slot 1 to 7 of the user folder's SAVE folder.
platform::Result<LoadedSave> load_save_slot(std::uint64_t slot);

// The end of a run that did not unwind with a panic: the fault report, the start-up failure
// dialog when `dialogs`, or "closed" in the log. Gives the exit status.
int end_run(const platform::Status& end, bool dialogs);

}  // namespace halvore::app
