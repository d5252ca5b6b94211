// Aircraft meshes: the airframe, its moving parts, cabin and cockpit, wreckage. Every vertex
// carries its body-frame position at rest, so what is painted on a moving part stays put.
const uint KIND = 99u;
const uint INSTR = 1u;
// The kind whose screens and head-up display this program draws, for the preprocessor so that
// no other program's compiler sees their code: none in the generic program, which draws the
// other instruments until the flown type's own instrument program is ready.
#define VZ_SCREENS 99
// 0 in the variant of a type without paint pictures, or without textures of its own, which
// then reads none.
const uint PICTURES = 1u;
const uint TEXTURES = 1u;
// 0 in the program of the parts that wear nothing of the outer skin (no livery, no skin
// patterns): their fragments then run none of the skin's paint, marks, windows, wells,
// weathering, relief and scrapes, which a software rasteriser would run under a mask.
const uint SKIN = 1u;
// The types whose cockpits carry printed legends; the others' variants leave the lettering out.
const bool LEGENDS = KIND == 99u || KIND == 1u || KIND == 2u || KIND == 3u || KIND == 4u || KIND == 6u || KIND == 7u;
// The materials and the patterns the program's meshes wear, a bit for each id (the last bit for
// any id past 30): a variant leaves out the code of those none of its meshes wears, which a
// software rasteriser would otherwise run under a mask for every fragment.
const uint MATS = 0xffffffffu;
const uint PATS = 0xffffffffu;
bool is_m(int m, int id) { return (MATS & (1u << uint(id))) != 0u && m == id; }
bool is_p(int pattern, int id) { return (PATS & (1u << uint(id))) != 0u && pattern == id; }
// 1 in a variant made for the low graphics level's detail (no panel lines, weathering or relief,
// no mirrors or wiping marks on the glass), 0 in one made for the others', 2 where the frame's
// globals say (the generic programs).
const uint LOW = 2u;
bool low_detail() { return LOW == 2u ? G.quality.x > 1.5 : LOW == 1u; }
// 0 in a variant made for frames without the sun's shadows, which then looks none up; else
// the frame's globals say.
const uint SUN_SHADOWS = 2u;
float sun_shadow(vec3 P, vec3 N) { return SUN_SHADOWS == 0u ? 1.0 : shadow_at(P, N); }
// 1 in the glass program for an eye within the cabin: the glass it sees from outside (none of
// the cabin's own windows, all seen from inside) mirrors the sky without the clouds, whose
// density a software rasteriser would look up for every pixel of the windows seen from inside.
const uint FROM_CABIN = 0u;
// Whether any of the patterns in `bits` is worn.
bool any_p(uint bits) { return (PATS & bits) != 0u; }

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
// The fighters and Concorde, whose round airspeed and vertical speed dials read to their speeds.
bool fast_jet(uint k) { return k == 2u || k == 3u || k == 4u || k == 6u || k == 7u; }
// The afterburner and the dry power of the aircraft being flown; a wreck's engines are dead.
float burner() { return O.glow.x > 0.001 ? 0.0 : O.tint.y; }
float dry_power() { return O.glow.x > 0.001 ? 0.0 : O.tint.z; }

// --- Nozzles and exhaust plumes (body frame, m) ---
// A nozzle: the engine centreline's offset either side, its height, the station of the exit.
const vec3 FA18_NOZZLE = vec3(0.48, -0.08, 7.7);
const vec3 F4_NOZZLE = vec3(0.55, -0.42, 4.6);
const vec3 F22_NOZZLE = vec3(0.62, 0.05, 7.06);
// The stealth fighter's flat jets: the plume radius scaled across and up.
const vec2 F22_SQUASH = vec2(1.30, 0.65);
const vec3 SR71_NOZZLE = vec3(4.12, -0.25, 7.5);
// The reconnaissance jet's plumes: width and length relative to the carrier fighter's.
const vec2 SR71_PLUME = vec2(1.853, 2.5);
// Concorde: the inner and outer engine centrelines, their height, the exit station.
const vec4 CONCORDE_NOZZLE = vec4(3.2, 4.6, -1.95, 16.3);
const float CONCORDE_PLUME = 1.4;
// A rocket stage's plume: its radius at the exit, the exit station, the flame's length.
const vec3 ROCKET_BOOSTER = vec3(4.3, 48.0, 64.0);
const vec3 ROCKET_SHIP = vec3(3.8, -23.2, 28.0);
// The 747's exhaust cone: the length of its profile from the root in the core nozzle to the
// tip, the distance its lathe's uv.y runs along it (m).
const float B747_CONE = 1.681;

// The nozzle nearest a point: Concorde's inner or outer engine by the side it lies on.
vec3 nozzle_at(vec3 L) {
    uint k = kind();
    if (k == 6u) {
        const vec4 c = CONCORDE_NOZZLE;
        return vec3(abs(L.x) > 0.5 * (c.x + c.y) ? c.y : c.x, c.z, c.w);
    }
    if (k == 3u) return F4_NOZZLE;
    if (k == 4u) return F22_NOZZLE;
    if (k == 7u) return SR71_NOZZLE;
    return FA18_NOZZLE;
}
// The nozzle's length from the shroud to the lip, and how deep inside it the flame lights it.
vec2 nozzle_length() {
    uint k = kind();
    if (k == 3u) return vec2(0.85, 0.58);
    if (k == 4u) return vec2(0.9, 0.9);
    if (k == 6u) return vec2(1.8, 1.2);
    if (k == 7u) return vec2(1.0, 1.0);
    return vec2(1.2, 0.58);
}
float plume_scale() { return kind() == 6u ? CONCORDE_PLUME : 1.0; }
// How far a point lies from its engine's centreline, in the carrier fighter's plume widths.
float plume_radius(vec3 L) {
    vec3 c = nozzle_at(L);
    vec2 d = vec2(abs(L.x) - c.x, L.y - c.y);
    uint k = kind();
    if (k == 6u) return length(d) / CONCORDE_PLUME;
    vec2 s = k == 4u ? F22_SQUASH : k == 7u ? vec2(SR71_PLUME.x) : vec2(1.0);
    return length(d / s);
}

// The rocket's stages: tint.z is the stage burning (0 the booster, 1 the ship, 2 both while
// staging) plus the share of its engines that burn (0.9 all of them). The booster lies aft of
// station 40.
bool in_booster(vec3 L) { return L.z > 40.0; }
float rocket_lit(vec3 L) {
    float stage = floor(O.tint.z + 0.001);
    bool on = in_booster(L) ? stage != 1.0 : stage >= 1.0;
    return on ? burner() : 0.0;
}
float rocket_some(vec3 L) {
    if (!in_booster(L) && O.tint.z > 1.99) return 1.0;
    return clamp(fract(O.tint.z + 0.01) / 0.9, 0.0, 1.0);
}
// Three centre engines make a thin core, all of them the full fan.
float rocket_width(vec3 L) { return 0.12 + 0.88 * pow(rocket_some(L), in_booster(L) ? 0.6 : 1.3); }
// The plume widens downstream the thinner the air is.
float rocket_spread(vec3 L) {
    vec3 S = in_booster(L) ? ROCKET_BOOSTER : ROCKET_SHIP;
    float thin = O.tint.w;
    return rocket_width(L) * (1.0 + thin * thin * (0.5 + 5.0 * max(L.z - S.y, 0.0) / S.z));
}
// Whether the engine of the bell at this point burns: the booster's rim of 20 only with all 33,
// its ring of 10 with the inner 13; the ship's vacuum engines only with all six.
float rocket_bell(vec3 L) {
    float r = length(L.xy), some = rocket_some(L);
    if (in_booster(L)) {
        if (r > 3.1) return float(some >= 0.9);
        if (r > 1.5) return float(some >= 0.3);
        return 1.0;
    }
    return r > 1.6 ? float(some >= 0.75) : 1.0;
}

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
layout(location = 7) out vec3 v_nl;
// The sun's and the sky's light at the vertex (see `light_with`).
layout(location = 8) out vec3 v_lsun;
layout(location = 9) out vec3 v_lamb;

void pass_on(vec4 w) {
    v_p = w.xyz;
    v_n = mat3(O.model) * a_nrm;
    v_col = a_col;
    v_tuv = a_uv;
    v_mat = a_mat;
    v_l = a_pos;
    v_nl = a_nrm;
}
void vs() {
    vec3 at = a_pos;
    // The rocket's plume shells widen with the engines burning and the thinness of the air.
    if (kind() == 5u && int(floor(a_mat.x + 0.5)) == M_PLUME) at.xy *= rocket_spread(a_pos);
    vec4 w = O.model * vec4(at, 1.0);
    pass_on(w);
    Light l = light_at_nv(w.xyz);
    v_lsun = l.sun;
    v_lamb = l.amb;
    gl_Position = G.view_proj * vec4(w.xyz, 1.0);
}
// Into a sun cascade or the aircraft's own map. The cut parts' fragment stage reads the
// material and the body-frame position.
void vs_shadow() {
    vec4 w = O.model * vec4(a_pos, 1.0);
    v_mat = a_mat;
    v_l = a_pos;
    gl_Position = CS.vp * vec4(w.xyz, 1.0);
}
// The same without a fragment stage: the position alone. A vertex stage with nothing after it
// keeps every output it writes, and each costs the rasteriser's set-up of every triangle.
void vs_shadow_depth() { gl_Position = CS.vp * (O.model * vec4(a_pos, 1.0)); }
#endif

#ifdef VZ_FRAGMENT
layout(location = 8) in vec3 v_lsun;
layout(location = 9) in vec3 v_lamb;
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec3 v_n;
layout(location = 3) in vec4 v_col;
layout(location = 4) in vec2 v_tuv;
layout(location = 5) flat in vec4 v_mat;
layout(location = 6) in vec3 v_l;
layout(location = 7) in vec3 v_nl;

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

// An imported aircraft's own texture: its uv repeat (the paint pictures' sampler clamps, so the
// wrap is made here, with the unwrapped uv's gradients so no seam shows at the wrap). A layer
// below -0.5 is plain white.
vec4 tex_at(vec2 uv, float layer, vec2 gx, vec2 gy) {
    if (layer < -0.5) return vec4(1.0);
    return textureGrad(t_paint, vec3(fract(uv), floor(layer + 0.5)), gx, gy);
}

// --- Round instruments and small readouts, drawn from the readings in O.params ---
// Face coordinates: centre at the origin, rim at radius 1, y up; angles from straight up,
// clockwise.

const float TAU = 6.2831853;
float rad_(float d) { return d * 0.017453293; }
float sat_(float v) { return clamp(v, 0.0, 1.0); }
// A value of the noise volume spread from its usual range (0.3..0.7) over 0..1.
float spread(float n) { return sat_((n - 0.3) / 0.4); }
float dial(float v, float vmin, float vmax, float a0, float a1) { return a0 + sat_((v - vmin) / (vmax - vmin)) * (a1 - a0); }
float face_angle(vec2 q) { return atan(q.x, q.y); }
vec2 rot_(vec2 p, float a) { float c = cos(a), s = sin(a); return vec2(c * p.x - s * p.y, s * p.x + c * p.y); }
// A point in the frame of a direction at angle a: (along, across).
vec2 along_(vec2 q, float a) { vec2 d = vec2(sin(a), cos(a)); return vec2(dot(q, d), d.x * q.y - d.y * q.x); }
float fill_(float d, float aa) { return sat_(0.5 - d / max(aa, 1e-5)); }
float box_(vec2 p, vec2 c, vec2 h, float aa) { vec2 d = abs(p - c) - h; return fill_(max(d.x, d.y), aa); }
float seg_(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / max(dot(ba, ba), 1e-8), 0.0, 1.0));
}

struct Face {
    vec3 over;   // coloured overlay, premultiplied by its coverage
    float cov;
    float ink;   // white marks and numbers
    float ndl;   // needles
};
void paint_(inout Face f, vec3 c, float a) { f.over += c * a; f.cov += a; }

// Seven-segment digits of a whole number, centred at c, h high.
float digits_ink(vec2 p, vec2 c, float value, float h, float aa) {
    const int SEG[10] = int[10](0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F);
    int v = int(floor(abs(value) + 0.5));
    int n = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
    float w = 0.55 * h, pitch = 0.8 * h;
    vec2 q = p - c;
    int i = int(floor(q.x / pitch + float(n) * 0.5));
    if (i < 0 || i >= n || abs(q.y) > 0.7 * h) return 0.0;
    int d = v;
    for (int k = 0; k < n - 1 - i; ++k) d /= 10;
    int mask = SEG[d % 10];
    vec2 l = vec2(q.x - (float(i) - float(n) * 0.5 + 0.5) * pitch, q.y);
    float hw = 0.5 * w, hh = 0.5 * h, dist = 1e9;
    if ((mask & 1) != 0) dist = min(dist, seg_(l, vec2(-hw, hh), vec2(hw, hh)));
    if ((mask & 2) != 0) dist = min(dist, seg_(l, vec2(hw, hh), vec2(hw, 0.0)));
    if ((mask & 4) != 0) dist = min(dist, seg_(l, vec2(hw, 0.0), vec2(hw, -hh)));
    if ((mask & 8) != 0) dist = min(dist, seg_(l, vec2(-hw, -hh), vec2(hw, -hh)));
    if ((mask & 16) != 0) dist = min(dist, seg_(l, vec2(-hw, 0.0), vec2(-hw, -hh)));
    if ((mask & 32) != 0) dist = min(dist, seg_(l, vec2(-hw, hh), vec2(-hw, 0.0)));
    if ((mask & 64) != 0) dist = min(dist, seg_(l, vec2(-hw, 0.0), vec2(hw, 0.0)));
    return fill_(dist - 0.07 * h, aa);
}

// The angle of q as a fraction of the way round a dial from a0 to a1 (may exceed 0..1).
float dial_t(vec2 q, float a0, float a1) {
    float span = a1 - a0;
    float da = mod(face_angle(q) - a0, TAU);
    if (da > span + 0.5 * (TAU - span)) da -= TAU;
    return da / span;
}
void ticks(inout Face f, vec2 q, float a0, float a1, int tn, int tper, float aa) {
    float k = clamp(floor(dial_t(q, a0, a1) * float(tn) + 0.5), 0.0, float(tn));
    bool long_ = int(k) % max(tper, 1) == 0;
    float len = long_ ? 0.17 : 0.085, hw = long_ ? 0.022 : 0.011;
    vec2 m = along_(q, a0 + k / float(tn) * (a1 - a0));
    f.ink = max(f.ink, fill_(max(abs(m.y) - hw, abs(m.x - (0.95 - 0.5 * len)) - 0.5 * len), aa));
}
void arc(inout Face f, vec2 q, float from, float to, float r0, float r1, vec3 c, float aa) {
    float t = face_angle(q);
    float lo = min(from, to), hi = max(from, to);
    float a = mod(t - lo, TAU);
    float r = length(q);
    float inside = max(max(a - (hi - lo), 0.0) * r, max(r0 - r, r - r1));
    if (a > hi - lo + 0.5 * (TAU - (hi - lo))) inside = max((TAU - a) * r, max(r0 - r, r - r1));
    paint_(f, c, fill_(inside, aa));
}
void needle(inout Face f, vec2 q, float angle, float len, float hw, float tail, float aa) {
    vec2 m = along_(q, angle);
    float t = sat_(m.x / len);
    float w = hw * mix(1.0, 0.3, t);
    f.ndl = max(f.ndl, fill_(max(abs(m.y) - w, max(-tail - m.x, m.x - len)), aa));
}
void number_at(inout Face f, vec2 q, float a0, float a1, float vmin, float vmax, int ln, float lfirst, float lstep, float ldiv,
               float lr, float lh, float aa) {
    if (ln <= 0) return;
    float x = vmin + dial_t(q, a0, a1) * (vmax - vmin);
    float k = clamp(floor((x - lfirst) / lstep + 0.5), 0.0, float(ln - 1));
    float v = lfirst + k * lstep;
    float a = dial(v, vmin, vmax, a0, a1);
    vec2 c = lr * vec2(sin(a), cos(a));
    f.ink = max(f.ink, digits_ink(q, c, v / ldiv, lh, aa));
}

const vec3 G_GREEN = vec3(0.05, 0.4, 0.08);
const vec3 G_RED = vec3(0.6, 0.02, 0.01);
const vec3 G_YELLOW = vec3(0.6, 0.45, 0.02);
const vec3 G_ORANGE = vec3(0.75, 0.35, 0.02);

