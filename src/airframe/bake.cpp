#include "airframe/bake.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <numeric>
#include <system_error>
#include <thread>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#if defined(__linux__)
#include <sched.h>
#endif

#include <fmt/format.h>

#include "airframe/bake_keep.h"
#include "airframe/part_checks.h"
#include "airframe/primitives.h"
#include "airframe/ray_march.h"
#include "core/num.h"

namespace vz::airframe {
namespace {

constexpr float two_pi = 6.2831855f;
// Vertices per ray batch and at least per smoothing batch: small enough that the slow
// batches of a cabin spread over the workers, large enough that taking one costs nothing.
constexpr std::size_t ray_batch = 64;
constexpr std::size_t smoothing_batch = 256;
constexpr std::size_t triangle_batch = 256;

bool is_occluder(const ModelPart& p) {
    return p.occludes && !p.apart && p.damage_role != ROLE_WING_STRUCTURE && p.damage_role != ROLE_TAIL_STRUCTURE;
}

bool is_structure(const ModelPart& p) {
    return p.damage_role == ROLE_WING_STRUCTURE || p.damage_role == ROLE_TAIL_STRUCTURE;
}

std::int64_t grid_dim(float lo, float hi, float cell) {
    float q = (hi - lo + 4.0f * cell) / cell;
    if (!(q >= 0.0f)) return 1;
    if (q > 1e9f) throw Fault(fmt::format("occlusion grid of {} cells along one axis", q));
    return static_cast<std::int64_t>(q) + 1;
}

// Voxel coordinates of a point, or false when it lies outside the grid.
inline bool voxel_of(const BakeGrid& g, Vec3 p, std::int64_t& x, std::int64_t& y, std::int64_t& z, Vec3& c) {
    c = {(p.x - g.origin.x) / g.cell, (p.y - g.origin.y) / g.cell, (p.z - g.origin.z) / g.cell};
    if (!(c.x >= 0.0f) || !(c.y >= 0.0f) || !(c.z >= 0.0f)) return false;
    if (c.x >= static_cast<float>(g.nx) || c.y >= static_cast<float>(g.ny) || c.z >= static_cast<float>(g.nz))
        return false;
    x = static_cast<std::int64_t>(c.x);
    y = static_cast<std::int64_t>(c.y);
    z = static_cast<std::int64_t>(c.z);
    return x < g.nx && y < g.ny && z < g.nz;
}

// Runs fn(batch, worker) for batches 0 .. count - 1 on up to `workers` threads, the calling
// thread being one of them; each thread takes the next batch when it is free. A failure
// stops the others from taking more and is reported once all have ended.
template <class Fn>
void run_pool(std::size_t count, unsigned workers, const char* phase, Fn&& fn) {
    if (count == 0) return;
    const std::size_t threads_wanted = std::min<std::size_t>(std::max(workers, 1u), count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> errors(threads_wanted);
    auto work = [&](std::size_t k) {
        try {
            for (;;) {
                if (failed.load(std::memory_order_relaxed)) return;
                std::size_t b = next.fetch_add(1, std::memory_order_relaxed);
                if (b >= count) return;
                fn(b, k);
            }
        } catch (...) {
            errors[k] = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(threads_wanted - 1);
        for (std::size_t k = 1; k < threads_wanted; ++k) {
            try {
                threads.emplace_back(work, k);
            } catch (const std::system_error& e) {
                failed.store(true);
                for (auto& th : threads) th.join();
                throw Fault(fmt::format("occlusion bake: a worker thread could not be started: {}", e.what()));
            }
        }
        work(0);
    }
    for (auto& e : errors) {
        if (!e) continue;
        try {
            std::rethrow_exception(e);
        } catch (const Fault&) {
            throw;
        } catch (const std::exception& x) {
            throw Fault(fmt::format("occlusion bake: a {} worker failed: {}", phase, x.what()));
        } catch (...) {
            throw Fault(fmt::format("occlusion bake: a {} worker failed", phase));
        }
    }
}

struct Triangles {
    const ModelPart* part;
    std::size_t first, count;  // in triangles
};

#if defined(__x86_64__) && defined(__GNUC__)
// Whether the grid's voxel numbers and dimensions fit the lanes' 32-bit integers and floats.
bool lanes_index(const BakeGrid& g) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && g.nx < (1 << 24) && g.ny < (1 << 24) && g.nz < (1 << 24) && g.nx * g.ny * g.nz < (std::int64_t{1} << 31);
}

// The samples base + e2 (j / n) for j = 0 .. last of one row of a triangle, eight at a time
// with the operations of one at a time; set(voxel number) for each that lies in the grid,
// in order.
template <class Set>
__attribute__((target("avx2"))) void sample_row(const BakeGrid& g, Vec3 base, Vec3 e2, std::uint32_t n,
                                                std::uint32_t last, Set&& set) {
    const __m256 bx = _mm256_set1_ps(base.x), by = _mm256_set1_ps(base.y), bz = _mm256_set1_ps(base.z);
    const __m256 ex = _mm256_set1_ps(e2.x), ey = _mm256_set1_ps(e2.y), ez = _mm256_set1_ps(e2.z);
    const __m256 ox = _mm256_set1_ps(g.origin.x), oy = _mm256_set1_ps(g.origin.y), oz = _mm256_set1_ps(g.origin.z);
    const __m256 cell = _mm256_set1_ps(g.cell), nf = _mm256_set1_ps(static_cast<float>(n));
    const __m256 Nx = _mm256_set1_ps(static_cast<float>(g.nx)), Ny = _mm256_set1_ps(static_cast<float>(g.ny)),
                 Nz = _mm256_set1_ps(static_cast<float>(g.nz));
    const __m256i nxv = _mm256_set1_epi32(static_cast<std::int32_t>(g.nx));
    const __m256i nyv = _mm256_set1_epi32(static_cast<std::int32_t>(g.ny));
    const __m256 zero = _mm256_setzero_ps();
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    alignas(32) std::int32_t voxel[8];
    for (std::uint32_t j0 = 0; j0 <= last; j0 += 8) {
        const __m256i j = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(j0)), lane);
        const __m256 fj = _mm256_div_ps(_mm256_cvtepi32_ps(j), nf);
        const __m256 cx = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(bx, _mm256_mul_ps(ex, fj)), ox), cell);
        const __m256 cy = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(by, _mm256_mul_ps(ey, fj)), oy), cell);
        const __m256 cz = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(bz, _mm256_mul_ps(ez, fj)), oz), cell);
        __m256 in = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(last - j0 + 1)), lane));
        in = _mm256_and_ps(in, _mm256_and_ps(_mm256_cmp_ps(cx, zero, _CMP_GE_OQ), _mm256_cmp_ps(cx, Nx, _CMP_LT_OQ)));
        in = _mm256_and_ps(in, _mm256_and_ps(_mm256_cmp_ps(cy, zero, _CMP_GE_OQ), _mm256_cmp_ps(cy, Ny, _CMP_LT_OQ)));
        in = _mm256_and_ps(in, _mm256_and_ps(_mm256_cmp_ps(cz, zero, _CMP_GE_OQ), _mm256_cmp_ps(cz, Nz, _CMP_LT_OQ)));
        unsigned m = static_cast<unsigned>(_mm256_movemask_ps(in));
        if (m == 0) continue;
        const __m256i v = _mm256_add_epi32(
            _mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvttps_epi32(cz), nyv), _mm256_cvttps_epi32(cy)), nxv),
            _mm256_cvttps_epi32(cx));
        _mm256_store_si256(reinterpret_cast<__m256i*>(voxel), v);
        for (; m != 0; m &= m - 1) set(static_cast<std::size_t>(static_cast<std::uint32_t>(voxel[std::countr_zero(m)])));
    }
}
#endif

