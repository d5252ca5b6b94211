#pragma once
// The weather state of a flight: cloud layer, haze, wind and gusts, the rain deck, the
// convective cells, the lightning, the sun clock's rate and the live-data switches; the
// functions that start it, step it and answer what the air does at a point.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "weather/livewx.h"
#include "weather/radar.h"
#include "weather/vec.h"
#include "weather/visibility.h"

namespace vz::storm {

struct BoltSegment {
    weather::Vec3 from, to;
    float brightness = 1;
    float param = 0;       // position along the channel tree, 0 at the top
    float taper = 1;       // 1 when not tapered
    std::uint32_t generation = 0;  // 0 main channel, 1 branch, 2 sub-branch
};

struct Flash {
    std::vector<std::pair<double, double>> strokes;  // (time from the start s, intensity)
    std::vector<std::pair<weather::Vec3, weather::Vec3>> stroke_channels;
    std::vector<BoltSegment> segments;
    double age = 0;       // negative while the flash lies in the future
    double decay = 0;
    double energy = 1;
    double duration = 0;  // removed once age reaches it
    double scale = 1;
    bool ground = false;
};

struct Thunder {
    double delay = 0;
    double nearest = 0;
    double farthest = 0;
    double loudness = 0;
    weather::Vec3 direction;  // unit, listener toward the nearest channel point
};

struct ScheduledStrike {
    double time = 0;         // sim seconds
    double distance_km = 0;
    double bearing_deg = 0;
    bool ground = true;
};

struct LightningState {
    std::vector<Flash> flashes;
    std::vector<ScheduledStrike> strikes;
    std::vector<Thunder> thunder;
    std::uint64_t rng = 0x9E3779B97F4A7C15ull;
};

}  // namespace vz::storm

namespace vz::weather {

// One convective cell or squall line as the renderer receives it: two vec4.
struct StormCell {
    std::array<float, 3> centre{};  // km, cloud space
    float radius = 0;               // km
    float maturity = 0;             // 0 young .. 1 mature, up to 2 for a supercell
    float top = 0;                  // anvil top, m above sea level
    float overshoot = 0;            // m
    float seed = 0;                 // fraction: phase; whole part: squall line length in km
};

// A cell followed across radar pictures.
struct TrackedCell {
    Vec3 centre, target_centre;  // km, cloud space
    double radius = 0, target_radius = 0;
    double strength = 0, target_strength = 0;
    double presence = 0;
    double length = 0, target_length = 0;
    float phase = 0;
    float top = 0;
    bool seen = false;
};

struct CellObservation {
    Vec3 centre;
    double radius = 0;
    double strength = 0;
    double length = 0;  // 0 for a lone cell
};

// What the aircraft feels, worked out once per frame for the flight model.
struct AircraftAir {
    Vec3 wind;             // Earth-centred, m/s: mean wind, gusts, updraft and outflow
    double sigma_w = 0;    // vertical turbulence intensity, m/s
    double sigma_h = 0;    // horizontal turbulence intensity, m/s
    double length_w = 12;  // turbulence length scales, m
    double length_h = 40;
    double updraft = 0;    // m/s
    std::array<double, 3> outflow{};  // horizontal outflow of the cells, Earth-centred m/s
};

struct Windscreen {
    float wetness = 0;
    std::array<double, 3> phases{};  // each in [0, 4096)
};

struct Weather {
    // The shell's clock and switches.
    double clock_speed = 1.0;  // sun clock: game seconds per real second, 0..3600
    bool real_time = false;    // the sun clock follows the real UTC time ("real_clock")
    bool live_weather = false; // live reports drive the weather ("real_weather")
    bool window_open = false;  // the flight screen's weather and time window is shown

    std::optional<Vec3> rain_deck;                     // km, cloud space
    std::optional<double> ground_offset;               // m, eased over 90 s
    std::optional<std::pair<double, double>> rain_at;  // km, bearing degrees
    std::optional<Vec3> deck_target;                   // km, cloud space
    std::vector<StormCell> storm_cells;  // picked this frame, at most 16
    std::vector<StormCell> cells;        // placed at start; drift with the clouds
    std::vector<TrackedCell> tracked;
    std::string live_source;
    std::string live_status;
    std::optional<radar::RadarCoverage> radar_field;
    std::optional<float> rain_target;
    std::optional<float> rain_target_seen;
    double wind_speed = 4.0;   // m/s, 10 m above the ground
    double wind_from = 248.0;  // degrees true
    double gustiness = 0.15;
    double moon_age = 11.5;
    Vec3 drift;                // m, planet frame
    double sun_height = 0.5;
    Vec3 thermal_drift;        // m, planet frame
    double rain_ease_time = 6.0;
    double qnh = 1013.25;
    float cloud_cover = 0.5f;
    float cloud_base = 1500.0f;
    float cloud_depth = 4500.0f;
    float storms = 0.2f;
    float alto = 0.25f;
    float haze = 1.0f;
    float rain_here = 0;
    float rain = 0;
    bool live_showers = false;

    // Live weather: the report taken over and the bookkeeping of the switch.
    std::optional<livewx::LiveWeather> live_report;
    bool live_was_on = false;        // the switch was on last frame (first frame eases at once)
    bool live_taken = false;         // a report or radar result was taken since the switch-off
    std::optional<std::optional<float>> radar_rain;  // set while the radar drives the rain

