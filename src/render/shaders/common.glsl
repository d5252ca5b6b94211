// Shared shading library: the frame globals and group-0 bindings, small helpers, the
// atmosphere model, and the lighting every surface shader calls.

layout(std140, binding = 0) uniform GlobalsBlock {
    mat4 view_proj;
    mat4 inv_view_proj;
    mat4 shadow_vp[3];
    vec4 planet;
    vec4 sun_dir;
    vec4 east;
    vec4 north;
    vec4 up;
    vec4 screen;
    vec4 time;
    vec4 cloud;
    vec4 light_pos;
    vec4 light_col;
    vec4 vol_o;
    vec4 vol_u;
    vec4 misc;
    vec4 csm;
    vec4 scorch[8];
    vec4 crater[8];
    mat4 prev_vp;
    vec4 cam_delta;
    vec4 moon;
    vec4 vol_e;
    vec4 vol_n;
    mat4 pshadow_vp;
    vec4 pshadow;
    vec4 taa;
    mat4 plane_inv;
    mat4 plane_prev;
    vec4 plane_box[2];
    vec4 weather;
    vec4 storm;
    vec4 storm_cells[32];
    vec4 det[16];
    mat4 photo_vp;
    vec4 photo;
    vec4 photo_c;
    vec4 photo_sun;
    vec4 cut[48];
    vec4 cut_v[128];
    vec4 cs[12];
    vec4 alto;
    vec4 ocean[30];
    mat4 shore_vp;
    vec4 shore;
    vec4 foam[16];
    vec4 start;
    vec4 stormfx;
    vec4 flash[8];
    vec4 rain[2];
    vec4 quality;
    vec4 detail;
    vec4 nimbo[4];
    vec4 glow_c;
    vec4 glow_e;
    vec4 glow_n;
    vec4 spot[3];
    vec4 nav;
} G;

// Group 0 textures. A GL unit carries its own sampler, so the shared samplers of the table
// (s_clamp, s_repeat, s_shadow, s_aniso, s_detail) sit on the units of the textures they serve.
layout(binding = 1) uniform sampler2D t_trans;        // clamp
layout(binding = 2) uniform sampler2D t_ms;           // clamp
layout(binding = 3) uniform sampler2D t_sky;          // repeat
layout(binding = 4) uniform sampler3D t_noise;        // repeat
layout(binding = 5) uniform sampler2D t_wave;         // repeat
layout(binding = 8) uniform sampler2DArrayShadow t_shadow;
layout(binding = 11) uniform sampler3D t_vlight;      // clamp
layout(binding = 12) uniform sampler2DArray t_dalb;   // detail
layout(binding = 13) uniform sampler2DArray t_dnrm;   // detail
layout(binding = 15) uniform sampler2D t_photo;       // clamp
layout(binding = 16) uniform sampler2DArray t_cshadow;// clamp
layout(binding = 17) uniform sampler2DArray t_ocean;  // repeat
layout(binding = 18) uniform sampler2D t_shore;       // clamp
layout(binding = 19) uniform sampler2D t_glow;        // clamp

const float PI = 3.14159265;
const float ATM_H = 100000.0;
const vec3 RAYLEIGH = vec3(5.802e-6, 13.558e-6, 33.1e-6);
const float MIE_S = 3.996e-6;
const float MIE_A = 4.4e-6;
const vec3 OZONE = vec3(0.650e-6, 1.881e-6, 0.085e-6);
const vec3 MOON_TINT = vec3(0.72, 0.95, 1.45);
const vec3 VOL_N = vec3(40.0, 40.0, 48.0);
const vec3 FLASH_COL = vec3(0.82, 0.86, 1.0);
const float FLASH_E = 4.0e5;
const float FLASH_D = 2000.0;
const float FLASH_C = 3.0e6;

#ifndef VZ_SAMPLES
#define VZ_SAMPLES 4
#endif
// The multisample count the targets were made with.
const uint MSAA_SAMPLES = uint(VZ_SAMPLES);

#ifdef VZ_VERTEX
layout(location = 0) out vec2 v_uv;
// The full-screen triangle of every full-screen pass.
void vs_full() {
    int i = gl_VertexID;
    vec2 p = vec2(float((i << 1) & 2), float(i & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
    v_uv = vec2(p.x, 1.0 - p.y);
}
#endif
#ifdef VZ_FRAGMENT
layout(location = 0) in vec2 v_uv;
#endif

struct Light {
    vec3 sun;
    vec3 amb;
    vec3 upn;
    float h;
};

struct Scatter {
    vec3 L;
    vec3 T;
};

vec3 g_amb = vec3(0.0);

// Integer pixel of a full-screen uv (row 0 at the top of the image).
ivec2 px_of(vec2 uv, vec2 size) { return ivec2(floor(uv * size)); }

float city_k() { return G.detail.x > 0.0 ? G.detail.x : 1.0; }
float tree_imp_k() { return G.detail.y > 0.0 ? G.detail.y : 1.0; }
float tree_far() { return G.detail.z > 0.0 ? G.detail.z : 1e9; }

float ign(vec2 p) { return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715)))); }
float hash1(float x) { return fract(sin(127.1 * x) * 43758.5453); }
float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float hash3(vec3 p) { return fract(sin(dot(p, vec3(127.1, 311.7, 74.7))) * 43758.5453); }
float remap(float v, float a, float b, float c, float d) { return c + (v - a) / (b - a) * (d - c); }
float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
float amb_share(vec3 c) { return clamp(luma(g_amb) / max(luma(c), 1e-12), 0.0, 1.0); }