// A standard dial: graduations, arcs, numbers, one needle and the hub.
struct DialSpec {
    float a0, a1, vmin, vmax;
    int tn, tper;
    int ln;
    float lfirst, lstep, ldiv, lr, lh;
};
void draw_dial(inout Face f, vec2 q, DialSpec d, float aa) {
    if (d.tn > 0) ticks(f, q, d.a0, d.a1, d.tn, d.tper, aa);
    number_at(f, q, d.a0, d.a1, d.vmin, d.vmax, d.ln, d.lfirst, d.lstep, d.ldiv, d.lr, d.lh, aa);
}
void dial_arc(inout Face f, vec2 q, DialSpec d, float from, float to, float r0, float r1, vec3 c, float aa) {
    arc(f, q, dial(from, d.vmin, d.vmax, d.a0, d.a1), dial(to, d.vmin, d.vmax, d.a0, d.a1), r0, r1, c, aa);
}
void red_line(inout Face f, vec2 q, DialSpec d, float v, float aa) {
    float a = dial(v, d.vmin, d.vmax, d.a0, d.a1);
    arc(f, q, a - 0.012, a + 0.012, 0.78, 0.97, G_RED, aa);
}
float hub_(vec2 q, float r, float aa) { return fill_(length(q) - r, aa); }

// The lettering's packed strings, defined with it further down.
uvec2 num_code(uint v);
float label_code(vec2 p, vec2 c, uint code, int n, float h, float aa);
// A compass card's label k x 30 degrees round from north: the cardinal letters (glyphs 10 to 13)
// at north, east, south and west, the heading in tens of degrees between them.
uvec2 card_code(int k) {
    int m = int(mod(float(k), 12.0));  // GLSL leaves % of a negative number open
    if (m % 3 == 0) return uvec2(uint(10 + m / 3), 1u);
    return num_code(uint(3 * m));
}
float card_label(vec2 p, vec2 c, int k, float h, float aa) {
    uvec2 code = card_code(k);
    return label_code(p, c, code.x, int(code.y), h, aa);
}

// The albedo of an instrument face and how much of it is luminous paint.
vec4 gauge(int id, vec2 uv, float px) {
    float aa = px;
    Face f = Face(vec3(0.0), 0.0, 0.0, 0.0);
    vec3 bg = vec3(0.012, 0.012, 0.013);
    bool hub = true, vignette = true;
    vec2 q = uv;
    vec4 p0 = O.params[0], p1 = O.params[1], p2 = O.params[2], p3 = O.params[3], p4 = O.params[4], p5 = O.params[5];
    if (id == 0) {
        // The light aircraft's face with its speed arcs; the airliner's standby dial and the
        // fast jets' dials have scales of their own and no arcs.
        uint k = kind();
        bool jet = fast_jet(k);
        DialSpec d = DialSpec(0.0, rad_(330.0), 0.0, 200.0, 40, 4, 7, 40.0, 20.0, 1.0, 0.62, 0.15);
        if (k == 1u) d = DialSpec(rad_(10.0), rad_(330.0), 60.0, 450.0, 39, 3, 8, 100.0, 50.0, 1.0, 0.62, 0.15);
        if (jet) d = DialSpec(rad_(10.0), rad_(330.0), 50.0, 850.0, 32, 4, 8, 100.0, 100.0, 10.0, 0.62, 0.15);
        draw_dial(f, q, d, aa);
        if (k == 1u) {
            red_line(f, q, d, 365.0, aa);
        } else if (!jet) {
            dial_arc(f, q, d, 50.0, 129.0, 0.86, 0.95, G_GREEN, aa);
            dial_arc(f, q, d, 129.0, 163.0, 0.86, 0.95, G_YELLOW, aa);
            dial_arc(f, q, d, 45.0, 85.0, 0.79, 0.85, vec3(0.6), aa);
            red_line(f, q, d, 163.0, aa);
        }
        needle(f, q, dial(p0.x, d.vmin, d.vmax, d.a0, d.a1), 0.86, 0.035, 0.18, aa);
    } else if (id == 1) {
        hub = false;
        // Level with the horizon: a right bank (positive) lifts the horizon on the right, as
        // the airliner's and the fighter's attitude displays show it.
        vec2 qq = rot_(uv, -rad_(p1.y));
        float hz = -0.028 * p1.x;
        bg = qq.y > hz ? vec3(0.06, 0.2, 0.5) : vec3(0.2, 0.09, 0.03);
        float r = length(uv);
        if (r < 0.74) {
            f.ink = max(f.ink, fill_(abs(qq.y - hz) - 0.01, aa));
            for (int k = -4; k <= 4; ++k) {
                if (k == 0) continue;
                float hl = (k % 2 == 0) ? 0.2 : 0.1;
                f.ink = max(f.ink, fill_(max(abs(qq.y - hz - 0.14 * float(k)) - 0.008, abs(qq.x) - hl), aa));
            }
        } else {
            float marks[7] = float[7](10.0, 20.0, 30.0, 45.0, 60.0, 90.0, 0.0);
            for (int k = 0; k < 6; ++k)
                for (int s = -1; s <= 1; s += 2) {
                    float len = (marks[k] == 30.0 || marks[k] == 60.0 || marks[k] == 90.0) ? 0.18 : 0.1;
                    vec2 m = along_(qq, float(s) * rad_(marks[k]));
                    f.ink = max(f.ink, fill_(max(abs(m.y) - 0.012, abs(m.x - (0.97 - 0.5 * len)) - 0.5 * len), aa));
                }
        }
        // The fixed aeroplane symbol.
        float sym = 0.0;
        if (uv.y > 0.62 && uv.y < 0.74) sym = max(sym, fill_(abs(uv.x) - (0.74 - uv.y) * 0.5, aa));
        sym = max(sym, fill_(max(abs(uv.y) - 0.022, max(0.16 - abs(uv.x), abs(uv.x) - 0.5)), aa));
        sym = max(sym, hub_(uv, 0.04, aa));
        paint_(f, G_ORANGE, sym);
    } else if (id == 2) {
        DialSpec d = DialSpec(0.0, TAU, 0.0, 10.0, 50, 5, 10, 0.0, 1.0, 1.0, 0.64, 0.17);
        draw_dial(f, q, d, aa);
        f.ink = max(f.ink, 0.0);
        float win = box_(uv, vec2(0.52, 0.0), vec2(0.2, 0.07), aa);
        f.ink *= 1.0 - win;
        paint_(f, vec3(0.0), win);
        f.ink = max(f.ink, win * digits_ink(uv, vec2(0.52, 0.0), 2992.0, 0.09, aa));
        float alt = p0.y;
        needle(f, q, fract(alt / 1000.0) * TAU, 0.8, 0.03, 0.15, aa);
        needle(f, q, fract(alt / 10000.0) * TAU, 0.5, 0.06, 0.1, aa);
        needle(f, q, fract(alt / 100000.0) * TAU, 0.93, 0.012, 0.0, aa);
    } else if (id == 3) {
        hub = false;
        float a = clamp(p1.z / 3.0, -1.6, 1.6) * rad_(20.0);
        vec2 s = rot_(uv, a);
        float sym = fill_(max(abs(s.y) - 0.025, abs(s.x) - 0.62), aa);
        sym = max(sym, hub_(s, 0.07, aa));
        sym = max(sym, fill_(max(abs(s.x) - 0.018, abs(s.y - 0.1) - 0.1), aa));
        f.ndl = max(f.ndl, sym);
        for (int k = 0; k < 4; ++k) {
            float ma = rad_(k < 2 ? 90.0 : 110.0) * (k % 2 == 0 ? 1.0 : -1.0);
            vec2 m = along_(uv, ma);
            f.ink = max(f.ink, fill_(max(abs(m.y) - 0.02, abs(m.x - 0.755) - 0.095), aa));
        }
        float ty = uv.y + 0.52 - 0.25 * uv.x * uv.x;
        float tubev = fill_(max(abs(ty) - 0.09, abs(uv.x) - 0.45), aa);
        paint_(f, vec3(0.45, 0.45, 0.42), tubev);
        float lines = tubev * fill_(abs(abs(uv.x) - 0.1) - 0.008, aa);
        paint_(f, vec3(0.0), lines);
        float ball = fill_(length(vec2(uv.x - 0.32 * clamp(p1.w, -1.0, 1.0), ty)) - 0.075, aa);
        paint_(f, vec3(0.0), ball * 4.0);
    } else if (id == 4) {
        hub = false;
        // The card turns the other way to the aircraft: turning right brings the higher
        // numbers round from the right to the lubber line.
        vec2 c = rot_(uv, -rad_(p0.w));
        ticks(f, c, 0.0, TAU, 72, 2, aa);
        for (int k = 0; k < 12; ++k) {
            float a = rad_(30.0 * float(k));
            vec2 lc = 0.6 * vec2(sin(a), cos(a));
            vec2 lp = rot_(c - lc, a);  // upright on the card, its top toward the rim
            f.ink = max(f.ink, card_label(lp, vec2(0.0), k, 0.17, aa));
        }
        if (uv.y >= 0.8) paint_(f, G_ORANGE, fill_(abs(uv.x) - (0.98 - uv.y) * 0.4, aa));
        float plane_ = max(fill_(max(abs(uv.x) - 0.02, abs(uv.y + 0.05) - 0.3), aa),
                           fill_(max(abs(uv.y - 0.05) - 0.02, abs(uv.x) - 0.25), aa));
        paint_(f, vec3(0.6), plane_);
    } else if (id == 6) {
        DialSpec d = DialSpec(rad_(-135.0), rad_(135.0), 0.0, 3500.0, 35, 5, 8, 0.0, 500.0, 100.0, 0.6, 0.15);
        draw_dial(f, q, d, aa);
        dial_arc(f, q, d, 2100.0, 2700.0, 0.86, 0.95, G_GREEN, aa);
        red_line(f, q, d, 2700.0, aa);
        float win = box_(uv, vec2(0.0, -0.45), vec2(0.2, 0.065), aa);
        f.ink *= 1.0 - win;
        paint_(f, vec3(0.0), win);
        f.ink = max(f.ink, win * digits_ink(uv, vec2(0.0, -0.45), 1834.0, 0.085, aa));
        needle(f, q, dial(p2.x, d.vmin, d.vmax, d.a0, d.a1), 0.86, 0.035, 0.18, aa);
    } else if ((id >= 8 && id <= 13) || id == 16 || id == 18) {
        hub = false;
        vec2 sq = (uv + vec2(0.0, 0.35)) * 0.78;
        float v = 0.0, vmin = 0.0, vmax = 1.0, g0 = 0.0, g1 = 0.0;
        if (id == 8) { v = p2.z; vmax = 26.0; g0 = 2.0; g1 = 26.0; }
        if (id == 9) { v = p2.w; vmax = 26.0; g0 = 2.0; g1 = 26.0; }
        if (id == 10) { v = p3.x; vmin = 100.0; vmax = 250.0; g0 = 100.0; g1 = 240.0; }
        if (id == 11) { v = p3.y; vmax = 115.0; g0 = 60.0; g1 = 90.0; }
        if (id == 12) { v = p3.w; vmin = -60.0; vmax = 60.0; g0 = -5.0; g1 = 60.0; }
        if (id == 13) { v = p4.x; vmin = 3.0; vmax = 7.0; g0 = 4.5; g1 = 5.5; }
        if (id == 16) { v = p3.z; g0 = 0.5; g1 = 0.8; }
        if (id == 18) { v = 1.6 * p3.x + 30.0; vmin = 200.0; vmax = 500.0; g0 = 200.0; g1 = 460.0; }
        DialSpec d = DialSpec(rad_(-60.0), rad_(60.0), vmin, vmax, 10, 5, 0, 0.0, 1.0, 1.0, 0.6, 0.15);
        draw_dial(f, sq, d, aa);
        dial_arc(f, sq, d, g0, g1, 0.86, 0.95, G_GREEN, aa);
        if (id == 8 || id == 9) dial_arc(f, sq, d, vmin, 2.0, 0.86, 0.95, G_RED, aa);
        if (id == 11) red_line(f, sq, d, 114.0, aa);
        needle(f, sq, dial(v, vmin, vmax, d.a0, d.a1), 0.9, 0.05, 0.0, aa);
        paint_(f, vec3(0.02), hub_(sq, 0.06, aa) * 8.0);
    } else if (id == 14) {
        DialSpec d = DialSpec(0.0, TAU, 0.0, 12.0, 60, 5, 4, 3.0, 3.0, 1.0, 0.6, 0.2);
        draw_dial(f, q, d, aa);
        float t = p4.y;
        needle(f, q, fract(t / 43200.0) * TAU, 0.5, 0.05, 0.1, aa);
        needle(f, q, fract(t / 3600.0) * TAU, 0.8, 0.035, 0.1, aa);
        Face s = Face(vec3(0.0), 0.0, 0.0, 0.0);
        needle(s, q, rad_(floor(t) * 6.0), 0.9, 0.012, 0.2, aa);
        paint_(f, vec3(0.6, 0.05, 0.02), s.ndl);
    } else if (id == 15) {
        // NAV 1: the needles stand where the receiver puts them, or rest under their flags
        // while it hears nothing usable.
        hub = false;
        int flags = int(G.nav.w + 0.5);
        bool alive = (flags & 1) != 0, gs = (flags & 8) != 0;
        float r = length(uv);
        // The OBS card turns under the index with the course set on it.
        vec2 c = rot_(uv, -rad_(G.nav.z));
        if (r > 0.8) ticks(f, c, 0.0, TAU, 72, 6, aa);
        if (r > 0.6) {
            float k = floor(mod(face_angle(c) + rad_(15.0), TAU) / rad_(30.0));
            float a = rad_(30.0 * k);
            f.ink = max(f.ink, card_label(rot_(c - 0.68 * vec2(sin(a), cos(a)), a), vec2(0.0), int(k), 0.13, aa));
        }
        if (uv.y >= 0.88) paint_(f, vec3(0.7), fill_(abs(uv.x) - (1.0 - uv.y) * 0.5, aa));
        for (int k = -5; k <= 5; ++k) {
            if (k == 0) continue;
            f.ink = max(f.ink, fill_(length(uv - vec2(0.1 * float(k), 0.0)) - 0.016, aa));
            f.ink = max(f.ink, fill_(length(uv - vec2(0.6, 0.1 * float(k))) - 0.013, aa));
        }
        float cx = alive ? 0.5 * clamp(G.nav.x, -1.0, 1.0) : 0.0;
        float gy = gs ? 0.5 * clamp(G.nav.y, -1.0, 1.0) : -0.66;
        f.ndl = max(f.ndl, fill_(max(abs(uv.x - cx) - 0.016, abs(uv.y) - 0.62), aa));
        f.ndl = max(f.ndl, fill_(max(abs(uv.y - gy) - 0.014, abs(uv.x) - 0.5), aa));
        // TO points up above the centre, FROM down below it.
        float dx = abs(uv.x + 0.3);
        if (alive && (flags & 2) != 0 && uv.y >= 0.2) paint_(f, vec3(0.7), fill_(dx - (0.32 - uv.y) * 0.5, aa));
        if (alive && (flags & 4) != 0 && uv.y <= -0.2) paint_(f, vec3(0.7), fill_(dx - (uv.y + 0.32) * 0.5, aa));
        if (!alive) paint_(f, G_RED, box_(uv, vec2(0.3, 0.32), vec2(0.12, 0.06), aa));
        if (!gs) paint_(f, G_RED, box_(uv, vec2(0.6, 0.6), vec2(0.06, 0.1), aa));
    } else if (id == 17) {
        hub = false;
        vignette = false;
        float hdg = mod(p5.x, 1000.0);
        float x = 32.0 * uv.x + hdg;
        float mk = (fract(x / 5.0 + 0.5) - 0.5) * 5.0;
        bool long_ = abs(fract(x / 10.0 + 0.5) - 0.5) < 0.25;
        f.ink = max(f.ink, fill_(max(abs(mk) - 0.008 * 32.0, max((long_ ? 0.05 : 0.3) - uv.y, uv.y - 0.7)) / 32.0, aa));
        float k = floor((x + 15.0) / 30.0);
        f.ink = max(f.ink, card_label(uv, vec2((30.0 * k - hdg) / 32.0, -0.35), int(k), 0.5, aa));
        paint_(f, G_RED, fill_(abs(uv.x) - 0.02, aa));
        bg = vec3(0.02, 0.02, 0.022) * (1.0 - 0.4 * uv.y * uv.y);
    } else if (id == 19) {
        hub = false;
        if (uv.y > -0.2 && uv.y < 0.8) f.ink = max(f.ink, fill_(abs(uv.x) - (0.8 - uv.y) * 0.35, aa));
        f.ink = max(f.ink, fill_(abs(length(uv) - 0.85) - 0.02, aa));
        f.ink = max(f.ink, digits_ink(uv, vec2(-0.6, -0.1), 1.0, 0.22, aa));
        f.ink = max(f.ink, digits_ink(uv, vec2(0.6, -0.1), 2.0, 0.22, aa));
    } else if (id == 5 || id == 7 || (id >= 20 && id <= 29)) {
        // The plain dials (vertical speed, manifold pressure, outside air temperature and the
        // jets' engine and system dials): one dial, set up by the id (and for a few by the
        // type), drawn by one copy of the code.
        uint k = kind();
        float a0 = rad_(-135.0), a1 = rad_(135.0), v = 0.0, vmin = 0.0, vmax = 1.0;
        int tn = 20, tper = 2, ln = 5;
        float lfirst = 0.0, lstep = 1.0, ldiv = 1.0, lr = 0.6, lh = 0.17;
        float g0 = 0.0, g1 = 0.0, gr = 0.88, low_red = 0.0, red = -1.0, len = 0.86, hw = 0.035, tail = 0.18;
        vec3 gc = G_GREEN;
        if (id == 20 || id == 21 || id == 25 || id == 28) { len = 0.84; hw = 0.045; tail = 0.15; lr = 0.58; lh = 0.2; }
        if (id == 21 || id == 25 || id == 28) { a0 = rad_(-120.0); a1 = rad_(120.0); tn = 8; }
        if (id == 5) {
            a0 = rad_(-260.0); a1 = rad_(80.0); v = p0.z; vmin = -2000.0; vmax = 2000.0; tn = 40; tper = 5; ln = 9;
            lfirst = -2000.0; lstep = 500.0; ldiv = 100.0; lh = 0.15;
            if (fast_jet(k)) { vmin = -6000.0; vmax = 6000.0; tn = 24; tper = 4; ln = 7; lfirst = -6000.0; lstep = 2000.0; ldiv = 1000.0; }
        } else if (id == 7) {
            v = p2.y; vmin = 10.0; vmax = 35.0; tn = 25; tper = 5; ln = 6; lfirst = 10.0; lstep = 5.0; lh = 0.16;
            g0 = 15.0; g1 = 25.0; gr = 0.86; hw = 0.04;
        } else if (id == 20) {
            v = 15.0 - 1.98 * p0.y / 1000.0; vmin = -40.0; vmax = 50.0; tn = 18; lfirst = -40.0; lstep = 20.0;
            g0 = -40.0; g1 = 0.0; gc = vec3(0.05, 0.15, 0.5);
        } else if (id == 21) {
            v = 3.0; vmax = 4.0; g0 = 2.0; g1 = 3.2;
        } else if (id == 22) {
            v = 100.0 * p2.x; vmax = 110.0; tn = 22; ln = 6; lstep = 20.0; ldiv = 10.0; g0 = 60.0; g1 = 100.0; red = 103.0;
        } else if (id == 23) {
            v = p2.y; vmax = 1000.0; ln = 6; lstep = 200.0; ldiv = 100.0; g0 = 200.0; g1 = 650.0; red = 700.0;
        } else if (id == 24) {
            // Concorde's in kilograms an hour, the others' in pounds.
            bool kg = k == 6u;
            v = p2.z * (kg ? 1.0 : 2.20462) / 1000.0; vmax = kg ? 30.0 : 40.0; tn = kg ? 30 : 40; tper = 5; ln = kg ? 4 : 5; lstep = 10.0;
        } else if (id == 25) {
            // The nozzle opens at idle, closes as the dry power rises and opens again with reheat.
            v = 0.6 + 3.2 * max(1.0 - smoothstep(0.05, 0.9, dry_power()), burner()); vmax = 4.0;
        } else if (id == 26) {
            v = p2.w * 2.20462 / 1000.0; vmax = 14.0; tn = 28; ln = 8; lstep = 2.0; low_red = 2.0;
            if (k == 7u) { vmax = 90.0; tn = 18; ln = 10; lstep = 10.0; low_red = 10.0; }
            if (k == 6u) { v = p2.w / 1000.0; vmax = 100.0; tn = 20; ln = 6; lstep = 20.0; low_red = 10.0; }
        } else if (id == 27) {
            a0 = rad_(20.0); a1 = rad_(340.0); v = p3.x; vmin = 0.4; vmax = 2.4; ln = 6; lfirst = 0.4; lstep = 0.4; ldiv = 0.1;
            lr = 0.62; lh = 0.15;
            if (k == 7u) { vmax = 3.6; tn = 32; tper = 4; ln = 9; lh = 0.13; }
        } else if (id == 28) {
            v = 26.0 * smoothstep(1.6, 3.2, p3.x); vmax = 26.0; tn = 13; tper = 5; ln = 3; lstep = 10.0; lr = 0.56; lh = 0.22;
            g1 = 1.0; hw = 0.05;
        } else {
            v = p3.w; vmax = 450.0; tn = 18; lstep = 100.0; ldiv = 100.0; lr = 0.58; lh = 0.2; g1 = 400.0; red = 427.0; hw = 0.04;
        }
        DialSpec d = DialSpec(a0, a1, vmin, vmax, tn, tper, ln, lfirst, lstep, ldiv, lr, lh);
        draw_dial(f, q, d, aa);
        if (g1 > g0) dial_arc(f, q, d, g0, g1, gr, 0.95, gc, aa);
        if (low_red > 0.0) dial_arc(f, q, d, 0.0, low_red, 0.88, 0.95, G_RED, aa);
        if (red >= 0.0) red_line(f, q, d, red, aa);
        needle(f, q, dial(v, vmin, vmax, a0, a1), len, hw, tail, aa);
    } else {
        hub = false;
    }
    if (hub) {
        float h = hub_(uv, 0.075, aa);
        f.ndl *= 1.0 - h;
        paint_(f, vec3(0.02), h * 8.0);
    }
    vec3 c = mix(bg, f.over / max(f.cov, 0.001), sat_(f.cov));
    c = mix(c, vec3(0.78, 0.78, 0.74), f.ink * (1.0 - 0.5 * sat_(f.cov)));
    c = mix(c, vec3(0.82, 0.82, 0.78), f.ndl);
    float r = length(uv);
    if (vignette && r <= 1.01) c *= 1.0 - 0.6 * smoothstep(0.8, 1.0, r);
    return vec4(c, 0.8 * max(f.ink, f.ndl) + 0.2 * sat_(f.cov));
}

