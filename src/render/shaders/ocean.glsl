// The wind sea and swell of the open water: three tiling cascades, each a 256 x 256 inverse FFT
// of a directional wave spectrum, with choppy sideways displacement and whitecaps that are put
// down where crests fold, drift downwind and fade. Stands alone: its own group-0 bindings.

#ifdef VZ_CS_modes
layout(local_size_x = 256) in;
#endif
// A line of 256 points takes 128 threads, one butterfly each per stage: a software rasteriser
// runs a workgroup's threads in turns at every barrier, so no thread of it sits idle.
#ifdef VZ_CS_rows
layout(local_size_x = 128) in;
#endif
#ifdef VZ_CS_cols
layout(local_size_x = 128) in;
#endif
#ifdef VZ_CS_foam
layout(local_size_x = 16, local_size_y = 16) in;
#endif
#ifdef VZ_CS_foam_ctl
layout(local_size_x = 1) in;
#endif
#ifdef VZ_CS_mip
layout(local_size_x = 8, local_size_y = 8) in;
#endif

layout(std140, binding = 0) uniform OceanU {
    vec4 casc[3];  // tile size, k from, k up to, choppiness
    vec4 sea;      // wind speed, peak frequency, alpha, gamma
    vec4 swell;    // peak frequency, alpha, gamma, spread
    vec4 dir;      // wind toward (xy), swell toward (zw)
    vec4 t;        // time, frequency quantum, short-wave tail, frame step
} U;

layout(std430, binding = 1) readonly buffer NoiseBuf { vec2 noise[]; };
layout(std430, binding = 2) buffer SpecBuf { vec2 spec[]; };
layout(binding = 3, rgba16f) uniform writeonly image2DArray out_t;
layout(binding = 4, rgba16f) uniform writeonly image2DArray foam_t;
layout(binding = 5, rgba16f) uniform readonly image2DArray mip_src;
layout(binding = 6, rgba16f) uniform writeonly image2DArray mip_dst;
layout(std430, binding = 7) readonly buffer FoamSrc { vec2 foam_src[]; };
layout(std430, binding = 8) writeonly buffer FoamDst { vec2 foam_dst[]; };
layout(std430, binding = 9) buffer CtlBuf {
    uint hist[128];
    uint sum;
    float bias;
    float logq;
    float pad;
} ctl;
// Each wave vector's starting amplitudes (h0 of +k, the conjugate of h0 of -k) and its angular
// frequency, [cascade][y][x]: they change only with the sea state, not from frame to frame.
layout(std430, binding = 10) buffer ModeBuf { vec4 mode_h[]; };
layout(std430, binding = 11) buffer ModeW { float mode_w[]; };

const uint N = 256u;
const float GRAV = 9.81;
const float FN = 256.0;
const uint FOAM_BINS = 128u;
const float J_LO = -1.5;
const float J_HI = 1.5;
const float PI = 3.14159265358979;

// smoothstep that also runs downhill (edge0 > edge1), which GLSL's leaves undefined.
float sstep(float a, float b, float x) {
    float t = clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

vec2 cmul(vec2 a, vec2 b) { return vec2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x); }
vec2 conj2(vec2 a) { return vec2(a.x, -a.y); }
vec2 times_i(vec2 a) { return vec2(-a.y, a.x); }

float jonswap(float w, float wp, float alpha, float gamma) {
    float sigma = w <= wp ? 0.07 : 0.09;
    float d = (w - wp) / (sigma * wp);
    float r = exp(-0.5 * d * d);
    float q = wp / w;
    q *= q;
    q *= q;
    float w2 = w * w;
    return alpha * GRAV * GRAV / (w2 * w2 * w) * exp(-1.25 * q) * pow(gamma, r);
}

float spread(float th, float beta) {
    float b = max(beta, 0.05);
    float c = cosh(min(b * abs(th), 40.0));
    return b / (2.0 * tanh(b * PI) * c * c);
}

float db_beta(float wr) {
    if (wr < 0.95) return 2.61 * pow(wr, 1.3);
    if (wr < 1.6) return 2.28 * pow(wr, -1.3);
    return pow(10.0, -0.4 + 0.8393 * exp(-0.567 * log(wr * wr)));
}

float angle2(vec2 a, vec2 b) { return atan(a.x * b.y - a.y * b.x, dot(a, b)); }

