// The shore distance field around the camera: land seeds from the top-down mask, jump flooding
// to the nearest land texel, the distance and seaward direction with the breakers' height, and
// how open each stretch of water is to the sea, measured by rays over a wider, coarser mask.
// Stands alone: its own group-0 bindings.

layout(local_size_x = 8, local_size_y = 8) in;

layout(std140, binding = 0) uniform UBlock {
    uint stp;    // jump width (texels) or exposure band
    uint n;      // texels across the field
    float texel; // metres per texel
    float maxd;  // the farthest distance kept (m)
} P;
layout(binding = 1) uniform sampler2D t_mask;
layout(std430, binding = 2) readonly buffer SeedSrc { uint src[]; };
layout(std430, binding = 3) writeonly buffer SeedDst { uint dst[]; };
layout(binding = 4, rgba16f) uniform writeonly image2D out_f;
layout(binding = 5, rgba16f) uniform readonly image2D t_fine;
layout(std140, binding = 6) uniform SeaBlock {
    vec2 wdir;    // the direction the wind blows toward (east, north)
    float wind;   // m/s
    float hopen;  // open-ocean breaker height (m)
    float wtexel; // metres per wide texel
    uint en;      // texels across the exposure grid
    uint wn;      // texels across the wide mask
    float reach;  // the longest fetch looked for (wide texels)
    uint no_land; // 1: no ground in the wide mask, every ray runs to the longest fetch
} S;
layout(binding = 7) uniform sampler2D t_wide;
layout(binding = 8, rgba16f) uniform writeonly image2D expose_out;
layout(binding = 9) uniform sampler2D t_expose;

// Ground with none of our water drawn over it; where nothing was drawn is not land.
bool is_land(vec4 m) { return m.r > 0.5; }

// Until the last jump a seed is kept as its offset from the texel that holds it, two texels a
// word: the widths of the jumps before it add up to 127, so both axes lie within +-127, a byte
// each, and no offset has both bytes 255. The last jump, which may carry a seed one texel
// farther, the resolve makes itself and keeps the offset it finds in its own registers.
const uint NONE16 = 0xffffu;
uint pack_offset(ivec2 o) { return uint(o.x + 127) | (uint(o.y + 127) << 8u); }
ivec2 unpack_offset(uint c) { return ivec2(int(c & 0xffu), int(c >> 8u)) - 127; }

// Each invocation of the seed and of the jumps works on two texels, p and the one east of it,
// which share a word (the field is an even number of texels across).
void seed() {
    uvec2 p = uvec2(gl_GlobalInvocationID.x * 2u, gl_GlobalInvocationID.y);
    if (p.x >= P.n || p.y >= P.n) return;
    uint word = 0u;
    for (uint h = 0u; h < 2u; ++h) {
        vec4 m = texelFetch(t_mask, ivec2(p) + ivec2(int(h), 0), 0);
        word |= (is_land(m) ? pack_offset(ivec2(0)) : NONE16) << (16u * h);
    }
    dst[(p.y * P.n + p.x) >> 1u] = word;
}

const int FAR = 0x7fffffff;

// One candidate of a texel: the seed `c` of the texel `base` away from it, taken when nearer
// than the best so far (the first of equals stays).
void take(uint c, ivec2 base, inout int bestd, inout ivec2 best) {
    if (c == NONE16) return;
    ivec2 v = base + unpack_offset(c);
    int d = v.x * v.x + v.y * v.y;
    if (d < bestd) {
        bestd = d;
        best = v;
    }
}

// The nearest seeds of the pair at p, each among those of its own texel and the eight a jump
// width w around it, rows from north to south and west to east within a row. An even width
// moves the pair onto another pair: one word holds both candidates.
void pair_nearest_even(ivec2 p, int w, int n, out int d0, out ivec2 v0, out int d1, out ivec2 v1) {
    d0 = FAR;
    d1 = FAR;
    v0 = ivec2(0);
    v1 = ivec2(0);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            ivec2 base = ivec2(dx, dy) * w, q = p + base;
            if (q.x < 0 || q.y < 0 || q.x >= n || q.y >= n) continue;
            uint word = src[(uint(q.y) * uint(n) + uint(q.x)) >> 1u];
            take(word & 0xffffu, base, d0, v0);
            take(word >> 16u, base, d1, v1);
        }
}

// The same at a width of one: the three words of a row hold the texel west of the pair, its
// own two (a, b) and the one east of it; a takes west, a and b, b takes a, b and east.
void pair_nearest_one(ivec2 p, int n, out int d0, out ivec2 v0, out int d1, out ivec2 v1) {
    d0 = FAR;
    d1 = FAR;
    v0 = ivec2(0);
    v1 = ivec2(0);
    for (int dy = -1; dy <= 1; ++dy) {
        int y = p.y + dy;
        if (y < 0 || y >= n) continue;
        uint at = (uint(y) * uint(n) + uint(p.x)) >> 1u;
        uint mid = src[at];
        uint west = p.x > 0 ? src[at - 1u] >> 16u : NONE16;
        uint east = p.x + 2 < n ? src[at + 1u] & 0xffffu : NONE16;
        take(west, ivec2(-1, dy), d0, v0);
        take(mid & 0xffffu, ivec2(0, dy), d0, v0);
        take(mid >> 16u, ivec2(1, dy), d0, v0);
        take(mid & 0xffffu, ivec2(-1, dy), d1, v1);
        take(mid >> 16u, ivec2(0, dy), d1, v1);
        take(east, ivec2(1, dy), d1, v1);
    }
}

void write_offsets(ivec2 p, int n, int d0, ivec2 v0, int d1, ivec2 v1) {
    uint lo = d0 == FAR ? NONE16 : pack_offset(v0), hi = d1 == FAR ? NONE16 : pack_offset(v1);
    dst[(uint(p.y) * uint(n) + uint(p.x)) >> 1u] = lo | (hi << 16u);
}