// Samples one triangle at half a voxel and sets the voxels of its samples in the dense bits.
void voxelise(const ModelPart& p, std::size_t t, const BakeGrid& g, const BakeSettings& s,
              std::vector<std::uint64_t>& bits) {
    const float c = s.cell;
    const auto& vs = p.mesh.vertices;
    const auto& ix = p.mesh.indices;
    const ModelVertex& v0 = vs[ix[t]];
    Vec3 T0 = v0.pos, T1 = vs[ix[t + 1]].pos, T2 = vs[ix[t + 2]].pos;
    float L = std::max({length(T1 - T0), length(T2 - T1), length(T0 - T2)});
    float nf = std::max(std::ceil(L / (0.5f * c)), 1.0f);
    if (!(nf <= 1e6f)) throw Fault(fmt::format("part \"{}\": a triangle of edge {} m cannot be sampled", p.name, L));
    auto n = static_cast<std::uint32_t>(nf);
    const float pattern = v0.mat.y;
    const bool cut_skin = is_cut_skin_pattern(pattern);
    Vec3 e1 = T1 - T0, e2 = T2 - T0;
    std::size_t last_word = std::numeric_limits<std::size_t>::max();
    std::uint64_t pending = 0;
    auto flush = [&] {
        if (pending != 0) std::atomic_ref<std::uint64_t>(bits[last_word]).fetch_or(pending, std::memory_order_relaxed);
        pending = 0;
    };
    auto set = [&](std::size_t b) {
        // Neighbouring samples mostly fall in one word: gather them before the atomic write.
        if ((b >> 6) != last_word) {
            flush();
            last_word = b >> 6;
        }
        pending |= std::uint64_t{1} << (b & 63);
    };
#if defined(__x86_64__) && defined(__GNUC__)
    if (!cut_skin && lanes_index(g)) {
        for (std::uint32_t i = 0; i <= n; ++i) {
            float fi = static_cast<float>(i) / static_cast<float>(n);
            sample_row(g, T0 + e1 * fi, e2, n, n - i, set);
        }
        flush();
        return;
    }
#endif
    for (std::uint32_t i = 0; i <= n; ++i) {
        float fi = static_cast<float>(i) / static_cast<float>(n);
        for (std::uint32_t j = 0; j <= n - i; ++j) {
            float fj = static_cast<float>(j) / static_cast<float>(n);
            Vec3 P = T0 + e1 * fi + e2 * fj;
            if (cut_skin && s.cut(P, pattern)) continue;
            std::int64_t x, y, z;
            Vec3 cc;
            if (!voxel_of(g, P, x, y, z, cc)) continue;
            set(static_cast<std::size_t>((z * g.ny + y) * g.nx + x));
        }
    }
    flush();
}

