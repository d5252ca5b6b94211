/*
 * Turns the storm cells of the weather into two results: what the air does at one point, and a
 * changing set of lightning flashes with their thunder. For the first, the point is placed in a
 * wind-aligned frame for each cell; rain, turbulence and hail merge by maximum while vertical
 * motion and outflow add up. For the second, a step ages the flashes, fires due scheduled strikes,
 * then draws chances per cell and builds bolts from displaced midpoints. The flashes share one
 * random state, so adding, dropping or reordering a draw changes the flashes that follow.
 */
#include "weather/storm.h"
#include "core/random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vz::storm {

using weather::cloud_radius_km;
using weather::earth_radius_m;
using weather::length;
using weather::normalise;
using weather::sm;
using weather::ss;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

double mix(double a, double b, double t) { return a + (b - a) * t; }

// Removes the given share of the component along a unit axis, then normalises. Share 1 leaves a
// perpendicular direction; share 0.7 turns an axial component of 0.5 into 0.15 before scaling.
Vec3 flatten(Vec3 v, Vec3 axis, double share) { return normalise(v - share * weather::dot(v, axis) * axis); }

}  // namespace

Vec3 downwind_at(const weather::Weather& w, Vec3 position) {
    weather::LocalFrame f = weather::local_frame(position);
    // Written as a negated test so that a wind speed that is not a number also falls back to east.
    if (!(w.wind_speed > 0.05)) return f.east;
    // The wind is stored as the direction it comes from, hence the half turn: from 270 gives 450
    // degrees, which is due east.
    double toward = (w.wind_from + 180.0) * deg;
    return std::cos(toward) * f.north + std::sin(toward) * f.east;
}

// W has to be a unit vector, because the offsets are plain dot products with it and are read as
// metres.
CellFrame cell_frame(const weather::Weather& w, const weather::StormCell& cell, Vec3 position, Vec3 W) {
    CellFrame f;
    double base = weather::effective_base(w);
    f.hb = length(position) - earth_radius_m - base;
    f.R = cell.radius * 1000.0;
    f.mat = cell.maturity;
    f.htop = (0.3 + 0.7 * sm(f.mat / 0.55)) * (cell.top - base);
    // Maturity above 1 is read as supercell share: 1.4 gives 0.4, and 2 or more gives 1.
    f.sup = std::clamp(f.mat - 1, 0.0, 1.0);
    // The seed packs two values: 24.25 gives a line half-length of 12000 m and a fraction of 0.25
    // for the wave pattern. A negative whole part gives no line.
    double whole = std::floor(static_cast<double>(cell.seed));
    f.L2 = 500.0 * std::max(whole, 0.0);
    f.seed = cell.seed - whole;
    f.W = W;
    // Up crossed with downwind, so X points to the left when looking downwind.
    f.X = normalise(cross(normalise(position), W));
    Vec3 c{cell.centre[0], cell.centre[1], cell.centre[2]};
    // The point is projected onto the cloud sphere in km and shifted by the drift, so the stored
    // centres need not move. lightning_step subtracts the same drift from the centre; the two
    // signs must stay opposite.
    Vec3 v = (normalise(position) * cloud_radius_km + w.drift / 1000.0 - c) * 1000.0;
    f.dw = weather::dot(v, W);
    f.cxl = weather::dot(v, f.X);
    // Zero alongside the line, otherwise the distance past its end with the sign kept: a
    // half-length of 12000 and cxl of -15000 give -3000.
    f.cx = (f.cxl < 0 ? -1.0 : 1.0) * std::max(std::abs(f.cxl) - f.L2, 0.0);
    return f;
}

