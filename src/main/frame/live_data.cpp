// The frame's exchange with the live-weather thread.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "core/lang.h"
#include "core/log.h"
#include "core/num.h"
#include "main/app.h"
#include "main/scene/live_traffic_draw.h"
#include "main/screens/weather_pickers.h"
#include "main/frame/world_frame.h"
#include "net/http.h"
#include "weather/radar_fetch.h"
#include "weather/storm_finder.h"

namespace vz::main {

namespace {

std::optional<std::pair<double, double>> request_position(const AppState& s) {
    // On the start screen the weather is wanted where the next flight starts.
    if (!s.flying) return s.menu.start_point;
    if (!s.flight.aircraft) return std::nullopt;
    double lat, lon, h;
    plane::lat_lon_height(s.flight.aircraft->position, lat, lon, h);
    constexpr double rad = 57.29577951308232;
    return std::pair{lat * rad, lon * rad};
}

livewx::Fetch fetch_with(std::shared_ptr<net::HttpClient> client) {
    return [client = std::move(client)](const std::string& url) -> std::expected<std::string, std::string> {
        auto body = net::get(*client, url);
        if (!body) return std::unexpected(body.error().message);
        return std::move(*body);
    };
}

using geo::deg;

// Great-circle distance (km) and initial bearing (degrees) from one position to another.
std::pair<double, double> distance_bearing(double lat1, double lon1, double lat2, double lon2) {
    double p1 = lat1 * deg, p2 = lat2 * deg, dlon = (lon2 - lon1) * deg;
    double d = radar::haversine_km(lat1, lon1, lat2, lon2);
    double b = std::atan2(std::sin(dlon) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dlon));
    return {d, num::wrap_360(b / deg)};
}

// The deck text quoted the way the log shows optional texts.
std::string shown_as_some(std::string_view text) {
    std::string out = "Some(\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\")";
}

void log_scan(const radar::RadarScan& scan, std::pair<double, double> at, std::int64_t age) {
    std::string deck = "None";
    if (scan.rain_area) {
        auto [d, b] = distance_bearing(at.first, at.second, scan.rain_area->lat, scan.rain_area->lon);
        deck = shown_as_some(fmt::format("{:.0f} km {:03.0f}° rain {:.2f} ({:.0f}% wet)", d, b, scan.rain_area->intensity,
                                  scan.rain_area->rainy_fraction * 100.0f));
    }
    std::string nearest;
    for (std::size_t i = 0; i < std::min<std::size_t>(6, scan.echoes.size()); ++i) {
        const radar::RadarEcho& e = scan.echoes[i];
        auto [d, b] = distance_bearing(at.first, at.second, e.lat, e.lon);
        if (i > 0) nearest += ", ";
        nearest += fmt::format("{:.0f} km {:03.0f}° r{:.1f} age{:.2f} {:.0f}dBZ", d, b, e.radius, e.maturity, e.peak_dbz);
        if (e.length > 0) nearest += fmt::format(" squall line {:.0f} km along {:03.0f}°", e.length, e.bearing);
    }
    log::get("verozeraz::livewx")
        ->info("radar ({} min old): {} cells{}, deck {}; nearest: {}", age / 60, scan.echoes.size(),
               scan.centre_covered ? "" : " (no radar here)", deck, nearest);
}

std::int64_t unix_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

livewx::RadarNet radar_net_with(std::shared_ptr<net::HttpClient> client) {
    livewx::RadarNet n;
    n.get = fetch_with(client);
    n.download_cached = [client](const std::string& path, const std::string& url,
                                 const livewx::BodyCheck& check) -> std::expected<std::string, std::string> {
        auto body = net::download_cached(*client, path, url, check);
        if (!body) return std::unexpected(body.error().message);
        return std::move(*body);
    };
    return n;
}

}  // namespace

weather::Vec3 point_behind(const weather::Weather& w, double seconds, double lat_deg, double lon_deg) {
    geo::LocalFrame f = geo::local_frame(geo::unit_at(lat_deg * deg, lon_deg * deg));
    double b = (w.wind_from + 180.0) * deg;
    weather::Vec3 shift = (f.north * std::cos(b) + f.east * std::sin(b)) * (3.2 * w.wind_speed * seconds);
    weather::Vec3 p = f.up * weather::cloud_radius_km + (w.drift + shift) * (1.0 / 1000.0);
    return normalize(p) * weather::cloud_radius_km;
}

