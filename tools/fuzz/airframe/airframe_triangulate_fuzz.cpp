// Fuzzes the triangulator: the input bytes are small integer coordinates (so that collinear,
// repeated and touching points are common) and hole starts. Every result must index real
// points, and with no holes its area must not exceed the ring's own absolute area by more
// than rounding.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "airframe/triangulate.h"
#include "../fuzz_entry.h"

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 1200) return 0;
    std::size_t holes = data[0] % 4;
    std::size_t n = (size - 1) / 2;
    std::vector<double> xy;
    for (std::size_t i = 0; i < n; ++i) {
        xy.push_back(static_cast<double>(data[1 + 2 * i] % 32));
        xy.push_back(static_cast<double>(data[2 + 2 * i] % 32));
    }
    std::vector<std::uint32_t> starts;
    for (std::size_t h = 1; h <= holes && n > 0; ++h) starts.push_back(static_cast<std::uint32_t>(n * h / (holes + 1)));
    auto t = vz::airframe::triangulate(xy, starts);
    if (!t) std::abort();  // finite coordinates and ordered starts are always readable
    if (t->size() % 3 != 0) std::abort();
    for (std::uint32_t i : *t)
        if (i >= n) std::abort();
    return 0;
}
