#pragma once
// Whether a point lies inside a closed ring of 2-D points (the last joined to the first), by the
// even-odd rule; a point is anything indexable as p[0], p[1].
#include <cstddef>

namespace vz {

template <class Ring>
bool inside_ring(const Ring& r, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        const double xi = r[i][0], yi = r[i][1], xj = r[j][0], yj = r[j][1];
        if ((y < yi) != (y < yj) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) in = !in;
    }
    return in;
}

}  // namespace vz