// Whether a lamp of a channel is lit and how strongly (x on 0..1, y its strength): the outside
// lights follow their switches and flashers, the gear lamps the gear, the flap lamps the flaps'
// share of full travel (O.glow.z) and the arming lamps the master arm (O.glow.w); the rest
// glow faintly all the time.
vec2 lamp_state(int channel, float night) {
    vec4 p4 = O.params[4], p5 = O.params[5];
    float panel = mix(0.05, 0.01, night);
    if (channel <= 2) return vec2(p5.x >= 999.0 ? 1.0 : 0.0, mix(0.08, 0.9, night));
    if (channel == 3) return vec2(p5.y, mix(3.0, 3.5, night));
    if (channel == 4) return vec2(p5.z, mix(0.5, 1.2, night));
    if (channel == 5) return vec2(p5.w, mix(0.3, 2.0, night));
    if (channel == 6) return vec2(p4.z >= 0.999 ? 1.0 : 0.0, panel);
    if (channel == 7) return vec2(p4.z <= 0.001 ? 1.0 : 0.0, panel);
    if (channel == 9) return vec2(p5.x >= 999.0 ? 1.0 : 0.0, 0.012 * night);
    if (channel == 10) return vec2(O.glow.z > 0.02 && O.glow.z < 0.98 ? 1.0 : 0.0, panel);
    if (channel == 11) return vec2(O.glow.z >= 0.98 ? 1.0 : 0.0, panel);
    if (channel == 12) return vec2(O.glow.w > 0.5 ? 1.0 : 0.0, panel);
    return vec2(1.0, 0.004);
}

// The emitted colour of a small readout (radios, transponder, GPS, hour meter).
vec3 display(int id, vec2 uv, float px) {
    vec2 size = id == 3 ? vec2(0.052, 0.027) : id == 5 ? vec2(0.021, 0.0065) : vec2(0.048, 0.0085);
    vec2 q = uv * size;
    float aa = px;
    vec3 c = vec3(0.0);
    if (id == 0) {
        c += vec3(0.35, 1.0, 0.45) * digits_ink(q, vec2(-0.023, 0.0), 12280.0, 0.0105, aa);
        c += vec3(0.2, 0.55, 0.25) * digits_ink(q, vec2(0.024, 0.0), 12150.0, 0.0105, aa);
    } else if (id == 1) {
        c += vec3(1.0, 0.55, 0.1) * digits_ink(q, vec2(0.015, 0.0), 4500.0, 0.0105, aa);
    } else if (id == 2) {
        c += vec3(1.0, 0.55, 0.1) * digits_ink(q, vec2(0.012, 0.0), 1200.0, 0.0105, aa);
        c += vec3(0.6, 0.33, 0.06) * digits_ink(q, vec2(-0.025, 0.0), max(O.params[0].y, 0.0) / 100.0, 0.007, aa);
    } else if (id == 3) {
        vec2 m = rot_(uv * vec2(1.0, 0.52), -rad_(O.params[0].w));
        float land = smoothstep(0.45, 0.5, nz(vec3(0.3 * m, 0.37)).g);
        c = mix(vec3(0.02, 0.05, 0.14), vec3(0.12, 0.2, 0.08), land);
        if (abs(uv.x) < 0.012 && uv.y >= 0.0) c = vec3(0.9, 0.1, 0.8);
        if (uv.y > -0.12 && uv.y < 0.12 && abs(uv.x) < (0.12 - uv.y) * 0.6) c = vec3(1.0);
        if (uv.y > 0.78) c = vec3(0.0);
        c = mix(c, vec3(1.0), digits_ink(q, vec2(-0.04, 0.021), O.params[0].x, 0.006, aa));
    } else if (id == 5) {
        c += vec3(0.9) * digits_ink(q, vec2(0.0), 1834.0, 0.008, aa);
    }
    return c;
}

// The flight deck's screens, drawn after the lettering they print with.
void deck747_surface(inout Surf s, int id, vec2 uv, vec2 uvx, vec2 uvy);
// The fighter's screens, with the lettering further down.
vec3 display18(int id, vec2 uv, float px);

// The fighters' and Concorde's nozzles: heat-tinted petals outside (straw to blue toward the
// sooted lip), and inside the afterburner's glow, brightest deep in and on the flame holder.
void nozzle_surface(inout Surf s, int part, vec3 L, vec4 fine, float night) {
    vec3 c = nozzle_at(L);
    vec2 len = nozzle_length();
    float t = sat_((L.z - c.z + len.x) / len.x);  // 0 at the shroud, 1 at the lip
    if (part == 0) {
        if (kind() == 4u) {
            s.albedo = mix(vec3(0.115, 0.118, 0.125), vec3(0.17, 0.14, 0.11), smoothstep(0.3, 0.9, t));
            s.albedo *= (0.7 + 0.5 * nz(vec3(3.0 * L.x, 0.3, 0.5 * L.z)).r) * (0.85 + 0.3 * fine.r);
            s.rough = 0.45 + 0.2 * fine.g;
            s.metal = 0.8;
            return;
        }
        s.rough = 0.38 + 0.2 * fine.g;
        s.metal = 0.9;
        float streak = nz(vec3(2.4 * atan(L.y - c.y, abs(L.x) - c.x), 0.3, 0.6 * L.z)).r;
        s.albedo = mix(vec3(0.36, 0.34, 0.32), vec3(0.30, 0.23, 0.16), smoothstep(0.05, 0.55, t));
        s.albedo = mix(s.albedo, vec3(0.17, 0.165, 0.20), 0.7 * smoothstep(0.5, 0.9, t));
        s.albedo *= (0.55 + 0.6 * streak) * (0.8 + 0.3 * fine.r);
        s.albedo = mix(s.albedo, vec3(0.03), 0.7 * smoothstep(0.93, 1.0, t));
        return;
    }
    s.rough = 0.85;
    s.metal = 0.2;
    s.albedo = vec3(0.035, 0.032, 0.03) * (0.6 + 0.8 * fine.g);
    float ab = burner(), dry = dry_power();
    float deep = sat_((c.z - L.z) / len.y);
    float flicker = 0.8 + 0.4 * nz(vec3(4.0 * L.x, 4.0 * L.y, 7.0 * G.time.x)).r;
    float heat = part == 2 ? ab * flicker * 2.4 + 0.07 * dry * dry : ab * flicker * mix(0.35, 1.3, deep) + 0.03 * dry * dry * deep;
    s.emit = mix(vec3(1.0, 0.30, 0.06), vec3(1.0, 0.72, 0.38), sat_(0.6 * heat)) * heat * G.sun_dir.w * mix(0.08, 0.014, night);
}
// The rocket's engine bells: sooted outside, and inside the blue-white glow of the engines
// that burn.
void bell_surface(inout Surf s, int part, vec3 L, vec4 fine, vec4 ns, float night) {
    if (part == 0) {
        s.rough = 0.5 + 0.2 * fine.g;
        s.albedo = mix(vec3(0.20, 0.17, 0.14), vec3(0.09, 0.09, 0.10), sat_(0.7 * fine.r + 0.15)) * (0.7 + 0.5 * ns.g);
        return;
    }
    s.albedo = vec3(0.04, 0.036, 0.034) * (0.6 + 0.8 * fine.g);
    s.rough = 0.85;
    s.metal = 0.2;
    float heat = rocket_lit(L) * rocket_bell(L) * (0.8 + 0.4 * nz(vec3(2.0 * L.x, 2.0 * L.y, 7.0 * G.time.x)).r) * (part == 2 ? 2.2 : 1.0);
    s.emit = mix(vec3(0.55, 0.50, 1.0), vec3(0.90, 0.92, 1.0), sat_(0.5 * heat)) * heat * G.sun_dir.w * mix(0.08, 0.014, night);
}

