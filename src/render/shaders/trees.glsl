// Trees and undergrowth of the map tiles: instances of the shared procedural models, stood on
// the local vertical, turned, scaled, swaying in the wind or fallen, written to the G-buffer.
// Solid models (trunks, limbs, foliage masses) and, close up, leaf cards cut out by a mask.
layout(std140, binding = 22) uniform TreeTileBlock {
    vec4 offset;  // xyz tile origin minus the camera
    vec4 lod;     // x: draw-in of the finest foliage, y: share of sprays shown, z: 1 in the card pass
} TT;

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

void vs() {
    vec3 base = ia.xyz + TT.offset.xyz;
    vec3 up = normalize(base - G.planet.xyz);
    vec3 e = normalize(cross(vec3(0.0, 0.0, 1.0), up) + vec3(1e-7, 0.0, 0.0));
    vec3 n = cross(up, e);
    bool leaf = a_col.a >= 0.5;
    float fade = 1.0 - smoothstep(2700.0, 3200.0, length(base));
    vec3 sc = vec3(ib.w, 1.0, ib.w) * ia.w * fade;
    float t = ib.z;
    // Close up the foliage draws into the crown so that the leaf cards carry the outline.
    vec3 pos = a_pos + a_aux.xyz * (leaf && TT.lod.z < 0.5 && a_uv.x < 0.5 ? TT.lod.x : 0.0);
    vec3 lp = vec3(pos.x * cos(t) - pos.z * sin(t), pos.y, pos.x * sin(t) + pos.z * cos(t)) * sc;
    vec3 ln = normalize(vec3(a_nrm.x * cos(t) - a_nrm.z * sin(t), a_nrm.y, a_nrm.x * sin(t) + a_nrm.z * cos(t)) + vec3(0.0, 1e-5, 0.0));
    vec3 L = lp;
    float fall = length(ib.xy);
    if (fall < 0.01) {
        float ph = 0.07 * ia.x + 0.05 * ia.z;
        float tm = G.time.x;
        float bend = 0.0009 * lp.y * lp.y;
        lp.x += (sin(1.1 * tm + ph) + 0.5 * sin(2.7 * tm + 1.7 * ph)) * bend;
        lp.z += cos(0.9 * tm + 1.3 * ph) * bend;
        float fl = (leaf || TT.lod.z > 0.5 ? 1.0 : 0.0) * 0.05 * min(0.1 * lp.y, 1.0);
        lp += vec3(sin(3.1 * tm + 1.9 * lp.y + ph), 0.0, cos(2.6 * tm + 2.3 * lp.x + ph)) * fl;
    } else {
        vec2 dir = ib.xy / fall;
        vec3 axis = vec3(dir.y, 0.0, -dir.x);
        lp = rotate_about(lp, axis, fall);
        ln = rotate_about(ln, axis, fall);
    }
    vec3 P = base + e * lp.x + up * lp.y + n * lp.z;
    vec3 N = e * ln.x + up * ln.y + n * ln.z;
    // Sprays come out one by one as a tree comes closer.
    float hidden = (TT.lod.z > 0.5 && a_uv.z > TT.lod.y) || ia.w <= 0.0 ? 1.0 : 0.0;
    gl_Position = hidden > 0.5 ? vec4(2.0, 2.0, 0.0, 1.0) : G.view_proj * vec4(P, 1.0);
    vec3 tn = leaf || TT.lod.z > 0.5 ? i_tint.rgb : vec3(dot(i_tint.rgb, vec3(1.0 / 3.0)));
    v_p = P;
    v_n = N;
    v_col = vec4(a_col.rgb * tn * 2.0, a_col.a);
    v_card = a_uv;
    v_aux = a_aux;
    v_l = L + 0.37 * ia.xyz;
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec3 v_n;
layout(location = 3) in vec4 v_col;
layout(location = 4) in vec4 v_card;
layout(location = 5) in vec4 v_aux;
layout(location = 6) in vec3 v_l;
layout(location = 0) out vec4 o_c;
layout(location = 1) out vec4 o_n;
layout(location = 2) out vec4 o_amb;

vec3 tree_light(vec3 P, vec3 N, vec3 albedo, float open) {
    vec3 c = shade(P, N, albedo);
    return c * (0.55 + 0.45 * open);
}

void fs() {
    vec3 P = v_p;
    vec3 V = normalize(P);
    vec3 N = normalize(v_n);
    bool leaf = v_col.a >= 0.5;
    vec3 albedo = v_col.rgb;
    if (leaf) {
        // Clumps of the crown, darker inside.
        float cl = textureLod(t_noise, v_l * 0.31, 0.0).g;
        albedo *= (0.65 + 0.7 * cl) * (1.0 - 0.5 * smoothstep(0.1, 0.5, dot(N, -V)));
        if (dot(N, V) > 0.0) N = normalize(N - 1.6 * dot(N, V) * V);
    } else {
        float nb = textureLod(t_noise, v_l * vec3(1.7, 0.21, 1.7), 0.0).g;
        albedo *= 0.5 + 0.6 * nb + 0.2;
        if (v_card.w > 0.5 && v_card.w < 1.5)  // birch: dark marks on white bark
            albedo = mix(albedo, vec3(0.03, 0.028, 0.025), smoothstep(0.6, 0.68, textureLod(t_noise, v_l * vec3(0.8, 3.3, 0.8), 0.0).g));
    }
    vec3 colour = tree_light(P, N, albedo, v_aux.w);
    o_c = vec4(clamp(colour, 0.0, 60000.0), 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}

// Leaf cards: leaves, needles or blades cut out of the strip by a procedural mask.
void fs_card() {
    vec3 P = v_p;
    vec3 V = normalize(P);
    float style = v_card.w;
    float x = v_card.x, y = v_card.y * v_aux.x;
    float n = max(v_col.a, 1.0);
    float env = v_aux.x * sqrt(max(sin(3.14159 * clamp(0.06 + 0.9 * x, 0.0, 1.0)), 0.0));
    float tone = 0.5;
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
    if (inside <= 0.0) discard;
    vec3 Ng = normalize(cross(dFdx(P), dFdy(P)));
    if (dot(Ng, V) > 0.0) Ng = -Ng;
    vec3 N = normalize(0.7 * normalize(v_n) + 0.3 * Ng);
    vec3 albedo = v_col.rgb * (0.72 + 0.56 * tone);
    vec3 colour = tree_light(P, N, albedo, v_aux.w);
    o_c = vec4(clamp(colour, 0.0, 60000.0), 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}
#endif
