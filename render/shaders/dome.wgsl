// The sky dome around the eye in its layers: the gradient of vertex colours (mode 0), the nebula
// texture tinted (1), the gradient held opaque for the water's reflection (2), and the clouds lit
// per vertex and fogged toward the tint (3).
struct Layer {
    view_proj: mat4x4<f32>,
    tint: vec4<f32>,
    uv_scale: f32,
    mode: u32,
}

@group(0) @binding(0) var<uniform> layer: Layer;
@group(1) @binding(0) var skin: texture_2d<f32>;
@group(1) @binding(1) var skin_sampler: sampler;

struct VertexOut {
    @builtin(position) clip: vec4<f32>,
    @location(0) uv: vec2<f32>,
    @location(1) colour: vec4<f32>,
    @location(2) spill: vec4<f32>,
}

@vertex
fn vs_main(@location(0) position: vec3<f32>, @location(1) uv: vec2<f32>, @location(2) colour: vec4<f32>,
           @location(3) spill: vec4<f32>) -> VertexOut {
    var out: VertexOut;
    out.clip = layer.view_proj * vec4<f32>(position, 1.0);
    out.uv = uv * layer.uv_scale;
    out.colour = colour;
    out.spill = spill;
    return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
    let texel = textureSample(skin, skin_sampler, in.uv);
    if (layer.mode == 1u) {
        return texel * layer.tint;
    }
    if (layer.mode == 2u) {
        return vec4<f32>(in.colour.rgb, 1.0);
    }
    if (layer.mode == 3u) {
        let lit = min(texel.rgb * in.colour.rgb + in.spill.rgb, vec3<f32>(1.0));
        return vec4<f32>(mix(layer.tint.rgb, lit, in.spill.w), texel.a * in.colour.a);
    }
    return in.colour;
}
