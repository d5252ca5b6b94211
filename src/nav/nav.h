#pragma once
// Radio navigation stations (VOR and NDB from the embedded table, ILS made from database
// runways) and what the NAV and ADF receivers show for them.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "airports/db.h"
#include "airports/lookup.h"

namespace vz::nav {

enum class NavKind : std::uint8_t { Vor = 0, Ndb = 1, Ils = 2 };

struct Navaid {
    std::string ident;
    std::string name;
    double lat = 0;
    double lon = 0;
    double elevation_m = 0;
    double course_deg = 0;
    double threshold_lat = 0;
    double threshold_lon = 0;
    double gs_offset_m = 0;
    std::uint32_t freq_khz = 0;
    bool dme = false;
    NavKind kind = NavKind::Vor;
};

struct NavaidHit {
    Navaid navaid;
    double distance_m = 0;
};

struct NavReading {
    double deviation = 0;
    std::optional<bool> to_from;
    double radial_deg = 0;
    std::optional<double> dme_nm;
    std::optional<double> gs_deviation;
    bool valid = false;
};

// The station list with a one-degree cell index, so that a nearest query reads only
// the cells around it.
struct NavaidSet {
    std::vector<Navaid> navaids;
    airports::CellMap cells;
};
NavaidSet make_set(std::vector<Navaid> navaids);

// One table line split at tabs; none for a line the table rules reject.
std::optional<Navaid> parse_navaid_line(std::span<const std::string_view> fields);
std::vector<Navaid> parse_navaids(std::string_view text);
// The gzipped table: inflated and checked as UTF-8 before parsing.
std::expected<std::vector<Navaid>, std::string> load_navaids(std::span<const unsigned char> gz);
std::span<const unsigned char> embedded_table();

// The process-wide VOR and NDB list, built by the first caller (concurrent first callers
// wait); a table that cannot be read gives an empty list and one logged error.
const std::vector<Navaid>& navaids();
const NavaidSet& navaid_set();

// Stations of one kind within radius_m of the point, nearest first. ILS come from the
// runways of the airport database.
std::vector<NavaidHit> nearest(double lat, double lon, double radius_m, NavKind kind);
std::vector<NavaidHit> nearest(const NavaidSet& set, const airports::AirportDb& db, double lat, double lon,
                               double radius_m, NavKind kind);

// The NAV receiver tuned to `station` with the course `obs_deg`, for an aircraft at an
// Earth-centred position in metres.
NavReading receive(const Navaid& station, double obs_deg, const airports::Vec3& aircraft_position);
// The ADF needle relative to the heading, or none beyond 60 NM.
std::optional<double> adf_bearing(const Navaid& station, const airports::Vec3& aircraft_position,
                                  double heading_deg);

}  // namespace vz::nav