// Coverage mask of `share` of the pixel's samples, rotated by a per-pixel noise value.
uint coverage_mask(float share, float noise) {
    uint n = MSAA_SAMPLES;
    uint k = uint(clamp(floor(share * float(n) + noise), 0.0, float(n)));
    uint bits = k >= 32u ? 0xffffffffu : ((1u << k) - 1u);
    uint rot = uint(noise * float(n)) % max(n, 1u);
    uint full = n >= 32u ? 0xffffffffu : ((1u << n) - 1u);
    return ((bits << rot) | (bits >> ((n - rot) % 32u))) & full;
}

vec3 view_ray(vec2 uv) {
    vec4 h = G.inv_view_proj * vec4(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 1.0, 1.0);
    return h.xyz / h.w;
}

vec2 ray_sphere(vec3 oc, vec3 rd, float r) {
    float b = dot(oc, rd);
    float d = length(oc - rd * b);
    if (d > r) return vec2(-1.0);
    float s = sqrt((r - d) * (r + d));
    return vec2(-b - s, -b + s);
}

float height_of(vec3 P) {
    float v = dot(P, G.up.xyz);
    return G.up.w + v + (dot(P, P) - v * v) / (2.0 * G.planet.w);
}

vec3 sun_v() { return G.sun_dir.xyz; }

float night_at(vec3 upn) { return 1.0 - smoothstep(-0.08, 0.1, dot(upn, sun_v())); }

// --- The photorealistic zone: where the photo meshes stand, the other passes give way ---

// 0 inside the zone, 1 beyond it, across the band at its edge (measured across the vertical
// at the zone's centre).
float photo_fade(vec3 P) {
    vec3 q = P - G.photo_c.xyz;
    vec3 upc = normalize(G.photo_c.xyz - G.planet.xyz);
    float d = length(q - upc * dot(q, upc));
    return smoothstep(G.photo.x - G.photo.y, G.photo.x, d);
}
// The mesh is drawn at this pixel. Both worlds take the same noise, so each band pixel shows
// exactly one of them.
bool photo_keep(vec3 P, vec2 pixel) {
    return ign(pixel + 5.588238 * mod(G.time.w, 64.0)) >= photo_fade(P);
}
// The coverage mask from above at P: (mesh drawn, our water's height); nothing outside it.
vec2 photo_mask(vec3 P) {
    vec4 c = G.photo_vp * vec4(P, 1.0);
    vec2 uv = c.xy * vec2(0.5, -0.5) + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return vec2(0.0, -10000.0);
    return textureLod(t_photo, uv, 0.0).rg;
}
bool photo_covered(vec3 P) { return G.photo.z > 0.5 && photo_mask(P).x > 0.5; }
vec2 cut_vert(int k) {
    vec4 v = G.cut_v[k / 2];
    return (k & 1) == 0 ? v.xy : v.zw;
}
// Inside the outline of a destroyed building (with `floor_test`, only above its floor).
bool photo_cut_at(vec3 P, bool floor_test) {
    int n = min(int(G.photo.w), 16);
    for (int i = 0; i < n; ++i) {
        vec4 c0 = G.cut[3 * i], ce = G.cut[3 * i + 1], cn = G.cut[3 * i + 2];
        vec3 d = P - c0.xyz;
        vec2 q = vec2(dot(d, ce.xyz), dot(d, cn.xyz));
        if (length(q) > c0.w) continue;
        if (floor_test && dot(d, cross(ce.xyz, cn.xyz)) < 0.0) continue;
        int first = int(cn.w), count = min(int(ce.w), 256 - first);
        bool inside = false;
        for (int k = 0; k < count; ++k) {
            vec2 a = cut_vert(first + k), b = cut_vert(first + (k + 1) % count);
            if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}
bool photo_cut(vec3 P) { return photo_cut_at(P, true); }
// Our own scenery under the mesh casts no shadow; the band switches over in its middle.
bool photo_shadow_gone(vec3 P) {
    if (!(G.photo.z > 0.5) || photo_fade(P) >= 0.5) return false;
    return photo_mask(P).x > 0.5 && !photo_cut_at(P, false);
}
// The mesh stands here and is drawn at this pixel: our scenery gives way.
bool photo_hides(vec3 P, vec2 pixel) {
    if (!(G.photo.z > 0.5)) return false;  // no mask: one uniform test
    return photo_mask(P).x > 0.5 && photo_keep(P, pixel) && !photo_cut_at(P, false);
}

float seg_dist(vec3 p, vec3 a, vec3 b) {
    vec3 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-3), 0.0, 1.0);
    return length(p - a - ab * t);
}

vec3 vol_uvw(vec3 P) {
    vec3 q = P - G.vol_o.xyz;
    return vec3(dot(q, G.vol_e.xyz), dot(q, G.vol_n.xyz), dot(q, G.vol_u.xyz)) / (G.vol_o.w * VOL_N);
}

vec4 vol_light(vec3 P) {
    if (G.vol_u.w == 0.0) return vec4(0.0);
    vec3 t = vol_uvw(P);
    if (any(lessThan(t, vec3(0.0))) || any(greaterThan(t, vec3(1.0)))) return vec4(0.0);
    float e = min(min(min(t.x, 1.0 - t.x), min(t.y, 1.0 - t.y)), min(t.z, 1.0 - t.z));
    return textureLod(t_vlight, t, 0.0) * smoothstep(0.0, 0.05, e);
}

// The scorch marks and the craters are packed from the first slot. Their loops stop after the
// last slot in use, a bound the same for every pixel: a software rasteriser steps a loop's body
// for all its pixels together until every one of them is done, whatever each of them skips.
int scorches_in_use() {
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (G.scorch[i].w > 0.0) n = i + 1;
    return n;
}
int craters_in_use() {
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (G.crater[i].w > 0.0) n = i + 1;
    return n;
}

