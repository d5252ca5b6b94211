//@insert
// The volumetric clouds: the half-resolution march, its temporal accumulation, the apply
// onto the lit scene, and the cloud shadow map rays.

layout(binding = 20) uniform sampler2D t_depth;
layout(binding = 21) uniform sampler2D t_cloud;
layout(binding = 22) uniform sampler2D t_cur;
layout(binding = 23) uniform sampler2D t_cdist;
layout(binding = 24) uniform sampler2D t_hist;
layout(binding = 25) uniform sampler2D t_color;

const float SIGMA = 0.05;
const float MS_GAIN = 2.6;
const float RIM = 1.5;
const float SKY_KM = 10000.0;

float hg(float c, float g) {
    float g2 = g * g;
    return (1.0 - g2) / (4.0 * PI * pow(max(1.0 + g2 - 2.0 * g * c, 1e-6), 1.5));
}
float cloud_phase(float c, float k) {
    return 0.42 * hg(c, 0.86 * k) + 0.3 * hg(c, 0.5 * k) + 0.2 * hg(c, -0.25 * k) + 0.08 * hg(c, 0.97 * k);
}
// The lobes of the phase and of the glow hang on the view's angle to the sun alone: a march
// reckons them once for its ray, not at every step (the compiler hoists nothing out of a loop).
// x..w: cloud_phase at k = 1, 1/2, 1/4 and 1/8, the octaves of the multiple scattering.
vec4 cloud_phases(float c) { return vec4(cloud_phase(c, 1.0), cloud_phase(c, 0.5), cloud_phase(c, 0.25), cloud_phase(c, 0.125)); }
vec2 cloud_glow_lobes(float c) { return vec2(hg(c, 0.85), hg(c, 0.9)); }
float cloud_glow_at(vec2 lobes, float od) {
    return 0.06 * lobes.x * (1.0 / (1.0 + 0.3 * od) + exp(-0.3 * od)) + 0.5 * lobes.y * exp(-0.35 * od);
}
// The light scattered towards the eye from a sample behind optical depth od towards the sun.
float cloud_scatter(vec4 phases, vec2 glow, float od, float od_glow) {
    float ms = 0.0, ak = 1.0, ek = 1.0;
    for (int k = 0; k < 4; ++k) {
        ms += ak * exp(-od * ek) * phases[k];
        ak *= 0.55;
        ek *= 0.38;
    }
    return ms + (0.4 / (4.0 * PI) / (1.0 + 0.25 * od) + cloud_glow_at(glow, od_glow));
}
float depth_match(float a, float b) {
    float rel = abs(a - b) / max(max(a, b), 1e-6);
    return exp(-200.0 * rel * rel);
}
vec3 city_amb(vec3 pp) {
    if (!glow_on()) return vec3(0.0);
    vec3 g = city_up(pp + G.planet.xyz, height_pp(pp) - G.glow_e.w);
    return mix(g, vec3(luma(g)), 0.3) * 0.75 / PI;
}
vec3 flash_cloud(vec3 P) {
    float sum = 0.0;
    int n = int(G.stormfx.z);
    for (int i = 0; i < min(n, 4); ++i) {
        vec4 a = G.flash[2 * i];
        float d = seg_dist(P, a.xyz, G.flash[2 * i + 1].xyz);
        sum += a.w * FLASH_C * (1.0 + 6.0 * exp(-d / 2500.0)) / (d * d + 1000.0 * 1000.0);
    }
    return FLASH_COL * sum;
}


// --- The mid-level layer: altocumulus rafts across the wind, thickening into altostratus ---

const float ALTO_TOP = 700.0;  // a cloudlet's top above the layer height where thickest
const float ALTO_BOT = 300.0;  // and its bottom below it
const float NIMBO_E = 0.0008;  // extinction of the heaviest rain under the deck (1/m)
const float NIMBO_RAIN_K = 0.9;  // the deck rain's light as a share of what the deck's base sends down

// How much mid-level cloud the region has: the slider, in patches about 100 km across, drifting
// half as fast again as the low layer.
float alto_amount(vec3 pp) {
    vec3 q = pp + G.weather.xyz * 1.5;
    vec4 m = cnoise(q / 95000.0 + vec3(0.27, 0.64, 0.11));
    return clamp(G.alto.x * 1.5 - 0.3 + (m.r - 0.5) * 1.5 + (m.g - 0.6) * 0.7, 0.0, 1.0);
}

// The lens at a point: x its bottom and y its top (m from the layer height), z the density
// inside, w how far it has thickened into altostratus. far = 1 where the cloudlets are smaller
// than a pixel and their mean stands in.
vec4 alto_lens(vec3 pp, float amount, float far_) {
    vec3 q = pp + G.weather.xyz * 1.5;
    float st = smoothstep(0.6, 1.0, amount);
    vec3 W = G.storm.xyz;
    vec3 qs = q + W * dot(q, W) * 0.6;  // the cloudlets line up in rows across the wind
    vec4 big = cnoise(qs / 24000.0 + vec3(0.53, 0.18, 0.77));
    vec4 el = cnoise(qs / 6500.0 + vec3(0.12, 0.91, 0.38));
    float cl = mix(0.7 * el.b + 0.3 * el.a, 0.6, far_);
    float raft = 0.7 * big.g + 0.3 * big.r;
    float v = mix(0.65 * cl + 0.45 * raft, 0.45 + 0.4 * raft + 0.15 * big.b, st);
    float thr = 1.02 - 0.75 * amount;
    float d = smoothstep(thr, thr + mix(0.12, 0.35, st), v) *
              mix(1.0, 0.35 + 0.9 * smoothstep(0.45, 0.85, 0.75 * raft + 0.35 * cl), st);
    return vec4(-ALTO_BOT * d * mix(0.5, 1.0, st), ALTO_TOP * d * mix(0.55, 1.0, st), mix(0.55, 0.3, st), st);
}

