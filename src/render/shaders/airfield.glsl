// Airfield pavement: runways, taxiways, aprons and painted strokes, blended over the terrain's
// G-buffer colour. The mesh carries no texture: surfaces and runway markings are drawn here from
// the ribbon coordinates, so they stay sharp close up and quiet far off.
layout(std140, binding = 20) uniform BTileBlock {
    vec4 offset;  // the layout's anchor minus the camera
    vec4 ax;
    vec4 ay;
} B;

const vec3 PAINT_R = vec3(0.45, 0.05, 0.04);
const vec3 PAINT_K = vec3(0.02, 0.02, 0.02);

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec4 a_q;
layout(location = 2) in vec4 a_r;
layout(location = 3) in float a_kind;
layout(location = 4) in vec2 a_loc;
layout(location = 1) out vec3 v_p;
layout(location = 2) out vec4 v_q;
layout(location = 3) flat out vec4 v_r;
layout(location = 4) flat out uint v_kind;
layout(location = 5) out vec2 v_loc;

void vs() {
    vec3 P = a_pos + B.offset.xyz;
    vec4 clip = G.view_proj * vec4(P, 1.0);
    // Pulled toward the eye (reverse depth) so the pavement wins over the terrain under it;
    // more far off, where the terrain is coarse and not levelled.
    float far_k = smoothstep(2500.0, 4500.0, clip.w);
    clip.z *= 1.0 + 0.0018 + 0.35 / max(clip.w, 0.5) + 0.02 * far_k;
    gl_Position = clip;
    v_p = P;
    v_q = a_q;
    v_r = a_r;
    v_kind = uint(a_kind + 0.5);
    v_loc = a_loc;
}