CellEffects cell_effects(const weather::Weather& w, Vec3 position, double h, double t) {
    CellEffects out{};
    if (w.storm_cells.empty()) return out;
    const Vec3 W = downwind_at(w, position);
    const double S300 = ss(0, 300, h), S250 = ss(0, 250, h);
    const double F900 = 1 - ss(150, 900, h), F1000 = 1 - ss(150, 1000, h);
    double rain = 0, inside = 0, turb = 0, vert = 0, hail = 0;
    Vec3 outflow;
    for (std::size_t i = 0; i < w.storm_cells.size(); ++i) {
        const CellFrame f = cell_frame(w, w.storm_cells[i], position, W);
        const double R = f.R, sup = f.sup, mat = f.mat, hb = f.hb, htop = f.htop, dw = f.dw, cx = f.cx;
        // R is a divisor from here on; the negated form also skips a radius that is not a number.
        if (!(R > 0)) continue;
        const bool line = f.L2 > 0;
        const double mature = ss(0.5, 0.8, mat);
        // With mature at 1 the anvil reaches 3.8 R downwind for a line, 5.5 R for an ordinary cell
        // and 11.5 R at full supercell share.
        const double reach_dn = R * (1 + mix(line ? 2.8 : 4.5, 10.5, sup) * mature);
        const double reach_up = R * (0.8 + 0.35 * mature + 0.45 * sup);
        // The anvil widens downwind only, by 0.45 m per metre, or 0.30 at full supercell share.
        const double half = R * (1 + 0.6 * mature + 0.4 * sup) + std::max(dw, 0.0) * (0.45 - 0.15 * sup);
        // Elliptical distance with separate upwind and downwind reach, so 1 lies on the anvil's
        // nominal edge.
        const double a = std::hypot(dw / (dw > 0 ? reach_dn : reach_up), cx / half);
        const double anvil = mature * (1 - ss(0.5, 1.05, a));
        // Far from the tower, or more than 2000 m over its top, the rest is skipped and only anvil
        // turbulence can count. For a single cell of 4000 m radius this begins at 12.8 km.
        if (std::hypot(dw, cx) > (line ? 5.0 : 3.2) * R || hb > htop + 2000) {
            if (hb < htop + 2000) turb = std::max(turb, 0.7 * (1 + 0.5 * sup) * anvil);
            continue;
        }
        // The rain shaft sits a little downwind of the centre.
        const double sdw = dw - (0.45 - 0.13 * sup) * R, scx = f.cxl - 0.28 * sup * R;
        const double r_shaft = std::hypot(sdw, scx);
        // Distance in shaft radii: 1 lies at 0.8 R for an ordinary cell and at 0.42 R for a full
        // supercell.
        const double by = r_shaft / ((0.8 - 0.38 * sup) * R);
        // Distance behind a wavy leading edge, positive on the upwind side. The two sines move the
        // edge between 1.21 R and 1.59 R downwind, and the seed fraction gives each line its own
        // bends.
        const double u = R * (1.4 + 0.12 * std::sin(40 * f.seed + f.cxl / 9000) + 0.07 * std::sin(17 * f.seed + f.cxl / 3700)) - dw;
        double t0, t1, e_end = 1, e_in = 1, e_core = 1;
        if (line) {
            e_end = 1 - ss(f.L2 - 0.3 * R, f.L2 + 0.7 * R, std::abs(f.cxl));
            e_in = ss(0.455 * R, 0.715 * R, u);
            e_core = 1 - ss(1.25 * R, 1.85 * R, u);
            double tail = 0.35 * (1 - ss(1.85 * R, 4.25 * R, u));
            // The blend gives 1 where e_core is 1 and sinks to the tail value where it is 0, which
            // leaves lighter rain trailing behind the core.
            t0 = t1 = ((1 - tail) * e_core + tail) * e_in * e_end;
        } else {
            t0 = 1 - ss(0.85 + 0.15 * sup, 1.45 - 0.3 * sup, by);
            t1 = 1 - ss(0.35 + 0.27 * sup, 1, by);
        }
        // The supercell factor can reach 1.8, so the product is capped to keep the rain strength
        // within 1.
        const double ae = std::min(1.0, (1 + 0.8 * sup) * ss(900, 2200, R) * ss(1800, 3500, htop) *
                                            (0.35 + 0.4 * ss(0.45, 0.8, mat) + 0.25 * ss(2500, 6000, R)));
        // Downwind lean in metres per metre of height: with mature and sup both 1 it is 0.30, so
        // the axis at 10000 m lies 3000 m downwind.
        const double lean = 0.12 + 0.1 * mature + 0.08 * sup;
        const double hp = std::max(hb, 0.0);
        // The floor of 1 m keeps the division finite for a tower without height.
        const double q = std::min(hp / std::max(htop, 1.0), 1.2);
        // Distance from the leaning axis in units of the local tower radius, which changes with
        // the relative height q. Below the base hp is 0, so no lean applies there.
        const double ab = std::hypot(dw - lean * hp, cx) / ((0.82 - 0.2 * sup) * R * (1 - 0.28 * sm(std::min(q / 0.9, 1.0))));
        const bool in_cloud = hb >= 0 && hb < htop;
        const double in_tower = in_cloud ? 1 - ss(0.85, 1.08, ab) : 0.0;
        inside = std::max(inside, in_tower);
        double rr = 0;
        if (hb < 0) rr = std::max(t1, 0.3 * t0) * ae;
        else if (in_cloud)
            rr = std::max((1 - ss(0.4, 1, ab)) * ss(0.3, 0.7, mat) * (1 - 0.65 * ss(0.35, 0.6, q)),
                          (1 - sm(hb / 1500)) * ae * t1);
        // The maximum is taken so that overlapping cells do not add up their rain.
        rain = std::max(rain, rr);
        if (sup > 0 && hb < 0.6 * htop) hail = std::max(hail, (1 - ss(0.3, 0.75, by)) * sup);

        // Updraft core as a bell curve centred 0.25 R upwind of the leaning axis; at 0.6 R from
        // that centre it has dropped to 1/e, about 0.37.
        const double bS = std::exp(-std::pow(std::hypot(0.25 * R + dw - lean * hp, cx) / (0.6 * R), 2));
        const double profile = hb < 0 ? 0.15 + 0.35 * ss(-1500, 0, hb)
                                      : (0.75 + 0.5 * sm(std::min(2 * q, 1.0))) * (1 - ss(0.55, 1.05, q));
        const double ao = ss(2500, 8000, R);
        const double aC = line ? e_end * e_in * e_core : std::exp(-std::pow(by / 0.85, 2));
        const double b1 = hb < 0 ? S300 : 1 - sm(std::min(2 * q, 1.0));
        // Updraft minus downdraft, summed over the cells. With sup and ao at 1 and full maturity
        // the strengths are 32 and 18 m/s before the shape factors.
        vert += (12 * sup + 13 * ao + 7) * bS * profile * (0.35 + 0.65 * std::min(mat, 1.0)) -
                (6 * sup + 7 * ao + 5) * ae * aC * b1;
        double d = 0;
        if (line) {
            // The gust front is a narrow band centred 300 m behind the leading edge; for R of 5000
            // m its width scale is 975 m.
            d = mature * e_end * std::exp(-std::pow((u - 300) / (0.195 * R), 2));
            // Lift is added only up to 300 m above the cloud base. Higher up d itself is reduced
            // instead, which also lowers its part in the turbulence below.
            if (hb < 300) vert += (4 * ao + 5) * d * S250;
            else d *= 1 - ss(300, 1500, hb);
        }
        const double K = (0.35 + 0.65 * std::min(mat, 1.0)) * (3.5 * sup + 2.2 * ao + 3.4 + 1.6 * ss(3000, 10500, htop));
        // The argument runs from 0 at the tower radius to 1 at three radii.
        const double near = 1 - ss(0, 1, (std::hypot(dw, cx) / R - 1) / 2);
        const double rn = std::min(1.0, (line ? 0.5 + 0.5 * e_in * e_core : 1.0) * t1 * ae);
        double burst = 0;
        if (!line && hb < 0)
            burst = std::min(1.0, std::exp(-std::pow(r_shaft / (1.3 * R), 2)) * r_shaft / (0.8 * R) * ae * 1.4 * F900) * 0.6;
        // The phase comes from the cell's index, so neighbouring cells flicker out of step and
        // reordering the list shifts the flicker.
        const double k = 1.731 * static_cast<double>(i);
        // The weights add up to 1.25, so the divided sum stays within -1 and 1 and fl between
        // about -0.89 and 1.33.
        const double fl = ((0.25 * std::sin(4.1 * k + 1.37 * t) + 0.4 * std::sin(2.3 * k + 0.53 * t) +
                            0.6 * std::sin(k + 0.21 * t)) / 1.25 + 0.2) / 0.9;
        // One minus the product of the complements joins the sources without passing 1: two
        // sources of 0.5 give 0.75. K then sets the scale.
        turb = std::max(turb, (0.7 + 0.45 * sm(fl)) * K *
                                  (1 - (1 - 0.12 * anvil) * (1 - 0.22 * near) * (1 - burst) * (1 - 0.75 * std::min(d, 1.0)) *
                                           (1 - std::min(4 * bS * aC, 1.0)) * (1 - 0.6 * rn) * (1 - in_tower)));
        if (hb < 0 && ae > 0) {
            if (!line) {
                // At the shaft's centre the outward direction is undefined, so the last metre is
                // left out of the division.
                if (r_shaft > 1) {
                    // The radial outflow is zero at the centre, peaks near 0.92 R and dies away
                    // outside.
                    double mag = (10 * ao + 6) * ae * (r_shaft / (0.8 * R)) * std::exp(-std::pow(r_shaft / (1.3 * R), 2)) * 1.6 * F900;
                    outflow += mag * ((sdw * f.W + scx * f.X) / r_shaft);
                }
            } else {
                // Behind the edge the push blows downwind; the pull has the opposite sign and
                // draws air towards the line.
                double push = ss(-200, 600, u) * (1 - ss(2.15 * R, 4.15 * R, u)) * (9 * ao + 10) * ae;
                double pull = 3 * std::exp(-std::pow(u / (2 * R), 2)) * (1 - ss(-200, 400, u));
                Vec3 up = normalise(position);
                Vec3 hw = normalise(f.W - weather::dot(f.W, up) * up);
                outflow += (push - pull) * e_end * mature * F1000 * hw;
            }
        }
    }
    out[0] = std::min(rain, 1.0);
    out[1] = inside;
    out[2] = turb;
    out[3] = vert;
    out[4] = outflow.x;
    out[5] = outflow.y;
    out[6] = outflow.z;
    out[7] = hail;
    return out;
}

