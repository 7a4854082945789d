// Effect, trail and weather sprites: textured quads in the world, each in the blend mode of its
// skin, faded into the fog linearly in the squared distance. Colours are worked on in display
// space, as the texture bytes hold them.
struct Camera {
    view_proj: mat4x4<f32>,
    eye: vec4<f32>,
    fog_colour: vec4<f32>,   // linear
    fog: vec4<f32>,          // start, end, infrared, 0
    scene_colour: vec4<f32>,
}

struct Skin {
    toward: vec4<f32>,   // what a fogged sprite fades to where w is 1
    ambient: vec4<f32>,  // the skin's own colour; w 0 for the mode that writes every fragment
}

@group(0) @binding(0) var<uniform> camera: Camera;
@group(1) @binding(0) var skin: texture_2d<f32>;
@group(1) @binding(1) var skin_sampler: sampler;
@group(1) @binding(2) var<uniform> look: Skin;

struct VertexIn {
    @location(0) position: vec3<f32>,
    @location(1) uv: vec2<f32>,
    @location(2) alpha: f32,
    @location(3) tint: vec4<f32>,
    @location(4) reach: f32,
}

struct VertexOut {
    @builtin(position) clip: vec4<f32>,
    @location(0) uv: vec2<f32>,
    @location(1) alpha: f32,
    @location(2) world: vec3<f32>,
    @location(3) tint: vec4<f32>,
    @location(4) @interpolate(flat, either) reach: f32,
}

fn display(x: vec3<f32>) -> vec3<f32> {
    let low = 12.92 * x;
    let high = 1.055 * pow(max(x, vec3<f32>(0.0)), vec3<f32>(1.0 / 2.4)) - 0.055;
    return select(high, low, x <= vec3<f32>(0.0031308));
}

fn sprite_fog(distance: f32, start: f32, end: f32) -> f32 {
    let d = distance * distance;
    let near = start * start;
    let far = end * end;
    if (d <= near) { return 1.0; }
    if (d >= far) { return 0.0; }
    return 1.0 - (d - near) / max(far - near, 1e-6);
}

@vertex
fn vs_main(in: VertexIn) -> VertexOut {
    var out: VertexOut;
    out.clip = camera.view_proj * vec4<f32>(in.position, 1.0);
    out.uv = in.uv;
    out.alpha = in.alpha;
    out.world = in.position;
    out.tint = in.tint;
    out.reach = in.reach;
    return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
    let texel = textureSample(skin, skin_sampler, in.uv);
    let alpha = texel.a * in.alpha;
    if (look.ambient.w > 0.5 && alpha * 255.0 < 0.5) {
        discard;
    }
    var at = in.reach;
    if (at < 0.0) {
        at = distance(in.world, camera.eye.xyz);
    }
    let keep = sprite_fog(at, camera.fog.x, camera.fog.y);
    let fog = display(mix(camera.fog_colour.rgb, look.toward.rgb, look.toward.w));
    let w = in.tint.w;
    var lit: vec3<f32>;
    if (w > 1.5 && w < 2.5) {
        lit = in.tint.rgb;
    } else if (w < 0.5 || w > 2.5) {
        lit = look.ambient.rgb * in.tint.rgb;
    } else {
        lit = clamp(camera.scene_colour.rgb + in.tint.rgb, vec3<f32>(0.0), vec3<f32>(1.0));
    }
    if (camera.fog.z > 0.5) {
        lit = vec3<f32>(0.0, min((0.33 * lit.r + 0.33 * lit.g + 0.33 * lit.b) * 7.0, 1.0), 0.0);
    }
    var f = keep;
    if (w > 1.5) {
        f = 1.0;
    }
    return vec4<f32>(mix(fog, display(texel.rgb) * lit, f), alpha);
}
