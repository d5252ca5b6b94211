// Photorealistic 3D tiles: photogrammetry meshes with one photograph each, drawn into the
// G-buffer inside the zone (dissolving into our own scenery at its edge, dithered into each
// other while they change level of detail), and their coverage mask drawn from above, which
// tells every other pass where a mesh stands.
layout(std140, binding = 20) uniform PhotoTileBlock {
    vec4 offset;  // tile origin minus the camera; w geometric error (m)
    vec4 lod;     // x how far faded in, y 1 while leaving
} PT;
layout(binding = 21) uniform sampler2D t_ph;  // the photograph, alpha how lit it was
layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_nrm;  // xyz the normal, w the building tag / 127
layout(location = 1) out vec3 v_ph_p;
layout(location = 2) out vec2 v_ph_uv;
layout(location = 3) out vec3 v_ph_n;
layout(location = 4) flat out float v_ph_tag;

void vs() {
    vec3 P = a_pos + PT.offset.xyz;
    gl_Position = G.view_proj * vec4(P, 1.0);
    v_ph_p = P;
    v_ph_uv = a_uv;
    v_ph_n = a_nrm.xyz;
    v_ph_tag = floor(a_nrm.w * 127.0 + 0.5);
}

// The pieces of a destroyed photographed building: each vertex follows the slot of its piece,
// whose rows hold the piece's rotation and camera-relative place; a piece that is gone (tint
// w 0) drops its triangles behind the near plane.
struct Slot {
    vec4 m0, m1, m2;
    vec4 tint;
};
layout(std430, binding = 22) readonly buffer SkinSlots { Slot SL[]; };
layout(location = 3) in uint a_slot;
layout(location = 5) flat out vec3 v_sk_tint;

void vs_skin() {
    Slot s = SL[a_slot];
    v_sk_tint = s.tint.rgb;
    v_ph_uv = a_uv;
    v_ph_tag = 0.0;
    if (s.tint.w < 0.5) {
        gl_Position = vec4(0.0, 0.0, -2.0, 1.0);
        v_ph_p = vec3(0.0);
        v_ph_n = vec3(0.0);
        return;
    }
    vec3 P = vec3(dot(s.m0.xyz, a_pos) + s.m0.w, dot(s.m1.xyz, a_pos) + s.m1.w, dot(s.m2.xyz, a_pos) + s.m2.w);
    vec3 n = a_nrm.xyz;
    v_ph_n = vec3(dot(s.m0.xyz, n), dot(s.m1.xyz, n), dot(s.m2.xyz, n));
    v_ph_p = P;
    gl_Position = G.view_proj * vec4(P, 1.0);
}

void vs_mask() { gl_Position = CS.vp * vec4(a_pos + PT.offset.xyz, 1.0); }

// Into a sun cascade (group 2 holds its matrix).
void vs_shadow() {
    vec3 P = a_pos + PT.offset.xyz;
    gl_Position = CS.vp * vec4(P, 1.0);
    v_ph_p = P;
    v_ph_uv = a_uv;
    v_ph_n = a_nrm.xyz;
    v_ph_tag = 0.0;
}
// The same for the program without a fragment stage: the position alone (a last vertex
// stage keeps every output it writes).
void vs_shadow_depth() { gl_Position = CS.vp * vec4(a_pos + PT.offset.xyz, 1.0); }
#endif

#ifdef VZ_FRAGMENT
layout(location = 0) out vec4 o_c;

layout(location = 1) in vec3 v_ph_p;
layout(location = 2) in vec2 v_ph_uv;
layout(location = 3) in vec3 v_ph_n;
layout(location = 4) flat in float v_ph_tag;
layout(location = 1) out vec4 o_n;
layout(location = 2) out vec4 o_amb;

void fs_mask() { o_c = vec4(1.0); }

const float PHOTO_AMB = 0.65;  // the relit mesh's share of the sky light by day