// ---------------------------------------------------------------- lightning

double uniform(std::uint64_t& x) {
    xorshift64(x);
    // The top 53 bits fill a double exactly, so the result lies in 0 up to but not including 1.
    return static_cast<double>(x >> 11) * 0x1.0p-53;
}

// Points are drawn in a cube and kept only inside the unit ball, which makes all directions
// equally likely. The number of draws therefore varies from call to call.
Vec3 random_unit(std::uint64_t& rng) {
    for (;;) {
        Vec3 v{2 * uniform(rng) - 1, 2 * uniform(rng) - 1, 2 * uniform(rng) - 1};
        // Very short vectors are rejected as well, since dividing by their length would magnify
        // rounding.
        double l2 = weather::length2(v);
        if (l2 > 1e-4 && l2 <= 1) return v / std::sqrt(l2);
    }
}

// Splits each piece at a displaced midpoint once per level, so 5 levels give 32 segments and 33
// points. Segments are appended to the caller's list, and the points are returned so that branches
// can start from them.
std::vector<Vec3> bolt_segments(std::uint64_t& rng, Vec3 start, Vec3 end, int levels, double amplitude,
                                float brightness, std::uint32_t generation, double param_from, double param_to,
                                bool taper, std::vector<BoltSegment>& segments_out) {
    static constexpr double table[8] = {1.6, 1.45, 1.35, 1.25, 0.9, 0.42, 0.18, 0.1};
    std::vector<Vec3> pts{start, end};
    Vec3 axis = normalise(end - start);
    // The table has eight entries, one per level, so more levels would read past it.
    levels = std::clamp(levels, 0, 8);
    for (int i = 0; i < levels; ++i) {
        double A = table[i] * amplitude;
        std::vector<Vec3> next;
        next.reserve(pts.size() * 2 - 1);
        for (std::size_t s = 0; s + 1 < pts.size(); ++s) {
            Vec3 p = pts[s], q = pts[s + 1];
            double len = length(q - p);
            Vec3 r = flatten(random_unit(rng), axis, 0.7);
            // The split falls between 30 and 70 percent of the piece, and the offset scales with
            // its length. At amplitude 0.17 the first split of a 3200 m bolt has an offset vector
            // of 870 m.
            Vec3 m = p + (0.3 + 0.4 * uniform(rng)) * (q - p) + len * A * r;
            next.push_back(p);
            next.push_back(m);
        }
        next.push_back(pts.back());
        pts = std::move(next);
    }
    // Both ends are kept even at zero levels, so n is at least 1 and can be divided by.
    std::size_t n = pts.size() - 1;
    for (std::size_t j = 0; j < n; ++j) {
        BoltSegment s;
        s.from = pts[j];
        s.to = pts[j + 1];
        s.brightness = brightness;
        s.generation = generation;
        s.param = static_cast<float>(param_from + (param_to - param_from) * static_cast<double>(j) / static_cast<double>(n));
        // Measured at the segment's middle: with 16 segments the taper falls from about 0.95 to
        // 0.17.
        s.taper = taper ? static_cast<float>(1 - 0.85 * std::pow((static_cast<double>(j) + 0.5) / static_cast<double>(n), 0.8)) : 1.0f;
        segments_out.push_back(s);
    }
    return pts;
}

