// The ground of airfields: levelled under every runway, taxiway, apron and helipad of the
// 3 x 3 block around a zoom-14 tile, and each runway on its own smooth lengthwise profile,
// so that the surfaces and the buildings around them sit on flat, consistent ground.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include "mvt/mvt.h"
#include "scenery/sources.h"

namespace vz::sources {

namespace {

constexpr std::uint32_t z14_tiles = 16384;

bool has_airfield_features(const TileFeatures& f) {
    if (!f.aeroway_lines.empty()) return true;
    return std::any_of(f.aeroway_areas.begin(), f.aeroway_areas.end(), [](auto& a) { return a.kind != 5; });
}

float smoothstep01(float t) { return t * t * (3 - 2 * t); }

int rounded_clamp(double v, int lo, int hi) { return std::clamp(static_cast<int>(std::round(v)), lo, hi); }

struct Runway {
    float sx, sy, dx, dy, len, width;
};

}  // namespace

bool airfield_check(Sources& s, TileId t) {
    if (t.z != tiles::building_zoom) return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            auto key = neighbour(t, dx, dy);
            if (!key) continue;
            auto f = tile_features(s, *key);
            if (f && has_airfield_features(**f)) return true;
        }
    return false;
}

std::vector<float> box_blur(std::size_t n, std::vector<float> v, int r, int passes) {
    if (n == 0 || r <= 0) return v;
    std::vector<float> tmp(n * n);
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    const std::size_t last = n - 1;
    auto run = [&](const float* in, float* out, std::size_t stride) {
        float sum = static_cast<float>(r) * in[0];
        for (std::size_t k = 0; k <= static_cast<std::size_t>(r); ++k) sum += in[std::min(k, last) * stride];
        for (std::size_t k = 0; k < n; ++k) {
            out[k * stride] = sum * inv;
            sum += in[std::min(k + r + 1, last) * stride];
            sum -= in[(k >= static_cast<std::size_t>(r) ? k - r : 0) * stride];
        }
    };
    // The columns' running sums advance a row at a time, all columns together: the same sums in
    // the same order as one column after the other, without striding down the grid.
    std::vector<float> sums(n);
    auto columns = [&](const float* in, float* out) {
        for (std::size_t c = 0; c < n; ++c) sums[c] = static_cast<float>(r) * in[c];
        for (std::size_t k = 0; k <= static_cast<std::size_t>(r); ++k) {
            const float* row = in + std::min(k, last) * n;
            for (std::size_t c = 0; c < n; ++c) sums[c] += row[c];
        }
        for (std::size_t k = 0; k < n; ++k) {
            const float* add = in + std::min(k + r + 1, last) * n;
            const float* sub = in + (k >= static_cast<std::size_t>(r) ? k - r : 0) * n;
            float* o = out + k * n;
            for (std::size_t c = 0; c < n; ++c) {
                o[c] = sums[c] * inv;
                sums[c] += add[c];
                sums[c] -= sub[c];
            }
        }
    };
    for (int p = 0; p < passes; ++p) {
        for (std::size_t row = 0; row < n; ++row) run(&v[row * n], &tmp[row * n], 1);
        columns(tmp.data(), v.data());
    }
    return v;
}