float energy(vec2 kv, float k) {
    float w = sqrt(GRAV * k);
    vec2 kh = kv / k;
    float e = 0.0;
    if (U.sea.z > 0.0) e += jonswap(w, U.sea.y, U.sea.z, U.sea.w) * spread(angle2(U.dir.xy, kh), db_beta(w / U.sea.y));
    if (U.swell.y > 0.0) e += jonswap(w, U.swell.x, U.swell.y, U.swell.z) * spread(angle2(U.dir.zw, kh), U.swell.w);
    float tail = mix(1.0, U.t.z, smoothstep(2.0, 20.0, k));
    return e * tail * GRAV / (2.0 * w) / k;
}

// Whether the wave vector of texel (x, y) of cascade c is one of its band's, and the vector.
bool in_band(uint c, uint x, uint y, out vec2 kv, out float k) {
    // The Nyquist row and column have no mirror image.
    kv = vec2(0.0);
    k = 0.0;
    if (x == 0u || y == 0u) return false;
    float dk = 2.0 * PI / U.casc[c].x;
    kv = vec2(float(x) - 128.0, float(y) - 128.0) * dk;
    k = length(kv);
    return k > 0.0 && k >= U.casc[c].y && k < U.casc[c].z;
}

void modes() {
    uint y = gl_WorkGroupID.x, c = gl_WorkGroupID.y, x = gl_LocalInvocationID.x;
    uint m = (c * N + y) * N + x;
    vec2 kv;
    float k;
    if (!in_band(c, x, y, kv, k)) {
        mode_h[m] = vec4(0.0);
        mode_w[m] = 0.0;
        return;
    }
    float dk = 2.0 * PI / U.casc[c].x;
    float a = dk * sqrt(0.5);
    uint base = c * N * N;
    vec2 h0p = noise[base + y * N + x] * sqrt(energy(kv, k)) * a;
    vec2 h0m = noise[base + ((N - y) & 255u) * N + ((N - x) & 255u)] * sqrt(energy(-kv, k)) * a;
    mode_h[m] = vec4(h0p, conj2(h0m));
    mode_w[m] = floor(sqrt(GRAV * k * (1.0 + k * k / 136900.0)) / U.t.y) * U.t.y;
}

// The four fields of one wave vector: (Dx + i Dy, h + i Dxy, dh/dx + i dh/dy, Dxx + i Dyy).
void spectrum(uint c, uint x, uint y, out vec2 f[4]) {
    f[0] = f[1] = f[2] = f[3] = vec2(0.0);
    vec2 kv;
    float k;
    if (!in_band(c, x, y, kv, k)) return;
    uint m = (c * N + y) * N + x;
    vec4 h0 = mode_h[m];
    float w = mode_w[m];
    vec2 e = vec2(cos(w * U.t.x), sin(w * U.t.x));
    vec2 h = cmul(h0.xy, e) + cmul(h0.zw, conj2(e));
    vec2 ih = times_i(h);
    vec2 dx = ih * kv.x / k, dy = ih * kv.y / k;
    vec2 dxx = -h * kv.x * kv.x / k, dyy = -h * kv.y * kv.y / k, dxy = -h * kv.x * kv.y / k;
    f[0] = dx + times_i(dy);
    f[1] = h + times_i(dxy);
    f[2] = ih * kv.x + times_i(ih * kv.y);
    f[3] = dxx + times_i(dyy);
}

shared vec2 buf[4][256];
shared vec2 twiddle[128];

uint bitrev(uint x) { return bitfieldReverse(x) >> 24; }

// In place on the four rows of `buf`, loaded in bit-reversed order; positive twiddles (the
// inverse transform), no scaling. The twiddle of position pos in a stage of half width hw is
// entry pos x 128 / hw of one table, the same angle pi pos / hw. The stages go two at a time:
// the four points base + pos + (0, 1, 2, 3) hw close under both, so one thread takes them
// through both without a barrier between, with the very sums of the single stages. Thread t
// (0..127) takes group t % 64 of two of the four rows.
void fft(uint t) {
    twiddle[t] = vec2(cos(PI * float(t) / 128.0), sin(PI * float(t) / 128.0));
    uint g = t & 63u, f0 = (t >> 6u) * 2u;
    for (uint s = 0u; s < 8u; s += 2u) {
        memoryBarrierShared();
        barrier();
        uint hw = 1u << s;
        uint pos = g & (hw - 1u);
        uint i0 = ((g >> s) << (s + 2u)) + pos;
        vec2 tw = twiddle[pos << (7u - s)];
        vec2 tw_a = twiddle[pos << (6u - s)], tw_b = twiddle[(pos + hw) << (6u - s)];
        for (uint f = f0; f < f0 + 2u; ++f) {
            vec2 x0 = buf[f][i0], x1 = buf[f][i0 + hw], x2 = buf[f][i0 + 2u * hw], x3 = buf[f][i0 + 3u * hw];
            vec2 q = cmul(x1, tw);
            vec2 y0 = x0 + q, y1 = x0 - q;
            q = cmul(x3, tw);
            vec2 y2 = x2 + q, y3 = x2 - q;
            q = cmul(y2, tw_a);
            buf[f][i0] = y0 + q;
            buf[f][i0 + 2u * hw] = y0 - q;
            q = cmul(y3, tw_b);
            buf[f][i0 + hw] = y1 + q;
            buf[f][i0 + 3u * hw] = y1 - q;
        }
    }
    memoryBarrierShared();
    barrier();
}