// The crash site's scorch marks on the ground's albedo, their edges frayed by noise at the
// ground-fixed coordinates wc.
vec3 scorched(vec3 albedo, vec3 P, vec2 wc) {
    int n = scorches_in_use();
    for (int i = 0; i < n; ++i) {
        vec4 s = G.scorch[i];
        if (s.w <= 0.0) continue;
        float d = length(P - s.xyz) / s.w;
        if (d >= 1.0) continue;
        float n = textureLod(t_wave, wc / 23.0 + 0.37 * float(i), 0.0).a;
        float k = 1.0 - smoothstep(0.25, 1.0, d + (n - 0.5) * 0.7);  // GLSL leaves a downhill smoothstep undefined
        albedo = mix(albedo, vec3(0.012, 0.011, 0.01), 0.94 * k);
    }
    return albedo;
}

vec4 crater_field(vec3 P) {
    vec4 acc = vec4(0.0);
    int n = craters_in_use();
    for (int i = 0; i < n; ++i) {
        vec4 c = G.crater[i];
        float w = c.w;
        if (w <= 0.0) continue;
        vec3 o = P - c.xyz;
        if (any(greaterThan(abs(o), vec3(2.0 * w)))) continue;
        vec3 cu = normalize(c.xyz - G.planet.xyz);
        vec3 hv = o - cu * dot(o, cu);
        float d = length(hv) / w;
        if (d > 1.8) continue;
        float D = 0.34 * w;
        float k = (d - 1.1) / 0.24;
        float rim = 0.22 * exp(-k * k);
        float height = rim;
        float slope = rim * (-2.0 * k / 0.24);
        if (d < 1.0) {
            float q = 1.0 - d * d;
            height -= q * q;
            slope += 4.0 * d * q;
        }
        acc.w += height * D;
        acc.xyz += hv / max(length(hv), 0.001) * slope * D / w;
    }
    return acc;
}

// --- Atmosphere ---

vec3 atm_density(float h) {
    float hp = max(h, 0.0);
    return vec3(exp(-hp / 8000.0), exp(-hp / 1200.0) * G.weather.w, max(0.0, 1.0 - abs(hp - 25000.0) / 15000.0));
}

vec3 atm_ext(vec3 d) { return RAYLEIGH * d.x + vec3(MIE_S + MIE_A) * d.y + OZONE * d.z; }

float phase_r(float x) { return 3.0 / (16.0 * PI) * (1.0 + x * x); }
float phase_m(float x, float g) {
    float g2 = g * g;
    return 3.0 / (8.0 * PI) * (1.0 - g2) * (1.0 + x * x) / ((2.0 + g2) * pow(max(1.0 + g2 - 2.0 * g * x, 1e-6), 1.5));
}

vec2 trans_uv(float h_in, float mu) {
    float h = clamp(h_in, 0.0, ATM_H);
    float R = G.planet.w;
    float H = sqrt(ATM_H * (2.0 * R + ATM_H));
    float rho = sqrt(h * (2.0 * R + h));
    float r = R + h;
    float rt = R + ATM_H;
    float d = max(0.0, -r * mu + sqrt(max(rt * rt - r * r * (1.0 - mu * mu), 0.0)));
    float dmin = ATM_H - h;
    float dmax = rho + H;
    float u = clamp((d - dmin) / max(dmax - dmin, 1.0), 0.0, 1.0);
    float v = rho / H;
    return vec2(u * 255.0 / 256.0 + 0.5 / 256.0, v * 63.0 / 64.0 + 0.5 / 64.0);
}

vec3 sun_trans(float h, float mu) {
    float hp = max(h, 0.0);
    float R = G.planet.w;
    float mu_h = -sqrt(hp * (2.0 * R + hp)) / (R + hp);
    return textureLod(t_trans, trans_uv(hp, mu), 0.0).rgb * smoothstep(mu_h - 0.006, mu_h + 0.006, mu);
}

vec3 ms_lut(float h, float mu) {
    vec2 uv = vec2(mu * 0.5 + 0.5, clamp(h / ATM_H, 0.0, 1.0)) * (31.0 / 32.0) + 0.5 / 32.0;
    return textureLod(t_ms, uv, 0.0).rgb;
}

// Cloud shadow over a point: visibility of the sun and how closed the deck above is.
struct CloudSun {
    float vis;
    float closed;
};
// The cloud field (cloudfield.glsl, appended to this library) defines these.
CloudSun cloud_sun(vec3 pp, bool hq);
float cloud_density(vec3 pp, float h, bool cheap);
float storm_shade(vec3 pp);
vec3 storm_light(vec3 amb, float dark);
float nimbo_under(vec3 pp);
vec3 nimbo_light(vec3 upn, float h);

// --- City glow: the towns' light in the air, from the glow map around the aircraft ---

const vec3 LAMP_COL = vec3(1.0, 0.72, 0.40);  // sodium street lamps
const vec3 GLOW_COL = vec3(1.0, 0.58, 0.30);  // sodium orange with some whiter LED
const float CITY_K = 0.0016;    // radiance of a map value of 1
const float GLOW_GAIN = 16.0;   // the haze over real cities is murkier than the clear-day aerosol
const float URBAN_HAZE = 4.0;   // extra aerosol scattering of the towns' light

bool glow_on() { return G.glow_n.w > 0.0 && G.glow_c.w > 0.0; }

// Illuminance arriving from below at camera-relative P, hag metres above the ground: half the
// light of a lit plane seen from height h comes from within h, so the map's four blurs stand
// for 0.4, 1.5, 4.5 and 15 km.
vec3 city_up(vec3 P, float hag) {
    vec3 q = P - G.glow_c.xyz;
    vec2 uv = vec2(dot(q, G.glow_e.xyz), -dot(q, G.glow_n.xyz)) / (2.0 * G.glow_c.w) + 0.5;
    float edge = smoothstep(0.0, 0.1, min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y)));
    if (edge <= 0.0) return vec3(0.0);
    vec4 s = textureLod(t_glow, uv, 0.0);
    float lh = log2(clamp(hag, 400.0, 15000.0) / 400.0);
    float v = lh < 1.907 ? mix(s.x, s.y, lh / 1.907)
                         : (lh < 3.492 ? mix(s.y, s.z, (lh - 1.907) / 1.585) : mix(s.z, s.w, (lh - 3.492) / 1.737));
    float hp = max(hag, 0.0);
    float tau = (MIE_S + MIE_A) * G.weather.w * 1800.0 * (1.0 - exp(-hp / 1200.0)) + 1.2e-5 * hp;
    return GLOW_COL * (PI * CITY_K * G.sun_dir.w * G.glow_n.w) * v * exp(-tau) * edge;
}

