//@insert
// Deferred resolve: the sky behind empty pixels, ambient occlusion on the sky and bounce
// share, reflections in glass and the haze between the camera and every surface.

layout(binding = 20) uniform sampler2D t_color;
layout(binding = 21) uniform sampler2D t_aux;
layout(binding = 22) uniform sampler2D t_depth;
layout(binding = 23) uniform sampler2D t_ao;
layout(binding = 24) uniform sampler2D t_amb;
layout(binding = 25) uniform sampler2DMS t_color_ms;
layout(binding = 26) uniform sampler2DMS t_aux_ms;
layout(binding = 27) uniform sampler2DMS t_depth_ms;
layout(binding = 28) uniform sampler2DMS t_amb_ms;

const float SUN_SLOPE2 = 2.5e-6;

// A software rasteriser runs every branch of a program for every pixel of a block, taken or
// not. So a first draw sorts the pixels into classes, kept as a depth that the composite draws
// test for equality: near surfaces alone, the sky alone, whole far surfaces that take the haze
// alone, the other pixels that take the sky, the haze or a reflection in glass, and pixels that
// take the water. Each draw is this program with the parts its class never takes left out
// (VZ_COMPOSITE_CLASS 0, 1 or 2, and within 1 VZ_COMPOSITE_PART 1 for the haze alone or 2 for
// the sky alone), and a pixel is shaded by the parts its samples take, as one program with all
// of them would shade it.
#ifndef VZ_COMPOSITE_CLASS
#define VZ_COMPOSITE_CLASS 2
#endif
#ifndef VZ_COMPOSITE_PART
#define VZ_COMPOSITE_PART 0
#endif
const float CLASS_NEAR = 0.25, CLASS_HAZE = 0.375, CLASS_SKY = 0.4375, CLASS_FAR = 0.5, CLASS_WATER = 0.75;

vec2 px_uv(ivec2 px) { return (vec2(px) + 0.5) * G.screen.zw; }

vec4 ssr(vec3 P, vec3 R, float jit) {
    float stp = max(0.012 * length(P), 0.4);
    float t = stp * (0.5 + jit);
    float tprev = 0.0;
    ivec2 size = textureSize(t_depth, 0);
    for (int i = 0; i < 30; ++i) {
        vec4 c = G.view_proj * vec4(P + R * t, 1.0);
        if (c.w <= 0.0) break;
        vec3 n = c.xyz / c.w;
        vec2 uv = n.xy * vec2(0.5, -0.5) + 0.5;
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) break;
        ivec2 q = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
        float zs = texelFetch(t_depth, q, 0).r;
        if (zs > n.z && zs > 0.0) {
            float ds = G.misc.x / zs, dr = G.misc.x / max(n.z, 1e-9);
            if (dr - ds <= max(2.5 * stp, 8.0)) {
                float a = tprev, b = t;
                for (int k = 0; k < 5; ++k) {
                    float m = 0.5 * (a + b);
                    vec4 cm = G.view_proj * vec4(P + R * m, 1.0);
                    vec3 nm = cm.xyz / cm.w;
                    vec2 um = nm.xy * vec2(0.5, -0.5) + 0.5;
                    float zm = texelFetch(t_depth, clamp(ivec2(um * vec2(size)), ivec2(0), size - 1), 0).r;
                    if (zm > nm.z) b = m; else a = m;
                }
                vec4 cb = G.view_proj * vec4(P + R * b, 1.0);
                vec2 ub = (cb.xy / cb.w) * vec2(0.5, -0.5) + 0.5;
                ivec2 hp = clamp(ivec2(ub * vec2(size)), ivec2(0), size - 1);
                vec4 col = texelFetch(t_color, hp, 0);
                vec4 aux = texelFetch(t_aux, hp, 0);
                float zh = texelFetch(t_depth, hp, 0).r;
                if (aux.w > 0.004 || col.a < 0.99 || zh == 0.0) return vec4(0.0);
                float e = min(min(ub.x, 1.0 - ub.x), min(ub.y, 1.0 - ub.y));
                return vec4(col.rgb, smoothstep(0.0, 0.08, e));
            }
            break;
        }
        tprev = t;
        stp *= 1.22;
        t += stp;
    }
    return vec4(0.0);
}


