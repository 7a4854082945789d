/*
 * Encodes RGBA pixels into a PNG held in memory through libpng, then hands the finished bytes to
 * the atomic file writer, so an encoding failure touches no file. The sizes are checked first;
 * libpng then appends its output through a callback to one string. Its errors jump back into the
 * encoding function, which turns them into a false return and a message.
 */
#include "render/png.hpp"

#include <png.h>

#include <cstdio>
#include <new>
#include <string>

#include <fmt/format.h>

#include "platform/files.hpp"

namespace halvore::render {
namespace {

// libpng carries this struct's address as both its error pointer and its write pointer. An empty
// message means that no error text has been recorded yet.
struct Encoder {
    char message[256] = "";
    std::string* out = nullptr;  // the encoded file
};

// libpng requires that an error handler never return, so this one keeps the text, cut to 255
// characters, and jumps.
void on_png_error(png_structp png, png_const_charp text) {
    auto* encoder = static_cast<Encoder*>(png_get_error_ptr(png));
    std::snprintf(encoder->message, sizeof encoder->message, "%s", text ? text : "PNG encoder error");
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t length) {
    auto* encoder = static_cast<Encoder*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        encoder->out->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    // Outside the handler: the error leaves through longjmp.
    if (!stored) png_error(png, "out of memory for the PNG file");
}

void on_png_flush(png_structp) {}

// Runs the encoder into the encoder's buffer. Only plain data lives in this frame, as the
// encoder's errors return through longjmp.
bool encode(uint32_t width, uint32_t height, const uint8_t* pixels, Encoder& encoder) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, on_png_error, on_png_warning);
    if (!png) {
        std::snprintf(encoder.message, sizeof encoder.message, "the PNG encoder cannot start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // A later libpng error arrives here as a second, nonzero return of setjmp. Neither pointer
    // changes between the setjmp and such a jump, so both are still valid for the cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!encoder.message[0]) std::snprintf(encoder.message, sizeof encoder.message, "the PNG encoder failed");
        return false;
    }
    png_set_write_fn(png, &encoder, on_png_write, on_png_flush);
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

}  // namespace

platform::Status write_screenshot_png(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                      std::span<const uint8_t> pixels) {
    if (width == 0 || height == 0) return platform::fail(fmt::format("a {}x{} picture has no pixels", width, height));
    // Once size / 4 / width equals height, the product cannot overflow. The second test catches
    // leftover bytes: 17 bytes for 2x2 give 17 / 4 / 2 = 2, yet 17 is not 16.
    if (pixels.size() / 4 / width != height || pixels.size() != size_t{width} * height * 4)
        return platform::fail(fmt::format("{} bytes are no {}x{} RGBA picture", pixels.size(), width, height));

    std::string file;
    Encoder encoder;
    encoder.out = &file;
    if (!encode(width, height, pixels.data(), encoder)) return platform::fail(encoder.message);
    HV_TRY(platform::write_file_atomic(path, file));
    fmt::print("wrote {}\n", path.string());
    std::fflush(stdout);
    return {};
}

}  // namespace halvore::render
