#include "airframe/skin.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "core/num.h"

namespace vz::skin {
namespace {

void check_piece(const PieceBoxes& b, const Accumulators* s, std::uint32_t piece) {
    bool ok = piece < b.centres.size() && piece < b.half_extents.size() && piece < b.orientations.size();
    if (ok && s) ok = piece < s->area.size() && piece < s->height_sum.size() && piece < s->colour_sum.size();
    if (!ok) throw std::out_of_range(fmt::format("skin cells: piece {} beyond the piece lists", piece));
}

// Floats in total order (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN).
bool total_less(float a, float b) {
    auto key = [](float f) {
        auto i = std::bit_cast<std::int32_t>(f);
        return i < 0 ? static_cast<std::int32_t>(i ^ 0x7FFFFFFF) : i;
    };
    return key(a) < key(b);
}

float linear(std::uint8_t b) { return std::pow(static_cast<float>(b) / 255.0f, 2.2f); }

}  // namespace

CellKey cell_key(const RegionFrame& f, const std::array<double, 3>& p) {
    double d[3] = {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
    std::int32_t k[3];
    for (int r = 0; r < 3; ++r) {
        double l = f.rotation[r][0] * d[0] + f.rotation[r][1] * d[1] + f.rotation[r][2] * d[2];
        k[r] = num::sat_cast<std::int32_t>(std::floor(l / cell_size));
    }
    return {k[0], k[1], k[2]};
}

BoxDistance box_distance(const PieceBoxes& b, const std::array<double, 3>& p, std::uint32_t piece) {
    check_piece(b, nullptr, piece);
    const auto& c = b.centres[piece];
    float d[3] = {static_cast<float>(p[0] - c[0]), static_cast<float>(p[1] - c[1]), static_cast<float>(p[2] - c[2])};
    const auto& m = b.orientations[piece];
    const auto& h = b.half_extents[piece];
    BoxDistance out{piece, 0.0f, {}};
    float sq = 0.0f;
    for (int a = 0; a < 3; ++a) {
        // Axis a is column a of the row-by-row matrix.
        float l = m[0][a] * d[0] + m[1][a] * d[1] + m[2][a] * d[2];
        out.local[a] = l;
        float e = std::max(std::fabs(l) - h[a], 0.0f);
        sq += e * e;
    }
    out.distance = std::sqrt(sq);
    return out;
}

bool cell_lookup(SkinContext& ctx, SourceTriangle& tri) {
    const auto& q = tri.corners;
    std::array<double, 3> m{(q[0][0] + q[1][0] + q[2][0]) / 3.0, (q[0][1] + q[1][1] + q[2][1]) / 3.0,
                            (q[0][2] + q[1][2] + q[2][2]) / 3.0};
    auto it = ctx.cells.find(cell_key(ctx.frame, m));
    if (it == ctx.cells.end() || it->second.empty()) return false;
    bool have = false;
    BoxDistance best{};
    for (std::uint32_t cand : it->second) {
        BoxDistance d = box_distance(ctx.boxes, m, cand);
        if (!have || total_less(d.distance, best.distance)) {
            best = d;
            have = true;
        }
    }
    if (!(best.distance <= 3.0f)) return false;
    check_piece(ctx.boxes, &ctx.sums, best.piece);
    if (tri.material >= ctx.materials.size())
        throw std::out_of_range(fmt::format("skin cells: material {} beyond the {} materials", tri.material,
                                            ctx.materials.size()));
    tri.piece = best.piece;
    std::array<double, 3> e1{q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
    std::array<double, 3> e2{q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
    double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2], cz = e1[0] * e2[1] - e1[1] * e2[0];
    auto A = static_cast<float>(0.5 * std::sqrt(cx * cx + cy * cy + cz * cz));
    Accumulators& s = ctx.sums;
    s.height_sum[best.piece] += best.local[1] * A;
    s.area[best.piece] += A;

    const Image& img = ctx.materials[tri.material];
    float tu = (tri.uvs[0][0] + tri.uvs[1][0] + tri.uvs[2][0]) / 3.0f;
    float tv = (tri.uvs[0][1] + tri.uvs[1][1] + tri.uvs[2][1]) / 3.0f;
    float u = std::fmod(tu, 1.0f), v = std::fmod(tv, 1.0f);
    if (u < 0) u += 1.0f;
    if (v < 0) v += 1.0f;
    std::uint32_t W = img.width, H = img.height;
    std::uint32_t px = std::min(W == 0 ? 0u : W - 1, num::sat_cast<std::uint32_t>(u * static_cast<float>(W)));
    std::uint32_t py = std::min(H == 0 ? 0u : H - 1, num::sat_cast<std::uint32_t>(v * static_cast<float>(H)));
    std::uint32_t o = 4u * (py * W + px);  // 32-bit arithmetic, wrapping
    auto byte = [&](std::uint32_t at) -> std::uint8_t { return at < img.rgba.size() ? img.rgba[at] : 128; };
    std::array<float, 3> colour{linear(byte(o)), linear(byte(o + 1)), linear(byte(o + 2))};
    for (int c = 0; c < 3; ++c) {
        s.colour_sum[best.piece][c] += colour[c] * A;
        s.region_colour[c] += colour[c] * A;
    }
    s.region_area += A;
    return true;
}

}  // namespace vz::skin