// The town light scattered toward the camera along the view ray rd up to tmax: the glow lives
// below a shell 7 km over the ground under the camera.
vec3 glow_march(vec3 rd, float tmax, int steps, float jit) {
    if (!glow_on()) return vec3(0.0);
    vec3 oc = -G.planet.xyz;
    float R = G.planet.w;
    vec2 sh = ray_sphere(oc, rd, R + G.glow_e.w + 7000.0);
    if (sh.y < 0.0) return vec3(0.0);
    float t0 = max(sh.x, 0.0), t1 = min(min(tmax, sh.y), 1.2 * G.glow_c.w);
    if (t1 <= t0) return vec3(0.0);
    float len = t1 - t0, tp = t0;
    vec3 T = vec3(1.0), L = vec3(0.0);
    for (int i = 0; i < steps; ++i) {
        float f = float(i + 1) / float(steps);
        float tn = t0 + len * f * f;
        float dt = tn - tp;
        float tm = mix(tp, tn, jit);
        vec3 p = oc + rd * tm;
        float r = length(p);
        float h = r - R;
        float hag = h - G.glow_e.w;
        // Aerosol follows the ground and is stirred higher over towns.
        float dm = exp(-max(hag, 0.0) / 1600.0) * G.weather.w;
        vec3 sr = RAYLEIGH * exp(-max(h, 0.0) / 8000.0);
        float sm = MIE_S * dm;
        vec3 ext = sr + vec3((MIE_S + MIE_A) * dm);
        vec3 E = city_up(rd * tm, hag);
        float cu = dot(p / r, -rd);
        // The light comes up from a wide patch and scatters more than once: its phase is half evened out.
        vec3 S = E * (sr * phase_r(cu) * 0.35 + sm * URBAN_HAZE * mix(phase_m(cu, 0.35), 0.25 / PI, 0.5));
        vec3 st = exp(-ext * dt);
        L += T * S * (1.0 - st) / max(ext, vec3(1e-12));
        T *= st;
        tp = tn;
    }
    return L * GLOW_GAIN;
}

Scatter atm_march(vec3 oc, vec3 rd, float tmin, float tmax, int steps, float jit) {
    vec3 sun = sun_v();
    float c = dot(rd, sun);
    float pr = phase_r(c), pm = phase_m(c, 0.8);
    vec3 moon = G.moon.xyz;
    float cm = dot(rd, moon);
    float prm = phase_r(cm), pmm = phase_m(cm, 0.8);
    bool with_moon = G.moon.w > 0.0;
    vec3 mk = MOON_TINT * (G.moon.w / G.sun_dir.w);
    float R = G.planet.w;
    vec3 T = vec3(1.0);
    vec3 L = vec3(0.0);
    float len = max(tmax - tmin, 0.0);
    float tp = tmin;
    for (int i = 0; i < steps; ++i) {
        float f = float(i + 1) / float(steps);
        float tn = tmin + len * f * f;
        float dt = tn - tp;
        float tm = mix(tp, tn, jit);
        vec3 p = oc + rd * tm;
        float r = length(p);
        float h = r - R;
        vec3 upn = p / r;
        float mu = dot(upn, sun);
        vec3 d = atm_density(h);
        vec3 ext = atm_ext(d);
        vec3 sr = RAYLEIGH * d.x;
        vec3 sm = vec3(MIE_S * d.y);
        CloudSun cl = cloud_sun(p, false);
        vec3 msl = ms_lut(h, mu);
        msl = mix(msl, vec3(luma(msl)), 0.75 * cl.closed) * (1.0 - 0.45 * cl.closed);
        float vis = cl.vis;
        if (G.stormfx.w > 0.0) {
            float k = 1.0 - 0.8 * G.stormfx.w * exp(-0.5 * (tp + tn) / 15000.0);
            msl *= k;
            vis *= k;
        }
        vec3 S = sun_trans(h, mu) * vis * (sr * pr + sm * pm) + msl * (sr + sm);
        if (with_moon) {
            float mum = dot(upn, moon);
            S += (sun_trans(h, mum) * (sr * prm + sm * pmm) + ms_lut(h, mum) * (sr + sm)) * mk;
        }
        vec3 st = exp(-ext * dt);
        L += T * S * (1.0 - st) / max(ext, vec3(1e-12));
        T *= st;
        tp = tn;
    }
    return Scatter(L * G.sun_dir.w * 1.35, T);
}

Scatter sky_march(vec3 rd, int steps, float jit) {
    vec3 oc = -G.planet.xyz;
    float R = G.planet.w;
    vec2 top = ray_sphere(oc, rd, R + ATM_H);
    if (top.y < 0.0) return Scatter(vec3(0.0), vec3(1.0));
    float t0 = max(top.x, 0.0);
    float t1 = top.y;
    vec2 g = ray_sphere(oc, rd, R);
    if (g.x > 0.0) t1 = min(t1, g.x);
    return atm_march(oc, rd, t0, t1, steps, jit);
}

