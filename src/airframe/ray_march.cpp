#include "airframe/ray_march.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define VZ_RAY_MARCH_AVX2 1
#endif

namespace vz::airframe {
namespace {

// The distance a ray jumps to leave the empty block it is in, c its voxel coordinates.
inline float jump_out(Vec3 w, Vec3 c, float cell) {
    float best = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        float wa = w[a], ca = c[a];
        float d;
        if (wa > 1e-6f) {
            d = (8.0f * std::floor(ca / 8.0f) + 8.0f - ca) / wa;
        } else if (wa < -1e-6f) {
            d = (8.0f * std::floor(ca / 8.0f) - ca) / wa;
        } else {
            continue;
        }
        best = std::min(best, d);
    }
    return std::max(best, 0.0f) * cell + 0.05f * cell;
}

}  // namespace

bool ray_blocked(const BakeGrid& g, Vec3 s0, Vec3 w) {
    const float cell = g.cell;
    float t = 1.2f * cell;
#if defined(__SSE2__)
    // The three axes in the lanes of one register: the same single-precision operations as
    // one axis at a time, so the same voxels, with one division in place of three.
    const __m128 S = _mm_setr_ps(s0.x, s0.y, s0.z, 0.0f), W = _mm_setr_ps(w.x, w.y, w.z, 0.0f);
    const __m128 O = _mm_setr_ps(g.origin.x, g.origin.y, g.origin.z, 0.0f), C = _mm_set1_ps(cell);
    const __m128 N = _mm_setr_ps(static_cast<float>(g.nx), static_cast<float>(g.ny), static_cast<float>(g.nz), 1.0f);
    const __m128 zero = _mm_setzero_ps();
    while (t < g.reach) {
        __m128 c = _mm_div_ps(_mm_sub_ps(_mm_add_ps(S, _mm_mul_ps(W, _mm_set1_ps(t))), O), C);
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(c, zero), _mm_cmplt_ps(c, N))) != 0xF) return false;
        alignas(16) std::int32_t v[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(v), _mm_cvttps_epi32(c));
        std::int32_t b = g.brick[g.block_index(v[0], v[1], v[2])];
        if (b < 0) {
            alignas(16) float cf[4];
            _mm_store_ps(cf, c);
            t += jump_out(w, Vec3{cf[0], cf[1], cf[2]}, cell);
        } else {
            std::uint64_t word = g.bricks[static_cast<std::size_t>(b) * 8 + static_cast<std::size_t>(v[2] & 7)];
            if ((word >> ((v[1] & 7) * 8 + (v[0] & 7))) & 1u) return true;
            t += 0.7f * cell + 0.03f * t;
        }
    }
#else
    while (t < g.reach) {
        Vec3 Q = s0 + w * t;
        Vec3 c{(Q.x - g.origin.x) / cell, (Q.y - g.origin.y) / cell, (Q.z - g.origin.z) / cell};
        if (!(c.x >= 0.0f) || !(c.y >= 0.0f) || !(c.z >= 0.0f)) return false;
        if (c.x >= static_cast<float>(g.nx) || c.y >= static_cast<float>(g.ny) || c.z >= static_cast<float>(g.nz))
            return false;
        const auto x = static_cast<std::int64_t>(c.x), y = static_cast<std::int64_t>(c.y),
                   z = static_cast<std::int64_t>(c.z);
        if (x >= g.nx || y >= g.ny || z >= g.nz) return false;
        std::int32_t b = g.brick[g.block_index(x, y, z)];
        if (b < 0) {
            t += jump_out(w, c, cell);
        } else {
            std::uint64_t word = g.bricks[static_cast<std::size_t>(b) * 8 + static_cast<std::size_t>(z & 7)];
            if ((word >> ((y & 7) * 8 + (x & 7))) & 1u) return true;
            t += 0.7f * cell + 0.03f * t;
        }
    }
#endif
    return false;
}

void RayBatch::clear() {
    for (auto* v : {&sx_, &sy_, &sz_, &wx_, &wy_, &wz_}) v->clear();
    owner_.clear();
}

void RayBatch::add(Vec3 s, Vec3 w, std::uint32_t owner) {
    sx_.push_back(s.x);
    sy_.push_back(s.y);
    sz_.push_back(s.z);
    wx_.push_back(w.x);
    wy_.push_back(w.y);
    wz_.push_back(w.z);
    owner_.push_back(owner);
}

