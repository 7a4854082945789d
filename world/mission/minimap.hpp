#pragma once
// The mission's minimap picture: the "minimap" resource of mission.cfg names a Vtar library (under
// the game folder) and, by its key "minimap", the member that holds the picture; the picture's
// first level joins the interface art pages as the page named "minimap".
#include <filesystem>

#include "platform/error.hpp"
#include "platform/ui_draw.hpp"
#include "world/shell/skin.hpp"

namespace halvore::world {

void push_page(UiTextures& pages, platform::UiPage page);

// True when the page was added. Without mission.cfg, its minimap resource, the resource's picture
// name, a library that resolves or a member of that name (ASCII case ignored) nothing is added;
// mission.cfg, the library or the picture that does not read is the error.
platform::Result<bool> load_minimap(UiTextures& pages, const std::filesystem::path& game,
                                    const std::filesystem::path& mission_folder);

}  // namespace halvore::world