std::vector<RunwayRecord> merge_runways(std::vector<RunwayRecord> recs) {
    auto length = [](const RunwayRecord& r) { return std::hypot(r.x1 - r.x0, r.y1 - r.y0); };
    std::stable_sort(recs.begin(), recs.end(), [&](auto& a, auto& b) { return length(a) > length(b); });
    std::vector<RunwayRecord> kept;
    for (const auto& r : recs) {
        const float lr = length(r);
        bool joined = false;
        if (lr > 0) {
            const float rx = (r.x1 - r.x0) / lr, ry = (r.y1 - r.y0) / lr;
            for (auto& k : kept) {
                const float lk = length(k);
                if (!(lk > 0)) continue;
                const float kx = (k.x1 - k.x0) / lk, ky = (k.y1 - k.y0) / lk;
                if (std::abs(rx * kx + ry * ky) <= 0.997f) continue;
                auto side = [&](float px, float py) { return std::abs((px - k.x0) * ky - (py - k.y0) * kx); };
                if (side(r.x0, r.y0) >= 2.5f || side(r.x1, r.y1) >= 2.5f) continue;
                const float p0 = (r.x0 - k.x0) * kx + (r.y0 - k.y0) * ky, p1 = (r.x1 - k.x0) * kx + (r.y1 - k.y0) * ky;
                const float lo = std::min(p0, p1), hi = std::max(p0, p1);
                if (!(lo < lk + 8 && hi > -8)) continue;
                const float a = std::min(lo, 0.0f), b = std::max(hi, lk), sx = k.x0, sy = k.y0;
                k.x0 = sx + a * kx;
                k.y0 = sy + a * ky;
                k.x1 = sx + b * kx;
                k.y1 = sy + b * ky;
                joined = true;
                break;
            }
        }
        if (!joined) kept.push_back(r);
    }
    return kept;
}

