// The shared operations of an airfield build: vertices on the curved ground, ribbons along
// polylines, and the test of whether a point is paved.
#include <algorithm>
#include <cmath>

#include "airfield/pavement.h"
#include "core/geo.h"

namespace vz::airfield {

using airports::LocalPoint;

namespace {
// Gathers pavement triangles in a PavementBuilder and answers whether a point is paved.
// make_builder comes first: it boxes the paved areas and files taxiway segments in a grid of 120 m
// cells, which on_pavement and point_in_areas then read. ribbon cuts a polyline into cross rows
// and passes their points to push_vertex, which sets them on the ground and returns the index the
// triangles use.
constexpr float grid_cell = 120.0f;

// Floor rather than truncation keeps cells equal around zero: -1 gives cell -1, not 0. NaN goes to
// cell 0, and the upper clamp is the largest float below 2^31, since a cast from 2^31 itself would
// overflow.
std::int32_t cell_index(float v) {
    float c = std::floor(v / grid_cell);
    if (!(c == c)) return 0;
    return static_cast<std::int32_t>(std::clamp(c, -2147483648.0f, 2147483520.0f));
}

// A zero result stands for "no direction", which ribbon tests for at the ends of a line.
LocalPoint unit_or_zero(LocalPoint v) {
    float l = airports::len(v);
    if (!(l > 0) || !std::isfinite(l)) return {0, 0};
    return v * (1.0f / l);
}

}  // namespace

PavementBuilder make_builder(const airports::AirportLayout& l) {
    PavementBuilder b{l, {}, {}, {}};
    for (const auto& a : l.paved_areas) {
        // The box starts inside out, so the first point sets all four sides.
        std::array<float, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const auto& p : a.rings[0]) {
            box[0] = std::min(box[0], p.x);
            box[1] = std::min(box[1], p.y);
            box[2] = std::max(box[2], p.x);
            box[3] = std::max(box[3], p.y);
        }
        // Boxes keep the order of paved_areas, because point_in_areas uses one index for both.
        b.area_boxes.push_back(box);
    }
    for (const auto& t : l.taxiways) {
        if (t.points.size() < 2) continue;
        for (std::size_t i = 1; i < t.points.size(); ++i) {
            LocalPoint p0 = t.points[i - 1], p1 = t.points[i];
            // The segment goes into every cell its widened bounding box touches: x from 100 to 130
            // with width 20 spans 80 to 150, so cells 0 and 1.
            std::int32_t x0 = cell_index(std::min(p0.x, p1.x) - t.width), x1 = cell_index(std::max(p0.x, p1.x) + t.width);
            std::int32_t y0 = cell_index(std::min(p0.y, p1.y) - t.width), y1 = cell_index(std::max(p0.y, p1.y) + t.width);
            for (std::int32_t y = y0; y <= y1; ++y)
                for (std::int32_t x = x0; x <= x1; ++x)
                    b.grid[{x, y}].push_back(GridSegment{p0.x, p0.y, p1.x, p1.y, t.width * 0.5f});
        }
    }
    return b;
}

std::uint32_t push_vertex(PavementBuilder& b, float x, float y, float height, std::array<float, 4> q,
                          std::array<float, 4> r, float kind) {
    const airports::AirportLayout& l = b.layout;
    double g = airports::layout_height_at(l, x, y);
    // The anchor is taken off before narrowing to float, which would lose too much precision on
    // earth-centred coordinates.
    V3 p = airports::local_to_ecef(l, x, y, g + height) - l.anchor;
    b.out.vertices.push_back(PavementVertex{{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)},
                                            q, r, kind, {x, y}});
    return static_cast<std::uint32_t>(b.out.vertices.size() - 1);
}

