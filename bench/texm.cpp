// Decoding a 1024 x 1024 texture with its full mip chain (11 levels) in each pixel format;
// throughput counts the RGBA bytes produced.
#include <vector>

#include <benchmark/benchmark.h>

#include "formats/texm.hpp"
#include "tests/support/texm_writer.hpp"

namespace {

using namespace halvore;

// Writes one synthetic texture file per pixel format before the clock starts, then times read_texm
// over the same bytes. BM_TexmDecode takes the format from its Arg, picks the stored bytes per
// pixel, and has texture() fill the levels. Rates count decoded bytes, so formats of different
// stored size compare on equal output.
std::vector<std::uint8_t> texture(std::uint32_t format, std::size_t bytes_per_pixel) {
    test::TexmFixture spec{.width = 1024, .height = 1024, .mip_count = 11, .format = format,
                        .palette = std::vector<std::uint8_t>(1024, 0x55)};
    // Must match mip_count above; the sides run from 1024 down to 1.
    for (std::uint32_t m = 0; m < 11; ++m) {
        const std::uint32_t side = 1024u >> m;
        std::vector<std::uint8_t> level(std::size_t{side} * side * bytes_per_pixel);
        for (std::size_t i = 0; i < level.size(); ++i) level[i] = static_cast<std::uint8_t>(i * 31 + m);
        spec.levels.push_back(std::move(level));
    }
    return test::write_texm(spec);
}

void BM_TexmDecode(benchmark::State& state) {
    const auto format = static_cast<std::uint32_t>(state.range(0));
    // Format 888 falls in the last case and takes four stored bytes, like 8888.
    const std::size_t bpp = format == 0 || format == 2 ? 1 : (format == 565 || format == 4444 ? 2 : 4);
    const auto bytes = texture(format, bpp);
    std::size_t produced = 0;
    for (auto _ : state) {
        auto image = formats::read_texm(bytes, "bench.txm");
        if (!image) {
            state.SkipWithError(image.error().to_string().c_str());
            break;
        }
        // Reset so that it holds one image's size, which is multiplied by the iterations below; a
        // running sum would count them twice.
        produced = 0;
        for (const auto& level : image->levels) produced += level.size();
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * produced));
}
BENCHMARK(BM_TexmDecode)->Arg(0)->Arg(2)->Arg(565)->Arg(4444)->Arg(888)->Arg(8888)->Unit(benchmark::kMillisecond);

}  // namespace