BakeGrid make_grid(const std::vector<ModelPart>& parts, std::span<const ModelPart> shade_only, const BakeSettings& s,
                   unsigned workers) {
    BakeGrid g;
    g.cell = s.cell;
    g.reach = s.reach;
    g.rays = s.rays;
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    auto grow = [&](const ModelPart& p) {
        if (p.apart) return;
        for (const ModelVertex& v : p.mesh.vertices) {
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v.pos[a]);
                hi[a] = std::max(hi[a], v.pos[a]);
            }
        }
    };
    for (const ModelPart& p : parts) grow(p);
    for (const ModelPart& p : shade_only) grow(p);
    const float c = s.cell;
    g.origin = {lo.x - 2.0f * c, lo.y - 2.0f * c, lo.z - 2.0f * c};
    g.nx = grid_dim(lo.x, hi.x, c);
    g.ny = grid_dim(lo.y, hi.y, c);
    g.nz = grid_dim(lo.z, hi.z, c);
    const double voxels = static_cast<double>(g.nx) * static_cast<double>(g.ny) * static_cast<double>(g.nz);
    if (voxels > 17179869184.0) throw Fault(fmt::format("occlusion grid of {} voxels is too large", voxels));
    g.bx = (g.nx + 7) / 8;
    g.by = (g.ny + 7) / 8;
    g.bz = (g.nz + 7) / 8;

    // The occluders' samples go into a dense bit per voxel first, written by all workers
    // (an OR gives the same grid whatever the order), then into the bricks.
    std::vector<std::uint64_t> bits(static_cast<std::size_t>(g.nx * g.ny * g.nz / 64 + 1), 0);
    std::vector<Triangles> batches;
    auto add = [&](const ModelPart& p) {
        if (!is_occluder(p)) return;
        const std::size_t n = p.mesh.indices.size() / 3;
        for (std::size_t first = 0; first < n; first += triangle_batch)
            batches.push_back({&p, first, std::min(triangle_batch, n - first)});
    };
    for (const ModelPart& p : parts) add(p);
    for (const ModelPart& p : shade_only) add(p);
    run_pool(batches.size(), workers, "voxel", [&](std::size_t b, std::size_t) {
        const Triangles& t = batches[b];
        for (std::size_t k = t.first; k < t.first + t.count; ++k) voxelise(*t.part, 3 * k, g, s, bits);
    });

    g.brick.assign(static_cast<std::size_t>(g.bx * g.by * g.bz), -1);
    const std::int64_t plane = g.nx * g.ny;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t w = 0; w < bits.size(); ++w) {
            for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
                auto b = static_cast<std::int64_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
                std::int64_t z = b / plane, r = b % plane, y = r / g.nx, x = r % g.nx;
                std::int32_t& k = g.brick[g.block_index(x, y, z)];
                if (pass == 0) {
                    if (k < 0) k = 0;
                    continue;
                }
                g.bricks[static_cast<std::size_t>(k) * 8 + static_cast<std::size_t>(z & 7)] |= std::uint64_t{1}
                                                                                             << ((y & 7) * 8 + (x & 7));
            }
        }
        if (pass == 0) {
            std::int32_t n = 0;
            for (std::int32_t& k : g.brick)
                if (k == 0) k = n++;
            g.bricks.assign(static_cast<std::size_t>(n) * 8, 0);
        }
    }

    g.directions.reserve(s.rays);
    for (std::uint32_t k = 0; k < s.rays; ++k) {
        float t = (static_cast<float>(k) + 0.5f) / static_cast<float>(s.rays);
        float r = std::sqrt(t);
        float phi = static_cast<float>(k) * 2.399963f;
        g.directions.push_back({r * std::cos(phi), r * std::sin(phi), std::sqrt(1.0f - t)});
    }
    return g;
}

// The smoothed value of vertex i over the vertices listed in `near` (the 27 cells around its
// own, in the order dx, dy, dz from -1 to +1, each cell's vertices ascending).
float smoothed(std::span<const ModelVertex> vs, std::size_t i, std::span<const std::span<const std::uint32_t>> near,
               float h2) {
    const ModelVertex& vi = vs[i];
    float W = 0.0f, S = 0.0f;
    for (std::span<const std::uint32_t> cell : near) {
        for (std::uint32_t j : cell) {
            const ModelVertex& vj = vs[j];
            float d2 = length_sq(vj.pos - vi.pos);
            if (d2 > h2) continue;
            float c = dot(vi.nrm, vj.nrm);
            if (c < 0.8f) continue;
            float w = std::exp(-d2 / (0.35f * h2)) * (c - 0.8f) * 5.0f;
            W += w;
            S += w * vj.col.w;
        }
    }
    return W > 0.0f ? S / W : vi.col.w;
}

// The occupied cells among the 27 around key k, in the order dx, dy, dz from -1 to +1.
std::size_t near_cells(const VertexHash& hash, CellKey k, std::span<const std::uint32_t> (&out)[27]) {
    std::size_t n = 0;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                // Wrapping, as the keys at the ends of the range are neighbours of nothing real.
                CellKey nk{static_cast<std::int32_t>(static_cast<std::uint32_t>(k.x) + static_cast<std::uint32_t>(dx)),
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(k.y) + static_cast<std::uint32_t>(dy)),
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(k.z) + static_cast<std::uint32_t>(dz))};
                std::span<const std::uint32_t> s = hash.find(nk);
                if (!s.empty()) out[n++] = s;
            }
        }
    }
    return n;
}

// The vertices around a cell, their positions, normals and raw values copied close together
// for the smoothing, field by field, padded to a whole number of 8.
struct NearList {
    std::vector<float> x, y, z, nx, ny, nz, a;
    std::size_t count = 0;

    void clear() {
        count = 0;
        for (auto* v : {&x, &y, &z, &nx, &ny, &nz, &a}) v->clear();
    }
    void add(const ModelVertex& v) {
        x.push_back(v.pos.x);
        y.push_back(v.pos.y);
        z.push_back(v.pos.z);
        nx.push_back(v.nrm.x);
        ny.push_back(v.nrm.y);
        nz.push_back(v.nrm.z);
        a.push_back(v.col.w);
        ++count;
    }
    void pad() {
        for (auto* v : {&x, &y, &z, &nx, &ny, &nz, &a}) v->resize((count + 7) / 8 * 8, 0.0f);
        bound_blocks();
    }

    // Per block of eight neighbours, the box of their positions and of their normals, and
    // whether one of them is not finite (a block no bound can rule out). The block lists are
    // padded to a whole number of 8 blocks.
    std::vector<float> lo[6], hi[6];
    std::vector<std::int32_t> open;
    std::vector<std::uint32_t> live;  // room for a vertex's list of blocks
    // Room for the neighbours that count for one vertex: distance squared, normal product,
    // raw value, weight and weighted value.
    std::vector<float> kept_d2, kept_c, kept_a, kept_w, kept_wa;
    std::size_t blocks = 0;