// smoothstep that also runs downhill (edge0 > edge1), which GLSL's leaves undefined.
float sstep(float a, float b, float x) {
    float t = clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The tint of open water where no imagery tells it.
const vec3 SEA_TINT = vec3(0.02, 0.05, 0.07);

// The wave texture at the mip level of a pixel footprint (m) for a tile of `size` metres.
vec4 wtex(vec2 uv, float size, float fp) { return textureLod(t_wave, uv, log2(max(fp * 256.0 / size, 1.0))); }

// The lace of foam: a drifting noise threshold, faded to its mean 0.55 for footprints of
// 0.12..0.7 m; `shift` moves one patch's lace off another's.
float foam_lace(vec2 wc, float t, float fp, float shift) {
    return mix(smoothstep(0.3, 0.7, wtex(wc / 2.3 + vec2(0.011, 0.007) * t + shift, 2.3, fp).a), 0.55, smoothstep(0.12, 0.7, fp));
}

float smith_lambda(float z, float s2) {
    z = clamp(z, 0.001, 0.9999);
    float a = z / sqrt((1.0 - z * z) * 2.0 * max(s2, 1e-7));
    if (a >= 1.6) return 0.0;
    return (1.0 - 1.259 * a + 0.396 * a * a) / (3.535 * a + 2.181 * a * a);
}

// The variance of the slope covariance cv along the horizontal direction d (east, north).
float az_var(vec3 cv, vec2 d) {
    float l = length(d);
    vec2 h = l > 1e-6 ? d / l : vec2(1.0, 0.0);
    return cv.x * h.x * h.x + cv.y * h.y * h.y + 2.0 * cv.z * h.x * h.y;
}

vec3 g_e, g_n;  // the horizontal east and north at the water sample

vec2 horiz(vec3 v) { return vec2(dot(v, g_e), dot(v, g_n)); }

// Reflected sunlight or moonlight over the facets' anisotropic Gaussian slope distribution.
float sea_glint(vec3 L, vec3 V, vec3 N, vec3 Tx, vec3 Ty, vec3 cv) {
    vec3 H = normalize(L - V);
    float zh = dot(H, N);
    if (zh < 0.01) return 0.0;
    float zx = dot(H, Tx) / zh, zy = dot(H, Ty) / zh;
    float det = max(cv.x * cv.y - cv.z * cv.z, 1e-12);
    float q = (cv.y * zx * zx - 2.0 * cv.z * zx * zy + cv.x * zy * zy) / det;
    float p = exp(-0.5 * q) / (2.0 * PI * sqrt(det));
    float fr = 0.02 + 0.98 * pow(1.0 - max(dot(-V, H), 0.0), 5.0);
    float zl = max(dot(L, N), 0.01), zv = max(dot(-V, N), 0.01);
    float g = 1.0 + smith_lambda(zl, az_var(cv, horiz(L))) + smith_lambda(zv, az_var(cv, horiz(-V)));
    return fr * p / (4.0 * zv * zh * zh * zh * zh * g);
}

vec3 lift(vec3 R, vec3 up) {
    float h = dot(R, up);
    return h < 0.03 ? normalize(R + up * (0.03 - h)) : R;
}

// The shore field at a camera-relative point: distance to land as it is and smoothed over
// some 15 m plus a third of the way out (refraction turns crests to the shore's general line,
// not its every step), the seaward direction, how far to trust it and the breakers' height.
struct ShoreAt {
    float d0, d;
    vec2 dir;
    float w, hb;
};
ShoreAt shore_at(vec3 P) {
    ShoreAt s = ShoreAt(G.shore.z, G.shore.z, vec2(0.0), 0.0, 0.0);
    if (G.shore.x < 0.5) return s;
    vec2 uv = (G.shore_vp * vec4(P, 1.0)).xy * vec2(0.5, -0.5) + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return s;
    float edge = min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y)) * G.shore.w;
    vec4 f0 = textureLod(t_shore, uv, 0.0);
    float lod = clamp(log2((0.35 * f0.x + 15.0) / G.shore.y), 0.0, 6.0);
    vec4 f = textureLod(t_shore, uv, lod);
    s.d0 = f0.x;
    s.d = f.x;
    s.dir = length(f.yz) > 1e-3 ? normalize(f.yz) : vec2(0.0);
    // Near the edge the nearest land may lie outside: a distance shorter than the way to the
    // edge is exact.
    s.w = 1.0 - smoothstep(0.75 * edge, edge, f0.x);
    s.hb = max(f.w, 0.0);
    return s;
}

// What the breakers add to a water sample: foam, the swell's own slope and height above the
// mean, and the slope variance of the swell too fine to resolve.
struct Surf {
    float foam;
    vec2 slope;
    float h;
    vec3 sv;
};

float surf_hash(int i) {
    return float(pcg(uint(i))) / 4294967295.0;
}

// exp(-a x) behind a front, spread over the footprint b (in cycles) without changing its integral.
float surf_exp(float x, float a, float b) {
    float ae = a / (1.0 + a * b);
    return ae / a * (x >= 0.0 ? exp(-ae * x) : exp(x / (0.006 + b)));
}