// The pavement's own depth, not pulled toward the eye, drawn before its colour wherever it
// lies in front of what is there: where no terrain tile is loaded under it the pavement is
// then the ground itself (and not the sea-level backdrop), and whatever stands on it is
// tested against its true surface.
void vs_depth() {
    v_p = a_pos + B.offset.xyz;
    gl_Position = G.view_proj * vec4(v_p, 1.0);
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec4 v_q;
layout(location = 3) flat in vec4 v_r;
layout(location = 4) flat in uint v_kind;
layout(location = 5) in vec2 v_loc;
layout(location = 0) out vec4 o_c;

// The kind of surface a program draws, fixed where its runs of triangles are all of one kind
// (see `pavement_runs`): a software rasteriser runs every kind's code for every fragment of a
// program that leaves it open.
#ifdef VZ_PAVE_KIND
#define PAVE_KIND uint(VZ_PAVE_KIND)
#else
#define PAVE_KIND v_kind
#endif

float band(float x, float w, float fw) { return clamp((w * 0.5 - abs(x)) / fw + 0.5, 0.0, 1.0) * min(1.0, w / fw); }
float span(float x, float lo, float hi, float fw) { return band(x - (lo + hi) * 0.5, hi - lo, fw); }

float wn(vec2 p, float s, float fw) { return textureLod(t_wave, p / s, log2(max(fw * 256.0 / s, 1.0))).a; }

float joints(vec2 u, vec2 a, float fw) {
    vec2 f = abs(fract(u / a + 0.5) - 0.5) * a;
    return max(band(f.x, 0.07, fw), band(f.y, 0.07, fw)) * (1.0 - smoothstep(0.02, 0.12, fw));
}

vec3 asphalt(vec2 loc, float fw, float tone) {
    return vec3(tone, tone, 1.03 * tone) * (0.72 + 0.3 * wn(loc, 47.0, fw) + 0.22 * wn(loc, 6.1, fw) + 0.18 * wn(loc, 1.3, fw));
}

vec3 concrete(vec2 loc, vec2 slab, vec2 size, float fw) {
    float h = hash2(floor(slab / size) + vec2(17.0, 3.0));
    vec3 c = vec3(0.36, 0.355, 0.335) * (0.8 + 0.18 * h + 0.25 * wn(loc, 33.0, fw) + 0.12 * wn(loc, 2.3, fw));
    c *= 1.0 - 0.35 * smoothstep(0.66, 0.85, wn(loc + vec2(41.0, 7.0), 9.0, fw));
    return c * (1.0 - 0.5 * joints(slab, size, fw));
}

// White paint of the threshold stripes, aiming point and touchdown zone at xs across and st
// past the threshold (the CPU places the numbers on the same layout).
float mark_layout(float xs, float st, float half_w, float len, int cls, float fw) {
    if (cls < 1) return 0.0;
    float ks = clamp(2.0 * half_w * 0.42, 6.0, 18.0) / 18.0;
    float sc = clamp(half_w / 22.9, 0.4, 1.0);
    float ax = abs(xs);
    float paint = 0.0;
    float gap = 3.0 * ks, pitch = 3.6 * ks;
    float u = (ax - gap) / pitch;
    float n_max = floor((half_w - 3.0 * ks - gap) / pitch);
    if (u > 0.0 && u < n_max) paint = max(paint, span(st, 6.0 * ks, 51.0 * ks, fw) * band(fract(u) - 0.25, 0.5, fw / pitch));
    float ap = len >= 2400.0 ? 400.0 : len >= 1200.0 ? 300.0 : max(0.22 * len, 120.0);
    float inner = 11.0 * sc;
    paint = max(paint, span(st, ap, ap + 45.0 * ks, fw) * span(ax, inner, inner + 9.0 * sc, fw));
    if (cls >= 2 && st < len * 0.5) {
        const float starts[5] = float[5](150.0, 450.0, 600.0, 750.0, 900.0);
        const float counts[5] = float[5](3.0, 2.0, 2.0, 1.0, 1.0);
        float lane = (ax - inner) / (3.3 * sc);
        for (int i = 0; i < 5; ++i) {
            float g = starts[i];
            if (abs(g - ap) < 60.0) continue;
            if (lane > 0.0 && lane < counts[i])
                paint = max(paint, span(st, g, g + 22.5, fw) * band(fract(lane) - 0.5 * 1.8 / 3.3, 1.8 / 3.3, fw / (3.3 * sc)));
        }
    }
    return paint;
}

// Where the photorealistic mesh stands in for the ground, the pavement leaves it its depth.
// It raises the near bound; the pavement's blended colour drops what that hides.
void fs_depth() {
    vec2 zr = pixel_depths();
    if (behind_near(GROUND_NEAR, zr) || photo_hides(v_p, gl_FragCoord.xy)) discard;
    raise_near(GROUND_NEAR, zr);
}

void fs() {
    vec3 P = v_p;
    if (behind_near(GROUND_NEAR, pixel_depths()) || photo_hides(P, gl_FragCoord.xy)) discard;
    float fw = max(max(fwidth(v_q.x), fwidth(v_q.y)), 0.004);
    float fwl = max(length(fwidth(v_loc)), 0.004);
    vec2 loc = v_loc;
    vec3 albedo = vec3(0.0);
    float a = 1.0, shine = 0.04, flood = 0.0;

    if (PAVE_KIND == 0u) {
        float x = v_q.x, along = v_q.y, half_w = v_q.z, len = v_q.w;
        int flags = int(v_r.z + 0.5);
        int cls = flags & 3;
        bool conc = (flags & 4) != 0, letter = (flags & 8) != 0;
        bool near0 = along < len * 0.5;
        float s = near0 ? along : len - along;
        float thr = near0 ? v_r.x : v_r.y;
        float xs = near0 ? x : -x;
        float st = s - thr;
        if (conc) albedo = concrete(loc, vec2(x + 100.0, along), vec2(7.5, 6.0), fwl);
        else albedo = asphalt(loc, fwl, 0.062) * (1.0 + 0.12 * smoothstep(0.4, 1.0, abs(x) / half_w));
        float zone = smoothstep(60.0, 260.0, st) * (1.0 - smoothstep(650.0, 1300.0, st)) * smoothstep(-5.0, 30.0, st);
        float lane = exp(-pow((abs(x) - 4.5) / 6.0, 2.0)) + 0.6 * exp(-pow(x / 3.0, 2.0));
        float streak = 0.6 + 0.8 * wn(vec2(4.0 * x, 0.08 * along), 1.0, 0.3 * fw);
        float rubber = zone * lane * streak;
        albedo *= 1.0 - clamp(rubber * (conc ? 0.8 : 0.55), 0.0, 0.85);

        float paint = mark_layout(xs, st, half_w, len, cls, fw);
        if (cls >= 1) {
            float sw = clamp(half_w / 25.0, 0.45, 0.9);
            paint = max(paint, band(abs(x) - (half_w - 0.6 - sw * 0.5), sw, fw));
        }
        float ks = clamp(2.0 * half_w * 0.42, 6.0, 18.0) / 18.0;
        float yn = (cls >= 1 ? 63.0 * ks : 6.0 * ks) + (letter ? 24.0 * ks : 0.0);
        if (min(along - v_r.x, len - along - v_r.y) > yn + 30.0 * ks) {
            float w = cls >= 2 ? 0.9 : 0.45;
            paint = max(paint, band(x, w, fw) * band(fract(along / 60.0) - 0.3, 0.6, fw / 60.0));
        }
        if (thr > 1.0) {
            if (abs(x) <= half_w - 1.0) paint = max(paint, span(st, -3.0, 0.0, fw));
            if (st < -10.0 && s > 5.0) {
                float k = mod(-st, 60.0);
                paint = max(paint, span(k, 18.0, 46.0, fw) * band(x, 0.9, fw));
                if (k > 6.0 && k < 18.0) {
                    float h = (k - 6.0) * 0.55;
                    paint = max(paint, span(k, 6.0, 18.0, fw) * clamp((h - abs(x)) / fw + 0.5, 0.0, 1.0) *
                                           clamp((abs(x) - (h - 1.3)) / fw + 0.5, 0.0, 1.0));
                }
            }
        }
        paint *= (0.82 + 0.18 * wn(3.0 * loc, 1.0, fw)) * (1.0 - 0.6 * clamp(rubber * 0.6, 0.0, 1.0));
        albedo = mix(albedo, PAINT_W, paint);
        a = clamp((half_w - abs(x)) / max(fw, 0.08) + 0.5, 0.0, 1.0) *
            clamp(min(along, len - along) / max(fw, 0.08) + 0.5, 0.0, 1.0);
        shine = conc ? 0.025 : 0.05;
    } else if (PAVE_KIND == 1u) {
        albedo = v_r.x > 0.5 ? concrete(loc, loc, vec2(5.0), fwl) * 0.95 : asphalt(loc, fwl, 0.075);
        a = clamp((v_q.z - abs(v_q.x)) / max(fw, 0.15) + 0.5, 0.0, 1.0);
    } else if (PAVE_KIND == 2u) {
        if (v_r.x > 0.5)
            albedo = concrete(loc, v_q.xy, vec2(5.0), fwl) * (1.0 - 0.3 * smoothstep(0.55, 0.8, wn(loc + vec2(9.0, 13.0), 23.0, fwl)));
        else
            albedo = asphalt(loc, fwl, 0.08);
        flood = v_q.z;
    } else {
        float fwu = max(fwidth(v_q.x), 0.004), fwv = max(fwidth(v_q.y), 0.004);
        float u = v_q.x, v = v_q.y, len = v_q.z, width = v_q.w;
        float cov = clamp(min(v, width - v) / fwv + 0.5, 0.0, 1.0) * min(1.0, width / fwv) *
                    clamp(min(u, len - u) / fwu + 0.5, 0.0, 1.0);
        if (v_r.y > 0.5) {
            float w4 = v / width * 4.0;
            cov *= band(fract(w4) - 0.5, 0.45, fwv * 4.0 / width) *
                   (w4 > 2.0 ? band(fract(u / 1.8) - 0.5, 0.5, fwu / 1.8) : 1.0);
        }
        int code = int(v_r.x + 0.5);
        albedo = code == 1 ? PAINT_Y : code == 2 ? PAINT_R : code == 3 ? PAINT_K : PAINT_W;
        a = cov * (0.8 + 0.2 * wn(3.0 * loc, 1.0, fwl));
        shine = 0.06;
    }
    if (a < 0.004) discard;

    vec3 N = normalize(P - G.planet.xyz);
    vec3 V = normalize(P);
    vec3 H = normalize(sun_v() - V);
    Light l = light_at(P);
    float sh = shadow_at(P, N);
    float spec = pow(max(dot(N, H), 0.0), 60.0) * shine * sh;
    vec3 extra = vec3(0.0);
    float night = night_at(N);
    if (flood > 0.0 && night > 0.0) extra = albedo * LAMP_COL * (0.6 + 0.4 * wn(loc, 140.0, fwl)) * night * 0.06 * G.sun_dir.w;
    vec3 colour = shade_lit(P, N, albedo, l, sh) + l.sun * spec + extra;
    o_c = vec4(clamp(colour, 0.0, 60000.0), a);
}
#endif
