// Bitmap text: each glyph quad is placed in whole pixels from its run's anchor, which is snapped
// to a pixel first so that no glyph straddles two. Texels of the atlas's background (alpha below
// one half) are dropped; every glyph texel is written with the run's alpha.
struct Screen {
    size: vec2<f32>,  // window width and height in pixels
    _pad: vec2<f32>,
};

@group(0) @binding(0) var<uniform> screen: Screen;
@group(0) @binding(1) var atlas: texture_2d<f32>;
@group(0) @binding(2) var atlas_sampler: sampler;

struct VertexOut {
    @builtin(position) clip: vec4<f32>,
    @location(0) uv: vec2<f32>,
    @location(1) colour: vec4<f32>,
};

@vertex
fn vs_main(@location(0) anchor: vec2<f32>, @location(1) offset: vec2<f32>, @location(2) uv: vec2<f32>,
           @location(3) colour: vec4<f32>) -> VertexOut {
    let half = screen.size * 0.5;
    let pixel = floor((anchor * vec2<f32>(1.0, -1.0) + 1.0) * half + 0.5) + offset;
    var out: VertexOut;
    out.clip = vec4<f32>(pixel.x / half.x - 1.0, 1.0 - pixel.y / half.y, 0.0, 1.0);
    out.uv = uv;
    out.colour = colour;
    return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
    let texel = textureSample(atlas, atlas_sampler, in.uv);
    if (texel.a < 0.5) {
        discard;
    }
    return vec4<f32>(texel.rgb * in.colour.rgb, in.colour.a);
}
