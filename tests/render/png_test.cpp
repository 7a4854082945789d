/*
 * Writes small RGBA images with write_screenshot_png into a temporary folder, then checks the
 * file, the message on stdout and what the folder holds afterwards. In the success case the file
 * goes back through libpng by way of read_png, and its header fields and pixels are compared with
 * the input. In the refusal cases an error must come back and the folder must stay empty.
 */
#include "render/png.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace halvore::render {
namespace {

struct Decoded {
    uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    std::vector<uint8_t> rgba;
};

// libpng's own reader, as an independent check of what we wrote.
Decoded read_png(const std::filesystem::path& path) {
    Decoded out;
    FILE* file = std::fopen(path.c_str(), "rb");
    // A file that can't be opened gives a default Decoded of width 0, so the caller's comparisons
    // fail instead of the reader crashing.
    if (!file) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns non-zero.
    // The caller gets a default Decoded, not a half-filled one.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Decoded{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bit_depth = png_get_bit_depth(png, info);
    out.colour_type = png_get_color_type(png, info);
    out.interlace = png_get_interlace_type(png, info);
    out.rgba.resize(size_t{out.width} * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y) png_read_row(png, out.rgba.data() + size_t{y} * out.width * 4, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

TEST(ScreenshotPng, RoundTripsThePixelsAndReplacesAnOldFile) {
    test::TempDir dir;
    const auto path = dir.path() / "shot.png";
    {
        std::FILE* old = std::fopen(path.c_str(), "wb");
        std::fputs("old", old);
        std::fclose(old);
    }
    const uint32_t w = 7, h = 3;
    std::vector<uint8_t> pixels(w * h * 4);
    // 37 is odd, so the 84 bytes all differ modulo 256 (byte 0 is 11, byte 7 is 270 - 256 = 14). A
    // swapped channel, pixel or row therefore shows.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    testing::internal::CaptureStdout();
    auto written = write_screenshot_png(path, w, h, pixels);
    // The capture ends before the first ASSERT, which could otherwise return with stdout still
    // redirected.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(written) << written.error().report();
    EXPECT_EQ(out, "wrote " + path.string() + "\n");
    const Decoded back = read_png(path);
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_EQ(back.bit_depth, 8);
    EXPECT_EQ(back.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(back.interlace, PNG_INTERLACE_NONE);
    EXPECT_EQ(back.rgba, pixels);
    // Nothing but the picture is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ScreenshotPng, RefusesBadInputWithTheSystemsError) {
    test::TempDir dir;
    // Sixteen bytes are exactly 2 x 2 x 4, so the first call can fail only for its folder. A 3 x 2
    // picture would need 24.
    std::vector<uint8_t> pixels(16);
    auto missing_folder = write_screenshot_png(dir.path() / "no" / "shot.png", 2, 2, pixels);
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().message(), "No such file or directory");
    EXPECT_FALSE(write_screenshot_png(dir.path() / "a.png", 3, 2, pixels));
    EXPECT_FALSE(write_screenshot_png(dir.path() / "b.png", 0, 2, pixels));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

}  // namespace
}  // namespace halvore::render