// Shore-parallel swell over a beach of slope s, slowing as shallow-water waves, breaking where
// the water is shallower than the wave height / 0.78, running in as a white bore with fading
// foam behind it, and a swash fringe at the water's edge.
Surf breakers(vec2 wc, ShoreAt sh, float wclass, float fp, float t) {
    Surf o = Surf(0.0, vec2(0.0), 0.0, vec3(0.0));
    float dmax = G.shore.z;
    if (sh.w <= 0.0 || (sh.d0 > dmax - 2.0 && sh.d > dmax - 2.0)) return o;
    float wind = G.ocean[1].x;
    float H0, T, s, ff, wmax;
    if (wclass > 2.5) {
        H0 = min(0.03 + 0.005 * wind, sh.hb + 0.01);
        T = 1.3 + 0.08 * wind;
        s = 0.08;
        ff = 0.3;
        wmax = 0.3;
    } else if (wclass > 1.5) {
        H0 = min(0.05 + 0.014 * wind, sh.hb + 0.01);
        T = 1.6 + 0.13 * wind;
        s = 0.06;
        ff = 0.55;
        wmax = 0.6;
    } else {
        H0 = sh.hb;
        T = min(2.0 + 6.5 * sqrt(H0), 14.0);
        s = mix(0.06, 0.02, smoothstep(0.15, 0.7, H0));
        ff = 1.0;
        wmax = 0.4 + 4.5 * H0;
    }
    H0 *= 0.85 + 0.15 * -dot(G.ocean[0].zw, sh.dir);
    if (H0 < 0.015) return o;
    ff *= smoothstep(0.04, 0.5, H0);
    // Beaches vary.
    s *= mix(0.55, 1.7, smoothstep(0.25, 0.75, texture(t_noise, vec3(wc / 2600.0, 0.21)).r));
    float psi = (texture(t_noise, vec3(wc / 1100.0, 0.47)).r - 0.5) * 5.0;

    float d = sh.d;
    float h = s * d + 0.08;
    float w = 2.0 * PI / T;
    float kl = w / sqrt(9.81 * h);
    float wl = 2.0 * PI / kl;
    float phase = 2.0 * w * (sqrt(h) - sqrt(0.08)) / (s * sqrt(9.81));
    float cycle = (phase + psi) / (2.0 * PI) + t / T;
    float m = floor(cycle), u = cycle - m;
    float b = fp / wl;
    float far = smoothstep(0.18, 0.55, b);

    // The crests either side.
    float Hc[2], brk[2];
    for (int k = 0; k < 2; ++k) {
        float z = surf_hash(int(m) + k);
        float sec = texture(t_noise, vec3(wc / 900.0, z)).r;
        float H = H0 * (0.65 + 0.6 * z) * mix(0.5, 1.2, smoothstep(0.3, 0.7, sec));
        float db = max(H / 0.78 - 0.08, 0.0) / s;
        float e = (d - 0.85 * db) / (0.25 * db + 1.0);
        Hc[k] = H;
        brk[k] = sstep(1.08 * db + 0.5, 0.85 * db, d) * (0.8 + 0.5 * exp(-e * e));
    }
    float foam = brk[0] * (0.5 * surf_exp(u, 16.0, b) + 0.5 * surf_exp(u, 3.0, b)) +
                 brk[1] * (0.5 * surf_exp(u - 1.0, 16.0, b) + 0.5 * surf_exp(u - 1.0, 3.0, b));
    float dbm = max(0.9 * H0 / 0.78 - 0.08, 0.0) / s;
    foam = mix(foam, sstep(1.15 * dbm + 0.5, 0.7 * dbm, d) * 0.22, far);
    foam += 0.18 * sstep(1.2 * dbm + 0.5, 0.3 * dbm, d);

    // The swash at the water's edge.
    float sc = psi / (2.0 * PI) + t / T;
    float us = fract(sc);
    float ws = wmax * (0.25 + 0.75 * (1.0 - us) * (1.0 - us)) * (0.7 + 0.6 * surf_hash(int(floor(sc))));
    float fringe = sstep(ws + 0.4 + fp, 0.4 * ws, sh.d0);
    foam = max(foam, mix(fringe, sstep(wmax + fp, 0.0, sh.d0) * 0.5, smoothstep(0.3, 1.0, fp / wmax)));
    o.foam = clamp(foam, 0.0, 1.0) * ff * sh.w;

    // The swell's shape: a long back and a short steep face (trough 70 % of the way).
    float Hl = mix(Hc[0], Hc[1], smoothstep(0.55, 0.85, u));
    Hl *= 1.0 - smoothstep(min(4.0 * dbm + 40.0, 300.0), min(8.0 * dbm + 90.0, 0.9 * dmax), d);
    Hl = min(Hl, 0.78 * h);
    float wu = u < 0.7 ? 0.5 * u / 0.7 : 0.5 + 0.5 * (u - 0.7) / 0.3;
    float dw = u < 0.7 ? 0.5 / 0.7 : 0.5 / 0.3;
    float amp = 0.5 * Hl * kl;
    float fine = 1.0 - smoothstep(0.12, 0.4, b);
    o.slope = sh.dir * (-amp * sin(2.0 * PI * wu) * dw * fine);
    o.h = 0.5 * Hl * cos(2.0 * PI * wu) * fine;
    o.sv = vec3(sh.dir.x * sh.dir.x, sh.dir.y * sh.dir.y, sh.dir.x * sh.dir.y) * 0.6 * amp * amp * (1.0 - fine);
    return o;
}

