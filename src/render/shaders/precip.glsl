// Weather close up over the lit scene and the clouds: rain streaks blurred along their motion
// relative to the camera, hail in a storm's core, the grey veil of the rain too far or too fine
// to draw drop by drop, and lightning channels. Streaks and channels are thin screen-space
// quads dimmed by the clouds and rain shafts in front of them; they write how much they cover
// into the target's alpha so that the anti-aliasing lets this frame's colour win there.
layout(binding = 20) uniform sampler2D t_depth;
layout(binding = 21) uniform sampler2D t_chist;  // alpha: transmittance of the clouds in front
layout(binding = 23) uniform sampler2D t_cdist;  // red: their weighted distance (km), 0 for none

const float SHUTTER = 0.009;
const uint RAIN_N0 = 8192u;
const uint RAIN_N1 = 32768u;
const uint RAIN_N2 = 81920u;
const float APERTURE = 0.014;
const float VEIL_MAX = 0.45;
const float BOLT_K = 8.0;

float u01(uint h) { return float(h & 0xffffffu) / 16777216.0; }

float rain_intensity() { return fract(G.rain[0].w); }
float rain_hail() { return floor(G.rain[0].w) / 15.0; }

// How much of what lies d metres along the pixel's ray shows through the clouds.
float cloud_cover(vec2 pixel, float d) {
    ivec2 size = textureSize(t_chist, 0);
    ivec2 p = clamp(ivec2(pixel * 0.5), ivec2(0), size - 1);
    float T = texelFetch(t_chist, p, 0).a;
    float dc = texelFetch(t_cdist, p, 0).r * 1000.0;
    if (dc <= 0.0) return 1.0;
    return mix(T, 1.0, smoothstep(-0.12, 0.12, (dc - d) / max(d, 1.0)));
}

// The light raindrops send back toward the eye.
vec3 rain_light(vec3 dir, float k) {
    Light l = light_at_nv(vec3(0.0));
    vec3 amb = l.amb;
    if (G.stormfx.z > 0.0) amb = max(amb - 0.75 * flash_light(vec3(0.0)), vec3(0.0));
    float glint = pow(max(dot(dir, sun_v()), 0.0), 8.0);
    return (amb * 0.18 + l.sun * (0.002 + 0.03 * glint)) * k;
}

#ifdef VZ_VERTEX
const vec2 LINE_CORNERS[6] = vec2[6](vec2(-1, 0), vec2(1, 0), vec2(1, 1), vec2(-1, 0), vec2(1, 1), vec2(-1, 1));

struct LineQuad {
    vec4 clip;
    vec3 q;  // pixels across, pixels along from a, length in pixels
    bool rejected;
};

// A segment between camera-relative points drawn as a screen quad hw pixels to either side
// and reaching hw pixels past each end; an end behind twice the near plane is moved onto it.
LineQuad line_quad(vec3 a, vec3 b, float hw, int vertex) {
    LineQuad o;
    o.rejected = false;
    float wn = 2.0 * G.misc.x;
    vec4 ca = G.view_proj * vec4(a, 1.0), cb = G.view_proj * vec4(b, 1.0);
    if (ca.w < wn && cb.w < wn) {
        o.rejected = true;
        o.clip = vec4(2.0, 2.0, 2.0, 1.0);
        o.q = vec3(0.0);
        return o;
    }
    if (ca.w < wn) ca = G.view_proj * vec4(mix(a, b, (wn - ca.w) / (cb.w - ca.w)), 1.0);
    else if (cb.w < wn) cb = G.view_proj * vec4(mix(b, a, (wn - cb.w) / (ca.w - cb.w)), 1.0);
    vec2 half_size = G.screen.xy * 0.5;
    vec2 sa = ca.xy / ca.w * half_size, sb = cb.xy / cb.w * half_size;
    vec2 dv = sb - sa;
    float len = length(dv);
    vec2 dir = len > 0.001 ? dv / len : vec2(0.0, 1.0);
    vec2 perp = vec2(-dir.y, dir.x);
    vec2 c = LINE_CORNERS[vertex % 6];
    vec4 clip = mix(ca, cb, c.y);
    vec2 off = perp * c.x * hw + dir * (2.0 * c.y - 1.0) * hw;
    clip.xy += off / half_size * clip.w;
    o.clip = clip;
    o.q = vec3(c.x * hw, c.y * len + (2.0 * c.y - 1.0) * hw, len);
    return o;
}
#endif