    void bound_blocks() {
        blocks = (count + 7) / 8;
        const std::size_t padded = (blocks + 7) / 8 * 8;
        for (auto& v : lo) v.assign(padded, 0.0f);
        for (auto& v : hi) v.assign(padded, 0.0f);
        open.assign(padded, 0);
        live.resize(padded);
        for (auto* v : {&kept_d2, &kept_c, &kept_a, &kept_w, &kept_wa}) v->resize(8 * blocks + 8);
        const float* field[6] = {x.data(), y.data(), z.data(), nx.data(), ny.data(), nz.data()};
#if defined(__x86_64__) && defined(__GNUC__)
        if (bounds_in_lanes) {
            bound_blocks_avx2(field);
            return;
        }
#endif
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t j0 = 8 * b, j1 = std::min(count, j0 + 8);
            for (int f = 0; f < 6; ++f) {
                const float* v = field[f];
                float l = v[j0], h = v[j0];
                bool finite = true;
                for (std::size_t j = j0; j < j1; ++j) {
                    finite = finite && std::isfinite(v[j]);
                    l = std::min(l, v[j]);
                    h = std::max(h, v[j]);
                }
                lo[f][b] = l;
                hi[f][b] = h;
                if (!finite) open[b] = -1;
            }
        }
    }

#if defined(__x86_64__) && defined(__GNUC__)
    static inline const bool bounds_in_lanes = __builtin_cpu_supports("avx2");
    // The same boxes, a block's eight values at a time; the lanes past the end take the
    // block's first value.
    __attribute__((target("avx2"))) void bound_blocks_avx2(const float* const (&field)[6]) {
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
        const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t j0 = 8 * b;
            const __m256 real = _mm256_castsi256_ps(
                _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(count - j0)), lane));
            __m256 finite = real;
            for (int f = 0; f < 6; ++f) {
                const __m256 v = _mm256_blendv_ps(_mm256_set1_ps(field[f][j0]), _mm256_loadu_ps(field[f] + j0), real);
                finite = _mm256_and_ps(finite, _mm256_cmp_ps(_mm256_and_ps(v, abs_mask), inf, _CMP_LT_OQ));
                __m256 l = _mm256_min_ps(v, _mm256_permute2f128_ps(v, v, 1));
                __m256 h = _mm256_max_ps(v, _mm256_permute2f128_ps(v, v, 1));
                l = _mm256_min_ps(l, _mm256_shuffle_ps(l, l, _MM_SHUFFLE(1, 0, 3, 2)));
                h = _mm256_max_ps(h, _mm256_shuffle_ps(h, h, _MM_SHUFFLE(1, 0, 3, 2)));
                l = _mm256_min_ps(l, _mm256_shuffle_ps(l, l, _MM_SHUFFLE(2, 3, 0, 1)));
                h = _mm256_max_ps(h, _mm256_shuffle_ps(h, h, _MM_SHUFFLE(2, 3, 0, 1)));
                lo[f][b] = _mm256_cvtss_f32(l);
                hi[f][b] = _mm256_cvtss_f32(h);
            }
            if (_mm256_movemask_ps(finite) != _mm256_movemask_ps(real)) open[b] = -1;
        }
    }
#endif
};

// One neighbour's share of the sums, skipped as the one-by-one loop skips it.
inline void add_share(float d2, float c, float a, float h2, float& W, float& S) {
    if (d2 > h2) return;
    if (c < 0.8f) return;
    float w = std::exp(-d2 / (0.35f * h2)) * (c - 0.8f) * 5.0f;
    W += w;
    S += w * a;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The smoothing's exponentials eight at a time, as std::exp gives them: each is worked out in
// double precision far more closely than a float can tell, and a lane whose value lies so near
// the midpoint between two floats that the library's own rounding could go either way is left
// to std::exp. Used only when a check against the library passes.
struct ExpLanes {
    alignas(32) double scale[32];  // 2^(i/32)
    // For each set of lanes, the lanes packed to the front in order.
    alignas(32) std::int32_t pack[256][8];
    ExpLanes() {
        for (int i = 0; i < 32; ++i) scale[i] = std::exp2(static_cast<double>(i) / 32.0);
        for (unsigned m = 0; m < 256; ++m) {
            int n = 0;
            for (int i = 0; i < 8; ++i)
                if (m & (1u << i)) pack[m][n++] = i;
            for (; n < 8; ++n) pack[m][n] = 0;
        }
    }
};
const ExpLanes exp_lanes;

__attribute__((target("avx2"))) inline __m256d exp_quad(__m256d x) {
    // x = k ln2 / 32 + r, |r| <= ln2 / 64; ln2 / 32 split so that k times its high part is exact.
    const __m256d k = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(46.16624130844683)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_sub_pd(x, _mm256_mul_pd(k, _mm256_set1_pd(0x1.62e42ffp-6)));
    r = _mm256_sub_pd(r, _mm256_mul_pd(k, _mm256_set1_pd(-0x1.718432a1b0e26p-40)));
    // exp(r) to within a few parts in 10^15.
    __m256d p = _mm256_set1_pd(1.0 / 720.0);
    p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(1.0 / 120.0));
    p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(1.0 / 24.0));
    p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(1.0 / 6.0));
    p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(0.5));
    p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(1.0));
    p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(1.0));
    const __m128i ki = _mm256_cvtpd_epi32(k);
    const __m256d t = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), exp_lanes.scale, _mm_and_si128(ki, _mm_set1_epi32(31)),
                                               _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
    const __m256i e = _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_add_epi32(_mm_srai_epi32(ki, 5), _mm_set1_epi32(1023))), 52);
    return _mm256_mul_pd(_mm256_mul_pd(p, t), _mm256_castsi256_pd(e));
}

__attribute__((target("avx2"))) inline __m256 to_float(__m256d a, __m256d b) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(a)), _mm256_cvtpd_ps(b), 1);
}