// One water sample: waves, glitter, reflections of sky and scenery, the water body and its
// bed, light through the crests and whitecaps.
vec3 water(vec3 P, vec3 V, float dist, vec3 tint, vec4 aux, float jit) {
    float wd = max(aux.x, 0.0), wclass = clamp(aux.y, 0.0, 3.0), openness = clamp(aux.z, 0.0, 1.0);
    vec3 upn = normalize(P - G.planet.xyz);
    Light l = light_at(P);
    // The photorealistic tiles' own water lies a metre or two above ours: their shadows are
    // looked up where that surface is.
    bool photo_zone = G.photo.z > 0.5 && photo_fade(P) < 0.5;
    l.sun *= shadow_at(photo_zone ? P + upn * 4.0 : P, upn);
    vec3 e = normalize(G.east.xyz - upn * dot(G.east.xyz, upn));
    vec3 n = cross(upn, e);
    g_e = e;
    g_n = n;
    vec2 wc = wave_coord(P);
    float t = G.time.x;
    float cosv = max(-dot(V, upn), 0.03);
    float fp = dist * G.misc.w / cosv;

    vec3 st = sea_state(wclass, upn.z, openness);
    float wind = G.ocean[1].x;
    vec2 wdir = G.ocean[0].zw;
    // Gusts: two noise layers in wind-aligned coordinates, faded to their mean before their
    // cells shrink under a pixel (the noise volume has no mips).
    vec2 aw = vec2(dot(wc, wdir), dot(wc, vec2(-wdir.y, wdir.x)));
    float g1 = mix(texture(t_noise, vec3(aw.x / 520.0 - 0.012 * t, aw.y / 170.0, 0.3)).r, 0.5, smoothstep(10.0, 45.0, fp));
    float g2 = mix(texture(t_noise, vec3(aw.x / 95.0 - 0.035 * t, aw.y / 38.0, 0.7)).r, 0.5, smoothstep(2.5, 10.0, fp));
    float calm = 1.0 - smoothstep(1.5, 7.0, wind);
    float ruffle = smoothstep(0.28, 0.72, 0.65 * g1 + 0.45 * g2 - 0.02 + 0.2 * (1.0 - st.z) - 0.3 * calm);
    st.z *= mix(0.3, 1.2, ruffle);
    st.y *= mix(0.8, 1.1, ruffle);

    Surf surf = breakers(wc, shore_at(P), wclass, fp, t);

    // The surface point the sideways shift carried here.
    float lod[3];
    for (int c = 0; c < 3; ++c) lod[c] = log2(max(fp * 256.0 / ocean_size(c), 1.0));
    vec2 xo = ocean_coord(P);
    vec2 x0 = xo;
    float hgt = 0.0;
    for (int it = 0; it < 2; ++it) {
        vec3 sh = vec3(0.0);
        for (int c = 0; c < 2; ++c)
            if (lod[c] < 8.0 && st[c] > 0.0) sh += textureLod(t_ocean, vec3(x0 / ocean_size(c), float(c)), lod[c]).xyz * st[c];
        x0 = xo - sh.xy;
        hgt = sh.z;
    }

    // Slopes and the roughness of what the cascades do not resolve.
    vec3 cv = G.ocean[2].xyz * st.z * st.z;
    vec2 sl = vec2(0.0);
    vec3 jd = vec3(0.0), jd01 = vec3(0.0);
    for (int c = 0; c < 3; ++c) {
        float wt = st[c];
        if (!(wt > 0.0)) continue;
        if (lod[c] < 8.0) {
            vec2 u = x0 / ocean_size(c);
            vec4 a = textureLod(t_ocean, vec3(u, float(c)), lod[c]);
            vec4 b = textureLod(t_ocean, vec3(u, float(c + 3)), lod[c]);
            sl += b.xy * wt;
            vec3 j = vec3(b.z, b.w, a.w) * wt;
            jd += j;
            if (c < 2) jd01 += j;
        }
        cv += ocean_lost(c, lod[c]) * wt * wt;
    }
    cv += surf.sv + vec3(SUN_SLOPE2, SUN_SLOPE2, 0.0);

    float jxx = 1.0 + jd.x, jyy = 1.0 + jd.y;
    float J = jxx * jyy - jd.z * jd.z;
    vec2 sw = vec2(sl.x * jyy - sl.y * jd.z, sl.y * jxx - sl.x * jd.z) / max(J, 0.25);
    vec2 slope = sw + surf.slope;
    float sll = length(slope);
    if (sll > 1.5) slope *= 1.5 / sll;
    vec3 N = normalize(upn - e * slope.x - n * slope.y);
    // The scenery's reflection goes without the swell's slope.
    float swl = length(sw);
    if (swl > 1.5) sw *= 1.5 / swl;
    vec3 Nw = normalize(upn - e * sw.x - n * sw.y);
    vec3 Tx = normalize(e - N * dot(e, N));
    vec3 Ty = cross(N, Tx);
    float J01 = (1.0 + jd01.x) * (1.0 + jd01.y) - jd01.z * jd01.z;

    vec2 vh = horiz(V);
    vh = length(vh) > 1e-6 ? normalize(vh) : vec2(1.0, 0.0);
    vec2 ch = vec2(-vh.y, vh.x);
    float sv2 = az_var(cv, vh), sc2 = az_var(cv, ch);
    float sv = sqrt(max(sv2, 0.0));

    vec3 R = lift(reflect(V, N), upn);
    float F = 0.02 + 0.98 * pow(1.0 - max(-dot(V, N), 0.0), 5.0 * exp(-2.69 * sv)) / (1.0 + 22.7 * pow(sv, 1.5));

    // The sky over the facet distribution: the centre and four tilted normals.
    vec3 va = e * vh.x + n * vh.y, ca = e * ch.x + n * ch.y;
    float tv = sqrt(3.0 * max(sv2, 0.0)), tc = sqrt(3.0 * max(sc2, 0.0));
    vec3 refl = sky_lut(R) / 3.0;
    refl += sky_lut(lift(reflect(V, normalize(N + va * tv)), upn)) / 6.0;
    refl += sky_lut(lift(reflect(V, normalize(N - va * tv)), upn)) / 6.0;
    refl += sky_lut(lift(reflect(V, normalize(N + ca * tc)), upn)) / 6.0;
    refl += sky_lut(lift(reflect(V, normalize(N - ca * tc)), upn)) / 6.0;

    // Clouds in the reflection, for water below the middle of the cloud layer: the normal's tilt
    // is tamed so that the reflected point moves only a few hundred metres over the waves.
    float hw = height_of(P);
    float mid = G.cloud.y + 400.0;
    if (hw < mid) {
        float hc = max(mid - hw, 100.0);
        float kc = clamp(1500.0 * cosv * cosv / hc, 0.0, 1.0);
        vec3 Nc = normalize(upn + (N - upn) * kc);
        float kext = luma(atm_ext(atm_density(0.5 * (hw + mid))));
        float cover = 0.0;
        vec3 rc = R;
        for (int k = 0; k < 3; ++k) {
            float s = k == 0 ? 0.0 : k == 1 ? tv : -tv;
            vec3 Rk = lift(reflect(V, normalize(Nc + va * s)), upn);
            if (k == 0) rc = Rk;
            float tck = hc / max(dot(Rk, upn), 0.03);
            if (tck >= 90000.0) continue;
            float cd = cloud_density(P + Rk * tck - G.planet.xyz, mid, true);
            cover += (k == 0 ? 2.0 / 3.0 : 1.0 / 6.0) * (1.0 - exp(-7.0 * cd)) * (1.0 - smoothstep(40000.0, 90000.0, tck)) *
                     exp(-tck * kext);
        }
        if (cover > 0.0) {
            Light lc = light_at(P + rc * min(hc / max(dot(rc, upn), 0.03), 90000.0));
            refl = mix(refl, lc.sun * 0.05 + lc.amb * 1.3, clamp(cover, 0.0, 1.0));
        }
    }

    // Scenery in the reflection.
    if (G.misc.z > 0.5) {
        float ks = mix(0.5, 0.12, smoothstep(250.0, 2500.0, dist));
        vec3 Rs = lift(reflect(V, normalize(upn + (Nw - upn) * ks)), upn);
        vec4 hit = ssr(P, Rs, 0.5);
        refl = mix(refl, hit.rgb, hit.a);
    }

    vec3 sun = G.sun_dir.xyz;
    vec3 spec = sea_glint(sun, V, N, Tx, Ty, cv) * l.sun;
    if (G.moon.w > 0.0) spec += sea_glint(G.moon.xyz, V, N, Tx, Ty, cv) * moon_light(upn, l.h);

    // The water body by latitude and class.
    float alat = abs(upn.z);
    float trop = 1.0 - smoothstep(0.33, 0.58, alat);
    float polar = smoothstep(0.78, 0.93, alat);
    float turb = mix(0.8, 0.06, trop);
    vec3 body = mix(vec3(0.004, 0.024, 0.046), vec3(0.003, 0.05, 0.075), trop);
    body = mix(body, vec3(0.006, 0.022, 0.03), polar);
    float weedk = mix(1.0, 0.82, trop);
    if (wclass > 2.5) {
        turb = 3.2;
        body = vec3(0.045, 0.048, 0.022);
        weedk = 0.9;
    } else if (wclass > 1.5) {
        turb = 1.5;
        body = vec3(0.012, 0.03, 0.022);
        weedk = 1.1;
    }
    body = mix(body, tint / max(luma(tint), 0.015) * luma(body), 0.4);
    vec3 ext = vec3(0.36, 0.052, 0.024) + vec3(0.22, 0.2, 0.3) * turb;

    // Refraction down into the water and to its bed.
    vec3 Rf = refract(V, N, 0.75);
    float path = wd / max(-dot(Rf, upn), 0.25);
    vec3 Tv = exp(-ext * path);
    float mu = max(dot(upn, sun), 0.0);
    vec3 under = body * (l.sun * (0.3 + 0.7 * mu) / PI + l.amb) * 3.2 * (1.0 - Tv);
    if (luma(Tv) > 0.01) {
        vec2 bp = wc + horiz(Rf) * path;
        float near = 1.0 - smoothstep(300.0, 2500.0, dist);
        vec3 bed = vec3(0.58, 0.51, 0.37) * (0.75 + 0.5 * wtex(bp / 23.0, 23.0, fp).a);
        bed = mix(bed, vec3(0.14, 0.13, 0.12), smoothstep(0.62, 0.7, wtex(bp / 230.0, 230.0, fp).a));
        // Weed beds in patches below 0.6..2.5 m, swaying with the swell; fewer in warm water.
        vec2 sway = vec2(sin(0.9 * t + 0.05 * bp.x), cos(0.7 * t + 0.05 * bp.y)) * 0.6;
        float wn = wtex((bp + sway) / 41.0, 41.0, fp).a * weedk;
        float weed = smoothstep(0.5, 0.62, wn) * smoothstep(0.6, 2.5, wd) * (0.75 + 0.25 * wtex((bp + sway) / 2.9, 2.9, fp).b);
        bed = mix(bed, vec3(0.02, 0.07, 0.022), weed);
        bed = mix(bed, tint * 2.4, 0.4 * (1.0 - weed));
        float c1 = wtex(bp / 6.3 + vec2(0.021, 0.013) * t, 6.3, fp).b;
        float c2 = wtex(bp / 4.9 - vec2(0.017, 0.024) * t, 4.9, fp).b;
        float caus = pow(1.0 - abs(c1 - c2), 9.0) * 3.0 * exp(-0.12 * wd) * near * smoothstep(0.1, 0.8, wd);
        vec3 Td = exp(-ext * wd / max(mu, 0.35));
        under += bed * (l.sun * mu * Td * (1.0 + caus) / PI + l.amb * Td) * Tv;
    }
    // Light through the crests.
    float hs = max(G.ocean[1].y * (st.x + st.y) / 2.0, 0.2);
    float crest = clamp((hgt + surf.h) / hs + 0.45, 0.0, 1.0);
    float toward = pow(max(dot(V, sun), 0.0), 4.0);
    under += (8.0 * body + vec3(0.01, 0.06, 0.05)) * l.sun * toward * crest * (0.3 + 0.7 * (1.0 - max(-dot(V, N), 0.0))) *
             max(dot(sun, upn), 0.0) * 0.4 / PI;

    vec3 col = mix(under, refl, clamp(F, 0.0, 1.0)) + spec + point_light(P, upn) * body * 4.0;

    // The breakers' foam laced by noise, then whitecaps where the wind is strong enough, from
    // the whitecap layer of the long cascade.
    float foam = 0.0;
    if (surf.foam > 0.0) {
        float lace = foam_lace(wc, t, fp, 0.0);
        float fa = wtex(wc / 17.0, 17.0, fp).b;
        foam = clamp(surf.foam * (0.45 + lace + (fa - 0.5) * 0.3) * 1.2, 0.0, 1.0);
    }
    if (wclass <= 1.5) {
        float weight = smoothstep(0.35, 0.95, (st.x + st.y) / 2.0);
        if (weight > 0.0 && lod[0] < 8.0) {
            vec3 fw = textureLod(t_ocean, vec3(x0 / 250.0, 6.0), lod[0]).xyz;
            vec2 q = x0 - wdir * 0.03 * wind * t;
            vec2 qa = vec2(dot(q, wdir), dot(q, vec2(-wdir.y, wdir.x)));
            float nz = wtex(vec2(qa.x / 9.0, qa.y / 3.5) / 8.0, 24.0, fp).a;
            float spent = smoothstep(1.0 - fw.x - 0.08, 1.0 - fw.x + 0.08, nz);
            spent = mix(spent, fw.x, smoothstep(0.15, 0.8, fp));
            float crestf = fw.y * sstep(fw.z + 0.12, fw.z - 0.08, J01);
            foam += max(spent, crestf) * weight * mix(0.95, 0.75, smoothstep(1.5, 6.0, fp));
        }
    }
    float ffade = 1.0 - smoothstep(2500.0, 9000.0, dist);
    foam = clamp(foam * ffade, 0.0, 1.0);

    // Where an aircraft went in: a boiling body of white water that breaks into lace as it ages.
    // The crash pass fills the patches from the first on, so the first empty one ends them.
    float aer = 0.0;
    for (int i = 0; i < 8; ++i) {
        vec4 fc = G.foam[2 * i], fq = G.foam[2 * i + 1];
        if (!(fc.w > 0.0)) break;
        float d = length(P - fc.xyz) / fc.w;
        if (d >= 1.4) continue;
        float nz = wtex(wc / 7.0 + fq.z * 13.7, 7.0, fp).a;
        float boil = sstep(1.0, 0.35, d + (nz - 0.5) * 0.5);
        float fresh = exp(-fq.y / 2.5);
        aer = max(aer, boil * fq.x);
        float lace = foam_lace(wc, t, fp, fq.z * 5.3);
        float k = boil * fq.x * (0.42 + 0.58 * fresh);
        foam = max(foam, clamp(k * (1.0 + 0.9 * fresh) - (1.0 - lace) * (1.0 - k) * 1.8, 0.0, 1.0) * ffade);
    }

    // Bubbles: close up the foam is full of holes; aerated water turns milky green.
    float near_b = 1.0 - smoothstep(0.04, 0.2, fp);
    if (near_b > 0.0 && foam > 0.0) {
        float holes = smoothstep(0.35, 0.75, wtex(wc / 0.31, 0.31, fp).a * 0.6 + wtex(wc / 0.11 + 0.37, 0.11, fp).b * 0.4);
        foam *= mix(1.0, 0.45 + 0.7 * holes, near_b);
    }
    vec3 lf = l.sun * (0.4 + 0.6 * mu) / PI + l.amb;
    col = mix(col, vec3(0.12, 0.26, 0.25) * lf, 0.55 * aer * ffade);
    float b = wtex(wc / 3.0, 3.0, fp).b;
    col = mix(col, vec3(0.78, 0.8, 0.8) * (0.85 + 0.3 * b) * lf, clamp(foam, 0.0, 1.0));
    return max(col, vec3(0.0));
}

