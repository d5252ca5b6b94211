// Breaking the buildings around one impact: every storey of every wall cut into facade panels,
// every floor into slabs, what lies within the blast thrown out as chunks with glass and dust,
// and one collapse that says how the rest comes down. When the aircraft itself flew in, the
// walls it meets are cut into small cells and lose its outline instead of a round hole.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "buildings/outline.h"
#include "destruct/destruct.h"
#include "destruct/skin_plan.h"
#include "core/ring.h"

namespace vz::destruct {

namespace {

using P2 = std::array<float, 2>;

// The outline lies in the group's east-north plane, relative to its centre, while `base`, `top`
// and `ground` stay absolute heights as in the footprint. Code that places pieces must therefore
// subtract the group's lowest base first.
struct Tier {
    std::vector<P2> outline;
    double base = 0, top = 0, ground = 0;
    F3 wall{}, roof{};
    float style = 0, facade_height = 1;
};

// The axes of `half` depend on the kind of piece. For a wall panel they are length, thickness and
// height; for a floor slab the middle one is the vertical thickness and the other two span the
// plan.
struct Planned {
    Quat rot;
    F4 ext{};
    V3 centre;
    F3 half{};
    float top = 0;  // above the group's base
    F3 push{};
    F3 tint{}, base{};  // the tint may darken near a crash hole; the base colour stays
    float surface = 1, thickness = 0, mass = 0;
    bool outer = false;
    bool hole = false;  // a cell inside the crashing aircraft's outline
    bool cut = false;   // part of a panel cut into cells by that outline
};

// Where a point lies against the crashing aircraft's outline: its depth along the flight from
// the impact point, and its place in the plane of the aircraft's lateral and vertical axes
// through the impact point, reached along the flight unless the flight runs nearly in that plane.
struct SilhouetteFrame {
    // Held by reference, so the silhouette passed in must outlive this frame.
    const CrashSilhouette& s;
    V3 impact, dv, a, b, n;
    double dn = 0;
    SilhouetteFrame(const CrashSilhouette& sil, V3 impact_point, V3 flight)
        : s(sil), impact(impact_point), dv(flight), a(sil.lateral), b(sil.vertical), n(cross(sil.lateral, sil.vertical)),
          dn(dot(flight, n)) {}
    double depth(V3 p) const { return dot(dv, p - impact); }
    std::array<float, 2> coords(V3 p) const {
        const V3 r = p - impact;
        // Sliding along the flight by dot(r, n) / dn lands the point in the aircraft's plane: 2 m
        // off the plane with dn = 0.5 means a slide of 4 m. As dn nears zero that slide would grow
        // without bound, so below 0.3 the part along the flight is removed instead.
        const V3 q = std::abs(dn) > 0.3 ? r - dv * (dot(r, n) / dn) : r - dv * dot(dv, r);
        return {static_cast<float>(dot(q, a)), static_cast<float>(dot(q, b))};
    }
    float distance(std::array<float, 2> c) const { return silhouette_distance(s, c[0], c[1]); }
    float distance(V3 p) const { return distance(coords(p)); }
};

// Expects 0..1 and eases at both ends: 0.25 gives about 0.16, 0.5 stays 0.5. Callers clamp first,
// because the cubic leaves the range outside it.
float smooth(float g) { return g * g * (3 - 2 * g); }

// Turns a display colour byte into linear light with a 2.2 power curve; 200 becomes about 0.59.
float linear(std::uint8_t b) { return std::pow(static_cast<float>(b) / 255.0f, 2.2f); }
F3 linear(const std::array<std::uint8_t, 3>& c) { return {linear(c[0]), linear(c[1]), linear(c[2])}; }

// Twice the signed area, positive for a counter-clockwise ring seen with east to the right and
// north up. The sign later decides which side of a wall is outside, so it must not be dropped
// here; a unit square gives 2 or -2.
double area2(const std::vector<P2>& r) {
    double a = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const P2& p = r[i];
        const P2& q = r[(i + 1) % r.size()];
        a += static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1];
    }
    return a;
}
double area(const std::vector<P2>& r) { return std::abs(area2(r)) / 2; }
double perimeter(const std::vector<P2>& r) {
    double l = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const P2& p = r[i];
        const P2& q = r[(i + 1) % r.size()];
        l += std::hypot(q[0] - p[0], q[1] - p[1]);
    }
    return l;
}
bool inside(const std::vector<P2>& r, double x, double y) { return inside_ring(r, x, y); }
double round_half_away(double x) { return std::round(x); }

}  // namespace

