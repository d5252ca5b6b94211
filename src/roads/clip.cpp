#include "roads/clip.h"

#include <algorithm>

namespace vz::roads {

namespace {
// Narrows [t0, t1] to where p + t d lies within lo..hi on one axis; false when nothing is left
// or the segment runs parallel outside the slab.
bool slab(float p, float d, float lo, float hi, float& t0, float& t1) {
    if (d == 0) return p >= lo && p <= hi;
    float a = (lo - p) / d, b = (hi - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return true;
}
}  // namespace

std::vector<std::vector<mvt::Point>> clip_polyline(const std::vector<mvt::Point>& line, float s) {
    std::vector<std::vector<mvt::Point>> pieces;
    std::vector<mvt::Point> cur;
    auto end_piece = [&] {
        if (cur.size() >= 2) pieces.push_back(std::move(cur));
        cur.clear();
    };
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        mvt::Point p0 = line[i], p1 = line[i + 1];
        float dx = p1.x - p0.x, dy = p1.y - p0.y;
        float t0 = 0, t1 = 1;
        bool in = slab(p0.x, dx, 0, s, t0, t1) && slab(p0.y, dy, 0, s, t0, t1) && t1 > t0;
        if (!in) {
            end_piece();
            continue;
        }
        if (cur.empty()) cur.push_back({p0.x + dx * t0, p0.y + dy * t0});
        cur.push_back({p0.x + dx * t1, p0.y + dy * t1});
        if (t1 < 1) end_piece();
    }
    end_piece();
    return pieces;
}

}  // namespace vz::roads
