#include "main/frame/weather_frame.h"
#include "main/frame/precip_frame.h"

#include "core/geo.h"
#include "main/app.h"
#include "weather/weather.h"

namespace vz::main {

namespace {

// Where the aircraft is for the weather (the start point before an aircraft exists).
weather::Vec3 aircraft_position(const AppState& s) {
    if (const auto& a = s.flight.aircraft) return a->position;
    return geo::ecef_deg(s.config.lat, s.config.lon, s.config.alt.value_or(450.0));
}

// While the applied radar result covers the aircraft, its rain area's intensity is the rain
// wanted (none without a rain area); unset while the radar does not drive the rain.
std::optional<std::optional<float>> radar_rain(const AppState& s) {
    if (!s.weather.live_weather || !s.radar_applied || !s.radar_applied->centre_covered) return std::nullopt;
    const auto& area = s.radar_applied->rain_area;
    return area ? std::optional<float>(area->intensity) : std::nullopt;
}

}  // namespace

void start_weather(AppState& s, const StartConfig& config) {
    weather::StartOptions o;
    o.clouds = config.clouds;
    o.weather_word = config.weather_preset;
    o.storms = config.storms;
    o.alto = config.alto;
    o.haze = config.haze;
    o.rain = config.rain;
    o.wet = config.wet;
    o.wind = config.wind;
    o.rain_at = config.rain_at;
    o.heading_deg = config.heading;
    for (const auto& r : config.storm_requests) o.storm_at.push_back({r.distance_km, r.bearing_deg, r.radius_km, r.kind});
    for (const auto& r : config.squall_requests) o.squall_at.push_back({r.distance_km, r.bearing_deg, r.length_km});
    for (const auto& r : config.strikes) o.strikes.push_back({r.due_s, r.distance_km, r.bearing_deg, r.to_ground});
    weather::start_up(s.weather, o, aircraft_position(s));
    // --weather without a name opens the weather and time window from the start.
    s.weather.window_open = config.weather_asked;
    // The aircraft starts moving with the air.
    if (auto& a = s.flight.aircraft) {
        a->wind = weather::air_at_aircraft(s.weather).wind;
        a->velocity = a->velocity + a->wind;
    }
}

void weather_frame(AppState& s) {
    weather::FrameInputs in;
    in.position = aircraft_position(s);
    if (const auto& a = s.flight.aircraft) in.velocity = a->velocity;
    const geo::LatLonH at = geo::lat_lon_h(in.position);
    if (const auto g = ground_sample(s, at.lat, at.lon)) {
        in.ground_height = g->height;
        in.water = g->water;
    }
    in.dt = s.sim_dt;
    in.sim_seconds = s.sim_seconds;
    in.hour = s.time_of_day;
    in.day = s.day_of_year;
    s.weather.radar_rain = radar_rain(s);
    weather::frame_step(s.weather, in);
    // What the aircraft feels in this frame's steps.
    if (auto& a = s.flight.aircraft) {
        const weather::AircraftAir& air = weather::air_at_aircraft(s.weather);
        a->wind = air.wind;
        a->turbulence_intensity = {air.sigma_w, air.sigma_h};
        a->turbulence_scale = {air.length_w, air.length_h};
    }
}

void weather_at_camera(AppState& s) {
    weather::CameraInputs in;
    in.flying = s.flying;
    in.aircraft = aircraft_position(s);
    in.camera = in.aircraft;
    auto& cam = s.render_frame.flight_camera;
    if (s.flying && cam) {
        V3 p{cam->position[0], cam->position[1], cam->position[2]};
        geo::LatLonH at = geo::lat_lon_h(p);
        in.ground_height = ground_height_deg(s, at.lat / geo::deg, at.lon / geo::deg);
        double floor = in.ground_height.value_or(0.0) + 1.5;
        if (at.h < floor && length(p) > 0) {
            p = normalize(p) * (geo::earth_radius + floor);
            cam->position = {p.x, p.y, p.z};
        }
        in.camera = p;
    }
    in.dt = s.sim_dt;
    in.sim_seconds = s.sim_seconds;
    in.ground_at = [&s](double lat, double lon) { return ground_height_deg(s, lat, lon); };
    weather::camera_step(s.weather, in);
    const double height = length(in.camera) - geo::earth_radius - in.ground_height.value_or(0.0);
    rain_motion_frame(s, in.camera, height);
}

}  // namespace vz::main