// Every piece is first planned, then moved onto the photograph, and only then either blown out or
// added to the record. That order matters: the photograph changes the centres from which the blast
// distances are measured, and the collapse is appended last, once its count of attached pieces is
// known.
void shatter(Destruction& d, std::span<const BuildingFootprint> buildings, V3 impact, V3 velocity, double energy,
             std::vector<DebrisParticle>& out, const PhotoCutSet* photo, const CrashSilhouette* silhouette) {
    // The first outline supplies the group's frame, so without three points there nothing is done.
    // A later building with too short an outline yields no tiers, but its points and heights still
    // widen the group's box.
    if (buildings.empty() || buildings[0].outline.size() < 3) return;
    // Without a profile the outline distance is 1000 everywhere and no hole would appear, so such
    // a crash falls back to the round blast.
    if (silhouette && !silhouette->profile) silhouette = nullptr;
    std::uint64_t& g = d.rng;
    // All draws come from the record's generator in sequence. Adding, removing or reordering a
    // draw changes everything random that follows for the same seed.
    auto u = [&] { return static_cast<double>(uniform(g)); };
    auto rand_dir = [&] { return to_v3(random_unit_vector(g)); };

    // 1. The group's frame at the mean of the first outline.
    V3 mean{};
    for (const V3& p : buildings[0].outline) mean += p;
    mean = mean / static_cast<double>(buildings[0].outline.size());
    const V3 up = normalise(mean);
    // The Earth's axis crossed with up gives east, but it shrinks to nothing at a pole; there a
    // fixed axis takes its place so that the frame stays valid.
    const V3 zc = cross(V3{0, 0, 1}, up);
    const V3 east = dot(zc, zc) < 1e-12 ? V3{0, 1, 0} : normalise(zc);
    const V3 north = cross(up, east);
    double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300, low_base = 1e300, high_top = -1e300;
    for (const BuildingFootprint& b : buildings) {
        low_base = std::min(low_base, b.base);
        high_top = std::max(high_top, b.top);
        for (const V3& p : b.outline) {
            const double x = dot(p - mean, east), y = dot(p - mean, north);
            lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x), lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
        }
    }
    // The centre is the middle of the box around all outlines, not the mean of their corners. It
    // is then set back to the Earth's radius plus the lowest base, because a point displaced along
    // the tangent plane lies slightly too high.
    const V3 mid = mean + east * ((lo_x + hi_x) / 2) + north * ((lo_y + hi_y) / 2);
    const V3 centre = normalise(mid) * (earth_radius + low_base);
    const double H = std::max(high_top - low_base, 1.0);

    // 2. The record's own frame stays while it holds rubble near by.
    if (d.rubble_heights.empty() || length(centre - d.origin) > 4000) {
        // Rubble is keyed by cell numbers counted from `origin` along `east` and `north`. Moving
        // the frame would give the old keys other places, so the map is emptied before the frame
        // changes.
        d.rubble_heights.clear();
        d.origin = centre, d.east = east, d.north = north;
    }

    // 3. Footprints in the group's plane.
    auto plane = [&](V3 p) { return P2{static_cast<float>(dot(p - centre, east)), static_cast<float>(dot(p - centre, north))}; };
    // One entry is kept for each building, even for an outline too short to use, because the tier
    // loop looks up `feet[i]` by the building's index.
    std::vector<std::vector<P2>> feet;
    for (const BuildingFootprint& b : buildings) {
        std::vector<P2> f;
        for (const V3& p : b.outline) f.push_back(plane(p));
        feet.push_back(std::move(f));
    }
    auto in_any = [&](P2 p) {
        return std::any_of(feet.begin(), feet.end(), [&](const auto& f) { return f.size() >= 3 && inside(f, p[0], p[1]); });
    };

    // 4. Pieces resting on these roofs fall again.
    for (WreckPiece& p : d.pieces) {
        // Resting pieces within a metre of the group's base plane are left alone, so only those
        // lying higher up, on what is about to break, are woken.
        if (p.state != 2 || dot(p.pos - centre, up) <= 1 || !in_any(plane(p.pos))) continue;
        p.state = 1, p.bounces = 0;
        // The cached ground is cleared with the state. Otherwise the piece would keep finding the
        // old roof beneath it and come to rest in the air.
        p.ground_kind = 0, p.building_index = 0, p.building_tile = {}, p.building_height = 0;
        p.query_pos = {}, p.ground_height = 0, p.roof_top = no_roof, p.on_water = 0;
    }
    // 5. The rubble under the new footprints goes.
    std::erase_if(d.rubble_heights, [&](const auto& kv) {
        // Cells are 1.5 m squares and the half picks their middle: cell (2, -1) is tested at 3.75
        // m east and 0.75 m south of the record's origin. That origin may date from an earlier
        // shatter, so the point is then projected into this group's plane.
        const V3 c = d.origin + d.east * ((kv.first.first + 0.5) * 1.5) + d.north * ((kv.first.second + 0.5) * 1.5);
        return in_any(plane(c));
    });

    // 6. Tiers.
    std::vector<Tier> tiers;
    for (std::size_t i = 0; i < buildings.size(); ++i) {
        const BuildingFootprint& b = buildings[i];
        if (b.outline.size() < 3) continue;
        // Packs the seed into bits 0 to 7, the facade into bits 8 to 11 and the wealth from bit
        // 16: 7, 3 and 1 give 66311. The largest value stays below 2^24, so a float holds it
        // exactly, and bit 15 stays free for the smashed-glass mark.
        const float style = static_cast<float>(b.seed + 256 * (b.facade & 15) + 65536 * b.wealth);
        auto tier = [&](const std::vector<P2>& o, double base, double top) {
            tiers.push_back({o, base, top, b.ground, linear(b.wall_rgb), linear(b.roof_rgb), style,
                             static_cast<float>(b.facade_height)});
        };
        std::vector<P2> current = feet[i];
        double base = b.base;
        // Each entry ends the current tier at its height and starts the next one from the inset
        // outline. With base 10, one entry (2, 40) and top 60, the full outline runs from 10 to 40
        // and the inset one from 40 to 60. If an inset leaves no outline, the remaining entries
        // are ignored and the current tier runs up to the top.
        for (const auto& [inset, height] : b.tiers) {
            std::vector<buildings::Pt> ring;
            for (const P2& p : current) ring.push_back({p[0], p[1]});
            auto next = buildings::inset_outline(ring, inset);
            if (!next) break;
            tier(current, base, height);
            current.clear();
            for (const auto& p : *next) current.push_back({p.x, p.y});
            base = height;
        }
        tier(current, base, b.top);
    }

    // 7. The dominant wall direction: the longest edge of the largest tier.
    P2 dom{1, 0};
    {
        // Starting below zero lets even a tier of no area be chosen, and equal areas go to the
        // later tier. The direction stays (1, 0) when no edge has any length, so it is a unit
        // vector either way.
        double best_area = -1;
        const Tier* big = nullptr;
        for (const Tier& t : tiers)
            if (const double a = area(t.outline); a >= best_area) best_area = a, big = &t;
        if (big) {
            double best = 0;
            for (std::size_t i = 0; i < big->outline.size(); ++i) {
                const P2& p = big->outline[i];
                const P2& q = big->outline[(i + 1) % big->outline.size()];
                const double l = std::hypot(q[0] - p[0], q[1] - p[1]);
                if (l > best) best = l, dom = {static_cast<float>((q[0] - p[0]) / l), static_cast<float>((q[1] - p[1]) / l)};
            }
        }
    }

    // 8. The piece size that keeps the count near its target.
    double V = 0;
    for (const Tier& t : tiers) V += (t.top - t.base) * area(t.outline);
    // This flag also decides later whether the group may topple and whether it gets its own dust
    // cloud.
    const bool tall = H >= 27.999999 && V > 6000;
    const double N = tall ? 2800 : 1000;
    // The first guess spreads the volume over 0.7 N cubes. A 20 by 20 m block 30 m high holds
    // 12000 cubic metres and counts as tall, so s = cbrt(12000 / 1960), about 1.83 m.
    double s = std::clamp(std::cbrt(V / (0.7 * N)), 1.5, 12.0);
    // Small pieces get a storey of 1.4 times their size, at least 1.8 m; larger ones snap to whole
    // multiples of 3.4 m. So 2 m gives 2.8, 3 m gives 3.4 and 6 m gives 6.8.
    auto storey = [](double s) { return s < 2.6 ? std::max(1.4 * s, 1.8) : 3.4 * std::max(round_half_away(s / 3.4), 1.0); };
    // Grows the size by 8 % until the estimated panels and slabs fit the target, or the size
    // reaches 14 m. For the block above, 12 storeys of about 164 pieces make some 1970, below
    // 2800, so the first guess stands. Cells cut later by an aircraft's outline are not in this
    // estimate.
    while (s < 14) {
        const double h = storey(s);
        double estimate = 0;
        for (const Tier& t : tiers)
            estimate += std::max(round_half_away((t.top - t.base) / h), 1.0) *
                        (1 + perimeter(t.outline) / s + area(t.outline) / (s * s));
        if (estimate <= N) break;
        s *= 1.08;
    }
    const double h = storey(s);

    // 9. Width.
    double W = 3;
    for (const Tier& t : tiers)
        for (const P2& p : t.outline) W = std::max(W, std::hypot(static_cast<double>(p[0]), static_cast<double>(p[1])));

    // 10. The impact.
    const double speed = length(velocity);
    // A standing or non-finite velocity leaves `dv` at zero, so no wall counts as facing the
    // flight and none is cut by the outline.
    const V3 dv = speed > 0 && std::isfinite(speed) ? velocity / speed : V3{};
    const double fin_speed = std::isfinite(speed) ? speed : 0;
    // With s = 3 and a speed of 100, the round blast reaches 3.9 + 4 + 6 = 13.9 m. With an outline
    // it reaches 9 m and no longer decides what leaves the building, only how strongly pieces are
    // thrown.
    const double R = silhouette ? 0.05 * fin_speed + 4 : 1.3 * s + 4 + 0.06 * fin_speed;
    const double k = H < 4.4999998 ? 500 : H < 11.9999995 ? 6000 : 30000;
    // `q` compares the energy with what it takes to bring down this volume, by height class. At 1
    // or more, every piece counts as hit whatever its distance. Below that the radius grows with
    // it: 75 million against 5000 cubic metres of a 20 m building gives q = 0.5 and a radius of
    // 2.25 R.
    const double q = std::isnan(energy) ? 0 : energy / (k * std::max(V, 30.0));
    const double radius = q >= 1 ? std::numeric_limits<double>::infinity() : 0.9 * R * (1 + 3 * q);
    // The noise seeds of the crash outline's ragged edge: its place, its darkening, its glass.
    const auto ns = static_cast<std::uint32_t>(std::floor(1000 * u()));
    // Three separate noise fields come from one draw, so position, darkening and glass do not
    // follow the same pattern. The unsigned products wrap, which is well defined.
    const std::uint32_t seed0 = ns * 0x9E3779B9u, seed1 = seed0 + 0x5384540Fu, seed2 = seed0 + 0xDAA66D2Bu;
    std::optional<SilhouetteFrame> outline;
    if (silhouette) outline.emplace(*silhouette, impact, dv);

    // 11. Toppling.
    const P2 ip = plane(impact);
    V3 dir = east * ip[0] + north * ip[1];
    // Points from the centre towards the impact in plan, and falls back to north when the impact
    // lies exactly above or below the centre.
    dir = length(dir) > 0 ? normalise(dir) : north;
    const P2 d2{static_cast<float>(dot(dir, east)), static_cast<float>(dot(dir, north))};
    // The building breaks at the impact height, kept clear of the foot and the top. With H = 40
    // and h = 3.4 the limits are 5.1 and 36.6, so a hit at 50 breaks it at 36.6. The max keeps the
    // upper limit from falling below the lower one, as clamp requires.
    const double lo_b = std::min(1.5 * h, 0.3 * H), hi_b = std::max(lo_b, H - h);
    const double b_line = std::clamp(std::clamp(dot(impact - centre, up), 0.0, H), lo_b, hi_b);
    // Finds how far the group reaches on the side away from the impact, which puts the pivot on
    // that edge at the break height. The check on the first outline guarantees at least one tier,
    // so the huge start value is replaced.
    double far = -1e300;
    for (const Tier& t : tiers)
        for (const P2& p : t.outline) far = std::max(far, -(static_cast<double>(d2[0]) * p[0] + static_cast<double>(d2[1]) * p[1]));
    Collapse c;
    c.centre = centre;
    c.up = up;
    c.pivot = centre + up * b_line - dir * far;
    c.hinge = normalise(cross(up, dir));
    c.toppling = q >= 1 && tall;
    c.max_tilt = static_cast<float>(0.12 + 0.3 * u());
    // More energy shortens the wait: at q = 1 the factor is 3, giving 4.2 to 7.8 s, and from q = 3
    // on it is 1, giving 1.4 to 2.6 s.
    c.delay = c.toppling ? static_cast<float>((1.4 + 1.2 * u()) * (std::min(std::max(3 - q, 0.0), 3.0) + 1)) : 0.0f;
    c.height = static_cast<float>(H);
    c.width = static_cast<float>(W);
    c.standing = c.remaining = static_cast<float>(b_line);
    c.radius = static_cast<float>(radius);
    c.blast = static_cast<float>(R);
    // The pieces store this index before the collapse itself exists. No other collapse may be
    // added until it is appended at the end, or they would belong to the wrong one.
    const auto collapse_index = static_cast<std::uint32_t>(d.collapses.size());

    // 13. Thicknesses.
    const double t_wall = std::clamp(0.06 * s, 0.25, 0.45);
    const double floor_half = (H > 10.000000477 ? 0.32 : 0.24) / 2;

    // The skin targets, `part_of` and the plan's counts all use positions in this list, so once
    // planning is done it must not be reordered or shortened.
    std::vector<Planned> planned;
    auto to3 = [&](double x, double y, double z) { return centre + east * x + north * y + up * z; };

    // A wall panel facing the flight near the aircraft's outline is cut into cells of about
    // 0.32 m: those inside the outline are the hole, those around it its ragged rim (pushed in,
    // twisted, darkened, their glass smashed), and the rest of each row one piece. `at` places a
    // fraction of the chord at a height above the group base; `from`..`to` is its perimeter span.
    struct PanelCut {
        // The panel's foot is given twice: `bottom` is above the group's base and places the
        // cells, while `ext_bottom` is above the building's own ground and keeps the facade
        // drawing aligned across cells.
        double chord = 0, hs = 0, bottom = 0, ext_bottom = 0, from = 0, to = 0;
    };
    // Needs `outline` to be set. Cells are whole fractions of the panel, so they fill it without
    // gaps: a 3.2 m chord gives 10 columns. Values are worked out for the whole grid first, and
    // the rows are then turned into pieces.
    auto cut_panel = [&](const Planned& panel, const PanelCut& pc, auto&& at) {
        const int cols = static_cast<int>(std::max(round_half_away(pc.chord / 0.32), 1.0));
        const int rows = static_cast<int>(std::max(round_half_away(pc.hs / 0.32), 1.0));
        const double hr = pc.hs / rows;
        std::vector<float> value(static_cast<std::size_t>(rows * cols));
        std::vector<std::array<float, 2>> where(value.size());
        for (int ri = 0; ri < rows; ++ri)
            for (int ci = 0; ci < cols; ++ci) {
                const auto k = static_cast<std::size_t>(ri * cols + ci);
                const V3 cp = at((ci + 0.5) / cols, pc.bottom + (ri + 0.5) * hr);
                where[k] = outline->coords(cp);
                // Parts of a wall far ahead of or behind the impact along the flight would still
                // project onto the outline; the large value keeps them whole.
                if (std::abs(outline->depth(cp)) > 10) {
                    value[k] = 1000;
                    continue;
                }
                const auto& q = where[k];
                // Smooth noise moves the rim by up to 0.3 m and the draw by up to 0.06 m more, so
                // neighbouring cells follow a common ragged line with a little scatter.
                value[k] = outline->distance(q) + 0.3f * value_noise(seed0, 0.9f * q[0], 0.9f * q[1]) +
                           static_cast<float>(0.12 * u() - 0.06);
            }
        const double t = 2.0 * panel.half[1];
        // Builds one piece from columns c0 up to but not including c1 of one row, inheriting the
        // panel's turn, colours, push and style. With 10 columns over 3.2 m, columns 2 to 5 give a
        // piece 0.96 m wide centred at 0.35 of the chord, and its perimeter position is taken at
        // that same fraction.
        auto piece = [&](int ri, int c0, int c1) {
            Planned p = panel;
            const double mid = (c0 + c1) / 2.0 / cols, wc = pc.chord * (c1 - c0) / cols;
            const double hc = pc.bottom + (ri + 0.5) * hr;
            p.centre = at(mid, hc);
            p.half = {static_cast<float>(wc / 2), static_cast<float>(t / 2), static_cast<float>(hr / 2)};
            p.top = static_cast<float>(hc + hr / 2);
            p.ext[0] = static_cast<float>(pc.from + (pc.to - pc.from) * mid);
            p.ext[1] = static_cast<float>(pc.ext_bottom + (ri + 0.5) * hr);
            p.thickness = static_cast<float>(hr / 2);
            p.mass = static_cast<float>(3 * wc * hr * t);
            p.cut = true;
            return p;
        };
        for (int ri = 0; ri < rows; ++ri) {
            int run = -1;
            // The loop goes one step past the last column so that a run reaching the panel's edge
            // is still written out; the guards on `cols` keep that extra step from reading the
            // grid.
            for (int ci = 0; ci <= cols; ++ci) {
                const float v = ci < cols ? value[static_cast<std::size_t>(ri * cols + ci)] : 0.0f;
                if (ci < cols && v >= 2) {
                    if (run < 0) run = ci;
                    continue;
                }
                if (run >= 0) planned.push_back(piece(ri, run, ci)), run = -1;
                if (ci == cols) break;
                Planned p = piece(ri, ci, ci + 1);
                p.hole = v < 0;
                if (v >= 0) {
                    const auto& q = where[static_cast<std::size_t>(ri * cols + ci)];
                    if (v < 0.9f) {
                        // The disturbance fades from full at the hole's edge to none at 0.9 m. At
                        // 0.45 the weight is 0.5, so the cell is pushed 0.05 to 0.4 m along the
                        // flight and twisted by at most 0.2 radians.
                        const double w = 1 - v / 0.9;
                        const V3 axis = rand_dir();
                        p.centre += dv * ((0.1 + 0.7 * u()) * w);
                        p.rot = plane::normalize(plane::axis_angle(axis * ((0.05 + 0.35 * u()) * w)) * p.rot);
                    }
                    // Only the tint is darkened, down to 0.4 of itself at the rim; the base colour
                    // is left for the skin to use.
                    const float g2 = std::clamp((v + 0.6f * value_noise(seed1, 0.6f * q[0], 0.6f * q[1])) / 2, 0.0f, 1.0f);
                    const float dark = 0.4f + 0.6f * smooth(g2);
                    for (float& c : p.tint) c *= dark;
                    // The mark is bit 15 of the style number. Adding it a second time would carry
                    // into the wealth bits, so it is tested first.
                    const bool smashed = (static_cast<std::uint32_t>(std::max(p.ext[3], 0.0f)) & 32768u) != 0;
                    if (!smashed && v < 0.7f + 0.5f * value_noise(seed2, 1.3f * q[0], 1.3f * q[1])) p.ext[3] += 32768;
                }
                planned.push_back(p);
            }
        }
    };
    // 14. Walls: every run between corners cut into panels, every panel into storeys.
    for (const Tier& t : tiers) {
        const std::vector<P2>& o = t.outline;
        const std::size_t n = o.size();
        if (n < 3) continue;
        const double span = std::max(t.top - t.base, 1.0);
        // The tier is divided into whole storeys that fill it exactly: 30 m at a wished 3.4 m
        // gives 9 storeys of 3.33 m. The floors below repeat this sum so that slabs meet the panel
        // joints.
        const int storeys = static_cast<int>(std::max(round_half_away(span / h), 1.0));
        const double hs = span / storeys;
        std::vector<float> lengths{0};
        for (std::size_t i = 0; i < n; ++i) {
            const P2& a = o[i];
            const P2& b = o[(i + 1) % n];
            const float l = std::hypot(b[0] - a[0], b[1] - a[1]);
            // Holds one more entry than there are corners, each the perimeter covered so far.
            // Edges under 5 cm count as zero, so tiny digitised steps take up no wall length.
            lengths.push_back(lengths.back() + (l < 0.05f ? 0.0f : l));
        }
        const float total = lengths.back();
        std::vector<float> cuts{0};
        for (std::size_t i = 0; i < n; ++i) {
            const P2& a = o[(i + n - 1) % n];
            const P2& b = o[i];
            const P2& c2 = o[(i + 1) % n];
            const double ix = b[0] - a[0], iy = b[1] - a[1], ox = c2[0] - b[0], oy = c2[1] - b[1];
            const double li = std::hypot(ix, iy), lo = std::hypot(ox, oy);
            // A corner that turns by more than about 25 degrees starts a new run. Gentler bends
            // stay within a run, so a rounded wall is cut evenly instead of at each of its points.
            if (li > 0 && lo > 0 && (ix * ox + iy * oy) / (li * lo) < 0.906) cuts.push_back(lengths[i]);
        }
        cuts.push_back(total);
        std::sort(cuts.begin(), cuts.end());
        const bool ccw = area2(o) > 0;
        for (std::size_t r = 0; r + 1 < cuts.size(); ++r) {
            const double start = cuts[r], L = cuts[r + 1] - cuts[r];
            if (L < 0.3) continue;
            const int kp = static_cast<int>(std::max(round_half_away(L / s), 1.0));
            std::vector<double> bounds{start};
            // Inner joints shift by up to 0.3 of a panel either way. Two neighbours thus stay at
            // least 0.4 of a panel apart and keep their order: with 12 m in 4 panels, the first
            // joint falls between 2.1 and 3.9 m.
            for (int i = 1; i < kp; ++i) bounds.push_back(start + L * (i + 0.6 * u() - 0.3) / kp);
            bounds.push_back(start + L);
            for (int i = 0; i < kp; ++i) {
                const P2 a = outline_point(o, lengths, static_cast<float>(bounds[i]));
                const P2 b = outline_point(o, lengths, static_cast<float>(bounds[i + 1]));
                const double cx = b[0] - a[0], cy = b[1] - a[1], chord = std::hypot(cx, cy);
                if (chord < 0.3) continue;
                const double ux = cx / chord, uy = cy / chord;
                // On a counter-clockwise ring the outside is to the right of travel: walking east
                // gives a normal pointing south. A clockwise ring needs the opposite sign.
                const double nx = ccw ? uy : -uy, ny = ccw ? -ux : ux;  // outward
                // The panel's y axis points outwards and its z axis down, with x completing a
                // right-handed set. Depending on the ring's direction x may run against the
                // perimeter, and `sign` passes that on in the facade data.
                const V3 y3 = east * nx + north * ny, z3 = -up, x3 = cross(y3, z3);
                const V3 along = east * ux + north * uy;
                const float sign = dot(x3, along) >= 0 ? 1.0f : -1.0f;
                // The centre is set half a thickness inwards so that the outer face lies on the
                // outline.
                const double mx = (a[0] + b[0]) / 2.0 - nx * t_wall / 2, my = (a[1] + b[1]) / 2.0 - ny * t_wall / 2;
                for (int j = 0; j < storeys; ++j) {
                    Planned p;
                    p.rot = plane::quat_from_axes(x3, y3, z3);
                    const double hc = (j + 0.5) * hs + (t.base - low_base);
                    p.centre = to3(mx, my, hc);
                    p.half = {static_cast<float>(chord / 2), static_cast<float>(t_wall / 2), static_cast<float>(hs / 2)};
                    p.top = static_cast<float>(hc + hs / 2);
                    p.ext = {static_cast<float>((bounds[i] + bounds[i + 1]) / 2),
                             static_cast<float>(t.base + (j + 0.5) * hs - t.ground), std::max(t.facade_height, 1.0f) * sign,
                             t.style};
                    p.surface = 2;
                    p.push = to_f3(y3);
                    p.tint = p.base = t.wall;
                    p.thickness = static_cast<float>(hs / 2);
                    p.mass = static_cast<float>(3 * chord * hs * t_wall);
                    p.outer = true;
                    if (outline) {
                        const double facing = dot(dv, y3), size = std::max(chord, hs);
                        // Only panels whose outer face looks against the flight are cut. The
                        // margin widens for slanted walls, where the outline smears out: a 4 m
                        // panel at facing -0.5 is cut within 9 m, against 6 m when struck head on.
                        if (facing < -0.15 && std::abs(outline->depth(p.centre)) < size + 12 &&
                            outline->distance(p.centre) < 0.75 * size / std::max(-facing, 0.25) + 3) {
                            const PanelCut pc{chord, hs, j * hs + (t.base - low_base), t.base + j * hs - t.ground,
                                              bounds[i], bounds[i + 1]};
                            cut_panel(p, pc, [&](double f, double height) {
                                return to3(a[0] + (b[0] - a[0]) * f - nx * t_wall / 2, a[1] + (b[1] - a[1]) * f - ny * t_wall / 2,
                                           height);
                            });
                            continue;
                        }
                    }
                    planned.push_back(p);
                }
            }
        }
    }
    // 15. Floors: the outline's box along the dominant wall cut into cells, trimmed to the outline.
    const P2 perp{-dom[1], dom[0]};
    const V3 ax3 = east * dom[0] + north * dom[1];
    const V3 az3 = cross(ax3, up);
    const Quat floor_rot = plane::quat_from_axes(ax3, up, az3);
    for (const Tier& t : tiers) {
        const std::vector<P2>& o = t.outline;
        if (o.size() < 3) continue;
        const double span = std::max(t.top - t.base, 1.0);
        const int storeys = static_cast<int>(std::max(round_half_away(span / h), 1.0));
        const double hs = span / storeys;
        double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
        for (const P2& p : o) {
            const double a = p[0] * dom[0] + p[1] * dom[1], b = p[0] * perp[0] + p[1] * perp[1];
            a0 = std::min(a0, a), a1 = std::max(a1, a), b0 = std::min(b0, b), b1 = std::max(b1, b);
        }
        const auto cols = static_cast<std::uint32_t>(std::max(round_half_away((a1 - a0) / s), 1.0));
        const auto rows = static_cast<std::uint32_t>(std::max(round_half_away((b1 - b0) / s), 1.0));
        // The cells below read station `ci + 1`, so each list must hold one more value than there
        // are cells.
        const std::vector<float> sa = jittered_stations(g, cols, static_cast<float>((a1 - a0) / cols), static_cast<float>(a0));
        const std::vector<float> sb = jittered_stations(g, rows, static_cast<float>((b1 - b0) / rows), static_cast<float>(b0));
        auto at = [&](double a, double b) { return std::array<double, 2>{a * dom[0] + b * perp[0], a * dom[1] + b * perp[1]}; };
        auto in = [&](double a, double b) { const auto p = at(a, b); return inside(o, p[0], p[1]); };
        for (std::uint32_t ci = 0; ci < cols; ++ci)
            for (std::uint32_t ri = 0; ri < rows; ++ri) {
                double lo_a = sa[ci], hi_a = sa[ci + 1], lo_bb = sb[ri], hi_bb = sb[ri + 1];
                if (!in((lo_a + hi_a) / 2, (lo_bb + hi_bb) / 2)) continue;
                const double w0 = hi_a - lo_a, d0 = hi_bb - lo_bb;
                bool dropped = false;
                // A corner outside the outline pulls its two sides in by 16 % of the original
                // size, and the corners after it already see the change. Six rounds bound the
                // work; a cell that still sticks out after them is kept as it is.
                for (int round = 0; round < 6; ++round) {
                    const double ca = (lo_a + hi_a) / 2, cb = (lo_bb + hi_bb) / 2;
                    bool any = false;
                    for (int corner = 0; corner < 4; ++corner) {
                        const bool ha = corner & 1, hb = corner & 2;
                        const double pa = ha ? hi_a : lo_a, pb = hb ? hi_bb : lo_bb;
                        const double da = pa - ca, db = pb - cb, dl = std::hypot(da, db);
                        // Corners are tested a wall's thickness plus 0.1 m further out along the
                        // diagonal, so that slabs end inside the walls rather than cutting through
                        // them.
                        const double m = dl > 0 ? (t_wall + 0.1) / dl : 0;
                        if (in(pa + da * m, pb + db * m)) continue;
                        any = true;
                        if (ha) hi_a -= 0.16 * w0; else lo_a += 0.16 * w0;
                        if (hb) hi_bb -= 0.16 * d0; else lo_bb += 0.16 * d0;
                    }
                    if (!any) break;
                    // Four pulls on one side leave 36 % and the slab survives; a fifth leaves 20 %
                    // and drops it, which avoids thin slivers.
                    if (hi_a - lo_a < 0.3 * w0 || hi_bb - lo_bb < 0.3 * d0) {
                        dropped = true;
                        break;
                    }
                }
                if (dropped) continue;
                const double w = hi_a - lo_a, dp = hi_bb - lo_bb, ca = (lo_a + hi_a) / 2, cb = (lo_bb + hi_bb) / 2;
                // Outward push from the sides that stick out of the outline.
                V3 push{};
                const std::array<std::array<double, 4>, 4> sides{{{hi_a, cb, 1, 0}, {lo_a, cb, -1, 0}, {ca, hi_bb, 0, 1}, {ca, lo_bb, 0, -1}}};
                for (const auto& sd : sides)
                    if (!in(sd[0], sd[1])) push += ax3 * sd[2] + (east * perp[0] + north * perp[1]) * sd[3];
                push = normalise(push);
                const auto c2 = at(ca, cb);
                const float grey = static_cast<float>(0.3 * (0.85 + 0.2 * u()));
                const F3 floor_tint{grey * 1.04f, grey, grey * 0.94f};
                // `top_face` is measured from the tier's base, and the slab hangs below it.
                auto slab = [&](double top_face, bool roof, F3 tint) {
                    Planned p;
                    p.rot = floor_rot;
                    const double hc = top_face - floor_half + (t.base - low_base);
                    p.centre = to3(c2[0], c2[1], hc);
                    p.half = {static_cast<float>(w / 2), static_cast<float>(floor_half), static_cast<float>(dp / 2)};
                    p.top = static_cast<float>(hc + floor_half);
                    p.push = to_f3(push);
                    p.surface = 1;
                    p.thickness = static_cast<float>(floor_half);
                    // The mass uses the storey height, not the slab's own thickness: 3 by 3 m with
                    // 3.4 m storeys weighs 30.6.
                    p.mass = static_cast<float>(w * dp * hs);
                    p.outer = roof;
                    p.tint = p.base = tint;
                    planned.push_back(p);
                };
                // Starts at 1, so there is no slab at the tier's foot, and a single storey has
                // only its roof.
                for (int j = 1; j < storeys; ++j) slab(j * hs, false, floor_tint);
                const float rk = static_cast<float>(0.97 + 0.06 * u());
                // The roof sits 0.3 of a storey below the wall tops, at most 0.6 m, which leaves
                // the walls standing above it as a parapet.
                slab(span - std::min(0.3 * hs, 0.6), true, {t.roof[0] * rk, t.roof[1] * rk, t.roof[2] * rk});
            }
    }

    // 16. Where the photographed building stood, its triangles move the outer pieces onto its
    // surface, colour them and become their skins.
    std::vector<SkinTarget> targets;
    std::optional<SkinPlan> plan;
    std::vector<SkinPart> parts;
    std::vector<std::int32_t> part_of;
    if (photo && !photo->meshes.empty()) {
        for (const Planned& p : planned) targets.push_back({p.centre, p.rot, p.half, p.outer, p.tint, p.base});
        plan = plan_skin(targets, *photo, s, silhouette ? &impact : nullptr);
        // Only the centre and the tint are taken back; the turn and size of a piece stay as
        // planned.
        for (std::size_t i = 0; i < planned.size(); ++i) planned[i].centre = targets[i].centre, planned[i].tint = targets[i].tint;
        parts.push_back({});  // part 0: the identity, which carries nothing
        part_of.assign(planned.size(), -1);
    }

    // 17, 18. The blast: pieces within it are thrown out as chunks, the rest stay attached.
    struct Blown {
        V3 centre;
        F3 half{};
        double dist = 0;
        F3 push{};
        bool facade = false, cut = false;
    };
    std::vector<Blown> blown;
    int chunks = 0;
    double hole_depth = 0;
    int holes = 0;
    // With the aircraft's outline only its hole cells leave the walls, and a floor or roof goes
    // where the outline passes through it (points far behind or before the wall do not count);
    // a slab that stays near it is darkened.
    const double slab_reach = 12 + 0.12 * fin_speed;
    // Must run exactly once for each piece, because it also sums the hole's depth for the plate
    // behind it and darkens slabs that stay.
    auto silhouette_blows = [&](Planned& p) {
        if (p.surface > 1.5f) {
            if (p.hole) hole_depth += outline->depth(p.centre), ++holes;
            return p.hole;
        }
        const V3 lx = plane::rotate(p.rot, {0.7 * p.half[0], 0, 0}), lz = plane::rotate(p.rot, {0, 0, 0.7 * p.half[2]});
        float nearest = 1000;
        // A large slab can be crossed by the outline although its centre is clear, so four points
        // at 0.7 of its half sizes are tested too and the nearest decides.
        for (const V3& q : {p.centre, p.centre + lx, p.centre - lx, p.centre + lz, p.centre - lz}) {
            const double depth = outline->depth(q);
            nearest = std::min(nearest, depth >= -2 && depth <= slab_reach ? outline->distance(q) : 1000.0f);
        }
        if (nearest < 0.6f) return true;
        // The colour rises from about a third at 0.6 m to full at 3.5 m; at 1.75 m the factor is
        // 0.6.
        if (nearest < 3.5f)
            for (float& c : p.tint) c *= 0.2f + 0.8f * std::max(nearest / 3.5f, 0.0f);
        return false;
    };
    for (std::size_t pi = 0; pi < planned.size(); ++pi) {
        Planned& p = planned[pi];
        const double delta = length(p.centre - impact);
        if (outline ? silhouette_blows(p) : delta < R) {
            blown.push_back({p.centre, p.half, delta, p.push, p.surface > 1.5f, p.cut});
            // Runs from 1 at the impact to 0 at the blast radius. Hole cells can lie beyond that
            // radius, hence the floor at zero.
            const double f = std::max(1 - delta / R, 0.0);
            const V3 e = normalise(p.centre - impact);
            // Each blown piece throws at most two chunks, and the shared limit of 701 keeps a
            // large blast from flooding the record.
            for (int n = 0; n < 2 && chunks < 701; ++n) {
                const double u0 = u();
                // A small cell of a cut wall seldom throws a chunk, and one of its own size.
                if (p.cut && u0 < 0.75) break;
                const double sigma = p.cut ? (0.5 + 0.4 * u()) * std::max(p.half[0], p.half[2]) : (0.2 + 0.3 * u0) * s / 2;
                const double u2 = u();
                const bool slab = u2 < 0.6;
                F3 half;
                if (slab) {
                    const double u3 = u(), u4 = u();
                    half = {static_cast<float>(sigma), static_cast<float>((0.15 + 0.2 * u3) * sigma), static_cast<float>((0.6 + 0.4 * u4) * sigma)};
                } else {
                    const float r = static_cast<float>(0.6 * sigma);
                    half = {r, r, r};
                }
                const double B = 0.12 + 0.33 * u(), A = 5 + 13 * u();
                const V3 r = rand_dir();
                const double u5 = u(), u6 = u(), u7 = u();
                const V3 w1 = rand_dir();
                WreckPiece c2;
                c2.pos = p.centre + V3{w1.x * p.half[0], w1.y * p.half[1], w1.z * p.half[2]} * 0.5;
                const V3 w2 = rand_dir();
                const double u8 = u();
                c2.rot = plane::normalize(plane::axis_angle(w2 * (6 * u8)) * p.rot);
                const V3 w3 = rand_dir();
                const double u9 = u();
                c2.spin = w3 * (1 + 6 * u9);
                // Close in, a chunk carries 17 to 63 % of the incoming velocity, and at the rim 5
                // to 18 %; the outward kick fades in the same way.
                c2.vel = r * 3 + up * (4 * u5) + e * ((f + 0.3) * A) + velocity * ((f + 0.4) * B);
                c2.prev_pos = c2.pos, c2.prev_rot = c2.rot;
                c2.half_extent = half;
                const float shade = static_cast<float>(0.85 + 0.25 * u6);
                c2.tint = {0.33f * shade, 0.32f * shade, 0.30f * shade};
                // The remainder keeps a draw of exactly 1 within the twelve patterns.
                c2.mesh = slab ? first_pattern_mesh + static_cast<std::uint32_t>(std::floor(12 * u7)) % 12
                               : first_rock_mesh + static_cast<std::uint32_t>(std::floor(3 * u7)) % 3;
                c2.surface = 1;
                c2.impact_distance = static_cast<float>(delta);
                c2.thickness = half[1];
                c2.mass = 8 * half[0] * half[1] * half[2];
                c2.loose = 1;
                c2.state = 1;
                d.pieces.push_back(c2);
                ++chunks;
            }
            continue;
        }
        WreckPiece w;
        w.pos = w.prev_pos = p.centre;
        w.rot = w.prev_rot = p.rot;
        w.mesh = box_mesh;
        // Release spreads outwards at 24 m/s: a piece 48 m away waits 2.08 to 2.43 s. In a
        // toppling group the pieces get no delay of their own.
        w.release_delay = c.toppling ? 0.0f : static_cast<float>(0.35 * u() + delta / 24 + 0.08);
        w.pattern = static_cast<std::uint32_t>(std::floor(12 * u())) % 12;
        w.collapse = collapse_index;
        w.height = p.top;
        w.impact_distance = static_cast<float>(delta);
        w.push = p.push;
        w.half_extent = p.half;
        w.tint = p.tint;
        w.ext = p.ext;
        w.surface = p.surface;
        w.thickness = p.thickness;
        w.mass = p.mass;
        w.above_break = c.toppling && dot(p.centre - centre, up) > b_line;
        const bool facade = p.surface > 1.5f;
        const auto type = (static_cast<std::uint32_t>(std::max(p.ext[3], 0.0f)) >> 8) & 15;
        w.reinforced = H > 10 && !p.cut && (!facade || type != 3);
        w.outer = p.outer;
        if (plan && (p.outer || plan->given[pi] > 0)) {
            // When the parts run out, a piece gets part 0, which has no triangles. The drawing
            // then still treats it as skinned but does not hide it while it stands.
            if (parts.size() < max_skin_parts) {
                parts.push_back({{}, {}, targets[pi].base});
                w.skin_part = static_cast<std::int32_t>(parts.size() - 1);
            } else {
                w.skin_part = 0;
            }
            part_of[pi] = w.skin_part;
        }
        d.pieces.push_back(w);
        // Counts the pieces within the radius, which is all that stay when the radius is infinite.
        // With none, the collapse's timer starts at 0 instead of -1.
        if (delta < radius) ++c.attached;
    }

    // 19. Behind the aircraft-shaped hole a dark plate closes the view into the building.
    if (outline && holes > 0) {
        const double D = hole_depth / holes + 4;
        // True when, at `x` along the aircraft's lateral axis, four points around the plate's
        // depth all lie inside some tier, so that the plate does not show outside the building.
        auto belongs = [&](double x) {
            for (const double v : {-1.5, 2.5})
                for (const double e : {-0.8, 0.8}) {
                    const V3 q = impact + dv * (D + e) + outline->a * x + outline->b * v;
                    const P2 pq = plane(q);
                    const double hq = dot(q - centre, up) + low_base;
                    const bool in = std::any_of(tiers.begin(), tiers.end(), [&](const Tier& t) {
                        return t.outline.size() >= 3 && hq >= t.base && hq <= t.top && inside(t.outline, pq[0], pq[1]);
                    });
                    if (!in) return false;
                }
            return true;
        };
        // Probes in half-metre steps up to 10 m on each side and keeps the last one inside. With 3
        // m on the right and 5 m on the left, the plate is 8 m wide and shifted 1 m to the left.
        const float right = probe_extent([&](float x) { return belongs(x); }, 1);
        const float left = probe_extent([&](float x) { return belongs(-x); }, 1);
        const double w = static_cast<double>(right) + left;
        if (w > 1 && belongs(0)) {
            WreckPiece plate;
            plate.pos = plate.prev_pos = facade_point(impact, dv, outline->a, outline->b, D, (right - left) / 2);
            const V3 px = outline->a, py = normalise(cross(outline->b, outline->a));
            plate.rot = plate.prev_rot = plane::quat_from_axes(px, py, cross(px, py));
            plate.half_extent = {static_cast<float>(w / 2), 0.15f, 2};
            plate.tint = {0.012f, 0.011f, 0.01f};
            plate.surface = 1;
            plate.release_delay = 0.1f;
            plate.collapse = collapse_index;
            plate.height = static_cast<float>(dot(plate.pos - centre, up) + 2);
            // Distance zero puts the plate within the radius when the whole group is released,
            // matching the count below; otherwise the largest float keeps it out of both.
            plate.impact_distance = q >= 1 ? 0.0f : std::numeric_limits<float>::max();
            plate.thickness = 2;
            plate.mass = static_cast<float>(8 * (w / 2) * 0.15 * 2);
            plate.quiet = 1;
            d.pieces.push_back(plate);
            if (q >= 1) ++c.attached;
        }
    }

    // 20. Glass and dust of what was blown out; a cut cell throws little of either.
    int sprays = 0;
    for (const Blown& b : blown) {
        const double f = std::max(1 - b.dist / R, 0.0);
        const float largest = std::max({b.half[0], b.half[1], b.half[2]});
        // The limit is checked before spraying, so the last spray may pass it: 65 whole panels at
        // 14 shards each reach 910.
        if (b.facade && sprays < 900) {
            const F3 dir = b.push[0] == 0 && b.push[1] == 0 && b.push[2] == 0 ? to_f3(dv) : b.push;
            const int count = b.cut ? 3 : 14;
            emit_spray(d, b.centre, largest, dir, to_f3(velocity * (0.15 * f)), static_cast<std::uint64_t>(count), out);
            sprays += count;
        }
        if (u() < (b.cut ? 0.06 : 0.6))
            emit_debris(d, b.centre, to_f3(normalise(b.centre - impact)), to_f3(velocity * 0.4), std::clamp(largest, 1.5f, 4.0f), out);
    }
    // 21. A tall group goes down in a cloud of its own.
    if (tall) {
        for (int i = 0; i < 40; ++i) {
            const V3 sp = rand_dir();
            // The cloud leans towards the side of the impact, while its random part still sends
            // some of it elsewhere.
            const V3 thrown = normalise(rand_dir() + dir * 0.8);
            DebrisParticle p;
            p.position = crash::d3(impact + sp * (R / 2));
            const double sp1 = 4 + 12 * u(), rise = 3 * u();
            p.vel = to_f3(thrown * sp1 + up * rise);
            p.life = static_cast<float>(8 + 8 * u());
            p.size0 = static_cast<float>(3 + 3 * u());
            p.size1 = static_cast<float>(14 + 12 * u());
            p.temp = 0.1f, p.kind = 7, p.drag = 0.9f, p.buoy = 0.25f;
            p.alpha = static_cast<float>(0.3 + 0.2 * u());
            p.seed = uniform(g);
            out.push_back(p);
        }
    } else {
        d.activity += 0.3f;
    }
    // Comes after the pieces have been sorted, because `part_of` must already say which ones
    // stayed and carry a part; -1 marks those that do not.
    if (plan) c.skin = make_skin(*plan, *photo, targets, part_of, std::move(parts));
    // 22. The collapse joins the record.
    if (c.attached == 0) c.timer = 0;
    d.collapses.push_back(c);
    // Runs last so that the pieces just added count towards the limit as well.
    cap_pieces(d);
}

}  // namespace vz::destruct
