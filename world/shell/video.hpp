#pragma once
// The video options screen: the adapter, the window size and the flags, every change previewed at
// once; only accepting keeps it.
#include "world/shell/shell.hpp"

namespace halvore::world {

ShellMenu video_options_screen(const Shell& shell);
void video_action(Shell& shell, VideoAction action);

}  // namespace halvore::world