// Where a ray is inside the layer's slab: (entry, exit), entry < 0 when never.
vec2 alto_range(vec3 oc, vec3 rd) {
    vec2 s0 = ray_sphere(oc, rd, G.planet.w + G.alto.y - ALTO_BOT);
    vec2 s1 = ray_sphere(oc, rd, G.planet.w + G.alto.y + ALTO_TOP);
    float t1 = s0.x > 0.0 ? s0.x : s1.y;
    float h = height_pp(oc);
    if (h < G.alto.y - ALTO_BOT) return vec2(s0.y, s1.y);
    if (h <= G.alto.y + ALTO_TOP) return vec2(0.0, t1);
    if (s1.x <= 0.0) return vec2(-1.0);
    return vec2(s1.x, t1);
}

// The layer between t0 and t1 in six samples: premultiplied light and transmittance.
vec4 alto_march(vec3 oc, vec3 rd, float t0, float t1, float amount, float jit, vec4 phases, vec2 glow, vec3 sky_amb,
                vec3 gnd_amb) {
    vec3 L = vec3(0.0);
    float T = 1.0;
    float far_ = smoothstep(30000.0, 110000.0, 0.5 * (t0 + t1));
    float dt = (t1 - t0) / 6.0;
    vec3 sun = sun_v();
    for (int i = 0; i < 6; ++i) {
        vec3 p = oc + rd * (t0 + dt * (float(i) + jit));
        float h = height_pp(p);
        float z = h - G.alto.y;
        vec4 lens = alto_lens(p, amount, far_);
        float rho = lens.z * smoothstep(lens.x, lens.x + 40.0, z) * smoothstep(lens.y, lens.y - 60.0, z);
        if (rho <= 0.001) continue;
        vec3 upn = normalize(p);
        float mu = dot(upn, sun);
        // Towards the sun the light crosses the rest of the lens above.
        float od = 0.05 * rho * (lens.y - z) / max(mu, 0.08);
        float ms = cloud_scatter(phases, glow, od, od);
        float hn = clamp((z - lens.x) / max(lens.y - lens.x, 1.0), 0.0, 1.0);
        vec3 sunl = sun_trans(h, mu) * G.sun_dir.w;
        vec3 amb = sky_amb * mix(0.35, 1.0, hn) + gnd_amb * mix(1.0, 0.3, hn);
        float e = 0.05 * rho;
        vec3 S = ((sunl + moon_light(upn, h)) * ms * MS_GAIN + amb) * e;
        float st = exp(-e * dt);
        L += T * S * (1.0 - st) / e;
        T *= st;
    }
    return vec4(L, T);
}

// --- Rain shafts under the storm cells ---

// Premultiplied light, transmittance and the transmittance-weighted mean distance (m).
struct Rain {
    vec3 L;
    float T;
    float t;
};

// One stretch of a rain march: light S through a transmittance st at distance ts, whose
// weighted distances (tsum, wsum) give the rain's mean distance.
void rain_step(inout Rain r, vec3 S, float st, float ts, inout float tsum, inout float wsum) {
    r.L += r.T * S * (1.0 - st);
    float w = r.T * (1.0 - st);
    tsum += ts * w;
    wsum += w;
    r.T *= st;
}

// How far back a point is from the squall line's leading edge (m).
float shelf_u(vec3 p, vec3 cen, vec3 X, vec3 Y, float R, vec4 sp) {
    vec3 ph = p - cen;
    return shelf_back(dot(ph, Y), dot(ph, X), fract(sp.w), R) - 0.45 * R;
}
// The rain u metres behind the leading edge: (how much, how much of it is the heavy curtain).
// None under the shelf, heavy right behind it, then a long tail of lighter rain easing off.
vec2 line_rain(float u, float R) {
    float ws = 0.65 * R;
    float heavy = 1.0 - smoothstep(ws + 0.6 * R, ws + 1.2 * R, u);
    float tail = 0.35 * (1.0 - smoothstep(ws + 1.2 * R, ws + 3.6 * R, u));
    float on = smoothstep(0.7 * ws, 1.1 * ws, u);
    return vec2(on * mix(tail, 1.0, heavy), on * heavy);
}