void take_radar_result(AppState& s, std::shared_ptr<const radar::RadarScan> scan, bool gone,
                       std::optional<std::pair<double, double>> request, std::int64_t now_unix) {
    weather::Weather& w = s.weather;
    w.live_taken = true;
    if (gone || !scan) {
        weather::track_cells(w, {}, false);
        w.radar_field.reset();
        w.deck_target.reset();
        s.radar_applied.reset();
        s.radar_applied_position.reset();
        return;
    }
    bool reset = true;
    // The start screen has no time step: every result there starts the tracker afresh.
    if (request && s.radar_applied_position && s.flying && s.frame_dt > 0)
        reset = livewx::chord_km(request->first, request->second, s.radar_applied_position->first,
                                 s.radar_applied_position->second) > 150.0;
    s.radar_applied_position = request;
    std::int64_t age = std::clamp<std::int64_t>(now_unix - static_cast<std::int64_t>(scan->frame_time), 0, 2700);
    double a = static_cast<double>(age);
    double across = std::fmod(std::fmod(w.wind_from + 90.0, 180.0) + 180.0, 180.0);
    std::vector<weather::CellObservation> seen;
    auto observe = [&](const radar::RadarEcho& e, double length) {
        seen.push_back({point_behind(w, a, e.lat, e.lon), e.radius, e.maturity, length});
    };
    for (const radar::RadarEcho& e : scan->echoes) {
        if (e.length <= 0) {
            observe(e, 0);
            continue;
        }
        auto wrap180 = [](double v) { return std::fmod(std::fmod(v, 180.0) + 180.0, 180.0); };
        double d = wrap180(wrap180(e.bearing - across) + 90.0) - 90.0;
        if (std::fabs(d) < 40.0) {
            observe(e, e.length * std::cos(d * deg));
        } else {
            for (const radar::RadarEcho& m : e.members) observe(m, 0);
        }
    }
    std::optional<weather::Vec3> target;
    if (scan->rain_area && scan->centre_covered) target = point_behind(w, a, scan->rain_area->lat, scan->rain_area->lon);
    weather::track_cells(w, seen, reset);
    w.deck_target = target;
    w.radar_field = scan->coverage;
    if (request) log_scan(*scan, *request, age);
    s.radar_applied = std::move(scan);
}

namespace {

// Starts the worker when it has not run yet, and again when it ended (it runs for the whole
// program otherwise), at most once a minute, as the workers themselves retry a failure.
template <class Body>
void keep_running(std::jthread& thread, const std::shared_ptr<std::atomic<bool>>& ended, double& started, double now,
                  const char* name, Body body) {
    if (thread.joinable()) {
        if (!ended->load() || now - started < 60) return;
        thread.join();
    }
    ended->store(false);
    started = now;
    thread = std::jthread([ended, name, body = std::move(body)](std::stop_token stop) {
        try {
            body(stop);
        } catch (const std::exception& e) {
            log::get("verozeraz::livewx")->error("{}: {}", name, e.what());
        }
        ended->store(true);
    });
}

}  // namespace

namespace {
// The HTTP status in the client's "HTTP status 404 for …", 0 for any other failure.
unsigned http_status_of(std::string_view error) {
    constexpr std::string_view head = "HTTP status ";
    unsigned code = 0;
    if (!error.starts_with(head)) return 0;
    for (char c : error.substr(head.size())) {
        if (c < '0' || c > '9') break;
        code = code * 10 + static_cast<unsigned>(c - '0');
    }
    return code;
}
}  // namespace

// The client's words name the code and the address: the pupil gets what they mean.
std::string live_weather_trouble(std::string_view error, bool offline) {
    if (offline || error == "offline")
        return std::string(pick("Live reports are off: the program was started offline (--offline). The weather set here is used.",
                                "Pas de bulletins en direct : le programme a été lancé hors ligne (--offline). La météo réglée ici est utilisée.",
                                "Canlı raporlar kapalı: program çevrimdışı başlatıldı (--offline). Burada ayarlanan hava kullanılıyor."));
    if (const unsigned code = http_status_of(error))
        return fmt::format(fmt::runtime(pick("No live report: the weather service refused the request (error {}). The weather set here is used.",
                                             "Pas de bulletin en direct : le service météo a refusé la demande (erreur {}). La météo réglée ici est utilisée.",
                                             "Canlı rapor yok: hava durumu servisi isteği reddetti (hata {}). Burada ayarlanan hava kullanılıyor.")),
                           code);
    return std::string(pick("No live report: the weather service cannot be reached. The weather set here is used.",
                            "Pas de bulletin en direct : le service météo est injoignable. La météo réglée ici est utilisée.",
                            "Canlı rapor yok: hava durumu servisine ulaşılamıyor. Burada ayarlanan hava kullanılıyor."));
}