Surf material(int m, int det, vec3 col, vec2 uv, vec2 uvx, vec2 uvy, vec3 L, vec4 n) {
    Surf s = Surf(col, 0.5, 0.0, 1.0, vec3(0.0), 0.0, 1.0);
    if (is_m(m, M_PAINT) || is_m(m, M_LIVERY)) {
        s.rough = 0.13 + 0.08 * n.r;
        s.refl = 0.35;
    } else if (is_m(m, M_ALU)) {
        s.metal = 1.0;
        s.rough = 0.22 + 0.18 * n.g;
        s.albedo = col * (0.9 + 0.12 * n.b);
        s.refl = 0.6;
    } else if (is_m(m, M_STEEL)) {
        s.metal = 1.0;
        s.rough = det == 1 ? 0.05 : 0.25;
        if (det == 2) {
            s.rough = 0.45;
            s.metal = 0.8;
            s.albedo = col * vec3(1.0, 0.86, 0.7);
        }
        s.refl = 0.4;
    } else if (is_m(m, M_RUBBER)) {
        s.rough = 0.85;
        s.albedo = col + vec3(0.02, 0.018, 0.015) * n.a;
    } else if (is_m(m, M_PLASTIC)) {
        s.rough = 0.5 + 0.2 * n.r;
    } else if (is_m(m, M_FABRIC)) {
        s.rough = 0.95;
    } else if (is_m(m, M_LAMP)) {
        s.albedo = det == 9 ? vec3(0.40, 0.43, 0.27) : 0.15 * col;
        s.rough = det == 9 ? 0.4 : 0.08;
        s.refl = 0.5;
        vec2 lit = lamp_state(det, night_at(normalize(v_p - G.planet.xyz)));
        vec3 e = col * lit.x * lit.y * G.sun_dir.w;
        if (det <= 5) {
            // The outside lights' lenses: brightest seen face on, ribbed, greying toward the rim.
            float f = abs(dot(normalize(v_n), normalize(v_p)));
            float ribs = 0.6 + 0.8 * nz(140.0 * L).r * (0.5 + 0.5 * sin(dot(L, vec3(310.0, 0.0, 190.0))));
            e *= (0.12 + 0.88 * f * f) * ribs;
            e = mix(e, vec3(dot(e, vec3(0.333)) * 1.2), 0.6 * pow(f, 6.0));
            if (det == 5) e *= (0.6 + 0.4 * smoothstep(1.0, 0.0, length(uv))) * step(0.0, -dot(v_n, v_p));
        }
        s.emit = e;
    } else if (is_m(m, M_GAUGE)) {
        s.rough = 0.04;
        s.spec = 0.5;
        if (INSTR == 1u) {
            vec4 g = gauge(det, uv, max(1.2 * max(length(uvx), length(uvy)), 0.004));
            s.albedo = g.rgb;
            // Luminous paint glows faintly, more so at night.
            s.emit = g.rgb * g.a * 0.002 * G.sun_dir.w;
        }
    } else if (is_m(m, M_BLACK)) {
        s.rough = 0.65 + 0.2 * n.g;
        s.albedo = col * (0.8 + 0.5 * smoothstep(0.6, 0.9, n.a));
        s.spec = 0.5;
    } else if (is_m(m, M_EXHAUST)) {
        s.metal = 0.75;
        uint k = kind();
        if (k >= 2u && k <= 7u) {
            float night = night_at(normalize(v_p - G.planet.xyz));
            vec4 fine = nz(13.0 * L);
            if (k == 5u) bell_surface(s, det, L, fine, nz(2.1 * L), night);
            else nozzle_surface(s, det, L, fine, night);
        } else if (k == 1u) {
            // Heat-blued steel, bright where the cone leaves the core nozzle and darkest at
            // its tip, where the hot core flow has run along all of it.
            s.rough = 0.4;
            float t = clamp(uv.y / B747_CONE, 0.0, 1.0);
            s.albedo = mix(vec3(0.36, 0.33, 0.30), vec3(0.10, 0.09, 0.10), t);
        } else {
            s.rough = 0.45;
            float t = clamp((L.y + 0.45) / -0.3, 0.0, 1.0);
            s.albedo = mix(vec3(0.42, 0.33, 0.20), vec3(0.18, 0.16, 0.20), t);
        }
    } else if (is_m(m, M_SCREW)) {
        float cr = min(max(abs(uv.x) - 0.15, abs(uv.y) - 0.62), max(abs(uv.y) - 0.15, abs(uv.x) - 0.62));
        float slot = 1.0 - smoothstep(-0.05, 0.05, cr);
        s.metal = det == 2 ? 0.4 : (det == 1 ? 0.0 : 1.0);
        s.rough = det == 2 ? 0.5 : 0.3;
        s.albedo *= 1.0 - 0.9 * slot;
        s.ao *= 1.0 - 0.7 * slot;
    } else if (is_m(m, M_PROP)) {
        bool front = uv.y > 0.0;
        s.albedo = front ? vec3(0.30, 0.30, 0.31) : vec3(0.018);
        s.rough = front ? 0.4 : 0.75;
        if (uv.x > 0.865) s.albedo = vec3(0.78, 0.78, 0.74);
        if (uv.x >= 0.866 && uv.x <= 0.884) s.albedo = vec3(0.5, 0.03, 0.02);
    } else if (is_m(m, M_DISPLAY)) {
        s.albedo = vec3(0.01);
        s.rough = 0.05;
        if (INSTR == 1u && det < 20) s.emit = display(det, uv, max(0.012 * max(length(uvx), length(uvy)), 0.00015)) * 0.03 * G.sun_dir.w;
#if VZ_SCREENS == 1
        if (INSTR == 1u && det >= 20 && det < 40) deck747_surface(s, det, uv, uvx, uvy);
#endif
#ifdef VZ_SCREENS18
        if (INSTR == 1u && det >= 40) {
            // The fighter's screens, turned well down at night.
            float dim = mix(0.06, 0.009, night_at(normalize(v_p - G.planet.xyz)));
            s.emit = display18(det, uv, max(length(uvx), length(uvy))) * G.sun_dir.w * dim;
            s.albedo = vec3(0.010, 0.012, 0.012);
            s.rough = 0.1;
            s.refl = 0.3;
        }
#endif
    } else if (is_m(m, M_SATIN)) {
        s.rough = 0.5 + 0.15 * n.r;
    } else if (TEXTURES == 1u && is_m(m, M_TEX)) {
        s.albedo = tex_at(uv, v_mat.w, uvx, uvy).rgb * col;
        float r = v_mat.z;
        bool emissive = r >= 1.5;
        s.rough = clamp(emissive ? r - 2.0 : r, 0.08, 1.0);
        if (s.rough < 0.3) s.refl = 0.25;
    }
    return s;
}

// The tubs of the Phantom, the Raptor, Concorde and the Blackbird: half width, floor, front
// and back (body frame, m).
const vec4 F4_TUB = vec4(0.56, 0.2, -6.56, -2.75);
const vec4 F22_TUB = vec4(0.48, 0.1, -7.1, -4.1);
const vec4 CONCORDE_TUB = vec4(1.36, -0.75, -25.3, -20.85);
const vec4 SR71_TUB = vec4(0.46, -0.02, -15.8, -12.3);
// The floor of the fighter cockpit paint's grime: the Hornet's cockpit floor.
const float FLOOR18 = 0.16;

bool in_tub(vec3 L, vec4 t) { return abs(L.x) <= t.x && L.y >= t.y && L.z >= t.z && L.z <= t.w; }

// Inside the type's cabin, flight deck or cockpit tub, where the baked occlusion stands in for
// the screen's. The outer skin (livery, fuselage, cowl, a fighter's painted skin) and imported
// textures never are.
float inside_cabin(vec3 L, int m, int pattern) {
    if (m == M_LIVERY || m == M_TEX || pattern == 1 || pattern == 4) return 0.0;
    uint k = kind();
    if (k == 0u) return float(abs(L.x) <= 0.58 && L.z >= -1.42 && L.z <= 1.5 && L.y <= 0.62);
    if (k == 8u) return float(abs(L.x) <= 0.56 && L.z >= -0.62 && L.z <= 1.66 && L.y <= 0.62);
    if (k == 1u) return float(abs(L.x) <= 2.2 && L.z >= -29.0 && L.z <= -22.4 && L.y >= 1.9);
    if (pattern == 17) return 0.0;
    if (k == 2u) return float(abs(L.x) <= 0.56 && L.z >= -6.2 && L.z <= -3.1 && L.y >= 0.0);
    if (k == 3u) return float(in_tub(L, F4_TUB));
    if (k == 4u) return float(in_tub(L, F22_TUB));
    if (k == 6u) return float(in_tub(L, CONCORDE_TUB));
    if (k == 7u) return float(in_tub(L, SR71_TUB));
    return 0.0;
}

// --- Paint schemes, weathering, paint pictures and decals, on the body frame at rest ---

// The cockpit string table and the lettering (the liveries and the cockpits print with them).
//@insert

const vec3 WHITE_PAINT = vec3(0.80, 0.80, 0.78);
const vec3 NAVY = vec3(0.010, 0.024, 0.075);
const vec3 ACCENT = vec3(0.34, 0.018, 0.012);
const vec3 ROBIN_BLUE = vec3(0.012, 0.045, 0.20);
const vec3 ROBIN_RED = vec3(0.42, 0.02, 0.015);
const vec3 B_BELLY = vec3(0.46, 0.48, 0.51);
const vec3 B_NAVY = vec3(0.012, 0.03, 0.095);
const vec3 B_RED = vec3(0.42, 0.025, 0.02);
const float FUSE_STATIONS[8] = float[8](-1.98, 0.92, 1.52, 2.12, 2.72, 3.32, 3.92, 4.40);

float line_(float d, float w) { return exp(-d * d / (w * w)); }
// A band of half height h round d = 0, filtered over aa.
float band(float d, float h, float aa) { return sat((h - abs(d)) / max(aa, 1e-5) + 0.5) * step(1e-6, h); }
float rivets(float along, float across, float pitch, float r) {
    float a = (fract(along / pitch + 0.5) - 0.5) * pitch;
    return max(0.0, 1.0 - (a * a + across * across) / (r * r));
}

// Ink of a packed string at text coordinate t (glyph units, cell 1 x 2, advance 1.45).
float text_ink(int codes[6], int n, vec2 t, float w, float aa) {
    if (t.x < 0.0 || t.y < -0.3 || t.y > 2.3) return 0.0;
    int i = int(floor(t.x / 1.45));
    if (i >= n) return 0.0;
    float d = glyph_d(codes[i], vec2(t.x - 1.45 * float(i), t.y));
    return 1.0 - smoothstep(w - aa, w + aa, d);
}

vec3 livery_c172(vec3 L, float aa) {
    vec3 c = WHITE_PAINT;
    float ax = abs(L.x), x = L.x, y = L.y, z = L.z;
    bool fin = ax < 0.15 && y > 0.33 && z > 2.8;
    if (!fin && ax < 0.62 && y < 0.62 && z > -3.16 && z < 4.7) {
        float taper = smoothstep(-3.16, -2.85, z);
        float yc = -0.18 + 0.045 * pow(max(z - 1.0, 0.0), 2.0);
        c = mix(c, NAVY, band(y - yc, 0.065 * taper, aa));
        c = mix(c, ACCENT, band(y - (yc + 0.095 * taper), 0.009 * taper, aa));
    }
    if (fin) {
        c = mix(c, NAVY, band(y - 1.09, 0.07, aa));
        c = mix(c, ACCENT, band(y - 1.205, 0.014, aa));
        c = mix(c, NAVY, sat((y - 1.69) / aa + 0.5));
    }
    if ((ax > 5.26 && y > 0.5) || (ax > 1.53 && z > 3.3 && y > -0.1 && y < 0.3) || z < -3.178) c = NAVY;
    if (ax > 0.1 && z > 1.6 && z < 3.0 && y > 0.0 && y < 0.3) {
        int reg[6] = int[6](10, 4, 1, 9, 6, 12);
        float unit = 0.18 / 2.0;
        vec2 t = vec2(((2.25 - z) * sign(x) + 0.44) / unit, (y - 0.06) / unit);
        c = mix(c, NAVY, text_ink(reg, 6, t, 0.13, max(aa / unit, 0.02)));
    }
    return c;
}

vec3 livery_dr400(vec3 L, int pattern, float aa) {
    vec3 c = WHITE_PAINT;
    vec3 D = L - vec3(0.0, 0.0, 0.55);
    float ax = abs(D.x), y = D.y, z = D.z;
    if (pattern == 2 && ax >= 0.56 && ax <= 1.0) {
        float xc = (z + 1.0) / 1.71;
        if (xc > 0.05 && xc < 0.75 && y > -0.66 - 0.0895 * xc) {
            float e = min(min(ax - 0.585, 0.975 - ax), 1.71 * min(xc - 0.08, 0.72 - xc));
            float worn = 0.5 * smoothstep(0.55, 0.85, nz(vec3(9.0 * L.x, 9.0 * L.y, 3.0 * L.z)).g);
            c = mix(c, mix(vec3(0.022, 0.022, 0.024), vec3(0.055, 0.052, 0.05), worn), smoothstep(-aa, aa, e));
        }
    }
    bool fin = ax < 0.12 && y > 0.12 && z > 3.1;
    if (!fin && ax < 0.6 && abs(y) < 0.5 && z > -2.42 && z < 4.4) {
        float yc = -0.07 + 0.025 * max(z - 0.9, 0.0);
        float hh = 0.045 * (1.0 - 0.5 * smoothstep(1.0, 4.3, z));
        c = mix(c, ROBIN_BLUE, band(y - yc, hh, aa));
        c = mix(c, ROBIN_RED, band(y - (yc - hh - 0.028), 0.010, aa));
    }
    if (fin) {
        float edge = 0.78 - 0.25 * (z - 3.6);
        c = mix(c, ROBIN_BLUE, sat((y - edge) / aa + 0.5));
        c = mix(c, ROBIN_RED, band(y - (edge - 0.05), 0.012, aa));
    }
    if (ax > 4.12 && y > -0.2) c = ROBIN_RED;
    if (ax > 1.45 && z > 3.4 && abs(y - 0.06) < 0.15) c = ROBIN_BLUE;
    if (z < -2.41) c = ROBIN_RED;
    return c;
}

// The airliner: white above a grey belly, a navy cheatline with a red pinstripe, a navy tail
// and the registration N747SE on the rear fuselage.
vec3 livery_747(vec3 L, int pattern, float aa) {
    float d = L.z + 31.6, ax = abs(L.x), y = L.y;
    if (ax < 0.9 && y > 3.9 && d > 52.0) return WHITE_PAINT;
    if (ax > 30.5 || (pattern == 5 && y > 1.6)) return B_NAVY;
    if (pattern == 2 || pattern == 3 || pattern == 5) return vec3(0.34, 0.36, 0.39);
    if (pattern == 13) return WHITE_PAINT;
    if (pattern != 1) return ax < 6.0 ? B_BELLY : vec3(0.34, 0.36, 0.39);
    float belly = -1.15 + 0.17 * max(d - 46.0, 0.0) - 0.12 * max(4.0 - d, 0.0);
    vec3 c = mix(B_BELLY, WHITE_PAINT, sat((y - belly) / aa + 0.5));
    if (d > 1.4 && d < 68.5 && ax > 0.2) {
        float taper = smoothstep(1.4, 4.0, d) * (1.0 - smoothstep(64.0, 68.5, d));
        float yc = 0.17 + 0.16 * max(d - 50.0, 0.0);
        c = mix(c, B_NAVY, band(y - yc, 0.13 * taper, aa));
        c = mix(c, B_RED, band(y - (yc + 0.215 * taper), 0.022 * taper, aa));
    }
    if (ax > 0.5 && d > 54.5 && d < 60.5 && y > 1.3 && y < 2.1) {
        int reg[6] = int[6](10, 7, 4, 7, 12, 11);
        float unit = 0.5 / 2.0;
        float across = (d - 57.5) * (L.x < 0.0 ? 1.0 : -1.0);
        vec2 t = vec2(across / unit + 6.0 * 1.45 / 2.0, (y - 1.7) / unit + 1.0);
        c = mix(c, B_NAVY, text_ink(reg, 6, t, 0.13, max(aa / unit, 0.02)));
    }
    return c;
}

vec3 livery(vec3 L, int pattern, float aa) {
    uint k = kind();
    if (k == 8u) return livery_dr400(L, pattern, aa);
    if (k == 1u) return livery_747(L, pattern, aa);
    return livery_c172(L, aa);
}

// Grime, exhaust soot, oil and fuel stains; extra roughness in .w.
vec4 weather(vec3 c, vec3 L, vec3 Nl) {
    vec4 n = nz(0.35 * L);
    float belly = sat(0.2 - 1.5 * Nl.y);
    c *= 1.0 - (0.03 + 0.07 * belly) * n.g;
    uint k = kind();
    if (k == 0u) {
        float d = L.z + 2.1;
        if (d > 0.0 && L.y < -0.2) {
            float centre = 0.335 - 0.12 * min(d, 1.8), spread = 0.05 + 0.07 * d;
            float e = (abs(L.x) - centre) / spread;
            float soot = exp(-e * e) * exp(-d / 1.6) * sat(1.5 * belly) *
                         (0.55 + 0.6 * nz(vec3(7.0 * L.x, 7.0 * L.y, 0.35 * L.z)).r);
            c = mix(c, vec3(0.035, 0.03, 0.026), sat(1.2 * soot));
        }
        if (L.y < -0.45 && L.z > -2.2 && L.z < 1.5) {
            float oil = exp(-L.x * L.x / 0.03) * exp(-(L.z + 2.1) / 1.4) * (0.4 + 0.6 * nz(vec3(5.0 * L.x, 0.0, 0.5 * L.z)).b);
            c = mix(c, c * vec3(0.62, 0.52, 0.36), 0.6 * oil);
        }
        float fx = abs(L.x) - 1.55;
        if (L.y > 0.6 && abs(fx) < 0.12 && L.z > -0.5 && L.z < 0.3) {
            float e = fx / 0.035;
            float gas = exp(-e * e) * smoothstep(-0.47, -0.42, L.z) * exp(-(L.z + 0.42) / 0.25) *
                        nz(vec3(18.0 * L.x, 0.0, 2.0 * L.z)).r;
            c = mix(c, c * vec3(0.72, 0.84, 1.0), sat(1.6 * gas));
        }
    } else if (k == 8u) {
        vec3 D = L - vec3(0.0, 0.0, 0.55);
        float d = D.z + 1.56;
        if (d > -0.05 && D.y < -0.30 && D.z < 3.0 && abs(D.x) < 0.62) {
            float dd = max(d, 0.0);
            float centre = 0.15 + 0.07 * min(dd, 1.2), spread = 0.035 + 0.06 * dd;
            float e = (abs(D.x) - centre) / spread;
            float soot = exp(-e * e) * exp(-dd / 1.3) * smoothstep(-0.05, 0.03, d) * sat(1.6 * belly) *
                         (0.5 + 0.7 * nz(vec3(9.0 * L.x, 9.0 * L.y, 0.4 * L.z)).r);
            c = mix(c, vec3(0.04, 0.035, 0.03), sat(1.3 * soot));
        }
    }
    return vec4(c, 0.08 * belly * n.b);
}