uint spec_at(uint c, uint f, uint y, uint x) { return ((c * 4u + f) * N + y) * N + x; }

// Whether no wave vector of row y of cascade c is in its band: the Nyquist row, and the rows
// of the two longer cascades whose wavenumber across already lies beyond the band's top. Each
// of their points has |k| >= |ky|; the margin keeps the rows near the edge, where the rounding
// of |k| could decide, with the others.
bool row_out_of_band(uint c, uint y) {
    if (y == 0u) return true;
    float dk = 2.0 * PI / U.casc[c].x;
    return abs(float(y) - 128.0) * dk >= U.casc[c].z * 1.001;
}

// Each thread takes points t and t + 128 of its line. A line without a wave of its band
// transforms to zeros, and is written so without the transform: most lines of the two longer
// cascades (their bands are disks a tenth of the grid across).
void rows() {
    uint y = gl_WorkGroupID.x, c = gl_WorkGroupID.y, t = gl_LocalInvocationID.x;
    if (row_out_of_band(c, y)) {
        for (uint k = 0u; k < 2u; ++k)
            for (uint i = 0u; i < 4u; ++i) spec[spec_at(c, i, y, t + 128u * k)] = vec2(0.0);
        return;
    }
    for (uint k = 0u; k < 2u; ++k) {
        uint x = t + 128u * k;
        vec2 f[4];
        spectrum(c, x, y, f);
        uint r = bitrev(x);
        for (uint i = 0u; i < 4u; ++i) buf[i][r] = f[i];
    }
    fft(t);
    for (uint k = 0u; k < 2u; ++k)
        for (uint i = 0u; i < 4u; ++i) spec[spec_at(c, i, y, t + 128u * k)] = buf[i][t + 128u * k];
}

void cols() {
    uint x = gl_WorkGroupID.x, c = gl_WorkGroupID.y, t = gl_LocalInvocationID.x;
    for (uint k = 0u; k < 2u; ++k) {
        uint y = t + 128u * k;
        uint r = bitrev(y);
        for (uint i = 0u; i < 4u; ++i) buf[i][r] = spec[spec_at(c, i, y, x)];
    }
    fft(t);
    float lam = U.casc[c].w;
    for (uint k = 0u; k < 2u; ++k) {
        uint y = t + 128u * k;
        // Wavenumbers run from -128: every other texel's sign flips.
        float s = ((x + y) & 1u) == 1u ? -1.0 : 1.0;
        vec2 a = buf[0][y] * s, b = buf[1][y] * s, sl = buf[2][y] * s, d = buf[3][y] * s;
        imageStore(out_t, ivec3(x, y, c), vec4(a.x * lam, a.y * lam, b.x, b.y * lam));
        imageStore(out_t, ivec3(x, y, c + 3u), vec4(sl.x, sl.y, d.x * lam, d.y * lam));
    }
}

shared uint whist[128];
shared uint wsum;

vec2 foam_texel(ivec2 p) { return foam_src[uint(p.y & 255) * N + uint(p.x & 255)]; }

