/*
 * Declares the WebGPU C structs, numbers and handles by hand, along with a table of function
 * pointers that callers reach through api(). The structs cross into a library built elsewhere, so
 * the order, width and type of their fields are a binary contract, not a matter of style.
 * Descriptors point at other structs and at text without owning them, and options beyond the basic
 * fields hang off nextInChain as tagged structs. One macro list of functions yields both the
 * members of Api and their lookup at load time, which keeps the two in step.
 */
#pragma once
// Our own declarations of the part of the WebGPU C API that halvore uses, written from the API's
// public documentation, and the table of its functions loaded from the Dawn library at run time.
// Field names follow the API's so that tests/render/webgpu_abi_test.cpp can check every struct
// declared here against the library's debug information. Every struct starts zeroed ({}): a zero
// is the API's "undefined"/"default" for enums and counts.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace halvore::render::wgpu {

// Handles.
using Instance = struct InstanceImpl*;
using Adapter = struct AdapterImpl*;
using Device = struct DeviceImpl*;
using Queue = struct QueueImpl*;
using Surface = struct SurfaceImpl*;
using Buffer = struct BufferImpl*;
using Texture = struct TextureImpl*;
using TextureView = struct TextureViewImpl*;
using Sampler = struct SamplerImpl*;
using ShaderModule = struct ShaderModuleImpl*;
using BindGroupLayout = struct BindGroupLayoutImpl*;
using BindGroup = struct BindGroupImpl*;
using PipelineLayout = struct PipelineLayoutImpl*;
using RenderPipeline = struct RenderPipelineImpl*;
using CommandEncoder = struct CommandEncoderImpl*;
using CommandBuffer = struct CommandBufferImpl*;
using RenderPassEncoder = struct RenderPassEncoderImpl*;
using QuerySet = struct QuerySetImpl*;

using Bool = uint32_t;
using Flags = uint64_t;
using Enum = uint32_t;

// A length that means "read up to the terminating zero"; string_of honours it.
inline constexpr size_t kStrlen = SIZE_MAX;
// Allowed only where the stride is not needed: a copy of one row needs no bytesPerRow, and a copy
// of one layer needs no rowsPerImage.
inline constexpr uint32_t kCopyStrideUndefined = 0xFFFFFFFFu;
// The value for attachments that are not 3-D textures. Zero would name a real slice.
inline constexpr uint32_t kDepthSliceUndefined = 0xFFFFFFFFu;
// Stands for the levels from the base level to the last.
inline constexpr uint32_t kMipLevelCountUndefined = 0xFFFFFFFFu;
// Leaves the layer count to be worked out from the view's dimension: one for a 2-D view, the
// remaining layers for a 2-D array view.
inline constexpr uint32_t kArrayLayerCountUndefined = 0xFFFFFFFFu;
// Stands for the rest of the buffer after the given offset.
inline constexpr uint64_t kWholeSize = UINT64_MAX;
// The same idea for mapping, in the size_t that the map calls take.
inline constexpr size_t kWholeMapSize = SIZE_MAX;