// The tile coming in shows where the noise is below its fade, the one leaving where it is above.
bool lod_keep(vec2 pixel) {
    if (PT.lod.x >= 1.0) return true;
    float n = ign(pixel + vec2(17.0, 41.0) + 5.588238 * mod(G.time.w, 64.0));
    return (PT.lod.y > 0.5 ? 1.0 - n : n) < PT.lod.x;
}

// How far our own light replaces the photographed one: none where our sun stands near the
// photographer's (the photo's shadows are sharper than ours), all of it some 35 degrees off.
float photo_relight(bool own) {
    if (own) return 1.0;
    return 1.0 - smoothstep(0.82, 0.97, dot(sun_v(), G.photo_sun.xyz)) * G.photo_sun.w;
}

// The lamp pools of our roads, which the mesh hides, spilt over kerbs onto pavements and the
// foot of walls, fading with height above the road (the mask holds pool and road height).
float photo_lamps(vec3 P, vec3 N, vec3 up) {
    vec4 c = G.photo_vp * vec4(P, 1.0);
    vec2 uv = c.xy * vec2(0.5, -0.5) + 0.5;
    if (any(lessThanEqual(uv, vec2(0.0))) || any(greaterThanEqual(uv, vec2(1.0)))) return 0.0;
    vec2 t = uv * 4096.0;
    vec2 base = floor(t - 0.5);
    float h = height_of(P);
    float sum = 0.0, wsum = 0.0;
    for (int k = 0; k < 4; ++k) {
        vec2 corner = base + vec2((k & 1) == 0 ? -1.0 : 1.0, (k & 2) == 0 ? -1.0 : 1.0);
        vec2 guv = (corner + 1.0) / 4096.0;  // the 2 x 2 block from `corner`
        vec4 pool = textureGather(t_photo, guv, 2);
        vec4 road = textureGather(t_photo, guv, 3);
        // Gather order: (0, 1), (1, 1), (1, 0), (0, 0) from the block's corner.
        vec2 at[4] = vec2[4](vec2(0.5, 1.5), vec2(1.5, 1.5), vec2(1.5, 0.5), vec2(0.5, 0.5));
        for (int i = 0; i < 4; ++i) {
            vec2 d = corner + at[i] - t;
            float w = exp(-dot(d, d) / (2.0 * 0.49));
            float dh = h - road[i];
            float fall = smoothstep(14.0, 5.0, dh) * smoothstep(-6.0, -1.5, dh) * (road[i] >= -5000.0 ? 1.0 : 0.0);
            sum += w * pool[i] * fall;
            wsum += w;
        }
    }
    return sum / max(wsum, 1e-4) * (0.55 + 0.45 * max(dot(N, up), 0.0));
}

// World-fixed coordinates square to a tagged building: (along its first axis, its second).
vec2 win_plane(vec3 P, float tag) {
    float angle = float((int(tag) - 1) & 63) * (PI / 2.0) / 63.0;
    float wx = dot(P, G.east.xyz) + G.east.w, wy = dot(P, G.north.xyz) + G.north.w;
    float c = cos(angle), s = sin(angle);
    return vec2(wx * c + wy * s, wy * c - wx * s);
}

