#pragma once
// place_aircraft: start or move a flight at an airport (prepared in the background) or at a
// latitude and longitude, in the air or on the ground. Works from the start menu and from a
// wreck, so the executor applies no flight guards to it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "copilot/args.h"
#include "copilot/blocks.h"

namespace vz::copilot {

struct AirportRef {
    std::uint32_t index = 0;  // into the airport database
    std::string ident, iata, name;
};

// "EGLL / LHR", or the ident alone when the IATA code is empty or the same.
std::string airport_label(const AirportRef& a);

// What the placement reads and the actions it asks of the application.
class PlaceHost {
public:
    virtual ~PlaceHost() = default;
    // Read.
    virtual bool flight_running() const = 0;
    virtual bool paused_by_key() const = 0;
    virtual bool pause_menu_open() const = 0;
    virtual double cruise_speed_mps() const = 0;      // of the selected type
    virtual double current_heading_deg() const = 0;   // of the current aircraft, local horizon
    virtual GroundHeight ground_height_at(double lat_rad, double lon_rad) const = 0;
    // The code trimmed and upper-cased, compared with every ident, then every IATA code.
    virtual std::optional<AirportRef> find_airport(const std::string& code) = 0;
    virtual std::vector<AirportRef> search_airports(const std::string& text, std::size_t max) = 0;
    // The new aircraft's state, read back after a placement.
    virtual Vec3 aircraft_position() const = 0;
    virtual bool aircraft_on_ground() const = 0;
    // Act.
    virtual void prepare_airport(std::uint32_t index, std::optional<std::string> runway, bool approach) = 0;
    // Drops the pending airport placement and the queued airport start request.
    virtual void cancel_airport_placement() = 0;
    virtual void spawn_on_ground_at(double lat_rad, double lon_rad, double ground_m, double heading_rad) = 0;
    virtual void recreate_aircraft_at(double lat_rad, double lon_rad, double alt_m, double heading_rad, double speed_mps) = 0;
    virtual void clear_pause() = 0;            // paused-by-key cleared, pause menu closed
    virtual void set_flight_running() = 0;     // flight-running set, airport-loading cleared
};

std::expected<nlohmann::json, std::string> place_aircraft(PlaceHost& host, const PlaceArgs& args);

}  // namespace vz::copilot