void bolt_branches(std::uint64_t& rng, const std::vector<Vec3>& points, Vec3 ground_up, double ground_height,
                   int count, std::uint32_t generation, double param, std::vector<BoltSegment>& segments_out) {
    if (points.size() < 4 || count <= 0) return;
    const double n = static_cast<double>(points.size());
    for (int b = 0; b < count; ++b) {
        // The power favours the start of the channel, and its last part gets no branch: 129 points
        // give indices 2 to 104.
        auto idx = static_cast<std::size_t>(std::floor((0.02 + 0.8 * std::pow(uniform(rng), 1.3)) * (n - 2)));
        idx = std::min(idx, points.size() - 2);
        Vec3 v = points[idx];
        Vec3 dc = normalise(points[idx + 1] - v);
        Vec3 dr = flatten(random_unit(rng), ground_up, 1.0);
        Vec3 dir = normalise(0.6 * dc + 0.8 * dr - 0.35 * ground_up);
        // The generation test comes first, so second-generation branches use no draw here.
        if (generation == 1 && uniform(rng) < 0.3) dir = normalise(dir + 0.3 * ground_up);
        double above = length(v) - earth_radius_m - ground_height;
        // Length follows the height above ground: a first-generation branch from 3000 m is 375 to
        // 900 m long.
        double len = (0.25 + 0.35 * uniform(rng)) * std::max(above, 50.0) / (static_cast<double>(generation) + 1);
        // The parameter continues from the parent's and covers half of what remains: a start at
        // 0.4 ends at 0.7.
        double pf = static_cast<double>(idx) / n * (1 - param) + param;
        double pt = std::min((1 - pf) * 0.5 + pf, 1.0);
        bool first = generation == 1;
        auto pts = bolt_segments(rng, v, v + len * dir, first ? 5 : 4, 0.2, first ? 0.45f : 0.25f, generation, pf, pt,
                                 true, segments_out);
        // The nested call passes generation 2, which fails this test, so the recursion stops
        // there.
        if (first && uniform(rng) < 0.35) bolt_branches(rng, pts, ground_up, ground_height, 1, 2, pf, segments_out);
    }
}