// The exponentials of x, in [-80, 0]; the lanes where std::exp must decide are set in unsure.
__attribute__((target("avx2"))) inline __m256 exp_lanes8(__m256 x, unsigned& unsure) {
    const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(x)), hi = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
    const __m256d ylo = exp_quad(lo), yhi = exp_quad(hi);
    // Every value within 2^-29 of the result rounds to the same float, or the lane is unsure.
    const __m256d down = _mm256_set1_pd(1.0 - 0x1p-29), up = _mm256_set1_pd(1.0 + 0x1p-29);
    const __m256 y = to_float(ylo, yhi);
    const __m256 y0 = to_float(_mm256_mul_pd(ylo, down), _mm256_mul_pd(yhi, down));
    const __m256 y1 = to_float(_mm256_mul_pd(ylo, up), _mm256_mul_pd(yhi, up));
    __m256 sure = _mm256_and_ps(_mm256_cmp_ps(y0, y, _CMP_EQ_OQ), _mm256_cmp_ps(y1, y, _CMP_EQ_OQ));
    sure = _mm256_and_ps(sure, _mm256_and_ps(_mm256_cmp_ps(x, _mm256_set1_ps(-80.0f), _CMP_GE_OQ),
                                             _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LE_OQ)));
    unsure = ~static_cast<unsigned>(_mm256_movemask_ps(sure)) & 0xFFu;
    return y;
}

// Whether exp_lanes8 gives what std::exp gives over the smoothing's range, on a spread of
// values and at the ends.
__attribute__((target("avx2"))) bool vector_exp_agrees() {
    alignas(32) float x[8], y[8];
    for (std::uint32_t i = 0; i < 8192; i += 8) {
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint32_t n = i + k;
            x[k] = n < 8 ? -static_cast<float>(n) * 1e-9f : -2.9f * static_cast<float>(n * 2654435761u % 65536u) / 65536.0f;
        }
        unsigned unsure = 0;
        _mm256_store_ps(y, exp_lanes8(_mm256_load_ps(x), unsure));
        for (std::uint32_t k = 0; k < 8; ++k)
            if (!(unsure & (1u << k)) && std::bit_cast<std::uint32_t>(y[k]) != std::bit_cast<std::uint32_t>(std::exp(x[k])))
                return false;
    }
    return true;
}

// The distances and normal products of eight neighbours at a time, the same operations as
// one at a time, over only the blocks listed in `live` (ascending): the others hold no
// neighbour that counts. The neighbours that count are packed in order, their weights worked
// out eight at a time with the same single-precision operations as one by one, then added one
// by one in order.
__attribute__((target("avx2"))) void smooth_sums_avx2(NearList& near, std::span<const std::uint32_t> live, Vec3 p,
                                                       Vec3 n, float h2, bool exp_in_lanes, float& W, float& S) {
    const __m256 px = _mm256_set1_ps(p.x), py = _mm256_set1_ps(p.y), pz = _mm256_set1_ps(p.z);
    const __m256 qx = _mm256_set1_ps(n.x), qy = _mm256_set1_ps(n.y), qz = _mm256_set1_ps(n.z);
    const __m256 H2 = _mm256_set1_ps(h2), lim = _mm256_set1_ps(0.8f);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    float* __restrict kd2 = near.kept_d2.data();
    float* __restrict kc = near.kept_c.data();
    float* __restrict ka = near.kept_a.data();
    const float *X = near.x.data(), *Y = near.y.data(), *Z = near.z.data();
    const float *NX = near.nx.data(), *NY = near.ny.data(), *NZ = near.nz.data(), *A = near.a.data();
    const std::int32_t count = static_cast<std::int32_t>(near.count);
    std::size_t kept = 0;
    for (std::uint32_t block : live) {
        const std::size_t j = 8 * static_cast<std::size_t>(block);
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(X + j), px);
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(Y + j), py);
        const __m256 dz = _mm256_sub_ps(_mm256_loadu_ps(Z + j), pz);
        const __m256 d2 =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
        const __m256 c = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(qx, _mm256_loadu_ps(NX + j)),
                                                     _mm256_mul_ps(qy, _mm256_loadu_ps(NY + j))),
                                       _mm256_mul_ps(qz, _mm256_loadu_ps(NZ + j)));
        // Kept unless d2 > h2 or c < 0.8, so that a NaN is kept as it is one by one.
        __m256 keep = _mm256_and_ps(_mm256_cmp_ps(d2, H2, _CMP_NGT_UQ), _mm256_cmp_ps(c, lim, _CMP_NLT_UQ));
        const __m256i real = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - static_cast<std::int32_t>(j)), lane);
        keep = _mm256_and_ps(keep, _mm256_castsi256_ps(real));
        // Packed whether or not any counts: a branch here would be mispredicted often.
        const unsigned m = static_cast<unsigned>(_mm256_movemask_ps(keep));
        const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(exp_lanes.pack[m]));
        _mm256_storeu_ps(kd2 + kept, _mm256_permutevar8x32_ps(d2, order));
        _mm256_storeu_ps(kc + kept, _mm256_permutevar8x32_ps(c, order));
        _mm256_storeu_ps(ka + kept, _mm256_permutevar8x32_ps(_mm256_loadu_ps(A + j), order));
        kept += static_cast<std::size_t>(std::popcount(m));
    }
    const float scale = 0.35f * h2;
    float* kw = near.kept_w.data();
    float* kwa = near.kept_wa.data();
    if (exp_in_lanes) {
        const __m256 sign = _mm256_set1_ps(-0.0f), sc = _mm256_set1_ps(scale);
        for (std::size_t j = 0; j < kept; j += 8) {
            const __m256 x = _mm256_div_ps(_mm256_xor_ps(_mm256_loadu_ps(kd2 + j), sign), sc);
            unsigned unsure = 0;
            __m256 e = exp_lanes8(x, unsure);
            if (kept - j < 8) unsure &= (1u << (kept - j)) - 1u;
            if (unsure != 0) {
                alignas(32) float xs[8], es[8];
                _mm256_store_ps(xs, x);
                _mm256_store_ps(es, e);
                for (unsigned m = unsure; m != 0; m &= m - 1) {
                    const int k = std::countr_zero(m);
                    es[k] = std::exp(xs[k]);
                }
                e = _mm256_load_ps(es);
            }
            const __m256 w = _mm256_mul_ps(_mm256_mul_ps(e, _mm256_sub_ps(_mm256_loadu_ps(kc + j), lim)), _mm256_set1_ps(5.0f));
            _mm256_storeu_ps(kw + j, w);
            _mm256_storeu_ps(kwa + j, _mm256_mul_ps(w, _mm256_loadu_ps(ka + j)));
        }
    } else {
        for (std::size_t j = 0; j < kept; ++j) {
            kw[j] = std::exp(-kd2[j] / scale) * (kc[j] - 0.8f) * 5.0f;
            kwa[j] = kw[j] * ka[j];
        }
    }
    float w_sum = W, s_sum = S;
    for (std::size_t j = 0; j < kept; ++j) {
        w_sum += kw[j];
        s_sum += kwa[j];
    }
    W = w_sum;
    S = s_sum;
}

