// Trees and undergrowth of the map tiles: instances of the shared procedural models, stood on
// the local vertical, turned, scaled, swaying in the wind or fallen, written to the G-buffer.
// Solid models (trunks, limbs, foliage masses) and, close up, leaf cards cut out by a mask.
layout(std140, binding = 22) uniform TreeTileBlock {
    vec4 offset;  // xyz tile origin minus the camera
    vec4 lod;     // x: draw-in of the finest foliage, y: share of sprays shown, z: 1 in the card pass
} TT;

// Impostors: beyond IMP_DIST a tree is one camera-facing quad showing pictures of its close-range
// model, taken at the start from 64 directions over the upper hemisphere (an 8 x 8 grid of
// pictures per species, one array layer each).
const float IMP_DIST = 120.0;
const float IMP_PAD = 0.94;  // the share of a picture's width the bounding sphere fills
layout(std140, binding = 41) uniform ImpBoundsBlock {
    vec4 b[40];  // per species: centre (model space) and radius of its bounding sphere
} IB;
layout(binding = 42) uniform sampler2DArray t_imp_alb;  // albedo and coverage, times coverage
layout(binding = 43) uniform sampler2DArray t_imp_nrm;  // normal in the picture, depth, openness
// Bake: 64 x species + picture; impostor draws: the species + 64 x the layer of its pictures;
// solid draws: 1 where the tree's impostor takes over beyond IMP_DIST.
layout(location = 0) uniform int u_imp;
layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;

// A tree's own factor on the level distances, from the bits of its position.
float tree_jit(vec4 a) {
    uint h = (floatBitsToUint(a.x) * 0x9E3779B9u) ^ (floatBitsToUint(a.z) * 0x85EBCA6Bu);
    uint h2 = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    return 1.0 + 0.12 * (float((h2 ^ (h2 >> 12)) & 0xFFFFu) / 32767.5 - 1.0);
}
// Leaf cards reach out to CARD_RANGE; within it a tree's foliage draws into its crown so that
// the cards carry the outline.
const float CARD_RANGE = 150.0;
float near_k(float d) { return 1.0 - smoothstep(0.9 * CARD_RANGE, CARD_RANGE, d); }
// The impostor stands in for the tree: the one comparison both the solid and the quad make.
bool imp_far(vec4 a, float d) { return d / tree_jit(a) >= IMP_DIST * tree_imp_k(); }

vec2 hemi_enc(vec3 d) {
    vec2 p = d.xz / (abs(d.x) + abs(d.y) + abs(d.z));
    return vec2(p.x + p.y, p.x - p.y);
}
struct ImpFrame {
    vec3 F, r, u;  // toward the camera, right, up
};
ImpFrame frame_from(vec3 F) {
    vec3 u = vec3(0.0, 1.0, 0.0) - F * F.y;
    if (dot(u, u) < 1e-6) u = vec3(0.0, 0.0, -1.0);
    u = normalize(u);
    ImpFrame f;
    f.F = F;
    f.u = u;
    f.r = cross(u, F);
    return f;
}
ImpFrame frame_of(vec2 cell) {
    vec2 o = cell / 7.0 * 2.0 - 1.0;
    vec2 p = vec2(o.x + o.y, o.x - o.y) * 0.5;
    return frame_from(normalize(vec3(p.x, 1.0 - abs(p.x) - abs(p.y), p.y)));
}
ImpFrame bake_frame() {
    int f = u_imp % 64;
    return frame_of(vec2(f % 8, f / 8));
}

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_nrm;
layout(location = 2) in vec4 a_col;
layout(location = 6) in vec4 a_uv;
layout(location = 7) in vec4 a_aux;
layout(location = 8) in vec4 ia;
layout(location = 9) in vec4 ib;
layout(location = 10) in vec4 i_tint;
layout(location = 1) out vec3 v_p;
layout(location = 2) out vec3 v_n;
layout(location = 3) out vec4 v_col;
layout(location = 4) out vec4 v_card;
layout(location = 5) out vec4 v_aux;
layout(location = 6) out vec3 v_l;