#if defined(VZ_RAY_MARCH_AVX2)
namespace {

// The start filled in and the first directions turned eight at a time, the same operations as
// the loop below; returns how many directions it turned.
__attribute__((target("avx2"))) std::size_t turn_lanes(Vec3 s, Quat q, std::span<const Vec3> dirs, float* sx, float* sy,
                                                        float* sz, float* wx, float* wy, float* wz) {
    const std::size_t n = dirs.size();
    const __m256 Sx = _mm256_set1_ps(s.x), Sy = _mm256_set1_ps(s.y), Sz = _mm256_set1_ps(s.z);
    const __m256 ux = _mm256_set1_ps(q.x), uy = _mm256_set1_ps(q.y), uz = _mm256_set1_ps(q.z), qw = _mm256_set1_ps(q.w);
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256i stride = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
    const float* d = &dirs.data()->x;
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 vx = _mm256_i32gather_ps(d + 3 * k, stride, 4);
        const __m256 vy = _mm256_i32gather_ps(d + 3 * k + 1, stride, 4);
        const __m256 vz = _mm256_i32gather_ps(d + 3 * k + 2, stride, 4);
        const __m256 tx = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(uy, vz), _mm256_mul_ps(uz, vy)), two);
        const __m256 ty = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(uz, vx), _mm256_mul_ps(ux, vz)), two);
        const __m256 tz = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(ux, vy), _mm256_mul_ps(uy, vx)), two);
        _mm256_storeu_ps(wx + k, _mm256_add_ps(_mm256_add_ps(vx, _mm256_mul_ps(tx, qw)),
                                               _mm256_sub_ps(_mm256_mul_ps(uy, tz), _mm256_mul_ps(uz, ty))));
        _mm256_storeu_ps(wy + k, _mm256_add_ps(_mm256_add_ps(vy, _mm256_mul_ps(ty, qw)),
                                               _mm256_sub_ps(_mm256_mul_ps(uz, tx), _mm256_mul_ps(ux, tz))));
        _mm256_storeu_ps(wz + k, _mm256_add_ps(_mm256_add_ps(vz, _mm256_mul_ps(tz, qw)),
                                               _mm256_sub_ps(_mm256_mul_ps(ux, ty), _mm256_mul_ps(uy, tx))));
        _mm256_storeu_ps(sx + k, Sx);
        _mm256_storeu_ps(sy + k, Sy);
        _mm256_storeu_ps(sz + k, Sz);
    }
    return k;
}

const bool turn_in_lanes = __builtin_cpu_supports("avx2");

}  // namespace
#endif

void RayBatch::add_turned(Vec3 s, Quat q, std::span<const Vec3> dirs, std::uint32_t owner) {
    const std::size_t at = size(), n = dirs.size();
    for (auto* v : {&sx_, &sy_, &sz_, &wx_, &wy_, &wz_}) v->resize(at + n);
    owner_.resize(at + n, owner);
    float* __restrict wx = wx_.data() + at;
    float* __restrict wy = wy_.data() + at;
    float* __restrict wz = wz_.data() + at;
    std::size_t first = 0;
#if defined(VZ_RAY_MARCH_AVX2)
    if (turn_in_lanes) first = turn_lanes(s, q, dirs, sx_.data() + at, sy_.data() + at, sz_.data() + at, wx, wy, wz);
#endif
    std::fill(sx_.begin() + static_cast<std::ptrdiff_t>(at + first), sx_.end(), s.x);
    std::fill(sy_.begin() + static_cast<std::ptrdiff_t>(at + first), sy_.end(), s.y);
    std::fill(sz_.begin() + static_cast<std::ptrdiff_t>(at + first), sz_.end(), s.z);
    // rotate() written out over plain arrays, operation for operation, so that it runs
    // several directions at a time.
    const float ux = q.x, uy = q.y, uz = q.z, qw = q.w;
    for (std::size_t k = first; k < n; ++k) {
        const float vx = dirs[k].x, vy = dirs[k].y, vz = dirs[k].z;
        const float tx = (uy * vz - uz * vy) * 2.0f, ty = (uz * vx - ux * vz) * 2.0f, tz = (ux * vy - uy * vx) * 2.0f;
        wx[k] = vx + tx * qw + (uy * tz - uz * ty);
        wy[k] = vy + ty * qw + (uz * tx - ux * tz);
        wz[k] = vz + tz * qw + (ux * ty - uy * tx);
    }
}

