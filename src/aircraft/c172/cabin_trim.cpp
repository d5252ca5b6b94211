// The moulded trims round the light single's window openings: a rubber seal along the cut
// edge of the skin and a plastic surround across the wall onto the lining, as wide as the
// opening reaches into the lining, with the places of its screws. The openings are traced
// from the same signed distance with which the shader cuts them out of the skin.
#include <cmath>
#include <functional>

#include "aircraft/c172/cabin_parts.h"

namespace vz::aircraft::c172::cabin {

namespace {

using airframe::LoftPoint;
constexpr Finish SEAL{M_RUBBER, 0, {0.018f, 0.018f, 0.02f}, 0};
constexpr Finish SURROUND{M_PLASTIC, 0, {0.34f, 0.33f, 0.31f}, 0};
constexpr float GIRTH = 0.55f;  // wall coordinate u = 0.55 x the polar angle

// The section point at polar angle phi about (0, widest line), from straight up toward +x.
Vec2 polar_point(const light::Section& c, float phi) {
    const float a = std::min(std::fabs(phi), light::pi);
    auto at = [&](float th, float& x, float& yy) {
        const float s = std::sin(th), co = std::cos(th);
        const float e = co > 0 ? c.upper_n : c.lower_n;
        x = c.half_width * light::sign1(s) * std::pow(std::fabs(s), 2.0f / e);
        yy = light::sign1(co) * std::pow(std::fabs(co), 2.0f / e) * (co > 0 ? c.top - c.waist : c.waist - c.bottom);
    };
    float lo = 0, hi = light::pi, x, yy;
    for (int i = 0; i < 24; ++i) {
        const float th = (lo + hi) / 2;
        at(th, x, yy);
        if (std::atan2(x, yy) < a) lo = th;
        else hi = th;
    }
    at((lo + hi) / 2, x, yy);
    return {phi < 0 ? -x : x, c.waist + yy};
}

Vec3 skin(float z, float u) {
    const Vec2 p = polar_point(light::section_of(section_at, z), u / GIRTH);
    return {p.x, p.y, z};
}
Vec3 lining(float z, float u) {
    const Vec2 p = polar_point(lining_section(z), u / GIRTH);
    return {p.x, p.y, z};
}
float opening(Vec3 p) { return window(p); }

struct Station {
    Vec2 g;  // (z, u) direction away from the opening
    Vec3 S, Ns, D, Nl;
    float k = 0;
    float z = 0, u = 0;
    Vec3 lining_at(float a) const { return lining(z + g.x * k * a, u + g.y * k * a); }
};

using Mask = std::function<bool(Vec3)>;

std::vector<ScrewSpot> window_trim(PartMesh& mesh, float z0, float u0, float min_width, const Mask& mask) {
    // Trace the opening along 720 rays from its centre.
    std::vector<Vec2> outline(720);
    for (int k = 0; k < 720; ++k) {
        const float th = 2.0f * light::pi * static_cast<float>(k) / 720.0f;
        const Vec2 dir{std::cos(th), std::sin(th)};
        auto d_at = [&](float t) { return opening(skin(z0 + t * dir.x, u0 + t * dir.y)); };
        float t = 0, lo, hi;
        for (;;) {
            // Four steps at a time while still inside the opening (the steps accumulate as one
            // at a time would); the last four again one by one once the edge is passed.
            float t4 = t;
            for (int k = 0; k < 4; ++k) t4 += 0.008f;
            if (t4 < 1.6f && d_at(t4) < 0) {
                t = t4;
                continue;
            }
            if (t >= 1.6f) {
                lo = t, hi = t + 0.008f;
                break;
            }
            const float t2 = t + 0.008f;
            if (d_at(t2) >= 0) {
                lo = t, hi = t2;
                break;
            }
            t = t2;
        }
        for (int i = 0; i < 18; ++i) {
            const float m = (lo + hi) / 2;
            if (d_at(m) < 0) lo = m;
            else hi = m;
        }
        const float r = (lo + hi) / 2;
        outline[k] = {z0 + r * dir.x, u0 + r * dir.y};
    }
    // Resample every 8 mm of skin.
    std::vector<float> len(721, 0);
    for (int k = 1; k <= 720; ++k) {
        const Vec2 a = outline[k - 1], b = outline[k % 720];
        len[k] = len[k - 1] + airframe::length(skin(b.x, b.y) - skin(a.x, a.y));
    }
    const float perimeter = len[720];
    const long n = std::lround(perimeter / 0.008f);
    std::vector<Station> st;
    st.reserve(static_cast<std::size_t>(n));
    std::size_t seg = 0;
    for (long j = 0; j < n; ++j) {
        const float sj = static_cast<float>(j) * perimeter / static_cast<float>(n);
        while (seg + 1 < 720 && len[seg + 1] < sj) ++seg;
        const float f = (sj - len[seg]) / std::max(len[seg + 1] - len[seg], 1e-9f);
        const Vec2 a = outline[seg], b = outline[(seg + 1) % 720];
        Station s;
        s.z = (1 - f) * a.x + f * b.x;
        s.u = (1 - f) * a.y + f * b.y;
        const float z = s.z, u = s.u;
        s.g = airframe::normal_rule(Vec2{opening(skin(z + 0.002f, u)) - opening(skin(z - 0.002f, u)),
                                         opening(skin(z, u + 0.002f)) - opening(skin(z, u - 0.002f))});
        s.S = skin(z, u);
        s.Ns = airframe::normalized(airframe::cross(skin(z + 0.002f, u) - skin(z - 0.002f, u), skin(z, u + 0.002f) - skin(z, u - 0.002f)));
        s.D = airframe::normalized(skin(z + 0.003f * s.g.x, u + 0.003f * s.g.y) - s.S);
        s.Nl = airframe::normalized(airframe::cross(lining(z + 0.002f, u) - lining(z - 0.002f, u), lining(z, u + 0.002f) - lining(z, u - 0.002f)));
        s.k = 0.003f / std::max(airframe::length(lining(z + 0.003f * s.g.x, u + 0.003f * s.g.y) - lining(z, u)), 1e-6f);
        st.push_back(s);
    }
    // The surround reaches past where the opening leaves the lining.
    float W = min_width;
    for (const Station& s : st) {
        float a = 0;
        for (;;) {
            if (opening(s.lining_at(a)) >= 0.006f) break;
            a += 0.002f;
            if (a >= 0.08f) break;
        }
        W = std::max(W, a + 0.008f);
    }
    W = std::min(W, 0.075f);

    struct Strip {
        std::vector<std::vector<LoftPoint>> seal, surround;
    };
    std::vector<Strip> strips;
    Strip cur;
    std::vector<ScrewSpot> screws;
    auto finish = [&] {
        if (cur.seal.size() >= 2) strips.push_back(std::move(cur));
        cur = {};
    };
    static constexpr float lip[9][2] = {{-0.004f, 0.0065f}, {-0.001f, 0.0105f}, {0.004f, 0.0125f}, {0.01f, 0.0118f}, {0.3f, 0.0085f},
                                        {0.55f, 0.0055f},   {0.78f, 0.003f},    {0.93f, 0.0015f},  {1.0f, 0.0006f}};
    float s = 0;
    for (long j = 0; j <= n && n > 0; ++j) {
        const Station& t = st[static_cast<std::size_t>(j % n)];
        if (j >= 1) s += airframe::length(t.S - st[static_cast<std::size_t>(j - 1)].S);
        if (mask(t.S)) {
            finish();
            continue;
        }
        const Vec3 S = t.S, D = t.D, Ns = t.Ns;
        cur.seal.push_back({{{s, 0}, S - D * 0.009f - Ns * 0.0012f, 0},
                            {{s, 0.003f}, S - D * 0.007f - Ns * 0.004f, 0},
                            {{s, 0.007f}, S - D * 0.0035f - Ns * 0.0062f, 0},
                            {{s, 0.012f}, S + D * 0.002f - Ns * 0.0072f, 0}});
        const Vec3 Lo = t.lining_at(-0.004f) - t.Nl * 0.0065f;
        std::vector<LoftPoint> row{{{s, 0}, S + D * 0.0005f - Ns * 0.0055f, 0},
                                   {{s, 0.01485f}, S * 0.67f + Lo * 0.33f, 0},
                                   {{s, 0.0297f}, S * 0.34f + Lo * 0.66f, 0}};
        for (const auto& [c, h] : lip) {
            const float a = c <= 0.02f ? c : c * W;
            row.push_back({{s, a + 0.05f}, t.lining_at(a) - t.Nl * h, 0});
        }
        cur.surround.push_back(std::move(row));
        const float q = s / 0.23f;
        if (q - std::floor(q) < 0.03478261f && s > 0.05f)
            screws.push_back({t.lining_at(0.55f * W) - t.Nl * 0.0061f, -t.Nl, s});
    }
    finish();
    // Each loft's normals turned toward the cabin's inside, checked on one vertex.
    auto orient = [&mesh](std::uint32_t first, std::uint32_t probe) {
        const airframe::ModelVertex& v = mesh.vertices[probe];
        const float q = 0.5f * (0.1f - v.pos.y);
        Vec3 r{-v.pos.x, q, 0};
        if (std::sqrt(v.pos.x * v.pos.x + q * q) < 0.05f) r = {0, -1, 0};
        if (airframe::dot(v.nrm, r) < 0)
            for (std::size_t i = first; i < mesh.vertices.size(); ++i) mesh.vertices[i].nrm = -mesh.vertices[i].nrm;
    };
    for (const Strip& strip : strips) {
        const auto half = static_cast<std::uint32_t>(strip.seal.size() / 2);
        std::uint32_t first = mesh.base();
        airframe::loft(mesh, SEAL, strip.seal, false, false);
        orient(first, first + half * 4 + 1);
        first = mesh.base();
        airframe::loft(mesh, SURROUND, strip.surround, false, false);
        orient(first, first + half * 12 + 5);
    }
    return screws;
}

// The polar angle of the skin point at height 0.3 on the +x side: a side window's centre.
float side_centre(float z) {
    const light::Section c = light::section_of(section_at, z);
    const Vec2 p = light::outline(c, section_angle(z, 0.3f));
    return GIRTH * std::atan2(p.x, p.y - c.waist);
}

}  // namespace

void build_window_trims(PartMesh& cabin) {
    const Mask none = [](Vec3) { return false; };
    // Behind the instrument panel the windshield needs no trim.
    const Mask behind_panel = [](Vec3 p) { return p.z < -1.32f && p.y < 0.3f && std::fabs(p.x) < 0.47f; };
    PartMesh side = roomy_mesh(1 << 15, 1 << 17);
    std::vector<ScrewSpot> spots = window_trim(side, -0.9f, side_centre(-0.9f), 0.03f, none);
    const std::vector<ScrewSpot> rear = window_trim(side, 0.05f, side_centre(0.05f), 0.03f, none);
    spots.insert(spots.end(), rear.begin(), rear.end());
    lay_screws(side, spots);
    trim_room(side);
    append_both_sides(cabin, side, true);
    spots = window_trim(cabin, -1.4f, 0, 0.034f, behind_panel);
    const std::vector<ScrewSpot> roof = window_trim(cabin, 1.16f, 0, 0.03f, none);
    spots.insert(spots.end(), roof.begin(), roof.end());
    lay_screws(cabin, spots);
}

}  // namespace vz::aircraft::c172::cabin
