#include "render/gpu.hpp"

#include <gtest/gtest.h>

namespace halvore::render {
namespace {

TEST(Gpu, OpensHeadlessDevice) {
    auto gpu = open_gpu_headless();
    ASSERT_TRUE(gpu) << gpu.error().report();
    EXPECT_NE(gpu->device, nullptr);
    EXPECT_NE(gpu->queue, nullptr);
    std::printf("%s\n", describe_adapter(gpu->adapter_info).c_str());
    EXPECT_TRUE(gpu->events->errors().empty());
}

}  // namespace
}  // namespace halvore::render