std::string live_traffic_trouble(std::string_view error, bool offline) {
    if (offline || error == "offline")
        return std::string(pick("No live traffic: the program was started offline (--offline).",
                                "Pas de trafic en direct : le programme a été lancé hors ligne (--offline).",
                                "Canlı trafik yok: program çevrimdışı başlatıldı (--offline)."));
    if (const unsigned code = http_status_of(error))
        return fmt::format(fmt::runtime(pick("No live traffic: the traffic service refused the request (error {}).",
                                             "Pas de trafic en direct : le service de trafic a refusé la demande (erreur {}).",
                                             "Canlı trafik yok: trafik servisi isteği reddetti (hata {}).")),
                           code);
    return std::string(pick("No live traffic: the traffic service cannot be reached.",
                            "Pas de trafic en direct : le service de trafic est injoignable.",
                            "Canlı trafik yok: trafik servisine ulaşılamıyor."));
}

void live_weather_frame(AppState& s) {
    const bool offline = s.http && s.http->offline;
    if (!s.weather.live_weather) {
        // Switched off: the next switch-on takes the current radar result afresh.
        s.radar_taken.reset();
        s.radar_applied.reset();
        s.radar_applied_position.reset();
        return;
    }
    auto request = request_position(s);
    std::optional<livewx::LiveWeather> report;
    std::string error;
    std::shared_ptr<const radar::RadarScan> scan;
    bool radar_new = false, radar_gone = false;
    {
        livewx::LiveWeatherLink& link = *s.live_link;
        std::lock_guard lock(link.mutex);
        link.request = request;
        if (link.weather && link.weather_time != s.live_weather_taken) {
            report = link.weather;
            s.live_weather_taken = link.weather_time;
        }
        if (!s.weather.live_report) error = link.error;
        if (link.radar_time && link.radar_time != s.radar_taken) {
            radar_new = true;
            scan = link.radar_result;
        } else if (!link.radar_time && s.radar_taken) {
            radar_gone = true;
        }
        if (radar_new || radar_gone) s.radar_taken = link.radar_time;
    }
    if (radar_new || radar_gone) take_radar_result(s, std::move(scan), radar_gone, request, unix_now());
    if (request && s.http) {
        keep_running(s.live_weather_thread, s.live_weather_ended, s.live_weather_started, s.wall_clock,
                     "live weather thread",
                     [link = s.live_link, fetch = fetch_with(s.http), services = s.live_services](std::stop_token stop) {
                         livewx::weather_worker(stop, link, fetch, services);
                     });
        keep_running(s.radar_thread, s.radar_ended, s.radar_started, s.wall_clock, "radar thread",
                     [link = s.live_link, net = radar_net_with(s.http), services = s.radar_services](std::stop_token stop) {
                         livewx::radar_worker(stop, link, net, services);
                     });
    }
    if (report) weather::take_live_report(s.weather, std::move(*report));
    else if (!s.weather.live_report && (!error.empty() || offline)) s.weather.live_status = live_weather_trouble(error, offline);
}

void live_traffic_frame(AppState& s) {
    live::TrafficFrameInputs in;
    in.now = Clock::now();
    in.flying = s.flying;
    in.enabled = s.live_traffic_enabled->load();
    if (s.flight.aircraft) in.aircraft_position = s.flight.aircraft->position;
    // Falling tracks land on the ground the aircraft flies over.
    in.ground_height = [&s](double lat, double lon) { return ground_height_deg(s, lat, lon); };
    in.start_thread = [&s]() -> bool {
        if (!s.http) return false;
        s.traffic_thread = std::jthread([link = s.traffic_link, enabled = s.live_traffic_enabled,
                                         fetch = fetch_with(s.http), service = s.traffic_service](std::stop_token stop) {
            try {
                live::traffic_worker(stop, link, enabled, fetch, service);
            } catch (const std::exception& e) {
                log::get("verozeraz::live")->error("live traffic thread: {}", e.what());
            }
        });
        return true;
    };
    live::traffic_frame(s.traffic, *s.traffic_link, in);
    // The tracked aircraft join the frame's object instances (their lights join at the hand-off).
    if (s.flying && !s.traffic.tracks.empty()) {
        const render::CameraView cam = frame_camera(s);
        push_live_traffic_instances(s.traffic.tracks, V3{cam.position[0], cam.position[1], cam.position[2]}, s.frame_instances);
    }
}

}  // namespace vz::main
