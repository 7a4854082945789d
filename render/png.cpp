#include "render/png.hpp"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <fmt/std.h>

namespace halvore::render {
namespace {

struct Encoder {
    char message[256] = "";
};

void on_png_error(png_structp png, png_const_charp text) {
    auto* encoder = static_cast<Encoder*>(png_get_error_ptr(png));
    std::snprintf(encoder->message, sizeof encoder->message, "%s", text ? text : "PNG encoder error");
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Runs the encoder over an open file. Only plain data lives in this frame, as the encoder's
// errors return through longjmp.
bool encode(FILE* file, uint32_t width, uint32_t height, const uint8_t* pixels, Encoder& encoder) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, on_png_error, on_png_warning);
    if (!png) {
        std::snprintf(encoder.message, sizeof encoder.message, "the PNG encoder cannot start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!encoder.message[0]) std::snprintf(encoder.message, sizeof encoder.message, "the PNG encoder failed");
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + size_t{y} * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

platform::Error os_error(int code) { return platform::Error(std::generic_category().message(code)); }

}  // namespace

platform::Status write_screenshot_png(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                      std::span<const uint8_t> pixels) {
    if (width == 0 || height == 0) return platform::fail(fmt::format("a {}x{} picture has no pixels", width, height));
    if (pixels.size() / 4 / width != height || pixels.size() != size_t{width} * height * 4)
        return platform::fail(fmt::format("{} bytes are no {}x{} RGBA picture", pixels.size(), width, height));

    std::filesystem::path temporary = path;
    temporary += fmt::format(".{}.tmp", getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return std::unexpected(os_error(errno));
    std::setvbuf(file, nullptr, _IOFBF, 8192);
    Encoder encoder;
    const bool encoded = encode(file, width, height, pixels.data(), encoder);
    int failed = encoded ? 0 : -1;
    int code = 0;
    if (encoded && (std::fflush(file) != 0 || fsync(fileno(file)) != 0)) {
        failed = 1;
        code = errno;
    }
    if (std::fclose(file) != 0 && failed == 0) {
        failed = 1;
        code = errno;
    }
    if (failed == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
        failed = 1;
        code = errno;
    }
    if (failed != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        if (failed < 0) return platform::fail(encoder.message);
        return std::unexpected(os_error(code));
    }
    fmt::print("wrote {}\n", path.string());
    std::fflush(stdout);
    return {};
}

}  // namespace halvore::render
