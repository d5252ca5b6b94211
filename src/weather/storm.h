#pragma once
// Convective cells at a point of the air, and their lightning and thunder.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "weather/weather.h"

namespace vz::storm {

using weather::Vec3;

// One cell's geometry seen from a point (metres unless said).
struct CellFrame {
    double dw = 0;    // along the wind from the centre, positive downwind
    double cx = 0;    // across, beyond the ends of a squall line
    double cxl = 0;   // across, along the line's axis
    double L2 = 0;    // half-length of a squall line
    double seed = 0;  // fraction of the seed
    double hb = 0;    // height above the effective cloud base
    double R = 0;     // tower radius
    double mat = 0;
    double htop = 0;  // tower top above the base
    double sup = 0;   // supercell share
    Vec3 W;           // unit wind direction
    Vec3 X;           // unit axis across the wind
};

CellFrame cell_frame(const weather::Weather& w, const weather::StormCell& cell, Vec3 position, Vec3 W);

// rain, inside a tower, turbulence, vertical motion (m/s), outflow x, y, z (m/s), hail.
using CellEffects = std::array<double, 8>;
CellEffects cell_effects(const weather::Weather& w, Vec3 position, double height, double time);
// The downwind unit vector at a point (local east in a calm).
Vec3 downwind_at(const weather::Weather& w, Vec3 position);

// --- Lightning ---
double uniform(std::uint64_t& rng);
Vec3 random_unit(std::uint64_t& rng);

std::vector<Vec3> bolt_segments(std::uint64_t& rng, Vec3 start, Vec3 end, int levels, double amplitude,
                                float brightness, std::uint32_t generation, double param_from, double param_to,
                                bool taper, std::vector<BoltSegment>& segments_out);
void bolt_branches(std::uint64_t& rng, const std::vector<Vec3>& points, Vec3 ground_up, double ground_height,
                   int count, std::uint32_t generation, double param, std::vector<BoltSegment>& segments_out);
void intracloud_flash(Flash& out, std::uint64_t& rng, Vec3 centre, double length_m, double energy, bool first_full);
void ground_strike(Flash& out, std::uint64_t& rng, Vec3 start, Vec3 end, double ground_height, double energy,
                   bool fixed_pattern, bool positive);
void queue_thunder(LightningState& state, const Flash& flash, Vec3 listener);

// One frame of lightning: ageing, the scheduled strikes and the cells' flashes.
void lightning_step(weather::Weather& w, double dt, double sim_seconds, Vec3 aircraft, Vec3 listener,
                    const std::function<std::optional<double>(double, double)>& ground_at);

}  // namespace vz::storm