// Enumerations, as the API numbers them.
namespace stype {
// These tags tell the library which struct a chain pointer leads to. A wrong tag makes it read the
// memory as another type.
inline constexpr Enum ShaderSourceWGSL = 0x02;
inline constexpr Enum SurfaceSourceXlibWindow = 0x06;
inline constexpr Enum SurfaceSourceWaylandSurface = 0x07;
inline constexpr Enum TextureBindingViewDimensionDescriptor = 0x00020001;
}  // namespace stype
namespace feature_level {
// Compatibility is the reduced feature set for older graphics APIs, with extra rules such as the
// one on texture binding dimensions. Core is the full standard set.
inline constexpr Enum Compatibility = 0x01;
inline constexpr Enum Core = 0x02;
}  // namespace feature_level
namespace power_preference {
inline constexpr Enum HighPerformance = 0x02;
}
namespace backend {
inline constexpr Enum Undefined = 0x00, Null = 0x01, WebGPU = 0x02, D3D11 = 0x03, D3D12 = 0x04, Metal = 0x05,
                      Vulkan = 0x06, OpenGL = 0x07, OpenGLES = 0x08;
}
namespace adapter_type {
inline constexpr Enum DiscreteGPU = 0x01, IntegratedGPU = 0x02, CPU = 0x03, Unknown = 0x04;
}
namespace callback_mode {
// WaitAnyOnly runs the callback only inside a wait on its future, and AllowProcessEvents also
// inside InstanceProcessEvents. AllowSpontaneous lets it run at other moments too, possibly on
// another thread, so such a callback must guard what it touches.
inline constexpr Enum WaitAnyOnly = 0x01, AllowProcessEvents = 0x02, AllowSpontaneous = 0x03;
}
namespace status {  // WGPUStatus
// Success is 1, not 0, so a zeroed status never reads as success, and testing a status as a plain
// truth value would accept Error as well.
inline constexpr Enum Success = 0x01, Error = 0x02;
}
namespace request_status {  // adapter and device requests
inline constexpr Enum Success = 0x01;
}
namespace map_status {
inline constexpr Enum Success = 0x01, CallbackCancelled = 0x02, Error = 0x03, Aborted = 0x04;
}
namespace wait_status {
// TimedOut means that no awaited future completed in time; the work itself goes on.
inline constexpr Enum Success = 0x01, TimedOut = 0x02, Error = 0x03;
}
namespace error_type {
inline constexpr Enum NoError = 0x01, Validation = 0x02, OutOfMemory = 0x03, Internal = 0x04, Unknown = 0x05;
}
namespace lost_reason {
inline constexpr Enum Unknown = 0x01, Destroyed = 0x02, CallbackCancelled = 0x03, FailedCreation = 0x04;
}
namespace surface_status {
// Both success values come with a texture that can be drawn to. Suboptimal and Outdated hint that
// the surface should be configured again, Outdated without giving a texture.
inline constexpr Enum SuccessOptimal = 0x01, SuccessSuboptimal = 0x02, Timeout = 0x03, Outdated = 0x04,
                      Lost = 0x05, Error = 0x06;
}
namespace present_mode {
// Frames queue for the display's refresh, so there is no tearing. This is the mode that every
// surface must support.
inline constexpr Enum Fifo = 0x01;
}
namespace alpha_mode {
inline constexpr Enum Auto = 0x00;
}
namespace texture_format {
// The Srgb formats convert between encoded and linear values when texels are read or written; the
// plain Unorm ones pass the stored numbers on, scaled to 0 to 1. Depth32Float has no stencil part.
inline constexpr Enum Undefined = 0x00, R8Unorm = 0x01, RGBA8Unorm = 0x12, RGBA8UnormSrgb = 0x13, BGRA8Unorm = 0x17,
                      BGRA8UnormSrgb = 0x18, Depth32Float = 0x2A;
}
namespace texture_dimension {
inline constexpr Enum D2 = 0x02;
}
namespace view_dimension {
// A one-layer texture can be viewed either way, but the view must match what the bind group layout
// and the shader declare.
inline constexpr Enum D2 = 0x02, D2Array = 0x03;
}
namespace index_format {
inline constexpr Enum Uint32 = 0x02;
}
namespace address_mode {
inline constexpr Enum ClampToEdge = 0x01, Repeat = 0x02;
}
namespace filter_mode {  // also the mipmap filter's numbers
inline constexpr Enum Nearest = 0x01, Linear = 0x02;
}
namespace blend_operation {
inline constexpr Enum Add = 0x01;
}
namespace blend_factor {
// Src and Dst multiply channel by channel, while the Alpha factors apply one number to the whole
// colour.
inline constexpr Enum Zero = 0x01, One = 0x02, Src = 0x03, OneMinusSrc = 0x04, SrcAlpha = 0x05,
                      OneMinusSrcAlpha = 0x06, Dst = 0x07, OneMinusDst = 0x08;
}
namespace sample_type {
// These binding types start at 2 because 0 marks a binding of that kind as not used and 1 as left
// to the default.
inline constexpr Enum Float = 0x02;
}
namespace sampler_binding {
inline constexpr Enum Filtering = 0x02;
}
namespace aspect {
inline constexpr Enum All = 0x01;
}
namespace load_op {
// Load keeps what the attachment held; Clear fills it with the attachment's clear value before the
// first draw.
inline constexpr Enum Load = 0x01, Clear = 0x02;
}
namespace store_op {
// Discard drops the contents at the end of the pass, which suits a depth buffer that nothing reads
// afterwards.
inline constexpr Enum Store = 0x01, Discard = 0x02;
}
namespace topology {
// Lists share no vertices between primitives: 6 vertices make 3 lines or 2 triangles.
inline constexpr Enum LineList = 0x02, TriangleList = 0x04;
}
namespace front_face {
inline constexpr Enum CCW = 0x01, CW = 0x02;
}
namespace cull_mode {
inline constexpr Enum None = 0x01, Front = 0x02, Back = 0x03;
}
namespace compare {
// Less suits a depth range that grows with distance, Greater and GreaterEqual one that shrinks
// with it. The clear value has to be chosen to match.
inline constexpr Enum Less = 0x02, Greater = 0x05, GreaterEqual = 0x07, Always = 0x08;
}
namespace optional_bool {
// Undefined is 2 here, so a zeroed field says False. Fields that need "not given" must name
// Undefined explicitly, as depthWriteEnabled does.
inline constexpr Enum False = 0x00, True = 0x01, Undefined = 0x02;
}
namespace vertex_format {
// Each component takes 4 bytes, so Float32x2 covers 8 and Float32x4 covers 16. Offsets in
// attribute lists build on these sizes.
inline constexpr Enum Float32 = 0x1C, Float32x2 = 0x1D, Float32x3 = 0x1E, Float32x4 = 0x1F, Uint32 = 0x20;
}
namespace step_mode {
// Vertex advances the buffer with each vertex, Instance once per instance.
inline constexpr Enum Vertex = 0x01, Instance = 0x02;
}
namespace buffer_binding {
inline constexpr Enum Uniform = 0x02;
}
namespace buffer_usage {
// Bits to be combined. In the standard rules MapRead goes only with CopyDst and MapWrite only with
// CopySrc, so data for drawing reaches the GPU by a queue write or a copy.
inline constexpr Flags MapRead = 0x1, MapWrite = 0x2, CopySrc = 0x4, CopyDst = 0x8, Index = 0x10, Vertex = 0x20,
                       Uniform = 0x40, Storage = 0x80;
}
namespace texture_usage {
// A texture must be created with each use it will have: the interface pages need CopyDst for the
// upload and TextureBinding for sampling.
inline constexpr Flags CopySrc = 0x1, CopyDst = 0x2, TextureBinding = 0x4, StorageBinding = 0x8,
                       RenderAttachment = 0x10;
}
namespace shader_stage {
inline constexpr Flags Vertex = 0x1, Fragment = 0x2;
}
namespace map_mode {
inline constexpr Flags Read = 0x1;
}
// One bit for each of red, green, blue and alpha.
inline constexpr Flags kColorWriteAll = 0xF;

