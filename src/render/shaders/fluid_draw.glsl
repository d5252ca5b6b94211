// The fire grid drawn over the lit scene: a ray march through the box at half resolution, one
// pixel of each 2 x 2 block a frame, then an upsample that blends the half-resolution texels
// whose marched depth matches each full-resolution pixel.

layout(binding = 21) uniform sampler3D t_fscal;
layout(binding = 22) uniform sampler3D t_flight;
layout(binding = 23) uniform sampler2D t_fdepth;
layout(binding = 24) uniform sampler3D t_fvel;
layout(binding = 25) uniform sampler2D t_fhalf;
layout(binding = 26) uniform sampler2D t_fhz;

// The pixel of its 2 x 2 block a half texel stands for this frame.
ivec2 fl_sub(uint f) { return ivec2(int(f & 1u), int(((f >> 1u) ^ f) & 1u)); }

float fl_hg(float c, float g) { return (1.0 - g * g) / (4.0 * PI * pow(1.0 + g * g - 2.0 * g * c, 1.5)); }

// Noise carried along with the gas for a short while, two copies cross-faded.
vec4 fl_flow_noise(vec3 p, vec3 vel, float t, float f) {
    float k = t / 1.3;
    float p0 = fract(k), p1 = fract(k + 0.5);
    float w0 = 1.0 - abs(2.0 * p0 - 1.0);
    vec4 a = textureLod(t_noise, (p - vel * p0 * 1.3) * f + vec3(0.0, 0.0, 0.37 * floor(k)), 0.0);
    vec4 b = textureLod(t_noise, (p - vel * p1 * 1.3) * f + vec3(0.31, 0.17, 0.37 * floor(k + 0.5) + 0.5), 0.0);
    return mix(b, a, w0);
}

#ifdef VZ_FRAGMENT
layout(location = 0) out vec4 fl_col;
layout(location = 1) out float fl_z;

