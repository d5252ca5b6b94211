#pragma once
// The flight model: new states and trimming, the fixed step, and the operations that the
// step and the rest of the program share.
#include <optional>
#include <string_view>

#include "aircraft/aircraft.h"
#include "plane/state.h"
#include "plane/world.h"

namespace vz::plane {

// --- Standard atmosphere ---
struct Atmosphere {
    double temperature = 0;     // K
    double density = 0;         // kg/m^3
    double sigma = 0;           // density ratio
    double sound_speed = 0;     // m/s
    double pressure_ratio = 0;  // p / p0
};
Atmosphere standard_atmosphere(double altitude);

// --- New states, placing and trimming (angles in radians) ---
AircraftState new_aircraft_state(const aircraft::Spec& spec, double latitude, double longitude, double altitude,
                                 double heading, double speed);
double trim_alpha(const AircraftState& s, double airspeed, double density, double extra_cl);
double trim_throttle(const AircraftState& s, double airspeed, double altitude, double flaps, double gear,
                     double sink_rate);
void settle_engine(AircraftState& s, double airspeed, double altitude);
void configure_and_trim(AircraftState& s, std::uint8_t flap_notch, bool gear_down, double sink_rate);
// The nose-up pitch (rad) at which the type rests on its wheels on level ground.
double rest_pitch(const aircraft::Spec& spec);
AircraftState spawn_on_ground(const aircraft::Spec& spec, double latitude, double longitude, double ground_height,
                              double heading, double slope);

// --- The step ---
std::optional<CrashReport> aircraft_step(AircraftState& s, double dt, const ControlInputs& inputs, const World& world);
// The time constant (s) with which the view's shake dies away once nothing keeps it up.
inline constexpr double shake_fade_seconds = 0.3;
// The shake level after a step of dt seconds: the last level faded, or the step's own buffet
// when that is more (only when the aircraft stepped: a held one keeps no buffet of its own).
void settle_shake(AircraftState& s, double dt, bool stepped);
void update_turbulence(AircraftState& s, double dt, double airspeed, V3 up);

// --- Readings ---
struct FlightData {
    double heading = 0, track = 0, roll = 0, pitch = 0, flight_path_angle = 0, vertical_speed_fpm = 0,
           ground_speed = 0, indicated_airspeed_kt = 0;
};
struct GaugeReadings {
    double airspeed_kt = 0, altitude_ft = 0, vertical_speed_fpm = 0, heading = 0, rpm = 0, manifold_inhg = 0,
           temperature_gauge = 0, pressure_gauge = 0, flow_gauge = 0, vacuum_inhg = 0;
};
FlightData flight_data(const AircraftState& s);
GaugeReadings gauge_readings(const AircraftState& s);
double total_mass(const AircraftState& s);
// The fuel (kg) a type carries when full; for the rocket the propellant of a stage (0 the
// booster, whose load is the whole stack's fuel; 1 the ship flying alone).
double fuel_capacity(const aircraft::Spec& spec, std::uint64_t stage = 0);
double cg_percent_mac(const AircraftState& s);
double mach_number(const AircraftState& s);
V3 body_x_axis(const AircraftState& s);
V3 body_y_axis(const AircraftState& s);
bool is_wrecked(const AircraftState& s);
double altitude_of(const AircraftState& s);
// Where the origin of the type's body frame (its model's and its parts') stands, Earth-centred:
// the reference point, but for the rocket's ship alone, whose reference point is its centre.
V3 model_origin(const AircraftState& s);
// Local up, east and north at a position.
void local_axes(V3 position, V3& up, V3& east, V3& north);
// Latitude and longitude (rad) and height above the sphere (m) of an Earth-centred position.
void lat_lon_height(V3 p, double& lat, double& lon, double& h);

// The active system failures in the state's flag order, in the current language.
struct FailureIterator {
    const AircraftState* state = nullptr;
    int next = 0;
    int end = 7;
};
std::optional<std::string_view> next_failure_text(FailureIterator& it);

// --- Damage operations ---
void tear_off_hanging_wing(AircraftState& s, int side, std::string_view cause);
void tail_surface_failure(AircraftState& s, int side, bool stabiliser, std::string_view cause);
void rudder_fin_damage(AircraftState& s, float rudder, float fin, std::string_view cause);
void aileron_failure(AircraftState& s, int side, bool hinge_only, std::string_view cause);
void engine_pod_strike(AircraftState& s, int side, float severity, std::string_view cause);
void wing_failure(AircraftState& s, int side, float station, float severity, float buckle_chance, bool fold_up,
                  std::string_view cause);
void finish_crash(std::optional<CrashReport>& result, AircraftState& s, const CrashReport& data, const char* cause);
// Lift area (m^2) lost outboard of a break at the remaining span of one side.
double outboard_load(const aircraft::Spec& spec, double remaining_span);

// Wing-break geometry (body frame, side 0 left, 1 right).
WingCut wing_break_plane(aircraft::WingStationFn ws, float semispan, int side, float t, float tilt, float twist,
                         float ragged, const WingCut& previous);
HangingWing wing_break_fold(aircraft::WingStationFn ws, float semispan, float t, const WingCut& cut,
                            const WingCut& previous, float span_before, bool fold_up, float strength);

// Appends the wing probes of one span station of one side (the tip station gets a fourth).
void wing_points(std::vector<ContactProbe>& list, const aircraft::Spec& spec, int side, float station, bool tip);

// The drag-device command: streams or releases the drag chute, or toggles the speed brake.
void toggle_chute_or_airbrake(AircraftState& s);
// The start sequence's switches (the engine model cranks and lights it) and the shutdown's.
void begin_engine_start(AircraftState& s);
void begin_engine_shutdown(AircraftState& s);

namespace rocket {
struct StackProperties {
    double mass = 0, com_station = 0, pitch_inertia = 0, roll_inertia = 0;
};
struct SelectedEngines {
    const char* name = "";
    std::uint32_t engines = 0;
    std::uint32_t engine_count = 0;
};
StackProperties stack_properties(double fuel, std::uint64_t stage, const aircraft::RocketData& rocket);
// The station (body z, m) of the ship's centre, the mean of its two end stations: the reference
// point of the ship flying alone.
double ship_centre(const aircraft::RocketData& rocket);
// Where a station of the stack stands, Earth-centred.
V3 station_point(const AircraftState& s, double station);
// The booster gone from the damage record: the stack's tail group counts as broken off, with no
// cut through the model.
void booster_separated(DamageState& d);
// The ship alone, as separation leaves it, in its landing fall: 90 m/s toward the Earth's
// centre, belly first, with 60 t of propellant, throttle closed and the automatic landing armed.
// Does nothing unless the state is a rocket's whole stack.
void start_as_ship(AircraftState& s);
std::optional<SelectedEngines> engine_group(const AircraftState& s);
void next_engine_group(AircraftState& s);
void toggle_auto_landing(AircraftState& s);
}  // namespace rocket

}  // namespace vz::plane