Rain storm_rain(vec3 oc, vec3 rd, float tmax, uint mask, float jit, vec3 sky_amb, vec3 gnd_amb) {
    Rain r = Rain(vec3(0.0), 1.0, 0.0);
    float tsum = 0.0, wsum = 0.0;
    float base = G.cloud.y;
    vec2 bs = ray_sphere(oc, rd, G.planet.w + base);
    vec3 sun = sun_v();
    int n = int(G.storm.w);
    for (int i = 0; i < min(n, 16); ++i) {
        if ((mask & (1u << uint(i))) == 0u) continue;
        vec4 sc = G.storm_cells[2 * i], sp = G.storm_cells[2 * i + 1];
        float R = sc.w * 1000.0;
        float htop = (sp.y - base) * storm_top(sp.x);
        // A shower's light to moderate rain, a storm's heavy, a big mature one's the heaviest.
        float amt = smoothstep(1800.0, 3500.0, htop) * smoothstep(900.0, 2200.0, R) *
                    (0.35 + 0.4 * smoothstep(0.45, 0.8, sp.x) + 0.25 * smoothstep(2500.0, 6000.0, R));
        if (amt <= 0.0) continue;
        float young = 1.0 - smoothstep(0.4, 0.6, sp.x);
        vec3 up = normalize(sc.xyz - G.weather.xyz * 0.001);
        float L2 = storm_l2(sp);
        bool line = L2 > 0.0;
        vec3 X = normalize(cross(up, G.storm.xyz));
        vec3 Y = cross(X, up);
        float sup = storm_super(sp);
        // Downwind of the updraft; a supercell's core off to the downwind left.
        vec3 cen = up * G.planet.w + G.storm.xyz * R * mix(0.45, 0.32, sup) + X * R * 0.28 * sup;
        float rr = R * mix(0.8, 0.42, sup);
        float rt = 1.75 * rr + 0.15 * base;
        vec3 v = cen - oc;
        vec3 vh = v - up * dot(v, up), rh = rd - up * dot(rd, up);
        vec2 span;
        if (line) {
            span = ray_box2(vec2(dot(-vh, X), dot(-vh, Y) + 1.4 * R), vec2(dot(rh, X), dot(rh, Y)),
                            vec2(L2 + 1.2 * R, 2.6 * R + 0.15 * base), tmax);
        } else {
            float a = dot(rh, rh), b = dot(vh, rh), cc = dot(vh, vh) - rt * rt;
            if (a > 1e-7) {
                float disc = b * b - a * cc;
                if (disc <= 0.0) continue;
                float q = sqrt(disc);
                span = vec2(max((b - q) / a, 0.0), min((b + q) / a, tmax));
            } else {
                if (cc >= 0.0) continue;
                span = vec2(0.0, tmax);
            }
        }
        // Only under the base: from below it the span ends at the base, from above it starts there.
        if (G.up.w < base) {
            span.y = min(span.y, bs.y);
        } else {
            if (bs.x < 0.0) continue;
            span.x = max(span.x, bs.x);
        }
        if (span.y <= span.x) continue;
        int ns = line ? 8 : 6;
        float vis = cloud_sun(oc + rd * 0.5 * (span.x + span.y), false).vis;
        float dt = (span.y - span.x) / float(ns);
        for (int k = 0; k < ns; ++k) {
            float ts = span.x + dt * (float(k) + jit);
            vec3 p = oc + rd * ts;
            float h = height_pp(p);
            float below = clamp(base - h, 0.0, base);
            // The rain lower down has been carried further downwind.
            vec3 ph = p - cen - G.storm.xyz * 0.15 * below;
            vec2 hoff = storm_hoff(ph, up, L2);
            float rad = length(hoff) / (rr * (1.0 + 0.3 * smoothstep(500.0, 0.0, h)));
            vec3 qc = p + G.weather.xyz;
            qc -= up * dot(qc, up) * 0.93;
            float cxl = dot(ph, X);
            float us = 0.0;
            vec2 scale = vec2(9000.0, 2600.0);
            if (line) {
                // Sheets across the line, seen end-on.
                us = shelf_u(p, cen, X, Y, R, sp) + 0.15 * below;
                qc = X * (cxl + 0.2 * h) + up * 0.07 * h + Y * 0.08 * us;
                scale = vec2(2600.0, 800.0);
            }
            vec4 sn = cnoise(qc / scale.x + vec3(0.6, 0.2, 0.4));
            vec4 sf = cnoise(qc / scale.y + vec3(0.17, 0.83, 0.52));
            float streak = smoothstep(0.25, 0.75, 0.45 * sn.g + 0.3 * sn.b + 0.35 * sf.g - 0.05);
            float core = 1.0 - smoothstep(mix(0.35, 0.55, sup), 1.0, rad + (sn.r - 0.5) * 0.5);
            float heavy = 0.75 * sup;
            float cores = 1.0;
            float vtop = base;
            if (line) {
                float seed = fract(sp.w);
                float u = us + (sn.r - 0.5) * 0.3 * R;
                float Ws = 0.65 * R;
                // The rain falls from under the shelf's underside, not through it.
                if (us < 1.9 * Ws) vtop -= max(920.0 * shelf_depth(cxl, seed) * (1.0 - 0.55 * us / Ws) - 600.0, 0.0);
                vec2 lr = line_rain(u, R) * (1.0 - smoothstep(L2 - 0.3 * R, L2 + 0.7 * R, abs(cxl)));
                heavy = lr.y;
                core = lr.x;
                // Heavier in cores along the line.
                cores = mix(0.6, 1.0, smoothstep(0.2, 0.8, 0.5 + 0.4 * sin(cxl / 6000.0 + 13.0 * seed) + (sn.b - 0.5) * 0.8));
            }
            float vert = smoothstep(0.0, 250.0, vtop - h) * mix(0.55, 1.0, smoothstep(0.0, base, h) * sn.a + (1.0 - sn.a));
            float e = 0.0015 * (1.0 + 0.5 * sup) * sqrt(amt) * core * cores *
                      mix(mix(mix(0.5, 0.1, young), mix(0.5, 0.12, line ? 1.0 : 0.0), heavy) * (1.0 - 0.4 * sup), 1.0, streak * streak) *
                      vert * (1.0 + 2.0 * young);
            if (e <= 1e-7) continue;
            vec2 pc = hoff + vec2(0.0, 0.2 * R);
            float dark = max((1.0 - smoothstep(0.7, 1.7, length(pc) / R)) *
                                 max(smoothstep(0.3, 0.75, sp.x) * smoothstep(1500.0, 4000.0, R), 0.5), sup);
            vec3 amb = storm_light(0.13 * sky_amb + 0.3 * gnd_amb, dark) * (1.0 - 0.45 * sup);
            // A squall line's curtain is lit from the bright sky low ahead.
            if (line)
                amb = vec3(luma(sky_amb)) * mix(0.26, 0.07, smoothstep(0.39 * R, 2.05 * R, us)) *
                      mix(1.25, 0.8, smoothstep(0.0, 0.8 * base, h));
            // A squall line's stretch can be tens of kilometres long: its sun is looked up per sample.
            float vs = line ? cloud_sun(p, false).vis : vis;
            vec3 S = (sun_trans(h, dot(normalize(p), sun)) * G.sun_dir.w * vs * 0.03 + amb) *
                     mix(vec3(0.88, 0.93, 0.97), vec3(0.8, 0.94, 0.86), heavy);
            if (G.stormfx.z > 0.0) S += flash_light(p + G.planet.xyz) * 0.08;
            rain_step(r, S, exp(-e * dt), ts, tsum, wsum);
        }
    }
    if (wsum > 0.0) r.t = tsum / wsum;
    return r;
}

