// Interface art: triangles in window pixels, textured from one layer of the page array (page
// pixels over the shared page size) or from its white layer, tinted by the vertex colour.
struct Screen {
    size: vec2<f32>,  // window width and height in pixels
    page: vec2<f32>,  // (S, S), the side of every layer
};

@group(0) @binding(0) var<uniform> screen: Screen;
@group(0) @binding(1) var pages: texture_2d_array<f32>;
@group(0) @binding(2) var pages_sampler: sampler;

struct VertexOut {
    @builtin(position) clip: vec4<f32>,
    @location(0) uv: vec2<f32>,
    @location(1) @interpolate(flat, either) layer: u32,
    @location(2) colour: vec4<f32>,
};

@vertex
fn vs_main(@location(0) position: vec2<f32>, @location(1) uv: vec2<f32>, @location(2) layer: u32,
           @location(3) colour: vec4<f32>) -> VertexOut {
    var out: VertexOut;
    out.clip = vec4<f32>(position.x / (screen.size.x / 2.0) - 1.0, 1.0 - position.y / (screen.size.y / 2.0), 0.0, 1.0);
    out.uv = uv / screen.page;
    out.layer = layer;
    out.colour = colour;
    return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
    let texel = textureSample(pages, pages_sampler, in.uv, in.layer);
    return vec4<f32>(texel.rgb * in.colour.rgb, texel.a * in.colour.a);
}
