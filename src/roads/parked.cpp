#include "roads/parked.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "buildings/frame.h"

namespace vz::roads {

namespace {
constexpr std::uint32_t salt_place = 0, salt_model = 0x85EBCA6Bu, salt_colour = 0x0BD794D6u, salt_step = 0x91C35F41u;
constexpr std::size_t mask_side = 1024;
}  // namespace

std::vector<ParkedCar> park_cars(const buildings::TileFrame& f, const RoadNetwork& n, const buildings::DistrictGrid& cells,
                                 std::span<const std::uint8_t> mask) {
    std::vector<ParkedCar> out;
    const float ol = static_cast<float>(length(f.origin));
    const F3 u{static_cast<float>(f.origin.x) / ol, static_cast<float>(f.origin.y) / ol, static_cast<float>(f.origin.z) / ol};
    const F3 east = unit3(cross3({0, 0, 1}, u)), north = cross3(u, east);
    const std::uint32_t t = (f.key.x * 31u) ^ f.key.y;
    const bool mask_ok = mask.size() >= mask_side * mask_side;
    for (std::uint32_t r = 0; r < n.roads.size(); ++r) {
        const RoadRecord& road = n.roads[r];
        if (road.parking_offset == 0 || road.tunnel || road.length < 30) continue;
        for (std::uint32_t k = 0; k < 2; ++k) {
            const float g = k == 0 ? 1.0f : -1.0f;
            const std::uint32_t K = (((2 * r + k) * 747796405u) ^ t) * 0x9E3779B1u;
            auto sample = [&](std::uint32_t num, std::uint32_t salt) { return buildings::hash_unit(std::rotl(num * 0x17AF29ACu + salt, 13) ^ K); };
            float s = 10 + 6 * buildings::hash_unit(K);
            for (std::uint32_t num = 1; s < road.length - 10; ++num) {
                const PointAlong pa = point_along(road, s);
                const F3 L = unit3(cross3(pa.direction, u));
                const float o = g * road.parking_offset;
                const F3 Q{pa.position[0] + L[0] * o, pa.position[1] + L[1] * o, pa.position[2] + L[2] * o};
                const float x = f.extent / 2 + dot3(east, Q) / f.metres_per_unit;
                const float y = f.extent / 2 - dot3(north, Q) / f.metres_per_unit;
                const float b = buildings::sample_district_grid(cells, f.extent, {x, y}).coverage;
                const float p = std::min(0.85f, std::max(0.0f, 4 * (b - 0.06f)));
                const auto px = static_cast<long>(x * mask_side / f.extent), py = static_cast<long>(y * mask_side / f.extent);
                const bool free = mask_ok && px >= 1 && px <= 1022 && py >= 1 && py <= 1022 && mask[std::size_t(py) * mask_side + std::size_t(px)] == 0;
                const bool stop = std::any_of(road.stops.begin(), road.stops.end(), [&](auto st) { return st.second > std::abs(s - st.first); });
                if (!stop && free && sample(num, salt_place) < p && out.size() < max_parked_cars) {
                    ParkedCar c;
                    c.model = static_cast<std::uint8_t>(std::min<std::size_t>(5, first_over(kind_sums_other, sample(num, salt_model))));
                    const bool against = (g <= 0) != n.keep_left && !road.oneway;
                    c.direction = against ? F3{-pa.direction[0], -pa.direction[1], -pa.direction[2]} : pa.direction;
                    c.colour = body_colours[first_over(body_colour_sums, sample(num, salt_colour))];
                    c.position = {Q[0] - 0.02f * u[0], Q[1] - 0.02f * u[1], Q[2] - 0.02f * u[2]};
                    c.up = u;
                    out.push_back(c);
                }
                s += 5.6f + 2.5f * sample(num, salt_step);
            }
        }
    }
    return out;
}

}  // namespace vz::roads