// Structures.
struct StringView {
    // The default, null with kStrlen, means "no string", which the API tells apart from an empty
    // one of length 0.
    const char* data = nullptr;
    size_t length = kStrlen;
};
// Keeps only the pointer, so the text must outlive the call that reads the view. The explicit
// length means that no terminating zero is needed.
inline StringView view_of(std::string_view text) { return {text.data(), text.size()}; }
// Copies the text, so the result stays valid after the library frees or reuses its own. A null
// pointer gives an empty string whatever the length says.
inline std::string string_of(StringView view) {
    if (!view.data) return {};
    // Must be tested before the length is used, since SIZE_MAX taken as a count would make the
    // string constructor throw.
    if (view.length == kStrlen) return std::string(view.data);
    return std::string(view.data, view.length);
}

// The header of every extension struct. It has to be the extension's first member, because the
// library gets a pointer to the header and, going by sType, reads on into the rest.
struct ChainedStruct {
    const ChainedStruct* next = nullptr;
    Enum sType = 0;
};
// Names one pending operation by number. It holds no resource and needs no release.
struct Future {
    uint64_t id = 0;
};
// One element of the array given to InstanceWaitAny: the caller fills in the future and the call
// writes back whether it completed.
struct FutureWaitInfo {
    Future future;
    Bool completed = 0;
};
// InstanceWaitAny accepts a nonzero timeout only if timed waits were enabled here when the
// instance was made.
struct InstanceCapabilities {
    ChainedStruct* nextInChain = nullptr;
    Bool timedWaitAnyEnable = 0;
    size_t timedWaitAnyMaxCount = 0;
};
struct InstanceDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    InstanceCapabilities capabilities;
};
// Zero leaves a choice open, so a zeroed backendType accepts any backend. A compatibleSurface
// limits the answer to adapters that can present to it.
struct RequestAdapterOptions {
    const ChainedStruct* nextInChain = nullptr;
    Enum featureLevel = 0;
    Enum powerPreference = 0;
    Bool forceFallbackAdapter = 0;
    Enum backendType = 0;
    Surface compatibleSurface = nullptr;
};
// Every callback info has this shape; the callback's own signature differs.
struct CallbackInfo {
    const ChainedStruct* nextInChain = nullptr;
    // No callback mode is numbered 0, so this has to be set.
    Enum mode = 0;
    // Untyped so that one struct serves the different callback signatures. The compiler cannot
    // check the match, so the function must have exactly the signature that the request expects.
    void* callback = nullptr;
    // Both pointers come back unchanged as the callback's u1 and u2. What they point at must live
    // until the callback has run.
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};
// Has no mode, unlike CallbackInfo, so the two layouts are not interchangeable. This callback can
// run many times over the device's life.
struct UncapturedErrorCallbackInfo {
    const ChainedStruct* nextInChain = nullptr;
    void* callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};