void fs() {
    ivec2 size = textureSize(t_fdepth, 0);
    uint f = uint(G.time.w);
    ivec2 texel = ivec2(gl_FragCoord.xy);
    ivec2 px = min(2 * texel + fl_sub(f), size - 1);
    float z = texelFetch(t_fdepth, px, 0).r;
    fl_col = vec4(0.0);
    fl_z = z;
    if (U.org.w < 0.5) return;
    float h = U.a.y;
    vec3 box = vec3(FN) * h;
    vec3 e = U.ax_e.xyz, n = U.ax_n.xyz, u = U.ax_u.xyz;
    vec3 rd = normalize(view_ray((vec2(px) + 0.5) / vec2(size)));
    vec3 ro = vec3(-dot(U.org.xyz, e), -dot(U.org.xyz, n), -dot(U.org.xyz, u));
    vec3 rl = vec3(dot(rd, e), dot(rd, n), dot(rd, u));
    vec3 rs = vec3(abs(rl.x) < 1e-6 ? 1e-6 : rl.x, abs(rl.y) < 1e-6 ? 1e-6 : rl.y, abs(rl.z) < 1e-6 ? 1e-6 : rl.z);
    vec3 inv = 1.0 / rs;
    vec3 ta = -ro * inv, tb = (box - ro) * inv;
    vec3 tmin = min(ta, tb), tmax = max(ta, tb);
    float t0 = max(max(max(tmin.x, tmin.y), tmin.z), 0.0);
    float t1 = min(min(tmax.x, tmax.y), tmax.z);
    if (z > 0.0) {
        vec3 fwd = normalize(view_ray(vec2(0.5)));
        t1 = min(t1, (G.misc.x / z) / max(dot(rd, fwd), 0.05));
    }
    if (t1 <= t0) return;

    vec3 sun = sun_v();
    vec3 M = U.org.xyz + (e * box.x + n * box.y) * 0.5 + u * (U.ax_e.w + 10.0);
    Light l = light_at_nv(M);
    float cs = dot(rd, sun);
    float phase = mix(fl_hg(cs, 0.55), fl_hg(cs, -0.25), 0.3);
    vec3 sky = mix(l.amb, vec3(luma(l.amb)), 0.3) * 1.6 * U.ax_u.w;
    vec3 bounce = l.sun * max(dot(l.upn, sun), 0.0) * 0.06;
    float flame = U.ext.w * G.sun_dir.w;
    vec3 fire_col = fl_bb_color(1500.0);

    float j = fract(ign(vec2(px)) + 0.618034 * float(f));
    float s = 0.9 * h;
    float t = t0 + s * j;
    float stride = s;
    float T = 1.0;
    vec3 L = vec3(0.0);
    float side_w = max(8.0, 8.0 + 12.0 * (h - 1.2)), top_w = max(12.0, 12.0 + 16.0 * (h - 1.2));
    float now = U.a.z;
    for (int i = 0; i < 260; ++i) {
        if (t >= t1 || T < 0.01) break;
        vec3 pl = ro + rl * t;
        vec3 q = pl / box;
        vec4 lg = textureLod(t_flight, q, 0.0);
        if (lg.w < 0.5) {
            t += 3.0 * s;
            continue;
        }
        float dt = min(stride, t1 - t);
        float edge = min(min(pl.x, box.x - pl.x), min(pl.y, box.y - pl.y));
        float fade = smoothstep(box.z, box.z - top_w, pl.z) * smoothstep(0.0, side_w, edge);
        vec4 sc;
        if (U.ax_n.w > 0.0) {
            vec3 vel = textureLod(t_fvel, q, 0.0).xyz;
            float vl = length(vel);
            if (vl > 3.0) vel *= 3.0 / vl;
            vec4 N0 = textureLod(t_noise, pl * 0.016 + vec3(0.0, 0.0, -0.03 * now), 0.0);
            vec4 N1 = fl_flow_noise(pl, vel, now, 0.04);
            vec3 warp = ((N0.gba - 0.45) * 2.0 + (N1.gba - 0.45)) * 2.6 * h * U.ax_n.w;
            sc = max(textureLod(t_fscal, (pl + warp) / box, 0.0), vec4(0.0));
            float sg = fl_sigma(sc);
            if (sg > 1e-4 || sc.y > 0.02) {
                vec4 N2 = fl_flow_noise(pl + warp, vel, now, 0.11);
                float ero = (0.55 * N2.g + 0.3 * N2.b + 0.15 * N2.a) * 0.62 * U.ax_n.w;
                float dn = 1.0 - exp(-2.0 * sg * h);
                float de = clamp((dn - ero) / max(1.0 - ero, 1e-3), 0.0, 1.0);
                float m = de / max(dn, 1e-5);
                sc.xzw *= m;
                sc.y *= 0.8 + 0.4 * N2.r;
            }
        } else {
            sc = max(textureLod(t_fscal, q, 0.0), vec4(0.0));
        }
        sc.x *= fade;
        sc.w *= fade;
        float sigma = fl_sigma(sc);
        float em = fl_emitter(sc, U.k2.z);
        float K = fl_kelvin(sc.y);
        if (sigma > 1e-4) {
            vec3 albedo = (sc.x * U.ext.x * vec3(0.23, 0.21, 0.19) + sc.w * U.ext.y * vec3(0.55, 0.47, 0.38) +
                           sc.z * U.ext.z * vec3(0.32, 0.30, 0.27)) / sigma;
            vec3 sun_part = l.sun * (exp(-lg.x) * phase + 0.08 * exp(-0.3 * lg.x) / (4.0 * PI));
            vec3 amb_part = sky * exp(-0.3 * lg.z / max(1.0, h / 1.2)) + bounce;
            vec3 fire_part = fire_col * lg.y * flame * 0.5;
            vec3 scattered = albedo * (sun_part + amb_part + fire_part);
            vec3 emitted = fl_bb_color(K) * fl_radiance(K) * flame * em / sigma;
            float a = exp(-sigma * dt);
            L += T * (scattered + emitted) * (1.0 - a);
            T *= a;
        } else if (em > 0.0) {
            L += T * fl_bb_color(K) * fl_radiance(K) * flame * em * dt;
        }
        t += dt;
        stride = s * mix(2.2, 1.0, clamp(4.0 * sigma * h + 8.0 * em * h, 0.0, 1.0));
    }
    fl_col = vec4(L, 1.0 - T);
}

void fs_up() {
    if (U.org.w < 0.5) discard;
    float near = G.misc.x;
    ivec2 p = ivec2(gl_FragCoord.xy);
    float z = texelFetch(t_fdepth, p, 0).r;
    float dz = z > 0.0 ? near / z : 1e6;
    uint f = uint(G.time.w);
    ivec2 off = fl_sub(f);
    ivec2 hs = textureSize(t_fhalf, 0);
    ivec2 h0 = ivec2(floor(vec2(p - off) / 2.0));
    vec4 sum = vec4(0.0);
    float wsum = 0.0;
    float best = 1e30;
    vec4 best_col = vec4(0.0);
    for (int k = 0; k < 4; ++k) {
        ivec2 ht = clamp(h0 + ivec2(k & 1, k >> 1), ivec2(0), hs - 1);
        vec2 sp = vec2(2 * ht + off);
        vec2 ws = max(1.0 - abs(sp - vec2(p)) / 2.0, vec2(0.0));
        float zq = texelFetch(t_fhz, ht, 0).r;
        float dq = zq > 0.0 ? near / zq : 1e6;
        float rel = abs(dq - dz) / min(dq, dz);
        float w = ws.x * ws.y / (1.0 + 400.0 * rel * rel) + 1e-5;
        vec4 c = texelFetch(t_fhalf, ht, 0);
        sum += w * c;
        wsum += w;
        if (rel < best) {
            best = rel;
            best_col = c;
        }
    }
    vec4 col = wsum < 0.05 ? best_col : sum / wsum;
    if (col.a < 0.001 && col.r + col.g + col.b < 1e-5) discard;
    fl_col = col;
}
#endif
