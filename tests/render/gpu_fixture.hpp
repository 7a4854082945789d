#pragma once
// One headless device for a test suite; a test fails when the device reported any error that
// nobody caught (validation errors included).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "render/gpu.hpp"

namespace halvore::render::test {

class GpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A few rasteriser threads are plenty for the tests' small frames on a shared machine, and
        // with its default thirty the leak check at exit can crash while it walks them.
        setenv("LP_NUM_THREADS", "2", 0);
        auto opened = open_gpu_headless();
        if (!opened) {
            open_error_ = new std::string(opened.error().report());
            return;
        }
        gpu_ = new Gpu(std::move(*opened));
    }
    static void TearDownTestSuite() {
        delete gpu_;
        gpu_ = nullptr;
        delete open_error_;
        open_error_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(gpu_, nullptr) << "no headless GPU device: " << (open_error_ ? *open_error_ : "");
        errors_before_ = gpu_->events->errors().size();
    }
    void TearDown() override {
        if (!gpu_) return;
        // Errors of calls that no wait followed reach the handler only when events are processed.
        gpu_->api->InstanceProcessEvents(gpu_->instance);
        const auto errors = gpu_->events->errors();
        for (size_t i = errors_before_; i < errors.size(); ++i) ADD_FAILURE() << errors[i];
    }
    static const Gpu& gpu() { return *gpu_; }

private:
    static inline Gpu* gpu_ = nullptr;
    static inline std::string* open_error_ = nullptr;
    size_t errors_before_ = 0;
};

}  // namespace halvore::render::test
