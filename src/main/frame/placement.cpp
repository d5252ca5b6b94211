// Placing the flown aircraft again: a fresh state flying at a point or standing on the ground,
// with the rest of the previous flight put back to a clean state; airport starts, prepared in
// the background and served by the frame step; and the respawn above the ground.
#include <cmath>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include <thread>

#include "airports/db.h"
#include "airports/layout.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/num.h"
#include "damage.h"
#include "main/frame/approach_guide.h"
#include "main/app.h"
#include "main/screens/menu.h"
#include "main/frame/world_frame.h"
#include "nav/nav.h"
#include "weather/clock_text.h"

namespace vz::main {

namespace {
constexpr double rad = 57.29577951308232;
// The reported wind is 10 m above the ground; the air mass at flying heights moves faster.
constexpr double wind_aloft = 1.6256135930564983;  // 30^(1/7)
// Without a runway layout the flight starts this high over the field.
constexpr double over_airport_height = 450;
// How long an airport start waits for its layout before starting over the field.
constexpr double layout_wait_s = 60;

double wrap_24(double h) {
    h = std::fmod(h, 24.0);
    return h < 0 ? h + 24.0 : h;
}

// A new set of instruments for a new aircraft state: the run's seed with the placement's own
// key gives its gyro drift and noise, and the needles start at the state's readings.
void renew_instruments(AppState& s, std::uint64_t key) {
    s.screens.instruments = new_instruments(s.seed ^ key);
    reset_instruments(s.screens.instruments, *s.flight.aircraft);
}

std::string normal_runway_name(std::string_view name) {
    std::string n(num::trim_ascii(name));
    for (char& c : n)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (n.size() >= 2 && n[0] == '0' && n[1] >= '0' && n[1] <= '9') n.erase(0, 1);
    return n;
}
}  // namespace

std::string code_text(const airports::Airport& a) {
    if (a.iata.empty() || a.iata == a.ident) return a.ident;
    return fmt::format("{} / {}", a.ident, a.iata);
}

void recreate_aircraft_at(AppState& s, double lat, double lon, double altitude, double heading, double speed) {
    FlightState& f = s.flight;
    if (f.spec == nullptr) return;
    // A start still waiting for its terrain would set the new aircraft down at the old place.
    s.holding_for_terrain.reset();
    s.parking_brake = false;
    s.throttle_override.reset();
    plane::AircraftState a = plane::new_aircraft_state(*f.spec, lat, lon, altitude, heading, speed);

    // The autopilot starts over, keeping the pilot's selections.
    autopilot::Autopilot& ap = s.autopilot;
    autopilot::Autopilot fresh;
    fresh.selected_altitude = ap.selected_altitude;
    fresh.speed_target = ap.speed_target;
    fresh.nav_source_gps = ap.nav_source_gps;
    fresh.heading_bug = std::round(num::wrap_360(heading * rad));
    ap = std::move(fresh);

    apply_menu_load(s, a);
    // The aircraft moves with the air mass from the start.
    plane::V3 up, east, north;
    plane::local_axes(a.position, up, east, north);
    double toward = (s.weather.wind_from + 180.0) / rad;
    a.wind = (east * std::sin(toward) + north * std::cos(toward)) * (s.weather.wind_speed * wind_aloft);
    a.velocity = a.velocity + a.wind;
    damage::preset(a, s.config.damage);

    f.aircraft = std::move(a);
    f.crash.reset();
    f.controls = {};
    s.crashed = false;
    s.accumulator = 0;
    // The previous flight's messages, warnings and sound memory go with it: nothing of the
    // placement itself sounds as a gear, flap or touchdown event.
    s.screens.flash_notices.clear();
    s.screens.alerts.clear();
    // A lightning flash of the old place does not light the new one.
    s.weather.lightning.flashes.clear();
    s.screens.cues = {};
    s.sound.seen = true;
    s.sound.load_factor_smooth = 1;
    s.sound.was_on_ground = false;
    s.sound.last_vertical_speed = 0;
    s.sound.last_gear = f.aircraft->gear;
    s.sound.last_flaps = f.aircraft->flaps;
    s.sound.landing_rate.reset();
    renew_instruments(s, 0x9E37);
    reset_weapons(s);
    s.render_frame.camera_jumped = true;
}

void spawn_on_ground_at(AppState& s, double lat, double lon, double ground_height, double heading, double slope) {
    FlightState& f = s.flight;
    if (f.spec == nullptr) return;
    // Everything of the previous flight is put back first; then the aircraft stands.
    recreate_aircraft_at(s, lat, lon, ground_height + 10, heading, 0);
    plane::AircraftState a = plane::spawn_on_ground(*f.spec, lat, lon, ground_height, heading, slope);
    apply_menu_load(s, a);
    if (s.menu.cold_start && !s.lesson_run) {  // a lesson starts ready to fly
        a.engine_on = a.engine_running = a.starter_engaged = a.master_switch = false;
        a.throttle_lever = a.engine_speed = a.spool = a.engine_output = a.throttle = a.fuel_flow = 0;
        a.mixture = a.starter_timer = 0;
    }
    // The standing aircraft is a new state again, so it gets the preset again.
    damage::preset(a, s.config.damage);
    f.aircraft = std::move(a);
    renew_instruments(s, 0x51ED);
    s.sound.last_gear = 1;
    s.sound.last_flaps = 0;
    s.sound.was_on_ground = true;
    s.render_frame.camera_jumped = true;
    // It stands held until the ground under it has loaded, then rolls.
    settle_on_ground(s);
}

void prepare_airport(AppState& s, std::uint32_t airport, std::optional<std::string> runway, bool approach,
                     bool keep_local_time) {
    const airports::Airport* a = airports::get(airports::db(), airport);
    if (a == nullptr) return;
    s.message.set(fmt::format(fmt::runtime(pick("Preparing {} {}…", "Préparation de {} {}…", "{} {} hazırlanıyor…")),
                              code_text(*a), a->name),
                  s.real_clock, 60);
    auto [tx, rx] = Channel<AirportAnswer>::make();
    if (s.sources) {
        auto load = [tx = std::move(tx), runway = std::move(runway), sources = s.sources, airport, approach, keep_local_time] {
            std::thread(airport_load_thread, tx, runway, sources, airport, approach, keep_local_time).detach();
        };
        // A direct start asks in its first frame step: the layout's tiles are read and built
        // once that frame is shown (the frame shows the airport being prepared all the same).
        if (first_frame_pending(s)) s.after_first_frame.emplace_back(std::move(load));
        else load();
    } else {
        // No map data at all: the answer comes at once, without a layout.
        tx.send(AirportAnswer{airport, std::move(runway), approach, keep_local_time, nullptr});
    }
    s.airport_rx.emplace(std::move(rx));
    s.pending_place = AppState::PlaceRequest{airport, keep_local_time, s.real_seconds + layout_wait_s};
    s.start_pending = true;
    s.airport_loading = true;
}

void airport_load_thread(Channel<AirportAnswer>::Sender tx, std::optional<std::string> runway,
                         std::shared_ptr<sources::Sources> sources, std::uint32_t airport, bool approach,
                         bool keep_local_time) {
    std::shared_ptr<const airports::AirportLayout> layout;
    try {
        auto built = airports::layout_cached(*sources, airport);
        if (built) layout = std::move(*built);
        else log::get("verozeraz")->warn("airport: {}", built.error());
    } catch (const std::exception& e) {
        log::get("verozeraz")->error("airport: {}", e.what());
    }
    // A receiver that has gone (a newer preparation) drops the answer.
    tx.send(AirportAnswer{airport, std::move(runway), approach, keep_local_time, std::move(layout)});
}

namespace {
// A runway end to start from: where the aircraft stands on it and where its final approach
// begins, found on the airport's layout or in the airport database.
struct StartEnd {
    std::string ident;
    double heading = 0;                                   // radians true, along the runway
    double lat = 0, lon = 0, height = 0, slope = 0;       // 25 m in from the end, on the ground
    double final_lat = 0, final_lon = 0, final_height = 0; // on the 3° slope, `final_m` out
    double final_m = 0;
    float length = 0, width = 0;
};

// The final approach's distance out from the threshold, by the runway's length.
double final_distance(double length) { return length > 1500.0 ? 7000.0 : 4500.0; }

// The end of the layout's runway asked for, else the one for the wind.
StartEnd layout_end(const AppState& s, const airports::AirportLayout& l, const std::optional<std::string>& runway) {
    std::optional<std::pair<std::uint32_t, bool>> end;
    if (runway) {
        std::string want = airports::ascii_upper(*runway);
        for (std::uint32_t i = 0; i < l.runways.size() && !end; ++i) {
            if (airports::ascii_upper(l.runways[i].ident_a) == want) end = {i, true};
            else if (airports::ascii_upper(l.runways[i].ident_b) == want) end = {i, false};
        }
    }
    if (!end) end = airports::best_runway_end(l, static_cast<float>(s.weather.wind_from),
                                              static_cast<float>(s.weather.wind_speed * 1.94384));
    const airports::LayoutRunway& r = l.runways[end->first];
    const bool at_a = end->second;
    const airports::LocalPoint u = at_a ? r.direction : r.direction * -1.0f;
    const airports::LocalPoint threshold = at_a ? r.end_a + r.direction * r.displaced_a
                                                : r.end_b - r.direction * r.displaced_b;
    auto lat_lon = [&](airports::LocalPoint p) {
        auto ll = geo::lat_lon_h(airports::local_to_ecef(l, p.x, p.y, 0));
        return std::pair{ll.lat, ll.lon};
    };
    StartEnd e;
    e.ident = at_a ? r.ident_a : r.ident_b;
    e.heading = std::atan2(u.x, u.y);
    e.length = r.length;
    e.width = r.width;
    e.final_m = final_distance(r.length);
    std::tie(e.final_lat, e.final_lon) = lat_lon(threshold - u * static_cast<float>(e.final_m));
    e.final_height = airports::layout_height_at(l, threshold.x, threshold.y) +
                     (airports::aim_point_distance(r.length) + e.final_m) * 0.05240777928304121;
    const airports::LocalPoint start = (at_a ? r.end_a : r.end_b) + u * 25.0f;
    e.height = airports::layout_height_at(l, start.x, start.y);
    const airports::LocalPoint ahead = start + u * 3.0f, behind = start - u * 3.0f;
    e.slope = std::atan((airports::layout_height_at(l, ahead.x, ahead.y) - airports::layout_height_at(l, behind.x, behind.y)) / 6.0);
    std::tie(e.lat, e.lon) = lat_lon(start);
    return e;
}

// Without a layout: the database's runway asked for, else the one for the wind, its ends as
// the database places them and its heights the ground's that the world has there. None when
// no runway of the airport has both ends placed.
std::optional<StartEnd> database_end(const AppState& s, const airports::Airport& a, const std::optional<std::string>& runway) {
    struct Candidate {
        const airports::Runway* r;
        bool low;  // from the low end toward the high end
    };
    std::optional<Candidate> best;
    double best_score = -std::numeric_limits<double>::infinity();
    const std::string want = runway ? normal_runway_name(*runway) : std::string();
    bool wanted_found = false;
    for (const airports::Runway& r : a.runways) {
        if (!r.low_end || !r.high_end) continue;
        for (bool low : {true, false}) {
            const airports::LatLon& from = low ? *r.low_end : *r.high_end;
            const airports::LatLon& to = low ? *r.high_end : *r.low_end;
            const double heading = geo::bearing_deg(geo::local_frame(geo::ecef_deg(from.lat, from.lon)),
                                                    geo::ecef_deg(to.lat, to.lon) - geo::ecef_deg(from.lat, from.lon));
            const bool wanted = !want.empty() && normal_runway_name(low ? r.low_ident : r.high_ident) == want;
            if (wanted_found && !wanted) continue;
            const double score = airports::runway_end_score(heading, static_cast<float>(s.weather.wind_from),
                                                  static_cast<float>(s.weather.wind_speed * 1.94384), r.length_m, r.paved, low);
            if ((wanted && !wanted_found) || score >= best_score) {
                best = Candidate{&r, low};
                best_score = score;
                wanted_found = wanted_found || wanted;
            }
        }
    }
    if (!best) return std::nullopt;
    const airports::Runway& r = *best->r;
    const airports::LatLon& from = best->low ? *r.low_end : *r.high_end;
    const airports::LatLon& to = best->low ? *r.high_end : *r.low_end;
    const V3 p0 = geo::ecef_deg(from.lat, from.lon), p1 = geo::ecef_deg(to.lat, to.lon);
    const geo::LocalFrame f = geo::local_frame(p0);
    const V3 along = p1 - p0;
    const V3 u = normalize(along - f.up * dot(along, f.up));
    const double run = r.length_m > 0 ? r.length_m : vz::length(along);
    auto at = [&](double metres) {
        const geo::LatLonH ll = geo::lat_lon_h(p0 + u * metres);
        return std::pair{ll.lat, ll.lon};
    };
    auto ground = [&](std::pair<double, double> ll) { return ground_height(s, ll.first, ll.second, 0.0); };
    StartEnd e;
    e.ident = best->low ? r.low_ident : r.high_ident;
    e.heading = std::atan2(dot(u, f.east), dot(u, f.north));
    e.length = static_cast<float>(run);
    e.width = r.width_m;
    e.final_m = final_distance(run);
    const double displaced = best->low ? r.low_displaced_m : r.high_displaced_m;
    std::tie(e.final_lat, e.final_lon) = at(displaced - e.final_m);
    e.final_height = ground(at(displaced)) + (airports::aim_point_distance(run) + e.final_m) * 0.05240777928304121;
    std::tie(e.lat, e.lon) = at(25.0);
    e.height = ground({e.lat, e.lon});
    return e;
}

// Places the aircraft on the runway end, or on its final approach; the message line says where.
void place_at_end(AppState& s, const airports::Airport& a, const StartEnd& e, bool approach) {
    const FlightState& f = s.flight;
    if (approach) {
        double speed = f.spec->approach_speed;
        recreate_aircraft_at(s, e.final_lat, e.final_lon, e.final_height, e.heading, speed);
        log::get("verozeraz::main")->info("placed on final approach to runway {} of {} at {:.1f} m, heading {:.0f}", e.ident,
                                          a.ident, e.final_height, num::wrap_360(e.heading * rad));
        plane::configure_and_trim(*s.flight.aircraft, f.spec->approach_flap_notch, true,
                                  speed * 0.052335956242943835);
        s.message.set(fmt::format(fmt::runtime(pick("{} {} · final approach runway {} · {:.1f} nm",
                                                    "{} {} · approche finale piste {} · {:.1f} NM",
                                                    "{} {} · son yaklaşma, pist {} · {:.1f} NM")),
                                  code_text(a), a.name, e.ident, e.final_m / 1852.0),
                      s.real_clock, 12);
        const auto& p = s.flight.aircraft->position;
        auto here = geo::lat_lon_h(p);
        for (const auto& hit : nav::nearest(here.lat / geo::deg, here.lon / geo::deg, 20000, nav::NavKind::Ils)) {
            if (hit.navaid.ident == e.ident && hit.navaid.name == a.ident) {
                tune_nav1(s, hit.navaid, p);
                break;
            }
        }
        return;
    }
    spawn_on_ground_at(s, e.lat, e.lon, e.height, e.heading, e.slope);
    log::get("verozeraz::main")->info("placed on runway {} of {} at {:.1f} m, heading {:.0f}", e.ident, a.ident, e.height,
                                      num::wrap_360(e.heading * rad));
    s.message.set(fmt::format(fmt::runtime(pick("{} {} · runway {} · {:.0f} m × {:.0f} m",
                                                "{} {} · piste {} · {:.0f} m × {:.0f} m",
                                                "{} {} · pist {} · {:.0f} m × {:.0f} m")),
                              code_text(a), a.name, e.ident, e.length, e.width),
                  s.real_clock, 12);
}
}  // namespace

bool apply_place_request(AppState& s, std::uint32_t airport, std::shared_ptr<const airports::AirportLayout> layout,
                         std::optional<std::string> runway, bool approach, bool keep_local_time) {
    const airports::Airport* a = airports::get(airports::db(), airport);
    if (a == nullptr) return false;
    // The airport's local time becomes the chosen hour, or the hour the aircraft has now.
    // A start from the menu takes the menu's hour (mean solar time at its start point); a
    // start from the command line its --time, the hour of the airport's zone.
    if (keep_local_time && s.flight.aircraft) {
        double lon = std::atan2(s.flight.aircraft->position.y, s.flight.aircraft->position.x) * rad;
        s.time_of_day = wrap_24(wrap_24(s.time_of_day + lon / 15.0) - a->lon / 15.0);
    } else if (s.flying) {
        s.time_of_day = wrap_24(s.config.time_of_day - weather::zone_offset_hours(a->lat, a->lon));
    } else {
        s.time_of_day = wrap_24(s.menu.time_of_day - a->lon / 15.0);
    }
    // A flight that begins here (from the start menu) loads its scenery first.
    if (!s.flying) begin_loading(s);
    s.flying = true;
    s.start_pending = false;
    s.airport_loading = false;
    if (layout && !layout->runways.empty() && s.flight.spec != nullptr) {
        place_at_end(s, *a, layout_end(s, *layout, runway), approach);
        s.placed_layout = std::move(layout);
        return true;
    }
    // No layout (offline, or none to be had): the database's runway on the world's ground.
    if (s.flight.spec != nullptr)
        if (auto end = database_end(s, *a, runway)) {
            place_at_end(s, *a, *end, approach);
            return true;
        }
    double speed = s.flight.spec != nullptr ? s.flight.spec->cruise_speed : 55.0;
    recreate_aircraft_at(s, a->lat / rad, a->lon / rad, a->elevation_m + over_airport_height, s.config.heading / rad,
                         speed);
    s.message.set(fmt::format(fmt::runtime(pick("{} {}: no runway on the map or in the airport database, so the flight starts 450 m over the field",
                                                "{} {} : aucune piste sur la carte ni dans la base des aéroports, le vol part à 450 m au-dessus du terrain",
                                                "{} {}: haritada da havalimanı veritabanında da pist yok, uçuş alanın 450 m üzerinden başlıyor")),
                              code_text(*a), a->name),
                  s.real_clock, 12);
    return false;
}

void serve_airport_requests(AppState& s) {
    if (s.airport_rx) {
        AirportAnswer answer;
        auto got = s.airport_rx->try_recv(answer);
        if (got == Channel<AirportAnswer>::Status::Ok) {
            s.airport_rx.reset();
            s.pending_place.reset();
            apply_place_request(s, answer.airport, std::move(answer.layout), std::move(answer.runway), answer.approach,
                                answer.keep_local_time);
        } else if (s.pending_place && s.real_seconds > s.pending_place->deadline) {
            AppState::PlaceRequest r = *s.pending_place;
            s.airport_rx.reset();
            s.pending_place.reset();
            if (apply_place_request(s, r.airport, nullptr, std::nullopt, false, r.keep_local_time))
                s.message.set(std::string(pick(
                                  "No runway map yet (no internet, or a network filter?): starting on the airport database's runway",
                                  "Plan des pistes pas encore là (pas d'internet, ou un filtre réseau ?) : départ sur la piste de la base des aéroports",
                                  "Pist haritası inmedi (internet yok ya da ağ filtresi mi?): havalimanı veritabanındaki pistten başlatıldı")),
                              s.real_clock, 15);
            else
                s.message.set(std::string(pick(
                                  "No runway map yet (no internet, or a network filter?): starting over the airport",
                                  "Plan des pistes pas encore là (pas d'internet, ou un filtre réseau ?) : départ au-dessus de l'aéroport",
                                  "Pist haritası inmedi (internet yok ya da ağ filtresi mi?): havalimanının üzerinde başlatıldı")),
                              s.real_clock, 15);
        }
    }
    if (s.pending_airport_start) {
        AppState::PendingAirportStart start = std::move(*s.pending_airport_start);
        s.pending_airport_start.reset();
        prepare_airport(s, start.airport, std::move(start.runway), start.approach, false);
    }
}

std::optional<RunwayFix> find_runway(std::string_view airport_code, std::string_view runway) {
    const auto& db = airports::db();
    auto index = airports::find_by_code(db, airport_code);
    if (!index) return std::nullopt;
    const airports::Airport& a = db.airports[*index];
    std::string want = normal_runway_name(runway);
    for (const airports::Runway& r : a.runways) {
        if (!r.low_end || !r.high_end) continue;
        bool low = normal_runway_name(r.low_ident) == want;
        if (!low && normal_runway_name(r.high_ident) != want) continue;
        const airports::LatLon& from = low ? *r.low_end : *r.high_end;
        const airports::LatLon& to = low ? *r.high_end : *r.low_end;
        RunwayFix fix;
        fix.start = geo::ecef_deg(from.lat, from.lon, a.elevation_m);
        V3 along = geo::ecef_deg(to.lat, to.lon, a.elevation_m) - fix.start;
        V3 up = normalize(fix.start);
        fix.direction = normalize(along - up * dot(along, up));
        fix.length = r.length_m;
        fix.width = r.width_m;
        return fix;
    }
    return std::nullopt;
}

void respawn_in_air(AppState& s) {
    FlightState& f = s.flight;
    if (!f.aircraft || f.spec == nullptr) return;
    const plane::AircraftState& a = *f.aircraft;
    plane::V3 p = s.crashed && f.crash ? f.crash->position : a.position;
    double lat, lon, h;
    plane::lat_lon_height(p, lat, lon, h);
    double g = ground_height(s, lat, lon, h);
    plane::V3 up, east, north;
    plane::local_axes(a.position, up, east, north);
    plane::V3 nose = plane::rotate(a.attitude, plane::V3{0, 0, -1});
    double heading = std::atan2(plane::dot(nose, east), plane::dot(nose, north));
    recreate_aircraft_at(s, lat, lon, g + 420.0, heading, f.spec->cruise_speed);
}

}  // namespace vz::main
