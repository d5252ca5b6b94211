/*
 * Fills polygons by scanline: every edge leaves its x crossing in each pixel row whose centre it
 * spans, then each row's crossings are sorted and filled in pairs. All rings share the same rows,
 * so a ring inside another cuts a hole whatever its direction.
 */
#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>

#include "mvt/mvt.h"

namespace vz::mvt {

namespace {
// ceil(v) as an index clamped to [0, limit], NaN at 0.
std::size_t ceil_index(float v, std::size_t limit) {
    // Limits are tested before the cast, since converting a NaN or out-of-range float to an
    // integer is undefined.
    float c = std::ceil(v);
    if (!(c > 0.0f)) return 0;
    if (c >= static_cast<float>(limit)) return limit;
    return static_cast<std::size_t>(c);
}
}  // namespace

void rasterize_polygons(std::span<std::uint8_t> buf, std::size_t width, std::size_t height,
                        std::span<const Part> rings, std::uint8_t value) {
    if (height == 0 || width == 0 || rings.empty()) return;
    std::vector<std::vector<float>> rows(height);
    for (const Part& ring : rings) {
        std::size_t n = ring.size();
        if (n < 3) continue;
        for (std::size_t i = 0; i < n; ++i) {
            Point a = ring[i], b = ring[(i + 1) % n];
            if (a.y == b.y) continue;
            if (a.y > b.y) std::swap(a, b);
            // Half-open rows count a shared vertex once: y from 1 to 3 gives rows 1 and 2.
            std::size_t r0 = ceil_index(a.y - 0.5f, height);
            std::size_t r1 = ceil_index(b.y - 0.5f, height);
            if (r0 >= r1) continue;
            float slope = (b.x - a.x) / (b.y - a.y);
            for (std::size_t r = r0; r < r1; ++r)
                rows[r].push_back((static_cast<float>(r) + 0.5f - a.y) * slope + a.x);
        }
    }
    for (std::size_t r = 0; r < height; ++r) {
        auto& xs = rows[r];
        if (xs.size() < 2) continue;
        std::sort(xs.begin(), xs.end(), [](float p, float q) {
            // IEEE total order, so NaN crossings cannot break the sort
            auto key = [](float f) {
                std::int32_t b;
                std::memcpy(&b, &f, 4);
                return b ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(b >> 31) >> 1);
            };
            return key(p) < key(q);
        });
        std::uint8_t* row = buf.data() + r * width;
        // Crossings at 1.2 and 4.0 fill columns 1 to 3.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            std::size_t c0 = ceil_index(xs[k] - 0.5f, width);
            std::size_t c1 = ceil_index(xs[k + 1] - 0.5f, width);
            // Taking the maximum means overlapping calls never lower a pixel.
            for (std::size_t c = c0; c < c1; ++c) row[c] = std::max(row[c], value);
        }
    }
}

}  // namespace vz::mvt