// The distance along one axis from q to the boxes of blocks b .. b + 7, and the largest
// product of q with the boxes' extent along one normal axis.
__attribute__((target("avx2"))) inline __m256 box_gap(const NearList& near, int f, __m256 q, std::size_t b) {
    const __m256 l = _mm256_sub_ps(_mm256_loadu_ps(near.lo[f].data() + b), q);
    const __m256 h = _mm256_sub_ps(q, _mm256_loadu_ps(near.hi[f].data() + b));
    return _mm256_max_ps(_mm256_max_ps(l, h), _mm256_setzero_ps());
}
__attribute__((target("avx2"))) inline __m256 box_most(const NearList& near, int f, __m256 q, std::size_t b) {
    return _mm256_max_ps(_mm256_mul_ps(q, _mm256_loadu_ps(near.lo[f].data() + b)),
                         _mm256_mul_ps(q, _mm256_loadu_ps(near.hi[f].data() + b)));
}

// The blocks of `near` that may hold a neighbour counting for a vertex at p with normal n
// (both finite), ascending, into live; returns their number. A block is left out when the
// bound of its box shows that every one of its neighbours is farther than h or turned 37
// degrees or more away. The bounds take the same single-precision operations as the sums,
// on the box's corners: rounding keeps order, so no neighbour comes nearer, or turns closer,
// than its box's bound.
__attribute__((target("avx2"))) std::size_t live_blocks(const NearList& near, Vec3 p, Vec3 n, float h2,
                                                         std::uint32_t* live) {
    const __m256 px = _mm256_set1_ps(p.x), py = _mm256_set1_ps(p.y), pz = _mm256_set1_ps(p.z);
    const __m256 qx = _mm256_set1_ps(n.x), qy = _mm256_set1_ps(n.y), qz = _mm256_set1_ps(n.z);
    const __m256 H2 = _mm256_set1_ps(h2), lim = _mm256_set1_ps(0.8f);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::size_t count = 0;
    for (std::size_t b = 0; b < near.blocks; b += 8) {
        const __m256 ex = box_gap(near, 0, px, b), ey = box_gap(near, 1, py, b), ez = box_gap(near, 2, pz, b);
        const __m256 d2 =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), _mm256_mul_ps(ez, ez));
        const __m256 c =
            _mm256_add_ps(_mm256_add_ps(box_most(near, 3, qx, b), box_most(near, 4, qy, b)), box_most(near, 5, qz, b));
        __m256 out = _mm256_or_ps(_mm256_cmp_ps(d2, H2, _CMP_GT_OQ), _mm256_cmp_ps(c, lim, _CMP_LT_OQ));
        out = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(near.open.data() + b))), out);
        const __m256i real = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(near.blocks - b)), lane);
        const __m256 keep = _mm256_andnot_ps(out, _mm256_castsi256_ps(real));
        for (unsigned m = static_cast<unsigned>(_mm256_movemask_ps(keep)); m != 0; m &= m - 1)
            live[count++] = static_cast<std::uint32_t>(b) + static_cast<std::uint32_t>(std::countr_zero(m));
    }
    return count;
}
const bool smooth_in_lanes = __builtin_cpu_supports("avx2");
const bool exp_in_lanes = smooth_in_lanes && vector_exp_agrees();
#endif

// Smooths the vertices of one cell: they share the vertices of the 27 cells around it,
// gathered once in the order in which each vertex sums them.
void smooth_cell(std::span<const ModelVertex> vs, const VertexHash& hash, std::size_t cell, float h2,
                 const std::uint32_t* first, float* out, NearList& near) {
    std::span<const std::uint32_t> cells[27];
    const std::size_t n = near_cells(hash, hash.key(cell), cells);
    near.clear();
    for (std::size_t k = 0; k < n; ++k)
        for (std::uint32_t j : cells[k]) near.add(vs[j]);
    near.pad();
    for (std::uint32_t i : hash.members(cell)) {
        // A copy lies in the same cell as its first, which comes before it.
        if (first[i] != i) {
            out[i] = out[first[i]];
            continue;
        }
        const ModelVertex& vi = vs[i];
        float W = 0.0f, S = 0.0f;
#if defined(__x86_64__) && defined(__GNUC__)
        if (smooth_in_lanes) {
            const bool finite = std::isfinite(vi.pos.x) && std::isfinite(vi.pos.y) && std::isfinite(vi.pos.z) &&
                                std::isfinite(vi.nrm.x) && std::isfinite(vi.nrm.y) && std::isfinite(vi.nrm.z);
            std::size_t n_live = near.blocks;
            if (finite) {
                n_live = live_blocks(near, vi.pos, vi.nrm, h2, near.live.data());
            } else {
                std::iota(near.live.begin(), near.live.begin() + static_cast<std::ptrdiff_t>(n_live), 0u);
            }
            smooth_sums_avx2(near, std::span(near.live.data(), n_live), vi.pos, vi.nrm, h2, exp_in_lanes, W, S);
            out[i] = W > 0.0f ? S / W : vi.col.w;
            continue;
        }
#endif
        for (std::size_t j = 0; j < near.count; ++j) {
            float dx = near.x[j] - vi.pos.x, dy = near.y[j] - vi.pos.y, dz = near.z[j] - vi.pos.z;
            float c = vi.nrm.x * near.nx[j] + vi.nrm.y * near.ny[j] + vi.nrm.z * near.nz[j];
            add_share(dx * dx + dy * dy + dz * dz, c, near.a[j], h2, W, S);
        }
        out[i] = W > 0.0f ? S / W : vi.col.w;
    }
}