// The library allocates the strings when it fills this in. Copy them with string_of, then hand the
// struct to AdapterInfoFreeMembers, after which the views dangle.
struct AdapterInfo {
    ChainedStruct* nextInChain = nullptr;
    StringView vendor;
    StringView architecture;
    StringView device;
    StringView description;
    Enum backendType = 0;
    Enum adapterType = 0;
    uint32_t vendorID = 0;
    uint32_t deviceID = 0;
    uint32_t subgroupMinSize = 0;
    uint32_t subgroupMaxSize = 0;
};
// Serves both ways: AdapterGetLimits fills it, and DeviceDescriptor points at one to ask for
// limits. Neighbours of the same width can be swapped without a compile error, and the wrong limit
// would then be read.
struct Limits {
    ChainedStruct* nextInChain = nullptr;
    uint32_t maxTextureDimension1D = 0;
    uint32_t maxTextureDimension2D = 0;
    uint32_t maxTextureDimension3D = 0;
    uint32_t maxTextureArrayLayers = 0;
    uint32_t maxBindGroups = 0;
    uint32_t maxBindGroupsPlusVertexBuffers = 0;
    uint32_t maxBindingsPerBindGroup = 0;
    uint32_t maxDynamicUniformBuffersPerPipelineLayout = 0;
    uint32_t maxDynamicStorageBuffersPerPipelineLayout = 0;
    uint32_t maxSampledTexturesPerShaderStage = 0;
    uint32_t maxSamplersPerShaderStage = 0;
    uint32_t maxStorageBuffersPerShaderStage = 0;
    uint32_t maxStorageTexturesPerShaderStage = 0;
    uint32_t maxUniformBuffersPerShaderStage = 0;
    uint64_t maxUniformBufferBindingSize = 0;
    uint64_t maxStorageBufferBindingSize = 0;
    uint32_t minUniformBufferOffsetAlignment = 0;
    uint32_t minStorageBufferOffsetAlignment = 0;
    uint32_t maxVertexBuffers = 0;
    // The 8-byte alignment matters here: on a 64-bit target maxVertexBuffers ends at byte 92, so 4
    // bytes of padding precede this field at 96.
    uint64_t maxBufferSize = 0;
    uint32_t maxVertexAttributes = 0;
    uint32_t maxVertexBufferArrayStride = 0;
    uint32_t maxInterStageShaderVariables = 0;
    uint32_t maxColorAttachments = 0;
    uint32_t maxColorAttachmentBytesPerSample = 0;
    uint32_t maxComputeWorkgroupStorageSize = 0;
    uint32_t maxComputeInvocationsPerWorkgroup = 0;
    uint32_t maxComputeWorkgroupSizeX = 0;
    uint32_t maxComputeWorkgroupSizeY = 0;
    uint32_t maxComputeWorkgroupSizeZ = 0;
    uint32_t maxComputeWorkgroupsPerDimension = 0;
    uint32_t maxImmediateSize = 0;
};
struct QueueDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
};
// Null requiredLimits asks for the standard's default limits, however much more the adapter
// offers. The two callbacks are installed with the device, so their user data must live as long as
// they can be called.
struct DeviceDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    size_t requiredFeatureCount = 0;
    const Enum* requiredFeatures = nullptr;
    const Limits* requiredLimits = nullptr;
    QueueDescriptor defaultQueue;
    CallbackInfo deviceLostCallbackInfo;
    UncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};
