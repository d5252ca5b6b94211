#include "render/skyglow.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>

#include "core/log.h"
#include "scenery/night_lights.h"

namespace vz::skyglow {

namespace {
constexpr double deg_per_m = 8.993203637245379e-6;  // on the sphere of radius 6,371,008.8 m
constexpr double pi = 3.14159265358979323846;
}  // namespace

std::uint16_t to_half(float v) {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t sign = (x >> 16) & 0x8000u;
    const std::uint32_t abs = x & 0x7fffffffu;
    if (abs >= 0x7f800000u) return static_cast<std::uint16_t>(sign | 0x7c00u | (abs > 0x7f800000u ? 0x200u : 0));
    if (abs >= 0x477ff000u) return static_cast<std::uint16_t>(sign | 0x7c00u);  // rounds past the largest half
    if (abs < 0x38800000u) {  // below the smallest normal half: a subnormal or zero
        if (abs < 0x33000000u) return static_cast<std::uint16_t>(sign);
        const std::uint32_t e = abs >> 23, m = (abs & 0x7fffffu) | 0x800000u;
        const std::uint32_t shift = 126 - e;  // to whole units of 2^-24
        std::uint32_t q = m >> shift;
        const std::uint32_t rest = m & ((1u << shift) - 1), halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (q & 1u))) ++q;
        return static_cast<std::uint16_t>(sign | q);
    }
    std::uint32_t h = ((abs - 0x38000000u) >> 13);
    const std::uint32_t rest = abs & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h;
    return static_cast<std::uint16_t>(sign | h);
}

float from_half(std::uint16_t h) {
    const std::uint32_t sign = (h & 0x8000u) << 16, e = (h >> 10) & 0x1fu, m = h & 0x3ffu;
    float v;
    if (e == 0) v = std::ldexp(static_cast<float>(m), -24);
    else if (e == 31) v = m ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else v = std::ldexp(static_cast<float>(m | 0x400u), static_cast<int>(e) - 25);
    return sign ? -v : v;
}

std::vector<float> blur(std::span<const float> grid, double sigma) {
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> w(static_cast<std::size_t>(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += w[static_cast<std::size_t>(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& x : w) x /= sum;
    std::vector<float> mid(grid.size(), 0.0f), out(grid.size(), 0.0f);
    auto at = [](int x, int y) { return static_cast<std::size_t>(y) * side + static_cast<std::size_t>(x); };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i)
                if (x + i >= 0 && x + i < side) a += w[static_cast<std::size_t>(i + r)] * grid[at(x + i, y)];
            mid[at(x, y)] = static_cast<float>(a);
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i)
                if (y + i >= 0 && y + i < side) a += w[static_cast<std::size_t>(i + r)] * mid[at(x, y + i)];
            out[at(x, y)] = static_cast<float>(a);
        }
    return out;
}

std::vector<float> cell_means(double lat, double lon, double s, const RasterLight& light) {
    const int n = std::clamp(static_cast<int>(std::ceil(cell / (111320.0 / s))) + 1, 2, 6);
    const double coslat = std::max(std::cos(lat * pi / 180.0), 0.05);
    std::vector<float> out(std::size_t{side} * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            double sum = 0;
            for (int j = 0; j < n; ++j) {
                const double la = lat + (128 - r - (j + 0.5) / n) * cell * deg_per_m;
                const auto row = static_cast<std::int64_t>(std::floor((90.0 - la) * s));
                for (int k = 0; k < n; ++k) {
                    const double lo = lon + ((k + 0.5) / n + c - 128) * cell * deg_per_m / coslat;
                    sum += light(static_cast<std::int64_t>(std::floor((lo + 180.0) * s)), row);
                }
            }
            out[static_cast<std::size_t>(r) * side + static_cast<std::size_t>(c)] = static_cast<float>(sum / (n * n));
        }
    return out;
}

Map make_map(std::span<const float> means) {
    Map m(map_halves);
    for (std::size_t k = 0; k < 4; ++k) {
        auto b = blur(means, sigmas[k]);
        for (std::size_t i = 0; i < b.size(); ++i) m[i * 4 + k] = to_half(b[i]);
    }
    return m;
}

void glow_thread(double lat, double lon, MapChannel::Sender out) {
    try {
        sources::NightLights& nl = sources::night_lights_index();
        Map map(map_halves, 0);
        if (!nl.levels.empty()) {
            const sources::NightLevel& level = nl.levels.back();  // the finest
            const double s = static_cast<double>(nl.side) / level.cell_deg;
            auto sampler = sources::make_sampler(nl, level, sources::night_light_table());
            map = make_map(cell_means(lat, lon, s, [&](std::int64_t x, std::int64_t y) {
                return sources::night_light_at(sampler, x, y);
            }));
        }
        out.send(std::move(map));
    } catch (const std::exception& e) {
        log::get("verozeraz::render")->error("sky glow map failed: {}", e.what());
    } catch (...) {
        log::get("verozeraz::render")->error("sky glow map failed");
    }
}

float ease_level(float level, std::size_t tiles, bool flying, double frame_seconds) {
    const float target = flying ? std::min(static_cast<float>(tiles) / 45.0f, 1.0f) : 0.0f;
    const float share = static_cast<float>(std::clamp(0.5 * frame_seconds, 0.0, 1.0));
    return level + (target - level) * share;
}

void job(State& s, V3 camera, bool flying, const Start& start) {
    if (!flying) return;
    if (s.receiver) {
        Map map;
        const auto status = s.receiver.try_recv(map);
        if (status == MapChannel::Status::Ok) {
            s.valid = true;
            s.centre = s.pending;
            s.arrived = std::move(map);
            s.receiver.reset();
        } else if (status == MapChannel::Status::Disconnected) {
            s.receiver.reset();  // the builder failed (it logged why): try again
        }
    }
    const V3 ground = normalize(camera) * ground_radius;
    if (!s.receiver && (!s.valid || length(ground - s.centre) > new_map_distance)) {
        s.pending = ground;
        s.receiver = start(ground);
    }
}

void apply_globals(render::Globals& g, const State& s, V3 camera, double ground_height) {
    g.misc[1] = s.level;
    if (!s.valid) {
        g.glow_c = g.glow_e = g.glow_n = {};
        return;
    }
    auto f = [](double v) { return static_cast<float>(v); };
    const V3 c = s.centre - camera;
    const V3 up = normalize(s.centre);
    V3 east = cross(V3{0, 0, 1}, up);
    east = length2(east) < 1e-12 ? V3{0, 1, 0} : normalize(east);
    const V3 north = cross(up, east);
    // The town lights are fully on below -0.2 in sine of the sun's elevation, off above 0.05.
    const V3 cup = normalize(camera);
    const double mu = g.sun_dir[0] * cup.x + g.sun_dir[1] * cup.y + g.sun_dir[2] * cup.z;
    const double h = 1 - std::clamp(4 * (mu + 0.2), 0.0, 1.0);
    g.glow_c = {f(c.x), f(c.y), f(c.z), f(half_side)};
    g.glow_e = {f(east.x), f(east.y), f(east.z), f(ground_height)};
    g.glow_n = {f(north.x), f(north.y), f(north.z), f(h * h * (3 - 2 * h))};
}

}  // namespace vz::skyglow