// For each vertex, the first vertex with the same position and normal, bit for bit.
std::vector<std::uint32_t> first_copies(std::span<const ModelVertex> vs) {
    auto bits = [&](std::uint32_t i) {
        std::array<std::uint32_t, 6> b;
        std::memcpy(b.data(), &vs[i].pos, 12);
        std::memcpy(b.data() + 3, &vs[i].nrm, 12);
        return b;
    };
    std::size_t cap = 16;
    while (cap < 2 * vs.size()) cap <<= 1;
    std::vector<std::uint32_t> slots(cap, 0);  // vertex + 1, or 0 when free
    std::vector<std::uint32_t> first(vs.size());
    for (std::uint32_t i = 0; i < vs.size(); ++i) {
        const auto b = bits(i);
        std::uint64_t h = 0x84222325CBF29CE4ull;
        for (std::uint32_t w : b) h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
        std::size_t s = static_cast<std::size_t>(h) & (cap - 1);
        while (slots[s] != 0 && bits(slots[s] - 1) != b) s = (s + 1) & (cap - 1);
        if (slots[s] == 0) slots[s] = i + 1;
        first[i] = slots[s] - 1;
    }
    return first;
}

std::size_t mix_hash(CellKey k) {
    std::uint64_t h = CellKeyHash{}(k);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
}

}  // namespace

unsigned processor_workers() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 4 : n;
}

CellKey cell_key(Vec3 p, float h) {
    return {num::sat_cast<std::int32_t>(std::floor(p.x / h)), num::sat_cast<std::int32_t>(std::floor(p.y / h)),
            num::sat_cast<std::int32_t>(std::floor(p.z / h))};
}

VertexHash::VertexHash(std::span<const ModelVertex> vs, float h) {
    if (vs.size() >= std::numeric_limits<std::uint32_t>::max() / 4)
        throw Fault(fmt::format("occlusion bake: a part of {} vertices is too large", vs.size()));
    std::size_t cap = 16;
    while (cap < 2 * vs.size()) cap <<= 1;
    slots_.assign(cap, 0);
    std::vector<std::uint32_t> cell_of(vs.size());
    std::vector<std::uint32_t> counts;
    for (std::size_t i = 0; i < vs.size(); ++i) {
        CellKey k = cell_key(vs[i].pos, h);
        std::size_t s = slot_of(k);
        if (slots_[s] == 0) {
            keys_.push_back(k);
            counts.push_back(0);
            slots_[s] = static_cast<std::uint32_t>(keys_.size());
        }
        std::uint32_t c = slots_[s] - 1;
        cell_of[i] = c;
        ++counts[c];
    }
    start_.assign(keys_.size() + 1, 0);
    for (std::size_t c = 0; c < keys_.size(); ++c) start_[c + 1] = start_[c] + counts[c];
    order_.resize(vs.size());
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < vs.size(); ++i) order_[fill[cell_of[i]]++] = static_cast<std::uint32_t>(i);
}

std::size_t VertexHash::slot_of(CellKey k) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = mix_hash(k) & mask;
    while (slots_[s] != 0 && !(keys_[slots_[s] - 1] == k)) s = (s + 1) & mask;
    return s;
}

std::span<const std::uint32_t> VertexHash::find(CellKey k) const {
    if (slots_.empty()) return {};
    std::size_t s = slot_of(k);
    if (slots_[s] == 0) return {};
    return members(slots_[s] - 1);
}

// Queues the rays of one vertex as the `owner`-th of a run; false when its normal is zero,
// which leaves it wholly open without a ray.
static bool queue_rays(const ModelVertex& v, const BakeGrid& g, std::uint32_t owner, RayBatch& rays) {
    Vec3 n = v.nrm / length(v.nrm);
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = {};
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return false;
    if (!(g.reach > 1.2f * g.cell)) return true;
    Vec3 p = v.pos;
    float gs = std::sin((p.x * 71.3f + p.y * 113.9f + p.z * 37.1f) * 127.1f + 311.7f) * 43758.55f;
    float theta = two_pi * std::fabs(gs - std::trunc(gs));
    Quat qn;
    if (n.z > 0.9999998f) {
        qn = Quat{};
    } else if (n.z < -0.9999998f) {
        qn = Quat{0, 1, 0, 0};
    } else {
        float x = -n.y, y = n.x, w = 1.0f + n.z;
        float inv = 1.0f / std::sqrt(x * x + y * y + w * w);
        qn = Quat{x * inv, y * inv, 0.0f, w * inv};
    }
    Quat q = quat_mul(qn, Quat{0, 0, std::sin(theta * 0.5f), std::cos(theta * 0.5f)});
    Vec3 s0 = p + n * (1.1f * g.cell);
    rays.add_turned(s0, q, g.directions, owner);
    return true;
}

// The open fractions of a run of vertices, the rays of all of them marched together.
template <class VertexAt>
static void open_fractions(std::size_t count, VertexAt&& vertex, const BakeGrid& g, RayBatch& rays,
                           std::vector<std::uint32_t>& blocked) {
    rays.clear();
    blocked.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (!queue_rays(vertex(i), g, static_cast<std::uint32_t>(i), rays)) blocked[i] = ~0u;
    rays.march(g, blocked.data());
    for (std::size_t i = 0; i < count; ++i)
        vertex(i).col.w = blocked[i] == ~0u ? 1.0f : 1.0f - static_cast<float>(blocked[i]) / static_cast<float>(g.rays);
}

void bake_rays_worker(std::span<ModelVertex> chunk, const BakeGrid& g) {
    RayBatch rays;
    std::vector<std::uint32_t> blocked;
    for (std::size_t first = 0; first < chunk.size(); first += ray_batch) {
        std::span<ModelVertex> run = chunk.subspan(first, std::min(ray_batch, chunk.size() - first));
        open_fractions(run.size(), [&](std::size_t i) -> ModelVertex& { return run[i]; }, g, rays, blocked);
    }
}

