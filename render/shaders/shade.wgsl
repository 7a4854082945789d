// The shade prelude: the frame every lit pipeline reads and the lighting arithmetic shared by the
// model and terrain shaders. Surfaces are lit per vertex; the two colours the lighting gives (a
// diffuse colour held at 1 and a specular colour that takes what lies above the knee) are
// quantised to bytes before they leave the vertex stage. Colours are the stored values of the
// game's files, with no conversion between colour spaces.
struct PointLight {
    position: vec4<f32>,     // xyz the place, w the range
    colour: vec4<f32>,       // rgb the colour, w the owner an owner-only light lights alone
    attenuation: vec4<f32>,  // constant, linear, quadratic
};

struct Frame {
    view_proj: mat4x4<f32>,
    light_direction: vec4<f32>,  // the way the sun's light travels
    light_colour: vec4<f32>,
    second_direction: vec4<f32>,
    second_colour: vec4<f32>,
    scene_colour: vec4<f32>,     // the floor under every lit colour
    fog_colour: vec4<f32>,
    fog: vec4<f32>,              // start, end, clip height, 1 when the clip height holds
    eye: vec4<f32>,              // xyz the eye, w the horizontal field of view
    paint: vec4<f32>,            // x a painted view, y the infrared
    point_counts: vec4<f32>,     // x lights that light everyone (first), y all lights
    points: array<PointLight, 64>,
};

@group(0) @binding(0) var<uniform> frame: Frame;

struct Shaded {
    diffuse: vec3<f32>,
    specular: vec3<f32>,
};

fn shade_cosine(normal: vec3<f32>, travel: vec3<f32>) -> f32 {
    return max(dot(normal, -travel), 0.0);
}

// s raised to 2^max(power - 1, 0). Past 32 squarings any s below 1 is 0 in f32 already.
fn shade_raise(s: f32, power: f32) -> f32 {
    let times = min(u32(max(power - 1.0, 0.0)), 32u);
    var r = s;
    for (var k = 0u; k < times; k = k + 1u) {
        r = r * r;
    }
    return r;
}

fn shade_highlight(normal: vec3<f32>, travel: vec3<f32>, to_eye: vec3<f32>, cosine: f32, power: f32) -> f32 {
    let s = dot(travel + 2.0 * cosine * normal, to_eye);
    if (cosine <= 0.0 || s <= 0.0 || power < 0.5) {
        return 0.0;
    }
    return shade_raise(s, power);
}

fn shade_point_highlight(normal: vec3<f32>, to_light: vec3<f32>, facing: f32, to_eye: vec3<f32>, power: f32) -> f32 {
    let s = dot(2.0 * facing * normal - to_light, to_eye);
    if (s <= 0.0 || power < 0.5) {
        return 0.0;
    }
    return shade_raise(s, power);
}

fn shade_bytes(c: vec3<f32>) -> vec3<f32> {
    return clamp(round(c * 255.0), vec3<f32>(0.0), vec3<f32>(255.0)) / 255.0;
}

fn shade_byte(c: f32) -> f32 {
    return clamp(round(c * 255.0), 0.0, 255.0) / 255.0;
}

fn shade_knee(c: vec3<f32>) -> vec3<f32> {
    return select(select(vec3<f32>(2.0), c / 6.0 + 5.0 / 6.0, c <= vec3<f32>(7.0)), c, c <= vec3<f32>(1.0));
}

fn shade_spill(s: vec3<f32>) -> vec3<f32> {
    return select(select(vec3<f32>(1.0), 0.1 * s + 0.7, s <= vec3<f32>(3.0)), 0.8 * s, s <= vec3<f32>(1.0));
}

fn shade_infrared(c: vec3<f32>, on: f32) -> vec3<f32> {
    if (on < 0.5) {
        return c;
    }
    return vec3<f32>(0.0, (0.33 * c.r + 0.33 * c.g + 0.33 * c.b) * 7.0, 0.0);
}

fn shade_lit(lights: vec3<f32>, highlight: vec3<f32>, ambient: vec3<f32>, scene: vec3<f32>) -> Shaded {
    let k = shade_knee(max(lights + ambient, scene));
    var out: Shaded;
    out.diffuse = min(k, vec3<f32>(1.0));
    out.specular = shade_spill(highlight + max(k - 1.0, vec3<f32>(0.0)));
    return out;
}

// Linear in the squared distance; an end of the largest f32 keeps everything.
fn shade_fog(distance: f32, start: f32, end: f32) -> f32 {
    let d = distance * distance;
    let near = start * start;
    let far = end * end;
    if (d < near) {
        return 1.0;
    }
    if (d > far) {
        return 0.0;
    }
    return 1.0 - (d - near) / max(far - near, 1e-6);
}