    // Per-frame results.
    float rain_camera = 0;
    float hail_camera = 0;
    AircraftAir aircraft_air;
    Windscreen windscreen;
    storm::LightningState lightning;
};

struct WeatherPreset {
    std::string_view name;
    double wind_speed;
    float cloud_cover, cloud_base, cloud_depth, storms, alto, haze;
    double gustiness;
};

inline constexpr std::array<WeatherPreset, 6> presets{{
    {"Clear", 2, 0.05f, 1500, 4500, 0, 0, 0.6f, 0},
    {"Fair", 4, 0.45f, 1500, 4500, 0.2f, 0.25f, 1.0f, 0.15},
    {"Hazy", 2, 0.2f, 1800, 3000, 0, 0.2f, 8.0f, 0.05},
    {"Overcast", 7, 0.95f, 800, 2500, 0, 0.7f, 3.0f, 0.3},
    {"Windy", 14, 0.55f, 1200, 4000, 0.1f, 0.35f, 1.5f, 0.7},
    {"Storms", 9, 0.6f, 1300, 5000, 0.85f, 0.5f, 1.4f, 0.5},
}};

// Kinds with which a cell is placed; any other value places a severe storm.
enum CellKind : std::uint8_t { Shower = 0, Ordinary = 1, Severe = 2, Supercell = 3 };

// --- Presets and placement ---
void apply_preset(Weather& w, const WeatherPreset& p);
bool preset_by_name(Weather& w, std::string_view name);
void place_storm_cells(Weather& w, Vec3 position, double distance_km, double bearing_deg,
                       double radius_km, std::uint8_t kind);
void place_squall_line(Weather& w, Vec3 position, double distance_km, double bearing_deg, double length_km);
// The unit direction at a distance and bearing from a position on the sphere.
Vec3 point_at(Vec3 position, double distance_km, double bearing_deg);

// --- Start-up ---
struct StartOptions {
    float clouds = 0.5f;
    std::optional<std::string> weather_word;
    std::optional<float> storms, alto, haze, rain, wet;
    std::optional<std::pair<double, double>> wind;     // knots, from degrees
    std::optional<std::pair<double, double>> rain_at;  // km, bearing degrees
    struct Storm { double distance_km, bearing_deg, radius_km; std::uint8_t kind; };
    struct Squall { double distance_km, bearing_deg, length_km; };
    std::vector<Storm> storm_at;
    std::vector<Squall> squall_at;
    std::vector<storm::ScheduledStrike> strikes;
    double heading_deg = 130;  // the aircraft's start heading
};
// Builds the weather's start values around the aircraft's Earth-centred position. The
// shell's clock and switches are left as they are.
void start_up(Weather& w, const StartOptions& o, Vec3 position);

// --- Wind and the rain deck ---
Vec3 wind_at(const Weather& w, Vec3 position, double height, double time);
double deck_base(const Weather& w);
// The deck's top: 1,800 m over its base, and 1,600 m more at full rain.
double deck_top(const Weather& w);
double deck_area(const Weather& w, Vec3 position);
// How deep a point stands in the raining deck, 0..1: the deck's strength by its rain times its
// area there, from its base fading to none 85 % of the way up to its top; 0 without a raining deck.
double deck_depth_at(const Weather& w, Vec3 position);
double deck_rain_at(const Weather& w, Vec3 position);
void ease_toward_targets(Weather& w, double dt, Vec3 position, bool ground_known, double ground_height);
// The base under which the cells stand: the cloud base, lowered under a raining deck.
double effective_base(const Weather& w);

// --- Weather step ---
std::uint32_t pcg(std::uint32_t x);
double sun_height_at(Vec3 position, double hour, double day);
// The real UTC time as (hour of the day, day of the year 0..364; 29 February counts as the 28th).
std::pair<double, double> real_clock();
std::pair<double, double> real_clock_at(std::chrono::system_clock::time_point now);
void track_cells(Weather& w, const std::vector<CellObservation>& observations, bool reset);
void evolve_tracked(Weather& w, double dt);
// A new live report from the live-weather link.
void take_live_report(Weather& w, livewx::LiveWeather report);
// The live-weather easing (or its switch-off handling), once per frame.
void live_step(Weather& w, double dt);
void pick_storm_cells(Weather& w, Vec3 camera);

// Everything the weather needs from the frame about the aircraft and the camera.
struct FrameInputs {
    Vec3 position;             // aircraft, Earth-centred m
    Vec3 velocity;             // aircraft, m/s
    std::optional<double> ground_height;  // m under the aircraft, when the terrain knows it
    bool water = false;        // the ground under the aircraft is water
    double dt = 0;             // simulated step
    double sim_seconds = 0;
    double hour = 12;          // UTC, already advanced for this frame
    double day = 0;
};
// One frame of the weather at the aircraft: sun, the air there, drift, tracked cells and live
// weather.
void frame_step(Weather& w, const FrameInputs& in);

// What the weather needs of the frame's camera, once the camera has been placed.
struct CameraInputs {
    Vec3 camera;                          // Earth-centred m, already clear of the ground
    std::optional<double> ground_height;  // m under the camera, when the scenery knows it
    Vec3 aircraft;                        // Earth-centred m: scheduled strikes are placed from it
    double dt = 0;                        // simulated step
    double sim_seconds = 0;
    bool flying = true;
    // Ground height (m) at a latitude and longitude (degrees), where the scenery knows it.
    std::function<std::optional<double>(double, double)> ground_at;
};
// The weather where the camera is: rain and hail there, the lightning (the camera hears the
// thunder) and the storm cells picked around it. Outside a flight there is no rain and no cell.
void camera_step(Weather& w, const CameraInputs& in);
// The air at the aircraft for the flight model's fixed steps.
inline const AircraftAir& air_at_aircraft(const Weather& w) { return w.aircraft_air; }

}  // namespace vz::weather