std::vector<float> bake_neighbours_worker(std::span<const ModelVertex> vs, const VertexHash& hash, std::size_t first,
                                          std::size_t count, float h) {
    std::vector<float> out;
    out.reserve(count);
    std::span<const std::uint32_t> near[27];
    for (std::size_t i = first; i < first + count; ++i) {
        std::size_t n = near_cells(hash, cell_key(vs[i].pos, h), near);
        out.push_back(smoothed(vs, i, std::span(near, n), h * h));
    }
    return out;
}

void bake_occlusion(std::vector<ModelPart>& parts, const BakeSettings& settings) {
    bake_occlusion(parts, {}, settings, processor_workers());
}

void bake_occlusion(std::vector<ModelPart>& parts, std::span<const ModelPart> shade_only, const BakeSettings& settings) {
    bake_occlusion(parts, shade_only, settings, processor_workers());
}

void bake_occlusion(std::vector<ModelPart>& parts, const BakeSettings& settings, unsigned workers) {
    bake_occlusion(parts, {}, settings, workers);
}

// The bake itself, of parts whose indices have been checked.
static void bake_checked(std::vector<ModelPart>& parts, std::span<const ModelPart> shade_only,
                         const BakeSettings& settings, unsigned workers) {
    const BakeGrid grid = make_grid(parts, shade_only, settings, workers);
    const float h = 1.6f * settings.cell;

    // The parts that take rays and smoothing; the structure parts get their fixed value.
    std::vector<std::size_t> baked;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        ModelPart& p = parts[k];
        if (p.apart) continue;
        if (is_structure(p)) {
            for (ModelVertex& v : p.mesh.vertices) v.col.w = 0.6f;
            continue;
        }
        if (!p.mesh.vertices.empty()) baked.push_back(k);
    }

    // Ray phase: all parts' vertices in batches, since a vertex's rays read only the grid.
    // Vertices with the same position and normal get the same rays and sums: each is worked
    // out once, for the first of them.
    std::vector<std::vector<std::uint32_t>> first(baked.size()), unique(baked.size());
    run_pool(baked.size(), workers, "ray", [&](std::size_t b, std::size_t) {
        const auto& vs = parts[baked[b]].mesh.vertices;
        first[b] = first_copies(vs);
        for (std::uint32_t i = 0; i < vs.size(); ++i)
            if (first[b][i] == i) unique[b].push_back(i);
    });
    struct Batch {
        std::size_t part, first, count;
    };
    std::vector<Batch> batches;
    for (std::size_t b = 0; b < baked.size(); ++b) {
        const std::size_t count = unique[b].size();
        for (std::size_t f = 0; f < count; f += ray_batch) batches.push_back({b, f, std::min(ray_batch, count - f)});
    }
    std::vector<RayBatch> rays(workers);
    std::vector<std::vector<std::uint32_t>> blocked(workers);
    run_pool(batches.size(), workers, "ray", [&](std::size_t b, std::size_t k) {
        const Batch& t = batches[b];
        auto& vs = parts[baked[t.part]].mesh.vertices;
        const std::uint32_t* which = unique[t.part].data() + t.first;
        open_fractions(t.count, [&](std::size_t i) -> ModelVertex& { return vs[which[i]]; }, grid, rays[k], blocked[k]);
    });
    for (std::size_t b = 0; b < baked.size(); ++b) {
        auto& vs = parts[baked[b]].mesh.vertices;
        for (std::size_t i = 0; i < vs.size(); ++i) vs[i].col.w = vs[first[b][i]].col.w;
    }

    // Smoothing phase: each part over its own vertices and raw values, a batch being a run of
    // its cells, whose neighbour lookups the vertices of a cell share.
    std::vector<VertexHash> hashes(baked.size());
    std::vector<std::vector<float>> values(baked.size());
    run_pool(baked.size(), workers, "smoothing", [&](std::size_t b, std::size_t) {
        const auto& vs = parts[baked[b]].mesh.vertices;
        hashes[b] = VertexHash(vs, h);
        values[b].resize(vs.size());
    });
    batches.clear();
    for (std::size_t b = 0; b < baked.size(); ++b) {
        const VertexHash& hash = hashes[b];
        std::size_t first = 0, vertices = 0;
        for (std::size_t c = 0; c < hash.cells(); ++c) {
            vertices += hash.members(c).size();
            if (vertices >= smoothing_batch || c + 1 == hash.cells()) {
                batches.push_back({b, first, c + 1 - first});
                first = c + 1;
                vertices = 0;
            }
        }
    }
    const float h2 = h * h;
    std::vector<NearList> scratch(workers);
    run_pool(batches.size(), workers, "smoothing", [&](std::size_t b, std::size_t k) {
        const Batch& t = batches[b];
        const VertexHash& hash = hashes[t.part];
        std::span<const ModelVertex> vs(parts[baked[t.part]].mesh.vertices);
        float* out = values[t.part].data();
        for (std::size_t c = t.first; c < t.first + t.count; ++c)
            smooth_cell(vs, hash, c, h2, first[t.part].data(), out, scratch[k]);
    });
    for (std::size_t b = 0; b < baked.size(); ++b) {
        auto& vs = parts[baked[b]].mesh.vertices;
        for (std::size_t i = 0; i < vs.size(); ++i) vs[i].col.w = values[b][i];
    }
}

void bake_occlusion(std::vector<ModelPart>& parts, std::span<const ModelPart> shade_only, const BakeSettings& settings,
                    unsigned workers) {
    if (workers == 0) workers = 1;
    for (const ModelPart& p : parts)
        if (!p.apart) check_indices(p);
    for (const ModelPart& p : shade_only)
        if (!p.apart) check_indices(p);
    bake_or_reuse(parts, shade_only, settings, [&] { bake_checked(parts, shade_only, settings, workers); });
}

}  // namespace vz::airframe