// Seam dirt and rivet heads of the light single's skin (fine detail fades with the footprint).
vec2 relief_c172(vec3 L, int pattern, vec2 uv, float px) {
    float gw = max(0.0007, 0.9 * px);
    float dirt = 0.0, riv = 0.0;
    float fade = 1.0 - smoothstep(0.0012, 0.00384, px);
    if (pattern == 1) {
        for (int i = 0; i < 8; ++i) {
            float dz = L.z - FUSE_STATIONS[i];
            dirt = max(dirt, line_(dz, 2.5 * gw));
            riv = max(riv, rivets(L.y, abs(dz) - 0.012, 0.027, 0.0024));
        }
    } else if (pattern == 2 || pattern == 5) {
        float s = abs(uv.x);
        float pitch = pattern == 2 ? 0.305 : 0.21;
        float lo = pattern == 2 ? 0.62 : 0.15, hi = pattern == 2 ? 5.24 : 1.6;
        if (s > lo - 0.02 && s < hi + 0.02) {
            float d = (fract((s - lo) / pitch + 0.5) - 0.5) * pitch;
            riv = rivets(uv.y, d, 0.03, 0.0024);
            dirt = 0.5 * line_(d, 2.5 * gw);
        }
    }
    return vec2(dirt * min(1.0, 0.0022 / gw), riv * fade);
}

// Paint projected from the type's pictures (views from above, below and the sides). The views
// from above and below never both face a point, so one read serves them; a renderer that runs
// every branch of a shader pays for each read it finds.
vec4 picture_paint(vec3 L, vec3 Nl, vec3 dLx, vec3 dLy) {
    vec2 box = PT.box.xy;
    vec3 n = normalize(Nl);
    float wy = pow(abs(n.y), 4.0), wx = pow(abs(n.x), 4.0);
    float sum = wy + wx;
    if (sum < 0.02) return vec4(0.0);
    wy /= sum;
    wx /= sum;
    float v = (L.z + PT.box.z) / box.y;
    vec2 gv = vec2(dLx.z, dLy.z) / box.y;
    vec3 acc = vec3(0.0);
    if (wy > 0.004) {
        // From above at u = (x + across / 2) / across; from below mirrored.
        float m = n.y >= 0.0 ? 1.0 : -1.0;
        acc += wy * textureGrad(t_paint, vec3((box.x / 2.0 + m * L.x) / box.x, v, n.y >= 0.0 ? 0.0 : 1.0),
                                vec2(m * dLx.x / box.x, gv.x), vec2(m * dLy.x / box.x, gv.y)).rgb;
    }
    if (wx > 0.004) {
        float layer = (PT.view.x > 3.5 && n.x > 0.0) ? 3.0 : 2.0;
        acc += wx * textureGrad(t_paint, vec3((L.y + PT.box.w) / box.x, v, layer),
                                vec2(dLx.y / box.x, gv.x), vec2(dLy.y / box.x, gv.y)).rgb;
    }
    return vec4(acc, 1.0);
}

// The decal under a point: its picture coordinates with their screen gradients, its layer, and
// how far it shows (0: none).
struct DecalHit {
    vec3 uvl;
    vec2 gx, gy;
    float show;
};
// One decal: a picture of size (x, y) centred at c on skin facing f, its top toward up, reaching
// `depth` along f. A later decal takes the point from an earlier one, as paint laid over it would.
void decal(inout DecalHit h, vec3 L, vec3 n, vec3 dLx, vec3 dLy, vec3 c, vec3 f, vec3 up, vec2 size, float depth,
           float layer) {
    float facing = dot(n, f);
    vec3 d = L - c;
    vec3 right = cross(up, f);
    vec2 uv = vec2(dot(d, right), -dot(d, up)) / size + 0.5;
    if (facing < 0.3 || abs(dot(d, f)) > depth || any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        return;
    h.uvl = vec3(uv, layer);
    h.gx = vec2(dot(dLx, right), -dot(dLx, up)) / size;
    h.gy = vec2(dot(dLy, right), -dot(dLy, up)) / size;
    h.show = smoothstep(0.3, 0.55, facing);
}

// The decals of a kind never overlap, so the one under the point is found first and its picture
// read once.
vec3 varsek_decals(vec3 c, vec3 L, vec3 n, vec3 dLx, vec3 dLy, int pattern) {
    uint k = kind();
    float sx = L.x < 0.0 ? -1.0 : 1.0;
    vec3 side = vec3(sx, 0.0, 0.0), up = vec3(0.0, 1.0, 0.0), fwd = vec3(0.0, 0.0, -1.0);
    DecalHit h = DecalHit(vec3(0.0), vec2(0.0), vec2(0.0), 0.0);
    if (k == 0u) {
        if (pattern == 1) decal(h, L, n, dLx, dLy, vec3(0.47 * sx, -0.02, 2.15), side, up, vec2(0.70), 0.35, 0.0);
        if ((pattern == 5 || pattern == 3) && abs(L.x) < 0.2)
            decal(h, L, n, dLx, dLy, vec3(0.0, 0.80, 4.08), side, up, vec2(0.95), 0.15, 1.0);
        if (pattern == 2 || pattern == 3) {
            decal(h, L, n, dLx, dLy, vec3(3.0 * sx, 0.92, -0.15), up, fwd, vec2(1.3), 0.3, 1.0);
            decal(h, L, n, dLx, dLy, vec3(3.0 * sx, 0.72, -0.15), -up, fwd, vec2(1.3), 0.3, 1.0);
        }
    } else if (k == 1u) {
        if (pattern == 1) {
            decal(h, L, n, dLx, dLy, vec3(3.1 * sx, 2.05, -17.45), side, up, vec2(2.0), 1.2, 0.0);
            decal(h, L, n, dLx, dLy, vec3(3.1 * sx, 2.1, -6.3), side, up, vec2(12.0, 12.0 / 7.59), 1.2, 2.0);
        }
        if (abs(L.x) < 1.0 && L.y > 4.0) decal(h, L, n, dLx, dLy, vec3(0.0, 9.0, 33.6), side, up, vec2(6.8), 0.8, 1.0);
        if (abs(L.x) < 20.0 && (pattern == 2 || pattern == 3)) {
            decal(h, L, n, dLx, dLy, vec3(13.5 * sx, 0.15, 3.3), up, fwd, vec2(5.6), 1.0, 1.0);
            decal(h, L, n, dLx, dLy, vec3(13.5 * sx, -0.5, 3.3), -up, fwd, vec2(5.6), 1.0, 1.0);
        }
    } else if (k == 2u) {
        if (pattern == 17) decal(h, L, n, dLx, dLy, vec3(0.52 * sx, -0.05, -6.35), side, up, vec2(0.75), 0.25, 0.0);
        vec3 fu = normalize(vec3(0.38 * sx, 1.0, 0.0));
        vec3 face = vec3(fu.y * sx, -fu.x * sx, 0.0);
        decal(h, L, n, dLx, dLy, vec3(1.505 * sx, 1.75, 5.85), face, fu, vec2(1.6), 0.15, 1.0);
        decal(h, L, n, dLx, dLy, vec3(1.505 * sx, 1.75, 5.85), -face, fu, vec2(1.6), 0.15, 1.0);
        decal(h, L, n, dLx, dLy, vec3(3.0 * sx, 0.0, 1.6), up, fwd, vec2(2.0), 0.3, 1.0);
        decal(h, L, n, dLx, dLy, vec3(3.0 * sx, -0.12, 1.6), -up, fwd, vec2(2.0), 0.25, 1.0);
    }
    if (h.show > 0.0) {
        vec4 t = textureGrad(t_logo, h.uvl, h.gx, h.gy);
        c = mix(c, t.rgb, t.a * h.show);
    }
    return c;
}

// --- Openings: the skin is built closed and the windows and gear wells are cut here, by the
// same outlines the occlusion bake and the cabins use (negative inside) ---

// Exact signed distance to a polygon of up to five corners.
float sd_poly(vec2 p, vec2 v[5], int n) {
    float d = dot(p - v[0], p - v[0]);
    float s = 1.0;
    for (int i = 0, j = n - 1; i < n; j = i, ++i) {
        vec2 e = v[j] - v[i], w = p - v[i];
        vec2 b = w - e * clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
        d = min(d, dot(b, b));
        bvec3 c = bvec3(p.y >= v[i].y, p.y < v[j].y, e.x * w.y > e.y * w.x);
        if (all(c) || all(not(c))) s = -s;
    }
    return s * sqrt(d);
}
float sd_rrect(vec2 q, vec2 h, float r) {
    vec2 d = abs(q) - h + vec2(r);
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
}

const vec2 C172_SCREEN[5] = vec2[5](vec2(-1.72, 0.31), vec2(-1.52, 0.07), vec2(-1.03, 0.64), vec2(-1.0, 0.80), vec2(-1.75, 0.80));
const vec2 C172_SIDE1[5] = vec2[5](vec2(-1.36, 0.12), vec2(-0.60, 0.12), vec2(-0.60, 0.48), vec2(-0.98, 0.48), vec2(0.0));
const vec2 C172_SIDE2[5] = vec2[5](vec2(-0.42, 0.12), vec2(0.62, 0.12), vec2(0.42, 0.48), vec2(-0.42, 0.48), vec2(0.0));
const vec2 C172_ROOF[5] = vec2[5](vec2(0.84, -0.30), vec2(1.48, -0.17), vec2(1.48, 0.17), vec2(0.84, 0.30), vec2(0.0));
const vec2 C172_NOSE_WELL[5] = vec2[5](vec2(-3.0, -0.135), vec2(-1.915, -0.135), vec2(-1.915, 0.135), vec2(-3.0, 0.135), vec2(0.0));
const vec2 C172_TROUGH[5] = vec2[5](vec2(0.215, 0.37), vec2(1.15, 0.183), vec2(1.15, 0.427), vec2(0.215, 0.55), vec2(0.0));
const vec2 C172_BAY[5] = vec2[5](vec2(1.14, 0.03), vec2(1.545, 0.03), vec2(1.545, 0.43), vec2(1.27, 0.505), vec2(1.14, 0.44));
const vec2 B747_SCREEN[5] = vec2[5](vec2(0.13, 3.18), vec2(1.08, 2.94), vec2(1.20, 3.05), vec2(0.84, 3.49), vec2(0.13, 3.81));
// Side windows of the flight deck: station from, to, angle round the body axis from, to.
const vec4 WIN747_BAYS[2] = vec4[2](vec4(5.30, 5.86, 0.30, 0.55), vec4(5.98, 6.40, 0.36, 0.55));
// Gear wells of the airliner on (z, |x|): z from, to, |x| from, to.
const vec4 WELL747_BOXES[4] = vec4[4](vec4(-27.35, -22.95, -0.78, 0.78), vec4(-0.95, 0.45, 1.15, 4.0),
                                      vec4(0.15, 3.05, 1.05, 2.8), vec4(3.0, 5.75, 1.6, 2.24));

float window_c172(vec3 p) {
    vec2 side = vec2(p.z, p.y);
    float d = sd_poly(side, C172_SCREEN, 5) + 0.01;
    if (p.y < 0.6 && abs(p.x) > 0.3)
        d = min(d, min(sd_poly(side, C172_SIDE1, 4), sd_poly(side, C172_SIDE2, 4)) - 0.04);
    if (p.y > 0.35) d = min(d, sd_poly(vec2(p.z, p.x), C172_ROOF, 4) - 0.04);
    return d;
}
float window_747(vec3 p) {
    float d = p.z + 31.6;
    if (d < 3.9 || d > 6.7 || p.y < 2.0) return 1.0;
    float best = 1.0;
    if (d < 5.45) best = max(sd_poly(vec2(abs(p.x), p.y), B747_SCREEN, 5) - 0.06, d - 5.26);
    float th = atan(abs(p.x), p.y - 0.3);
    for (int i = 0; i < 2; ++i) {
        vec4 b = WIN747_BAYS[i];
        vec2 q = vec2(d - 0.5 * (b.x + b.y), (th - 0.5 * (b.z + b.w)) * 3.4);
        best = min(best, sd_rrect(q, vec2(0.5 * (b.y - b.x), 0.5 * (b.w - b.z) * 3.4), 0.06));
    }
    return best;
}
float window_at(vec3 p) {
    uint k = kind();
    if (k == 1u) return window_747(p);
    // The Robin, Concorde and the fighters have glass of their own, all of it clear.
    if (k == 8u || k == 6u || k == 2u || k == 3u || k == 4u || k == 7u) return -1.0;
    return window_c172(p);
}
float well_at(vec3 p) {
    uint k = kind();
    if (k == 8u) return 1.0;
    vec2 q = vec2(p.z, abs(p.x));
    if (k == 1u) {
        if (p.y > -1.2) return 1.0;
        float best = 1e30;
        for (int i = 0; i < 4; ++i) {
            vec4 b = WELL747_BOXES[i];
            best = min(best, sd_rrect(q - 0.5 * vec2(b.x + b.y, b.z + b.w), 0.5 * vec2(b.y - b.x, b.w - b.z), 0.0));
        }
        // The slanted well of the wing gear, 0.36 m about its axis.
        vec2 a = vec2(0.85, 5.75), ab = vec2(-0.30, 2.75) - a;
        float t = clamp(dot(q - a, ab) / dot(ab, ab), 0.0, 1.0);
        return min(best, length(q - a - t * ab) - 0.36) + 0.005;
    }
    if (!(p.y < -0.4)) return 1.0;
    float n = sd_poly(vec2(p.z, p.x), C172_NOSE_WELL, 4) + 0.005;
    float m = min(sd_poly(q, C172_TROUGH, 4), sd_poly(q, C172_BAY, 5)) + 0.005;
    return min(m, n);
}
// The Robin's two cooling inlets in the nose bowl, ahead of the ducts behind them.
float inlet_dr400(vec3 p) {
    if (p.z >= -1.62) return 1.0;
    return length(vec2(abs(p.x) - 0.225, p.y + 0.19)) - 0.06;
}
// The window distance a pattern is cut by: the airliner's lining is cut back by its trim, 0.1 m
// further out from the body axis and 0.03 m wider than the skin.
float window_for(vec3 p, int pattern) {
    if (kind() == 8u) return inlet_dr400(p);
    if (kind() == 1u && pattern == 7) {
        vec2 v = vec2(p.x, p.y - 0.3);
        float l = length(v);
        vec2 n = l > 0.0 && !isinf(l) ? v / l : vec2(0.0);
        return window_747(vec3(p.xy + 0.1 * n, p.z)) - 0.03;
    }
    return window_at(p);
}
bool cuts_pattern(int pattern) {
    return kind() == 8u ? pattern == 4 : (pattern == 1 || pattern == 4 || pattern == 7);
}
bool cut_here(vec3 L, int pattern) {
    // The airliner's wing gear passes through the lower wing skin.
    if (kind() == 1u && is_p(pattern, 2) && well_at(L) < 0.0) return true;
    if (!any_p(0x1000092u) || !cuts_pattern(pattern)) return false;
    if (window_for(L, pattern) < 0.0) return true;
    return kind() != 8u && (pattern == 1 || pattern == 4) && well_at(L) < 0.0;
}

layout(location = 0) out vec4 o_c;
layout(location = 1) out vec4 o_n;
layout(location = 2) out vec4 o_amb;

void surface() {
    // Derivatives first, before any branch.
    vec2 uvx = dFdx(v_tuv), uvy = dFdy(v_tuv);
    vec3 P = v_p;
    vec3 V = normalize(P);  // camera to point
    vec3 N = v_n;
    N = dot(N, N) < 1e-12 ? -V : normalize(N);
    bool back = dot(N, V) > 0.0;
    if (back) N = -N;  // two-sided sheets: the side the camera sees
    int m = int(floor(v_mat.x + 0.5));
    int pattern = int(floor(v_mat.y + 0.5));
    int det = int(floor(v_mat.w + 0.5));
    vec3 dLx = dFdx(v_l), dLy = dFdy(v_l);
    float px = max(length(dLx), length(dLy));
    // The distance to a gear well measured along the skin, for its dark edge.
    float wl = SKIN == 1u && (kind() <= 1u || kind() > 8u) ? well_at(v_l) : 1.0;
    float wl_skin = wl * px / max(length(vec2(dFdx(wl), dFdy(wl))), 1e-7);
    vec3 Nl = dot(v_nl, v_nl) < 1e-12 ? vec3(0.0, 1.0, 0.0) : normalize(v_nl);
    vec4 n = nz(v_l * 0.37);
    Surf s = material(m, det, v_col.rgb, v_tuv, uvx, uvy, v_l, n);
    float ao = clamp(v_col.a, 0.0, 1.0) * s.ao;
    // Inside a nozzle or a bell the baked occlusion would leave nothing of the glow's surround.
    if (m == M_EXHAUST && det >= 1 && kind() >= 2u && kind() <= 7u) ao = max(ao, 0.3);
    // Printed legends: the code's integer part names the style and the string, the fraction
    // is the quad's own seed.
    Legend lg = Legend(vec3(0.0), 0.0, vec3(0.0), vec3(0.0));
    if (LEGENDS && is_p(pattern, 14)) {
        uint code = uint(max(floor(v_mat.w), 0.0));
        float duv = max(length(uvx), length(uvy));
        lg = legend(int(code % 16u), code / 16u, v_tuv, max(v_mat.z, 0.05), max(duv, 0.002), fract(v_mat.w) * 100.0);
        s.albedo = mix(s.albedo, lg.col, lg.a);
        s.rough = mix(s.rough, 0.35, lg.a);
    }
    // The low preset draws no panel lines, weathering or relief.
    bool detail = !low_detail();
    bool painted = m == M_LIVERY || m == M_PAINT || m == M_SATIN;
    if (painted && is_p(pattern, 18)) {
        // The fighter cockpit's satin grey: mottled, darker toward the floor, scuffed to the
        // lighter primer here and there, with patches of grime.
        vec3 L = v_l;
        s.rough = 0.55 + 0.12 * nz(13.0 * L).g;
        s.albedo *= (0.9 + 0.2 * nz(3.1 * L).r) * mix(0.7, 1.0, sat_((L.y - FLOOR18) / 0.35));
        float scuff = 0.6 * smoothstep(0.80, 0.9, nz(vec3(34.0 * L.xy, 5.0 * L.z)).r) * smoothstep(0.45, 0.7, nz(4.3 * L).b);
        s.albedo = mix(s.albedo, s.albedo * 1.8 + 0.03, scuff);
        s.rough = mix(s.rough, 0.4, scuff);
        s.albedo *= 1.0 - 0.4 * 0.4 * smoothstep(0.62, 0.85, nz(9.0 * L).g);
    }
    if (SKIN == 1u && is_m(m, M_LIVERY)) s.albedo = livery(v_l, pattern, max(px, 1e-4));
    if (SKIN == 1u && PICTURES == 1u && is_p(pattern, 17) && PT.view.x > 0.5 && painted) {
        vec4 pic = picture_paint(v_l, Nl, dLx, dLy);
        s.albedo = mix(s.albedo, pic.rgb, pic.a);
        s.rough = mix(s.rough, s.rough + 0.25 * PT.view.z * (1.0 - pic.g), pic.a);
    }
    if (SKIN == 1u && (is_m(m, M_LIVERY) || is_p(pattern, 17))) s.albedo = varsek_decals(s.albedo, v_l, Nl, dLx, dLy, pattern);
    if (SKIN == 1u && (is_p(pattern, 1) || is_p(pattern, 4)) && kind() != 8u) {
        // Black sealant round the windows, and the dark edge of the skin round an open well.
        float wd = window_at(v_l);
        if (wd >= 0.0 && wd < 0.016) {
            s.albedo = vec3(0.012);
            s.rough = 0.6;
        }
        if (wl_skin < 0.004) s.albedo = mix(s.albedo, vec3(0.012), 0.6);
        // The light single's cowl nose bowl: two cooling inlets beside the spinner, one below.
        if (kind() == 0u && v_l.z < -2.97) {
            vec2 side = (vec2(abs(v_l.x), v_l.y) - vec2(0.235, 0.05)) / vec2(0.105, 0.068);
            vec2 low = (v_l.xy - vec2(0.0, -0.33)) / vec2(0.11, 0.045);
            if (dot(side, side) < 1.0 || dot(low, low) < 1.0) s.albedo = vec3(0.012);
        }
    }
    if (SKIN == 1u && detail && is_m(m, M_LIVERY)) {
        vec4 w = weather(s.albedo, v_l, Nl);
        s.albedo = w.rgb;
        s.rough += w.w;
    }
    if (SKIN == 1u && detail && any_p(0x3eu) && (m == M_LIVERY || m == M_PAINT) && pattern >= 1 && pattern <= 5 && kind() == 0u) {
        vec2 rf = relief_c172(v_l, pattern, v_tuv, px);
        s.albedo *= 1.0 - 0.35 * rf.x;
        ao *= 1.0 - 0.25 * rf.x;
        s.albedo = mix(s.albedo, s.albedo * 1.12 + 0.01, rf.y);
    }

    // Scrapes where the airframe slid on the ground or a wing tip struck it: scratches through
    // the paint to bare metal, more on worn and downward-facing skin, green sap on the leading
    // edges, and dents. The noise volume's values lie mostly between 0.3 and 0.7, so the
    // thresholds are taken over that spread.
    bool exterior = (pattern >= 1 && pattern <= 5) || pattern == 16 || pattern == 17;
    if (SKIN == 1u && any_p(0x3003eu) && O.dmg.z > 0.0 && painted && exterior) {
        vec3 L = v_l;
        float wear = max(v_mat.z, 0.0);
        float where = 0.6 * sat_(1.5 * wear + 0.5 * sat_(-Nl.y)) + 0.6 * smoothstep(0.55, 0.8, spread(nz(1.7 * L).a));
        float sc = O.dmg.z * where;
        float streak = spread(nz(vec3(9.0 * L.xy, 1.3 * L.z)).r);
        float scratch = smoothstep(0.84 - 0.2 * sc, 0.9 - 0.2 * sc, streak) * min(sc, 1.0);
        s.albedo = mix(s.albedo, vec3(0.5, 0.5, 0.52), 0.8 * scratch);
        s.metal = max(s.metal, 0.7 * scratch);
        s.rough = mix(s.rough, 0.4, scratch);
        float sap = sat_(-2.0 * Nl.z - 1.0) * smoothstep(0.5, 0.8, spread(nz(5.3 * L).g)) * min(sc, 1.0);
        s.albedo = mix(s.albedo, vec3(0.12, 0.16, 0.05), 0.6 * sap);
        vec3 dent = 0.3 * sc * smoothstep(0.5, 0.75, spread(nz(2.3 * L).r)) * (nz(4.0 * L).gba - 0.5);
        N = normalize(N + mat3(O.model) * dent);
    }

    // The airliner's skin seen from inside the flight deck is its insulation blanket.
    if (kind() == 1u && back && pattern == 1 && v_l.z < -22.0 && O.dmg[0] == 0.0 && O.dmg[1] == 0.0) {
        s.albedo = vec3(0.035, 0.034, 0.032);
        s.rough = 0.9;
        s.metal = 0.0;
        s.refl = 0.0;
    }

    Light l = light_with(P, v_lsun, v_lamb);
    vec3 sun = sun_v();
    float nl = max(dot(N, sun), 0.0);
    float nv = clamp(dot(N, -V), 1e-4, 1.0);
    float sh = sun_shadow(P, N);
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

    float inside = inside_cabin(v_l, m, pattern);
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
    if (LEGENDS && is_p(pattern, 14)) {
        // Backlit ink shows at night; a lit caption shines by day too. Edge lighting is green
        // in the Hornet and the Raptor, red in the Phantom and the Blackbird.
        uint k = kind();
        vec3 tint = k == 2u || k == 4u ? vec3(0.55, 1.0, 0.62) : k == 3u || k == 7u ? vec3(1.0, 0.22, 0.12) : vec3(1.0);
        colour += (lg.glow * mix(0.0, 0.004, night) + lg.lit * mix(0.05, 0.012, night)) * G.sun_dir.w * tint;
    }
    g_amb = amb_part * (1.0 - inside);

    float rw = (Fe.r + Fe.g + Fe.b) / 3.0;
    float mirror = (s.refl > 0.0 && s.rough < 0.3 && rw > 0.09) ? -(rw * s.refl) : 0.0;
    colour = clamp(colour, 0.0, 60000.0);
    o_c = vec4(colour, 1.0);
    o_n = vec4(N, mirror);
    o_amb = vec4(amb_share(colour));
}

// Pieces with openings: sunlight and the view pass through the windows and open wells.
bool killed() {
    int m = int(floor(v_mat.x + 0.5));
    int pattern = int(floor(v_mat.y + 0.5));
    return never_opaque(m) || torn_away(v_l) || cut_here(v_l, pattern);
}

// The aircraft's draws keep the near bound (common.glsl) where the renderer asks for it.
const uint NEAR_BOUND = 0u;
void fs() {
    vec2 zr = pixel_depths();
    if (behind_near(NEAR_BOUND != 0u, zr) || killed()) discard;
    raise_near(NEAR_BOUND != 0u, zr);
    surface();
}
void fs_solid() {
    vec2 zr = pixel_depths();
    if (behind_near(NEAR_BOUND != 0u, zr)) discard;
    raise_near(NEAR_BOUND != 0u, zr);
    surface();
}
void fs_shadow() {
    if (killed()) discard;
}

// --- The glass stage: windows, canopies and the propeller disc over the finished scene ---
layout(binding = 41) uniform sampler2D t_scene;   // the lit scene before the glass
layout(binding = 42) uniform sampler2D t_gdepth;  // its depth (reverse Z)

vec2 screen_uv_of(vec3 P) {
    vec4 c = G.view_proj * vec4(P, 1.0);
    vec2 ndc = c.xy / c.w;
    return vec2(0.5 + 0.5 * ndc.x, 0.5 - 0.5 * ndc.y);
}
bool on_screen(vec2 uv) { return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))); }
// The scene along a camera-relative direction, where what lies there is beyond the glass.
bool scene_along(vec3 dir, float glass_depth, out vec3 c) {
    vec2 uv = screen_uv_of(dir * 10.0);
    c = vec3(0.0);
    if (!on_screen(uv)) return false;
    ivec2 sz = textureSize(t_scene, 0);
    ivec2 px = clamp(ivec2(uv * vec2(sz)), ivec2(0), sz - 1);
    if (texelFetch(t_gdepth, px, 0).r > glass_depth) return false;
    c = texelFetch(t_scene, px, 0).rgb;
    return true;
}

