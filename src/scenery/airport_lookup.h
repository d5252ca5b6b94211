#pragma once
// The map data's questions answered by the airport database carried in the program.
#include "scenery/features.h"

namespace vz::sources {

class DbAirportLookup final : public AirportLookup {
public:
    void load_db() override;
    airports::RunwayMatch match_runway_line(double lat_deg, double lon_deg, float heading_deg,
                                            const std::string& ref) override;
    std::optional<std::uint8_t> airport_size_at(double lat_deg, double lon_deg) override;
    bool paved_runway_within(double lat_deg, double lon_deg, double radius_m) override;
};

}  // namespace vz::sources