// Rodrigues' rotation of v about the unit axis k by angle a.
vec3 rotate_about(vec3 v, vec3 k, float a) {
    return v * cos(a) + cross(k, v) * sin(a) + k * dot(k, v) * (1.0 - cos(a));
}

// The drawing distance of an instance: 250 m or more marks a tree, less undergrowth, which
// shrinks into the ground between 70 % and 100 % of it.
float inst_far() { return i_tint.a * 255.0; }
float inst_fade(vec3 base) {
    float far = inst_far();
    float d = length(base);
    return far >= 250.0 ? 1.0 - smoothstep(2700.0, 3200.0, d) : 1.0 - smoothstep(0.7 * far, far, d);
}

// A model vertex stood on the local vertical, turned, scaled, swaying or fallen: its world
// position P and normal N and the noise coordinate L.
void tree_place(vec3 pos, vec3 nrm, bool flutter, out vec3 P, out vec3 N, out vec3 L) {
    vec3 base = ia.xyz + TT.offset.xyz;
    vec3 up = normalize(base - G.planet.xyz);
    vec3 e = normalize(cross(vec3(0.0, 0.0, 1.0), up) + vec3(1e-7, 0.0, 0.0));
    vec3 n = cross(up, e);
    vec3 sc = vec3(ib.w, 1.0, ib.w) * ia.w * inst_fade(base);
    float t = ib.z;
    vec3 lp = vec3(pos.x * cos(t) - pos.z * sin(t), pos.y, pos.x * sin(t) + pos.z * cos(t)) * sc;
    vec3 ln = normalize(vec3(nrm.x * cos(t) - nrm.z * sin(t), nrm.y, nrm.x * sin(t) + nrm.z * cos(t)) + vec3(0.0, 1e-5, 0.0));
    L = lp;
    float fall = length(ib.xy);
    if (fall < 0.01) {
        float ph = 0.07 * ia.x + 0.05 * ia.z;
        float tm = G.time.x;
        float bend = 0.0009 * lp.y * lp.y;
        lp.x += (sin(1.1 * tm + ph) + 0.5 * sin(2.7 * tm + 1.7 * ph)) * bend;
        lp.z += cos(0.9 * tm + 1.3 * ph) * bend;
        float fl = (flutter ? 1.0 : 0.0) * 0.05 * min(0.1 * lp.y, 1.0);
        lp += vec3(sin(3.1 * tm + 1.9 * lp.y + ph), 0.0, cos(2.6 * tm + 2.3 * lp.x + ph)) * fl;
    } else {
        vec2 dir = ib.xy / fall;
        vec3 axis = vec3(dir.y, 0.0, -dir.x);
        lp = rotate_about(lp, axis, fall);
        ln = rotate_about(ln, axis, fall);
    }
    P = base + e * lp.x + up * lp.y + n * lp.z;
    N = e * ln.x + up * ln.y + n * ln.z;
}

// The level of detail a tree needs at distance d, its own jitter on the level distances.
float lod_of(float d, vec4 a) {
    float dj = d / tree_jit(a);
    return float(dj >= 260.0) + float(dj >= 600.0) + float(dj >= 1200.0) + float(dj >= 2200.0);
}
// The vertex belongs to a model other than the one this tree needs: a run given with two
// neighbouring models draws each tree once. Undergrowth and loose trees have one model.
bool other_lod(float level, vec4 a, float d) {
    return inst_far() >= 250.0 && TT.offset.w < 0.5 && abs(lod_of(d, a) - level) > 0.5;
}

// Sun cascades: the solid model as it stands, without the draw-in; where the photorealistic
// mesh casts instead the tree is dropped. `own_level`: each tree keeps only its own model.
// The test comes first: in a run given with two models half the vertices are dropped, and
// they should cost no more than that.
void shadow_vertex(bool own_level) {
    vec3 base = ia.xyz + TT.offset.xyz;
    if (ia.w <= 0.0 || (own_level && other_lod(a_uv.x, ia, length(base))) || photo_shadow_gone(base)) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    vec3 P, N, L;
    tree_place(a_pos, a_nrm, a_col.a >= 0.5, P, N, L);
    gl_Position = CS.vp * vec4(P, 1.0);
}
void vs_shadow() { shadow_vertex(true); }
// The middle cascade: whole runs with the one model they are given.
void vs_shadow_fixed() { shadow_vertex(false); }