// Heat haze: the scene behind read a little displaced (only where what lies there is beyond
// the plume), over a share a of the pixel.
vec4 haze_over(vec2 shift, float a) {
    ivec2 sz = textureSize(t_scene, 0);
    ivec2 here = clamp(ivec2(gl_FragCoord.xy), ivec2(0), sz - 1);
    ivec2 there = clamp(ivec2(gl_FragCoord.xy + shift * vec2(sz)), ivec2(0), sz - 1);
    vec3 seen = texelFetch(t_scene, here, 0).rgb;
    if (texelFetch(t_gdepth, there, 0).r <= gl_FragCoord.z) seen = texelFetch(t_scene, there, 0).rgb;
    a = sat_(a);
    return vec4(seen * a, a);
}

// A jet's exhaust (the layer in the detail id): the heat haze at any power, and with the
// afterburner lit the flame's core, its sheath and the discs across the jet with their shock
// diamonds. The flame is added light.
vec4 plume(vec3 L, vec3 N, vec3 V, vec3 P, Light l) {
    int layer = int(floor(v_mat.w + 0.5));
    uint k = kind();
    vec3 c = nozzle_at(L);
    float z = (L.z - c.z) / (k == 7u ? SR71_PLUME.y : plume_scale());  // in the carrier fighter's plume lengths
    float ndv = abs(dot(N, V));
    float side = sign(L.x);
    float t = G.time.x;
    vec4 na = nz(vec3(1.7 * L.x + 3.1 * side, 1.7 * L.y, 0.30 * z - 9.0 * t));
    vec4 nb = nz(vec3(5.0 * L.x + side, 5.0 * L.y, 0.9 * z - 21.0 * t));
    float ab = burner(), dry = dry_power();
    if (layer == 0) {
        float kk = (0.10 + 0.55 * dry + 0.6 * ab) * (0.3 + 0.7 * smoothstep(0.0, 0.6, ndv)) * smoothstep(-0.05, 0.8, z) *
                   (1.0 - smoothstep(5.0, 11.5, z));
        if (kk < 0.01) discard;
        vec2 shift = ((na.gb - 0.5) + 0.6 * (nb.ra - 0.5)) * kk * 0.05 / max(length(P), 2.0);
        return haze_over(shift, 1.6 * kk);
    }
    float night = night_at(l.upn);
    float dia = pow(0.5 + 0.5 * cos((z * (1.0 + 0.035 * z) - 0.62) * TAU / 0.88), 3.0) * exp(-z / 2.6) * smoothstep(0.15, 0.5, z);
    float cone = exp(-z / 0.45);
    float flicker = 0.72 + 0.56 * na.r;
    vec3 col;
    float glow;
    if (layer == 2) {
        float s = z / 4.5;
        col = mix(vec3(0.55, 0.70, 1.0), vec3(1.0, 0.72, 0.36), smoothstep(0.0, 0.6, s));
        col = mix(col, vec3(1.0, 0.90, 0.70), sat_(1.4 * dia));
        glow = ab * (0.10 + 1.1 * cone + 2.3 * dia) * pow(ndv, 1.4) * (1.0 - smoothstep(0.5, 1.0, s)) * flicker;
    } else if (layer == 1) {
        float s = z / 6.9;
        col = mix(vec3(1.0, 0.46, 0.14), vec3(0.85, 0.18, 0.04), sat_(s));
        col = mix(col, vec3(0.50, 0.40, 1.0), 0.45 * (1.0 - ndv) * (1.0 - smoothstep(0.0, 0.45, s)));  // violet near the nozzle
        glow = ab * (0.20 + 0.25 * cone + 0.40 * dia) * ndv * ndv * (1.0 - smoothstep(0.25, 1.0, s)) * (0.5 + nb.g) +
               dry * dry * 0.012 * ndv * ndv * (1.0 - smoothstep(0.0, 0.3, s));
    } else {
        float s = z / 5.6;
        float r = plume_radius(L) / max(0.36 * (1.0 - 0.75 * s), 0.05);
        col = mix(vec3(0.75, 0.80, 1.0), vec3(1.0, 0.55, 0.20), sat_(0.6 * smoothstep(0.0, 0.7, s) + 0.6 * r));
        glow = ab * 0.20 * ndv * ndv * ndv * pow(sat_(1.0 - r * r), 1.5) * (1.0 - smoothstep(0.4, 1.0, s)) *
               (0.6 + 1.2 * dia + 0.6 * cone) * flicker;
    }
    glow *= smoothstep(-0.14, 0.06, z);
    if (glow < 0.0005) discard;
    return vec4(col * glow * G.sun_dir.w * mix(0.06, 0.007, night), 0.0);
}

// The rocket's plume: methane and oxygen burn almost clear, blue-white going violet, with an
// orange tail where the flame meets the air, fainter and wider the thinner the air.
vec4 rocket_plume(vec3 L, vec3 N, vec3 V, vec3 P, Light l) {
    float lit = rocket_lit(L);
    if (lit < 0.01) discard;
    int layer = int(floor(v_mat.w + 0.5));
    bool booster = in_booster(L);
    vec3 S = booster ? ROCKET_BOOSTER : ROCKET_SHIP;
    float radius = S.x;  // the stage's own, for the discs drawn at it
    S.x *= rocket_width(L);
    float some = mix(0.55, 1.0, rocket_some(L));
    float thin = O.tint.w;
    float z = L.z - S.y, s = z / S.z;
    float ndv = abs(dot(N, V));
    float t = G.time.x;
    vec4 na = nz(vec3(0.22 * L.x, 0.22 * L.y, 0.045 * z - 5.0 * t));
    vec4 nb = nz(vec3(0.8 * L.x, 0.8 * L.y, 0.15 * z - 13.0 * t));
    if (layer == 0) {
        float kk = 0.7 * lit * (1.0 - thin) * (0.3 + 0.7 * smoothstep(0.0, 0.6, ndv)) * smoothstep(-0.5, 6.0, z) *
                   (1.0 - smoothstep(0.8, 1.35, s));
        if (kk < 0.01) discard;
        vec2 shift = ((na.gb - 0.5) + 0.6 * (nb.ra - 0.5)) * kk * 0.5 / max(length(P), 20.0);
        return haze_over(shift, 1.6 * kk);
    }
    float night = night_at(l.upn);
    // Shock diamonds as far apart as the flame is wide.
    float dia = pow(0.5 + 0.5 * cos((z / (2.6 * S.x) - 0.35) * TAU), 3.0) * exp(-z / (0.45 * S.z)) * smoothstep(1.0, 4.0, z) *
                (1.0 - 0.8 * thin);
    float cone = exp(-z / (0.12 * S.z));
    float flicker = 0.75 + 0.5 * na.r;
    vec3 col;
    float glow;
    if (layer == 2) {
        col = mix(vec3(0.80, 0.86, 1.0), vec3(0.72, 0.55, 1.0), smoothstep(0.0, 0.5, s));
        col = mix(col, vec3(1.0, 0.88, 0.72), sat_(1.3 * dia));
        glow = (0.25 + cone + 1.7 * dia) * pow(ndv, 1.3) * (1.0 - smoothstep(0.35, 0.62, s)) * flicker;
    } else if (layer == 1) {
        col = mix(vec3(0.52, 0.58, 1.0), vec3(1.0, 0.50, 0.22), smoothstep(0.3, 0.95, s));
        glow = (0.22 + 0.3 * cone + 0.3 * dia) * pow(ndv, mix(1.6, 0.7, thin)) * (1.0 - smoothstep(0.5, 1.0, s)) * (0.5 + nb.g);
    } else {
        float r = length(L.xy) / max(radius * (1.0 - 0.6 * s), 0.3);
        col = mix(vec3(0.80, 0.85, 1.0), vec3(0.85, 0.55, 0.80), sat_(0.6 * smoothstep(0.0, 0.6, s) + 0.5 * r));
        glow = 0.22 * ndv * ndv * ndv * pow(sat_(1.0 - r * r), 1.5) * (1.0 - smoothstep(0.45, 0.85, s)) *
               (0.6 + 1.2 * dia + 0.6 * cone) * flicker;
    }
    glow *= lit * some * smoothstep(-0.5, 1.0, z) * mix(1.0, 0.4, thin);
    if (glow < 0.0005) discard;
    return vec4(col * glow * G.sun_dir.w * mix(0.15, 0.012, night), 0.0);
}