#if defined(VZ_RAY_MARCH_AVX2)

// Eight rays in the lanes of a few registers. A lane whose ray has ended takes the next ray
// of the batch; the groups of lanes are stepped together, so that one group's loads and
// divisions run while another waits on its own.
struct RayLanes {
    static constexpr int groups = 4;

    struct Group {
        __m256 t, sx, sy, sz, wx, wy, wz;
        __m256i owner;
        unsigned alive;
    };

    // For each set of lanes, where each lane takes its value from among the next rays:
    // lane i the k-th new ray when k lanes below it are in the set.
    struct Expand {
        alignas(32) std::int32_t lane[256][8];
        Expand() {
            for (unsigned m = 0; m < 256; ++m)
                for (unsigned i = 0; i < 8; ++i)
                    lane[m][i] = static_cast<std::int32_t>(std::popcount(m & ((1u << i) - 1u)));
        }
    };
    static const Expand expand;

    const BakeGrid& g;
    const RayBatch& r;
    const std::size_t count;
    std::uint32_t* blocked;
    std::size_t next = 0;

    __m256 ox, oy, oz, cell, nx, ny, nz, reach, t0, step0, k03, jadd;
    __m256i bx, by;

    __attribute__((target("avx2"))) RayLanes(const BakeGrid& grid, const RayBatch& rays, std::size_t n, std::uint32_t* out)
        : g(grid), r(rays), count(n), blocked(out) {
        ox = _mm256_set1_ps(g.origin.x);
        oy = _mm256_set1_ps(g.origin.y);
        oz = _mm256_set1_ps(g.origin.z);
        cell = _mm256_set1_ps(g.cell);
        nx = _mm256_set1_ps(static_cast<float>(g.nx));
        ny = _mm256_set1_ps(static_cast<float>(g.ny));
        nz = _mm256_set1_ps(static_cast<float>(g.nz));
        reach = _mm256_set1_ps(g.reach);
        t0 = _mm256_set1_ps(1.2f * g.cell);
        step0 = _mm256_set1_ps(0.7f * g.cell);
        k03 = _mm256_set1_ps(0.03f);
        jadd = _mm256_set1_ps(0.05f * g.cell);
        bx = _mm256_set1_epi32(static_cast<std::int32_t>(g.bx));
        by = _mm256_set1_epi32(static_cast<std::int32_t>(g.by));
    }

    __attribute__((target("avx2"))) static __m256 lanes_of(unsigned m) {
        const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        __m256i v = _mm256_and_si256(_mm256_set1_epi32(static_cast<std::int32_t>(m)), bits);
        return _mm256_castsi256_ps(_mm256_cmpeq_epi32(v, bits));
    }

    __attribute__((target("avx2"))) static __m256 take(__m256 old, const float* v, __m256i from, __m256 sel) {
        return _mm256_blendv_ps(old, _mm256_permutevar8x32_ps(_mm256_loadu_ps(v), from), sel);
    }

