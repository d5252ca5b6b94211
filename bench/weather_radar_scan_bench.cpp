// The echo analysis of one full radar mosaic: widespread rain with a few storms and a line.
#include <cmath>

#include <benchmark/benchmark.h>

#include "weather/radar_scan.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;
constexpr double W = 16384.0;

struct Storm {
    double east, north, radius;  // km from the centre
    float core, edge;            // dBZ in the middle and at the rim
};

vz::radar::RadarMosaic storm_mosaic(double lat0, double lon0) {
    vz::radar::RadarMosaic m;
    m.origin_x = static_cast<std::int64_t>(std::floor((lon0 + 180.0) / 360.0 * W)) - 384;
    m.origin_y = static_cast<std::int64_t>(std::floor((1.0 - std::asinh(std::tan(lat0 * deg)) / pi) / 2.0 * W)) - 384;
    std::fill(m.mask.begin(), m.mask.end(), 1);
    std::vector<Storm> storms = {
        {0, 0, 160, 28, 12},  // the stratiform shield
        {-40, 30, 12, 62, 40}, {70, -50, 9, 55, 35}, {-120, -90, 7, 50, 30}, {150, 120, 15, 58, 38},
    };
    for (int i = 0; i < 6; ++i) storms.push_back({-200 + i * 14.0, 180 - i * 14.0, 4, 52, 40});  // a squall line
    const double c = std::cos(lat0 * deg);
    for (std::uint64_t y = 0; y < m.height; ++y) {
        double lat = std::atan(std::sinh((1 - 2 * (static_cast<double>(y) + m.origin_y + 0.5) / W) * pi)) / deg;
        double n = (lat - lat0) * deg * 6371;
        for (std::uint64_t x = 0; x < m.width; ++x) {
            double lon = (static_cast<double>(x) + m.origin_x + 0.5) / W * 360 - 180;
            double e = (lon - lon0) * deg * 6371 * c;
            float best = std::numeric_limits<float>::quiet_NaN();
            for (const Storm& s : storms) {
                double d = std::hypot(e - s.east, n - s.north) / s.radius;
                if (d > 1) continue;
                float v = std::round(static_cast<float>(s.core + (s.edge - s.core) * d));
                if (!(v <= best)) best = v;
            }
            m.dbz[y * m.width + x] = best;
        }
    }
    return m;
}

void BM_RadarEchoCells(benchmark::State& state) {
    auto m = storm_mosaic(47.5, 8.5);
    std::size_t echoes = 0;
    for (auto _ : state) {
        auto scan = vz::radar::echo_cells(m, 47.5, 8.5);
        echoes = scan.echoes.size();
        benchmark::DoNotOptimize(scan.echoes.data());
    }
    state.counters["echoes"] = static_cast<double>(echoes);
}
BENCHMARK(BM_RadarEchoCells)->Unit(benchmark::kMillisecond);

}  // namespace