void intracloud_flash(Flash& out, std::uint64_t& rng, Vec3 P, double L, double energy, bool first_full) {
    // Everything is reset here, so callers must set age or scale after this call.
    out = Flash{};
    Vec3 up = normalise(P);
    // Otherwise 3 to 8 strokes.
    int strokes = first_full ? 5 : static_cast<int>(std::floor(6 * uniform(rng))) + 3;
    double time = 0;
    for (int k = 0; k < strokes; ++k) {
        double intensity = first_full && k == 0 ? 1.0 : 0.25 + 0.75 * uniform(rng);
        out.strokes.emplace_back(time, intensity);
        Vec3 d1 = flatten(random_unit(rng), up, 0.75), d2 = flatten(random_unit(rng), up, 0.75);
        Vec3 c = P + 0.6 * uniform(rng) * L * d1;
        double half = (0.3 + 0.6 * uniform(rng)) * L;
        out.stroke_channels.emplace_back(c - half * d2, c + half * d2);
        time += 0.04 + 0.12 * uniform(rng);
    }
    // Only the first stroke's channel is turned into segments; the others exist as end points
    // alone.
    auto [a, b] = out.stroke_channels.front();
    auto pts = bolt_segments(rng, a, b, 6, 0.2, 0.7f, 0, 0, 1, false, out.segments);
    int branches = static_cast<int>(std::floor(4 * uniform(rng))) + 2;
    for (int i = 0; i < branches; ++i) {
        auto idx = std::min(static_cast<std::size_t>(std::floor(uniform(rng) * static_cast<double>(pts.size() - 1))), pts.size() - 1);
        Vec3 dir = flatten(random_unit(rng), up, 0.75);
        double len = (0.2 + 0.4 * uniform(rng)) * L;
        double pf = static_cast<double>(idx) / static_cast<double>(pts.size());
        bolt_segments(rng, pts[idx], pts[idx] + len * dir, 4, 0.22, 0.4f, 1, pf, std::min(pf + 0.5, 1.0), true, out.segments);
    }
    out.age = 0;
    out.decay = 0;
    out.energy = energy;
    out.duration = out.strokes.back().first + 0.3;
    out.scale = 1;
    out.ground = false;
}