    // Gives the lanes of m the next rays; lanes left without one fall idle.
    __attribute__((target("avx2"))) void refill(Group& k, unsigned m) {
        const std::size_t left = count - next;
        while (static_cast<std::size_t>(std::popcount(m)) > left) m &= ~(1u << (31 - std::countl_zero(m)));
        k.alive |= m;
        if (m == 0) return;
        const __m256i from = _mm256_load_si256(reinterpret_cast<const __m256i*>(expand.lane[m]));
        const __m256 sel = lanes_of(m);
        k.sx = take(k.sx, r.sx_.data() + next, from, sel);
        k.sy = take(k.sy, r.sy_.data() + next, from, sel);
        k.sz = take(k.sz, r.sz_.data() + next, from, sel);
        k.wx = take(k.wx, r.wx_.data() + next, from, sel);
        k.wy = take(k.wy, r.wy_.data() + next, from, sel);
        k.wz = take(k.wz, r.wz_.data() + next, from, sel);
        const __m256i own =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.owner_.data() + next)), from);
        k.owner = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(k.owner), _mm256_castsi256_ps(own), sel));
        k.t = _mm256_blendv_ps(k.t, t0, sel);
        next += static_cast<std::size_t>(std::popcount(m));
    }

    // The distance, in cells, to the far face of the block along one axis; unbounded when the
    // ray runs (nearly) parallel to it.
    __attribute__((target("avx2"))) static __m256 to_face(__m256 c, __m256 w) {
        const __m256 eight = _mm256_set1_ps(8.0f);
        // The coordinates are not negative here, so rounding down is truncating.
        const __m256 base = _mm256_mul_ps(eight, _mm256_round_ps(_mm256_div_ps(c, eight), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        const __m256 up = _mm256_cmp_ps(w, _mm256_set1_ps(1e-6f), _CMP_GT_OQ);
        const __m256 down = _mm256_cmp_ps(w, _mm256_set1_ps(-1e-6f), _CMP_LT_OQ);
        const __m256 far = _mm256_blendv_ps(base, _mm256_add_ps(base, eight), up);
        const __m256 d = _mm256_div_ps(_mm256_sub_ps(far, c), w);
        return _mm256_blendv_ps(_mm256_set1_ps(std::numeric_limits<float>::infinity()), d, _mm256_or_ps(up, down));
    }

    // One sample point of every live ray of every group: counts the blocked ones and returns
    // in ended[q] the lanes of group q whose ray has ended. The groups go through each stage
    // together, so that their lookups of the grid, which wait on memory, are in flight at once.
    __attribute__((target("avx2"))) void step(Group (&k)[groups], unsigned (&ended)[groups]) {
        __m256 cx[groups], cy[groups], cz[groups], inside[groups], filled[groups];
        __m256i ix[groups], iy[groups], iz[groups], block[groups], brick[groups], bit[groups], word[groups];
        const __m256 zero = _mm256_setzero_ps();
        for (int q = 0; q < groups; ++q) {
            const Group& e = k[q];
            cx[q] = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(e.sx, _mm256_mul_ps(e.wx, e.t)), ox), cell);
            cy[q] = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(e.sy, _mm256_mul_ps(e.wy, e.t)), oy), cell);
            cz[q] = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(e.sz, _mm256_mul_ps(e.wz, e.t)), oz), cell);
            __m256 in = lanes_of(e.alive);
            in = _mm256_and_ps(in, _mm256_and_ps(_mm256_cmp_ps(cx[q], zero, _CMP_GE_OQ), _mm256_cmp_ps(cx[q], nx, _CMP_LT_OQ)));
            in = _mm256_and_ps(in, _mm256_and_ps(_mm256_cmp_ps(cy[q], zero, _CMP_GE_OQ), _mm256_cmp_ps(cy[q], ny, _CMP_LT_OQ)));
            in = _mm256_and_ps(in, _mm256_and_ps(_mm256_cmp_ps(cz[q], zero, _CMP_GE_OQ), _mm256_cmp_ps(cz[q], nz, _CMP_LT_OQ)));
            inside[q] = in;
            ix[q] = _mm256_cvttps_epi32(cx[q]);
            iy[q] = _mm256_cvttps_epi32(cy[q]);
            iz[q] = _mm256_cvttps_epi32(cz[q]);
            block[q] = _mm256_add_epi32(
                _mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(iz[q], 3), by), _mm256_srli_epi32(iy[q], 3)), bx),
                _mm256_srli_epi32(ix[q], 3));
        }
        for (int q = 0; q < groups; ++q)
            brick[q] = _mm256_mask_i32gather_epi32(_mm256_set1_epi32(-1), g.brick.data(), block[q],
                                                   _mm256_castps_si256(inside[q]), 4);
        const __m256i seven = _mm256_set1_epi32(7);
        for (int q = 0; q < groups; ++q) {
            filled[q] = _mm256_and_ps(inside[q], _mm256_castsi256_ps(_mm256_cmpgt_epi32(brick[q], _mm256_set1_epi32(-1))));
            bit[q] = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(iy[q], seven), 3), _mm256_and_si256(ix[q], seven));
            // The brick's words as pairs of 32-bit halves, the low half first.
            const __m256i half = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_slli_epi32(brick[q], 4), _mm256_slli_epi32(_mm256_and_si256(iz[q], seven), 1)),
                _mm256_srli_epi32(bit[q], 5));
            word[q] = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(g.bricks.data()),
                                                  half, _mm256_castps_si256(filled[q]), 4);
        }
        const __m256i one = _mm256_set1_epi32(1);
        for (int q = 0; q < groups; ++q) {
            Group& e = k[q];
            const __m256i set = _mm256_and_si256(_mm256_srlv_epi32(word[q], _mm256_and_si256(bit[q], _mm256_set1_epi32(31))), one);
            const __m256 hit = _mm256_and_ps(filled[q], _mm256_castsi256_ps(_mm256_cmpeq_epi32(set, one)));
            const __m256 empty = _mm256_andnot_ps(filled[q], inside[q]);
            __m256 t = _mm256_add_ps(e.t, _mm256_add_ps(step0, _mm256_mul_ps(k03, e.t)));
            if (_mm256_movemask_ps(empty) != 0) {
                __m256 best = _mm256_set1_ps(std::numeric_limits<float>::infinity());
                best = _mm256_min_ps(to_face(cx[q], e.wx), best);
                best = _mm256_min_ps(to_face(cy[q], e.wy), best);
                best = _mm256_min_ps(to_face(cz[q], e.wz), best);
                const __m256 jump = _mm256_add_ps(_mm256_mul_ps(_mm256_max_ps(best, zero), cell), jadd);
                t = _mm256_blendv_ps(t, _mm256_add_ps(e.t, jump), empty);
            }
            e.t = t;

            const unsigned hits = static_cast<unsigned>(_mm256_movemask_ps(hit));
            if (hits != 0) {
                alignas(32) std::uint32_t own[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(own), e.owner);
                for (unsigned m = hits; m != 0; m &= m - 1) ++blocked[own[std::countr_zero(m)]];
            }
            const __m256 going = _mm256_andnot_ps(hit, _mm256_and_ps(inside[q], _mm256_cmp_ps(t, reach, _CMP_LT_OQ)));
            ended[q] = e.alive & ~static_cast<unsigned>(_mm256_movemask_ps(going));
            e.alive &= ~ended[q];
        }
    }

    __attribute__((target("avx2"))) void run() {
        Group k[groups];
        for (Group& e : k) {
            const __m256 z = _mm256_setzero_ps();
            e = Group{z, z, z, z, z, z, z, _mm256_setzero_si256(), 0};
            refill(e, 0xFF);
        }
        for (;;) {
            unsigned ended[groups];
            step(k, ended);
            unsigned live = 0;
            for (int q = 0; q < groups; ++q) {
                if (ended[q] != 0) refill(k[q], ended[q]);
                live |= k[q].alive;
            }
            if (live == 0) break;
        }
    }
};

