#pragma once
// The aircraft-state answer and the blocks that several tools share. They read plain records
// that the application fills from its aircraft state, so that these builders do not depend on
// how the flight model keeps its numbers.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geo.h"

namespace vz::copilot {

inline constexpr double earth_radius_m = geo::earth_radius;
inline constexpr double mps_to_kt = 1.94384;
inline constexpr double m_to_ft = 3.28084;

using Vec3 = std::array<double, 3>;
using Quat = std::array<double, 4>;  // x, y, z, w; turns body axes into the Earth-centred frame

// A finite number, or null.
nlohmann::json num(double v);

// --- Configuration object ---
struct ConfigInputs {
    double throttle = 0;
    std::uint8_t flap_notch = 0;
    double flap_position = 0, slat_position = 0, gear_position = 0;
    bool gear_handle_down = false;
    double speedbrake = 0, spoilers = 0;
    bool parking_brake = false;  // kept by the application, not the aircraft
    double mixture = 0;
    double pitch_trim_rad = 0;
    double reverser = 0;
    bool chute_spent = false;
    std::vector<double> flap_detents_deg;  // the type's detents in notch order; the last is full flap
};
nlohmann::json configuration_block(const ConfigInputs& c);

// --- Engine object ---
struct EngineGroup {
    std::string name;
    std::uint32_t engines_lit = 0;
};
struct RocketStage {
    double fuel_capacity_kg = 0;
    double thrust_n = 0;
    std::uint32_t engine_total = 0;
    std::vector<EngineGroup> groups;
};
struct EngineInputs {
    bool ignition = false, running = false, starter = false;
    double mixture = 0;
    double power = 0;            // fraction
    double shaft_speed = 0;      // rad/s
    double n1 = 0;               // fraction
    double afterburner = 0;
    double fuel_kg = 0, fuel_flow_kg_s = 0, payload_kg = 0;
    // From the type.
    double fuel_capacity_kg = 0, reference_mass_kg = 0, reference_payload_kg = 0;
    // Rocket only.
    bool rocket = false;
    std::uint32_t stage = 0;            // 0 booster and ship, 1 ship alone
    std::uint32_t engine_group = 0;     // selected group of the current stage
    double staging_timer = 0;           // positive while hot staging runs
    bool autoland_armed = false;
    std::array<RocketStage, 2> stages{};
    double rocket_stack_mass_kg = 0;    // the flight model's stack mass for this fuel and stage
};
nlohmann::json engine_block(const EngineInputs& e);

// --- Local attitude ---
struct LocalAttitude {
    double heading_deg = 0, pitch_deg = 0, roll_deg = 0;
};
LocalAttitude local_attitude(const Vec3& position, const Quat& attitude);

// The local horizon at a point: up, east and north unit vectors.
struct Horizon {
    Vec3 up, east, north;
};
Horizon horizon_at(const Vec3& p);
// Latitude and longitude (degrees) and height above the sphere (m) of an Earth-centred point.
struct Geo {
    double lat_deg = 0, lon_deg = 0, height_m = 0;
};
Geo geo_of(const Vec3& p);

// --- Ground height ---
enum class Surface : std::uint8_t { Land = 0, Water = 1, None = 2 };
struct GroundHeight {
    bool known = false;
    double height_m = 0;  // above the sphere; meaningless when not known
    Surface surface = Surface::None;
};
// The ground sources the query asks, as the application has them.
struct GroundSources {
    struct Airfield {
        Vec3 origin{};
        double bounding_radius_m = 0;
        std::function<double(double x, double y)> height_at;  // levelled ground in layout metres
    };
    struct Terrain {
        double height_m = 0;
        bool water = false;
    };
    // The nearest loaded airfield whose bounding radius plus the margin reaches the point.
    std::function<std::optional<Airfield>(const Vec3& p, double margin_m)> nearest_airfield;
    std::function<std::optional<Terrain>(double lat_rad, double lon_rad)> terrain;
    bool photoreal = false;  // a photorealistic tile set is in use
    std::function<std::optional<double>(double lat_rad, double lon_rad, std::optional<double> hint)> photoreal_height;
};
GroundHeight ground_height_at(const GroundSources& sources, double lat_rad, double lon_rad);

// --- The get_aircraft_state answer ---
struct AircraftStateInputs {
    // Simulator.
    bool flying = false;
    bool airport_loading = false;  // a pending airport placement exists or the loading flag is set
    bool paused = false;           // paused by key or by the pause menu
    bool crashed = false;
    bool wrecked = false;
    std::uint64_t frame = 0;
    double fps = 0;
    double time_rate = 1;
    std::string aircraft;          // the selected type's short name
    // Aircraft.
    Vec3 position{};
    Quat attitude{0, 0, 0, 1};
    Vec3 velocity{};               // Earth-centred, m/s
    double true_airspeed_mps = 0;
    double indicated_airspeed_mps = 0;
    double mach = 0;
    bool on_ground = false;
    GroundHeight ground;           // under the aircraft
    ConfigInputs configuration;
    EngineInputs engine;
    nlohmann::json radios;         // the radios block, as the navigation side builds it
};
nlohmann::json aircraft_state(const AircraftStateInputs& in);

}  // namespace vz::copilot
