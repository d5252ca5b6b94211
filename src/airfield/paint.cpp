// Markings that follow the layout's own geometry, laid as painted strokes: taxiway centrelines,
// runway numbers and letters in a stroke font, holding positions, stand lines and helipads.
#include <algorithm>
#include <cmath>

#include "airfield/pavement.h"
#include "core/geo.h"

namespace vz::airfield {

using airports::LocalPoint;

namespace {

using Glyph = std::vector<std::vector<LocalPoint>>;

// Turns the layout's lines, numbers and pads into painted quads on the ground. paint_lines is the
// entry, and its markings all end in paint_stroke, which cuts one straight stroke into quads and
// appends them to the builder's mesh. Characters are polylines in a box 2 units wide and 6 high,
// with the origin at the lower left; paint_glyph and the helipad loop scale and place them. A
// character without a shape gives null, so callers either check for it or pass characters known to
// be in the table.
const Glyph* glyph_of(char c) {
    static const Glyph g0{{{0.5f, 0}, {1.5f, 0}, {2, 0.6f}, {2, 5.4f}, {1.5f, 6}, {0.5f, 6}, {0, 5.4f}, {0, 0.6f}, {0.5f, 0}}};
    static const Glyph g1{{{1, 0}, {1, 6}, {0.35f, 5.1f}}};
    static const Glyph g2{{{0, 5.3f}, {0.5f, 6}, {1.5f, 6}, {2, 5.3f}, {2, 3.9f}, {0, 1.1f}, {0, 0}, {2, 0}}};
    static const Glyph g3{{{0, 6}, {2, 6}, {0.8f, 3.6f}, {1.5f, 3.6f}, {2, 3}, {2, 0.6f}, {1.5f, 0}, {0.5f, 0}, {0, 0.6f}}};
    static const Glyph g4{{{1.55f, 0}, {1.55f, 6}, {0, 1.9f}, {2, 1.9f}}};
    static const Glyph g5{{{2, 6}, {0, 6}, {0, 3.5f}, {1.5f, 3.5f}, {2, 2.9f}, {2, 0.6f}, {1.5f, 0}, {0.5f, 0}, {0, 0.6f}}};
    static const Glyph g6{{{2, 5.4f}, {1.5f, 6}, {0.5f, 6}, {0, 5.4f}, {0, 0.6f}, {0.5f, 0}, {1.5f, 0}, {2, 0.6f}, {2, 2.8f},
                           {1.5f, 3.4f}, {0, 3.4f}}};
    static const Glyph g7{{{0, 6}, {2, 6}, {0.6f, 0}}};
    static const Glyph g8{{{0.5f, 3.2f}, {0, 2.7f}, {0, 0.6f}, {0.5f, 0}, {1.5f, 0}, {2, 0.6f}, {2, 2.7f}, {1.5f, 3.2f}, {0.5f, 3.2f},
                           {0, 3.7f}, {0, 5.4f}, {0.5f, 6}, {1.5f, 6}, {2, 5.4f}, {2, 3.7f}, {1.5f, 3.2f}}};
    static const Glyph g9{{{0, 0.6f}, {0.5f, 0}, {1.5f, 0}, {2, 0.6f}, {2, 5.4f}, {1.5f, 6}, {0.5f, 6}, {0, 5.4f}, {0, 3.2f},
                           {0.5f, 2.6f}, {2, 2.6f}}};
    static const Glyph gC{{{2, 5.4f}, {1.5f, 6}, {0.5f, 6}, {0, 5.4f}, {0, 0.6f}, {0.5f, 0}, {1.5f, 0}, {2, 0.6f}}};
    static const Glyph gH{{{0, 0}, {0, 6}}, {{2, 0}, {2, 6}}, {{0, 3}, {2, 3}}};
    static const Glyph gL{{{0, 6}, {0, 0}, {2, 0}}};
    static const Glyph gR{{{0, 0}, {0, 6}, {1.5f, 6}, {2, 5.4f}, {2, 3.7f}, {1.5f, 3.1f}, {0, 3.1f}}, {{1, 3.1f}, {2, 0}}};
    static const Glyph* digits[10] = {&g0, &g1, &g2, &g3, &g4, &g5, &g6, &g7, &g8, &g9};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    switch (c) {
        case 'C': return &gC;
        case 'H': return &gH;
        case 'L': return &gL;
        case 'R': return &gR;
        default: return nullptr;
    }
}

// The 1 m margin stops taxiway paint just short of the runway's edge.
bool on_any_runway(const airports::AirportLayout& l, LocalPoint p) {
    return std::any_of(l.runways.begin(), l.runways.end(), [&](const auto& r) { return airports::in_runway_rect(r, p, 1.0f); });
}

void centrelines(PavementBuilder& b) {
    for (const auto& line : b.layout.taxiways) {
        if (line.points.size() < 2) continue;
        std::vector<LocalPoint> samples;
        for (std::size_t i = 1; i < line.points.size(); ++i) {
            LocalPoint a = line.points[i - 1], d = line.points[i] - a;
            // Samples at most 4 m apart set how closely the line stops at a runway. Both ends of a
            // leg are sampled, so corners are kept as samples.
            int n = std::max(1, static_cast<int>(std::ceil(airports::len(d) / 4.0f)));
            for (int k = 0; k <= n; ++k) samples.push_back(a + d * (static_cast<float>(k) / static_cast<float>(n)));
        }
        bool down = false;
        LocalPoint last{}, prev{};
        for (std::size_t i = 0; i < samples.size(); ++i) {
            LocalPoint s = samples[i];
            if (on_any_runway(b.layout, s)) {
                // The stroke ends at the last sample off the runway and is not extended, which
                // would push paint toward the runway. If that was also its first sample,
                // paint_stroke drops it for having no length.
                if (down) paint_stroke(b, last, prev, 0.16f, 1, false, false);
                down = false;
            } else if (!down) {
                down = true;
                last = s;
            } else if (airports::len(s - last) > 24.0f) {
                // Samples are merged into strokes of 24 to 28 m, drawn straight from first to
                // last, so bends become chords. The next stroke starts where this one ended, and
                // the extended ends cover the joint.
                paint_stroke(b, last, s, 0.16f, 1, false, true);
                last = s;
            }
            prev = s;
        }
        // Lays what remains after the last full stroke, unless the line ended on a runway.
        if (down) paint_stroke(b, last, samples.back(), 0.16f, 1, false, true);
    }
}

void paint_glyph(PavementBuilder& b, const Glyph& g, LocalPoint T, LocalPoint d, float D, float a, float s, float width) {
    const LocalPoint right{d.y, -d.x};
    // Glyph height runs along d, away from the threshold, so the character stands upright for an
    // aircraft landing that way.
    auto at = [&](LocalPoint p) { return T + d * (D + p.y * s) + right * (a + p.x * s); };
    for (const auto& poly : g)
        for (std::size_t i = 1; i < poly.size(); ++i) paint_stroke(b, at(poly[i - 1]), at(poly[i]), width, 0, false, true);
}

void runway_numbers(PavementBuilder& b) {
    for (const auto& r : b.layout.runways) {
        if (!r.paved) continue;
        // Widths from about 43 m up give full size, with characters 18 m high and 6 m wide; a 20 m
        // runway gives 0.47 of that.
        const float ks = std::clamp(0.42f * r.width, 6.0f, 18.0f) / 18.0f;
        const float s = 3.0f * ks, width = 0.5f * s;
        const float yn = r.marking_class >= 1 ? 63.0f * ks : 6.0f * ks;
        // The letter stands nearer the threshold and is 18 ks high, so the 24 ks shift leaves a
        // gap of 6 ks before the digits. Both ends shift together even if one has no letter.
        const float start = has_side_letter(r) ? yn + 24.0f * ks : yn;
        for (int end = 0; end < 2; ++end) {
            const LocalPoint T = end == 0 ? r.end_a + r.direction * r.displaced_a : r.end_b - r.direction * r.displaced_b;
            const LocalPoint d = end == 0 ? r.direction : r.direction * -1.0f;
            const std::string& ident = end == 0 ? r.ident_a : r.ident_b;
            // A glyph is 2 s wide, so an offset of -s centres it on the runway.
            if (ident.size() >= 2)
                if (char c = ident.back(); c == 'C' || c == 'L' || c == 'R') paint_glyph(b, *glyph_of(c), T, d, yn, -s, s, width);
            std::string digits;
            for (char c : ident)
                if (c >= '0' && c <= '9') digits.push_back(c);
            const float n = static_cast<float>(digits.size());
            // Digits are 2 s wide with gaps of 1.5 s. For two digits at s = 3 the width is 16.5 m,
            // so they start at -8.25 and 2.25 m.
            const float w = 2 * n * s + 1.5f * s * (n - 1);
            for (std::size_t i = 0; i < digits.size(); ++i)
                paint_glyph(b, *glyph_of(digits[i]), T, d, start, 3.5f * s * static_cast<float>(i) - w / 2, s, width);
        }
    }
}

}  // namespace

// The view refers to static tables, so callers may keep it; a character without a shape gives
// nullopt.
std::optional<std::span<const std::vector<LocalPoint>>> glyph(char c) {
    const Glyph* g = glyph_of(c);
    if (!g) return std::nullopt;
    return std::span<const std::vector<LocalPoint>>(*g);
}

void paint_stroke(PavementBuilder& b, LocalPoint start, LocalPoint end, float width, std::uint8_t colour, bool holding,
                  bool extend_ends) {
    LocalPoint d = end - start;
    const float L = airports::len(d);
    // A stroke shorter than a millimetre has no usable direction and would divide by almost zero;
    // NaN is refused too.
    if (!(L >= 0.001f)) return;
    d = d * (1.0f / L);
    // Half a width added at either end closes the notch where two strokes meet at an angle.
    const float e = extend_ends ? width / 2 : 0.0f, Lx = L + 2 * e;
    // Rows at most 14 m apart take their own ground heights, so long strokes follow the terrain:
    // 30 m becomes 3 quads of 10 m.
    const int n = std::max(1, static_cast<int>(std::ceil(Lx / 14.0f)));
    const LocalPoint left{-d.y, d.x};
    const std::array<float, 4> r{static_cast<float>(colour), holding ? 1.0f : 0.0f, 0, 0};
    std::uint32_t prev = 0;
    for (int i = 0; i <= n; ++i) {
        const float u = static_cast<float>(i) * Lx / static_cast<float>(n);
        const LocalPoint c = start + d * (u - e);
        const LocalPoint pl = c + left * (width / 2), pr = c - left * (width / 2);
        // The first four values give the position within the stroke, along and across, then its
        // full length and width. The right vertex must follow at once, since the triangles take it
        // as k + 1.
        std::uint32_t k = push_vertex(b, pl.x, pl.y, paint_height, {u, 0, Lx, width}, r, 3);
        push_vertex(b, pr.x, pr.y, paint_height, {u, width, Lx, width}, r, 3);
        if (i > 0) b.out.indices.insert(b.out.indices.end(), {prev, prev + 1, k + 1, prev, k + 1, k});
        prev = k;
    }
}

// Without a paved runway the taxiway centrelines and stand bars are left out. Runway numbers are
// still called for, as that function skips unpaved runways itself.
void paint_lines(PavementBuilder& b, bool paved_runway) {
    const auto& l = b.layout;
    if (paved_runway) centrelines(b);
    runway_numbers(b);
    for (const auto& h : l.hold_lines) {
        const LocalPoint side{-h.direction.y, h.direction.x};
        const LocalPoint from = h.position + side * h.half_width, to = h.position - side * h.half_width;
        // Laid first and 0.6 m wider on both sides than the next stroke, so it shows as a border
        // around the holding pattern.
        paint_stroke(b, from, to, 3.3f, 3, false, false);
        paint_stroke(b, from, to, 2.1f, 1, true, false);
    }
    if (paved_runway)
        for (const auto& s : l.stands) {
            if (!s.at_gate) continue;
            const LocalPoint side{-s.heading.y, s.heading.x};
            paint_stroke(b, s.position + side * 3.0f, s.position - side * 3.0f, 0.3f, 1, false, false);
        }
    for (const auto& h : l.helipads) {
        // Pads over 12 m in radius share one size: a 15 m pad gets a ring of radius 9.6 m, drawn
        // as 24 chords of 15 degrees.
        const float U = 0.8f * std::min(h.radius, 12.0f);
        for (int k = 0; k < 24; ++k) {
            double a0 = 2 * geo::pi * k / 24, a1 = 2 * geo::pi * (k + 1) / 24;
            paint_stroke(b, h.position + LocalPoint{U * static_cast<float>(std::cos(a0)), U * static_cast<float>(std::sin(a0))},
                         h.position + LocalPoint{U * static_cast<float>(std::cos(a1)), U * static_cast<float>(std::sin(a1))},
                         0.4f, 0, false, true);
        }
        const float V = 0.16f * U;
        for (const auto& poly : *glyph_of('H'))
            for (std::size_t i = 1; i < poly.size(); ++i) {
                // Subtracting 1 and 3 moves the glyph's middle onto the pad's centre. With U =
                // 9.6, V is 1.54 and the letter is 9.2 m high and 4.9 m wide, well inside the
                // ring.
                auto at = [&](LocalPoint p) { return h.position + LocalPoint{1.6f * V * (p.x - 1), V * (p.y - 3)}; };
                paint_stroke(b, at(poly[i - 1]), at(poly[i]), V / 2, 0, false, true);
            }
    }
}

}  // namespace vz::airfield
