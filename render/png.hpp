#pragma once
// Screenshots as PNG files: 8-bit RGBA, not interlaced, deflate level 6 with the encoder's
// per-row filter choice, and no chunks beyond IHDR, IDAT and IEND.
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/error.hpp"

namespace halvore::render {

// Writes width × height RGBA pixels (top row first, no padding) to `path`: into a temporary file
// beside it, flushed to the disk and renamed over any old file. Prints "wrote {path}" on success.
platform::Status write_screenshot_png(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                      std::span<const uint8_t> pixels);

}  // namespace halvore::render