void ground_strike(Flash& out, std::uint64_t& rng, Vec3 S, Vec3 G, double ground_height, double energy,
                   bool fixed_pattern, bool positive) {
    out = Flash{};
    auto main = bolt_segments(rng, S, G, 7, 0.17, 1.0f, 0, 0, 1, false, out.segments);
    int branches = static_cast<int>(std::floor(3.5 * uniform(rng))) + 2;
    // Must follow the main channel, whose points the branches grow from.
    bolt_branches(rng, main, normalise(G), ground_height, branches, 1, 0, out.segments);
    Vec3 up = normalise(S);
    Vec3 dir = flatten(random_unit(rng), up, 1.0);
    double span = length(S - G);
    // A side channel at cloud level: for a 4000 m span it ends 320 m higher and 1400 m sideways,
    // or 5200 m when positive.
    Vec3 E = S + 0.08 * span * up + (positive ? 1.3 : 0.35) * span * dir;
    bolt_segments(rng, S, E, positive ? 6 : 5, 0.22, 0.7f, 1, 0, 1, true, out.segments);
    // Tested before the fixed pattern, so positive wins when both are set.
    if (positive) {
        out.strokes = {{0, 1}, {0.14, 0.4}, {0.38, 0.25}};
        out.decay = 0.03 + 0.02 * uniform(rng);
        out.duration = 1.2;
    } else if (fixed_pattern) {
        out.strokes = {{0, 1}, {0.075, 0.7}, {0.15, 0.7}, {0.225, 0.7}};
        out.decay = 0.03;
        out.duration = 0.725;
    } else {
        out.strokes = {{0, 1}};
        // Zero to three further strokes; the power below 1 shifts the odds towards more.
        int more = static_cast<int>(std::floor(4 * std::pow(uniform(rng), 0.8)));
        double t = 0;
        for (int i = 0; i < more; ++i) {
            t += 0.035 + 0.085 * uniform(rng);
            out.strokes.emplace_back(t, 0.35 + 0.5 * uniform(rng));
        }
        out.decay = 0.02 + 0.015 * uniform(rng);
        out.duration = 0.5 + t;
    }
    // Return strokes reuse one path, and the list must match the strokes in length.
    for (std::size_t i = 0; i < out.strokes.size(); ++i) out.stroke_channels.emplace_back(S, G);
    out.age = 0;
    out.energy = energy;
    out.scale = 1;
    out.ground = true;
}

void queue_thunder(LightningState& state, const Flash& flash, Vec3 listener) {
    double nearest = std::numeric_limits<double>::infinity(), farthest = 0;
    Vec3 np;
    for (const auto& s : flash.segments) {
        // Only the main channel counts, so branches neither shorten the delay nor change the
        // direction.
        if (s.generation != 0) continue;
        double d = length(s.from - listener);
        if (d < nearest) { nearest = d; np = s.from; }
        farthest = std::max(farthest, d);
    }
    // Nothing is queued beyond 40 km, nor for a flash without main segments, whose distance stays
    // infinite.
    if (!(nearest <= 40000.0)) return;
    Thunder t;
    // Sound at 343 m/s: 3430 m takes 10 s. A flash with a negative age adds its remaining wait.
    t.delay = nearest / 343.0 + std::max(-flash.age, 0.0);
    t.nearest = nearest;
    t.farthest = farthest;
    t.loudness = (flash.ground ? 1.0 : 0.55) * flash.energy;
    t.direction = normalise(np - listener);
    state.thunder.push_back(t);
}