// The rain under the rain deck: a grey veil in broad sheets, at most 90 km along the ray and
// never above the deck's mean base less half its scud. col is the light it is lit by.
Rain nimbo_rain(vec3 oc, vec3 rd, float tmax, float jit, vec3 col) {
    Rain r = Rain(vec3(0.0), 1.0, 0.0);
    float top = G.nimbo[1].w - 0.5 * G.nimbo[3].z;
    vec2 s = ray_sphere(oc, rd, G.planet.w + top);
    float t0 = 0.0;
    if (height_pp(oc) >= top) {
        if (s.x <= 0.0) return r;
        t0 = s.x;
    }
    float t1 = min(min(tmax, 90000.0), s.y);
    if (t1 <= t0) return r;
    float len = t1 - t0;
    float ext = NIMBO_E * pow(G.nimbo[0].w, 1.2);
    float tsum = 0.0, wsum = 0.0;
    // Six samples, closer together near the camera.
    for (int k = 0; k < 6; ++k) {
        float a0 = t0 + len * pow(float(k) / 6.0, 2.0);
        float a1 = t0 + len * pow(float(k + 1) / 6.0, 2.0);
        float ts = a0 + (a1 - a0) * jit;
        vec3 p = oc + rd * ts;
        float a = nimbo_area(p);
        if (a <= 0.0) continue;
        float h = height_pp(p);
        vec3 upn = normalize(p);
        vec3 qc = p + G.weather.xyz;
        qc -= upn * dot(qc, upn) * 0.93;
        vec4 sn = cnoise(qc / 7000.0 + vec3(0.31, 0.77, 0.12));
        float sheet = mix(0.45, 1.3, smoothstep(0.3, 0.75, 0.6 * sn.g + 0.4 * sn.b));
        float e = ext * smoothstep(0.3, 0.8, a) * sheet * smoothstep(top, top - 250.0, h);
        if (e <= 1e-8) continue;
        rain_step(r, col, exp(-e * (a1 - a0)), ts, tsum, wsum);
    }
    if (wsum > 0.0) r.t = tsum / wsum;
    return r;
}

// --- The march ---

#ifdef VZ_MARCH
layout(location = 0) out vec4 o_cloud;
layout(location = 1) out vec2 o_dist;

