// The finished edges of the right-hand flight deck windows: the rubber seal behind the skin,
// the reveal that closes the gap between the skin's opening and the lining's, and the moulded
// surround on the lining, which narrows where the next opening is near and stops where a
// window post's trim takes over; and the places of the surround's screws.
#include <algorithm>
#include <cmath>

#include "aircraft/b747/deck/deck.h"
#include "airframe/detail.h"
#include "airframe/mesh_ops.h"

namespace vz::aircraft::b747::deck {

namespace {

using airframe::LoftPoint;
using airframe::PartMesh;
using Rows = std::vector<std::vector<LoftPoint>>;

constexpr airframe::Finish SEAL{airframe::M_RUBBER, 0, {0.022f, 0.022f, 0.024f}, 0};
constexpr airframe::Finish TRIM{airframe::M_PLASTIC, 0, {0.285f, 0.262f, 0.226f}, 0};

// The surround's section: across it (the lining distance from the opening; from the fifth pair
// on, fractions of the frame's width) and its height above the lining.
constexpr airframe::Vec2 profile[9] = {{-0.004f, 0.0065f}, {-0.001f, 0.0105f}, {0.004f, 0.0125f},
                                       {0.01f, 0.0118f},   {0.3f, 0.0085f},    {0.55f, 0.0055f},
                                       {0.78f, 0.003f},    {0.93f, 0.0015f},   {1.0f, 0.0006f}};

constexpr airframe::Vec2 windshield[5] = {{0.13f, 3.18f}, {1.08f, 2.94f}, {1.2f, 3.05f}, {0.84f, 3.49f}, {0.13f, 3.81f}};

// The surround's width at each outline point: half the room left before the nearest other
// opening (the left windshield included), 12 to 42 mm, then eased along the outline.
std::vector<float> frame_widths(int k, const std::vector<Vec3>& outline) {
    std::vector<float> w;
    w.reserve(outline.size());
    for (const Vec3& p : outline) {
        const float dm = std::max(airframe::sd_poly({-p.x, p.y}, windshield) - 0.06f, p.z + 31.6f - 5.26f);
        float dmin = dm;
        for (int other = 0; other < 3; ++other)
            if (other != k) dmin = std::min(dmin, window_sd(other, p));
        w.push_back(std::clamp((dmin - 0.06f) * 0.5f - 0.004f, 0.012f, 0.042f));
    }
    const std::size_t n = w.size();
    for (int pass = 0; pass < 8; ++pass) {
        const std::vector<float> c = w;
        for (std::size_t i = 0; i < n; ++i) {
            const float a = c[(i + n - 1) % n], b = c[i], d = c[(i + 1) % n];
            w[i] = (a + b + d) / 6.0f + std::min({a, b, d}) / 2.0f;
        }
    }
    return w;
}

bool covered(Vec3 p, const std::array<const WindowPost*, 3>& posts) {
    for (const WindowPost* post : posts)
        for (std::size_t s = 0; s < post->points.size(); ++s)
            if (post->blend[s] < 0.5f && post->widths[s] > airframe::length(p - post->points[s]) + 0.036f) return true;
    return false;
}

// After a loft: turns the normals of the vertices it pushed to face into the cabin, judged at
// its middle row's vertex in the given column against the outward normal of the surface.
void face_cabin(PartMesh& m, std::size_t first, std::size_t rows, std::size_t columns, std::size_t column, bool inner) {
    const airframe::ModelVertex& v = m.vertices.at(first + (rows / 2) * columns + column);
    if (airframe::dot(section_normal(v.pos, inner), v.nrm) > 0.0f)
        for (std::size_t i = first; i < m.vertices.size(); ++i) m.vertices[i].nrm = m.vertices[i].nrm * -1.0f;
}

struct Strip {
    Rows seal, surround;
};

}  // namespace

std::vector<TrimScrew> window_surround(PartMesh& mesh, int k, const std::vector<Vec3>& outline,
                                       const std::array<const WindowPost*, 3>& posts) {
    const std::size_t n = outline.size();
    const std::vector<float> widths = frame_widths(k, outline);
    std::vector<bool> cover(n);
    std::size_t first_covered = n;
    for (std::size_t i = 0; i < n; ++i) {
        cover[i] = covered(outline[i], posts);
        if (cover[i] && first_covered == n) first_covered = i;
    }
    // Round the outline once, closing on itself, or from just after the first covered point
    // round to it, so that a covered stretch ends one strip and starts the next.
    std::vector<std::size_t> visits;
    if (first_covered == n) {
        for (std::size_t i = 0; i <= n; ++i) visits.push_back(i % n);
    } else {
        for (std::size_t j = 1; j <= n; ++j) visits.push_back((first_covered + j) % n);
    }

    auto trim_distance = [k](Vec3 p) { return lining_window(k, p); };
    std::vector<TrimScrew> screws;
    std::vector<Strip> strips;
    Strip current;
    auto close = [&] {
        if (current.seal.size() >= 2) strips.push_back(std::move(current));
        current = {};
    };
    float arc = 0.0f;
    for (std::size_t v = 0; v < visits.size(); ++v) {
        const std::size_t i = visits[v];
        const Vec3 p = outline[i];
        if (v > 0) arc += airframe::length(p - outline[visits[v - 1]]);
        if (cover[i]) {
            close();
            continue;
        }
        // The skin's frame at the edge: ts lies in the skin pointing away from the opening.
        const Vec3 ns = section_normal(p, false);
        const float h = 0.002f;
        const Vec3 g{window_sd(k, p + Vec3{h, 0, 0}) - window_sd(k, p - Vec3{h, 0, 0}),
                     window_sd(k, p + Vec3{0, h, 0}) - window_sd(k, p - Vec3{0, h, 0}),
                     window_sd(k, p + Vec3{0, 0, h}) - window_sd(k, p - Vec3{0, 0, h})};
        const Vec3 ts = airframe::unit_or_zero(g - ns * airframe::dot(g, ns));
        current.seal.push_back({{{arc, 0}, p - ts * 0.01f - ns * 0.0012f, 0},
                                {{arc, 0.003f}, p - ts * 0.008f - ns * 0.0042f, 0},
                                {{arc, 0.007f}, p - ts * 0.004f - ns * 0.0065f, 0},
                                {{arc, 0.012f}, p + ts * 0.001f - ns * 0.0075f, 0}});
        // The lining behind the edge, and the points at trim distances from its opening.
        const Vec3 q = section_point(p.z, std::atan2(p.x, p.y - 0.3f), true);
        const Vec3 nq = section_normal(q, true);
        auto level = [&](float target) { return surface_offset_point(q, true, trim_distance, target); };
        const Vec3 A = p + ts * 0.0005f - ns * 0.006f;
        const Vec3 B = level(profile[0].x) - nq * profile[0].y;
        std::vector<LoftPoint> row{{{arc, 0}, A, 0}, {{arc, 0.033f}, A * 0.67f + B * 0.33f, 0}, {{arc, 0.066f}, A * 0.34f + B * 0.66f, 0}};
        for (const airframe::Vec2& pr : profile) {
            const float w = pr.x <= 0.02f ? pr.x : pr.x * widths[i];
            row.push_back({{arc, w + 0.12f}, pr.x == profile[0].x ? B : level(w) - nq * pr.y, 0});
        }
        current.surround.push_back(std::move(row));
        if (arc > 0.05f && arc / 0.32f - std::floor(arc / 0.32f) < 0.03125f)
            screws.push_back({level(0.55f * widths[i]) - nq * 0.0061f, nq * -1.0f, arc + 7.0f * static_cast<float>(k)});
    }
    close();

    for (const Strip& s : strips) {
        std::size_t first = mesh.vertices.size();
        airframe::loft(mesh, SEAL, s.seal, false, false);
        face_cabin(mesh, first, s.seal.size(), 4, 2, false);
        first = mesh.vertices.size();
        airframe::loft(mesh, TRIM, s.surround, false, false);
        face_cabin(mesh, first, s.surround.size(), 12, 5, true);
    }
    return screws;
}

}  // namespace vz::aircraft::b747::deck
