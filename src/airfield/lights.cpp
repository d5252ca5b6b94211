// The airfield's lights: runway edge, threshold and end lights, PAPI with their lamp boxes,
// identifier lights or the approach lighting with its flashers, touchdown zone and centreline
// lights, then the taxiway lights, the guard lights at the hold lines and the beacon.
#include <algorithm>
#include <cmath>

#include "airfield/pavement.h"
#include "airports/models.h"

namespace vz::airfield {

using airports::LocalPoint;

namespace {

// Works out where lights stand, which way they face and how they flash, and hands them to
// push_light. place_lights drives it: lighted runways get edge, end and centreline lights, then
// the taxiway, guard and beacon lights follow by airport size and flags. The two runway ends share
// one function by working along a direction that points from that end down the runway. Taxiway
// lights query on_pavement, so the builder's grid must be filled first. Colours are packed with
// red in the low byte, as push_light unpacks them.
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }
constexpr std::uint32_t warm_white = rgb(255, 232, 190), amber = rgb(255, 180, 40), green = rgb(30, 255, 110),
                        red = rgb(255, 28, 20), bluish_white = rgb(230, 238, 255), blue = rgb(40, 80, 255);
using Fx = std::array<std::uint8_t, 4>;
constexpr Fx steady_day{0, 0, 255, 1}, identifier{8, 0, 10, 1};

// The vector need not have unit length, as push_light normalises it; up sets the tilt relative to
// d.
std::array<float, 3> facing(LocalPoint d, float up) { return {d.x, d.y, up}; }

void edge_lights(PavementBuilder& b, const airports::LayoutRunway& r) {
    const LocalPoint t = r.direction;
    const float L = r.length, h = r.width * 0.5f;
    // Rounding the count makes the spacing close to 60 m with a light exactly at both ends: 2000 m
    // gives 33 gaps of 60.6 m.
    const long n = std::max(2L, std::lround(L / 60.0f));
    // The factor 0.33 keeps the two amber zones apart on short runways: 1500 m gives 495 m at
    // either end, 3000 m the full 600 m. Zero leaves the edges white throughout.
    const float zone = r.marking_class >= 1 ? std::min(0.33f * L, 600.0f) : 0.0f;
    for (long k = 0; k <= n; ++k) {
        const float v = L * static_cast<float>(k) / static_cast<float>(n);
        const LocalPoint c = r.end_a + t * v;
        for (LocalPoint side : {left_of(t), right_of(t)}) {
            const LocalPoint p = c + side * (h + 2);
            if (v < zone || L - v < zone) {
                // Amber toward the nearer end, so the last stretch shows amber to an aircraft
                // rolling into it and white to one rolling away.
                const float sigma = L - v < zone ? 1.0f : -1.0f;
                // Near end_b sigma is 1, so amber faces against t, into the view of an aircraft
                // rolling along t toward that end. The white light at the same spot faces the
                // other way.
                push_light(b, p, 0.45f, 26, amber, 0, facing(t * -sigma, 0), -0.2f, steady_day);
                push_light(b, p, 0.45f, 26, warm_white, 0, facing(t * sigma, 0), -0.2f, steady_day);
            } else {
                push_light(b, p, 0.45f, 26, warm_white, 0, {0, 0, 0}, -0.2f, steady_day);
            }
        }
    }
}

// A light of the approach system: on a plane 0.4 m above the threshold falling 0.4 % outward,
// never below 0.5 m over its own ground.
void approach_light(PavementBuilder& b, LocalPoint p, float ref, float D, float intensity, std::uint32_t colour,
                    LocalPoint d, float spread, Fx fx) {
    // With threshold ground at 100 m, ref is 100.4 and the plane 300 m out is at 99.2. Over ground
    // at 97 m the light stands 2.2 m high; over ground at 99 m the 0.2 m left is raised to 0.5 m.
    const float g = airports::layout_height_at(b.layout, p.x, p.y);
    push_light(b, p, std::max(0.5f, ref - 0.004f * D - g), intensity, colour, 0, facing(d * -1.0f, 0.1f), spread, fx);
}

// Here d points from this end down the runway, E is the end of the runway and T the threshold,
// moved inward by any displacement. The early returns set how much an end gets: an unpaved runway
// stops after the threshold and end rows, marking classes below 2 get an identifier pair in place
// of approach lights, and touchdown zone lights need a large airport.
void end_lights(PavementBuilder& b, const airports::LayoutRunway& r, bool at_a, bool large_airport) {
    const LocalPoint d = at_a ? r.direction : r.direction * -1.0f;
    const LocalPoint E = at_a ? r.end_a : r.end_b;
    const LocalPoint T = E + d * (at_a ? r.displaced_a : r.displaced_b);
    const float L = r.length, w = r.width, h = w * 0.5f;
    const LocalPoint left = left_of(d), right = right_of(d);

    // A 45 m runway gets 15 lights across its width, 3.2 m apart. The minimum of 6 also keeps the
    // divisor m - 1 above zero.
    const int m = std::clamp(static_cast<int>(std::floor(w / 3.0f)), 6, 18);
    for (int k = 0; k < m; ++k) {
        const float a = (2.0f * static_cast<float>(k) / static_cast<float>(m - 1) - 1.0f) * h;
        // Green faces outward to arriving aircraft and red faces back along the runway to those
        // nearing its end. With no displacement the rows stand 1 m and 2 m outside the same line.
        push_light(b, T - d + right * a, 0.25f, 36, green, 0, facing(d * -1.0f, 0.06f), 0.1f, steady_day);
        push_light(b, E - d * 2.0f + right * a, 0.25f, 30, red, 0, facing(d, 0.06f), 0.1f, steady_day);
    }
    if (!r.paved) return;

    // In radians, about 3.5, 3.17, 2.83 and 2.5 degrees, evenly spaced around 3. The unit nearest
    // the runway takes the steepest, and push_light receives the angle in its spread argument.
    static constexpr float papi_angles[4] = {0.061087f, 0.055275f, 0.049463f, 0.043651f};
    const auto aim = static_cast<float>(airports::aim_point_distance(L));
    for (int i = 0; i < 4; ++i) {
        const LocalPoint p = T + d * aim + left * (h + 15 + 9 * static_cast<float>(i));
        push_light(b, p, 0.65f, 150, warm_white, 1, facing(d * -1.0f, 0), papi_angles[i], steady_day);
        push_object(b, airmodels::LampBox, p, 0, d * -1.0f, {1, 1, 1}, {1, 1, 1});
    }

    const float ground_t = airports::layout_height_at(b.layout, T.x, T.y);
    if (r.marking_class < 2) {
        for (LocalPoint side : {left, right})
            push_light(b, T + side * (h + 12), 0.8f, 500, bluish_white, 0, facing(d * -1.0f, 0.1f), 0, identifier);
        return;
    }
    // The height is taken once at the threshold, so bars and flashers share one sloping plane
    // whatever the ground below them does.
    const float ref = ground_t + 0.4f;
    static constexpr float bar[3] = {-1.5f, 0, 1.5f};
    static constexpr float crossbar[8] = {-13.5f, -10.5f, -7.5f, -4.5f, 4.5f, 7.5f, 10.5f, 13.5f};
    for (int j = 1; j <= 14; ++j) {
        // Bars stand from 30 to 420 m out, and the flashers carry on from 480 to 900 m. The
        // crossbar at 300 m leaves its middle free, where the ordinary bar already stands.
        const float D = 30.0f * static_cast<float>(j);
        const LocalPoint P = T - d * D;
        for (float a : bar) approach_light(b, P + right * a, ref, D, 70, warm_white, d, 0.2f, steady_day);
        if (j == 10)
            for (float a : crossbar) approach_light(b, P + right * a, ref, D, 70, warm_white, d, 0.2f, steady_day);
    }
    // The flashers run inward: the one at 480 m first, each 60 m further out 28/255 of a period later.
    for (int l = 0; l < 8; ++l) {
        const float D = 480.0f + 60.0f * static_cast<float>(l);
        // The phase byte falls from 255 to 59 over the eight flashers, so it does not wrap.
        const Fx fx{5, static_cast<std::uint8_t>(255 - 28 * l), 12, 1};
        approach_light(b, T - d * D, ref, D, 900, bluish_white, d, 0.3f, fx);
    }
    if (!large_airport) return;
    // A 2000 m runway gives 800 m and 13 rows; from 2250 m on the 900 m cap gives 15.
    const int rows = static_cast<int>(std::floor(std::min(0.4f * L, 900.0f) / 60.0f));
    for (int k = 1; k <= rows; ++k) {
        const LocalPoint P = T + d * (60.0f * static_cast<float>(k));
        for (LocalPoint side : {left, right})
            for (float o : {9.5f, 11.0f, 12.5f})
                push_light(b, P + side * o, 0.08f, 14, warm_white, 0, facing(d * -1.0f, 0.12f), 0.15f, steady_night);
    }
}

// Toward either end the last 900 m alternate red and white and the last 300 m are red.
void centreline_lights(PavementBuilder& b, const airports::LayoutRunway& r) {
    const float L = r.length;
    if (r.marking_class != 2 || !(L >= 2300)) return;
    const int m = static_cast<int>(std::floor(L / 30.0f));
    const LocalPoint t = r.direction;
    for (int k = 1; k < m; ++k) {
        const float s = 30.0f * static_cast<float>(k);
        // Odd lights turn red within 300 m of the end and even ones within 900 m, which makes the
        // alternation. On 2400 m, light 60 has 600 m left and is red, light 61 has 570 m and is
        // white, and light 71 has 270 m and is red.
        const float limit = k % 2 == 1 ? 300.0f : 900.0f;
        const LocalPoint p = r.end_a + t * s;
        // This one faces aircraft rolling along t, so its colour depends on the distance left to
        // end_b; the next serves the opposite direction from end_a.
        push_light(b, p, 0.07f, 12, L - s < limit ? red : warm_white, 0, facing(t * -1.0f, 0.1f), 0, steady_night);
        push_light(b, p, 0.07f, 12, s < limit ? red : warm_white, 0, facing(t, 0.1f), 0, steady_night);
    }
}

void taxiway_lights(PavementBuilder& b, bool large_airport) {
    for (const airports::TaxiwayLine& line : b.layout.taxiways) {
        const float half = line.width * 0.5f + 1.2f;
        float r = 20;
        for (std::size_t i = 1; i < line.points.size(); ++i) {
            const LocalPoint p0 = line.points[i - 1], p1 = line.points[i];
            const float s = airports::len(p1 - p0);
            if (!(s >= 0.1f)) continue;
            const LocalPoint u = (p1 - p0) * (1.0f / s);
            float at = r;
            for (; at < s; at += 45) {
                const LocalPoint p = p0 + u * at;
                // An edge light that would stand on other pavement (an apron, a crossing
                // taxiway) is left out.
                for (LocalPoint side : {left_of(u), right_of(u)}) {
                    const LocalPoint q = p + side * half;
                    // The negative margin lets a light stand up to 0.8 m inside the edge of a
                    // runway or another taxiway segment, so slight overlaps at joints do not
                    // remove it.
                    if (!on_pavement(b, q, -0.8f, std::pair{p0, p1}))
                        push_light(b, q, 0.35f, 5, blue, 0, {0, 0, 0}, 0, steady_night);
                }
                if (large_airport &&
                    std::none_of(b.layout.runways.begin(), b.layout.runways.end(),
                                 [&](const airports::LayoutRunway& rw) { return airports::in_runway_rect(rw, p, 2); }))
                    push_light(b, p, 0.06f, 2.2f, green, 0, {0, 0, 0}, 0, steady_night);
            }
            // The rest of the spacing carries into the next segment: from r = 20 on a 100 m
            // segment, lights stand at 20 and 65, the next would be at 110, so the following
            // segment starts at 10.
            r = at - s;
        }
    }
}

void guard_lights(PavementBuilder& b) {
    for (const airports::HoldLine& hl : b.layout.hold_lines) {
        const LocalPoint g = hl.direction, p = hl.position;
        const float o = hl.half_width + 2.5f;
        // The pair faces back against the hold line's direction, and phases 0 and 128 put the two
        // lights half a period apart, so they flash in turn.
        push_light(b, p + left_of(g) * o, 0.6f, 30, amber, 0, facing(g * -1.0f, 0.15f), 0.2f, {10, 0, 115, 1});
        push_light(b, p + right_of(g) * o, 0.6f, 30, amber, 0, facing(g * -1.0f, 0.15f), 0.2f, {10, 128, 115, 1});
    }
}

// The beacon stands at the mean corner of the paved area whose outer ring has the most points, not
// the largest area; on a tie the later one wins. Without such an area it stands at the layout's
// origin.
void beacon(PavementBuilder& b) {
    LocalPoint at{0, 0};
    std::size_t most = 0;
    for (const airports::PavedArea& a : b.layout.paved_areas) {
        if (a.rings.empty()) continue;
        const auto& ring = a.rings[0];
        if (ring.empty() || ring.size() < most) continue;
        most = ring.size();
        double x = 0, y = 0;
        for (const LocalPoint& p : ring) {
            x += p.x;
            y += p.y;
        }
        at = {static_cast<float>(x / static_cast<double>(ring.size())), static_cast<float>(y / static_cast<double>(ring.size()))};
    }
    // White and green share one spot half a period apart, so the colours alternate.
    push_light(b, at, 26, 2500, bluish_white, 0, {0, 0, 0}, 0, {50, 0, 10, 0});
    push_light(b, at, 26, 2500, green, 0, {0, 0, 0}, 0, {50, 128, 10, 0});
}

}  // namespace

// Without a lighted runway there is no beacon, though taxiway and guard lights can still be
// placed.
void place_lights(PavementBuilder& b, airports::AirportSize size, bool taxiways_lit) {
    const bool large = size == airports::AirportSize::Large;
    bool any_lighted = false;
    for (const airports::LayoutRunway& r : b.layout.runways) {
        if (!r.lighted) continue;
        any_lighted = true;
        edge_lights(b, r);
        end_lights(b, r, true, large);
        end_lights(b, r, false, large);
        centreline_lights(b, r);
    }
    if (taxiways_lit) taxiway_lights(b, large);
    if (size != airports::AirportSize::Small) guard_lights(b);
    if (any_lighted) beacon(b);
}

}  // namespace vz::airfield