// Lit windows on the walls of one of our buildings, a storey high on a grid square to it. `dw`
// holds the screen change of the two plane coordinates and of the height (taken before any
// branch, where derivatives are defined).
vec3 photo_windows(vec3 P, vec3 N, vec3 up, float tag, vec3 albedo, vec3 dw) {
    float lum = dot(albedo, vec3(0.3, 0.59, 0.11));
    float wall = 1.0 - smoothstep(0.3, 0.55, abs(dot(N, up)));
    float veg = clamp(((2.0 * albedo.g - albedo.r - albedo.b) / max(lum, 0.02) - 0.05) / 0.15, 0.0, 1.0);
    if (wall * (1.0 - veg) <= 0.0) return vec3(0.0);
    bool tall = tag > 64.0;
    float angle = float((int(tag) - 1) & 63) * (PI / 2.0) / 63.0;
    vec2 sxy = win_plane(P, tag);
    vec3 ax = G.east.xyz * cos(angle) + G.north.xyz * sin(angle);
    vec3 ay = cross(up, ax);
    bool along_y = abs(dot(N, ax)) > abs(dot(N, ay));
    float s = along_y ? sxy.y : sxy.x, d = along_y ? sxy.x : sxy.y;
    float side = along_y ? sign(dot(N, ax)) : sign(dot(N, ay));
    float face = mod(floor(d / 12.0 + 0.5), 1024.0) * 2.0 + side + (along_y ? 7.0 : 0.0);
    float fh = tall ? 3.7 : 3.0, cw = tall ? 1.6 : 2.6;
    vec2 g = vec2(s / cw, height_of(P) / fh);
    vec2 cell = mod(floor(g), 4096.0);
    vec2 f = fract(g);
    vec2 fw = max(vec2((along_y ? dw.y : dw.x) / cw, dw.z / fh), vec2(1e-4));
    float hx = tall ? 0.44 : 0.25, y0 = tall ? 0.25 : 0.3, y1 = tall ? 0.9 : 0.8;
    float bxg = clamp((hx - abs(f.x - 0.5)) / fw.x + 0.5, 0.0, 1.0);
    float byg = clamp(min(f.y - y0, y1 - f.y) / fw.y + 0.5, 0.0, 1.0);
    float glass = bxg * byg, frac_w = 2.0 * hx * (y1 - y0);
    vec2 block = mod(floor(sxy / 45.0), 512.0);
    float occ = hash2(block + 0.37);
    float hw = hash3(vec3(cell, face)), h2 = hash3(vec3(cell.yx * 1.7, face + 3.0));
    float litp, on, bright = 0.4 + 0.9 * h2;
    vec3 col, far_col;
    if (tall) {
        // Offices light whole floors at a time.
        litp = 0.2 * mix(0.1, 2.2, occ * occ);
        on = step(1.0 - litp, hash3(vec3(cell.y * 3.1, face, occ * 17.0))) * step(0.1, hw);
        bright *= 0.6;
        col = h2 >= 0.72 ? vec3(1.0, 0.85, 0.65) : vec3(0.82, 0.9, 1.0);
        far_col = vec3(1.0, 0.86, 0.68);
    } else {
        litp = 0.32 * mix(0.1, 1.7, occ * occ);
        on = step(1.0 - litp, hw);
        col = mix(vec3(1.0, 0.6, 0.28), vec3(1.0, 0.82, 0.6), smoothstep(0.3, 0.75, hash3(vec3(cell * 2.31, face))));
        far_col = vec3(1.0, 0.72, 0.42);
    }
    // Glass in the photograph is darker than the wall.
    float dark = clamp(1.4 - 3.0 * lum, 0.5, 1.2);
    vec3 near = col * on * bright * glass * dark;
    vec3 far = far_col * litp * frac_w * (tall ? 0.26 : 0.36);
    float aa = clamp(1.0 - 1.7 * max(fw.x, fw.y), 0.0, 1.0);
    return mix(far * 0.025, near * 0.015, aa) * wall * (1.0 - veg);
}