vec2 sky_uv(vec3 rd) {
    float el = asin(clamp(dot(rd, G.up.xyz), -1.0, 1.0));
    float az = atan(dot(rd, G.north.xyz), dot(rd, G.east.xyz));
    float v = 0.5 + 0.5 * sign(el) * sqrt(abs(el) / (PI / 2.0));
    return vec2(az / (2.0 * PI) + 0.5, clamp(1.0 - v, 0.5 / 128.0, 1.0 - 0.5 / 128.0));
}

vec3 sky_lut(vec3 rd) { return textureLod(t_sky, sky_uv(rd), 0.0).rgb; }

// --- The sea's wave cascades (t_ocean) ---

// Metres on the camera's tangent plane, continuous as the camera moves (the wave texture's frame).
vec2 wave_coord(vec3 P) { return vec2(dot(P, G.east.xyz) + G.east.w, dot(P, G.north.xyz) + G.north.w); }
// The cascades' own coordinates; they wrap at a whole number of every cascade's tiles.
vec2 ocean_coord(vec3 P) { return vec2(dot(P, G.east.xyz), dot(P, G.north.xyz)) + G.ocean[0].xy; }
float ocean_size(int c) { return c == 0 ? 250.0 : c == 1 ? 250.0 / 6.0 : 6.0; }
// How much of each cascade a stretch of water shows: a short fetch keeps the chop and loses
// the long waves and the swell.
vec3 sea_state(float wclass, float sinlat, float openness) {
    if (wclass > 2.5) return vec3(0.0, 0.1, 0.45);
    if (wclass > 1.5) return vec3(0.05, 0.45, 0.85);
    float rough = 1.0 + 0.3 * smoothstep(0.55, 0.85, abs(sinlat));
    return vec3(rough * mix(0.3, 1.0, openness), mix(0.75, 1.0, openness), 1.0);
}
// Sideways (east, north) and vertical displacement, filtered for a vertex spacing of sp metres.
vec3 ocean_disp(vec2 x, float sp, vec3 w) {
    vec3 d = vec3(0.0);
    for (int c = 0; c < 3; ++c) {
        if (!(w[c] > 0.0)) continue;
        float L = ocean_size(c);
        float lod = log2(max(2.0 * sp * 256.0 / L, 1.0));
        if (lod >= 8.0) continue;
        d += textureLod(t_ocean, vec3(x / L, float(c)), lod).xyz * w[c];
    }
    return d;
}
// The slope covariance that cascade c loses when read at mip level lv.
vec3 ocean_lost(int c, float lv) {
    float l = clamp(lv, 0.0, 8.0);
    int i = int(floor(l));
    int j = min(i + 1, 8);
    return mix(G.ocean[3 + 9 * c + i].xyz, G.ocean[3 + 9 * c + j].xyz, l - float(i));
}

// --- Lighting ---

float shadow_box(vec3 uvz, float layer, float texel) {
    float acc = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            acc += texture(t_shadow, vec4(uvz.xy + vec2(x, y) * texel, layer, uvz.z));
    return acc / 9.0;
}

float shadow_world(vec3 P, vec3 N) {
    vec3 sun = sun_v();
    float texel = 1.0 / float(textureSize(t_shadow, 0).x);
    float acc = 0.0, rem = 1.0;
    for (int c = 0; c < 3; ++c) {
        float t = G.csm[c];
        vec4 q = G.shadow_vp[c] * vec4(P + N * 1.8 * t + sun * 0.8 * t, 1.0);
        vec3 s = q.xyz / q.w;
        vec2 uv = s.xy * vec2(0.5, -0.5) + 0.5;
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || s.z < 0.0 || s.z > 1.0) continue;
        float v = shadow_box(vec3(uv, s.z - 0.00003), float(c), texel);
        float e = min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y));
        float w = smoothstep(0.0, 0.07, e);
        acc += rem * w * v;
        rem *= 1.0 - w;
        if (rem < 0.01) break;
    }
    return acc + rem;
}

float plane_shadow(vec3 P, vec3 N) {
    if (G.pshadow.w == 0.0) return 1.0;
    float t = G.pshadow.x;
    vec4 q = G.pshadow_vp * vec4(P + N * 1.5 * t + sun_v() * t, 1.0);
    vec3 s = q.xyz / q.w;
    vec2 uv = s.xy * vec2(0.5, -0.5) + 0.5;
    if (any(lessThan(uv, vec2(0.002))) || any(greaterThan(uv, vec2(0.998))) || s.z < 0.0 || s.z > 1.0) return 1.0;
    float texel = 1.0 / float(textureSize(t_shadow, 0).x);
    return shadow_box(vec3(uv * G.pshadow.z, s.z - G.pshadow.y), 3.0, texel);
}

float shadow_at(vec3 P, vec3 N) {
#if defined(VZ_SWITCH) && VZ_SWITCH == 0
    return 1.0;  // built for a graphics setting without the sun's shadows
#else
    if (G.csm.w == 0.0) return 1.0;
    return shadow_world(P, N) * plane_shadow(P, N);
#endif
}

vec3 moon_light(vec3 upn, float h) {
    if (G.moon.w == 0.0) return vec3(0.0);
    return sun_trans(h, dot(upn, G.moon.xyz)) * G.moon.w * MOON_TINT * mix(1.0, 0.35, G.cloud.x);
}

vec3 flash_light(vec3 P) {
    float sum = 0.0;
    int n = int(G.stormfx.z);
    for (int i = 0; i < min(n, 4); ++i) {
        vec4 a = G.flash[2 * i];
        vec4 b = G.flash[2 * i + 1];
        float d = seg_dist(P, a.xyz, b.xyz);
        sum += a.w * FLASH_E * (0.5 + 0.5 * b.w) / (d * d + FLASH_D * FLASH_D);
    }
    return FLASH_COL * sum;
}