// `near`: the tree may stand within the leaf cards' range (pipeline "trees near"); its foliage
// then draws into the crown by its own distance.
void solid_vertex(bool near) {
    vec3 base = ia.xyz + TT.offset.xyz;
    float d = length(base);
    bool leaf = a_col.a >= 0.5;
    bool tree = inst_far() >= 250.0;
    bool cards = TT.lod.z > 0.5;
    float k = 0.0;
    // The models' draw-in offsets are sized for the whole of it: drawing in further would
    // pull the foliage through the crown. Loose trees (offset.w 1) get their leaf cards at
    // any distance in the one pipeline, so they draw in there too.
    if ((near || TT.offset.w > 0.5) && leaf && !cards && a_uv.x < 0.5) k = near_k(d);
    vec3 pos = a_pos + a_aux.xyz * k;
    vec3 P, N, L;
    tree_place(pos, a_nrm, leaf || cards, P, N, L);
    // Sprays come out one by one as a tree comes closer, a few fewer from 35 m out; undergrowth
    // shows all its blades and never becomes an impostor.
    float share = near_k(d) * mix(1.25, 1.0, smoothstep(35.0, 100.0, d));
    float hidden = (tree && cards && a_uv.z >= share) || ia.w <= 0.0 ? 1.0 : 0.0;
    // Where the species' impostor stands in (once the pictures are baked) the tree is hidden.
    if (u_imp == 1 && tree && imp_far(ia, d)) hidden = 1.0;
    gl_Position = hidden > 0.5 ? vec4(2.0, 2.0, 0.0, 1.0) : G.view_proj * vec4(P, 1.0);
    vec3 tn = leaf || cards ? i_tint.rgb : vec3(dot(i_tint.rgb, vec3(1.0 / 3.0)));
    v_p = P;
    v_n = N;
    v_col = vec4(a_col.rgb * tn * 2.0, a_col.a);
    v_card = a_uv;
    v_aux = a_aux;
    v_l = L + 0.37 * ia.xyz;
}
void vs() { solid_vertex(false); }
void vs_near() { solid_vertex(true); }
// Bake: an orthographic picture of the model, reversed depth, the foliage drawn in as close up.
void bake_vertex(vec3 p, float grow) {
    vec4 b = IB.b[u_imp / 64];
    ImpFrame fr = bake_frame();
    vec3 q = p - b.xyz;
    float s = b.w / IMP_PAD;
    gl_Position = grow <= 0.0 ? vec4(2.0, 2.0, 0.0, 1.0) : vec4(dot(q, fr.r) / s, dot(q, fr.u) / s, 0.5 + 0.5 * dot(q, fr.F) / s, 1.0);
    v_p = p;
    v_n = a_nrm;
    v_col = a_col;
    v_card = a_uv;
    v_aux = a_aux;
    v_l = p + vec3(7.31, 0.0, 3.17) * float(u_imp / 64);
}
void vs_bake() { bake_vertex(a_pos + (a_col.a >= 0.5 ? a_aux.xyz : vec3(0.0)), 1.0); }
// The sprays a tree has out when it hands over to its impostor.
void vs_bake_card() { bake_vertex(a_pos, clamp((1.0 - a_uv.z) * 4.0, 0.0, 1.0)); }

layout(location = 7) flat out ivec4 vi_cells;  // three picture cells (y x 8 + x) and the layer
layout(location = 8) flat out vec3 vi_w;
layout(location = 9) flat out vec4 vi_ex;      // w: metres per unit of stored depth
layout(location = 10) flat out vec3 vi_ey;
layout(location = 11) flat out vec3 vi_ez;
layout(location = 12) flat out vec3 vi_tint;
layout(location = 13) flat out vec3 vi_cs;
layout(location = 14) flat out vec4 vi_k01;
layout(location = 15) flat out vec2 vi_k2;
layout(location = 16) out vec3 vi_q;
layout(location = 17) out vec4 vi_uv01;
layout(location = 18) out vec2 vi_uv2;

