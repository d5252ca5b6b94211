#pragma once
// Queries over the airport database: by code, by distance, by position, by free text,
// and the matching of a map runway line to a database runway. All are pure functions
// over the read-only database and may run on any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airports/db.h"
#include "core/geo.h"

namespace vz::airports {

// Earth geometry shared with the radios: a sphere, Earth-centred metres.
inline constexpr double earth_radius_m = geo::earth_radius;
using Vec3 = std::array<double, 3>;

inline Vec3 to_array(V3 v) { return {v.x, v.y, v.z}; }
inline V3 to_v3(const Vec3& a) { return {a[0], a[1], a[2]}; }
inline Vec3 ecef(double lat_deg, double lon_deg, double height_m = 0) {
    return to_array(geo::ecef_deg(lat_deg, lon_deg, height_m));
}
// Straight-line distance between two positions at height 0.
inline double distance_m(double lat1, double lon1, double lat2, double lon2) {
    return geo::chord_m(lat1, lon1, lat2, lon2);
}

struct LocalFrame {
    Vec3 up, east, north;
};
LocalFrame local_frame(const Vec3& p);
// Bearing of d in the frame, degrees in [0, 360).
double bearing_deg(const LocalFrame& f, const Vec3& d);

inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 scale(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double length(const Vec3& a);

// A radius from outside (tool argument, setting) made safe to walk cells with: NaN and
// negative give 0, anything beyond the Earth's diameter is the diameter.
double clamp_radius(double radius_m);

// The one-degree cells that can hold a point within radius_m of (lat, lon), each once.
std::vector<CellKey> cells_around(double lat, double lon, double radius_m);

std::optional<std::uint32_t> find_by_code(const AirportDb& db, std::string_view code);
// The same answer by walking the list (for a bare list without the code index).
std::optional<std::uint32_t> find_by_code(std::span<const Airport> airports, std::string_view code);

// (index, distance m), nearest first, each airport once.
std::vector<std::pair<std::uint32_t, double>> within_radius(const AirportDb& db, double lat,
                                                            double lon, double radius_m);
double area_radius(const Airport& a);
std::optional<std::uint32_t> airport_at(const AirportDb& db, double lat, double lon);
// At most 5 indices, best first.
std::vector<std::uint32_t> search(const AirportDb& db, std::string_view query);

// ASCII letters upper-cased, every other byte kept.
std::string ascii_upper(std::string_view s);
std::string normalize_runway_ident(std::string_view text);
std::optional<float> runway_heading_from_ident(std::string_view text);

struct RunwayMatch {
    std::string low_ident;
    std::string high_ident;
    std::optional<std::uint32_t> airport;
    float low_displaced_m = 0;
    float high_displaced_m = 0;
    float width_m = 0;
    bool paved = false;
    bool concrete = false;
    bool lighted = false;
    bool matched = false;
};
RunwayMatch match_runway_line(const AirportDb& db, double lat, double lon, float line_heading_deg,
                              std::string_view ref);

// Full Unicode lower case of UTF-8 text (invalid bytes are kept as they are).
std::string lower_utf8(std::string_view s);

}  // namespace vz::airports
