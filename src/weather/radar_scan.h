#pragma once
// The analysis of one rain-radar picture around a position: convective cells, squall lines,
// isolated supercells, the best area of widespread rain and where the network sees.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "weather/radar.h"

namespace vz::radar {

struct RainArea {
    double lat = 0, lon = 0;  // degrees
    float intensity = 0;      // 0.15 .. 0.85
    float rainy_fraction = 0; // 0.45 or more
};

struct RadarEcho {
    std::vector<RadarEcho> members;  // the cells of a squall line; empty for a single cell
    double lat = 0, lon = 0;         // centre, degrees
    double radius = 0;               // km
    double maturity = 0;             // 0.1 .. 1; 2.0 marks an isolated strong cell
    double length = 0;               // km along the line; 0 for a single cell
    double bearing = 0;              // line axis, degrees in [0, 180)
    float peak_dbz = 0;
};

struct RadarScan {
    std::optional<RainArea> rain_area;
    std::vector<RadarEcho> echoes;  // nearest first, at most 64
    RadarCoverage coverage;
    std::uint64_t frame_time = 0;   // Unix seconds of the radar frame
    bool centre_covered = false;
};

// The 3 x 3 tiles at zoom 6 around a position joined into one picture.
struct RadarMosaic {
    static constexpr std::uint64_t side = 768;
    std::vector<float> dbz = std::vector<float>(side * side, std::numeric_limits<float>::quiet_NaN());
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(side * side, 0);  // 1: covered
    std::int64_t origin_x = 0, origin_y = 0;  // pixels at the zoom (unwrapped)
    std::uint64_t width = side, height = side;
    std::uint8_t zoom = 6;
};

// Condenses the mosaic into a scan for the position (degrees); the mosaic is only read.
RadarScan echo_cells(const RadarMosaic& mosaic, double lat_deg, double lon_deg);

// A candidate storm centre: the smoothed convective reflectivity (dBZ) at a pixel.
struct Candidate {
    float value = 0;
    std::uint32_t pixel = 0;  // row-major index in the mosaic
};

// The convective pixels of the mosaic as candidates, strongest first (ties: lower index first).
std::vector<Candidate> reflectivity_db(const RadarMosaic& mosaic);

// A cell found in the picture with its distance from the centre (km), before lines are formed.
struct FoundCell {
    RadarEcho echo;
    double distance = 0;
};

// Joins rows of strong cells into squall lines, orders all echoes nearest first and marks the
// isolated strong cells; `cells` are nearest first, the centre is (lat0, lon0) in degrees.
std::vector<RadarEcho> combine_cells(const std::vector<FoundCell>& cells, double lat0_deg, double lon0_deg);

}  // namespace vz::radar