void vs_imp() {
    vec3 base = ia.xyz + TT.offset.xyz;
    float d = length(base);
    vi_cells = ivec4(0);
    vi_w = vec3(0.0);
    vi_ex = vec4(0.0);
    vi_ey = vi_ez = vi_tint = vi_cs = vi_q = vec3(0.0);
    vi_k01 = vi_uv01 = vec4(0.0);
    vi_k2 = vi_uv2 = vec2(0.0);
    if (!(ia.w > 0.0) || !imp_far(ia, d) || d > tree_far()) {
        gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        return;
    }
    int layer = clamp(u_imp >> 6, 0, 39);
    vec2 corner = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1) * 2.0 - 1.0;
    vec4 b = IB.b[clamp(u_imp & 63, 0, 39)];
    // The tree's axes as the solid model stands and turns it.
    vec3 up = normalize(base - G.planet.xyz);
    vec3 e = normalize(cross(vec3(0.0, 0.0, 1.0), up) + vec3(1e-7, 0.0, 0.0));
    vec3 n = cross(up, e);
    float t = ib.z;
    vec3 ex = e * cos(t) + n * sin(t), ez = n * cos(t) - e * sin(t), ey = up;
    float s = ia.w * (1.0 - smoothstep(2700.0, 3200.0, d));
    vec3 sc = vec3(ib.w, 1.0, ib.w) * s;
    vec3 Cs = base + ex * b.x * sc.x + ey * b.y * sc.y + ez * b.z * sc.z;
    float R = b.w * s * max(ib.w, 1.0);
    float dc = length(Cs);
    vec3 V = Cs / dc;
    // The three pictures nearest the view; from below the horizon the rim's.
    vec3 lv = -vec3(dot(V, ex), dot(V, ey), dot(V, ez));
    lv.y = max(lv.y, 0.0);
    lv = normalize(lv + vec3(0.0, 1e-4, 0.0));
    vec2 g = (hemi_enc(lv) * 0.5 + 0.5) * 7.0;
    vec2 c0 = clamp(floor(g), 0.0, 6.0);
    vec2 fr = clamp(g - c0, 0.0, 1.0);
    vec2 cells[3] = vec2[3](c0, c0 + vec2(1.0, 0.0), c0 + vec2(0.0, 1.0));
    vec3 w = vec3(1.0 - fr.x - fr.y, fr.x, fr.y);
    if (fr.x + fr.y > 1.0) {
        cells[0] = c0 + vec2(1.0);
        w = vec3(fr.x + fr.y - 1.0, 1.0 - fr.y, 1.0 - fr.x);
    }
    vec3 upp = ey - V * dot(ey, V);
    if (dot(upp, upp) < 1e-4) upp = ez - V * dot(ez, V);
    upp = normalize(upp);
    vec3 rt = cross(V, upp);
    vec3 Q = Cs + (rt * corner.x + upp * corner.y) * R;
    // Where the ray through this corner meets each picture's plane, and how far that place moves
    // per unit of stored depth.
    vec3 q = Q - Cs;
    vec3 qm = vec3(dot(q, ex) / sc.x, dot(q, ey) / sc.y, dot(q, ez) / sc.z);
    vec3 vm = vec3(dot(V, ex) / sc.x, dot(V, ey) / sc.y, dot(V, ez) / sc.z);
    float span = b.w / IMP_PAD;
    vec2 uv[3], k[3];
    for (int i = 0; i < 3; ++i) {
        ImpFrame f = frame_of(cells[i]);
        float den = dot(vm, f.F);
        if (abs(den) < 1e-4) den = den < 0.0 ? -1e-4 : 1e-4;
        vec3 h = qm - vm * (dot(qm, f.F) / den);
        uv[i] = vec2(dot(h, f.r), dot(h, f.u)) / span;
        k[i] = vec2(dot(vm, f.r), dot(vm, f.u)) * b.w / (den * span);
    }
    // Drawn half its radius in front of its centre, so that slopes behind it do not cut it.
    gl_Position = G.view_proj * vec4(Q * (dc - 0.5 * R) / dc, 1.0);
    vi_cells = ivec4(int(cells[0].y) * 8 + int(cells[0].x), int(cells[1].y) * 8 + int(cells[1].x),
                     int(cells[2].y) * 8 + int(cells[2].x), layer);
    vi_w = w;
    vi_ex = vec4(ex, b.w * s);
    vi_ey = ey;
    vi_ez = ez;
    vi_tint = i_tint.rgb;
    vi_cs = Cs;
    vi_k01 = vec4(k[0], k[1]);
    vi_k2 = k[2];
    vi_q = Q;
    vi_uv01 = vec4(uv[0], uv[1]);
    vi_uv2 = uv[2];
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec3 v_n;
layout(location = 3) in vec4 v_col;
layout(location = 4) in vec4 v_card;
layout(location = 5) in vec4 v_aux;
layout(location = 6) in vec3 v_l;
layout(location = 7) flat in ivec4 vi_cells;
layout(location = 8) flat in vec3 vi_w;
layout(location = 9) flat in vec4 vi_ex;
layout(location = 10) flat in vec3 vi_ey;
layout(location = 11) flat in vec3 vi_ez;
layout(location = 12) flat in vec3 vi_tint;
layout(location = 13) flat in vec3 vi_cs;
layout(location = 14) flat in vec4 vi_k01;
layout(location = 15) flat in vec2 vi_k2;
layout(location = 16) in vec3 vi_q;
layout(location = 17) in vec4 vi_uv01;
layout(location = 18) in vec2 vi_uv2;
layout(location = 0) out vec4 o_c;
layout(location = 1) out vec4 o_n;
layout(location = 2) out vec4 o_amb;

