#pragma once
// The WGSL shaders of render/shaders/, built into the program (see render/shaders/embed.cmake).
#include <optional>
#include <string_view>

namespace halvore::render {

// The text of the shader file `name` ("shader.wgsl"), or none.
std::optional<std::string_view> embedded_shader(std::string_view name);

}  // namespace halvore::render
