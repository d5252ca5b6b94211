#include "scenery/airport_lookup.h"

#include "airports/db.h"

namespace vz::sources {

void DbAirportLookup::load_db() { (void)airports::db(); }

airports::RunwayMatch DbAirportLookup::match_runway_line(double lat_deg, double lon_deg, float heading_deg,
                                                         const std::string& ref) {
    return airports::match_runway_line(airports::db(), lat_deg, lon_deg, heading_deg, ref);
}

std::optional<std::uint8_t> DbAirportLookup::airport_size_at(double lat_deg, double lon_deg) {
    const auto& db = airports::db();
    auto at = airports::airport_at(db, lat_deg, lon_deg);
    if (!at) return std::nullopt;
    return static_cast<std::uint8_t>(db.airports[*at].size);
}

bool DbAirportLookup::paved_runway_within(double lat_deg, double lon_deg, double radius_m) {
    const auto& db = airports::db();
    for (auto [index, dist] : airports::within_radius(db, lat_deg, lon_deg, radius_m))
        for (const auto& r : db.airports[index].runways)
            if (r.paved) return true;
    return false;
}

}  // namespace vz::sources