void fs() {
    vec2 uv = v_uv;
    ivec2 full = textureSize(t_depth, 0);
    ivec2 half_size = max(full / 2, ivec2(1));
    ivec2 hp = clamp(px_of(uv, vec2(half_size)), ivec2(0), half_size - 1);
    // Checkerboard depth: the farthest of the four pixels, the nearest on even texels, so both
    // surfaces of a silhouette are present in every 2 x 2 block.
    bool even = ((hp.x + hp.y) & 1) == 0;
    float z = even ? 0.0 : 1e9;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            float d = texelFetch(t_depth, clamp(2 * hp + ivec2(i, j), ivec2(0), full - 1), 0).r;
            z = even ? max(z, d) : min(z, d);
        }
    vec3 vr = view_ray(uv);
    vec3 rd = normalize(vr);
    float tscene = z > 0.0 ? length(vr) / z : 1e9;
    o_dist = vec2(0.0, min(tscene / 1000.0, SKY_KM));
    if (G.start.x > 0.0) {
        o_cloud = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    float frame = G.time.w;
    float j = fract(ign(vec2(hp)) + frame * 0.618034);
    float j2 = ign(vec2(hp) + vec2(23.0, 61.0) + 5.588238 * mod(frame, 64.0));
    vec3 oc = -G.planet.xyz;
    // Where nothing was drawn, a ray that meets the bare sphere (the sea where no terrain has
    // come) ends there: the rain shafts of a cell far off, met below it, are not seen through it.
    if (z == 0.0) {
        vec2 ground = ray_sphere(oc, rd, G.planet.w);
        if (ground.x > 0.0) tscene = ground.x;
    }
    vec3 up = G.up.xyz;
    vec3 sun = sun_v();
    float cs = dot(rd, sun);
    vec4 phases = cloud_phases(cs);
    vec2 glow = cloud_glow_lobes(cs);
    float base = G.cloud.y;
    float alt = G.up.w;

    vec3 sky_up = sky_lut(up);
    vec3 sky_side = 0.5 * (sky_lut(normalize(G.east.xyz + 0.15 * up)) + sky_lut(normalize(-G.east.xyz + 0.15 * up)));
    vec3 raw = 0.55 * sky_up + 0.45 * sky_side;
    vec3 sky_amb = mix(raw, vec3(luma(raw)), 0.45);
    float mu0 = dot(up, sun);
    vec3 gnd_amb = vec3(0.11, 0.11, 0.1) * sun_trans(0.0, mu0) * max(mu0, 0.0) * G.sun_dir.w / PI *
                   mix(1.0, 0.45, G.cloud.x) * (1.0 - 0.9 * G.stormfx.w);

    uint smask = has_storms() ? storm_mask(oc, rd, min(tscene, 320000.0)) : 0u;
    bool cells = smask != 0u;
    float topa = cells ? clamp(g_storm_top, base + G.cloud.z, G.cloud.w) : base + G.cloud.z;
    float bot = cells ? base - SHELF_BELOW : base;

    vec3 L = vec3(0.0);
    float T = 1.0;
    float tw = 0.0, ws = 0.0;
    float sunw_r = 0.0, litw = 0.0, cw = 0.0;
    vec3 sunw = vec3(0.0);

    // The mid-level layer goes in where the march passes the middle of its span, or after it.
    bool alto_on = false;
    vec2 ar = vec2(-1.0);
    float tm = 0.0, aam = 0.0;
    if (has_alto()) {
        ar = alto_range(oc, rd);
        if (ar.x >= 0.0) {
            ar.y = min(min(ar.y, ar.x + 60000.0), tscene);
            if (ar.x < min(tscene, 250000.0) && ar.y > ar.x) {
                tm = 0.5 * (ar.x + ar.y);
                aam = alto_amount(oc + rd * tm);
                alto_on = aam > 0.0;
            }
        }
    }
    // Its light does not depend on the march, so it is reckoned once, here.
    vec4 la = alto_on ? alto_march(oc, rd, ar.x, ar.y, aam, j, phases, glow, sky_amb, gnd_amb + city_amb(oc + rd * tm))
                      : vec4(0.0, 0.0, 0.0, 1.0);

    // The rain shafts go in where the march passes their mean distance, or after it; the deck's
    // rain is merged behind them.
    Rain rain = Rain(vec3(0.0), 1.0, 0.0);
    if (cells) rain = storm_rain(oc, rd, min(tscene, 320000.0), smask, j, sky_amb, gnd_amb);
    if (has_deck()) {
        vec3 col = (nimbo_down(nimbo_top(up), G.nimbo[1].w) + 0.3 * gnd_amb) * NIMBO_RAIN_K;
        Rain deck = nimbo_rain(oc, rd, min(tscene, 320000.0), j, col);
        float w0 = 1.0 - rain.T, w1 = rain.T * (1.0 - deck.T);
        if (w0 + w1 > 0.0) rain.t = (rain.t * w0 + deck.t * w1) / (w0 + w1);
        rain.L += rain.T * deck.L;
        rain.T *= deck.T;
    }
    bool rain_in = rain.T >= 1.0;
    if (!rain_in && alt < base && !cells) {
        // From under the deck's base the rain is in front of everything.
        L = rain.L;
        T = rain.T;
        tw += rain.t * (1.0 - rain.T);
        ws += 1.0 - rain.T;
        rain_in = true;
    }

    vec2 outer = ray_sphere(oc, rd, G.planet.w + topa);
    vec2 inner = ray_sphere(oc, rd, G.planet.w + bot);
    float ta = 0.0, tb = outer.y;
    bool march = outer.y > 0.0;
    if (alt < bot) {
        vec2 g = ray_sphere(oc, rd, G.planet.w);
        if (z == 0.0 && g.x > 0.0) march = false;
        ta = inner.y;
    } else {
        if (alt > topa) ta = outer.x;
        if (inner.x > 0.0) tb = inner.x;
    }
    tb = min(min(tb, tscene), ta + (cells ? 320000.0 : 160000.0));
    if (cells) tb = min(tb, max(ray_sphere(oc, rd, G.planet.w + base + G.cloud.z).y, g_storm_end));
    if (tb <= ta || ta < 0.0) march = false;

    if (march) {
        float qs = G.quality.x > 0.0 ? clamp(G.quality.x, 0.5, 2.0) : 1.0;
        // The coarsest step (the low graphics level) also caps the budget: the late stretching
        // below still carries every ray to its end.
        int n_max = qs > 1.5 ? 56 : int(200.0 / qs);
        float t = ta;
        float clear = 0.0, sclear = 0.0, slook = 0.0;
        bool ufree = false;
        float pts = ta;
        bool pempty = true;
        for (int i = 0; i < n_max; ++i) {
            float dt0 = clamp(t * (ufree ? 0.03 : 0.016), 40.0, 2500.0) * qs;
            ufree = false;
            float dt = dt0 * (1.0 + clear);
            if (cells) dt = min(dt, dt0 * max(floor(sclear / dt0), 1.0));
            if (i >= n_max * 11 / 20 && clear > 0.0) dt = max(dt, (tb - t) / float(max(n_max - 4 - i, 4)));
            dt = min(dt, tb - t);
            float ts = t + dt * j;
            t += dt;
            sclear -= dt;
            slook -= dt;
            if (alto_on && ts > tm) {
                alto_on = false;
                L += T * la.rgb;
                float wa = T * (1.0 - la.a);
                tw += tm * wa;
                ws += wa;
                T *= la.a;
                if (T < 0.004) {
                    T = 0.0;
                    break;
                }
            }
            if (!rain_in && ts > rain.t) {
                rain_in = true;
                L += T * rain.L;
                float wr = T * (1.0 - rain.T);
                tw += rain.t * wr;
                ws += wr;
                T *= rain.T;
                if (T < 0.004) {
                    T = 0.0;
                    break;
                }
            }
            if (ts >= tb || dt <= 0.0) break;
            vec3 p = oc + rd * ts;
            float h = height_pp(p);
            bool look = cells && (sclear <= 0.0 || (slook <= 0.0 && h >= base && h < base + G.cloud.z));
            Weather wx = cloud_weather_m(p, look ? smask : 0u);
            float fine = 1.0 - smoothstep(1500.0, 4500.0, ts);
            g_erode = 1.0 - smoothstep(12000.0, 45000.0, ts);
            float d = cloud_shape_f(p, h, wx, true, fine);
            float anvp = wx.sc.w > 0.0 ? g_anvil : 255.0;
            if (look) {
                sclear = 0.8 * max(-wx.sd - storm_reach(wx.sc, h - base), 0.0);
                slook = 0.8 * max(-wx.sd - max(storm_bulge(wx.sc), 2600.0), 0.0);
            }
            if (d <= 0.002) {
                pempty = true;
                pts = ts;
                clear = min(clear + 0.2, h > base + G.cloud.z && wx.cb <= 0.0 ? 3.0 : 1.0);
                if (cells && h > base + G.cloud.z)
                    clear = max(clear, floor(min(sclear, h - base - G.cloud.z + dt0) / dt0) - 1.0);
                ufree = cells && h < base;
                continue;
            }
            clear = 0.0;
            // The secondary lookups of an in-cloud sample (the surface search on entering
            // cloud, the light march towards the sun, the sky probes) share one call of the
            // shape: every call site is a copy of the whole field in the compiled shader.
            bool farl = ts > 30000.0;
            float ls = farl ? 90.0 : 36.0;
            float grow = farl ? 2.5 : 1.85;
            float ctop = column_top(wx);
            int nh = pempty && dt > 40.0 ? (dt > 600.0 ? 5 : 3) : 0;
            int nl = farl ? 4 : (wx.sp.w >= 1.0 && h < base ? 3 : (ctop > 2500.0 ? 7 : 6));
            if (qs > 1.5) nl = min(nl, 3);
            int np = wx.cb > 0.0 ? 2 : 1;
            float jl = wx.cb > 0.0 ? j2 : 0.5 + 0.4 * (j - 0.5);
            float hup = wx.cb > 0.0 ? 150.0 + 1150.0 * fract(j2 + 0.5) : 450.0;
            vec3 pl = p, upn = normalize(p);
            float hl = h, dl = dt;
            float lo = pts, hi = ts;
            float od = 0.0, lt = 0.0, od_up = 0.0, od2 = 0.0;
            for (int k = 0; k < nh + nl + np; ++k) {
                if (k == nh && nh > 0) {
                    // Only the stretch from the cloud's surface on is cloud.
                    pl = oc + rd * min(hi + 40.0, ts);
                    hl = height_pp(pl);
                    dl = clamp(t - hi, 0.5 * (t - ts), dt);
                    upn = normalize(pl);
                }
                int kl = k - nh;
                float mid = 0.5 * (lo + hi);
                vec3 q = k < nh ? oc + rd * mid
                         : kl < nl ? pl + sun * (lt + ls * jl)
                         : kl == nl ? pl + upn * hup
                                    : pl + upn * 2500.0 * (0.6 + 0.8 * j2);
                bool det = k < nh || (kl < nl && !farl && kl < 2);
                float dd = cloud_shape_f(q, height_pp(q), wx, det, k < nh ? fine : 0.0);
                if (k < nh) {
                    if (dd > 0.002) hi = mid; else lo = mid;
                } else if (kl < nl) {
                    od += dd * ls;
                    lt += ls;
                    ls *= grow;
                } else if (kl == nl) {
                    od_up = dd * 900.0 * SIGMA;
                } else {
                    od2 = dd * 3000.0 * SIGMA;
                }
            }
            pempty = false;
            pts = ts;
            od *= SIGMA;
            float w0 = floor(anvp);
            float anv = (anvp - w0) / 0.99;
            bool meso = w0 >= 256.0 && w0 < 512.0;
            float sdq = meso ? w0 - 256.0 : w0;
            float nsw = wx.ns;
            float ntop = G.nimbo[2].w;
            if (nsw > 0.0 && sdq < 255.0) {
                float sdp = -16.0 * sdq;
                ntop += deck_swell(sdp, wx);
                nsw *= 1.0 - max(smoothstep(-600.0, 0.0, sdp), smoothstep(ntop - 150.0, ntop + 150.0, hl));
            }
            float hn = clamp((hl - base - (1.0 - nsw) * G.nimbo[3].y) / max(ctop, 1.0), 0.0, 1.0);
            // The storm's tower and anvil overhead, from the shadow map.
            float vw = 0.0, lift = 0.0;
            if (cells && wx.cb > 0.0) {
                if (hl < base) {
                    vw = 1.0;
                } else {
                    vw = 1.0 - smoothstep(0.15, 0.4, wx.cb);
                    lift = max(base + G.cloud.z - hl, 0.0) / max(dot(upn, sun), 0.1);
                }
                if (meso) vw = 0.8;
            }
            // A squall line: how far back from its shelf's nose the sample is.
            bool squall = cells && wx.sp.w >= 1.0;
            float Rq = wx.sc.w * 1000.0, sseed = fract(wx.sp.w);
            vec2 sf = squall ? storm_frame(pl, wx.sc) : vec2(0.0);
            float uq = squall ? shelf_back(sf.x, sf.y, sseed, Rq) : 0.0;
            if (squall) {
                float vl = smoothstep(0.7 * Rq, 0.3 * Rq, uq) * (1.0 - smoothstep(base + 800.0, base + 1300.0, hl));
                if (vl > vw) {
                    vw = vl;
                    lift = 2000.0;
                }
            }
            float vsh = vw > 0.0 ? mix(1.0, cloud_sun(pl + sun * lift, meso).vis, vw) : 1.0;
            float occ;
            if (squall && hl < base) {
                // The shelf's upper face looks at the bright sky low ahead: risers brighter than
                // lips, bulging lobes brighter than cusps, the blunt front palest.
                float lobe = shelf_lobe(sf.y, sseed);
                float ub = uq + shelf_bulge(sf.y, sseed, Rq);
                float xc = clamp(ub / (0.16 * Rq), 0.0, 1.0);
                float fr = fract(min(3.0 * xc, 2.999));
                float Ds = 920.0 * shelf_depth(sf.y, sseed);
                float z = hl - base;
                float dz = shelf_top(ub, Rq, Ds) - z;
                float front = smoothstep(-300.0, -60.0, ub) * (1.0 - smoothstep(120.0, 380.0, ub)) *
                              smoothstep(-Ds + 20.0, -Ds + 140.0, z) * (1.0 - smoothstep(-0.67 * Ds, -0.67 * Ds + 120.0, z));
                float face = max(smoothstep(-90.0, 0.0, dz) * (1.0 - smoothstep(60.0, 320.0, dz)), front) *
                             (1.0 - smoothstep(-286.0, -104.0, z));
                float lip = smoothstep(0.45, 0.9, fr);
                float fo = 2.9 * mix(0.45, 1.2, lip) * mix(0.75, 1.15, lobe) * mix(1.3, 0.75, sqrt(xc)) *
                           mix(1.35, 1.0, smoothstep(0.0, 0.08, xc));
                float uo = 0.24 * mix(0.6, 1.5, smoothstep(-234.0, -442.0, z));
                occ = mix(mix(1.0, uo, smoothstep(-0.3, 0.1, dot(rd, upn))) * mix(0.45, 1.0, vsh), fo, face);
            } else {
                // Sky occlusion from the probe straight up (and the long one inside a cell).
                occ = mix(1.0 / (1.0 + 0.15 * od_up), 1.0, 0.12);
                if (wx.cb > 0.0) occ *= mix(1.0 / (1.0 + 0.06 * od2), 1.0, 0.3);
                occ = mix(occ, 0.35, 0.75 * (1.0 - vsh)) * mix(0.45, 1.0, vsh);
            }
            if (nsw > 0.0) {
                float tau = SIGMA * 0.55 * max(ntop - hl, 0.0) * nsw;
                od = max(od, tau / max(dot(upn, sun), 0.3));
                occ = min(occ, 0.1 + 0.9 / (1.0 + 0.1 * tau));
            }
            float ms = cloud_scatter(phases, glow, od, od * (1.0 + 4.0 * wx.cb));
            float dprob = 0.08 + pow(d, remap(clamp(hn, 0.3, 0.85), 0.3, 0.85, 0.5, 2.0));
            float vprob = pow(clamp(remap(hn, 0.05, 0.2, 0.25, 1.0), 0.25, 1.0), 0.8);
            float powder = mix(1.0, clamp(1.25 * dprob * vprob, 0.0, 1.0), 0.55 * (1.0 - smoothstep(0.0, 0.6, cs)));
            vec3 sunc = sun_trans(hl, dot(upn, sun)) * G.sun_dir.w * vsh;
            occ = mix(occ, max(occ, 0.6), anv);
            vec3 cg = city_amb(pl);
            float hk = mix(1.0, 0.25, hn * (1.0 - 0.7 * anv));
            vec3 amb = (sky_amb * mix(0.25, 0.95, hn) * occ + gnd_amb * hk * (1.0 - 0.7 * wx.cb) + cg * (hk + 0.5 * (1.0 - hn))) *
                       mix(0.5, 1.0, powder);
            vec3 S = ((sunc + moon_light(upn, hl)) * ms * MS_GAIN * powder + amb) * d * SIGMA;
            if (nsw > 0.0) {
                float scud = 1.0 - smoothstep(0.0, 1.3 * G.nimbo[3].z, hl - G.nimbo[1].w + G.nimbo[3].z);
                S = max(S, nimbo_down(nimbo_top(upn), hl) * mix(0.75, 1.2, wx.cell) * mix(0.55, 1.0, powder) *
                               mix(1.0, 0.5, scud) * nsw * d * SIGMA);
            }
            if (has_flashes()) S += flash_cloud(pl + G.planet.xyz) * 0.1 * d * SIGMA;
            float e = SIGMA * d;
            float st = exp(-e * dl);
            L += T * S * (1.0 - st) / e;
            float wgt = T * (1.0 - st);
            sunw += wgt * sunc;
            litw += wgt * exp(-od);
            cw += wgt;
            tw += ts * wgt;
            ws += wgt;
            T *= st;
            if (T < 0.004) {
                T = 0.0;
                break;
            }
        }
        if (cw > 0.0 && cs > 0.5 && T > 0.0) {
            float tau = -log(max(T, 1e-4));
            float lit = litw / cw;
            L += (sunw / cw) * RIM * hg(cs, 0.94) * tau * exp(-tau) * (1.0 - lit);
        }
    }
    if (alto_on && T > 0.004) {
        L += T * la.rgb;
        float wa = T * (1.0 - la.a);
        tw += tm * wa;
        ws += wa;
        T *= la.a;
    }
    if (!rain_in && T > 0.004) {
        L += T * rain.L;
        float wr = T * (1.0 - rain.T);
        tw += rain.t * wr;
        ws += wr;
        T *= rain.T;
    }
    if (ws > 0.0) {
        float tc = tw / ws;
        o_dist.x = tc / 1000.0;
        vec2 top = ray_sphere(oc, rd, G.planet.w + ATM_H);
        float t0 = alt > ATM_H ? max(top.x, 0.0) : 0.0;
        if (tc > t0) {
            Scatter a = atm_march(oc, rd, t0, tc, 6, j);
            L = L * a.T + a.L * (1.0 - T);
        }
    }
    // The cirrus sheet high above the layer.
    if (T > 0.01) {
        vec2 ci = ray_sphere(oc, rd, G.planet.w + CIRRUS_H);
        vec2 gp = ray_sphere(oc, rd, G.planet.w);
        float tci = alt < CIRRUS_H ? ci.y : (gp.x < 0.0 ? ci.x : -1.0);
        if (tci > 0.0 && tci < tscene && tci < 400000.0) {
            vec3 pc = oc + rd * tci;
            vec3 upc = normalize(pc);
            float slant = 1.0 / max(abs(dot(rd, upc)), 0.08);
            float tau = cirrus(pc) * slant * 0.35;
            if (tau > 0.001) {
                float phase = mix(hg(cs, 0.75), hg(cs, -0.1), 0.35) + 0.04;
                float ac = 1.0 - exp(-tau);
                float muc = dot(upc, sun);
                vec3 Lc = ((sun_trans(CIRRUS_H, muc) * G.sun_dir.w + moon_light(upc, CIRRUS_H)) * phase + 0.5 * sky_up + 0.3 * gnd_amb) * ac * 0.95;
                Scatter a = atm_march(oc, rd, 0.0, tci, 4, j);
                Lc = Lc * a.T + a.L * ac;
                L += T * Lc;
                T *= 1.0 - ac;
                if (ws <= 0.0) o_dist.x = tci / 1000.0;
            }
        }
    }
    o_cloud = vec4(L, T);
}
#endif