// Haze between the camera and a surface at P.
vec3 haze(vec3 col, vec3 rd, float dist, float jit) {
    if (dist <= 150.0) return col;
    vec3 oc = -G.planet.xyz;
    vec2 sh = ray_sphere(oc, rd, G.planet.w + ATM_H);
    float t0 = max(sh.x, 0.0), t1 = min(dist, sh.y);
    if (t1 > t0) {
        float q = max(G.quality.x, 1.0);
        Scatter sc = atm_march(oc, rd, t0, t1, max(6, int(12.0 / q)), fract(jit + G.time.w * 0.618034));
        col = col * sc.T + sc.L + glow_march(rd, t1, max(4, int(8.0 / q)), fract(jit + G.time.w * 0.381966));
    }
    return col;
}

// What lies behind every pixel without geometry is the sea where the view meets the sea-level
// sphere (the ground where no terrain is loaded), else the sky. The surface and that sea are two
// layers of one loop: the shader compiler writes out a function at every call, and the water and
// the haze are the largest part of this program.
vec3 composite_sample(ivec2 px, vec2 uv, float depth, vec4 color, vec4 aux, float amb, float ao) {
    vec3 vr = view_ray(uv);
    vec3 rd = normalize(vr);
    float jit = ign(vec2(px));
    float cov = color.a;
    bool surface = !(depth == 0.0 || cov < 0.004);
    bool behind = !surface || cov < 0.996;
    vec2 hit = ray_sphere(-G.planet.xyz, rd, G.planet.w);
    bool sea = behind && G.start.x < 0.5 && hit.x > 0.0;
#if VZ_COMPOSITE_CLASS >= 1 && VZ_COMPOSITE_PART != 1
    vec3 back = behind && !sea ? sky_color(rd, jit) : vec3(0.0);
#else
    vec3 back = vec3(0.0);
#endif
#if VZ_COMPOSITE_PART == 2
    return clamp(back, 0.0, 3000.0);
#endif
    vec3 front = vec3(0.0);
    int layers = (surface ? 1 : 0) + (sea ? 1 : 0);
    for (int k = 0; k < layers; ++k) {
        bool on_surface = surface && k == 0;
        vec3 P, col;
        vec4 a;
        float dist;
        if (on_surface) {
            P = vr / depth;
            dist = length(P);
            col = color.rgb / cov;
            a = aux / cov;
            if (a.w <= 0.004) {
                float share = clamp(amb / cov, 0.0, 1.0);
                col *= 1.0 - share * (1.0 - ao);
            }
        } else {
            P = rd * hit.x;
            dist = hit.x;
            col = SEA_TINT;
            a = vec4(1000.0, 0.0, 1.0, 1.0);
        }
#if VZ_COMPOSITE_CLASS >= 2
        if (a.w > 0.996) col = water(P, rd, dist, col, a, jit);
#endif
#if VZ_COMPOSITE_CLASS >= 1 && VZ_COMPOSITE_PART == 0
        if (on_surface && a.w < -0.01 && G.misc.z > 0.5) {
            vec3 Ng = normalize(a.xyz);
            vec3 R = reflect(rd, Ng);
            vec4 ref = ssr(P + 0.25 * Ng, R, jit);
            if (ref.a > 0.0) {
                vec3 upn = normalize(P - G.planet.xyz);
                vec3 env = env_reflect(P, R, upn, dist < 2500.0);
                col = max(col + (ref.rgb - env) * min(-a.w, 1.0) * ref.a, vec3(0.0));
            }
        }
#endif
#if VZ_COMPOSITE_CLASS >= 1
        col = haze(col, rd, dist, jit);
#endif
        if (on_surface) front = col;
        else back = col;
    }
    vec3 col = !surface ? back : cov < 0.996 ? mix(back, front, cov) : front;
    return clamp(col, 0.0, 3000.0);
}

