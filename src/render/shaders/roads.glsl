// Street ribbons blended over the terrain's G-buffer colour. The mesh carries only the ribbon
// coordinates; asphalt, lanes, markings, kerbs and sidewalks are drawn here so they stay sharp
// close up and quiet far off.
layout(std140, binding = 20) uniform BTileBlock {
    vec4 offset;  // the tile's origin minus the camera
    vec4 ax;
    vec4 ay;
} B;

layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;

const vec3 PAINT_W = vec3(0.62, 0.62, 0.60);
const vec3 PAINT_Y = vec3(0.60, 0.42, 0.05);

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec4 a_q;
layout(location = 2) in float a_kind;
layout(location = 1) out vec3 v_p;
layout(location = 2) out vec4 v_q;
layout(location = 3) flat out uint v_kind;

void vs() {
    vec3 P = a_pos + B.offset.xyz;
    vec4 clip = G.view_proj * vec4(P, 1.0);
    // Pulled toward the eye (reverse depth) so the ribbon wins over the terrain it lies on.
    clip.z *= 1.0 + 0.0018 + 0.35 / max(clip.w, 0.5);
    gl_Position = clip;
    v_p = P;
    v_q = a_q;
    v_kind = uint(a_kind + 0.5);
}

// Seen from above into the photo mask (group 2 holds its view).
void vs_top() {
    vec3 P = a_pos + B.offset.xyz;
    gl_Position = CS.vp * vec4(P, 1.0);
    v_p = P;
    v_q = a_q;
    v_kind = uint(a_kind + 0.5);
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec4 v_q;
layout(location = 3) flat in uint v_kind;
layout(location = 0) out vec4 o_c;

float stripe(float x, float w, float fw) { return clamp((w * 0.5 - abs(x)) / fw + 0.5, 0.0, 1.0) * min(1.0, w / fw); }
float wn(vec2 p, float s, float fw) { return textureLod(t_wave, p / s, log2(max(fw * 256.0 / s, 1.0))).a; }

// Albedo and coverage of the road surface at (across, along).
vec4 road_surface(float across, float along, float half_w, uint kind, float endd, float fw) {
    fw = max(fw, 0.002);
    uint cls = kind & 15u;
    vec2 uv = vec2(across, along);
    float nA = textureLod(t_wave, uv / 31.0, 0.0).a, nB = wn(uv, 3.7, fw), nC = wn(uv, 0.9, fw);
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
    if ((kind & 64u) != 0u) {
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
        bool yellow = (kind & 32u) != 0u, oneway = (kind & 16u) != 0u;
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
        float wear = 0.55 + 0.45 * smoothstep(0.3, 0.6, nB);
        paint *= fade * wear * (1.0 - smoothstep(0.15, 0.5, fw));
        ypaint *= fade * wear * (1.0 - smoothstep(0.15, 0.5, fw));
        c = mix(c, PAINT_W, paint);
        c = mix(c, PAINT_Y, ypaint);
    }
    return vec4(c, edge);
}

// Street-lamp light on the surface: pools every 36 m (48 m on the big roads) along both sides.
float lamp_pool(float across, float along, float half_w, uint kind) {
    if ((kind & 16384u) == 0u) return 0.0;
    bool big = (kind & 15u) <= 1u;
    float spacing = big ? 48.0 : 36.0;
    float k = floor(along / spacing);
    float side = mod(k, 2.0) < 0.5 ? -1.0 : 1.0;
    float x = side * (half_w - (big ? 2.9 : 3.3));
    vec2 d = vec2(across - x, along - (k + 0.5) * spacing);
    return exp(-dot(d, d) / (big ? 120.0 : 70.0));
}

// The lamp pool and the road's height into the photo mask's blue and alpha: the photo mesh,
// which hides our roads, takes their lamps' light from there.
void fs_lamp_top() {
    o_c = vec4(0.0, 0.0, lamp_pool(v_q.x, v_q.y, v_q.z, v_kind), height_of(v_p));
}

void fs() {
    vec3 P = v_p;
    float across = v_q.x, along = v_q.y, half_w = v_q.z, endd = v_q.w;
    float fw = max(fwidth(across), fwidth(along));
    if (photo_hides(P, gl_FragCoord.xy)) discard;  // the photo mesh shows its own streets
    vec4 s = road_surface(across, along, half_w, v_kind, endd, fw);
    float a = s.a * (1.0 - smoothstep(2600.0, 4200.0, length(P)));
    if (a < 0.004) discard;
    vec3 N = normalize(P - G.planet.xyz);
    vec3 V = normalize(P);
    vec3 H = normalize(sun_v() - V);
    Light l = light_at(P);
    float spec = pow(max(dot(N, H), 0.0), 40.0) * 0.04 * shadow_at(P, N);
    vec3 lamps = s.rgb * LAMP_COL * lamp_pool(across, along, half_w, v_kind) * night_at(N) * 0.09 * G.sun_dir.w;
    vec3 colour = shade(P, N, s.rgb) + l.sun * spec + lamps;
    o_c = vec4(clamp(colour, 0.0, 60000.0), a);
}
#endif