// --- Temporal accumulation (half resolution) ---

vec4 fs_temporal(vec2 uv) {
    ivec2 size = textureSize(t_cur, 0);
    ivec2 px = clamp(px_of(uv, vec2(size)), ivec2(0), size - 1);
    vec4 cur = texelFetch(t_cur, px, 0);
    vec2 cd = texelFetch(t_cdist, px, 0).xy;
    float cap = cd.x > 0.0 && cur.a < 0.15 ? 3.0 * cd.x : 1e9;
    vec4 s1 = cur, s2 = cur * cur, mn = cur, mx = cur;
    float cnt = 1.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            if (x == 0 && y == 0) continue;
            ivec2 c = clamp(px + ivec2(x, y), ivec2(0), size - 1);
            if (depth_match(min(texelFetch(t_cdist, c, 0).y, cap), min(cd.y, cap)) < 0.5) continue;
            vec4 s = texelFetch(t_cur, c, 0);
            s1 += s;
            s2 += s * s;
            cnt += 1.0;
            mn = min(mn, s);
            mx = max(mx, s);
        }
    vec4 mean = s1 / cnt;
    vec4 sd = sqrt(max(s2 / cnt - mean * mean, vec4(0.0)));
    vec4 lo = max(mn, mean - 1.6 * sd), hi = min(mx, mean + 1.6 * sd);
    if (G.cam_delta.w < 0.5) return cur;
    float dist = cd.x > 0.0 ? cd.x * 1000.0 : 60000.0;
    vec3 P = normalize(view_ray((vec2(px) + 0.5) / vec2(size))) * dist;
    vec4 clip = G.prev_vp * vec4(P + G.cam_delta.xyz, 1.0);
    if (clip.w <= 0.0) return cur;
    vec2 puv = clip.xy / clip.w * vec2(0.5, -0.5) + 0.5;
    if (any(lessThan(puv, vec2(0.0))) || any(greaterThan(puv, vec2(1.0)))) return cur;
    vec4 hist = clamp(textureLod(t_hist, puv, 0.0), lo, hi);
    return mix(hist, cur, 0.1);
}