// Usage and size are fixed at creation; a buffer that must grow has to be replaced, along with the
// bind groups that name it.
struct BufferDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    Flags usage = 0;
    uint64_t size = 0;
    // When set, the buffer starts mapped for writing and must be unmapped before the queue uses
    // it; its size must then be a multiple of 4.
    Bool mappedAtCreation = 0;
};
// Height and depth default to 1, so only the width must be given for a single row. A zero width
// makes an empty copy and is refused for a texture.
struct Extent3D {
    uint32_t width = 0;
    uint32_t height = 1;
    // Counts array layers for a 2-D texture: 3 interface pages and the white layer make 4.
    uint32_t depthOrArrayLayers = 1;
};
struct Origin3D {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};
// The defaults describe a plain 2-D texture with one level and one sample, which leaves usage,
// size and format to the caller.
struct TextureDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    Flags usage = 0;
    Enum dimension = texture_dimension::D2;
    Extent3D size;
    Enum format = 0;
    uint32_t mipLevelCount = 1;
    uint32_t sampleCount = 1;
    // Extra formats that views may use, such as the Srgb twin of the texture's own format. The
    // texture's own format need not be listed.
    size_t viewFormatCount = 0;
    const Enum* viewFormats = nullptr;
};
// Chained to a TextureDescriptor: the one view dimension that the Compatibility level lets the
// texture be bound as (a single-layer texture defaults to 2-D, never to a 2-D array).
struct TextureBindingViewDimensionDescriptor {
    // nextInChain takes the address of this member, and the whole struct must stay alive until the
    // creating call returns.
    ChainedStruct chain{nullptr, stype::TextureBindingViewDimensionDescriptor};
    Enum textureBindingViewDimension = 0;
};
// A default view covers the whole texture: zero for format, dimension or usage means that it is
// taken from the texture.
struct TextureViewDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    Enum format = 0;
    Enum dimension = 0;
    uint32_t baseMipLevel = 0;
    uint32_t mipLevelCount = kMipLevelCountUndefined;
    uint32_t baseArrayLayer = 0;
    uint32_t arrayLayerCount = kArrayLayerCountUndefined;
    // The member shares its name with the namespace. Lookup before :: skips variables, so this
    // still finds the namespace's All.
    Enum aspect = aspect::All;
    Flags usage = 0;
};
// Chained to a ShaderModuleDescriptor, which has no field for source text of its own. The text is
// only viewed, so it must last through the creating call.
struct ShaderSourceWGSL {
    ChainedStruct chain{nullptr, stype::ShaderSourceWGSL};
    StringView code;
};
struct ShaderModuleDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
};
struct BufferBindingLayout {
    const ChainedStruct* nextInChain = nullptr;
    Enum type = 0;
    // When set, the offset is supplied at each RenderPassEncoderSetBindGroup call, through its
    // last two arguments.
    Bool hasDynamicOffset = 0;
    // Zero puts the size check off from pipeline creation to the draw.
    uint64_t minBindingSize = 0;
};
struct SamplerBindingLayout {
    const ChainedStruct* nextInChain = nullptr;
    Enum type = 0;
};
struct TextureBindingLayout {
    const ChainedStruct* nextInChain = nullptr;
    Enum sampleType = 0;
    Enum viewDimension = 0;
    Bool multisampled = 0;
};
struct StorageTextureBindingLayout {
    const ChainedStruct* nextInChain = nullptr;
    Enum access = 0;
    Enum format = 0;
    Enum viewDimension = 0;
};
// Exactly one of the four layouts should have a nonzero type; it decides what the binding holds.
// The others stay zeroed and count as not used.
struct BindGroupLayoutEntry {
    const ChainedStruct* nextInChain = nullptr;
    uint32_t binding = 0;
    Flags visibility = 0;
    uint32_t bindingArraySize = 0;
    BufferBindingLayout buffer;
    SamplerBindingLayout sampler;
    TextureBindingLayout texture;
    // Held by value, so it belongs to the size of an entry even when unused. Without it the
    // library would misread each entry after the first in an array.
    StorageTextureBindingLayout storageTexture;
};
struct BindGroupLayoutDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    size_t entryCount = 0;
    const BindGroupLayoutEntry* entries = nullptr;
};
// Set one of buffer, sampler and textureView, matching the layout entry with the same binding
// number. Offset and size matter only for a buffer.
struct BindGroupEntry {
    const ChainedStruct* nextInChain = nullptr;
    uint32_t binding = 0;
    Buffer buffer = nullptr;
    // Must be a multiple of the device's alignment limit for that kind of buffer, such as
    // minUniformBufferOffsetAlignment.
    uint64_t offset = 0;
    uint64_t size = kWholeSize;
    Sampler sampler = nullptr;
    TextureView textureView = nullptr;
};
struct BindGroupDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    BindGroupLayout layout = nullptr;
    size_t entryCount = 0;
    const BindGroupEntry* entries = nullptr;
};
// A layout's place in the array is the group number that shaders and RenderPassEncoderSetBindGroup
// use, so reordering the array renumbers the groups.
struct PipelineLayoutDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    size_t bindGroupLayoutCount = 0;
    const BindGroupLayout* bindGroupLayouts = nullptr;
    uint32_t immediateSize = 0;
};
// The chain pointer comes first, which is why brace lists of attributes begin with nullptr. The
// offset counts from the start of a vertex.
struct VertexAttribute {
    const ChainedStruct* nextInChain = nullptr;
    Enum format = 0;
    uint64_t offset = 0;
    uint32_t shaderLocation = 0;
};
struct VertexBufferLayout {
    const ChainedStruct* nextInChain = nullptr;
    Enum stepMode = step_mode::Vertex;
    // Bytes from one vertex to the next, a multiple of 4; the interface's vertices use 36.
    uint64_t arrayStride = 0;
    size_t attributeCount = 0;
    const VertexAttribute* attributes = nullptr;
};
// Sets a WGSL override constant when the pipeline is made. The value is a double whatever type the
// shader declares.
struct ConstantEntry {
    const ChainedStruct* nextInChain = nullptr;
    StringView key;
    double value = 0;
};
struct VertexState {
    const ChainedStruct* nextInChain = nullptr;
    ShaderModule module = nullptr;
    // Left null, it selects the module's only entry point for this stage, and creation fails if
    // there are several.
    StringView entryPoint;
    size_t constantCount = 0;
    const ConstantEntry* constants = nullptr;
    size_t bufferCount = 0;
    const VertexBufferLayout* buffers = nullptr;
};
struct PrimitiveState {
    const ChainedStruct* nextInChain = nullptr;
    Enum topology = topology::TriangleList;
    // Matters only for strip topologies, so the two list topologies declared above leave it zero.
    Enum stripIndexFormat = 0;
    Enum frontFace = front_face::CCW;
    Enum cullMode = cull_mode::None;
    Bool unclippedDepth = 0;
};
// Zeros act as a test that passes and operations that keep the stored value, so an unused stencil
// needs no setup.
struct StencilFaceState {
    Enum compare = 0;
    Enum failOp = 0;
    Enum depthFailOp = 0;
    Enum passOp = 0;
};
struct DepthStencilState {
    const ChainedStruct* nextInChain = nullptr;
    Enum format = 0;
    // Starts as Undefined rather than False, so a depth format makes the caller choose.
    Enum depthWriteEnabled = optional_bool::Undefined;
    Enum depthCompare = 0;
    StencilFaceState stencilFront;
    StencilFaceState stencilBack;
    uint32_t stencilReadMask = 0xFFFFFFFFu;
    uint32_t stencilWriteMask = 0xFFFFFFFFu;
    int32_t depthBias = 0;
    float depthBiasSlopeScale = 0;
    float depthBiasClamp = 0;
};
// The count must equal the sample count of the attachments drawn to. The mask starts with all bits
// set because a zero mask would write no samples.
struct MultisampleState {
    const ChainedStruct* nextInChain = nullptr;
    uint32_t count = 1;
    uint32_t mask = 0xFFFFFFFFu;
    Bool alphaToCoverageEnabled = 0;
};
// Zeros mean add, source times one, target times zero, so a zeroed component replaces what was
// there.
struct BlendComponent {
    Enum operation = 0;
    Enum srcFactor = 0;
    Enum dstFactor = 0;
};
struct BlendState {
    BlendComponent color;
    BlendComponent alpha;
};
struct ColorTargetState {
    const ChainedStruct* nextInChain = nullptr;
    Enum format = 0;
    // Null writes the colour without blending. A pointer is only borrowed and must last through
    // pipeline creation.
    const BlendState* blend = nullptr;
    // Cannot start at zero like other flags, since that would turn off writing to every channel.
    Flags writeMask = kColorWriteAll;
};
struct FragmentState {
    const ChainedStruct* nextInChain = nullptr;
    ShaderModule module = nullptr;
    StringView entryPoint;
    size_t constantCount = 0;
    const ConstantEntry* constants = nullptr;
    size_t targetCount = 0;
    const ColorTargetState* targets = nullptr;
};
// A null fragment makes a pipeline that writes no colour, and a null depthStencil one for passes
// without a depth attachment. Formats and sample counts must match the pass in which it is used.
struct RenderPipelineDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    PipelineLayout layout = nullptr;
    VertexState vertex;
    PrimitiveState primitive;
    const DepthStencilState* depthStencil = nullptr;
    MultisampleState multisample;
    const FragmentState* fragment = nullptr;
};
// Zero address modes clamp to the edge and zero filters pick the nearest texel. Leaving compare at
// zero makes an ordinary sampler rather than a depth-comparing one.
struct SamplerDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    Enum addressModeU = 0;
    Enum addressModeV = 0;
    Enum addressModeW = 0;
    Enum magFilter = 0;
    Enum minFilter = 0;
    Enum mipmapFilter = 0;
    float lodMinClamp = 0;
    float lodMaxClamp = 32;
    Enum compare = 0;
    // Values above 1 require all three filters to be Linear.
    uint16_t maxAnisotropy = 1;
};
struct CommandEncoderDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
};
struct CommandBufferDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
};
struct Color {
    double r = 0, g = 0, b = 0, a = 0;
};
// The load and store operations have no usable zero value, so both must be set for a view that is
// present. The clear value is read only with load_op::Clear.
struct RenderPassColorAttachment {
    const ChainedStruct* nextInChain = nullptr;
    TextureView view = nullptr;
    uint32_t depthSlice = kDepthSliceUndefined;
    TextureView resolveTarget = nullptr;
    Enum loadOp = 0;
    Enum storeOp = 0;
    Color clearValue;
};
// For a format without stencil, such as Depth32Float, the stencil operations must stay zero. With
// depthReadOnly set, the depth operations must stay zero too.
struct RenderPassDepthStencilAttachment {
    const ChainedStruct* nextInChain = nullptr;
    TextureView view = nullptr;
    Enum depthLoadOp = 0;
    Enum depthStoreOp = 0;
    // Clearing to 0 works with Greater tests. With Less nothing would be drawn, as no depth in the
    // 0 to 1 range lies below 0.
    float depthClearValue = 0;
    Bool depthReadOnly = 0;
    Enum stencilLoadOp = 0;
    Enum stencilStoreOp = 0;
    uint32_t stencilClearValue = 0;
    Bool stencilReadOnly = 0;
};
struct RenderPassDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
    size_t colorAttachmentCount = 0;
    const RenderPassColorAttachment* colorAttachments = nullptr;
    const RenderPassDepthStencilAttachment* depthStencilAttachment = nullptr;
    QuerySet occlusionQuerySet = nullptr;
    // Left untyped because the struct it would point at is not declared here; null records no
    // timestamps.
    const void* timestampWrites = nullptr;
};
struct TexelCopyTextureInfo {
    Texture texture = nullptr;
    uint32_t mipLevel = 0;
    Origin3D origin;
    Enum aspect = aspect::All;
};
// Describes how texels lie in memory, not in the texture. An image 100 texels wide in a 4-byte
// format has tight rows of 400 bytes.
struct TexelCopyBufferLayout {
    uint64_t offset = 0;
    uint32_t bytesPerRow = kCopyStrideUndefined;
    uint32_t rowsPerImage = kCopyStrideUndefined;
};
// Copies through a buffer need bytesPerRow to be a multiple of 256, so rows of 400 bytes are laid
// out 512 apart and the reader must skip the last 112.
struct TexelCopyBufferInfo {
    TexelCopyBufferLayout layout;
    Buffer buffer = nullptr;
};
// Chained to a SurfaceDescriptor. The window is an X11 identifier, a number and not a pointer,
// widened to 64 bits.
struct SurfaceSourceXlibWindow {
    ChainedStruct chain{nullptr, stype::SurfaceSourceXlibWindow};
    void* display = nullptr;
    uint64_t window = 0;
};
// Both are pointers to the application's own Wayland objects, which must outlive the GPU surface
// made from them.
struct SurfaceSourceWaylandSurface {
    ChainedStruct chain{nullptr, stype::SurfaceSourceWaylandSurface};
    void* display = nullptr;
    void* surface = nullptr;
};
// Names no window itself: one of the platform sources has to be chained on, or there is nothing to
// present to.
struct SurfaceDescriptor {
    const ChainedStruct* nextInChain = nullptr;
    StringView label;
};
// The arrays belong to the library, so copy what is needed before SurfaceCapabilitiesFreeMembers
// releases them.
struct SurfaceCapabilities {
    ChainedStruct* nextInChain = nullptr;
    Flags usages = 0;
    size_t formatCount = 0;
    const Enum* formats = nullptr;
    size_t presentModeCount = 0;
    const Enum* presentModes = nullptr;
    size_t alphaModeCount = 0;
    const Enum* alphaModes = nullptr;
};
// Width and height are in pixels and must not be zero, so a minimised window cannot be configured.
// A change of window size needs a new configuration.
struct SurfaceConfiguration {
    const ChainedStruct* nextInChain = nullptr;
    Device device = nullptr;
    Enum format = 0;
    Flags usage = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t viewFormatCount = 0;
    const Enum* viewFormats = nullptr;
    Enum alphaMode = 0;
    Enum presentMode = 0;
};
// Check status before using the texture, which is usable only with the two success values. The
// caller receives a reference and gives it back with TextureRelease.
struct SurfaceTexture {
    ChainedStruct* nextInChain = nullptr;
    Texture texture = nullptr;
    Enum status = 0;
};

