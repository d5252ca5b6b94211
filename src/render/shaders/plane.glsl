// Aircraft meshes: the airframe, its moving parts, cabin and cockpit, wreckage. Every vertex
// carries its body-frame position at rest, so what is painted on a moving part stays put.
const uint KIND = 99u;
const uint INSTR = 1u;

layout(std140, binding = 20) uniform ObjBlock {
    mat4 model;
    vec4 tint;
    vec4 glow;
    vec4 params[6];
    vec4 tear[2];
    vec4 dmg;
    vec4 dmg2;
} O;
layout(binding = 21) uniform sampler2DArray t_paint;
layout(std140, binding = 22) uniform PaintBlock {
    vec4 box;
    vec4 view;
} PT;
layout(binding = 23) uniform sampler2DArray t_logo;
layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;

const int M_PAINT = 0, M_LIVERY = 1, M_ALU = 2, M_STEEL = 3, M_RUBBER = 4, M_PLASTIC = 5, M_FABRIC = 6;
const int M_GLASS = 7, M_LAMP = 8, M_GAUGE = 9, M_BLACK = 10, M_EXHAUST = 11, M_SCREW = 12, M_PROP = 13;
const int M_DISPLAY = 14, M_SATIN = 15, M_PROPDISC = 16, M_PLUME = 17, M_TEX = 18;

uint kind() { return KIND < 99u ? KIND : uint(max(floor(O.glow.y + 0.5), 0.0)); }

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_nrm;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 a_mat;
layout(location = 1) out vec3 v_p;
layout(location = 2) out vec3 v_n;
layout(location = 3) out vec4 v_col;
layout(location = 4) out vec2 v_tuv;
layout(location = 5) flat out vec4 v_mat;
layout(location = 6) out vec3 v_l;