// VZ_PLAIN_DAY builds the light of a frame that the renderer has found holds none of the
// terms left out (town glow in the air, storm deck or cell, lightning, smoke volume, fire
// light), each of which would have added or scaled by exactly nothing there: a software
// rasteriser runs a skipped term's code all the same.
Light light_at_nv(vec3 P) {
    vec3 pp = P - G.planet.xyz;
    float r = length(pp);
    vec3 upn = pp / r;
    float h = r - G.planet.w;
    vec3 sun = sun_v();
    float mu = dot(upn, sun);
    float cov = clamp(G.cloud.x, 0.0, 1.0);
#ifdef VZ_VERTEX
    // A vertex takes the bilinear lookup: its light is spread over the triangle all the same, and
    // a software rasteriser would run the bicubic one's fetches under a mask at every level.
    vec3 sunl = sun_trans(h, mu) * G.sun_dir.w * cloud_sun(pp, false).vis;
#else
    vec3 sunl = sun_trans(h, mu) * G.sun_dir.w * cloud_sun(pp, true).vis;
#endif
    float day = min(smoothstep(-0.12, 0.3, mu), 0.06 * exp(20.0 * mu));
    float dusk = smoothstep(-0.2, 0.0, mu) * (1.0 - smoothstep(0.0, 0.3, mu));
    vec3 skyc = mix(vec3(0.30, 0.43, 0.70), vec3(0.47, 0.49, 0.52), 0.7 * cov);
    skyc = mix(skyc, vec3(0.38, 0.36, 0.62), 0.6 * dusk);
    vec3 amb = skyc * 0.11 * day * G.sun_dir.w;
    float mum = dot(upn, G.moon.xyz);
    float night = 1.0 - smoothstep(-0.12, 0.02, mu);
    amb += vec3(0.30, 0.45, 0.85) * 0.16 * smoothstep(-0.1, 0.35, mum) * G.moon.w * mix(1.0, 0.7, cov);
    amb += vec3(0.0016, 0.0024, 0.0048) * night;
#ifndef VZ_PLAIN_DAY
    vec3 cup = vec3(0.0);
    if (glow_on()) {
        cup = city_up(P, 600.0) * (GLOW_GAIN / PI);
        amb += cup * (0.012 + 0.05 * cov);
    }
    if (G.nimbo[0].w > 0.0) {
        float nd = nimbo_under(pp);
        amb = mix(amb, nimbo_light(upn, h) + cup * 0.062, nd);
    }
    if (G.stormfx.x > 0.0) {
        float dark = storm_shade(pp);
        amb = storm_light(amb, dark);
        sunl *= 1.0 - dark * dark;
    }
    if (G.stormfx.z > 0.0) amb += flash_light(P);
#endif
    return Light(sunl, amb, upn, h);
}

// The smoke and fire volume's shade over the light at P.
Light in_volume(vec3 P, Light l) {
#ifndef VZ_PLAIN_DAY
    if (G.vol_u.w > 0.0) {
        vec4 v = vol_light(P);
        l.sun *= exp(-v.x);
        l.amb *= 0.55 + 0.45 * exp(-0.7 * v.z);
    }
#endif
    return l;
}

Light light_at(vec3 P) { return in_volume(P, light_at_nv(P)); }

// The light at P with the sun's and the sky's from elsewhere: a mesh's vertices reckon them
// (`light_at_nv`) and its fragments take them as they come, where they change over kilometres
// and not over its triangles. A software rasteriser would otherwise reckon them, every weather's
// terms under a mask, for each of the many more fragments. The smoke's shade, which changes
// over metres, is still looked up here.
Light light_with(vec3 P, vec3 sun, vec3 amb) {
    vec3 pp = P - G.planet.xyz;
    float r = length(pp);
    return in_volume(P, Light(sun, amb, pp / r, r - G.planet.w));
}

vec3 fire_light(vec3 P, vec3 N) {
    float rad = G.light_pos.w;
    if (rad == 0.0) return vec3(0.0);
    vec3 d = G.light_pos.xyz - P;
    float r2 = dot(d, d);
    return G.light_col.rgb * rad * rad / (rad * rad + r2) * max(0.7 * dot(N, d) / sqrt(max(r2, 1e-6)) + 0.3, 0.0);
}

vec3 spot_light(vec3 P, vec3 N) {
    float sum = 0.0;
    float cmin = G.spot[2].w;
    // The lit spots are packed from the first slot.
    int n = G.spot[1].w > 0.0 ? 2 : G.spot[0].w > 0.0 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        vec4 s = G.spot[i];
        if (s.w <= 0.0) continue;
        vec3 d = s.xyz - P;
        float r2 = max(dot(d, d), 100.0);
        vec3 l = d / sqrt(r2);
        float ca = dot(-l, G.spot[2].xyz);
        if (ca <= cmin) continue;
        float x = (ca - cmin) / (1.0 - cmin);
        float beam = x * x * (0.35 + 0.65 * smoothstep(0.55, 0.95, x));
        sum += s.w * beam * sqrt(max(dot(N, l), 0.0)) / r2 * exp(-sqrt(r2) * 2.5e-5 * max(G.weather.w, 0.2));
    }
    return vec3(1.0, 0.92, 0.80) * sum;
}

#ifdef VZ_PLAIN_DAY
vec3 point_light(vec3 P, vec3 N) { return spot_light(P, N); }
#else
vec3 point_light(vec3 P, vec3 N) { return fire_light(P, N) + spot_light(P, N); }
#endif