// Callback signatures.
using RequestAdapterCallback = void (*)(Enum status, Adapter adapter, StringView message, void* u1, void* u2);
using RequestDeviceCallback = void (*)(Enum status, Device device, StringView message, void* u1, void* u2);
using DeviceLostCallback = void (*)(const Device* device, Enum reason, StringView message, void* u1, void* u2);
using UncapturedErrorCallback = void (*)(const Device* device, Enum type, StringView message, void* u1, void* u2);
using BufferMapCallback = void (*)(Enum status, StringView message, void* u1, void* u2);
// Library versions differ in what follows the status; only the status may be read.
using QueueWorkDoneCallback = void (*)(Enum status, StringView message, void* u1, void* u2);

// The functions, looked up by their C names ("wgpu" + the member's name with its first letter
// raised) when the library is loaded.
#define HALVORE_WGPU_FUNCTIONS(X)                                                                        \
    X(CreateInstance, Instance, const InstanceDescriptor*)                                               \
    X(InstanceRequestAdapter, Future, Instance, const RequestAdapterOptions*, CallbackInfo)              \
    X(InstanceWaitAny, Enum, Instance, size_t, FutureWaitInfo*, uint64_t)                                \
    X(InstanceProcessEvents, void, Instance)                                                             \
    X(InstanceCreateSurface, Surface, Instance, const SurfaceDescriptor*)                                \
    X(InstanceRelease, void, Instance)                                                                   \
    X(AdapterGetInfo, Enum, Adapter, AdapterInfo*)                                                       \
    X(AdapterInfoFreeMembers, void, AdapterInfo)                                                         \
    X(AdapterGetLimits, Enum, Adapter, Limits*)                                                          \
    X(AdapterRequestDevice, Future, Adapter, const DeviceDescriptor*, CallbackInfo)                      \
    X(AdapterRelease, void, Adapter)                                                                     \
    X(DeviceGetQueue, Queue, Device)                                                                     \
    X(DeviceCreateBuffer, Buffer, Device, const BufferDescriptor*)                                       \
    X(DeviceCreateTexture, Texture, Device, const TextureDescriptor*)                                    \
    X(DeviceCreateSampler, Sampler, Device, const SamplerDescriptor*)                                    \
    X(DeviceCreateShaderModule, ShaderModule, Device, const ShaderModuleDescriptor*)                     \
    X(DeviceCreateBindGroupLayout, BindGroupLayout, Device, const BindGroupLayoutDescriptor*)            \
    X(DeviceCreateBindGroup, BindGroup, Device, const BindGroupDescriptor*)                              \
    X(DeviceCreatePipelineLayout, PipelineLayout, Device, const PipelineLayoutDescriptor*)               \
    X(DeviceCreateRenderPipeline, RenderPipeline, Device, const RenderPipelineDescriptor*)               \
    X(DeviceCreateCommandEncoder, CommandEncoder, Device, const CommandEncoderDescriptor*)               \
    X(DeviceDestroy, void, Device)                                                                       \
    X(DeviceRelease, void, Device)                                                                       \
    X(QueueSubmit, void, Queue, size_t, const CommandBuffer*)                                            \
    X(QueueWriteBuffer, void, Queue, Buffer, uint64_t, const void*, size_t)                              \
    X(QueueWriteTexture, void, Queue, const TexelCopyTextureInfo*, const void*, size_t,                  \
      const TexelCopyBufferLayout*, const Extent3D*)                                                     \
    X(QueueRelease, void, Queue)                                                                         \
    X(QueueOnSubmittedWorkDone, Future, Queue, CallbackInfo)                                             \
    X(BufferMapAsync, Future, Buffer, Flags, size_t, size_t, CallbackInfo)                               \
    X(BufferGetConstMappedRange, const void*, Buffer, size_t, size_t)                                    \
    X(BufferGetMappedRange, void*, Buffer, size_t, size_t)                                               \
    X(BufferUnmap, void, Buffer)                                                                         \
    X(BufferDestroy, void, Buffer)                                                                       \
    X(BufferRelease, void, Buffer)                                                                       \
    X(TextureCreateView, TextureView, Texture, const TextureViewDescriptor*)                             \
    X(TextureDestroy, void, Texture)                                                                     \
    X(TextureRelease, void, Texture)                                                                     \
    X(TextureViewRelease, void, TextureView)                                                             \
    X(SamplerRelease, void, Sampler)                                                                     \
    X(ShaderModuleRelease, void, ShaderModule)                                                           \
    X(BindGroupLayoutRelease, void, BindGroupLayout)                                                     \
    X(BindGroupRelease, void, BindGroup)                                                                 \
    X(PipelineLayoutRelease, void, PipelineLayout)                                                       \
    X(RenderPipelineRelease, void, RenderPipeline)                                                       \
    X(CommandEncoderBeginRenderPass, RenderPassEncoder, CommandEncoder, const RenderPassDescriptor*)     \
    X(CommandEncoderCopyTextureToBuffer, void, CommandEncoder, const TexelCopyTextureInfo*,              \
      const TexelCopyBufferInfo*, const Extent3D*)                                                       \
    X(CommandEncoderFinish, CommandBuffer, CommandEncoder, const CommandBufferDescriptor*)               \
    X(CommandEncoderRelease, void, CommandEncoder)                                                       \
    X(CommandBufferRelease, void, CommandBuffer)                                                         \
    X(RenderPassEncoderSetPipeline, void, RenderPassEncoder, RenderPipeline)                             \
    X(RenderPassEncoderSetBindGroup, void, RenderPassEncoder, uint32_t, BindGroup, size_t, const uint32_t*) \
    X(RenderPassEncoderSetVertexBuffer, void, RenderPassEncoder, uint32_t, Buffer, uint64_t, uint64_t)   \
    X(RenderPassEncoderSetIndexBuffer, void, RenderPassEncoder, Buffer, Enum, uint64_t, uint64_t)        \
    X(RenderPassEncoderDraw, void, RenderPassEncoder, uint32_t, uint32_t, uint32_t, uint32_t)            \
    X(RenderPassEncoderDrawIndexed, void, RenderPassEncoder, uint32_t, uint32_t, uint32_t, int32_t, uint32_t) \
    X(RenderPassEncoderSetViewport, void, RenderPassEncoder, float, float, float, float, float, float)   \
    X(RenderPassEncoderSetScissorRect, void, RenderPassEncoder, uint32_t, uint32_t, uint32_t, uint32_t)  \
    X(RenderPassEncoderEnd, void, RenderPassEncoder)                                                     \
    X(RenderPassEncoderRelease, void, RenderPassEncoder)                                                 \
    X(SurfaceGetCapabilities, Enum, Surface, Adapter, SurfaceCapabilities*)                              \
    X(SurfaceCapabilitiesFreeMembers, void, SurfaceCapabilities)                                         \
    X(SurfaceConfigure, void, Surface, const SurfaceConfiguration*)                                      \
    X(SurfaceUnconfigure, void, Surface)                                                                 \
    X(SurfaceGetCurrentTexture, void, Surface, SurfaceTexture*)                                          \
    X(SurfacePresent, Enum, Surface)                                                                     \
    X(SurfaceRelease, void, Surface)

