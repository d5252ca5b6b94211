// The window posts: where each runs between two window outlines, how wide and how deep its
// cover stands (sampled every 12 mm on the skin), the moulded trim over it, and points in
// front of the trim for what is mounted on a post.
#include <cmath>

#include "aircraft/b747/deck/deck.h"
#include "airframe/mesh_ops.h"

namespace vz::aircraft::b747::deck {

namespace {

Vec3 skin_point(Vec3 x) { return section_point(x.z, std::atan2(x.x, x.y - 0.3f), false); }

float smoothstep01(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

bool inside_lining(Vec3 p) {
    const Section c = section(p.z + 31.6f);
    const bool up = p.y > c.waist;
    const float e = up ? c.upper_n : c.lower_n;
    const float d = up ? c.top - 0.1f - c.waist : c.waist - (c.bottom + 0.1f);
    return std::pow(std::fabs(p.x / (c.half_width - 0.1f)), e) + std::pow(std::fabs((p.y - c.waist) / d), e) < 1.0f;
}

}  // namespace

WindowPost post_sampler(const std::vector<Vec3>& a, const std::vector<Vec3>& b, float gap_limit, float width_margin,
                        float min_half_width, float end_extension) {
    // 1. Each point of A with its nearest point of B.
    std::vector<Vec3> mid;
    std::vector<float> gap;
    for (const Vec3& p : a) {
        std::size_t best = 0;
        float bd = airframe::length(p - b.at(0));
        for (std::size_t j = 1; j < b.size(); ++j) {
            const float d = airframe::length(p - b[j]);
            if (d < bd) bd = d, best = j;
        }
        mid.push_back(skin_point((p + b[best]) * 0.5f));
        gap.push_back(bd);
    }
    // 2. The longest stretch where the outlines run close, visited from the first wide pair.
    const std::size_t count = a.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (gap[i] >= gap_limit) {
            start = i;
            break;
        }
    std::vector<std::size_t> best, run;
    for (std::size_t k = 1; k <= count; ++k) {
        const std::size_t i = (start + k) % count;
        if (gap[i] < gap_limit) {
            run.push_back(i);
        } else {
            if (run.size() > best.size()) best = run;
            run.clear();
        }
    }
    if (run.size() > best.size()) best = run;
    std::vector<Vec3> P;
    std::vector<float> G;
    for (std::size_t i : best) P.push_back(mid[i]), G.push_back(gap[i]);
    // 3. Smoothing, ends kept.
    for (int pass = 0; pass < 12 && P.size() >= 3; ++pass) {
        const std::vector<Vec3> c = P;
        for (std::size_t j = 1; j + 1 < c.size(); ++j) P[j] = c[j + 1] * 0.25f + (c[j] * 0.5f + c[j - 1] * 0.25f);
    }
    smooth_121(G, 12);
    // 4. Resampled every 12 mm.
    std::vector<float> L{0.0f};
    for (std::size_t j = 1; j < P.size(); ++j) L.push_back(L.back() + airframe::length(P[j] - P[j - 1]));
    const float total = L.back();
    const int m = std::max(static_cast<int>(std::ceil(total / 0.012f)), 2);
    WindowPost post;
    std::size_t seg = 0;
    for (int k = 0; k <= m; ++k) {
        const float tau = static_cast<float>(k) * total / static_cast<float>(m);
        while (seg + 2 < L.size() && L[seg + 1] < tau) ++seg;
        const float u = std::clamp((tau - L[seg]) / std::max(L[seg + 1] - L[seg], 1e-9f), 0.0f, 1.0f);
        post.points.push_back(skin_point(P[seg] + (P[seg + 1] - P[seg]) * u));
        post.widths.push_back((G[seg] + u * (G[seg + 1] - G[seg])) * 0.5f + width_margin);
        post.blend.push_back(0.0f);
    }
    // 5. Both ends carried on a little beyond the windows, fading into the lining.
    const int e = static_cast<int>(std::ceil(end_extension / 0.012f));
    for (int end = 0; end < 2; ++end) {
        const std::size_t n = post.points.size();
        const Vec3 E = end == 0 ? post.points.front() : post.points.back();
        const Vec3 Q = end == 0 ? post.points.at(3) : post.points.at(n - 4);
        const float w = end == 0 ? post.widths.front() : post.widths.back();
        const Vec3 d = airframe::unit_or_zero(E - Q);
        for (int l = 1; l <= e; ++l) {
            const float t = static_cast<float>(l) / static_cast<float>(e);
            const Vec3 p = skin_point(E + d * (end_extension * t));
            const float bw = smoothstep01((t - 0.15f) / 0.7f);
            if (end == 0) {
                post.points.insert(post.points.begin(), p);
                post.widths.insert(post.widths.begin(), w);
                post.blend.insert(post.blend.begin(), bw);
            } else {
                post.points.push_back(p);
                post.widths.push_back(w);
                post.blend.push_back(bw);
            }
        }
    }
    // 6. Never narrower than the least half width.
    for (float& w : post.widths) w = std::max(w, min_half_width);
    smooth_121(post.widths, 6);
    // 7, 8. Frames and the cover's depth out to the lining.
    const std::size_t n = post.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        Vec3 U = airframe::unit_or_zero(post.points[std::min(i + 1, n - 1)] - post.points[i == 0 ? 0 : i - 1]);
        if (U.y < 0.0f) U = U * -1.0f;
        const Vec3 S = section_normal(post.points[i], false);
        const Vec3 N = airframe::unit_or_zero(U * airframe::dot(S, U) - S);
        const Vec3 W = airframe::unit_or_zero(airframe::cross(U, N));
        post.frames.push_back({U, W, N});
        float t = 0.0f;
        while (t < 0.25f && !inside_lining(post.points[i] + N * t)) t += 0.002f;
        post.depths.push_back(std::clamp(t, 0.04f, 0.16f) + 0.02f - 0.034f * post.blend[i]);
    }
    smooth_121(post.depths, 10);
    return post;
}

PostAnchor post_point(const WindowPost& post, float fraction) {
    std::vector<std::size_t> run;
    for (std::size_t i = 0; i < post.blend.size(); ++i)
        if (post.blend[i] < 0.5f) run.push_back(i);
    if (run.size() > 1 && post.points[run.front()].y > post.points[run.back()].y) std::reverse(run.begin(), run.end());
    const float k = static_cast<float>(run.size() - 1);
    const std::size_t j = run.at(static_cast<std::size_t>(std::round(k * std::clamp(fraction, 0.0f, 1.0f))));
    const PostFrame& f = post.frames[j];
    const Vec3 side = airframe::unit_or_zero(airframe::cross(f.up, f.in));
    return {post.points[j] + f.in * (post.depths[j] + 0.0048f), side,
            airframe::unit_or_zero(f.up - side * airframe::dot(f.up, side))};
}

void window_post(airframe::PartMesh& mesh, const WindowPost& post) {
    constexpr airframe::Finish trim{airframe::M_PLASTIC, 0, {0.262f, 0.24f, 0.205f}, 0};
    constexpr airframe::Finish bead{airframe::M_RUBBER, 0, {0.022f, 0.022f, 0.024f}, 0};
    std::vector<std::vector<airframe::LoftPoint>> rows;
    std::vector<Vec3> left, right;
    float along = 0.0f;
    for (std::size_t i = 0; i < post.points.size(); ++i) {
        if (i > 0) along += airframe::length(post.points[i] - post.points[i - 1]);
        const float w = post.widths[i], h = post.depths[i];
        const airframe::Vec2 profile[15] = {
            {-w, 0.002f},           {-(w - 0.002f), 0.008f}, {-(w - 0.009f), 0.45f * h}, {-(w - 0.018f), h - 0.011f},
            {-(w - 0.025f), h - 0.003f}, {-(w - 0.036f), h},  {-0.45f * w, h + 0.004f},  {0, h + 0.0048f},
            {0.45f * w, h + 0.004f}, {w - 0.036f, h},         {w - 0.025f, h - 0.003f},  {w - 0.018f, h - 0.011f},
            {w - 0.009f, 0.45f * h}, {w - 0.002f, 0.008f},    {w, 0.002f}};
        const Vec3 P = post.points[i], W = post.frames[i].side, N = post.frames[i].in;
        std::vector<airframe::LoftPoint> row;
        float across = 0.0f;
        Vec3 last{};
        for (int k = 0; k < 15; ++k) {
            const Vec3 q = P + W * profile[k].x + N * profile[k].y;
            if (k > 0) across += airframe::length(q - last);
            last = q;
            row.push_back({{along, across}, q, 0});
        }
        rows.push_back(std::move(row));
        left.push_back(P - W * (w - 0.0005f) + N * 0.0025f);
        right.push_back(P + W * (w - 0.0005f) + N * 0.0025f);
    }
    const std::size_t first = mesh.vertices.size();
    airframe::loft(mesh, trim, rows, false, false);
    // The loft's winding depends on the frame's side; turn the normals to face the deck.
    const std::size_t middle = rows.size() / 2;
    if (airframe::dot(mesh.vertices.at(first + middle * 15 + 7).nrm, post.frames[middle].in) < 0.0f)
        for (std::size_t v = first; v < mesh.vertices.size(); ++v) mesh.vertices[v].nrm = mesh.vertices[v].nrm * -1.0f;
    for (int end = 0; end < 2; ++end) {
        const auto& row = end == 0 ? rows.front() : rows.back();
        std::vector<Vec3> rim;
        Vec3 c{};
        for (const auto& p : row) rim.push_back(p.pos), c = c + p.pos;
        c = c * (1.0f / 15.0f);
        const Vec3 u = end == 0 ? post.frames.front().up * -1.0f : post.frames.back().up;
        airframe::fan(mesh, trim, c, rim, u);
    }
    for (const auto* path : {&left, &right}) airframe::sweep_tube(mesh, bead, *path, [](float) { return 0.0042f; }, 8, true);
}

}  // namespace vz::aircraft::b747::deck