// --- Rain drops ---

#if defined(VZ_VERTEX)
layout(location = 1) out vec3 v_q;
layout(location = 2) flat out vec3 v_p;
layout(location = 3) flat out vec4 v_col;

void reject_drop() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_q = vec3(0.0);
    v_p = vec3(1.0);
    v_col = vec4(0.0);
}

void vs_rain() {
    // One draw of six vertices a drop: a software rasteriser shades a whole batch of vertices
    // at once, where it would set up every instance of six on its own.
    uint i = uint(gl_VertexID / 6);
    float intensity = rain_intensity(), hail = rain_hail();
    uint h0 = pcg(i * 2654435761u + 7u);
    if (u01(h0) > sqrt(intensity)) {
        reject_drop();
        return;
    }
    float B = i < RAIN_N0 ? 8.0 : i < RAIN_N1 ? 20.0 : i < RAIN_N2 ? 50.0 : 200.0;
    uint h1 = pcg(h0), h2 = pcg(h1), h3 = pcg(h2), h4 = pcg(h3);
    vec3 l = (fract(vec3(u01(h1), u01(h2), u01(h3)) + G.rain[0].xyz / B) - 0.5) * B;
    vec3 P = G.east.xyz * l.x + G.north.xyz * l.y + G.up.xyz * l.z;
    float dist = length(P);
    float near = G.rain[1].w;
    float fade = smoothstep(near, 1.6 * near + 1.0, dist) * (1.0 - smoothstep(0.3 * B, 0.5 * B, dist)) *
                 (0.15 + 0.85 * u01(pcg(h4)));
    if (fade <= 0.0) {
        reject_drop();
        return;
    }
    vec4 cp = G.view_proj * vec4(P, 1.0);
    if (cp.w > 0.0 && (abs(cp.x) > 1.3 * cp.w + 2.0 || abs(cp.y) > 1.3 * cp.w + 2.0)) {
        reject_drop();
        return;
    }
    bool stone = u01(pcg(h4 ^ 0x5bd1e995u)) < 0.4 * hail;
    float D = mix(0.0007, 0.004, u01(h4) * u01(h4)) * (0.6 + 0.6 * intensity);
    vec3 v = G.rain[1].xyz;
    if (stone) {
        D = mix(0.008, 0.025, u01(h3));
        v -= G.up.xyz * mix(15.0, 25.0, u01(h2));
    }
    float ls = length(v) * SHUTTER;
    vec3 a = P - v * SHUTTER * 0.5, b = P + v * SHUTTER * 0.5;
    float core = D / (dist * G.misc.w);
    float coc = APERTURE / (dist * G.misc.w);
    float w = sqrt(core * core + coc * coc + 1.69);
    LineQuad lq = line_quad(a, b, 0.75 * w + 0.5, gl_VertexID);
    if (lq.rejected) {
        reject_drop();
        return;
    }
    float blur = pow(0.03 / (ls + 0.03), 0.7);
    float alpha = clamp(1.6 * sqrt(min(1.6 * core / w, 1.0)) * blur, 0.0, stone ? 0.6 : 0.25) * fade *
                  mix(0.45, 1.0, intensity);
    gl_Position = lq.clip;
    v_q = vec3(lq.q.xy, dist);
    v_p = vec3(w * 0.5, lq.q.z, max(w * 0.5, 1.0));
    v_col = vec4(rain_light(P / max(dist, 0.001), stone ? 6.0 : 2.5), alpha);
}
#endif

#if defined(VZ_FRAGMENT)
layout(location = 1) in vec3 v_q;
layout(location = 2) flat in vec3 v_p;
layout(location = 3) flat in vec4 v_col;
layout(location = 0) out vec4 o_c;