// --- Apply onto the lit scene (full resolution) ---

vec4 cloud_at(vec2 pos, float d) {
    ivec2 size = textureSize(t_cloud, 0);
    vec2 f = pos * 0.5 - 0.5;
    vec2 b = floor(f), fr = f - b;
    vec4 acc = vec4(0.0), best = vec4(0.0, 0.0, 0.0, 1.0);
    float wsum = 0.0, bm = -1.0;
    for (int y = 0; y <= 1; ++y)
        for (int x = 0; x <= 1; ++x) {
            ivec2 c = clamp(ivec2(b) + ivec2(x, y), ivec2(0), size - 1);
            vec4 s = texelFetch(t_cloud, c, 0);
            float m = depth_match(texelFetch(t_cdist, c, 0).y, d);
            float bw = (x == 0 ? 1.0 - fr.x : fr.x) * (y == 0 ? 1.0 - fr.y : fr.y);
            if (m > bm) {
                bm = m;
                best = s;
            }
            acc += s * bw * m;
            wsum += bw * m;
        }
    return (acc + 0.01 * best) / (wsum + 0.01);
}

// The apply's pixels are sorted first (the sort's depth is what its two draws test): those that
// the scene's geometry covers only in part, whose sky behind it is marched again, and the rest,
// which are drawn by a program without that march.
const float APPLY_EDGE = 0.25, APPLY_PLAIN = 0.5;

