#include "render/gpu.hpp"

#include <gtest/gtest.h>

namespace halvore::render {
namespace {

TEST(Gpu, OpensHeadlessDevice) {
    auto gpu = open_gpu_headless();
    ASSERT_TRUE(gpu) << gpu.error().report();
    EXPECT_NE(gpu->device, nullptr);
    EXPECT_NE(gpu->queue, nullptr);
    // Mesa's software rasteriser is told as the processor kind, though its back end says "unknown".
    const std::string described = describe_adapter(gpu->adapter_info);
    if (described.find("llvmpipe") != std::string::npos) {
        EXPECT_NE(described.find("(processor), through OpenGL ES"), std::string::npos) << described;
    }
    EXPECT_TRUE(gpu->events->errors().empty());
}

}  // namespace
}  // namespace halvore::render