// Rain on the glass: a water state of height, slope, coverage and film share.
struct Water {
    float h;
    vec2 g;
    float cov;
    float film;
};
Water dry() { return Water(0.0, vec2(0.0), 0.0, 0.0); }
void merge(inout Water a, Water b) {
    if (b.h > a.h || (a.h <= 0.0 && b.cov > a.cov)) {
        a.h = b.h;
        a.g = b.g;
    }
    a.cov = max(a.cov, b.cov);
    a.film = max(a.film, b.film);
}
uint rh(ivec2 c, uint seed) {
    uint x = uint(c.x) * 1664525u + uint(c.y) * 2246822519u + seed * 3266489917u;
    x ^= x >> 15u;
    x *= 2654435761u;
    x ^= x >> 13u;
    x *= 1274126177u;
    x ^= x >> 16u;
    return x;
}
float rhf(ivec2 c, uint seed) { return float(rh(c, seed) >> 8u) / 16777216.0; }

// A spherical cap of footprint radius r meeting the glass with contact angle sine sc.
Water rain_cap(vec2 q, float r, float sc, float px, float fade) {
    Water w = dry();
    float R = r / sc;
    float rho2 = dot(q, q);
    float rc = sqrt(max(R * R - min(rho2, r * r), 0.0));
    float h = rc - R * sqrt(max(1.0 - sc * sc, 0.0));
    w.cov = (1.0 - smoothstep(r - px, r + px, sqrt(rho2))) * fade;
    if (rho2 < r * r) {
        w.h = max(h, 0.0) * fade;
        w.g = -q / max(rc, 1e-6) * fade;
    }
    return w;
}
// One bead at most a cell, each living part of every turnover of its phase, a new place each time.
Water rain_beads(vec2 p, float cs, float rmin, float rmax, float density, float phase, uint seed, float px) {
    ivec2 c = ivec2(floor(p / cs));
    float h0 = rhf(c, seed);
    float life = phase * (0.6 + 0.8 * h0) + h0;
    float turn = floor(life), f = fract(life);
    ivec2 ct = c + ivec2(int(turn) * 7919, int(turn) * 104729);
    if (rhf(ct, seed + 1u) > density) return dry();
    float r = mix(rmin, rmax, pow(rhf(ct, seed + 2u), 2.2)) * smoothstep(0.0, 0.02, f) * (1.0 - smoothstep(0.96, 1.0, f));
    if (r <= 1e-5) return dry();
    vec2 centre = (vec2(c) + 0.25 + 0.5 * vec2(rhf(ct, seed + 3u), rhf(ct, seed + 4u))) * cs;
    float sc = mix(0.88, 0.72, clamp((r - 0.0012) / 0.002, 0.0, 1.0));  // bigger beads sit flatter
    return rain_cap(p - centre, r, sc, px, 1.0);
}
// Drops running in columns along +y of (x across, y along), each slipping at its own pace,
// with a rivulet narrowing behind it over the trail.
Water rain_run(vec2 p, float cw, float cell, float phase, float r0, float density, float stretch, float trail, float stick,
               uint seed, float px) {
    int col = int(floor(p.x / cw));
    float hc = rhf(ivec2(col, 0), seed);
    float om = 6.2831853 / (cell * (0.6 + 0.8 * hc));
    float travel = phase * (0.55 + 0.9 * hc) + stick * 0.85 / om * sin(om * phase + 6.2831853 * hc);
    float a = p.y - travel;
    int row = int(floor(a / cell));
    ivec2 c = ivec2(col, row);
    float hd = rhf(c, seed + 5u);
    if (hd > density) return dry();
    float r = r0 * (0.6 + 0.8 * rhf(c, seed + 6u));
    float head = (float(row) + 0.85) * cell;
    float h1 = rhf(c, seed + 7u) * 6.2831853;
    float wander = (sin(31.0 * a + h1) * 0.6 + sin(83.0 * a + 2.3 * h1) * 0.4) * 0.25 * max(cw - 2.0 * r, 0.0);
    float cx = (float(col) + 0.5) * cw + wander;
    vec2 q = vec2(p.x - cx, a - head);
    float e = max(stretch, 1.0);
    q.y /= e;
    q.x *= 1.0 + 0.35 * max(-q.y, 0.0) / r;  // narrowed behind into a tail
    float fade = min(1.0, sqrt(2.5 / e));
    Water w = rain_cap(q, r, 0.82, px, fade);
    float behind = head - a;
    if (trail > 0.0 && behind > 0.0 && behind < trail) {
        float f = behind / trail;
        float hw = 0.32 * r * sqrt(1.0 - f);
        float x = abs(p.x - cx);
        if (x < hw + px) {
            float Rr = hw / 0.57;
            float hh = sqrt(max(Rr * Rr - x * x, 0.0)) - Rr * 0.82;
            Water t = Water(max(hh, 0.0), vec2(-(p.x - cx) / max(Rr, 1e-6), 0.0), 1.0 - smoothstep(hw - px, hw + px, x), 0.0);
            merge(w, t);
        }
    }
    return w;
}

// Water on the glass at p (the window's axes, m) with the flow direction fdir, lean gt and
// closeness to the frame edge.
Water rain_water(vec2 p, vec2 fdir, float gt, float edge, float px) {
    float knots = max(G.start.w, 0.0);
    float wet = clamp(G.start.z, 0.0, 1.0), rain = clamp(G.start.y, 0.0, 1.0);
    float mob = smoothstep(8.0, 40.0, knots);
    float speed = min(mob * 0.25 * (knots / 60.0) * (knots / 60.0), 6.0);
    float fast = smoothstep(55.0, 170.0, knots);
    float patchy = 0.65 + 0.7 * nz(vec3(0.9 * p, 0.37)).r;
    Water w = dry();
    float keep = max(1.0 - smoothstep(18.0, 110.0, knots), 0.8 * edge * (1.0 - 0.7 * fast));
    float bd = clamp(1.25 * wet, 0.0, 1.0) * keep * patchy;
    if (bd > 0.0) {
        merge(w, rain_beads(p, 0.0072, 0.0007, 0.0021, 0.85 * bd, O.glow.z, 11u, px));
        merge(w, rain_beads(p + vec2(0.0041, 0.0023), 0.0145, 0.0015, 0.0044, 0.6 * bd, 0.7 * O.glow.z, 23u, px));
    }
    float gd = clamp(1.4 * wet - 0.25, 0.0, 1.0) * (1.0 - mob) * smoothstep(0.25, 0.6, gt) * patchy;
    if (gd > 0.0) merge(w, rain_run(vec2(p.x, -p.y), 0.032, 0.17, O.glow.w, 0.004, 0.55 * gd, 1.25, 0.10, 1.0, 37u, px));
    vec2 side = vec2(fdir.y, -fdir.x);
    vec2 pf = vec2(dot(p, side), dot(p, fdir));
    float fd = clamp(max(1.3 * wet, 0.6 * rain), 0.0, 1.0) * mob * (1.0 - 0.85 * fast) * patchy;
    float blur = 0.016 * speed;  // smeared over a frame
    if (fd > 0.0)
        merge(w, rain_run(pf, 0.021, 0.13, O.tint.w, 0.0024, 0.6 * fd, 1.15 + blur / 0.0024, 0.05 + 0.04 * mob,
                          1.0 - 0.7 * mob, 53u, px));
    float sd = clamp(0.9 * rain + 0.5 * wet, 0.0, 1.0) * fast;
    if (sd > 0.0)
        merge(w, rain_run(pf, 0.0075, 0.24, 1.3 * O.tint.w, 0.0011, 0.3 * sd, min(1.6 + blur / 0.0011, 60.0), 0.16, 0.0, 71u,
                          px));
    float film = clamp(1.5 * wet, 0.0, 1.0) * smoothstep(25.0, 140.0, knots);
    if (film > 0.0) {
        // The film the airflow leaves, rippled into streaks along the flow.
        vec4 n1 = nz(vec3(9.0 * pf.x, 0.45 * pf.y - 0.8 * O.tint.w, 0.1));
        vec4 n2 = nz(vec3(31.0 * pf.x, 1.4 * pf.y - O.tint.w, 0.6));
        vec2 gf = (vec2(0.05, 0.012) * (n1.rg - 0.5) + vec2(0.03, 0.006) * (n2.rg - 0.5)) * film;
        vec2 g = side * gf.x + fdir * gf.y;
        if (w.h <= 0.0) w.g = g;
        w.film = max(w.film, film);
    }
    return w;
}

// Whether the eye (body frame) is in the type's cabin.
bool eye_in_cabin(vec3 e) {
    uint k = kind();
    if (k == 0u) return abs(e.x) < 0.6 && e.y > -0.5 && e.y < 0.85 && e.z > -1.3 && e.z < 1.6;
    if (k == 1u) return abs(e.x) < 1.6 && e.y > 2.2 && e.y < 4.8 && e.z > -28.5 && e.z < -22.5;
    if (k == 2u) return abs(e.x) < 0.6 && e.y > 0.2 && e.y < 1.5 && e.z > -6.3 && e.z < -2.6;
    if (k == 8u) return abs(e.x) < 0.56 && e.y > -0.52 && e.y < 0.62 && e.z > -0.62 && e.z < 1.66;
    vec4 a = vec4(0.0);
    float b = 0.0;
    if (k == 3u) { a = vec4(0.6, 0.2, 1.5, -6.4); b = -2.5; }
    else if (k == 4u) { a = vec4(0.55, 0.1, 1.35, -7.1); b = -3.9; }
    else if (k == 6u) { a = vec4(1.3, -0.75, 1.5, -25.3); b = -20.85; }
    else if (k == 7u) { a = vec4(0.5, 0.0, 1.25, -15.4); b = -12.2; }
    else return false;
    return abs(e.x) < a.x && e.y > a.y && e.y < a.z && e.z > a.w && e.z < b;
}

vec4 prop_disc(vec3 N, vec3 V, Light l, float sh) {
    float r = 0.975 * length(v_tuv);
    if (r < 0.2 || r > 0.975) discard;
    float c = max(0.155 - 0.11 * pow((r - 0.55) / 0.42, 2.0), 0.05);
    float cover = 2.0 * c / (6.2831853 * r);  // two blades' share of the ring
    float beat = 0.65 + 0.35 * cos(2.0 * (atan(v_tuv.y + 0.03, v_tuv.x) - 1.9 * G.time.x));
    if (torn_away(v_l) && r > 0.45) cover *= 0.5;
    float tip = smoothstep(0.86, 0.87, r);
    vec3 sun = sun_v();
    vec3 lit = l.sun * max(dot(N, sun), 0.0) * sh / PI + 0.8 * l.amb;
    float facing = dot(v_n, -V) > 0.0 ? 0.02 : 0.30;
    vec3 col = mix(vec3(facing), vec3(0.78, 0.78, 0.74), tip);
    float a = clamp(1.3 * cover * beat * O.tint.x * (1.0 - smoothstep(0.955, 0.975, r)), 0.0, 1.0);
    return vec4(col * lit * a, a);
}

// What the windows mirror of the cabin seen from inside it, marched along the reflected ray r
// from the glass point p (both in the body frame). The light single's glareshield:
vec3 cabin_mirror(vec3 p, vec3 r, Light l, vec3 sun_b) {
    const float GS_Z = -1.30;
    // The march only finds the point; its light is looked up once after it, since a software
    // rasteriser would run the lookup, for the whole block, at each step where any of its
    // pixels meets the glareshield.
    bool hit = false;
    vec3 at = p;
    for (int i = 0; i < 22; ++i) {
        vec3 q = p + r * (0.01 + 0.03 * float(i));
        float g = (GS_Z + 0.025 - q.z) / 0.46;
        if (g >= 0.0 && g <= 1.0 && abs(q.x) < 0.56 && q.y < 0.185 + 0.12 * g * g * g) {
            hit = true;
            at = q;
            break;
        }
        if (q.y < 0.17 && q.z < GS_Z + 0.03) break;
    }
    if (hit) {
        vec3 P = (O.model * vec4(at, 1.0)).xyz;
        float sh = sun_shadow(P, mat3(O.model) * vec3(0.0, 1.0, 0.0));
        return vec3(0.055, 0.054, 0.056) * (0.75 + 0.5 * nz(23.0 * at).g) / PI *
               (l.sun * max(sun_b.y, 0.0) * sh + 0.55 * l.amb);
    }
    return 0.035 * l.amb * (0.5 + nz(0.9 * r + vec3(0.3, 0.1, 0.6)).r);
}
// The airliner's flight deck: the glareshield's dark top and the panel under it.
vec3 deck_mirror(vec3 p, vec3 r, Light l, vec3 sun_b) {
    // As the light single's: the march finds the point, the shadow is looked up once after it.
    int hit = 0;
    vec3 at = p;
    for (int i = 0; i < 24; ++i) {
        vec3 q = p + r * (0.02 + 0.04 * float(i));
        if (q.z < -26.63 && abs(q.x) < 1.0 && q.y < 3.23 - 0.22 * max(-26.65 - q.z, 0.0)) {
            hit = 1;
            at = q;
            break;
        }
        if (q.y < 3.15 && q.z > -26.70) {
            hit = 2;
            break;
        }
    }
    if (hit == 1) {
        vec3 P = (O.model * vec4(at, 1.0)).xyz;
        float sh = sun_shadow(P, mat3(O.model) * vec3(0.0, 1.0, 0.0));
        return vec3(0.032, 0.03, 0.029) / PI * (l.sun * max(sun_b.y, 0.0) * sh + 0.5 * l.amb);
    }
    if (hit == 2) return 0.025 * l.amb + vec3(0.03, 0.05, 0.06) * G.sun_dir.w * 0.004 * (0.3 + night_at(l.upn));
    return 0.03 * l.amb * (0.5 + nz(0.9 * r + vec3(0.3, 0.1, 0.6)).r);
}
// A fighter's dark cockpit under the canopy.
vec3 pit_mirror(vec3 p, vec3 r, Light l, vec3 sun_b) {
    float down = clamp(-2.5 * r.y + 0.2, 0.0, 1.0);
    return (l.amb * (0.012 + 0.035 * down) + 0.025 * l.sun * max(sun_b.y, 0.0) * down) * (0.6 + 0.8 * nz(1.3 * r + 0.7 * p).r);
}

