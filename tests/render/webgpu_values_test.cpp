// The numbers of our enum declarations, checked against the library's own names for them: the
// device's validation messages name the format of a texture it refuses.
#include <gtest/gtest.h>

#include <cctype>

#include "render/gpu.hpp"

namespace halvore::render {
namespace {

TEST(WebGpuValues, ValidationErrorsReachTheHandlerAndNameTheFormat) {
    auto gpu = open_gpu_headless();
    ASSERT_TRUE(gpu) << gpu.error().report();
    const wgpu::Api& api = *gpu->api;
    const std::pair<wgpu::Enum, const char*> formats[] = {
        {wgpu::texture_format::RGBA8Unorm, "RGBA8Unorm"},
        {wgpu::texture_format::RGBA8UnormSrgb, "RGBA8UnormSrgb"},
        {wgpu::texture_format::BGRA8Unorm, "BGRA8Unorm"},
        {wgpu::texture_format::BGRA8UnormSrgb, "BGRA8UnormSrgb"},
        {wgpu::texture_format::Depth32Float, "Depth32Float"},
    };
    for (auto [format, name] : formats) {
        // A texture that this level refuses names its format; otherwise a view in another
        // format, which is always refused, names both.
        const size_t before = gpu->events->errors().size();
        wgpu::TextureDescriptor texture{};
        texture.size = {4, 4, 1};
        texture.format = format;
        texture.usage = wgpu::texture_usage::TextureBinding;
        wgpu::Texture made = api.DeviceCreateTexture(gpu->device, &texture);
        api.InstanceProcessEvents(gpu->instance);
        if (gpu->events->errors().size() == before) {
            wgpu::TextureViewDescriptor other{};
            other.format = 0x01;  // R8Unorm, no twin of any format tested here
            wgpu::TextureView view = api.TextureCreateView(made, &other);
            if (view) api.TextureViewRelease(view);
            api.InstanceProcessEvents(gpu->instance);
        }
        if (made) api.TextureRelease(made);
        const auto errors = gpu->events->errors();
        ASSERT_EQ(errors.size(), before + 1) << name;
        EXPECT_NE(errors.back().find("validation error"), std::string::npos) << errors.back();
        const std::string named = std::string("TextureFormat::") + name;
        const auto at = errors.back().find(named);
        ASSERT_NE(at, std::string::npos) << errors.back();
        const char next = errors.back()[at + named.size()];
        EXPECT_FALSE(std::isalnum(static_cast<unsigned char>(next))) << errors.back();
    }
}

}  // namespace
}  // namespace halvore::render
