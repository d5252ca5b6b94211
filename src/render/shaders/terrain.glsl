// Terrain tiles: a 65 x 65 grid with skirts per Web Mercator tile, textured with its imagery,
// refined near the camera into ground materials. Water pixels carry depth, class and openness
// to the composite instead of a colour of their own.
layout(std140, binding = 20) uniform TileBlock {
    vec4 offset;  // tile centre minus camera; w cell size (m)
    vec4 info;    // zoom; corner in zoom-14 tiles minus the cover corner; packed cover corner bits
    vec4 tess;    // tessellated block: first column, first row, width, height
} T;
layout(binding = 21) uniform sampler2D t_img;
layout(binding = 22) uniform sampler2D t_mask;
layout(std430, binding = 23) readonly buffer TerrainVertices { float TV[]; };
layout(binding = 24) uniform sampler2D t_lights;
layout(binding = 25) uniform sampler2D t_cover;
layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;

const int GRID = 64;
const int GV = 65;
const float TN = 16.0;
const float TESS_K = 0.03;
const float DET_FAR = 1000.0;
const float GLOW_CELLS = 128.0;
const float GLOW_K = 0.0016;

vec3 local_up(vec3 P) { return normalize(P - G.planet.xyz); }
// Ground-fixed horizontal coordinates (m) of the material and noise lookups.
vec2 mat_coord(vec3 P) { return vec2(dot(P, G.east.xyz) + G.east.w, dot(P, G.north.xyz) + G.north.w); }

//@insert

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in float a_depth;
layout(location = 2) in vec3 a_nrm;
layout(location = 3) in float a_skirt;
layout(location = 4) in vec2 a_uv;
layout(location = 1) out vec3 v_p;
layout(location = 2) out vec3 v_n;
layout(location = 3) out vec2 v_tuv;
layout(location = 4) out float v_depth;

struct TVert {
    vec3 p;
    float depth;
    vec3 n;
    vec2 uv;
};
TVert tv(int i) {
    int b = i * 10;
    return TVert(vec3(TV[b], TV[b + 1], TV[b + 2]) + T.offset.xyz, TV[b + 3], vec3(TV[b + 4], TV[b + 5], TV[b + 6]),
                 vec2(TV[b + 8], TV[b + 9]));
}
TVert lerp_v(TVert a, TVert b, float t) {
    // Written so that t = 0 and t = 1 give the corners exactly: neighbours agree on shared edges.
    return TVert(a.p * (1.0 - t) + b.p * t, a.depth * (1.0 - t) + b.depth * t, a.n * (1.0 - t) + b.n * t,
                 a.uv * (1.0 - t) + b.uv * t);
}

// Water vertices ride the wave cascades (filtered for the vertex spacing sp, gone by 6 km, where
// a vertex is far coarser than the waves), so the sea's silhouette and horizon roll; then the
// craters move the ground. Skirts get neither.
void finish(vec3 P, vec3 N, vec2 uv, float depth, float skirt, float sp) {
    if (skirt < 0.5) {
        vec4 m = textureLod(t_mask, uv, 1.0);
        float fade = 1.0 - smoothstep(2500.0, 6000.0, length(P));
        if (m.r > 0.5 && fade > 0.0) {
            vec3 upn = local_up(P);
            float open = smoothstep(0.5, 1.0, textureLod(t_mask, uv, 3.0).r);
            vec3 w = ocean_disp(ocean_coord(P), sp, sea_state(m.g * 255.0 / 80.0, upn.z, open)) * fade;
            P += G.east.xyz * w.x + G.north.xyz * w.y + upn * w.z;
        }
#ifndef VZ_PLAIN_DAY
        P += local_up(P) * crater_field(P).w;
#endif
    }
    gl_Position = G.view_proj * vec4(P, 1.0);
    v_p = P;
    v_n = N;
    v_tuv = uv;
    v_depth = depth;
}

void vs() { finish(a_pos + T.offset.xyz, a_nrm, a_uv, a_depth, a_skirt, T.offset.w); }

// Into a sun cascade, with no fragment stage: the position alone (a last vertex stage keeps
// every output it writes).
void vs_shadow() { gl_Position = CS.vp * vec4(a_pos + T.offset.xyz, 1.0); }

