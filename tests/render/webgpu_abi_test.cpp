// Our WebGPU declarations against the library's own: the debug information of the shared library
// holds the layout of every API struct it was built with, which pahole prints. A struct whose
// size or any field's offset differs would corrupt memory at run time, so it fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "render/webgpu.hpp"
#include "tests/support/child_process.hpp"

namespace halvore::render {
namespace {

// One struct as our header declares it, measured by the compiler that builds this test. The name
// is also the key into the library's debug information, so it has to be spelt exactly as the API
// spells it after the prefix.
struct Declared {
    std::string name;  // the API's name without "WGPU"
    size_t size;
    // Field names with their offsets in bytes. differences() walks this list from front to back,
    // so its order is the order of the reports, which AMovedFieldIsReported relies on. The order
    // has no say in whether a field matches, since each one is looked up by name.
    std::vector<std::pair<std::string, size_t>> fields;
};

// The same struct as the library was built with, read from pahole's text by parse_layout(). It
// holds just what differences() compares: the total size, and where each member starts.
struct Layout {
    size_t size = 0;
    // Keyed by member name, so that a declared field finds its counterpart wherever the library
    // puts it. The number of entries is compared too, which is how a member that our declaration
    // lacks comes to light.
    std::map<std::string, size_t> offsets;
};

// The field is written once and used twice, as text for the lookup and as a member for offsetof,
// so the two cannot drift apart. A misspelt field does not compile.
#define HV_FIELD(type, field) std::pair<std::string, size_t>{#field, offsetof(wgpu::type, field)}
// Does the same for the struct's name and size. On a 64-bit machine the StringView entry below
// becomes the name "StringView", a size of 16, and the fields data at 0 and length at 8.
#define HV_STRUCT(type, ...) Declared{#type, sizeof(wgpu::type), {__VA_ARGS__}}

// The table of structs to check. A struct added to the header is not covered until it gets an
// entry here, and an entry must list each of its fields: one left out makes the field counts
// differ and fails the test. The callback infos are not in this table, apart from
// UncapturedErrorCallbackInfo, which has no mode field and so a layout of its own.
std::vector<Declared> declared() {
    using namespace wgpu;
    // Many of these structs hold others by value, such as the StringView labels or the
    // StencilFaceState pair in DepthStencilState. A wrong size in an inner struct therefore also
    // moves the fields that follow it in the outer ones, and one mistake can be reported several
    // times. The inner struct's own entry shows where it starts.
    return {
        HV_STRUCT(StringView, HV_FIELD(StringView, data), HV_FIELD(StringView, length)),
        HV_STRUCT(ChainedStruct, HV_FIELD(ChainedStruct, next), HV_FIELD(ChainedStruct, sType)),
        HV_STRUCT(Future, HV_FIELD(Future, id)),
        HV_STRUCT(FutureWaitInfo, HV_FIELD(FutureWaitInfo, future), HV_FIELD(FutureWaitInfo, completed)),
        HV_STRUCT(InstanceCapabilities, HV_FIELD(InstanceCapabilities, nextInChain),
                  HV_FIELD(InstanceCapabilities, timedWaitAnyEnable), HV_FIELD(InstanceCapabilities, timedWaitAnyMaxCount)),
        HV_STRUCT(InstanceDescriptor, HV_FIELD(InstanceDescriptor, nextInChain), HV_FIELD(InstanceDescriptor, capabilities)),
        HV_STRUCT(RequestAdapterOptions, HV_FIELD(RequestAdapterOptions, nextInChain),
                  HV_FIELD(RequestAdapterOptions, featureLevel), HV_FIELD(RequestAdapterOptions, powerPreference),
                  HV_FIELD(RequestAdapterOptions, forceFallbackAdapter), HV_FIELD(RequestAdapterOptions, backendType),
                  HV_FIELD(RequestAdapterOptions, compatibleSurface)),
        HV_STRUCT(UncapturedErrorCallbackInfo, HV_FIELD(UncapturedErrorCallbackInfo, nextInChain),
                  HV_FIELD(UncapturedErrorCallbackInfo, callback), HV_FIELD(UncapturedErrorCallbackInfo, userdata1),
                  HV_FIELD(UncapturedErrorCallbackInfo, userdata2)),
        HV_STRUCT(AdapterInfo, HV_FIELD(AdapterInfo, nextInChain), HV_FIELD(AdapterInfo, vendor),
                  HV_FIELD(AdapterInfo, architecture), HV_FIELD(AdapterInfo, device), HV_FIELD(AdapterInfo, description),
                  HV_FIELD(AdapterInfo, backendType), HV_FIELD(AdapterInfo, adapterType), HV_FIELD(AdapterInfo, vendorID),
                  HV_FIELD(AdapterInfo, deviceID), HV_FIELD(AdapterInfo, subgroupMinSize),
                  HV_FIELD(AdapterInfo, subgroupMaxSize)),
        HV_STRUCT(Limits, HV_FIELD(Limits, nextInChain), HV_FIELD(Limits, maxTextureDimension1D),
                  HV_FIELD(Limits, maxTextureDimension2D), HV_FIELD(Limits, maxTextureDimension3D),
                  HV_FIELD(Limits, maxTextureArrayLayers), HV_FIELD(Limits, maxBindGroups),
                  HV_FIELD(Limits, maxBindGroupsPlusVertexBuffers), HV_FIELD(Limits, maxBindingsPerBindGroup),
                  HV_FIELD(Limits, maxDynamicUniformBuffersPerPipelineLayout),
                  HV_FIELD(Limits, maxDynamicStorageBuffersPerPipelineLayout),
                  HV_FIELD(Limits, maxSampledTexturesPerShaderStage), HV_FIELD(Limits, maxSamplersPerShaderStage),
                  HV_FIELD(Limits, maxStorageBuffersPerShaderStage), HV_FIELD(Limits, maxStorageTexturesPerShaderStage),
                  HV_FIELD(Limits, maxUniformBuffersPerShaderStage), HV_FIELD(Limits, maxUniformBufferBindingSize),
                  HV_FIELD(Limits, maxStorageBufferBindingSize), HV_FIELD(Limits, minUniformBufferOffsetAlignment),
                  HV_FIELD(Limits, minStorageBufferOffsetAlignment), HV_FIELD(Limits, maxVertexBuffers),
                  HV_FIELD(Limits, maxBufferSize), HV_FIELD(Limits, maxVertexAttributes),
                  HV_FIELD(Limits, maxVertexBufferArrayStride), HV_FIELD(Limits, maxInterStageShaderVariables),
                  HV_FIELD(Limits, maxColorAttachments), HV_FIELD(Limits, maxColorAttachmentBytesPerSample),
                  HV_FIELD(Limits, maxComputeWorkgroupStorageSize), HV_FIELD(Limits, maxComputeInvocationsPerWorkgroup),
                  HV_FIELD(Limits, maxComputeWorkgroupSizeX), HV_FIELD(Limits, maxComputeWorkgroupSizeY),
                  HV_FIELD(Limits, maxComputeWorkgroupSizeZ), HV_FIELD(Limits, maxComputeWorkgroupsPerDimension),
                  HV_FIELD(Limits, maxImmediateSize)),
        HV_STRUCT(QueueDescriptor, HV_FIELD(QueueDescriptor, nextInChain), HV_FIELD(QueueDescriptor, label)),
        HV_STRUCT(DeviceDescriptor, HV_FIELD(DeviceDescriptor, nextInChain), HV_FIELD(DeviceDescriptor, label),
                  HV_FIELD(DeviceDescriptor, requiredFeatureCount), HV_FIELD(DeviceDescriptor, requiredFeatures),
                  HV_FIELD(DeviceDescriptor, requiredLimits), HV_FIELD(DeviceDescriptor, defaultQueue),
                  HV_FIELD(DeviceDescriptor, deviceLostCallbackInfo),
                  HV_FIELD(DeviceDescriptor, uncapturedErrorCallbackInfo)),
        HV_STRUCT(BufferDescriptor, HV_FIELD(BufferDescriptor, nextInChain), HV_FIELD(BufferDescriptor, label),
                  HV_FIELD(BufferDescriptor, usage), HV_FIELD(BufferDescriptor, size),
                  HV_FIELD(BufferDescriptor, mappedAtCreation)),
        HV_STRUCT(Extent3D, HV_FIELD(Extent3D, width), HV_FIELD(Extent3D, height), HV_FIELD(Extent3D, depthOrArrayLayers)),
        HV_STRUCT(Origin3D, HV_FIELD(Origin3D, x), HV_FIELD(Origin3D, y), HV_FIELD(Origin3D, z)),
        HV_STRUCT(TextureDescriptor, HV_FIELD(TextureDescriptor, nextInChain), HV_FIELD(TextureDescriptor, label),
                  HV_FIELD(TextureDescriptor, usage), HV_FIELD(TextureDescriptor, dimension),
                  HV_FIELD(TextureDescriptor, size), HV_FIELD(TextureDescriptor, format),
                  HV_FIELD(TextureDescriptor, mipLevelCount), HV_FIELD(TextureDescriptor, sampleCount),
                  HV_FIELD(TextureDescriptor, viewFormatCount), HV_FIELD(TextureDescriptor, viewFormats)),
        HV_STRUCT(TextureViewDescriptor, HV_FIELD(TextureViewDescriptor, nextInChain),
                  HV_FIELD(TextureViewDescriptor, label), HV_FIELD(TextureViewDescriptor, format),
                  HV_FIELD(TextureViewDescriptor, dimension), HV_FIELD(TextureViewDescriptor, baseMipLevel),
                  HV_FIELD(TextureViewDescriptor, mipLevelCount), HV_FIELD(TextureViewDescriptor, baseArrayLayer),
                  HV_FIELD(TextureViewDescriptor, arrayLayerCount), HV_FIELD(TextureViewDescriptor, aspect),
                  HV_FIELD(TextureViewDescriptor, usage)),
        HV_STRUCT(ShaderModuleDescriptor, HV_FIELD(ShaderModuleDescriptor, nextInChain),
                  HV_FIELD(ShaderModuleDescriptor, label)),
        HV_STRUCT(BufferBindingLayout, HV_FIELD(BufferBindingLayout, nextInChain), HV_FIELD(BufferBindingLayout, type),
                  HV_FIELD(BufferBindingLayout, hasDynamicOffset), HV_FIELD(BufferBindingLayout, minBindingSize)),
        HV_STRUCT(SamplerBindingLayout, HV_FIELD(SamplerBindingLayout, nextInChain), HV_FIELD(SamplerBindingLayout, type)),
        HV_STRUCT(TextureBindingLayout, HV_FIELD(TextureBindingLayout, nextInChain),
                  HV_FIELD(TextureBindingLayout, sampleType), HV_FIELD(TextureBindingLayout, viewDimension),
                  HV_FIELD(TextureBindingLayout, multisampled)),
        HV_STRUCT(StorageTextureBindingLayout, HV_FIELD(StorageTextureBindingLayout, nextInChain),
                  HV_FIELD(StorageTextureBindingLayout, access), HV_FIELD(StorageTextureBindingLayout, format),
                  HV_FIELD(StorageTextureBindingLayout, viewDimension)),
        HV_STRUCT(BindGroupLayoutEntry, HV_FIELD(BindGroupLayoutEntry, nextInChain),
                  HV_FIELD(BindGroupLayoutEntry, binding), HV_FIELD(BindGroupLayoutEntry, visibility),
                  HV_FIELD(BindGroupLayoutEntry, bindingArraySize), HV_FIELD(BindGroupLayoutEntry, buffer),
                  HV_FIELD(BindGroupLayoutEntry, sampler), HV_FIELD(BindGroupLayoutEntry, texture),
                  HV_FIELD(BindGroupLayoutEntry, storageTexture)),
        HV_STRUCT(BindGroupLayoutDescriptor, HV_FIELD(BindGroupLayoutDescriptor, nextInChain),
                  HV_FIELD(BindGroupLayoutDescriptor, label), HV_FIELD(BindGroupLayoutDescriptor, entryCount),
                  HV_FIELD(BindGroupLayoutDescriptor, entries)),
        HV_STRUCT(BindGroupEntry, HV_FIELD(BindGroupEntry, nextInChain), HV_FIELD(BindGroupEntry, binding),
                  HV_FIELD(BindGroupEntry, buffer), HV_FIELD(BindGroupEntry, offset), HV_FIELD(BindGroupEntry, size),
                  HV_FIELD(BindGroupEntry, sampler), HV_FIELD(BindGroupEntry, textureView)),
        HV_STRUCT(BindGroupDescriptor, HV_FIELD(BindGroupDescriptor, nextInChain), HV_FIELD(BindGroupDescriptor, label),
                  HV_FIELD(BindGroupDescriptor, layout), HV_FIELD(BindGroupDescriptor, entryCount),
                  HV_FIELD(BindGroupDescriptor, entries)),
        HV_STRUCT(PipelineLayoutDescriptor, HV_FIELD(PipelineLayoutDescriptor, nextInChain),
                  HV_FIELD(PipelineLayoutDescriptor, label), HV_FIELD(PipelineLayoutDescriptor, bindGroupLayoutCount),
                  HV_FIELD(PipelineLayoutDescriptor, bindGroupLayouts), HV_FIELD(PipelineLayoutDescriptor, immediateSize)),
        HV_STRUCT(VertexAttribute, HV_FIELD(VertexAttribute, nextInChain), HV_FIELD(VertexAttribute, format),
                  HV_FIELD(VertexAttribute, offset), HV_FIELD(VertexAttribute, shaderLocation)),
        HV_STRUCT(VertexBufferLayout, HV_FIELD(VertexBufferLayout, nextInChain), HV_FIELD(VertexBufferLayout, stepMode),
                  HV_FIELD(VertexBufferLayout, arrayStride), HV_FIELD(VertexBufferLayout, attributeCount),
                  HV_FIELD(VertexBufferLayout, attributes)),
        HV_STRUCT(ConstantEntry, HV_FIELD(ConstantEntry, nextInChain), HV_FIELD(ConstantEntry, key),
                  HV_FIELD(ConstantEntry, value)),
        HV_STRUCT(VertexState, HV_FIELD(VertexState, nextInChain), HV_FIELD(VertexState, module),
                  HV_FIELD(VertexState, entryPoint), HV_FIELD(VertexState, constantCount),
                  HV_FIELD(VertexState, constants), HV_FIELD(VertexState, bufferCount), HV_FIELD(VertexState, buffers)),
        HV_STRUCT(PrimitiveState, HV_FIELD(PrimitiveState, nextInChain), HV_FIELD(PrimitiveState, topology),
                  HV_FIELD(PrimitiveState, stripIndexFormat), HV_FIELD(PrimitiveState, frontFace),
                  HV_FIELD(PrimitiveState, cullMode), HV_FIELD(PrimitiveState, unclippedDepth)),
        HV_STRUCT(StencilFaceState, HV_FIELD(StencilFaceState, compare), HV_FIELD(StencilFaceState, failOp),
                  HV_FIELD(StencilFaceState, depthFailOp), HV_FIELD(StencilFaceState, passOp)),
        HV_STRUCT(DepthStencilState, HV_FIELD(DepthStencilState, nextInChain), HV_FIELD(DepthStencilState, format),
                  HV_FIELD(DepthStencilState, depthWriteEnabled), HV_FIELD(DepthStencilState, depthCompare),
                  HV_FIELD(DepthStencilState, stencilFront), HV_FIELD(DepthStencilState, stencilBack),
                  HV_FIELD(DepthStencilState, stencilReadMask), HV_FIELD(DepthStencilState, stencilWriteMask),
                  HV_FIELD(DepthStencilState, depthBias), HV_FIELD(DepthStencilState, depthBiasSlopeScale),
                  HV_FIELD(DepthStencilState, depthBiasClamp)),
        HV_STRUCT(MultisampleState, HV_FIELD(MultisampleState, nextInChain), HV_FIELD(MultisampleState, count),
                  HV_FIELD(MultisampleState, mask), HV_FIELD(MultisampleState, alphaToCoverageEnabled)),
        HV_STRUCT(BlendComponent, HV_FIELD(BlendComponent, operation), HV_FIELD(BlendComponent, srcFactor),
                  HV_FIELD(BlendComponent, dstFactor)),
        HV_STRUCT(BlendState, HV_FIELD(BlendState, color), HV_FIELD(BlendState, alpha)),
        HV_STRUCT(ColorTargetState, HV_FIELD(ColorTargetState, nextInChain), HV_FIELD(ColorTargetState, format),
                  HV_FIELD(ColorTargetState, blend), HV_FIELD(ColorTargetState, writeMask)),
        HV_STRUCT(FragmentState, HV_FIELD(FragmentState, nextInChain), HV_FIELD(FragmentState, module),
                  HV_FIELD(FragmentState, entryPoint), HV_FIELD(FragmentState, constantCount),
                  HV_FIELD(FragmentState, constants), HV_FIELD(FragmentState, targetCount),
                  HV_FIELD(FragmentState, targets)),
        HV_STRUCT(RenderPipelineDescriptor, HV_FIELD(RenderPipelineDescriptor, nextInChain),
                  HV_FIELD(RenderPipelineDescriptor, label), HV_FIELD(RenderPipelineDescriptor, layout),
                  HV_FIELD(RenderPipelineDescriptor, vertex), HV_FIELD(RenderPipelineDescriptor, primitive),
                  HV_FIELD(RenderPipelineDescriptor, depthStencil), HV_FIELD(RenderPipelineDescriptor, multisample),
                  HV_FIELD(RenderPipelineDescriptor, fragment)),
        HV_STRUCT(SamplerDescriptor, HV_FIELD(SamplerDescriptor, nextInChain), HV_FIELD(SamplerDescriptor, label),
                  HV_FIELD(SamplerDescriptor, addressModeU), HV_FIELD(SamplerDescriptor, addressModeV),
                  HV_FIELD(SamplerDescriptor, addressModeW), HV_FIELD(SamplerDescriptor, magFilter),
                  HV_FIELD(SamplerDescriptor, minFilter), HV_FIELD(SamplerDescriptor, mipmapFilter),
                  HV_FIELD(SamplerDescriptor, lodMinClamp), HV_FIELD(SamplerDescriptor, lodMaxClamp),
                  HV_FIELD(SamplerDescriptor, compare), HV_FIELD(SamplerDescriptor, maxAnisotropy)),
        HV_STRUCT(CommandEncoderDescriptor, HV_FIELD(CommandEncoderDescriptor, nextInChain),
                  HV_FIELD(CommandEncoderDescriptor, label)),
        HV_STRUCT(CommandBufferDescriptor, HV_FIELD(CommandBufferDescriptor, nextInChain),
                  HV_FIELD(CommandBufferDescriptor, label)),
        HV_STRUCT(Color, HV_FIELD(Color, r), HV_FIELD(Color, g), HV_FIELD(Color, b), HV_FIELD(Color, a)),
        HV_STRUCT(RenderPassColorAttachment, HV_FIELD(RenderPassColorAttachment, nextInChain),
                  HV_FIELD(RenderPassColorAttachment, view), HV_FIELD(RenderPassColorAttachment, depthSlice),
                  HV_FIELD(RenderPassColorAttachment, resolveTarget), HV_FIELD(RenderPassColorAttachment, loadOp),
                  HV_FIELD(RenderPassColorAttachment, storeOp), HV_FIELD(RenderPassColorAttachment, clearValue)),
        HV_STRUCT(RenderPassDepthStencilAttachment, HV_FIELD(RenderPassDepthStencilAttachment, nextInChain),
                  HV_FIELD(RenderPassDepthStencilAttachment, view), HV_FIELD(RenderPassDepthStencilAttachment, depthLoadOp),
                  HV_FIELD(RenderPassDepthStencilAttachment, depthStoreOp),
                  HV_FIELD(RenderPassDepthStencilAttachment, depthClearValue),
                  HV_FIELD(RenderPassDepthStencilAttachment, depthReadOnly),
                  HV_FIELD(RenderPassDepthStencilAttachment, stencilLoadOp),
                  HV_FIELD(RenderPassDepthStencilAttachment, stencilStoreOp),
                  HV_FIELD(RenderPassDepthStencilAttachment, stencilClearValue),
                  HV_FIELD(RenderPassDepthStencilAttachment, stencilReadOnly)),
        HV_STRUCT(RenderPassDescriptor, HV_FIELD(RenderPassDescriptor, nextInChain), HV_FIELD(RenderPassDescriptor, label),
                  HV_FIELD(RenderPassDescriptor, colorAttachmentCount), HV_FIELD(RenderPassDescriptor, colorAttachments),
                  HV_FIELD(RenderPassDescriptor, depthStencilAttachment),
                  HV_FIELD(RenderPassDescriptor, occlusionQuerySet), HV_FIELD(RenderPassDescriptor, timestampWrites)),
        HV_STRUCT(TexelCopyTextureInfo, HV_FIELD(TexelCopyTextureInfo, texture), HV_FIELD(TexelCopyTextureInfo, mipLevel),
                  HV_FIELD(TexelCopyTextureInfo, origin), HV_FIELD(TexelCopyTextureInfo, aspect)),
        HV_STRUCT(TexelCopyBufferLayout, HV_FIELD(TexelCopyBufferLayout, offset),
                  HV_FIELD(TexelCopyBufferLayout, bytesPerRow), HV_FIELD(TexelCopyBufferLayout, rowsPerImage)),
        HV_STRUCT(TexelCopyBufferInfo, HV_FIELD(TexelCopyBufferInfo, layout), HV_FIELD(TexelCopyBufferInfo, buffer)),
        HV_STRUCT(SurfaceDescriptor, HV_FIELD(SurfaceDescriptor, nextInChain), HV_FIELD(SurfaceDescriptor, label)),
        HV_STRUCT(SurfaceCapabilities, HV_FIELD(SurfaceCapabilities, nextInChain), HV_FIELD(SurfaceCapabilities, usages),
                  HV_FIELD(SurfaceCapabilities, formatCount), HV_FIELD(SurfaceCapabilities, formats),
                  HV_FIELD(SurfaceCapabilities, presentModeCount), HV_FIELD(SurfaceCapabilities, presentModes),
                  HV_FIELD(SurfaceCapabilities, alphaModeCount), HV_FIELD(SurfaceCapabilities, alphaModes)),
        HV_STRUCT(SurfaceConfiguration, HV_FIELD(SurfaceConfiguration, nextInChain),
                  HV_FIELD(SurfaceConfiguration, device), HV_FIELD(SurfaceConfiguration, format),
                  HV_FIELD(SurfaceConfiguration, usage), HV_FIELD(SurfaceConfiguration, width),
                  HV_FIELD(SurfaceConfiguration, height), HV_FIELD(SurfaceConfiguration, viewFormatCount),
                  HV_FIELD(SurfaceConfiguration, viewFormats), HV_FIELD(SurfaceConfiguration, alphaMode),
                  HV_FIELD(SurfaceConfiguration, presentMode)),
        HV_STRUCT(SurfaceTexture, HV_FIELD(SurfaceTexture, nextInChain), HV_FIELD(SurfaceTexture, texture),
                  HV_FIELD(SurfaceTexture, status)),
    };
}

// The callback infos of the library all share our one CallbackInfo layout.
const char* const kCallbackInfos[] = {"RequestAdapterCallbackInfo", "RequestDeviceCallbackInfo",
                                      "DeviceLostCallbackInfo", "BufferMapCallbackInfo"};

// Gives back what the command printed and nothing about how it ended. Callers tell failure from
// the text: a command that could not do its work leaves it empty or without the part they look
// for. The commands use command -v and redirections, so they have to go through a shell.
std::string run(const std::string& command) {
    return halvore::test::run_command(command).out;
}

// Parses pahole's text of one struct: "type name [attributes]; /* offset size */" per member and
// "/* size: N, ..." at the end.
std::optional<Layout> parse_layout(const std::string& text) {
    static const std::regex member(R"(\s(\w+)(\[\d+\])?(\s+__attribute__\(\(.*\)\))?;\s*/\*\s*(\d+)\s+(\d+)\s*\*/)");
    static const std::regex size(R"(/\*\s*size:\s*(\d+),)");
    Layout layout;
    // Kept apart from the size itself, so that a missing summary line is not mistaken for a struct
    // of size 0.
    bool sized = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The match points into the line, so its captures are turned into numbers and strings
        // before the next line is read.
        std::smatch m;
        // A line is taken as the summary or as a member, not both. Lines that fit neither pattern,
        // such as the opening brace, blank lines and notes about padding, are passed over.
        if (std::regex_search(line, m, size)) {
            layout.size = std::stoul(m[1]);
            sized = true;
        } else if (std::regex_search(line, m, member)) {
            // The offset is in bytes from the start of the struct, the same unit as offsetof, so
            // the two can be compared directly.
            layout.offsets[m[1]] = std::stoul(m[4]);
        }
    }
    // Text without a summary means that pahole did not print the struct, as when the debug
    // information does not know its name. The empty result lets the caller say so instead of
    // listing each field as lost.
    if (!sized) return std::nullopt;
    return layout;
}

// Every difference between a declaration and the library's layout, one line each.
std::vector<std::string> differences(const Declared& ours, const Layout& theirs) {
    std::vector<std::string> out;
    // Size is checked apart from the offsets because a field missing at the end, or different
    // padding there, leaves the offsets of the earlier fields as they were. In an array of such
    // structs the second element would already be read from the wrong place.
    if (ours.size != theirs.size)
        out.push_back(ours.name + ": size " + std::to_string(ours.size) + ", library " + std::to_string(theirs.size));
    // The loop below walks our fields, so it cannot see a member that exists in the library alone.
    // The count shows it: six fields declared against seven gives one line here, even if those six
    // are all in place.
    if (ours.fields.size() != theirs.offsets.size())
        out.push_back(ours.name + ": " + std::to_string(ours.fields.size()) + " fields, library " +
                      std::to_string(theirs.offsets.size()));
    for (const auto& [field, offset] : ours.fields) {
        auto it = theirs.offsets.find(field);
        // A renamed field ends up here while the counts still agree. The offset is compared in the
        // other branch, since there is no entry to read when the search fails.
        if (it == theirs.offsets.end())
            out.push_back(ours.name + "." + field + ": not in the library");
        else if (it->second != offset)
            out.push_back(ours.name + "." + field + ": offset " + std::to_string(offset) + ", library " +
                          std::to_string(it->second));
    }
    // An empty list means that size, field count, names and offsets all agree.
    return out;
}

// Finds the library and makes sure that its layouts can be read before a test starts. Both tests
// then ask for one struct at a time through layout_of().
class WebGpuAbi : public ::testing::Test {
protected:
    // Separates a broken setup from a machine that merely lacks the means to check. No library is
    // a failure; no pahole, or a library without debug information, skips the test. Either way the
    // test body does not run, so the tests need not repeat these checks.
    void SetUp() override {
        library_ = wgpu::find_library().string();
        ASSERT_FALSE(library_.empty()) << "the WebGPU library is not installed (tools/install-deps)";
        // command -v prints where the program is, or nothing if the shell cannot find it.
        if (run("command -v pahole").empty()) GTEST_SKIP() << "pahole (package dwarves) is not installed";
        // Lists the structs that the debug information knows and looks for one with the API's
        // prefix. Without this step a stripped library would make the first lookup fail as if a
        // struct were missing. Once it has passed, a struct that cannot be found is a real
        // difference, and the tests treat it as a failure.
        if (run("pahole --sizes '" + library_ + "' 2>/dev/null").find("cimport.struct_WGPU") == std::string::npos)
            GTEST_SKIP() << library_ << " carries no debug information for the WebGPU structs";
    }
    // Takes the name without "WGPU" and adds the prefix under which the debug information files
    // it: "Color" is asked for as cimport.struct_WGPUColor. The quotes keep the shell from
    // splitting the name or the path. An unknown struct prints nothing that parse_layout() accepts
    // and comes back empty.
    std::optional<Layout> layout_of(const std::string& name) const {
        return parse_layout(run("pahole -C 'cimport.struct_WGPU" + name + "' '" + library_ + "' 2>/dev/null"));
    }
    // Filled in by SetUp() and read by layout_of().
    std::string library_;
};

TEST_F(WebGpuAbi, EveryDeclaredStructMatchesTheLibrary) {
    for (const Declared& ours : declared()) {
        auto theirs = layout_of(ours.name);
        // Stops the test at the first struct that cannot be found, because there is no layout to
        // read after that.
        ASSERT_TRUE(theirs) << ours.name << " is not in the library's debug information";
        // Records a failure and carries on, so one run lists the differences of all the structs
        // instead of ending at the first.
        for (const std::string& line : differences(ours, *theirs)) ADD_FAILURE() << line;
    }
    // Our single declaration is measured once and held against each of the library's four types.
    // The callback's signature differs between them, but a function pointer takes the same room
    // whatever it points to, so one layout can serve them all.
    const Declared callback = HV_STRUCT(CallbackInfo, HV_FIELD(CallbackInfo, nextInChain), HV_FIELD(CallbackInfo, mode),
                                        HV_FIELD(CallbackInfo, callback), HV_FIELD(CallbackInfo, userdata1),
                                        HV_FIELD(CallbackInfo, userdata2));
    for (const char* name : kCallbackInfos) {
        auto theirs = layout_of(name);
        ASSERT_TRUE(theirs) << name;
        // The lines begin with our own name, CallbackInfo, whichever type is being compared. The
        // library's name is put in front to tell the four apart.
        for (const std::string& line : differences(callback, *theirs)) ADD_FAILURE() << name << ": " << line;
    }
}

// A declaration with two fields swapped must be caught, not pass by size alone.
struct MovedColorAttachment {
    // Only the size and alignment of a member matter here, so a plain pointer can stand for the
    // chain pointer.
    const void* nextInChain;
    wgpu::TextureView view;
    // Four bytes at offset 16. The pointer-sized handle after it has to start at a multiple of 8,
    // so four bytes of padding follow and resolveTarget lands at 24.
    uint32_t depthSlice;
    wgpu::TextureView resolveTarget;
    // The swapped pair. Both fields are four bytes wide, so storeOp takes offset 32 and loadOp 36
    // while clearValue and the total size stay where they were. Swapping fields of different
    // widths could change the padding and bring in further differences.
    wgpu::Enum storeOp;
    wgpu::Enum loadOp;
    wgpu::Color clearValue;
};

// Tests the check itself: it feeds differences() a declaration known to be wrong and expects
// exactly the reports that the swap should cause. Without it, a parser that found too little or a
// comparison that let too much through could go unnoticed.
TEST_F(WebGpuAbi, AMovedFieldIsReported) {
    // Carries the real struct's name, so that layout_of() fetches the library's true layout to
    // compare with. It is written out by hand because the macros take both the name and the
    // measurements from the type in wgpu, and here the two have to come from different structs.
    const Declared moved{"RenderPassColorAttachment",
                         sizeof(MovedColorAttachment),
                         {{"nextInChain", offsetof(MovedColorAttachment, nextInChain)},
                          {"view", offsetof(MovedColorAttachment, view)},
                          {"depthSlice", offsetof(MovedColorAttachment, depthSlice)},
                          {"resolveTarget", offsetof(MovedColorAttachment, resolveTarget)},
                          {"loadOp", offsetof(MovedColorAttachment, loadOp)},
                          {"storeOp", offsetof(MovedColorAttachment, storeOp)},
                          {"clearValue", offsetof(MovedColorAttachment, clearValue)}}};
    auto theirs = layout_of(moved.name);
    ASSERT_TRUE(theirs);
    const auto found = differences(moved, *theirs);
    // Two lines and no more: the size and the count of seven fields agree, and the five fields
    // that were not swapped are in place.
    ASSERT_EQ(found.size(), 2u);
    // loadOp comes first because the list above names it before storeOp, although the struct holds
    // them the other way round. The numbers are those of a 64-bit build, with pointers of eight
    // bytes.
    EXPECT_EQ(found[0], "RenderPassColorAttachment.loadOp: offset 36, library 32");
    EXPECT_EQ(found[1], "RenderPassColorAttachment.storeOp: offset 32, library 36");
}

}  // namespace
}  // namespace halvore::render