void lightning_step(weather::Weather& w, double dt, double clock, Vec3 aircraft, Vec3 listener,
                    const std::function<std::optional<double>(double, double)>& ground_at) {
    LightningState& L = w.lightning;
    auto& rng = L.rng;
    for (auto& f : L.flashes) f.age += dt;
    // Expired flashes go before the cells are tried, which frees room under the limit of 12.
    std::erase_if(L.flashes, [](const Flash& f) { return f.age >= f.duration; });

    const double base = weather::effective_base(w);
    // Gives 0 when there is no callback, no value or a value that is not finite.
    auto ground_height = [&](Vec3 unit) {
        if (!ground_at) return 0.0;
        double lat = std::asin(std::clamp(unit.z, -1.0, 1.0)) / deg, lon = std::atan2(unit.y, unit.x) / deg;
        auto g = ground_at(lat, lon);
        return g && std::isfinite(*g) ? *g : 0.0;
    };

    // Strikes the command line scheduled.
    for (std::size_t i = 0; i < L.strikes.size();) {
        ScheduledStrike s = L.strikes[i];
        if (!(s.time <= clock)) { ++i; continue; }
        // The last entry fills the gap, so the index stays put to test it next; s is a copy and
        // survives this.
        L.strikes[i] = L.strikes.back();
        L.strikes.pop_back();
        Vec3 dir = weather::point_at(aircraft, s.distance_km, s.bearing_deg);
        Flash f;
        if (!s.ground) {
            intracloud_flash(f, rng, dir * (earth_radius_m + base + 4500), 3500, 1.0, true);
        } else {
            double g = ground_height(dir);
            Vec3 v = random_unit(rng);
            Vec3 horiz = normalise(v - weather::dot(v, dir) * dir);
            Vec3 start = dir * (earth_radius_m + base + 3200) + 500.0 * horiz;
            ground_strike(f, rng, start, dir * (earth_radius_m + std::max(g, 0.0)), g, 1.2, true, false);
        }
        // Set after the builder, which resets the age, and before the thunder reads it.
        f.age = clock - s.time;
        queue_thunder(L, f, listener);
        L.flashes.push_back(std::move(f));
    }

    // The cells' own flashes.
    const Vec3 W = downwind_at(w, aircraft);
    for (const auto& cell : w.storm_cells) {
        const double mat = cell.maturity, R = cell.radius * 1000.0;
        if (!(R > 0)) continue;
        const double whole = std::max(std::floor(static_cast<double>(cell.seed)), 0.0);
        const double L2 = 500.0 * whole;
        const double sup = std::clamp(mat - 1, 0.0, 1.0);
        const double depth = cell.top - base;
        const double htop = (0.3 + 0.7 * sm(mat / 0.55)) * depth;
        const double h_t = base + htop;
        const double c = ss(6700, 8300, h_t) * ss(0.5, 0.9, mat) * (0.12 + 0.88 * ss(2500, 8000, R)) *
                         (0.5 + 0.5 * std::max(static_cast<double>(w.storms), 0.6));
        // Flashes per second from 10 per minute: c of 1 with full supercell share and no line
        // gives one per second.
        const double rate = c * 10.0 / 60.0 * (1 + 0.7 * L2 / R) * (1 + 5 * sup);
        if (!(rate > 0) || L.flashes.size() >= 12) continue;
        // At one flash per second and a step of 0.02 s the chance is 2 percent. A cell makes at
        // most one flash per step.
        if (!(uniform(rng) < rate * dt)) continue;

        Vec3 cc{cell.centre[0], cell.centre[1], cell.centre[2]};
        Vec3 cu = normalise(cc - w.drift / 1000.0);
        Vec3 X = normalise(cross(cu, W));
        auto at = [&](double along, double across, double height) {
            return normalise(earth_radius_m * cu + along * W + across * X) * (earth_radius_m + height);
        };
        Flash f;
        // 30 percent of flashes reach the ground, 22 percent at full supercell share.
        if (uniform(rng) < 0.3 - 0.08 * sup) {
            bool positive = uniform(rng) < 0.08 + 0.25 * sup;
            bool super_positive = positive && sup > 0;
            double across, along;
            if (super_positive) {
                across = (2 * uniform(rng) - 1) * R;
                along = (1.6 + 3.9 * uniform(rng)) * R;
            } else if (positive) {
                across = (1.6 * uniform(rng) - 0.8) * R;
                along = (1.4 + 1.2 * uniform(rng)) * R;
            } else if (L2 > 0) {
                across = 0;
                along = (0.65 - 0.9 * uniform(rng)) * R;
            } else {
                // The same shaft radius and offsets as in cell_effects, so ordinary strikes land
                // around the rain shaft. Change both together.
                double sh = (0.8 - 0.38 * sup) * R;
                across = 0.28 * sup * R + 0.94 * (1.8 * uniform(rng) - 0.9) * sh;
                along = (0.45 - 0.13 * sup) * R + (1.8 * uniform(rng) - 0.9) * sh;
            }
            // Spreads the strike over the whole length of a line.
            if (L2 > 0) across += L2 * (2 * uniform(rng) - 1);
            Vec3 gdir = normalise(earth_radius_m * cu + along * W + across * X);
            double g = ground_height(gdir);
            Vec3 G = gdir * (earth_radius_m + std::max(g, 0.0));
            double top_h = super_positive ? depth - (1200 + 1000 * uniform(rng))
                           : positive     ? depth - 2500
                                          : std::min(2000 + 2500 * uniform(rng), 0.6 * htop);
            double k = super_positive ? 0.85 : 0.4;
            // The start sits closer to the tower than the ground point, plus a shift downwind that
            // grows with height.
            Vec3 S = at(k * along + 0.15 * top_h, 0.4 * across, base + top_h);
            double E0 = (0.6 + 0.7 * uniform(rng)) * (0.6 + 0.4 * c);
            double energy = E0 * (positive ? (sup > 0 ? 2.5 : 2.0) : 1.0);
            ground_strike(f, rng, S, G, g, energy, false, super_positive);
        } else {
            double height, along, across_factor = 1, len, energy;
            bool crawler = false;
            double E0 = (0.6 + 0.7 * uniform(rng)) * (0.6 + 0.4 * c);
            if (mat > 0.7 && uniform(rng) < 0.3) {
                if (sup > 0 && uniform(rng) < 0.7 * sup) {
                    crawler = true;
                    height = depth - (2600 + 1600 * uniform(rng));
                    along = (1.5 + 6 * uniform(rng)) * R;
                    // Widens the sideways spread from half a radius to one and a half.
                    across_factor = 3;
                } else {
                    height = depth - (800 + 1700 * uniform(rng));
                    along = (1 + 2.5 * uniform(rng)) * R;
                }
            } else {
                double k = 0.35 - 0.15 * sup;
                height = htop * (k + (0.8 - k) * uniform(rng));
                along = (0.9 * uniform(rng) - 0.4) * R;
            }
            double across = R * (uniform(rng) - 0.5) * across_factor;
            if (L2 > 0) across += L2 * (2 * uniform(rng) - 1);
            // Follows the downwind lean of the tower, so higher flashes sit further along.
            along += (0.15 + 0.1 * sup) * height;
            if (crawler) {
                len = 7000 + 9000 * uniform(rng);
                energy = 1.2 * E0;
            } else {
                len = std::clamp(R / 2, 1500.0, 4500.0);
                energy = 0.8 * E0;
            }
            intracloud_flash(f, rng, at(along, across, base + height), len, energy, false);
            // Has to follow the builder, which sets the scale to 1.
            if (crawler) f.scale = 2.6;
        }
        queue_thunder(L, f, listener);
        L.flashes.push_back(std::move(f));
    }
}

}  // namespace vz::storm