vec3 env_reflect(vec3 P, vec3 R, vec3 upn, bool clouds) {
    float ru = dot(R, upn);
    vec3 sky = sky_lut(normalize(R + upn * max(0.015 - ru, 0.0)));
    float h = height_of(P);
    vec3 sun = sun_v();
    float mu = dot(upn, sun);
    float mid = G.cloud.y + 400.0;
    if (clouds && ru > 0.02 && h < mid) {
        float tc = (mid - h) / ru;
        if (tc < 60000.0) {
            float cd = cloud_density(P + R * tc - G.planet.xyz, mid, true);
            vec3 cc = sun_trans(mid, mu) * G.sun_dir.w * 0.05 + sky_lut(upn) * 1.2;
            sky = mix(sky, cc, (1.0 - exp(-7.0 * cd)) * (1.0 - smoothstep(25000.0, 60000.0, tc)));
        }
    }
    if (ru > 0.01) return sky;
    vec3 hz = R - upn * ru;
    vec3 hzn = length(hz) > 1e-4 ? normalize(hz) : G.east.xyz;
    vec3 ground = vec3(0.06, 0.06, 0.055) * (sun_trans(0.0, mu) * max(mu, 0.0) * G.sun_dir.w / PI + sky_lut(upn) * 0.6);
    vec3 below = mix(sky_lut(normalize(hzn + 0.01 * upn)), ground, smoothstep(0.0, 0.3, -ru));
    return mix(sky, below, smoothstep(0.01, -0.05, ru));
}

// Diffuse shading with the light and the sun's shadow at P already looked up.
vec3 shade_lit(vec3 P, vec3 N, vec3 albedo, Light l, float sh) {
    vec3 sun = sun_v();
    float ndl = max(dot(N, sun), 0.0);
    float sky = 0.55 + 0.45 * dot(N, l.upn);
    vec3 moon = moon_light(l.upn, l.h) * max(dot(N, G.moon.xyz), 0.0);
    float mu = max(dot(l.upn, sun), 0.0);
    vec3 bounce = vec3(0.15, 0.14, 0.12) * (l.sun * mu * 0.8 / PI + l.amb) * (0.5 - 0.5 * dot(N, l.upn));
    g_amb = albedo * (l.amb * sky + bounce);
    return albedo * ((l.sun * ndl * sh + moon) / PI + l.amb * sky + bounce + point_light(P, N));
}

vec3 shade(vec3 P, vec3 N, vec3 albedo) { return shade_lit(P, N, albedo, light_at(P), shadow_at(P, N)); }

// --- Road surfaces and street lamps: the ribbons over the terrain and the bridge decks ---
// Paint of the roads and of the airfields.

const vec3 PAINT_W = vec3(0.62, 0.62, 0.60);
const vec3 PAINT_Y = vec3(0.60, 0.42, 0.05);

#ifdef VZ_FRAGMENT
float stripe(float x, float w, float fw) { return clamp((w * 0.5 - abs(x)) / fw + 0.5, 0.0, 1.0) * min(1.0, w / fw); }
float road_wn(vec2 p, float s, float fw) { return textureLod(t_wave, p / s, log2(max(fw * 256.0 / s, 1.0))).a; }

// Albedo and coverage of the road surface at (across, along); endd is the distance to the
// nearest junction (its edge at the half width), app +1 where the road runs away from it.
vec4 road_surface(float across, float along, float half_w, uint kind, float endd, float app, float fw) {
    fw = max(fw, 0.002);
    uint cls = kind & 15u;
    vec2 uv = vec2(across, along);
    float nA = textureLod(t_wave, uv / 31.0, 0.0).a, nB = road_wn(uv, 3.7, fw), nC = road_wn(uv, 0.9, fw);
    float edge = clamp((half_w - abs(across)) / max(fw, 0.12) + 0.5, 0.0, 1.0);
    if (cls == 9u) {
        vec3 c = vec3(0.16, 0.14, 0.12) * (0.7 + 0.6 * nC);
        float sleeper = stripe(fract(along / 0.65) - 0.5, 0.36, fw / 0.65) * step(abs(across), 1.25);
        c = mix(c, vec3(0.09, 0.075, 0.06), sleeper);
        float rails = max(stripe(across - 0.72, 0.09, fw), stripe(across + 0.72, 0.09, fw));
        return vec4(mix(c, vec3(0.42, 0.40, 0.38), rails), edge * 0.9);
    }
    if (cls == 7u) {
        float rut = max(stripe(across - 0.8, 0.5, fw), stripe(across + 0.8, 0.5, fw));
        vec3 c = mix(vec3(0.20, 0.16, 0.11), vec3(0.27, 0.22, 0.16), rut) * (0.75 + 0.5 * nB);
        return vec4(c, clamp((half_w - abs(across) + (nB - 0.5) * 0.9) / max(fw, 0.25), 0.0, 1.0) * 0.7);
    }
    if (cls == 8u) return vec4(vec3(0.30, 0.29, 0.27) * (0.8 + 0.4 * nB), edge * 0.8);

    float tone = cls <= 1u ? 0.036 : cls <= 4u ? 0.050 : cls == 5u ? 0.062 : 0.075;
    vec3 c = vec3(tone, tone, 1.04 * tone) * (0.72 + 0.35 * nA + 0.25 * nC);
    c *= 1.0 - 0.25 * smoothstep(0.62, 0.7, nB) * (1.0 - smoothstep(0.02, 0.2, fw));

    float road_half = half_w;
    bool walks = (kind & 64u) != 0u;
    if (walks) {
        road_half = half_w - 1.9;
        float ax = abs(across);
        if (ax > road_half) {
            vec3 walk = vec3(0.30, 0.29, 0.27) * (0.8 + 0.3 * nB);
            walk *= 1.0 - 0.35 * stripe(fract(along / 1.5) - 0.5, 0.06, fw / 1.5);
            c = walk;
        }
        c = mix(c, vec3(0.38, 0.37, 0.35), stripe(ax - road_half, 0.16, fw));
    }

    uint lanes = (kind >> 8) & 15u;
    if (cls <= 5u && lanes > 0u && abs(across) < road_half) {
        bool yellow = (kind & 32u) != 0u, oneway = (kind & 16u) != 0u, left = (kind & 8192u) != 0u;
        float drive = road_half - ((kind & 4096u) != 0u ? 2.2 : 0.0);
        float lw = min(2.0 * drive / float(lanes), 3.7);
        float dash = step(fract(along / 12.0), 0.25);
        float paint = 0.0, ypaint = 0.0;
        if (cls <= 4u) {
            for (uint k = 1u; k < lanes; ++k) {
                float x = -float(lanes) * lw * 0.5 + float(k) * lw;
                bool centre = !oneway && k * 2u == lanes;
                if (centre) {
                    if (yellow) ypaint = max(ypaint, max(stripe(across - x - 0.12, 0.11, fw), stripe(across - x + 0.12, 0.11, fw)));
                    else paint = max(paint, stripe(across - x, 0.14, fw));
                } else {
                    paint = max(paint, stripe(across - x, 0.12, fw) * dash);
                }
            }
            if (cls <= 3u && (kind & 4096u) == 0u) {
                float xo = float(lanes) * lw * 0.5 + 0.15;
                paint = max(paint, max(stripe(across - xo, 0.12, fw), stripe(across + xo, 0.12, fw)));
            }
        } else if (!oneway && lanes > 1u) {
            float m = stripe(across, 0.11, fw) * dash * 0.8;
            if (yellow) ypaint = max(ypaint, m); else paint = max(paint, m);
        }
        float fade = smoothstep(half_w + 5.6, half_w + 6.6, endd);
        paint *= fade;
        ypaint *= fade;
        if (endd < half_w + 6.0) {
            // Where streets meet: the stop line across the arriving lanes (traffic keeping right
            // arrives on the right of the centre), and a zebra crossing where there are sidewalks.
            float arriving = oneway ? step(app, -0.5) : step(0.0, (left ? 1.0 : -1.0) * across * app) * step(0.5, abs(app));
            float line = stripe(endd - (half_w + 5.2), 0.4, fw) * arriving * step(abs(across), drive);
            float zebra = 0.0;
            if (walks)
                zebra = stripe(endd - (half_w + 2.5), 3.0, fw) * stripe(fract(across / 1.1) - 0.5, 0.5, fw / 1.1) *
                        step(abs(across), road_half - 0.2);
            float mark = max(line, zebra);
            paint = max(paint * (1.0 - mark), mark);
            ypaint *= 1.0 - mark;
        }
        float wear = 0.55 + 0.45 * smoothstep(0.3, 0.6, nB);
        paint *= wear * (1.0 - smoothstep(0.15, 0.5, fw));
        ypaint *= wear * (1.0 - smoothstep(0.15, 0.5, fw));
        c = mix(c, PAINT_W, paint);
        c = mix(c, PAINT_Y, ypaint);
    }
    return vec4(c, edge * 0.9);
}