const RayLanes::Expand RayLanes::expand;

namespace {

bool lanes_fit(const BakeGrid& g) {
    // The lanes index the grid with 32-bit numbers and compare coordinates with the
    // dimensions as floats, which must be exact.
    constexpr std::int64_t exact = std::int64_t{1} << 24;
    return g.nx < exact && g.ny < exact && g.nz < exact && g.bx * g.by * g.bz < (std::int64_t{1} << 31) &&
           g.bricks.size() < (std::size_t{1} << 30) && __builtin_cpu_supports("avx2");
}

}  // namespace

#endif

void RayBatch::march(const BakeGrid& g, std::uint32_t* blocked) {
    const std::size_t n = size();
    if (n == 0) return;
#if defined(VZ_RAY_MARCH_AVX2)
    if (lanes_fit(g)) {
        // Full-width loads of the last rays read past them.
        for (auto* v : {&sx_, &sy_, &sz_, &wx_, &wy_, &wz_}) v->resize(n + 8, 0.0f);
        owner_.resize(n + 8, 0);
        RayLanes(g, *this, n, blocked).run();
        for (auto* v : {&sx_, &sy_, &sz_, &wx_, &wy_, &wz_}) v->resize(n);
        owner_.resize(n);
        return;
    }
#endif
    for (std::size_t i = 0; i < n; ++i)
        if (ray_blocked(g, {sx_[i], sy_[i], sz_[i]}, {wx_[i], wy_[i], wz_[i]})) ++blocked[owner_[i]];
}

}  // namespace vz::airframe