// Pointers start null and api() hands out a table only when every lookup succeeded, so callers
// need not test them one by one.
struct Api {
// Turns a list entry into a typed pointer: X(InstanceRelease, void, Instance) becomes void
// (*InstanceRelease)(Instance) = nullptr. Lookup casts to this type without any check, so a wrong
// signature in the list compiles and fails only at the call.
#define HALVORE_WGPU_MEMBER(name, ret, ...) ret (*name)(__VA_ARGS__) = nullptr;
    // The loader expands the same list, so one new entry adds both member and lookup. It also
    // makes that function required: a library without it is refused.
    HALVORE_WGPU_FUNCTIONS(HALVORE_WGPU_MEMBER)
#undef HALVORE_WGPU_MEMBER
};

// The environment variable that names the library file, overriding the search.
inline constexpr const char* kLibraryEnv = "HALVORE_WEBGPU_LIB";

// Where the library is looked for: $HALVORE_WEBGPU_LIB, else libwebgpu_wrapper.so
// (webgpu_wrapper.dll on Windows) beside the executable, else the npm package's folder
// node_modules/bun-webgpu-linux-x64 (-win32-x64) in the executable's folder or any folder above it.
// Empty when nothing is found.
std::filesystem::path find_library();

// Loads the library once per process and gives its function table; later calls give the same one.
platform::Result<const Api*> api();

}  // namespace halvore::render::wgpu