vec3 tree_light(vec3 P, vec3 N, vec3 albedo, float open) {
    vec3 c = shade(P, N, albedo);
    return c * (0.55 + 0.45 * open);
}

// How much of a crown pixel is leaves when the crown is cut into clumps: deeper cuts where the
// crown is seen edge on; once the clumps are smaller than a pixel only their average shows.
float crown_cover(float cl, float fw, float facing, float amount) {
    if (amount < 0.001) return 1.0;
    float cut = (0.12 + 0.88 * smoothstep(0.15, 0.9, 1.0 - facing)) * amount;
    float thr = 0.25 + 0.72 * cut;
    float sharp = clamp((cl - thr) / max(fw, 1e-4) + 0.5, 0.0, 1.0);
    return mix(sharp, 1.0 - 0.9 * cut, smoothstep(0.12, 0.45, fw));
}

// `cut`: the crown's outline is cut into clumps close up and the cover becomes the pixel's
// sample mask (pipeline "trees near").
// The trees raise the near bound at the samples their own masks keep.
void solid_fragment(bool cut) {
    vec2 zr = pixel_depths();
    if (behind_near(GROUND_NEAR, zr)) discard;
    vec3 P = v_p;
    // Taken before any branch: the clump noise and its change across the screen.
    float cl = textureLod(t_noise, v_l * 0.31, 0.0).g;
    float fw = abs(dFdx(cl)) + abs(dFdy(cl));
    vec3 Ng = cross(dFdx(P), dFdy(P));
    if (photo_hides(P, gl_FragCoord.xy)) discard;  // the photo mesh has its own trees
    vec3 V = normalize(P);
    vec3 N = normalize(v_n);
    bool leaf = v_col.a >= 0.5;
    vec3 albedo = v_col.rgb;
    float cover = 1.0;
    if (leaf) {
        if (cut) {
            float dist = length(P);
            vec3 g = dot(Ng, Ng) > 1e-20 ? normalize(Ng) : N;
            float facing = abs(dot(normalize(N + g * sign(dot(g, N))), V));
            cover = crown_cover(cl, fw, facing, (1.0 - 0.4 * near_k(dist)) * near_k(dist));
        }
        // Clumps of the crown, darker inside.
        albedo *= (0.65 + 0.7 * cl) * (1.0 - 0.5 * smoothstep(0.1, 0.5, dot(N, -V)));
        if (dot(N, V) > 0.0) N = normalize(N - 1.6 * dot(N, V) * V);
    } else {
        float nb = textureLod(t_noise, v_l * vec3(1.7, 0.21, 1.7), 0.0).g;
        albedo *= 0.5 + 0.6 * nb + 0.2;
        if (v_card.w > 0.5 && v_card.w < 1.5)  // birch: dark marks on white bark
            albedo = mix(albedo, vec3(0.03, 0.028, 0.025), smoothstep(0.6, 0.68, textureLod(t_noise, v_l * vec3(0.8, 3.3, 0.8), 0.0).g));
    }
    // The cover as a share of the pixel's samples, turned by the pixel so that neighbours do
    // not cover the same ones. The mask is written on every path: samples of an invocation
    // that leaves it unwritten would be undefined.
    float n = ign(gl_FragCoord.xy);
#if VZ_SAMPLES > 1
    int all_bits = (1 << VZ_SAMPLES) - 1;
    int mask = all_bits;
    if (cut && cover < 1.0) {
        int cnt = int(min(floor(float(VZ_SAMPLES) * cover + n), float(VZ_SAMPLES)));
        if (cnt <= 0) discard;
        int rot = int(floor(float(VZ_SAMPLES) * ign(gl_FragCoord.yx + 31.0))) % VZ_SAMPLES;
        int bits = (1 << cnt) - 1;
        mask = ((bits << rot) | (bits >> (VZ_SAMPLES - rot))) & all_bits;
    }
    gl_SampleMask[0] = mask;
    raise_near_at(GROUND_NEAR, zr, mask & gl_SampleMaskIn[0]);
#else
    if (cut && n >= cover) discard;
    raise_near(GROUND_NEAR, zr);
#endif
    vec3 colour = tree_light(P, N, albedo, v_aux.w);
    o_c = vec4(clamp(colour, 0.0, 60000.0), 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}
void fs() { solid_fragment(false); }
void fs_cut() { solid_fragment(true); }

// Leaf cards: leaves, needles or blades cut out of the strip by a procedural mask. Gives how far
// inside the cut the pixel is (at most 0 outside) and the leaf's tone.
float card_mask(out float tone) {
    float style = v_card.w;
    float x = v_card.x, y = v_card.y * v_aux.x;
    float n = max(v_col.a, 1.0);
    float env = v_aux.x * sqrt(max(sin(3.14159 * clamp(0.06 + 0.9 * x, 0.0, 1.0)), 0.0));
    tone = 0.5;
    float inside;
    if (style < 0.5) {
        // Sprig: one leaf per cell along the twig, on alternating sides.
        vec2 c = vec2(x * n, abs(y) * n);
        vec2 f = fract(c) - 0.5;
        tone = hash2(floor(c) + v_card.z * 61.7);
        float half_w = 0.5 * v_aux.y * (1.0 - v_aux.z * abs(sin(12.0 * f.x)));
        inside = min(half_w - length(f * vec2(1.0, 1.3)) + 0.2, env - abs(y));
    } else if (style < 1.5) {
        // Pinnate: needles or leaflets slanted off a midrib.
        float xb = x - abs(y) * v_aux.z;
        float s = xb * n + 0.5;
        float f = abs(fract(s) - 0.5);
        tone = hash2(vec2(floor(s), 3.0));
        inside = min(0.5 * v_aux.y - f, env - abs(y));
    } else {
        // Blades of grass.
        float k = fract(v_card.y * 3.0 + v_card.z * 7.0);
        inside = (0.35 - abs(k - 0.5)) * (1.0 - x * x);
        tone = hash2(vec2(floor(v_card.y * 3.0), v_card.z));
    }
    return inside;
}
vec3 card_normal(vec3 P, vec3 V) {
    vec3 Ng = normalize(cross(dFdx(P), dFdy(P)));
    if (dot(Ng, V) > 0.0) Ng = -Ng;
    return normalize(0.7 * normalize(v_n) + 0.3 * Ng);
}

void fs_card() {
    vec2 zr = pixel_depths();
    if (behind_near(GROUND_NEAR, zr)) discard;
    vec3 P = v_p;
    vec3 V = normalize(P);
    float tone;
    if (card_mask(tone) <= 0.0 || photo_hides(P, gl_FragCoord.xy)) discard;
    raise_near(GROUND_NEAR, zr);
    vec3 N = card_normal(P, V);
    vec3 albedo = v_col.rgb * (0.72 + 0.56 * tone);
    vec3 colour = tree_light(P, N, albedo, v_aux.w);
    o_c = vec4(clamp(colour, 0.0, 60000.0), 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}

// Bake: unlit albedo and the picture's normal, depth through the bounding sphere and openness
// to the sky (0 on bark). Uncovered samples stay cleared, so the resolve leaves every value
// times the coverage.
void bake_out(vec3 albedo, vec3 N, float open) {
    vec4 b = IB.b[u_imp / 64];
    ImpFrame fr = bake_frame();
    o_c = vec4(albedo, 1.0);
    o_n = vec4(vec2(dot(N, fr.r), dot(N, fr.u)) * 0.5 + 0.5, clamp(0.5 + 0.5 * dot(v_p - b.xyz, fr.F) / b.w, 0.0, 1.0), open);
}
void fs_bake() {
    ImpFrame fr = bake_frame();
    vec3 V = -fr.F;
    vec3 N = normalize(v_n + vec3(0.0, 1e-6, 0.0));
    if (v_col.a >= 0.5) {
        float cl = textureLod(t_noise, v_l * 0.31, 0.0).g;
        vec3 albedo = v_col.rgb * (0.65 + 0.7 * cl) * (1.0 - 0.5 * smoothstep(0.1, 0.5, dot(N, -V)));
        if (dot(N, V) > 0.0) N = normalize(N - 1.6 * dot(N, V) * V);
        bake_out(albedo, N, max(v_aux.w, 0.04));
    } else {
        float nb = textureLod(t_noise, v_l * vec3(1.7, 0.21, 1.7), 0.0).g;
        vec3 albedo = v_col.rgb * (0.5 + 0.6 * nb + 0.2);
        if (v_card.w > 0.5 && v_card.w < 1.5)
            albedo = mix(albedo, vec3(0.03, 0.028, 0.025), smoothstep(0.6, 0.68, textureLod(t_noise, v_l * vec3(0.8, 3.3, 0.8), 0.0).g));
        bake_out(albedo, N, 0.0);
    }
}
void fs_bake_card() {
    float tone;
    if (card_mask(tone) <= 0.0) discard;
    ImpFrame fr = bake_frame();
    vec3 N = card_normal(v_p, -fr.F);
    bake_out(v_col.rgb * (0.72 + 0.56 * tone), N, max(v_aux.w, 0.04));
}

// A distant tree: its three nearest pictures, each moved along the ray by the stored depth,
// blended and lit like the solid tree.
void fs_imp() {
    vec2 zr = pixel_depths();
    if (behind_near(GROUND_NEAR, zr) || photo_hides(vi_q, gl_FragCoord.xy)) discard;
    float tf = tree_far();
    if (ign(gl_FragCoord.xy) >= 1.0 - smoothstep(0.8 * tf, tf, length(vi_cs))) discard;
    float cellpx = float(textureSize(t_imp_alb, 0).x) / 8.0;
    float top = float(textureQueryLevels(t_imp_alb) - 1);
    vec2 uv[3] = vec2[3](vi_uv01.xy, vi_uv01.zw, vi_uv2);
    vec2 ks[3] = vec2[3](vi_k01.xy, vi_k01.zw, vi_k2);
    float lod = clamp(log2(max(length(dFdx(uv[0])), length(dFdy(uv[0]))) * 0.5 * cellpx) - 0.5, 0.0, top);
    float halfb = 0.5 * exp2(ceil(lod)) / cellpx;  // half a texel of the coarser level
    vec3 ww = pow(max(vi_w, vec3(0.0)), vec3(12.0));
    bool low = G.quality.x > 1.5;
    if (low) ww = step(vec3(max(ww.x, max(ww.y, ww.z))), ww);  // one picture; ties share
    ww /= max(ww.x + ww.y + ww.z, 1e-20);
    float layer = float(vi_cells.w);
    vec4 acc = vec4(0.0);
    vec3 nm = vec3(0.0);
    float depth = 0.0, open = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (ww[i] < 0.002) continue;
        vec2 c = vec2(vi_cells[i] % 8, vi_cells[i] / 8);
        ImpFrame f = frame_of(c);
        vec2 u = uv[i];
        if (!low) {
            for (int it = 0; it < 2; ++it) {
                vec2 l = vec2(0.5 + 0.5 * u.x, 0.5 - 0.5 * u.y);
                vec3 a0 = vec3((c + clamp(l, halfb, 1.0 - halfb)) / 8.0, layer);
                vec4 A0 = textureLod(t_imp_alb, a0, lod + 1.0);
                if (A0.a < 0.05) break;
                float D0 = textureLod(t_imp_nrm, a0, lod + 1.0).z / A0.a;
                u = uv[i] + ks[i] * (2.0 * D0 - 1.0);
            }
        }
        vec2 loc = vec2(0.5 + 0.5 * u.x, 0.5 - 0.5 * u.y);
        if (any(lessThan(loc, vec2(0.0))) || any(greaterThan(loc, vec2(1.0)))) continue;
        vec3 auv = vec3((c + clamp(loc, halfb, 1.0 - halfb)) / 8.0, layer);
        vec4 A = textureLod(t_imp_alb, auv, lod);
        if (A.a < 0.002) continue;
        vec4 Nn = textureLod(t_imp_nrm, auv, lod);
        vec2 nv = Nn.xy / A.a * 2.0 - 1.0;
        nm += (nv.x * f.r + nv.y * f.u + sqrt(max(1.0 - dot(nv, nv), 0.0)) * f.F) * ww[i] * A.a;
        acc += A * ww[i];
        depth += Nn.z * ww[i];
        open += Nn.w * ww[i];
    }
    float cover = acc.a;
    uint mask = coverage_mask(cover, ign(gl_FragCoord.xy + 0.37));
    if (cover <= 0.0 || mask == 0u) discard;
    gl_SampleMask[0] = int(mask);
    raise_near_at(GROUND_NEAR, zr, int(mask) & gl_SampleMaskIn[0]);
    float inv = 1.0 / max(cover, 1e-4);
    float ao = open * inv;
    float leaf = smoothstep(0.015, 0.035, ao);
    vec3 nmod = normalize(nm + vec3(0.0, 1e-6, 0.0));
    vec3 N = normalize(vi_ex.xyz * nmod.x + vi_ey * nmod.y + vi_ez * nmod.z);
    vec3 V = normalize(vi_q);
    vec3 P = vi_q - V * ((depth * inv * 2.0 - 1.0) * vi_ex.w);
    // Far off the crown shades as one rough ball.
    float ball = smoothstep(200.0, 700.0, length(vi_q)) * leaf;
    N = normalize(N + 0.8 * ball * normalize(P - vi_cs + 0.25 * vi_ex.w * vi_ey));
    vec3 tn = leaf > 0.5 ? vi_tint : vec3(dot(vi_tint, vec3(1.0 / 3.0)));
    vec3 albedo = acc.rgb * inv * tn * 2.0;
    vec3 colour = tree_light(P, N, albedo, leaf > 0.5 ? ao : 0.0);
    o_c = vec4(clamp(colour, 0.0, 60000.0), 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}
#endif