void fs_rain() {
    float x = v_q.x / max(v_p.x, 0.5);
    float across = exp(-1.4 * x * x);
    float along = clamp(min(v_q.y, v_p.y - v_q.y) / v_p.z + 0.5, 0.0, 1.0);
    float a = v_col.a * across * along * cloud_cover(gl_FragCoord.xy, v_q.z);
    o_c = vec4(v_col.rgb * a, a);
}
#endif

// --- The veil ---

#if defined(VZ_VERTEX)
layout(location = 4) flat out vec4 v_veil;
layout(location = 5) flat out float v_dv;

void vs_veil() {
    int i = gl_VertexID;
    vec2 p = vec2(float((i << 1) & 2), float(i & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.9999, 1.0);
    float intensity = rain_intensity();
    float op = VEIL_MAX * pow(intensity, 0.8);
    if (G.nimbo[0].w > 0.0) op *= 1.0 - 0.5 * nimbo_area(-G.planet.xyz);
    v_veil = vec4(rain_light(-G.up.xyz, 1.0), op);
    v_dv = mix(3000.0, 700.0, intensity);
}
#endif

#if defined(VZ_FRAGMENT)
layout(location = 4) flat in vec4 v_veil;
layout(location = 5) flat in float v_dv;

void fs_veil() {
    ivec2 px = ivec2(gl_FragCoord.xy);
    float z = texelFetch(t_depth, px, 0).r;
    vec2 uv = (gl_FragCoord.xy) * G.screen.zw;
    float d = z == 0.0 ? 1e6 : length(view_ray(uv) / z);
    float a = v_veil.a * (1.0 - exp(-d / v_dv));
    o_c = vec4(v_veil.rgb * a, a);
}
#endif

// --- Lightning channels ---

#if defined(VZ_VERTEX)
layout(location = 6) in vec4 a_seg_a;
layout(location = 7) in vec4 a_seg_b;
layout(location = 7) out vec3 v_bq;
layout(location = 8) flat out vec4 v_bp;

void vs_bolt() {
    vec3 mid = (a_seg_a.xyz + a_seg_b.xyz) * 0.5;
    float dist = length(mid);
    float core = max(a_seg_a.w / (dist * G.misc.w), 2.2) * 0.5;
    float hw = core + 5.0 + 22.0 * clamp(a_seg_b.w, 0.0, 1.0);
    LineQuad lq = line_quad(a_seg_a.xyz, a_seg_b.xyz, hw, gl_VertexID);
    gl_Position = lq.rejected ? vec4(2.0, 2.0, 2.0, 1.0) : lq.clip;
    v_bq = vec3(lq.q.xy, dist);
    v_bp = vec4(core, hw, a_seg_b.w, lq.q.z);
}
#endif

#if defined(VZ_FRAGMENT)
layout(location = 7) in vec3 v_bq;
layout(location = 8) flat in vec4 v_bp;

void fs_bolt() {
    float len = v_bp.w;
    // Cut square at the end: the next segment's round start fills the joint, so the summed
    // glow does not bead into bright dots at every kink.
    if (v_bq.y > len) discard;
    float x = v_bq.y < 0.0 ? length(v_bq.xy) : abs(v_bq.x);
    float core = clamp(v_bp.x + 0.6 - x, 0.0, 1.0);
    float fall = 1.0 - smoothstep(0.4, 1.0, x / v_bp.y);
    float halo = (0.12 * exp(-x / 2.5) + 0.03 * exp(-x / 8.0)) * fall;
    float ext = (RAYLEIGH.g + (MIE_S + MIE_A) * G.weather.w) * 0.8;
    float seen = exp(-v_bq.z * ext) * cloud_cover(gl_FragCoord.xy, v_bq.z);
    float bright = v_bp.z * seen;
    vec3 col = (vec3(0.92, 0.94, 1.0) * core + vec3(0.62, 0.66, 1.0) * halo) * bright * BOLT_K / max(G.time.z, 0.05);
    o_c = vec4(col, clamp(core * min(30.0 * bright, 1.0), 0.0, 1.0));
}
#endif
