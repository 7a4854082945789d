// Placed models: lit per vertex by the sun, the second light and the point lights (or by their
// lightmap), fogged, and textured per pixel through the look's cell; portal quads fade in with
// the eye's distance. Follows the shade prelude. Each instance's placement comes from the
// instance-stepped vertex buffer, so one draw places a run of instances of one model.
struct Instance {
    model: mat4x4<f32>,
    paint: vec4<f32>,  // the colour of a painted view
    owner: vec4<f32>,  // x the owner number, y 1 when the sun's lights pass it by
};

struct Look {
    diffuse: vec4<f32>,       // w the material's alpha
    ambient: vec4<f32>,
    fog: vec4<f32>,           // rgb an override of the fog colour, w 1 when it holds
    cell: vec4<f32>,          // u0, v0, du, dv
    lit: vec4<f32>,           // x lightmapped, y alpha test
    portal: vec4<f32>,        // xyz a corner of the portal quad, w 1 on a portal
    portal_range: vec4<f32>,  // fade start, fade end, 1 when the fade runs on the square root
    specular: vec4<f32>,      // w the power
};

@group(1) @binding(0) var<uniform> look: Look;
@group(1) @binding(1) var skin: texture_2d<f32>;
@group(1) @binding(2) var skin_sampler: sampler;
@group(1) @binding(3) var lightmap: texture_2d<f32>;

struct PointSums {
    diffuse: vec3<f32>,
    highlight: vec3<f32>,
};

struct VertexOut {
    @builtin(position) clip: vec4<f32>,
    @location(0) lit: vec3<f32>,
    @location(1) spill: vec4<f32>,
    @location(2) uv: vec2<f32>,
    @location(3) baked_uv: vec2<f32>,
    @location(4) world: vec3<f32>,
    @location(5) fade: f32,
    @location(6) paint: vec4<f32>,
    @location(7) gloss: vec3<f32>,
};

fn point_lights(world: vec3<f32>, normal: vec3<f32>, owner: f32, to_eye: vec3<f32>, power: f32) -> PointSums {
    var sums: PointSums;
    sums.diffuse = vec3<f32>(0.0);
    sums.highlight = vec3<f32>(0.0);
    if (dot(normal, normal) == 0.0) {
        return sums;
    }
    let n = normalize(normal);
    let shared_count = u32(max(frame.point_counts.x, 0.0));
    let count = min(u32(max(frame.point_counts.y, 0.0)), 64u);
    for (var i = 0u; i < count; i = i + 1u) {
        let light = frame.points[i];
        if (i >= shared_count && light.colour.w != owner) {
            continue;
        }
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
        sums.diffuse = sums.diffuse + light.colour.rgb * facing * fall;
        sums.highlight = sums.highlight + light.colour.rgb * fall * shade_point_highlight(n, to / d, facing, to_eye, power);
    }
    return sums;
}

fn portal_fade(instance: Instance) -> f32 {
    if (look.portal.w < 0.5) {
        return 1.0;
    }
    let corner = (instance.model * vec4<f32>(look.portal.xyz, 1.0)).xyz;
    let d = distance(corner, frame.eye.xyz);
    let at = select(d, sqrt(d), look.portal_range.z > 0.5);
    let field = max(frame.eye.w, 0.001);
    let near = look.portal_range.x / field;
    let far = look.portal_range.y / field;
    return clamp((at - near) / max(far - near, 0.001), 0.0, 1.0);
}