bool in_block(int ci, int cj) {
    vec4 b = T.tess;
    return float(ci) >= b.x && float(ci) < b.x + b.z && float(cj) >= b.y && float(cj) < b.y + b.w;
}

void vs_cells() {
    int ci = gl_InstanceID % GRID, cj = gl_InstanceID / GRID;
    if (in_block(ci, cj)) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        v_p = vec3(0.0);
        v_n = vec3(0.0);
        v_tuv = vec2(0.0);
        v_depth = 0.0;
        return;
    }
    int v = gl_VertexID;
    TVert t = tv(GV * cj + ci + (v & 1) + GV * (v >> 1));
    finish(t.p, t.n, t.uv, t.depth, 0.0, T.offset.w);
}

float edge_level(vec3 M, float cell) {
    float sp = max(length(M) * TESS_K, cell / TN);
    return clamp(exp2(floor(log2(max(cell / sp, 1.0)))), 1.0, TN);
}
float snap(float k, float level) { return round(k * level / TN) / level; }

void vs_tess() {
    int w = max(int(T.tess.z), 1);
    int ci = int(T.tess.x) + gl_InstanceID % w, cj = int(T.tess.y) + gl_InstanceID / w;
    int a = gl_VertexID % 17, b = gl_VertexID / 17;
    int i00 = GV * cj + ci;
    TVert c00 = tv(i00), c10 = tv(i00 + 1), c01 = tv(i00 + GV), c11 = tv(i00 + GV + 1);
    float cell = T.offset.w;
    TVert r;
    if (b == 0 || b == 16) {
        TVert e0 = b == 0 ? c00 : c01, e1 = b == 0 ? c10 : c11;
        r = lerp_v(e0, e1, snap(float(a), edge_level(0.5 * (e0.p + e1.p), cell)));
    } else if (a == 0 || a == 16) {
        TVert e0 = a == 0 ? c00 : c10, e1 = a == 0 ? c01 : c11;
        r = lerp_v(e0, e1, snap(float(b), edge_level(0.5 * (e0.p + e1.p), cell)));
    } else {
        float lv = edge_level(0.5 * (c00.p + c11.p), cell);
        float fa = snap(float(a), lv), fb = snap(float(b), lv);
        // On the coarse mesh's own diagonal split.
        if (fa + fb <= 1.0) {
            r.p = c00.p + (c10.p - c00.p) * fa + (c01.p - c00.p) * fb;
            r.n = c00.n + (c10.n - c00.n) * fa + (c01.n - c00.n) * fb;
            r.uv = c00.uv + (c10.uv - c00.uv) * fa + (c01.uv - c00.uv) * fb;
            r.depth = c00.depth;
        } else {
            float ga = 1.0 - fa, gb = 1.0 - fb;
            r.p = c11.p + (c01.p - c11.p) * ga + (c10.p - c11.p) * gb;
            r.n = c11.n + (c01.n - c11.n) * ga + (c10.n - c11.n) * gb;
            r.uv = c11.uv + (c01.uv - c11.uv) * ga + (c10.uv - c11.uv) * gb;
            r.depth = c11.depth;
        }
    }
    vec3 P = r.p;
    float d = length(P);
    float far = cell / (2.0 * TESS_K);
    float e = min(min(r.uv.x, 1.0 - r.uv.x), min(r.uv.y, 1.0 - r.uv.y)) * float(GRID);
    float fade = (1.0 - smoothstep(0.5 * far, 0.9 * far, d)) * smoothstep(0.0, 1.0, e);
    float sp = max(d * TESS_K, cell / TN);
    if (fade > 0.0 && textureLod(t_mask, r.uv, 0.0).r < 0.05) {
        vec3 N = dot(r.n, r.n) > 1e-12 ? normalize(r.n) : local_up(P);
        P += N * relief(P, N, r.uv, sp) * fade;
    }
    finish(P, r.n, r.uv, r.depth, 0.0, mix(cell, sp, fade));
}
// The terrain from above, for the top-down masks: the height of the point rides in v_depth
// and the skirt flag in v_n.x, which the mask entries read instead of depth and normal.
void vs_top() {
    vec3 P = a_pos + T.offset.xyz;
    gl_Position = CS.vp * vec4(P, 1.0);
    v_p = P;
    v_n = vec3(a_skirt, 0.0, 0.0);
    v_tuv = a_uv;
    v_depth = height_of(P);
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec3 v_n;
layout(location = 3) in vec2 v_tuv;
layout(location = 4) in float v_depth;
layout(location = 0) out vec4 o_c;
layout(location = 1) out vec4 o_n;
layout(location = 2) out vec4 o_amb;

vec3 glow_dots(vec2 gq, float dens, mat2 J, float lv) {
    float cs = exp2(lv);
    uint bits = floatBitsToUint(T.info.w);
    uvec2 corner = uvec2(bits & 16383u, bits >> 14u) * 128u;
    uint csu = uint(cs);
    vec2 cq = gq * 128.0 / cs + vec2(corner % csu) / cs;
    uvec2 id = uvec2(ivec2(corner / csu) + ivec2(floor(cq)));
    uint ha = pcg(id.x ^ pcg(id.y + 0x9e3779b9u + uint(lv) * 0x632be5abu));
    uint hb = pcg(ha), hc = pcg(hb), hd = pcg(hc);
    vec4 u = vec4(uvec4(ha, hb, hc, hd) >> 8u) / 16777216.0;
    float p = 1.0 - pow(1.0 - clamp(1.8 * dens, 0.0, 0.999), pow(4.0, min(lv, 8.0)));
    if (u.x >= p) return vec3(0.0);
    mat2 Jl = J / cs;
    float det = determinant(Jl);
    if (abs(det) < 1e-12) return vec3(0.0);
    vec2 px = inverse(Jl) * (fract(cq) - vec2(0.3 + 0.4 * u.y, 0.3 + 0.4 * u.z));
    float area = 1.0 / max(abs(det), 1e-6);
    float w = 2.0 * fract(7.31 * u.w);
    vec3 col = u.w < 0.55 ? vec3(1.0, 0.55, 0.22) : (u.w < 0.9 ? vec3(1.0, 0.72, 0.42) : vec3(0.85, 0.9, 1.0));
    float big = clamp(0.12 * sqrt(area), 0.85, 6.0);
    return col * w * dens / p * area * exp(-dot(px, px) / (big * big)) / (PI * big * big);
}

float cover_at(ivec2 i) {
    if (any(lessThan(i, ivec2(0))) || any(greaterThanEqual(i, ivec2(64)))) return 0.0;
    return texelFetch(t_cover, i, 0).r;
}

// Beyond the building tiles the ground itself glows at night; where a building tile is drawn
// it takes over as it fades in.
vec3 city_glow(vec2 gq, float lights, mat2 J, vec3 up) {
    float night = night_at(up);
    if (night <= 0.0 || lights < 0.004) return vec3(0.0);
    vec2 q = gq - 0.5;
    ivec2 i0 = ivec2(floor(q));
    vec2 f = q - vec2(i0);
    float cl = mix(mix(cover_at(i0), cover_at(i0 + ivec2(1, 0)), f.x),
                   mix(cover_at(i0 + ivec2(0, 1)), cover_at(i0 + ivec2(1, 1)), f.x), f.y);
    float cover = cl * cl * (3.0 - 2.0 * cl);
    if (cover >= 0.999) return vec3(0.0);
    float fp0 = sqrt(abs(determinant(J)));
    float lv = clamp(log2(max(fp0, 1e-9) / 0.3), 0.0, 12.0);
    float l0 = floor(lv);
    vec3 col = mix(glow_dots(gq, lights, J, l0), glow_dots(gq, lights, J, l0 + 1.0), lv - l0);
    col = 0.75 * col + vec3(1.0, 0.62, 0.34) * lights * 0.25;
    return col * GLOW_K * G.sun_dir.w * night * (1.0 - cover);
}

// VZ_PLAIN_DAY: the program for a frame with no crater, scorch mark or photorealistic zone
// and no night on any ground drawn, whose light is the plain day's (common.glsl).
void fs() {
    // Derivatives first, while every pixel of the quad still runs.
    vec2 zr = pixel_depths();
    if (behind_near(GROUND_NEAR, zr)) discard;
    vec3 P = v_p;
    vec2 wc0 = mat_coord(P);
    vec2 wdx = dFdx(wc0), wdy = dFdy(wc0);
    float alt = height_of(P);
    float adx = dFdx(alt), ady = dFdy(alt);
    vec3 img = texture(t_img, v_tuv).rgb;
    vec4 m = texture(t_mask, v_tuv);
    float lights = texture(t_lights, v_tuv).r;
    vec2 gq = T.info.yz + v_tuv * exp2(14.0 - T.info.x);
    mat2 J = mat2(dFdx(gq) * GLOW_CELLS, dFdy(gq) * GLOW_CELLS);
    float openness = smoothstep(0.5, 1.0, textureLod(t_mask, v_tuv, 3.0).r);

    if (m.r > 0.5) {
        // Bathymetry is coarse and missing in bays: never shallower than a shore profile.
        float wclass = round(m.g * 255.0 / 80.0);
        float k = wclass < 1.5 ? 14.0 : (wclass > 2.5 ? 3.5 : 9.0);
        float profile = 0.35 + openness * openness * k;
        float depth = max(mix(min(v_depth, 1.2), v_depth, openness), profile);
        o_c = vec4(img, 1.0);
        o_n = vec4(max(depth, 0.15), wclass, openness, 1.0);
        o_amb = vec4(0.0);
        raise_near(GROUND_NEAR, zr);
        return;
    }

    // Where a photorealistic mesh stands, it is the ground; water always shows over it.
#ifndef VZ_PLAIN_DAY
    if (photo_hides(P, gl_FragCoord.xy)) discard;
#endif
    raise_near(GROUND_NEAR, zr);

    vec3 albedo = img;
    float dist = max(length(P), 1e-3);
    vec3 V = -P / dist;
    vec3 up = local_up(P);
    vec3 N = dot(v_n, v_n) > 1e-12 ? normalize(v_n) : up;
    bool low = G.quality.x > 1.5;
    float det_far = low ? 500.0 : DET_FAR;
#ifndef VZ_TERRAIN_LITE
    if (dist < det_far) {
        Detail dt = ground_detail(v_tuv, wc0, wdx, wdy, alt, adx, ady, img, N, V, dist, low);
        float fade = 1.0 - smoothstep(0.45 * det_far, det_far, dist);
        albedo = mix(img, dt.c, fade);
        N = normalize(N + dt.nd * fade);
    }
#endif
#ifndef VZ_PLAIN_DAY
    albedo = scorched(albedo, P, wc0);
#endif
    float wet = smoothstep(0.15, 0.45, textureLod(t_mask, v_tuv, 1.0).r) * (1.0 - smoothstep(800.0, 3000.0, dist));
    albedo *= 1.0 - 0.3 * wet;
#ifdef VZ_PLAIN_DAY
    vec3 colour = shade(P, N, albedo);
#else
    vec4 cr = crater_field(P);
    if (cr.w != 0.0 || dot(cr.xyz, cr.xyz) > 0.0) {
        N = normalize(N - cr.xyz);
        float rk = texture(t_wave, wc0 / 4.3).a, rk2 = texture(t_wave, wc0 / 0.8).a;
        vec3 soil = mix(vec3(0.11, 0.085, 0.06), vec3(0.19, 0.17, 0.15), smoothstep(0.4, 0.65, rk)) * (0.6 + 0.8 * rk2);
        albedo = mix(albedo, soil, clamp(1.6 * abs(cr.w) + 1.5 * length(cr.xyz), 0.0, 1.0));
    }
    vec3 colour = shade(P, N, albedo) + city_glow(gq, lights, J, up);
#endif
    colour = clamp(colour, 0.0, 60000.0);
    o_c = vec4(colour, 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}
// The height of our water surface where the tile is water.
void fs_top() {
    if (v_n.x > 0.5 || textureLod(t_mask, v_tuv, 0.0).r < 0.5) discard;
    o_c = vec4(0.0, v_depth, 0.0, 0.0);
}

// Where ground was drawn at all.
void fs_cover() {
    if (v_n.x > 0.5) discard;
    o_c = vec4(1.0, 0.0, 0.0, 0.0);
}
#endif