float fs_apply_class() {
    ivec2 size = textureSize(t_depth, 0);
    ivec2 px = clamp(px_of(v_uv, vec2(size)), ivec2(0), size - 1);
    float z = texelFetch(t_depth, px, 0).r;
    float cov = texelFetch(t_color, px, 0).a;
    return z == 0.0 || cov < 0.004 || cov > 0.996 ? APPLY_PLAIN : APPLY_EDGE;
}

vec4 fs_apply_plain(vec2 uv) {
    ivec2 size = textureSize(t_depth, 0);
    ivec2 px = clamp(px_of(uv, vec2(size)), ivec2(0), size - 1);
    float z = texelFetch(t_depth, px, 0).r;
    float cov = texelFetch(t_color, px, 0).a;
    float d = z == 0.0 || cov < 0.004 ? SKY_KM : min(length(view_ray(uv)) / z / 1000.0, SKY_KM);
    return cloud_at(vec2(px) + 0.5, d);
}

vec4 fs_apply(vec2 uv) {
    ivec2 size = textureSize(t_depth, 0);
    ivec2 px = clamp(px_of(uv, vec2(size)), ivec2(0), size - 1);
    vec2 pos = vec2(px) + 0.5;
    float z = texelFetch(t_depth, px, 0).r;
    float cov = texelFetch(t_color, px, 0).a;
    if (z == 0.0 || cov < 0.004) return cloud_at(pos, SKY_KM);
    vec3 vr = view_ray(uv);
    vec4 cg = cloud_at(pos, min(length(vr) / z / 1000.0, SKY_KM));
    if (cov > 0.996) return cg;
    vec4 cs = cloud_at(pos, SKY_KM);
    vec3 S = clamp(sky_color(normalize(vr), ign(pos)), 0.0, 3000.0);
    return vec4(cov * cg.rgb + (1.0 - cov) * (cs.rgb + S * (cs.a - cg.a)), cg.a);
}

// --- Cloud shadow map rays ---

// The optical depth of cloud met along the sun from one texel on the cloud base, in three
// height bands, and how closed the deck is there.
vec3 cs_band(float h) {
    float f = sqrt(clamp((h - G.cs[9].x) / (G.cs[9].y - G.cs[9].x), 0.0, 1.0)) * 3.0;
    return f < 1.0 ? vec3(1, 0, 0) : f < 2.0 ? vec3(0, 1, 0) : vec3(0, 0, 1);
}

vec4 cshadow_ray(vec2 px, float ext, float res) {
    float base = G.cs[9].x;
    float R = G.planet.w + base;
    vec2 loc = (px / res * 2.0 - 1.0) * ext + G.cs[9].zw;
    vec3 qn = normalize(G.cs[6].xyz + (G.cs[7].xyz * loc.x + G.cs[8].xyz * loc.y) / R);
    vec3 dq = G.cs[11].xyz - G.weather.xyz;
    vec3 q = qn * R + dq;
    vec3 sun = G.cs[10].xyz;
    bool day = dot(qn, sun) > 0.0;
    uint smask = day && G.storm.w > 0.0 ? storm_mask(q, sun, 120000.0) : 0u;
    float lid = smask != 0u ? clamp(g_storm_top, base + G.cloud.z, G.cloud.w) : base + G.cloud.z;
    float tl = min(ray_sphere(q, sun, G.planet.w + lid).y, 120000.0);
    int n = day ? int(clamp(tl / 300.0, 32.0, 56.0)) : 0;
    float dt = tl / float(max(n, 1));
    float jit = ign(px);
    Weather wx = no_weather();
    vec3 b = vec3(0.0);
    float closed = 0.0;
    // Step -1 asks how closed the deck is here (no cells); the ray's steps take the column
    // weather every other step. One call site of the weather serves both.
    for (int i = -1; i < n; ++i) {
        if (i < 0 || (i & 1) == 0) wx = cloud_weather_m(i < 0 ? q : q + sun * dt * float(i + 1), i < 0 ? 0u : smask);
        if (i < 0) {
            closed = smoothstep(0.45, 0.95, wx.cov);
            continue;
        }
        vec3 p = q + sun * dt * (float(i) + jit);
        float h = height_pp(p);
        float d = cloud_shape(p, h, wx, false);
        if (d > 0.0) b += cs_band(h) * d * dt;
    }
    // The mid-level layer where the sun's ray crosses it (it drifts half as fast again).
    if (day && G.alto.x > 0.0) {
        vec3 pa = q + sun * ray_sphere(q, sun, G.planet.w + G.alto.y).y + 0.5 * dq;
        float aa = alto_amount(pa);
        if (aa > 0.0) {
            vec4 lens = alto_lens(pa, aa, 0.0);
            b += cs_band(G.alto.y) * lens.z * (lens.y - lens.x) / max(dot(normalize(pa), sun), 0.08);
            closed = max(closed, lens.w * smoothstep(0.0, 300.0, lens.y - lens.x) * 0.85);
        }
    }
    b *= SIGMA;
    return vec4(b.x, b.x + b.y, b.x + b.y + b.z, closed);
}

// The map being drawn is not bound for reading: its side comes with its parameters.
vec4 fs_cshadow_in(vec2 uv) { return cshadow_ray(vec2(px_of(uv, vec2(G.cs[11].w))) + 0.5, G.cs[6].w, G.cs[11].w); }
vec4 fs_cshadow_out(vec2 uv) { return cshadow_ray(vec2(px_of(uv, vec2(G.cs[11].w))) + 0.5, G.cs[7].w, G.cs[11].w); }