ivec2 pair_at() { return ivec2(int(gl_GlobalInvocationID.x) * 2, int(gl_GlobalInvocationID.y)); }

// The jumps of even widths and of a width of one; the last one the resolve makes itself.
void jump() {
    ivec2 p = pair_at();
    int n = int(P.n), d0, d1;
    if (p.x >= n || p.y >= n) return;
    ivec2 v0, v1;
    pair_nearest_even(p, int(P.stp), n, d0, v0, d1, v1);
    write_offsets(p, n, d0, v0, d1, v1);
}

void jump_one() {
    ivec2 p = pair_at();
    int n = int(P.n), d0, d1;
    if (p.x >= n || p.y >= n) return;
    ivec2 v0, v1;
    pair_nearest_one(p, n, d0, v0, d1, v1);
    write_offsets(p, n, d0, v0, d1, v1);
}

// Swell comes in from the open sea only, so what reaches a shore depends on how much of the
// horizon is open water; the wind's own waves grow with the stretch of water upwind.
void expose() {
    uvec2 c = gl_GlobalInvocationID.xy;
    uint rows = S.en / 8u;
    if (c.x >= S.en || c.y >= rows) return;
    uvec2 e = uvec2(c.x, c.y + rows * P.stp);
    vec2 start = vec2(e) + float(S.wn - S.en) / 2.0 + 0.5;
    float wn = float(S.wn);
    bool on_land = is_land(texelFetch(t_wide, ivec2(start), 0));
    float open = 0.0, fsum = 0.0, csum = 0.0;
    for (int i = 0; i < 32; ++i) {
        float a = (float(i) + 0.5) * 6.28318531 / 32.0;
        vec2 dn = vec2(cos(a), sin(a));
        vec2 dt = vec2(dn.x, -dn.y);  // rows run north to south
        bool wet = !on_land;
        float fetch = S.reach, t = 0.0;
        for (int k = 0; k < (S.no_land != 0u ? 0 : 512); ++k) {
            t += t < 24.0 ? 1.0 : (t < 96.0 ? 2.0 : 4.0);
            if (t >= S.reach) break;
            vec2 q = start + dt * t;
            if (q.x < 0.0 || q.y < 0.0 || q.x >= wn || q.y >= wn) break;
            if (is_land(texelFetch(t_wide, ivec2(q), 0))) {
                if (wet) {
                    fetch = t;
                    break;
                } else if (t > 4.0) {
                    fetch = 0.0;
                    break;
                }
            } else {
                wet = true;
            }
        }
        open += smoothstep(0.6 * S.reach, S.reach, fetch);
        float cs = dot(dn, -S.wdir);
        if (cs > 0.7) {
            fsum += fetch * cs * cs;
            csum += cs;
        }
    }
    float eff = csum > 0.0 ? fsum / csum : 0.0;
    imageStore(expose_out, ivec2(e), vec4(open / 32.0, eff * S.wtexel, 0.0, 1.0));
}

float breaker_height(uvec2 p) {
    vec2 e = (vec2(p) + 0.5 - float(P.n) / 2.0) * (P.texel / S.wtexel) + float(S.en) / 2.0 - 0.5;
    ivec2 i0 = ivec2(floor(e));
    vec2 f = e - vec2(i0);
    ivec2 hi = ivec2(int(S.en) - 1);
    vec2 a = texelFetch(t_expose, clamp(i0, ivec2(0), hi), 0).xy;
    vec2 b = texelFetch(t_expose, clamp(i0 + ivec2(1, 0), ivec2(0), hi), 0).xy;
    vec2 c = texelFetch(t_expose, clamp(i0 + ivec2(0, 1), ivec2(0), hi), 0).xy;
    vec2 d = texelFetch(t_expose, clamp(i0 + ivec2(1, 1), ivec2(0), hi), 0).xy;
    vec2 x = mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
    float swell = S.hopen * smoothstep(0.06, 0.38, x.x);
    // Fetch-limited growth of the wind's own waves (Hasselmann et al. 1973).
    float U = S.wind;
    float windsea = min(0.0016 * U * sqrt(max(x.y, 0.0) / 9.81), 0.24 * U * U / 9.81);
    return max(swell, windsea);
}

// Two texels an invocation, as the jumps: the last jump, of a width of one, for the pair, then
// each texel's distance and direction from its nearest seed.
void resolve() {
    ivec2 p = pair_at();
    int n = int(P.n), d0, d1;
    if (p.x >= n || p.y >= n) return;
    ivec2 v0, v1;
    pair_nearest_one(p, n, d0, v0, d1, v1);
    for (int h = 0; h < 2; ++h) {
        uvec2 q = uvec2(p.x + h, p.y);
        vec4 o = vec4(P.maxd, 0.0, 0.0, breaker_height(q));
        if ((h == 0 ? d0 : d1) != FAR) {
            vec2 v = -vec2(h == 0 ? v0 : v1);
            float l = length(v);
            o.x = min(max(l - 0.5, 0.0) * P.texel, P.maxd);
            if (l > 0.0) o.yz = vec2(v.x / l, -v.y / l);
        }
        imageStore(out_f, ivec2(q), o);
    }
}

void mip() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 s = imageSize(out_f);
    if (p.x >= s.x || p.y >= s.y) return;
    ivec2 q = p * 2;
    vec4 m = (imageLoad(t_fine, q) + imageLoad(t_fine, q + ivec2(1, 0)) + imageLoad(t_fine, q + ivec2(0, 1)) +
              imageLoad(t_fine, q + ivec2(1, 1))) * 0.25;
    imageStore(out_f, p, m);
}
