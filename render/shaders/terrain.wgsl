// The landscape: ground faces of one or two material layers with micro-textures, cut away under
// the building bases through a mask of two texels per world unit; water faces show the frame's
// reflection through a drifting bump pattern. Follows the shade prelude.
struct Layers {
    diffuse1: vec4<f32>,  // w: micro 1
    ambient1: vec4<f32>,
    diffuse2: vec4<f32>,  // w: layer 2
    ambient2: vec4<f32>,  // w: micro 2
    alpha: vec4<f32>,     // x: layer 2's alpha
    cut: vec4<f32>,       // xy the mask's origin, z texels per unit, w 1 when cuts apply
    cut_size: vec4<f32>,  // xy the mask's size in texels
};

struct Water {
    box_: vec4<f32>,  // x0, y0, x1, y1
    bump: vec4<f32>,  // drift, tiling, scale, magnitude
};

@group(1) @binding(0) var<uniform> layers: Layers;
@group(1) @binding(1) var layer1: texture_2d<f32>;
@group(1) @binding(2) var layer2: texture_2d<f32>;
@group(1) @binding(3) var ground: sampler;
@group(1) @binding(4) var cuts: texture_2d<f32>;
@group(1) @binding(5) var micro1: texture_2d<f32>;
@group(1) @binding(6) var micro2: texture_2d<f32>;
@group(2) @binding(0) var<uniform> water: Water;
@group(2) @binding(1) var reflection: texture_2d<f32>;
@group(2) @binding(2) var reflection_sampler: sampler;

struct VertexOut {
    @builtin(position) clip: vec4<f32>,
    @location(0) lit1: vec3<f32>,
    @location(1) spill1: vec3<f32>,
    @location(2) lit2: vec3<f32>,
    @location(3) spill2: vec3<f32>,
    @location(4) uv1: vec2<f32>,
    @location(5) uv2: vec2<f32>,
    @location(6) world: vec3<f32>,
    @location(7) blend: f32,
    @location(8) keep: f32,
};

// The lights that light everyone, diffuse only.
fn terrain_point_lights(world: vec3<f32>, normal: vec3<f32>) -> vec3<f32> {
    var sum = vec3<f32>(0.0);
    if (dot(normal, normal) == 0.0) {
        return sum;
    }
    let n = normalize(normal);
    let count = u32(max(frame.point_counts.x, 0.0));
    for (var i = 0u; i < min(count, 64u); i = i + 1u) {
        let light = frame.points[i];
        let to = light.position.xyz - world;
        let d = length(to);
        let range = light.position.w;
        if (d > range || d <= 0.0) {
            continue;
        }
        let facing = dot(n, to / d);
        if (facing <= 0.0) {
            continue;
        }
        let x = (range - d) / range;
        let a = light.attenuation;
        let fall = a.x + (a.y + a.z * x) * x;
        sum = sum + light.colour.rgb * facing * fall;
    }
    return sum;
}

@vertex
fn vs_main(@location(0) position: vec3<f32>, @location(1) normal: vec3<f32>, @location(2) uv1: vec2<f32>,
           @location(3) uv2: vec2<f32>, @location(4) blend: f32) -> VertexOut {
    var out: VertexOut;
    out.clip = frame.view_proj * vec4<f32>(position, 1.0);
    let light = frame.light_colour.rgb * shade_cosine(normal, frame.light_direction.xyz) +
                frame.second_colour.rgb * shade_cosine(normal, frame.second_direction.xyz) +
                terrain_point_lights(position, normal);
    let ir = frame.paint.y;
    let scene = shade_infrared(frame.scene_colour.rgb, ir);
    let first = shade_lit(light * shade_infrared(layers.diffuse1.rgb, ir), vec3<f32>(0.0),
                          shade_infrared(layers.ambient1.rgb, ir), scene);
    let second = shade_lit(light * shade_infrared(layers.diffuse2.rgb, ir), vec3<f32>(0.0),
                           shade_infrared(layers.ambient2.rgb, ir), scene);
    out.lit1 = shade_bytes(first.diffuse);
    out.spill1 = shade_bytes(first.specular);
    out.lit2 = shade_bytes(second.diffuse);
    out.spill2 = shade_bytes(second.specular);
    out.keep = shade_byte(shade_fog(distance(position, frame.eye.xyz), frame.fog.x, frame.fog.y));
    out.uv1 = uv1;
    out.uv2 = uv2;
    out.blend = blend;
    out.world = position;
    return out;
}

fn cut_away(world: vec3<f32>) -> bool {
    if (layers.cut.w < 0.5) {
        return false;
    }
    let t = (world.xy - layers.cut.xy) * layers.cut.z;
    if (t.x < 0.0 || t.y < 0.0 || t.x >= layers.cut_size.x || t.y >= layers.cut_size.y) {
        return false;
    }
    return textureLoad(cuts, vec2<i32>(floor(t)), 0).r > 0.5;
}

fn surface(base: vec3<f32>, micro: vec3<f32>, detailed: bool, lit: vec3<f32>, spill: vec3<f32>) -> vec3<f32> {
    var c = base * lit;
    if (detailed) {
        c = min(c * micro * 2.0, vec3<f32>(1.0));
    }
    return min(c + spill, vec3<f32>(1.0));
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
    // Sampled before any discard: derivatives need uniform control flow.
    let base1 = textureSample(layer1, ground, in.uv1).rgb;
    let detail1 = textureSample(micro1, ground, in.uv2).rgb;
    let base2 = textureSample(layer2, ground, in.uv1).rgb;
    let detail2 = textureSample(micro2, ground, in.uv2).rgb;
    if ((frame.fog.w > 0.5 && in.world.z < frame.fog.z) || cut_away(in.world)) {
        discard;
    }
    var colour = surface(base1, detail1, layers.diffuse1.w > 0.5, in.lit1, in.spill1);
    if (layers.diffuse2.w > 0.5) {
        let over = surface(base2, detail2, layers.ambient2.w > 0.5, in.lit2, in.spill2);
        colour = mix(colour, over, clamp(in.blend * layers.alpha.x, 0.0, 1.0));
    }
    return vec4<f32>(mix(frame.fog_colour.rgb, colour, in.keep), 1.0);
}

// A 32 x 32 table of whole-number offsets, tiled.
fn bump_at(uv: vec2<f32>) -> vec2<f32> {
    let cell = floor(fract(uv) * 32.0);
    let theta = 4.0 * 3.14159 * (cell.x / 32.0 + cell.y / 32.0 - 1.0);
    return vec2<f32>(round(water.bump.w * cos(theta)), round(water.bump.w * sin(theta))) / 127.0;
}

@fragment
fn fs_water(in: VertexOut) -> @location(0) vec4<f32> {
    let size = vec2<f32>(water.box_.z - water.box_.x, water.box_.w - water.box_.y);
    let over = vec2<f32>(1.0 - (in.world.y - water.box_.y) / size.y, 1.0 - (in.world.x - water.box_.x) / size.x);
    let bumped = over + water.bump.z * bump_at(water.bump.y * over + vec2<f32>(water.bump.x));
    let seen = textureSample(reflection, reflection_sampler, bumped).rgb;
    if (cut_away(in.world)) {
        discard;
    }
    let colour = min(seen * in.lit1 + in.spill1, vec3<f32>(1.0));
    return vec4<f32>(mix(frame.fog_colour.rgb, colour, in.keep), 1.0);
}