// Both columns and max_step are divisors, so columns must be at least 1 and max_step above 0.
void ribbon(PavementBuilder& b, std::span<const LocalPoint> line, float half_width, int columns, float max_step,
            float height, float kind, std::array<float, 4> r, float q_w) {
    if (line.empty()) return;
    std::vector<LocalPoint> pts{line[0]};
    for (std::size_t i = 1; i < line.size(); ++i) {
        LocalPoint a = line[i - 1], d = line[i] - a;
        // A 25 m leg with max_step 10 becomes 3 pieces of 8.33 m.
        int n = std::max(1, static_cast<int>(std::ceil(airports::len(d) / max_step)));
        for (int k = 1; k <= n; ++k) {
            LocalPoint p = a + d * (static_cast<float>(k) / static_cast<float>(n));
            // Points within 5 cm of the last kept one are dropped, since they would give no
            // reliable direction for the row.
            if (airports::len(p - pts.back()) > 0.05f) pts.push_back(p);
        }
    }
    if (pts.size() < 2) return;
    float along = 0;
    std::uint32_t prev_row = 0;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        LocalPoint f = k > 0 ? unit_or_zero(pts[k] - pts[k - 1]) : LocalPoint{};
        LocalPoint g = k + 1 < pts.size() ? unit_or_zero(pts[k + 1] - pts[k]) : LocalPoint{};
        if (k > 0) along += airports::len(pts[k] - pts[k - 1]);
        LocalPoint t = unit_or_zero(f + g);
        LocalPoint s = (g.x == 0 && g.y == 0) ? f : g;
        // The row lies along the mitre, stretched so the ribbon keeps its width through a bend: a
        // right-angle turn has a dot product of 0.707 and a stretch of 1.41. The 0.5 floor limits
        // the stretch to 2 on sharper turns.
        LocalPoint n = LocalPoint{t.y, -t.x} * (1.0f / std::max(airports::dot(t, s), 0.5f));
        std::uint32_t row = 0;
        for (int c = 0; c <= columns; ++c) {
            // Offsets run from left to right: 4 columns and a half width of 10 give -10, -5, 0, 5
            // and 10.
            float o = (2.0f * static_cast<float>(c) / static_cast<float>(columns) - 1.0f) * half_width;
            LocalPoint p = pts[k] + n * o;
            std::uint32_t v = push_vertex(b, p.x, p.y, height, {o, along, half_width, q_w}, r, kind);
            if (c == 0) row = v;
        }
        if (k > 0)
            for (int c = 0; c < columns; ++c) {
                // The vertices of a row are pushed one after another, so its first index plus c
                // finds the others.
                std::uint32_t a = prev_row + c, bb = row + c;
                b.out.indices.insert(b.out.indices.end(), {a, a + 1, bb + 1, a, bb + 1, bb});
            }
        prev_row = row;
    }
}

bool point_in_areas(const PavementBuilder& b, LocalPoint p) {
    const auto& areas = b.layout.paved_areas;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const auto& box = b.area_boxes[i];
        if (p.x < box[0] || p.y < box[1] || p.x > box[2] || p.y > box[3]) continue;
        bool inside = false;
        // The parity carries over from ring to ring, so a hole turns a point inside the outer ring
        // back to outside.
        for (const auto& ring : areas[i].rings)
            if (!ring.empty()) inside = airports::even_odd(ring, p, inside);
        if (inside) return true;
    }
    return false;
}

// The margin widens runways and taxiway segments, or narrows them when negative, but does not
// affect paved areas. Only the excluded segment itself is skipped, matched to 1 cm with its points
// in the same order; its neighbours on the same taxiway still count.
bool on_pavement(const PavementBuilder& b, LocalPoint p, float margin,
                 std::optional<std::pair<LocalPoint, LocalPoint>> excluded) {
    for (const auto& r : b.layout.runways)
        if (airports::in_runway_rect(r, p, margin)) return true;
    const std::int32_t cx = cell_index(p.x), cy = cell_index(p.y);
    auto same = [](float a, float b) { return std::abs(a - b) <= 0.01f; };
    // The surrounding cells are searched too, because a segment filed next door can reach the
    // point with its half width and margin.
    for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            auto it = b.grid.find({cx + dx, cy + dy});
            if (it == b.grid.end()) continue;
            for (const GridSegment& s : it->second) {
                if (excluded && same(s.x0, excluded->first.x) && same(s.y0, excluded->first.y) &&
                    same(s.x1, excluded->second.x) && same(s.y1, excluded->second.y))
                    continue;
                if (airports::segment_distance(p, {s.x0, s.y0}, {s.x1, s.y1}) < s.half_width + margin) return true;
            }
        }
    return point_in_areas(b, p);
}

// One lettered end is enough, so both ends of a runway get the same answer. A one-character ident
// does not count.
bool has_side_letter(const airports::LayoutRunway& r) {
    auto lettered = [](const std::string& s) {
        return s.size() >= 2 && (s.back() == 'C' || s.back() == 'L' || s.back() == 'R');
    };
    return lettered(r.ident_a) || lettered(r.ident_b);
}

}  // namespace vz::airfield
