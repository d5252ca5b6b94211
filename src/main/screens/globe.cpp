#include "main/screens/globe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "core/geo.h"
#include "core/lang.h"
#include "i18n.h"
#include "main/app.h"
#include "main/screens/places.h"

namespace vz::main {

namespace {

constexpr double R = geo::earth_radius;
constexpr double tan30 = 0.5773502691896257;
constexpr double rad_to_deg = 180.0 / geo::pi;

constexpr std::array<WorldCity, 60> kCities = {{
    {"San Francisco", 37.7749, -122.4194, 1}, {"Los Angeles", 34.0522, -118.2437, 1},
    {"New York", 40.7128, -74.006, 1},        {"Chicago", 41.8781, -87.6298, 2},
    {"Seattle", 47.6062, -122.3321, 2},       {"Vancouver", 49.2827, -123.1207, 2},
    {"Denver", 39.7392, -104.9903, 2},        {"Miami", 25.7617, -80.1918, 2},
    {"Toronto", 43.6532, -79.3832, 2},        {"Mexico City", 19.4326, -99.1332, 1},
    {"Havana", 23.1136, -82.3666, 2},         {"Bogota", 4.711, -74.0721, 2},
    {"Lima", -12.0464, -77.0428, 2},          {"Rio de Janeiro", -22.9068, -43.1729, 1},
    {"Buenos Aires", -34.6037, -58.3816, 1},  {"Santiago", -33.4489, -70.6693, 2},
    {"Honolulu", 21.3069, -157.8583, 1},      {"Anchorage", 61.2181, -149.9003, 2},
    {"Reykjavik", 64.1466, -21.9426, 2},      {"London", 51.5074, -0.1278, 1},
    {"Paris", 48.8566, 2.3522, 1},            {"Madrid", 40.4168, -3.7038, 2},
    {"Lisbon", 38.7223, -9.1393, 2},          {"Rome", 41.9028, 12.4964, 1},
    {"Berlin", 52.52, 13.405, 2},             {"Amsterdam", 52.3676, 4.9041, 2},
    {"Zermatt", 46.0207, 7.7491, 2},          {"Venice", 45.4408, 12.3155, 2},
    {"Athens", 37.9838, 23.7275, 2},          {"Istanbul", 41.0082, 28.9784, 1},
    {"Karvelin", home_lat, home_lon, 1},      {"Ankara", 39.9334, 32.8597, 1},
    {"İzmir", 38.4237, 27.1428, 2},           {"Stockholm", 59.3293, 18.0686, 2},
    {"Oslo", 59.9139, 10.7522, 2},            {"Moscow", 55.7558, 37.6173, 1},
    {"Cairo", 30.0444, 31.2357, 1},           {"Marrakesh", 31.6295, -7.9811, 2},
    {"Lagos", 6.5244, 3.3792, 2},             {"Nairobi", -1.2921, 36.8219, 2},
    {"Cape Town", -33.9249, 18.4241, 1},      {"Dubai", 25.2048, 55.2708, 1},
    {"Tehran", 35.6892, 51.389, 2},           {"Mumbai", 19.076, 72.8777, 1},
    {"Delhi", 28.6139, 77.209, 2},            {"Kathmandu", 27.7172, 85.324, 2},
    {"Bangkok", 13.7563, 100.5018, 2},        {"Singapore", 1.3521, 103.8198, 1},
    {"Hong Kong", 22.3193, 114.1694, 1},      {"Shanghai", 31.2304, 121.4737, 2},
    {"Beijing", 39.9042, 116.4074, 1},        {"Seoul", 37.5665, 126.978, 2},
    {"Tokyo", 35.6762, 139.6503, 1},          {"Manila", 14.5995, 120.9842, 2},
    {"Jakarta", -6.2088, 106.8456, 2},        {"Perth", -31.9523, 115.8613, 2},
    {"Sydney", -33.8688, 151.2093, 1},        {"Melbourne", -37.8136, 144.9631, 2},
    {"Auckland", -36.8509, 174.7645, 2},      {"Queenstown", -45.0312, 168.6626, 2},
}};

V3 eye_of(const MenuState& m) { return geo::unit_at(m.globe_lat * geo::deg, m.globe_lon * geo::deg) * (R + m.globe_distance); }

struct Axes {
    V3 f, r, u;
};
Axes axes_of(V3 eye) {
    V3 f = normalize(eye * -1.0);
    V3 c = cross(f, V3{0, 0, 1});
    V3 r = length2(c) < 1e-12 ? V3{1, 0, 0} : normalize(c);
    return {f, r, cross(r, f)};
}

double wrap_lon(double lon) {
    double w = std::fmod(lon + 180.0, 360.0);
    if (w < 0) w += 360.0;
    return w - 180.0;
}

}  // namespace

std::span<const WorldCity> world_cities() { return kCities; }

render::CameraView globe_camera(const MenuState& m) {
    render::CameraView c;
    V3 eye = eye_of(m);
    Axes a = axes_of(eye);
    c.position = {eye.x, eye.y, eye.z};
    c.forward = {a.f.x, a.f.y, a.f.z};
    c.up = {a.u.x, a.u.y, a.u.z};
    c.fov_y = 60.0 * geo::deg;
    c.near = std::clamp(0.02 * m.globe_distance, 0.4, 20000.0);
    return c;
}

void set_globe_view(MenuFrameInputs& in, const MenuState& m, float width, float height) {
    in.surface_width = width;
    in.surface_height = height;
    in.eye = eye_of(m);
    Axes a = axes_of(in.eye);
    in.forward = a.f;
    in.right = a.r;
    in.up = a.u;
    in.tan_half_fov = tan30;
    in.globe_distance = m.globe_distance;
}

void globe_pan(MenuState& m, double dx, double dy, double viewport_height) {
    double h = std::max(viewport_height, 1.0);
    double mpp = std::min(m.globe_distance, 7'008'109.68) * 2 * tan30 / h;
    m.globe_lat = std::clamp(m.globe_lat + dy * mpp / R * rad_to_deg, -84.0, 84.0);
    double lon = m.globe_lon - dx * mpp / (std::max(std::cos(m.globe_lat * geo::deg), 0.15) * R) * rad_to_deg;
    m.globe_lon = wrap_lon(lon);
    m.drag_travel += std::abs(dx) + std::abs(dy);
    m.spin_rate = 0;
}

std::optional<LatLonDeg> globe_pick(const MenuState& m, double x, double y, double width, double height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    V3 e = eye_of(m);
    Axes a = axes_of(e);
    double sx = (2 * x / width - 1) * tan30 * width / height;
    double sy = (1 - 2 * y / height) * tan30;
    V3 d = normalize(a.f + a.r * sx + a.u * sy);
    double b = dot(d, e);
    double c = length2(e) - R * R;
    double disc = b * b - c;
    if (disc < 0) return std::nullopt;
    V3 p = e + d * (-b - std::sqrt(disc));
    double s = std::clamp(p.z / length(p), -1.0, 1.0);
    return LatLonDeg{std::asin(s) * rad_to_deg, std::atan2(p.y, p.x) * rad_to_deg};
}

std::optional<std::uint32_t> globe_marker_at(std::span<const AirportMarker> markers, double x, double y) {
    std::optional<std::uint32_t> best;
    double best_d = 14.0;
    for (const AirportMarker& mk : markers) {
        double d = std::hypot(mk.x - x, mk.y - y);
        if (d < 14.0 && (!best || d < best_d)) {
            best = mk.airport;
            best_d = d;
        }
    }
    return best;
}

std::optional<ScreenPoint> project(const MenuFrameInputs& in, double lat_deg, double lon_deg) {
    V3 n = geo::unit_at(lat_deg * geo::deg, lon_deg * geo::deg);
    V3 p = n * R;
    V3 to_eye = in.eye - p;
    if (dot(normalize(to_eye), n) < 0.05) return std::nullopt;  // behind the horizon
    // The camera-relative view and projection, in 32-bit floats as the GPU has them.
    V3 rel = p - in.eye;
    auto vx = static_cast<float>(dot(rel, in.right));
    auto vy = static_cast<float>(dot(rel, in.up));
    auto w = static_cast<float>(dot(rel, in.forward));
    if (w <= 0) return std::nullopt;
    float aspect = in.surface_height > 0 ? in.surface_width / in.surface_height : 1.0f;
    auto t = static_cast<float>(in.tan_half_fov);
    float cx = vx / (t * aspect), cy = vy / t;
    float x = (cx / w * 0.5f + 0.5f) * in.surface_width;
    float y = (0.5f - cy / w * 0.5f) * in.surface_height;
    if (!(x > -50 && x < in.surface_width + 50 && y > -50 && y < in.surface_height + 50)) return std::nullopt;
    return ScreenPoint{x, y};
}

std::string near_city_name(double lat, double lon) {
    const WorldCity* best = nullptr;
    double best_d = 0;
    V3 p = geo::ecef_deg(lat, lon);
    for (const WorldCity& c : kCities) {
        double d = length(geo::ecef_deg(c.lat, c.lon) - p);
        if (best == nullptr || d < best_d) {
            best = &c;
            best_d = d;
        }
    }
    if (best == nullptr) return {};
    std::string name(i18n::tr(best->name));
    if (best_d < 40'000) return name;
    if (best_d >= 400'000) return {};
    double km = best_d / 1000;
    switch (language()) {
        case Language::French: return fmt::format("À {:.0f} km {}", km, i18n::fr_de_place(name));
        case Language::Turkish: return fmt::format("{} merkezine {:.0f} km", name, km);
        default: return fmt::format("{:.0f} km from {}", km, best->name);
    }
}

void globe_click(AppState& s, double lat, double lon) {
    MenuState& m = s.menu;
    m.start_point = LatLonDeg{lat, lon};
    m.chosen_airport.reset();
    m.runway_choice.reset();
    s.start_place_name = near_city_name(lat, lon);
    m.geocode.reset();
    if (!s.sources) return;
    auto [tx, rx] = Channel<std::string>::make();
    std::thread([src = s.sources, lat, lon, out = std::move(tx)]() mutable {
        try {
            if (auto name = reverse_geocode(*src, lat, lon)) out.send(std::move(*name));
        } catch (...) {
        }
    }).detach();
    m.geocode = std::move(rx);
}

void globe_frame(MenuState& m, double dt) {
    double d = std::max(m.globe_distance, 1.0), t = std::max(m.target_distance, 1.0);
    double k = 1.0 - std::exp(-6.0 * std::max(dt, 0.0));
    m.globe_distance = std::exp(std::log(d) + (std::log(t) - std::log(d)) * k);
    if (!m.drag && m.spin_rate > 0) m.globe_lon = wrap_lon(m.globe_lon + m.spin_rate * 2 * dt);
}

}  // namespace vz::main