void foam() {
    uint li = gl_LocalInvocationIndex;
    if (li < FOAM_BINS) whist[li] = 0u;
    if (li == 0u) wsum = 0u;
    memoryBarrierShared();
    barrier();
    float dt = clamp(U.t.w, 0.0, 0.1);
    float bias = ctl.bias;
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec4 a0 = imageLoad(mip_src, ivec3(p, 0));
    vec4 b0 = imageLoad(mip_src, ivec3(p, 3));
    // Cascade 1 has six tiles across one of cascade 0's: 36 of its texels lie under this one.
    float inj = 0.0;
    // Neighbouring texels mostly fall in the same bin: a run of them is counted at once.
    uint run_bin = 0u, run = 0u;
    for (int k = 0; k < 36; ++k) {
        ivec2 q = (6 * p + ivec2(k % 6, k / 6)) & 255;
        vec4 a1 = imageLoad(mip_src, ivec3(q, 1));
        vec4 b1 = imageLoad(mip_src, ivec3(q, 4));
        float sxy = a0.w + a1.w;
        float J = (1.0 + b0.z + b1.z) * (1.0 + b0.w + b1.w) - sxy * sxy;
        inj += sstep(bias + 0.06, bias - 0.06, J) / 36.0;
        uint bin = uint(clamp((J - J_LO) / (J_HI - J_LO) * float(FOAM_BINS), 0.0, float(FOAM_BINS - 1u)));
        if (bin != run_bin && run > 0u) {
            atomicAdd(whist[run_bin], run);
            run = 0u;
        }
        run_bin = bin;
        run += 1u;
    }
    atomicAdd(whist[run_bin], run);
    float wind = U.sea.x;
    // The foam drifts with the surface, about 3 % of the wind.
    vec2 at = vec2(p) - U.dir.xy * 0.03 * wind * dt * FN / 250.0;
    vec2 i0 = floor(at);
    vec2 fr = at - i0;
    ivec2 c0 = ivec2(i0);
    vec2 f = mix(mix(foam_texel(c0), foam_texel(c0 + ivec2(1, 0)), fr.x),
                 mix(foam_texel(c0 + ivec2(0, 1)), foam_texel(c0 + ivec2(1, 1)), fr.x), fr.y);
    float tau = mix(3.5, 7.0, smoothstep(6.0, 18.0, wind));
    float cover = f.x * exp(-dt / tau) + (1.0 - f.x) * (1.0 - exp(-8.0 * dt * inj));
    // Paused, the foam holds still: nothing breaks while no time passes.
    float fresh = dt > 0.0 ? max(f.y * exp(-dt / 0.6), inj) : f.y;
    cover = clamp(cover, 0.0, 1.0);
    fresh = clamp(fresh, 0.0, 1.0);
    foam_dst[uint(p.y) * N + uint(p.x)] = vec2(cover, fresh);
    imageStore(foam_t, ivec3(p, 6), vec4(cover, fresh, bias, 0.0));
    atomicAdd(wsum, uint(round(cover * 255.0)));
    memoryBarrierShared();
    barrier();
    if (li < FOAM_BINS && whist[li] != 0u) atomicAdd(ctl.hist[li], whist[li]);
    if (li == 0u) atomicAdd(ctl.sum, wsum);
}

void foam_ctl() {
    float dt = clamp(U.t.w, 0.0, 0.1);
    if (dt > 0.0) {
        float cover = float(ctl.sum) / 255.0 / 65536.0;
        float wind = U.sea.x;
        // The observed whitecap coverage for the wind.
        float W = min(3.84e-6 * pow(max(wind, 0.0), 3.41), 0.3);
        float err = clamp(log((W + 1e-4) / (cover + 1e-4)), -2.0, 2.0);
        ctl.logq = clamp(ctl.logq + err * dt * 0.15, log(1e-5), log(0.3));
        // The fold threshold below which that share of the sea's Jacobians lies.
        float want = exp(ctl.logq) * 65536.0 * 36.0;
        float acc = 0.0;
        float bias = J_LO;
        for (uint i = 0u; i < FOAM_BINS; ++i) {
            float cnt = float(ctl.hist[i]);
            if (acc + cnt >= want) {
                bias = J_LO + (float(i) + (want - acc) / max(cnt, 1.0)) * (J_HI - J_LO) / float(FOAM_BINS);
                break;
            }
            acc += cnt;
        }
        // Only a surface that is really squeezed breaks.
        ctl.bias = min(bias, 0.7);
    }
    for (uint i = 0u; i < FOAM_BINS; ++i) ctl.hist[i] = 0u;
    ctl.sum = 0u;
}

void mip() {
    ivec3 g = ivec3(gl_GlobalInvocationID);
    ivec2 size = imageSize(mip_dst).xy;
    if (g.x >= size.x || g.y >= size.y) return;
    ivec2 s = 2 * g.xy;
    vec4 v = imageLoad(mip_src, ivec3(s, g.z)) + imageLoad(mip_src, ivec3(s + ivec2(1, 0), g.z)) +
             imageLoad(mip_src, ivec3(s + ivec2(0, 1), g.z)) + imageLoad(mip_src, ivec3(s + ivec2(1, 1), g.z));
    imageStore(mip_dst, g, v * 0.25);
}