@vertex
fn vs_main(@location(0) position: vec3<f32>, @location(1) normal: vec3<f32>, @location(2) uv: vec2<f32>,
           @location(3) baked: vec2<f32>, @location(4) model0: vec4<f32>, @location(5) model1: vec4<f32>,
           @location(6) model2: vec4<f32>, @location(7) model3: vec4<f32>, @location(8) paint: vec4<f32>,
           @location(9) owner: vec4<f32>) -> VertexOut {
    let instance = Instance(mat4x4<f32>(model0, model1, model2, model3), paint, owner);
    var out: VertexOut;
    let world = (instance.model * vec4<f32>(position, 1.0)).xyz;
    out.clip = frame.view_proj * vec4<f32>(world, 1.0);
    let turned = (instance.model * vec4<f32>(normal, 0.0)).xyz;
    var n = vec3<f32>(0.0);
    if (dot(turned, turned) > 0.0) {
        n = normalize(turned);
    }
    let a = shade_cosine(n, frame.light_direction.xyz);
    let b = shade_cosine(n, frame.second_direction.xyz);
    let to_eye = normalize(frame.eye.xyz - world);
    let lit_look = look.lit.x > 0.5;
    let power = select(look.specular.w, 0.0, lit_look);
    let points = point_lights(world, turned, instance.owner.x, to_eye, power);
    let painted_view = frame.paint.x > 0.5;
    let sun = select(1.0 - instance.owner.y, 1.0, painted_view);
    let lights = (frame.light_colour.rgb * a + frame.second_colour.rgb * b) * sun + points.diffuse;
    let ir = frame.paint.y;
    let scene = shade_infrared(frame.scene_colour.rgb, ir);
    let diffuse = shade_infrared(look.diffuse.rgb, ir);
    let ambient = shade_infrared(look.ambient.rgb, ir);
    let specular = shade_infrared(look.specular.rgb, ir);
    if (painted_view) {
        let painted = shade_lit(look.diffuse.rgb * lights, vec3<f32>(0.0), instance.paint.rgb, scene);
        out.paint = vec4<f32>(shade_bytes(painted.diffuse), 1.0);
        out.gloss = shade_bytes(painted.specular);
    } else {
        out.paint = instance.paint;
        out.gloss = vec3<f32>(0.0);
    }
    var term = diffuse * lights;
    var base = ambient;
    var highlight = specular * (frame.light_colour.rgb *
                                shade_highlight(n, frame.light_direction.xyz, to_eye, a, look.specular.w) * sun +
                                points.highlight);
    if (lit_look) {
        term = vec3<f32>(0.0);
        base = diffuse;
        highlight = vec3<f32>(0.0);
    }
    let shaded = shade_lit(term, highlight, base, scene);
    out.lit = shade_bytes(shaded.diffuse);
    out.spill = vec4<f32>(shade_bytes(shaded.specular),
                          shade_byte(shade_fog(distance(world, frame.eye.xyz), frame.fog.x, frame.fog.y)));
    out.fade = portal_fade(instance);
    out.uv = uv;
    out.baked_uv = baked;
    out.world = world;
    return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4<f32> {
    // Sampled before any discard: derivatives need uniform control flow.
    let texel = textureSample(skin, skin_sampler, look.cell.xy + in.uv * look.cell.zw);
    let baked = textureSample(lightmap, skin_sampler, in.baked_uv);
    if (frame.fog.w > 0.5 && in.world.z < frame.fog.z) {
        discard;
    }
    if (frame.paint.x > 0.5) {
        return vec4<f32>(min(in.paint.rgb + in.gloss, vec3<f32>(1.0)), 1.0);
    }
    let fog_target = mix(frame.fog_colour.rgb, look.fog.rgb, look.fog.w);
    if (look.lit.x > 0.5) {
        let colour = min(texel.rgb * baked.rgb * in.lit + in.spill.rgb, vec3<f32>(1.0));
        return vec4<f32>(mix(fog_target, colour, in.spill.w), look.diffuse.a);
    }
    let colour = min(texel.rgb * in.lit + in.spill.rgb, vec3<f32>(1.0));
    let alpha = texel.a * select(look.diffuse.a, in.fade, look.portal.w > 0.5);
    if (look.lit.y > 0.5 && round(alpha * 255.0) < 1.0) {
        discard;
    }
    return vec4<f32>(mix(fog_target, colour, in.spill.w), alpha);
}