// Street-lamp light on a lit road: the lamps of the road builder stand every 36 m (48 m on the
// big roads), alternating sides, their light hanging over the road; 1 right under one.
float lamp_pool(float across, float along, float half_w, uint kind) {
    if ((kind & 16384u) == 0u) return 0.0;
    bool big = (kind & 15u) <= 1u;
    float spacing = big ? 48.0 : 36.0, h = big ? 11.0 : 8.0;
    float x = half_w - (big ? 2.9 : 3.3);
    float k0 = floor(along / spacing), sum = 0.0;
    for (int i = -1; i <= 1; ++i) {
        float k = k0 + float(i);
        if (k < 0.0) continue;
        float side = mod(k, 2.0) < 0.5 ? -1.0 : 1.0;
        vec2 d = vec2(across - side * x, along - (k + 0.5) * spacing);
        float r2 = dot(d, d) + h * h;
        sum += h * h * h / (r2 * sqrt(r2));
    }
    return sum;
}
// A software rasteriser with multisampled targets shades every fragment a triangle covers and
// only then tests its samples' depth, so that what the cockpit's walls and panel or the nearer
// houses hide costs as much as what shows. The G-buffer's draws keep, per pixel, a depth
// (reverse Z, as its bits) that the depth buffer holds or passes at every sample of the pixel:
// a fragment that stays and covers the whole pixel raises it to its own farthest depth over the
// pixel, and one behind it is dropped unshaded. It drops only what the depth test would turn
// away, so the picture is the same. One value a pixel, not one a sample: a fragment then reads
// one texel and raises at most one, where the rasteriser takes the image operations lane by
// lane. On only where the renderer asks for it (a GPU tests the depth early by itself). Only
// draws that test the depth as greater may drop by it, and only those that also write the depth
// raise it.
layout(binding = 1, r32ui) uniform coherent uimage2D i_near;
ivec2 near_texel() { return ivec2(gl_FragCoord.xy); }
// The fragment's depth range over its pixel, from its depth at the centre and its slope; the
// samples lie within half a pixel of the centre. Taken before any branch.
vec2 pixel_depths() {
    float z = gl_FragCoord.z;
    float half_span = 0.5 * fwidth(z) * 1.001 + 2e-6 * z + 1e-12;
    return vec2(z - half_span, z + half_span);
}
bool behind_near(bool on, vec2 zr) {
    if (!on) return false;
    return zr.y < uintBitsToFloat(imageLoad(i_near, near_texel()).r);
}
// With the samples given (those the fragment covers and writes): only all of them raise it.
void raise_near_at(bool on, vec2 zr, int samples) {
    const int all = (1 << VZ_SAMPLES) - 1;
    if (!on || !(zr.x > 0.0) || (samples & all) != all) return;
    imageAtomicMax(i_near, near_texel(), floatBitsToUint(zr.x));
}
void raise_near(bool on, vec2 zr) { raise_near_at(on, zr, gl_SampleMaskIn[0]); }
// The bound in the G-buffer's own programs (the aircraft's hold their own constant).
#ifdef VZ_NEAR_BOUND
const bool GROUND_NEAR = true;
#else
const bool GROUND_NEAR = false;
#endif
#endif