// How many samples a pixel is shaded from: every one where water meets something else, else
// the resolved one.
int pixel_samples(ivec2 px, float depth) {
    if (!(depth > 0.0)) return 1;
    int m = textureSamples(t_aux_ms);
    int water = 0;
    for (int i = 0; i < m; ++i)
        if (texelFetch(t_aux_ms, px, i).w > 0.996) ++water;
    return water > 0 && water < m ? m : 1;
}

void pixel_sample(ivec2 px, int i, bool each, float depth, out float d, out vec4 c, out vec4 a, out float amb) {
    d = each ? texelFetch(t_depth_ms, px, i).r : depth;
    c = each ? texelFetch(t_color_ms, px, i) : texelFetch(t_color, px, 0);
    a = each ? texelFetch(t_aux_ms, px, i) : texelFetch(t_aux, px, 0);
    amb = each ? texelFetch(t_amb_ms, px, i).r : texelFetch(t_amb, px, 0).r;
}

ivec2 pixel_of(vec2 uv) {
    ivec2 size = textureSize(t_depth, 0);
    return clamp(px_of(uv, vec2(size)), ivec2(0), size - 1);
}

// The class of a pixel, from the very tests `composite_sample` makes on its samples.
vec4 fs_class(vec2 uv) {
    ivec2 px = pixel_of(uv);
    float depth = texelFetch(t_depth, px, 0).r;
    int n = pixel_samples(px, depth);
    vec3 vr = view_ray(uv);
    vec3 rd = normalize(vr);
    bool sea_ray = G.start.x < 0.5 && ray_sphere(-G.planet.xyz, rd, G.planet.w).x > 0.0;
    // Sky alone: no sample holds a surface or the sea. Haze alone: every sample holds a whole
    // surface beyond the haze's start that reflects nothing.
    bool water = false, far = false, sky = true, haze_only = true;
    for (int i = 0; i < n; ++i) {
        float d, amb;
        vec4 c, a;
        pixel_sample(px, i, n > 1, depth, d, c, a, amb);
        float cov = c.a;
        bool surface = !(d == 0.0 || cov < 0.004);
        bool behind = !surface || cov < 0.996;
        bool sea = behind && sea_ray;
        float aw = a.w / cov;
        bool mirror = aw < -0.01 && G.misc.z > 0.5;
        bool hazed = !(length(vr / d) <= 150.0);
        water = water || sea || (surface && aw > 0.996);
        far = far || (behind && !sea) || (surface && (hazed || mirror));
        sky = sky && !surface && !sea;
        haze_only = haze_only && surface && !behind && hazed && !mirror;
    }
    gl_FragDepth = water ? CLASS_WATER : !far ? CLASS_NEAR : sky ? CLASS_SKY : haze_only ? CLASS_HAZE : CLASS_FAR;
    return vec4(0.0);
}

vec4 fs(vec2 uv) {
    ivec2 px = pixel_of(uv);
    float depth = texelFetch(t_depth, px, 0).r;
    float ao = texelFetch(t_ao, px, 0).r;
    int n = pixel_samples(px, depth);
    // One loop over the samples, so that the sample's code is written out once.
    vec3 acc = vec3(0.0);
    for (int i = 0; i < n; ++i) {
        float d, amb;
        vec4 c, a;
        pixel_sample(px, i, n > 1, depth, d, c, a, amb);
        acc += composite_sample(px, uv, d, c, a, amb, ao);
    }
    return vec4(acc / float(n), 1.0);
}