// Dried rain spots on the glass at g2 (the window's axes, m): rings of left-over grime in
// clusters, faded out before they shrink below a pixel.
float dried_spots(vec2 g2, float px, float ragged) {
    const float cs = 0.016;
    float fade = 1.0 - smoothstep(0.1 * cs, 0.25 * cs, px);
    if (fade <= 0.0) return 0.0;
    float clusters = smoothstep(0.5, 0.78, nz(1.6 * v_l + vec3(0.4, 0.0, 0.2)).g);
    if (clusters <= 0.0) return 0.0;
    vec2 c0 = floor(g2 / cs);
    float best = 0.0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            vec2 c = c0 + vec2(i, j);
            if (hash2(c + 41.3) > 0.3) continue;
            vec2 centre = (c + vec2(hash2(c + 7.7), hash2(c + 13.1))) * cs;
            float radius = cs * (0.15 + 0.5 * hash2(c + 23.9) * hash2(c + 29.3));
            vec2 q = (g2 - centre) / vec2(1.0, 1.0 + 0.3 * hash2(c + 3.3));
            float rho = length(q) / radius + 0.12 * (ragged - 0.5);
            float ring = 1.0 - smoothstep(0.0, max(0.22, 1.2 * px / radius), abs(rho - 0.88));
            float fill = 0.3 * (1.0 - smoothstep(0.75, 0.95, rho));
            best = max(best, max(ring, fill));
        }
    return best * clusters * fade;
}

// Fine wiping scratches that catch the sun when they lie across the line to it; dn the direction
// of V - sun in the window's axes.
float scratches(vec2 g2, float px, vec2 dn) {
    const float cs = 0.014;
    vec2 c0 = floor(g2 / cs);
    float w = max(0.7 * px, 0.00005);
    float sum = 0.0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            vec2 c = c0 + vec2(i, j);
            if (hash2(c) > 0.85) continue;
            vec2 o = (c + vec2(hash2(c + 3.1), hash2(c + 5.7))) * cs;
            vec2 dir;
            if (hash2(c + 2.9) >= 0.35) {
                vec2 rad = o - vec2(-0.1, 0.4);  // the circular strokes of a polishing cloth
                dir = length(rad) > 1e-5 ? normalize(vec2(-rad.y, rad.x)) : vec2(1.0, 0.0);
            } else {
                float a = PI * hash2(c + 17.3);
                dir = vec2(cos(a), sin(a));
            }
            float len = cs * (0.8 + 2.2 * hash2(c + 9.2));
            vec2 q = g2 - o;
            float along = dot(q, dir), across = abs(dot(q, vec2(-dir.y, dir.x)));
            float line = (1.0 - smoothstep(0.5 * w, w, across)) * (1.0 - smoothstep(0.4 * len, 0.5 * len, abs(along)));
            if (line <= 0.0) continue;
            float scatter = pow(1.0 - abs(dot(dir, dn)), 14.0);
            sum = max(sum, line * scatter * (0.25 + 0.75 * hash2(c + 1.7)) * sqrt(min(1.0, 0.00015 / w)));
        }
    return sum;
}

// The light single's windshield after an engine leak or an impact: the oil film (x) and the
// crack (y, z its centre across and up in the body frame, w its size). Adds to rgb, scales trans.
void windshield_damage(vec3 L, float px, Light l, float sh, float toward, inout vec3 rgb, inout float trans) {
    vec3 sun = sun_v();
    float oil = O.dmg2.x;
    if (oil > 0.0) {
        vec4 st = nz(vec3(14.0 * L.x, 2.2 * L.y - 1.6 * L.z, 0.3));
        float low = 1.0 - clamp((L.y - 0.05) / 0.8, 0.0, 1.0);
        float film = clamp((0.7 * st.r + 0.45 * st.g + 0.7 * low - 1.05 + 1.1 * oil) * 2.5, 0.0, 1.0) * smoothstep(0.0, 0.15, oil);
        rgb += vec3(0.22, 0.13, 0.05) * film * (0.8 * l.amb + 0.25 * l.sun * sh + 0.6 * l.sun * toward);
        trans *= 1.0 - 0.92 * film;
    }
    float size = O.dmg2.w;
    if (size <= 0.0) return;
    // Measured on the raked sheet: across along x, up the glass by its rise.
    vec2 q = vec2(L.x - O.dmg2.y, (L.y - O.dmg2.z) / 0.454);
    float r = length(q);
    if (r > 1.05 * size) return;
    float a = atan(q.y, q.x);
    float lw = max(1.2 * px, 0.0006);
    vec4 n = nz(vec3(q * (6.0 / size), 0.71));
    float spoke = 0.0;
    for (int k = 0; k < 7; ++k) {
        float ak = 0.8976 * float(k) + 0.25 * sin(4.7 * float(k)) + 0.35 * (n.r - 0.5) * r / size;
        float reach = size * (0.75 + 0.25 * hash2(vec2(float(k), size * 37.0)));
        float da = a - ak;
        if (cos(da) <= 0.0 || r > reach) continue;
        spoke = max(spoke, 1.0 - smoothstep(0.3 * lw, lw, r * abs(sin(da))));
    }
    float rr = r + 0.04 * size * (n.g - 0.5);
    float step_r = 0.28 * size;
    float dr = abs(fract(rr / step_r + 0.5) - 0.5) * step_r;
    float ring = (1.0 - smoothstep(0.3 * lw, lw, dr)) * step(0.08 * size, r) * (1.0 - step(0.7 * size, r));
    float web = max(spoke, 0.7 * ring) * (1.0 - smoothstep(0.6 * size, size, r)) + 0.6 * (1.0 - smoothstep(0.0, 0.1 * size, r));
    rgb += web * (0.9 * l.amb + l.sun * sh * (0.08 + 0.5 * toward));
    trans *= 1.0 - 0.7 * web;
}

void fs_glass() {
    // The scene's depth test (reverse Z: nearer is greater), done here since the pass reads it.
    {
        ivec2 dz = textureSize(t_gdepth, 0);
        if (texelFetch(t_gdepth, clamp(ivec2(gl_FragCoord.xy), ivec2(0), dz - 1), 0).r >= gl_FragCoord.z) discard;
    }
    int m = int(floor(v_mat.x + 0.5));
    int pattern = int(floor(v_mat.y + 0.5));
    vec3 P = v_p;
    vec3 V = normalize(P);
    vec3 N = dot(v_n, v_n) < 1e-12 ? -V : normalize(v_n);
    bool from_inside = dot(N, V) > 0.0;
    if (from_inside) N = -N;
    Light l = light_with(P, v_lsun, v_lamb);
    if (m == M_PLUME) {
        o_c = kind() == 5u ? rocket_plume(v_l, N, V, P, l) : plume(v_l, N, V, P, l);
        return;
    }
    float sh = sun_shadow(P, N);
    vec3 sun = sun_v();
    if (m == M_PROPDISC) {
        o_c = prop_disc(N, V, l, sh);
        return;
    }
    if (m != M_GLASS) discard;  // no imported see-through meshes are drawn yet
    vec3 dLx = dFdx(v_l), dLy = dFdy(v_l);
    float px = max(max(length(dLx), length(dLy)), 1e-6);
#if VZ_SCREENS == 2
    if (on_combiner(v_l)) {
        o_c = hud18(transpose(mat3(O.model)) * V, px, length(P), l.amb, night_at(l.upn));
        return;
    }
#endif
    float d = window_at(v_l);
    float cov = 1.0 - smoothstep(-px, px, d);
    if (cov <= 0.0) discard;
    float nv = clamp(dot(N, -V), 0.0, 1.0);
    float F = 0.04 + 0.96 * pow(1.0 - nv, 5.0);
    vec3 R = reflect(V, N);
    mat3 rot = mat3(O.model);
    vec3 eye = transpose(rot) * (-O.model[3].xyz);
    bool cabin = from_inside && eye_in_cabin(eye);
    vec3 Nl = dot(v_nl, v_nl) < 1e-12 ? vec3(0.0, 0.0, -1.0) : normalize(v_nl);
    bool screen = abs(Nl.x) < 0.5;
    vec3 ax = screen ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 0.0, 1.0);
    vec3 ay = screen ? vec3(0.0, 0.454, 0.891) : vec3(0.0, 1.0, 0.0);
    vec2 g2 = vec2(dot(v_l, ax), dot(v_l, ay));

    bool low = low_detail();
    uint k = kind();
    vec3 sun_b = transpose(rot) * sun;
    vec3 env = from_inside ? 0.035 * l.amb : env_reflect(P, R, l.upn, FROM_CABIN == 0u);
    if (cabin && !low) {
        // Both faces of the sheet mirror the cabin.
        vec3 rb = transpose(rot) * R;
        vec3 mirror = k == 1u ? deck_mirror(v_l, rb, l, sun_b)
                      : (k >= 2u && k <= 4u) || k == 7u ? pit_mirror(v_l, rb, l, sun_b)
                                                          : cabin_mirror(v_l, rb, l, sun_b);
        env = mirror * 2.0 / (1.0 + F);
    }
    // Sun glint: GGX with a very smooth sheet.
    vec3 H = normalize(sun - V);
    float nl = max(dot(N, sun), 0.0), nh = max(dot(N, H), 0.0);
    float a2 = 0.02 * 0.02 * 0.02 * 0.02;
    float D = a2 / (PI * pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
    float kk = 0.01;
    float vis = 0.25 / ((max(nv, 1e-4) * (1.0 - kk) + kk) * (nl * (1.0 - kk) + kk));
    vec3 glint = l.sun * D * vis * nl * sh * F;
    vec4 na = nz(2.3 * v_l), nb = nz(17.0 * v_l);
    float haze = 0.012 + 0.03 * smoothstep(0.45, 0.85, na.r) + 0.02 * smoothstep(0.6, 0.9, nb.g) + 0.06 * smoothstep(-0.05, 0.0, d);
    float spots = low ? 0.0 : dried_spots(g2, px, nb.a);
    haze += 0.05 * spots;
    float bugs = 0.0;
    if (k != 1u && k != 6u && v_l.z <= -1.25)
        bugs = smoothstep(0.86, 0.9, nz(12.0 * v_l).a) * smoothstep(0.55, 0.2, v_l.y) * (1.0 - smoothstep(0.002, 0.008, px));
    float face = max(dot(V, sun), 0.0);
    float toward = pow(face, 6.0);
    vec3 litk = l.sun * sh * (0.15 + 2.5 * toward) + 0.6 * l.amb;
    vec3 rgb = env * F + glint + 0.35 * haze * litk + vec3(0.05, 0.04, 0.02) * bugs * (l.amb + 0.2 * l.sun * sh) +
               spots * (0.02 * l.amb + l.sun * sh * (0.003 + 0.06 * toward + 0.5 * pow(face, 60.0)));
    float trans = 0.93 * (1.0 - F) * (1.0 - haze) * (1.0 - 0.9 * bugs);
    if (kind() == 4u && !from_inside) {
        rgb += env * (0.10 + 0.25 * F) * vec3(1.0, 0.76, 0.40);  // the coated canopy's gold
        trans *= 0.80;
    }
    if (!low && dot(V, sun) > 0.2) {
        // Looking toward the sun: the wiping scratches light up, over a milky smear.
        vec2 dv = vec2(dot(transpose(rot) * (V - sun), ax), dot(transpose(rot) * (V - sun), ay));
        vec2 dn = length(dv) > 1e-5 ? normalize(dv) : vec2(1.0, 0.0);
        float sc = scratches(g2, px, dn);
        rgb += l.sun * sh * sc * (0.015 + 0.6 * pow(face, 18.0) + 12.0 * pow(face, 120.0)) * 1.6;
        rgb += l.sun * sh * (0.35 + 1.3 * smoothstep(0.3, 0.8, na.g) + 0.5 * nb.b) *
               (0.002 + 0.03 * pow(face, 24.0) + 0.12 * pow(face, 400.0)) * 0.5;
    }
    if (k == 0u && v_l.z < -0.95) windshield_damage(v_l, px, l, sh, toward, rgb, trans);
    if (!cabin) {
        o_c = vec4(rgb * cov, (1.0 - trans) * cov);
        return;
    }

    // From the cabin the glass replaces what lies behind it: tinted, bent by the acrylic.
    vec3 tint = vec3(0.95, 0.98, 0.965);
    if (k == 0u && v_l.z < -0.95) tint = mix(tint, vec3(0.62, 0.72, 0.69), smoothstep(0.64, 0.77, v_l.y));
    else if (k == 1u || k == 6u) tint = mix(vec3(0.93, 0.965, 0.955), vec3(0.80, 0.88, 0.86), 1.0 - smoothstep(0.0, 0.05, -d));
    else if (k == 4u) tint = vec3(0.96, 0.91, 0.78);
    else if (k >= 2u && k <= 7u) tint = vec3(0.95, 0.95, 0.91);
    float edge = 1.0 - smoothstep(0.0, 0.08, -d);
    float curve = screen ? smoothstep(0.12, 0.45, abs(Nl.x)) : 0.0;
    vec2 gb = (k == 1u || k == 6u) ? 0.6 * g2 : g2;
    vec2 wa = texture(t_wave, 0.8 * gb + vec2(0.31, 0.77)).rg * 2.0 - 1.0;
    vec2 wb = texture(t_wave, vec2(0.3 * gb.x, 2.4 * gb.y) + vec2(0.61, 0.23)).rg * 2.0 - 1.0;
    vec2 wc = texture(t_wave, 2.7 * gb + vec2(0.13, 0.52)).rg * 2.0 - 1.0;
    vec2 bend = (0.005 * wa + 0.0026 * vec2(0.3 * wb.x, wb.y) + 0.0006 * wc) * (1.0 + 2.5 * edge + 1.5 * curve);
    if (k == 1u || k == 6u) bend = 0.18 * (0.005 * wa + 0.0026 * vec2(0.3 * wb.x, wb.y) + 0.0006 * wc);
    vec3 wx = rot * ax, wy = rot * ay;
    ivec2 sz = textureSize(t_scene, 0);
    ivec2 pix = clamp(ivec2(gl_FragCoord.xy), ivec2(0), sz - 1);
    vec3 seen = texelFetch(t_scene, pix, 0).rgb;
    vec3 bent;
    if (scene_along(normalize(V + wx * bend.x + wy * bend.y), gl_FragCoord.z, bent)) seen = bent;

    if (G.start.y > 0.0 || G.start.z > 0.002) {
        vec3 down = transpose(rot) * (-l.upn);
        float gt = length(down - Nl * dot(down, Nl));
        vec3 f3 = vec3(0.0, 0.0, 1.0) - Nl * Nl.z;  // the airflow runs straight back along the glass
        vec2 flow = vec2(dot(f3, ax), dot(f3, ay));
        vec2 fdir = length(flow) > 0.05 ? normalize(flow) : (screen ? vec2(0.0, 1.0) : vec2(1.0, 0.0));
        vec3 mid = k == 1u ? vec3(0.0, 4.0, -26.5) : k == 2u ? vec3(0.0, 1.0, -4.6) : vec3(0.0, 0.4, -1.3);
        vec3 lm = v_l - mid;
        Water w = rain_water(vec2(dot(lm, ax), dot(lm, ay)), fdir, gt, edge, px);
        float wv = max(w.cov, w.film);
        if (wv > 0.0) {
            vec3 nd = normalize(-N - (wx * w.g.x + wy * w.g.y));
            vec3 vi = refract(V, N, 1.0 / 1.333);
            vec3 vo = dot(vi, vi) > 0.0 ? refract(normalize(vi), -nd, 1.333) : vec3(0.0);
            float night = night_at(l.upn);
            vec3 inner = env + 0.05 * l.amb + vec3(1.0, 0.62, 0.38) * G.sun_dir.w * 0.0025 * night * 0.12;
            // Light the drops scatter from round the pixel.
            vec3 nearc = vec3(0.0);
            float a0 = hash2(gl_FragCoord.xy) * 6.2831853;
            float scale = float(sz.x) / 1600.0;
            for (int i = 0; i < 8; ++i) {
                float ang = a0 + 2.3999632 * float(i);
                vec2 o = vec2(cos(ang), sin(ang)) * (i < 4 ? 9.0 : 30.0) * scale;
                nearc += texelFetch(t_scene, clamp(pix + ivec2(o), ivec2(0), sz - 1), 0).rgb;
            }
            nearc *= 0.125;
            vec3 through = inner + 0.3 * nearc;
            if (dot(vo, vo) > 0.0) {
                vo = normalize(vo);
                float fr = 0.02 + 0.98 * pow(1.0 - max(dot(vo, nd), 0.0), 5.0);
                vec3 look;
                if (!scene_along(vo, gl_FragCoord.z, look))
                    look = (env_reflect(P, vo, l.upn, false) + 0.5 * l.sun * sh * pow(max(dot(vo, sun), 0.0), 3000.0)) *
                           (1.0 - 0.85 * G.stormfx.w);
                look += 0.004 * l.sun * sh * pow(max(dot(vo, sun), 0.0), 300.0);
                through = look * (1.0 - fr) + (inner + 0.3 * nearc) * fr + 0.05 * nearc;
            }
            rgb *= 1.0 - 0.5 * w.cov;
            seen = mix(seen, through, wv);
        }
    }
    o_c = vec4((rgb + seen * trans * tint) * cov, cov);
}
#endif