// The photograph lit by our sun. Flat (relighting off): the photograph holds the shading of its
// walls and the shadows of its streets, so the light comes mostly from above and only our
// aircraft's shadow is added. Relit: the photographed shadows (alpha) give way to ours as our
// sun moves away from the photographer's.
vec3 photo_shade(vec3 P, vec4 tex, vec3 N, float tag, bool own, vec3 dw) {
    Light l = light_at(P);
    vec3 up = l.upn;
    vec3 sun = sun_v();
    N = dot(N, N) > 1e-6 ? normalize(N) : up;
    if (dot(N, P) > 0.0) N = -N;
    vec3 albedo = tex.rgb;
    vec3 Nl;
    float shadow, ambk = 1.0;
    vec3 bounce = vec3(0.0);
    float night = night_at(up);
    if (G.photo_sun.w < 0.0) {
        Nl = normalize(0.7 * up + 0.3 * N);
        shadow = plane_shadow(P, N);
    } else {
        float w = photo_relight(own);
        float ours = w > 0.001 && G.csm.w > 0.0 ? shadow_world(P, N) : 1.0;
        shadow = mix(tex.a, ours, w) * plane_shadow(P, N);
        Nl = normalize(mix(up, N, mix(0.3, 0.75, w)));
        ambk = mix(1.0, PHOTO_AMB, 1.0 - night);
        bounce = vec3(0.15, 0.14, 0.12) * (l.sun * max(dot(up, sun), 0.0) * 0.8 / PI + l.amb) * (0.5 - 0.5 * dot(Nl, up));
    }
    float ndl = max(dot(Nl, sun), 0.0);
    vec3 moon = moon_light(up, l.h) * max(dot(Nl, G.moon.xyz), 0.0);
    float sky = (0.55 + 0.45 * dot(Nl, up)) * ambk;
    g_amb = albedo * (l.amb * sky + bounce);
    vec3 colour = albedo * ((l.sun * ndl * shadow + moon) / PI + l.amb * sky + bounce + point_light(P, N));
    if (night > 0.0) {
        vec3 glow = albedo * LAMP_COL * (photo_lamps(P, N, up) * 0.032);
        if (tag > 0.5) glow += photo_windows(P, N, up, tag, albedo, dw);
        colour += glow * night * G.sun_dir.w;
    }
    return colour;
}

void fs() {
    vec3 P = v_ph_p;
    vec2 pixel = gl_FragCoord.xy;
    vec3 dw = fwidth(vec3(win_plane(P, max(v_ph_tag, 1.0)), height_of(P)));
    if (!photo_keep(P, pixel) || !lod_keep(pixel)) discard;
    // Near our own water the mesh gives way (coarse tiles, whose water is only roughly level,
    // further above it).
    if (height_of(P) < photo_mask(P).y + 2.0 + 0.12 * PT.offset.w) discard;
    if (photo_cut(P)) discard;
    vec4 tex = texture(t_ph, v_ph_uv);
    // The photographed ground burns where a crash scorched it, as the terrain does.
    tex.rgb = scorched(tex.rgb, P, wave_coord(P));
    vec3 N = v_ph_n;
    vec3 colour = photo_shade(P, tex, N, v_ph_tag, false, dw);
    N = dot(N, N) > 1e-6 ? normalize(N) : normalize(P - G.planet.xyz);
    if (dot(N, P) > 0.0) N = -N;
    o_c = vec4(clamp(colour, 0.0, 60000.0), 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}

// A falling piece is lit by our own light only: the photographed shadows no longer fall on it.
layout(location = 5) flat in vec3 v_sk_tint;
void fs_skin() {
    vec3 P = v_ph_p;
    vec4 tex = texture(t_ph, v_ph_uv);
    vec3 colour = photo_shade(P, vec4(tex.rgb * v_sk_tint, 1.0), v_ph_n, 0.0, true, vec3(0.0));
    vec3 N = dot(v_ph_n, v_ph_n) > 1e-6 ? normalize(v_ph_n) : normalize(P - G.planet.xyz);
    if (dot(N, P) > 0.0) N = -N;
    o_c = vec4(clamp(colour, 0.0, 60000.0), 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}

// Into a sun cascade: nothing past the middle of the zone's band (our scenery casts there),
// over the mesh's still water or inside a destroyed building.
void fs_shadow() {
    vec3 P = v_ph_p;
    if (photo_fade(P) >= 0.5) discard;
    if (height_of(P) < photo_mask(P).y + 2.0 + 0.12 * PT.offset.w) discard;
    if (photo_cut(P)) discard;
}
#endif