void pass_on(vec4 w) {
    v_p = w.xyz;
    v_n = mat3(O.model) * a_nrm;
    v_col = a_col;
    v_tuv = a_uv;
    v_mat = a_mat;
    v_l = a_pos;
}
void vs() {
    vec4 w = O.model * vec4(a_pos, 1.0);
    pass_on(w);
    gl_Position = G.view_proj * vec4(w.xyz, 1.0);
}
void vs_shadow() {
    vec4 w = O.model * vec4(a_pos, 1.0);
    pass_on(w);
    gl_Position = CS.vp * vec4(w.xyz, 1.0);
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec3 v_n;
layout(location = 3) in vec4 v_col;
layout(location = 4) in vec2 v_tuv;
layout(location = 5) flat in vec4 v_mat;
layout(location = 6) in vec3 v_l;

vec4 nz(vec3 p) { return textureLod(t_noise, p, 0.0); }

// The side of a break plane that has come off. A mode above 1.5 tests |x|, so both wings go.
bool torn_away(vec3 L) {
    for (int i = 0; i < 2; ++i) {
        float mode = O.dmg[i];
        if (mode == 0.0) continue;
        vec3 q = abs(mode) > 1.5 ? vec3(abs(L.x), L.yz) : L;
        float s = dot(O.tear[i].xyz, q) - O.tear[i].w;
        if (sign(mode) * s > 0.0) return true;
    }
    return false;
}

bool never_opaque(int m) { return m == M_GLASS || m == M_PROPDISC || m == M_PLUME; }

struct Surf {
    vec3 albedo;
    float rough;
    float metal;
    float spec;
    vec3 emit;
    float refl;
    float ao;
};

Surf material(int m, int det, vec3 col, vec2 uv, vec3 L, vec4 n) {
    Surf s = Surf(col, 0.5, 0.0, 1.0, vec3(0.0), 0.0, 1.0);
    if (m == M_PAINT || m == M_LIVERY) {
        s.rough = 0.13 + 0.08 * n.r;
        s.refl = 0.35;
    } else if (m == M_ALU) {
        s.metal = 1.0;
        s.rough = 0.22 + 0.18 * n.g;
        s.albedo = col * (0.9 + 0.12 * n.b);
        s.refl = 0.6;
    } else if (m == M_STEEL) {
        s.metal = 1.0;
        s.rough = det == 1 ? 0.05 : 0.25;
        if (det == 2) {
            s.rough = 0.45;
            s.metal = 0.8;
            s.albedo = col * vec3(1.0, 0.86, 0.7);
        }
        s.refl = 0.4;
    } else if (m == M_RUBBER) {
        s.rough = 0.85;
        s.albedo = col + vec3(0.02, 0.018, 0.015) * n.a;
    } else if (m == M_PLASTIC) {
        s.rough = 0.5 + 0.2 * n.r;
    } else if (m == M_FABRIC) {
        s.rough = 0.95;
    } else if (m == M_LAMP) {
        s.albedo = 0.15 * col;
        s.rough = 0.2;
        s.refl = 0.5;
    } else if (m == M_GAUGE) {
        s.rough = 0.04;
        s.spec = 0.5;
    } else if (m == M_BLACK) {
        s.rough = 0.65 + 0.2 * n.g;
        s.albedo = col * (0.8 + 0.5 * smoothstep(0.6, 0.9, n.a));
        s.spec = 0.5;
    } else if (m == M_EXHAUST) {
        s.metal = 0.75;
        s.rough = 0.45;
        float t = clamp((L.y + 0.45) / -0.3, 0.0, 1.0);
        s.albedo = mix(vec3(0.42, 0.33, 0.20), vec3(0.18, 0.16, 0.20), t);
    } else if (m == M_SCREW) {
        float cr = min(max(abs(uv.x) - 0.15, abs(uv.y) - 0.62), max(abs(uv.y) - 0.15, abs(uv.x) - 0.62));
        float slot = 1.0 - smoothstep(-0.05, 0.05, cr);
        s.metal = det == 2 ? 0.4 : (det == 1 ? 0.0 : 1.0);
        s.rough = det == 2 ? 0.5 : 0.3;
        s.albedo *= 1.0 - 0.9 * slot;
        s.ao *= 1.0 - 0.7 * slot;
    } else if (m == M_PROP) {
        bool front = uv.y > 0.0;
        s.albedo = front ? vec3(0.30, 0.30, 0.31) : vec3(0.018);
        s.rough = front ? 0.4 : 0.75;
        if (uv.x > 0.865) s.albedo = vec3(0.78, 0.78, 0.74);
        if (uv.x >= 0.866 && uv.x <= 0.884) s.albedo = vec3(0.5, 0.03, 0.02);
    } else if (m == M_DISPLAY) {
        s.albedo = vec3(0.01);
        s.rough = 0.05;
    } else if (m == M_SATIN) {
        s.rough = 0.5 + 0.15 * n.r;
    } else if (m == M_TEX) {
        s.albedo = texture(t_paint, vec3(uv, float(det))).rgb * col;
        float r = v_mat.z;
        bool emissive = r >= 1.5;
        s.rough = clamp(emissive ? r - 2.0 : r, 0.08, 1.0);
        if (s.rough < 0.3) s.refl = 0.25;
    }
    return s;
}

// Inside the light single's cabin, where the baked occlusion stands in for the screen's.
float inside_cabin(vec3 L, int pattern) {
    if (pattern == 1 || pattern == 4) return 0.0;
    uint k = kind();
    if (k == 0u) return float(abs(L.x) <= 0.58 && L.z >= -1.42 && L.z <= 1.5 && L.y <= 0.62);
    if (k == 8u) return float(abs(L.x) <= 0.56 && L.z >= -0.62 && L.z <= 1.66 && L.y <= 0.62);
    return 0.0;
}

layout(location = 0) out vec4 o_c;
layout(location = 1) out vec4 o_n;
layout(location = 2) out vec4 o_amb;

void surface() {
    // Derivatives first, before any branch.
    vec2 duv = fwidth(v_tuv);
    vec3 P = v_p;
    vec3 V = normalize(P);  // camera to point
    vec3 N = v_n;
    N = dot(N, N) < 1e-12 ? -V : normalize(N);
    if (dot(N, V) > 0.0) N = -N;  // two-sided sheets: the side the camera sees
    int m = int(floor(v_mat.x + 0.5));
    int pattern = int(floor(v_mat.y + 0.5));
    int det = int(floor(v_mat.w + 0.5));
    vec4 n = nz(v_l * 0.37);
    Surf s = material(m, det, v_col.rgb, v_tuv, v_l, n);
    float ao = clamp(v_col.a, 0.0, 1.0) * s.ao;

    Light l = light_at(P);
    vec3 sun = sun_v();
    float nl = max(dot(N, sun), 0.0);
    float nv = clamp(dot(N, -V), 1e-4, 1.0);
    float sh = shadow_at(P, N);
    vec3 H = normalize(sun - V);
    float a = max(s.rough * s.rough, 0.002);
    float a2 = a * a;
    float nh = max(dot(N, H), 0.0);
    float D = a2 / (PI * pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
    float k = a * 0.5;
    float vis = 0.25 / ((nv * (1.0 - k) + k) * (nl * (1.0 - k) + k));
    vec3 F0 = mix(vec3(0.04), s.albedo, s.metal);
    vec3 F = F0 + (1.0 - F0) * pow(1.0 - max(dot(-V, H), 0.0), 5.0);
    vec3 specular = l.sun * D * vis * F * nl * sh * s.spec;

    float inside = inside_cabin(v_l, pattern);
    float ambt = mix(ao * ao * (3.0 - 2.0 * ao), 0.06 + 0.94 * ao, inside);
    vec3 fill = (0.2 * l.amb + 0.03 * l.sun * max(dot(l.upn, sun), 0.0)) * (0.25 + 0.75 * ao) * inside;
    vec3 bounce = l.sun * max(dot(l.upn, sun), 0.0) * (0.05 * clamp(0.5 - 0.5 * dot(N, l.upn), 0.0, 1.0) + 0.025);
    vec3 moon = moon_light(l.upn, l.h) * max(dot(N, G.moon.xyz), 0.0);
    vec3 diff_k = s.albedo * (1.0 - s.metal);
    vec3 amb_part = diff_k * (l.amb * (0.55 + 0.45 * dot(N, l.upn)) + bounce) * ambt;
    vec3 diffuse = diff_k * ((l.sun * nl * sh + moon) / PI + fire_light(P, N)) + amb_part + diff_k * fill;

    vec3 R = reflect(V, N);
    vec3 sharp = env_reflect(P, R, l.upn, false);
    vec3 soft = 0.9 * sky_lut(normalize(mix(R, l.upn, 0.5)));
    vec3 env = mix(sharp, soft, clamp(1.6 * s.rough, 0.0, 1.0));
    vec3 Fe = F0 + (max(vec3(1.0 - s.rough), F0) - F0) * pow(1.0 - nv, 5.0);
    float so = clamp(pow(nv + ao, 2.0) - 1.0 + ao, 0.0, 1.0) * ao;
    vec3 colour = diffuse + specular + env * Fe * so * s.spec;
    float night = night_at(l.upn);
    colour += s.albedo * vec3(1.0, 0.62, 0.38) * G.sun_dir.w * 0.0045 * night * inside * ao;
    colour += s.emit;
    g_amb = amb_part * (1.0 - inside);

    float rw = (Fe.r + Fe.g + Fe.b) / 3.0;
    float mirror = (s.refl > 0.0 && s.rough < 0.3 && rw > 0.09) ? -(rw * s.refl) : 0.0;
    colour = clamp(colour, 0.0, 60000.0);
    o_c = vec4(colour, 1.0);
    o_n = vec4(N, mirror);
    o_amb = vec4(amb_share(colour));
}

void fs() {
    int m = int(floor(v_mat.x + 0.5));
    if (never_opaque(m) || torn_away(v_l)) discard;
    surface();
}
void fs_solid() { surface(); }
void fs_shadow() {
    int m = int(floor(v_mat.x + 0.5));
    if (never_opaque(m) || torn_away(v_l)) discard;
}
#endif
