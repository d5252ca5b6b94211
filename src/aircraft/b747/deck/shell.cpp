// The flight deck's lining part: the lined shell of the nose from the forward bulkhead to the
// back of the deck, the window posts, the seals, reveals and screwed surrounds round the
// openings and the fittings by the windows (built on the right and mirrored), the compass card
// on the centre post, the forward bulkhead, the carpet and the seat rails.
#include <cmath>

#include "aircraft/b747/deck/deck_parts.h"

namespace vz::aircraft::b747::deck {

namespace {

constexpr float pi = 3.1415927f;
constexpr float floor_line = 2.08f;
float sgn(float v) { return std::signbit(v) ? -1.0f : 1.0f; }

struct LiningSection {
    float w, h, u, l, eu, el;
    // The lining point at section angle th.
    airframe::Vec2 at(float th) const {
        const float co = std::cos(th), si = std::sin(th);
        const bool up = co > 0.0f;
        const float e = up ? eu : el;
        return {w * sgn(si) * std::pow(std::fabs(si), 2.0f / e), h + sgn(co) * std::pow(std::fabs(co), 2.0f / e) * (up ? u : l)};
    }
};
LiningSection lining_section(float z) {
    const Section c = section(z + 31.6f);
    return {c.half_width - 0.1f, c.waist, c.top - 0.1f - c.waist, c.waist - (c.bottom + 0.1f), c.upper_n, c.lower_n};
}

float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

PartMesh shell() {
    std::vector<std::vector<airframe::LoftPoint>> rows;
    for (int i = 0; i <= 120; ++i) {
        const float z = -27.75f + static_cast<float>(i) * (4.0f / 120.0f);
        const LiningSection c = lining_section(z);
        float lo = 0.0f, hi = pi;
        for (int k = 0; k < 30; ++k) {
            const float m = (lo + hi) / 2.0f;
            if (c.at(m).y > floor_line) lo = m;
            else hi = m;
        }
        std::vector<airframe::LoftPoint> row;
        float arc = 0.0f;
        airframe::Vec2 last{};
        for (int k = 0; k <= 72; ++k) {
            const airframe::Vec2 p = c.at(static_cast<float>(k) / 72.0f * lo);
            if (k > 0) arc += std::sqrt((p.x - last.x) * (p.x - last.x) + (p.y - last.y) * (p.y - last.y));
            last = p;
            row.push_back({{z, arc}, {p.x, p.y, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    PartMesh m;
    airframe::loft(m, LINING, rows, false, true);
    // Pale roof, mid walls, dark lower walls; the cavity behind the panel is dark cloth.
    for (airframe::ModelVertex& v : m.vertices) {
        const float y = v.pos.y, z = v.pos.z;
        const Vec3 base = y > 3.75f ? Vec3{0.4f, 0.38f, 0.34f} : (y < 2.55f ? Vec3{0.12f, 0.105f, 0.09f} : Vec3{0.31f, 0.285f, 0.25f});
        const float f = smooth(std::clamp((y - 3.75f) / -0.2f, 0.0f, 1.0f)) * smooth(std::clamp((z + 26.9f) / -0.12f, 0.0f, 1.0f));
        const Vec3 c = Vec3{0.03f, 0.028f, 0.027f} * f + base * (1.0f - f);
        v.col = {c.x, c.y, c.z, 1.0f};
        if (f > 0.5f) v.mat.x = static_cast<float>(airframe::M_FABRIC);
    }
    return m;
}

// A surround's screw: a washer on the trim and a domed head turned by its seed.
void trim_screw(PartMesh& m, const TrimScrew& s) {
    constexpr Finish washer{airframe::M_PLASTIC, 0, {0.27f, 0.25f, 0.215f}, 0};
    constexpr Finish head{airframe::M_SCREW, 0, {0.3f, 0.28f, 0.25f}, 1};
    fighter_pit::lathe(m, washer, s.pos, s.dir, {{0.0048f, 0}, {0.0048f, 0.0005f}, {0.0035f, 0.0013f}, {0, 0.0013f}}, 14, false);
    airframe::dome(m, head, s.pos + s.dir * 0.001f, s.dir, 0.0027f, 0.000864f, 8, 6.2831853f * fighter_pit::hash(s.seed));
}

void compass_card(PartMesh& m, const WindowPost& centre) {
    constexpr Finish backing{airframe::M_PLASTIC, 0, {0.05f, 0.05f, 0.05f}, 0};
    constexpr Finish print{airframe::M_PLASTIC, airframe::P_LEGEND, {0.8f, 0.79f, 0.74f}, 7};
    const PostAnchor a = post_point(centre, 0.94f);
    const Vec3 n = airframe::unit_or_zero(airframe::cross(a.side, a.up));
    fighter_pit::legend_quad(m, backing, a.pos + n * 0.0008f, a.side, a.up, 0.034f, 0.026f);
    fighter_pit::legend_quad(m, print, a.pos + n * 0.0016f, a.side, a.up, 0.03f, 0.022f);
    const float screws[4][3] = {{-0.028f, 0.02f, 2.448233f}, {0.028f, 0.02f, 0.110447f}, {-0.028f, -0.02f, 5.424156f}, {0.028f, -0.02f, 4.810564f}};
    for (const auto& s : screws)
        airframe::dome(m, GAUGE_SCREW, a.pos + n * 0.0012f + a.side * s[0] + a.up * s[1], n, 0.0018f, 0.000576f, 8, s[2]);
}

}  // namespace

void append_mirrored(PartMesh& to, const PartMesh& from) {
    for (int copy = 0; copy < 2; ++copy) {
        const std::uint32_t base = to.base();
        for (airframe::ModelVertex v : from.vertices) {
            if (copy == 0) v.pos.x = -v.pos.x, v.nrm.x = -v.nrm.x;
            to.push(v);
        }
        for (std::uint32_t i : from.indices) to.indices.push_back(i + base);
    }
}

void build_lining(PartMesh& lining) {
    append_mirrored(lining, shell());

    const std::vector<std::vector<Vec3>> outlines = window_outlines();
    std::vector<Vec3> mirrored = outlines[0];
    for (Vec3& p : mirrored) p.x = -p.x;
    const WindowPost centre = post_sampler(mirrored, outlines[0], 0.17f, 0.04f, 0.085f, 0.1f);
    const WindowPost post_a = post_sampler(outlines[0], outlines[1], 0.12f, 0.045f, 0.072f, 0.1f);
    const WindowPost post_b = post_sampler(outlines[1], outlines[2], 0.16f, 0.042f, 0.07f, 0.14f);
    window_post(lining, centre);
    PartMesh side;
    window_post(side, post_a);
    window_post(side, post_b);
    std::vector<TrimScrew> screws;
    for (int k = 0; k < 3; ++k) {
        const std::vector<TrimScrew> s = window_surround(side, k, outlines[static_cast<std::size_t>(k)], {&centre, &post_a, &post_b});
        screws.insert(screws.end(), s.begin(), s.end());
    }
    for (const TrimScrew& s : screws) trim_screw(side, s);
    window_fittings(side, outlines, post_a, post_b);
    append_mirrored(lining, side);

    compass_card(lining, centre);

    // The forward bulkhead: the lining's section at the front, cut flat at the floor.
    const LiningSection fwd = lining_section(-27.75f);
    std::vector<Vec3> rim;
    for (int k = 0; k < 64; ++k) {
        const airframe::Vec2 p = fwd.at(static_cast<float>(k) / 64.0f * 2.0f * pi);
        rim.push_back({p.x, std::max(p.y, floor_line), -27.75f});
    }
    airframe::fan(lining, {airframe::M_PLASTIC, 0, {0.1f, 0.09f, 0.08f}, 0}, {0, 2.6f, -27.75f}, rim, {0, 0, 1});

    std::vector<std::vector<airframe::LoftPoint>> carpet;
    for (int r = 0; r <= 60; ++r) {
        const float z = -27.7325f + static_cast<float>(r) / 60.0f * (-23.75f + 27.7325f);
        const float w = lining_half_width(z, 2.1f) + 0.01f;
        std::vector<airframe::LoftPoint> row;
        for (int k = 0; k <= 24; ++k) {
            const float x = w * (2.0f * static_cast<float>(k) / 24.0f - 1.0f);
            row.push_back({{z, x}, {x, 2.1f, z}, 0});
        }
        carpet.push_back(std::move(row));
    }
    airframe::loft(lining, {airframe::M_FABRIC, airframe::P_CARPET, {0.032f, 0.034f, 0.04f}, 0}, carpet, false, false);
    for (float x : {-0.7f, -0.36f, 0.36f, 0.7f})
        airframe::rounded_box(lining, {airframe::M_ALU, airframe::P_KNURL, {0.62f, 0.63f, 0.65f}, 0}, {x, 2.106f, -26.0f},
                              {0.016f, 0.006f, 0.42f}, 0.002f, {});
}

}  // namespace vz::aircraft::b747::deck