ElevationGrid level_airfields(Sources& s, TileId t, const ElevationGrid& centre) {
    const std::size_t W = centre.size, N = 3 * W;
    float sum = 0;
    for (std::size_t j = 0; j < W; ++j)
        for (std::size_t i = 0; i < W; ++i) sum += centre.row(static_cast<std::uint32_t>(j))[i];
    const float mean = W == 0 ? 0.0f : sum / static_cast<float>(W * W);
    // The block's grids and features are had first (a download may be among them); the grids
    // of floats are made one levelling at a time: each is 3 x 3 tiles, and the levellings of two
    // workers at once were the largest share of the heap the scenery jobs held at the program's
    // peak, as the town near an airfield arrives.
    struct Cell {
        std::shared_ptr<const ElevationGrid> held;
        const ElevationGrid* grid = nullptr;
        std::shared_ptr<const TileFeatures> features;
    };
    std::array<Cell, 9> cells;
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 3; ++bx) {
            auto key = neighbour(t, bx - 1, by - 1);
            if (!key) continue;
            Cell& c = cells[by * 3 + bx];
            if (bx != 1 || by != 1) {
                auto got = fetch_elevation(s, *key);
                if (!got || (*got)->size != W || !(*got)->whole()) continue;
                c.held = std::move(*got);
                c.grid = c.held.get();
            } else {
                c.grid = &centre;
            }
            auto features = tile_features(s, *key);
            if (features && has_airfield_features(**features)) c.features = std::move(*features);
        }
    static std::mutex one_at_a_time;
    std::lock_guard levelling(one_at_a_time);
    std::vector<float> A(N * N, mean), M(N * N, 0.0f);

    const double tt = (t.y + 0.5) / z14_tiles;
    double tile_m = 48.86502549325177;
    if (tt > 1e-9 && tt < 0.999999999)
        tile_m = std::max(std::cos(std::atan(std::sinh((1 - 2 * tt) * std::numbers::pi))), 0.02) *
                 40030228.88407185 / z14_tiles;
    const float mps = static_cast<float>(tile_m / static_cast<double>(W));

    std::vector<RunwayRecord> records;
    std::vector<std::uint8_t> mask(W * W);
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 3; ++bx) {
            const Cell& cell = cells[by * 3 + bx];
            if (cell.grid == nullptr) continue;
            for (std::size_t j = 0; j < W; ++j)
                std::copy_n(cell.grid->row(static_cast<std::uint32_t>(j)), W, &A[(by * W + j) * N + bx * W]);
            if (!cell.features) continue;
            const TileFeatures& f = *cell.features;
            std::fill(mask.begin(), mask.end(), 0);
            const float sc = static_cast<float>(W) / f.extent;
            for (const auto& area : f.aeroway_areas) {
                if (area.kind == 5) continue;
                auto rings = area.rings;
                for (auto& r : rings)
                    for (auto& p : r) { p.x *= sc; p.y *= sc; }
                mvt::rasterize_polygons(mask, W, W, rings, 1);
            }
            for (const auto& line : f.aeroway_lines) {
                if (line.points.size() < 2) continue;
                const float rad = (line.width * 0.5f + 4.0f) / mps;
                for (std::size_t k = 0; k + 1 < line.points.size(); ++k) {
                    const float ax = line.points[k].x * sc, ay = line.points[k].y * sc;
                    const float ex = line.points[k + 1].x * sc, ey = line.points[k + 1].y * sc;
                    const float dx = ex - ax, dy = ey - ay, d2 = std::max(dx * dx + dy * dy, 1e-6f);
                    auto lo = [](float v) { return v > 0 ? static_cast<std::size_t>(std::floor(v)) : std::size_t{0}; };
                    auto hi = [W](float v) {
                        return v < static_cast<float>(W) ? (v > 0 ? static_cast<std::size_t>(std::ceil(v)) : std::size_t{0}) : W;
                    };
                    const std::size_t i0 = lo(std::min(ax, ex) - rad), i1 = hi(std::max(ax, ex) + rad);
                    const std::size_t j0 = lo(std::min(ay, ey) - rad), j1 = hi(std::max(ay, ey) + rad);
                    for (std::size_t j = j0; j < j1; ++j)
                        for (std::size_t i = i0; i < i1; ++i) {
                            const float px = i + 0.5f - ax, py = j + 0.5f - ay;
                            const float u = std::clamp((px * dx + py * dy) / d2, 0.0f, 1.0f);
                            const float qx = px - u * dx, qy = py - u * dy;
                            if (qx * qx + qy * qy < rad * rad) mask[j * W + i] = 1;
                        }
                }
                if (line.runway) {
                    const float ox = static_cast<float>(bx * W), oy = static_cast<float>(by * W);
                    records.push_back({line.points.front().x * sc + ox, line.points.front().y * sc + oy,
                                       line.points.back().x * sc + ox, line.points.back().y * sc + oy, line.width});
                }
            }
            for (std::size_t j = 0; j < W; ++j)
                for (std::size_t i = 0; i < W; ++i) M[(by * W + j) * N + bx * W + i] = mask[j * W + i] ? 1.0f : 0.0f;
        }

    // Wide flattening towards the mask-weighted mean height of the nearby airfield surface.
    const int r1 = rounded_clamp((42.0 / mps) / 1.1, 2, 12), r2 = rounded_clamp(15.0 / mps, 1, 4);
    std::vector<float> AM(N * N);
    for (std::size_t i = 0; i < N * N; ++i) AM[i] = A[i] * M[i];
    // Each grid is 3 x 3 tiles of floats: those no longer read are let go at once (two scenery
    // workers level at a time, as the scenery arrives).
    auto bAM = box_blur(N, std::move(AM), r1, 3), bM2 = box_blur(N, M, r2, 2), bM = box_blur(N, std::move(M), r1, 3);
    std::vector<float> B = std::move(A);
    for (std::size_t i = 0; i < N * N; ++i) {
        if (!(bM[i] > 0.001f)) continue;
        const float level = bAM[i] / bM[i], w = std::min(2.2f * bM2[i], 1.0f);
        B[i] += (level - B[i]) * smoothstep01(w);
    }
    std::vector<float>().swap(bAM);
    std::vector<float>().swap(bM);
    std::vector<float>().swap(bM2);

    // Runway profiles: the best-fit line plus the slow undulations only.
    const float hiN = static_cast<float>(N) - 1.001f;
    auto bilinear = [&](float x, float y) {
        x = std::clamp(x, 0.0f, hiN);
        y = std::clamp(y, 0.0f, hiN);
        const std::size_t i = static_cast<std::size_t>(x), j = static_cast<std::size_t>(y);
        const float fx = x - i, fy = y - j;
        return (B[j * N + i] * (1 - fx) + B[j * N + i + 1] * fx) * (1 - fy) +
               (B[(j + 1) * N + i] * (1 - fx) + B[(j + 1) * N + i + 1] * fx) * fy;
    };
    const float sigma = 250.0f / mps;
    const int span = static_cast<int>(3.0f * sigma);
    std::vector<float> gauss(static_cast<std::size_t>(2 * span + 1));
    for (int j = -span; j <= span; ++j) gauss[j + span] = std::exp(-0.5f * (j / sigma) * (j / sigma));
    for (const auto& rw : merge_runways(std::move(records))) {
        const float L = std::hypot(rw.x1 - rw.x0, rw.y1 - rw.y0);
        if (!(L * mps >= 150.0f)) continue;
        const float Dx = (rw.x1 - rw.x0) / L, Dy = (rw.y1 - rw.y0) / L;
        const int n = static_cast<int>(std::ceil(L));
        std::vector<float> prof(n + 1), fin(n + 1), res(n + 1);
        for (int k = 0; k <= n; ++k) {
            const float a = std::min(static_cast<float>(k), L);
            prof[k] = bilinear(rw.x0 + a * Dx - 0.5f, rw.y0 + a * Dy - 0.5f);
        }
        float m = 0;
        for (float v : prof) m += v;
        m /= static_cast<float>(n + 1);
        const float c = n / 2.0f;
        float num = 0, den = 0;
        for (int k = 0; k <= n; ++k) {
            num += (prof[k] - m) * (k - c);
            den += (k - c) * (k - c);
        }
        const float slope = num / std::max(den, 1.0f);
        for (int k = 0; k <= n; ++k) res[k] = prof[k] - ((k - c) * slope + m);
        for (int k = 0; k <= n; ++k) {
            float ws = 0, acc = 0;
            for (int j = std::max(-span, -k); j <= std::min(span, n - k); ++j) {
                ws += gauss[j + span];
                acc += gauss[j + span] * res[k + j];
            }
            fin[k] = (k - c) * slope + m + (ws > 0 ? acc / ws : 0.0f);
        }
        const float half = (rw.width * 0.5f + 8.0f) / mps, blend = 40.0f / mps, outer = half + blend;
        auto lo = [](float v) { return v > 0 ? static_cast<std::size_t>(std::floor(v)) : std::size_t{0}; };
        auto hi = [N](float v) {
            return v < static_cast<float>(N) ? (v > 0 ? static_cast<std::size_t>(std::ceil(v)) : std::size_t{0}) : N;
        };
        const std::size_t i0 = lo(std::min(rw.x0, rw.x1) - outer - 1), i1 = hi(std::max(rw.x0, rw.x1) + outer + 1);
        const std::size_t j0 = lo(std::min(rw.y0, rw.y1) - outer - 1), j1 = hi(std::max(rw.y0, rw.y1) + outer + 1);
        for (std::size_t j = j0; j < j1; ++j)
            for (std::size_t i = i0; i < i1; ++i) {
                const float qx = i + 0.5f - rw.x0, qy = j + 0.5f - rw.y0;
                const float sa = std::clamp(qx * Dx + qy * Dy, 0.0f, L);
                const float dist = std::hypot(sa * Dx - qx, sa * Dy - qy);
                if (!(dist < outer)) continue;
                const int k0 = static_cast<int>(sa), k1 = std::min(k0 + 1, n);
                const float f = sa - k0, target = fin[k0] * (1 - f) + fin[k1] * f;
                const float w = 1 - std::clamp((dist - half) / blend, 0.0f, 1.0f);
                B[j * N + i] += (target - B[j * N + i]) * smoothstep01(w);
            }
    }

    ElevationGrid out;
    out.size = static_cast<std::uint32_t>(W);
    out.border = 1;
    out.levelled = true;
    out.samples.resize((W + 2) * (W + 2));
    for (std::size_t r = 0; r < W + 2; ++r)
        std::copy_n(&B[(W - 1 + r) * N + W - 1], W + 2, &out.samples[r * (W + 2)]);
    return out;
}

}  // namespace vz::sources
