// Lessons in the running program: a lesson's start (its aircraft, place, weather, radios and
// route) and its grading every frame, with the score row and the best points it leaves.
#include <cmath>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "core/files.h"
#include "core/geo.h"
#include "core/log.h"
#include "main/scene/aircraft_models.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "nav/nav.h"

namespace vz::main {

namespace {

constexpr double kt = 0.514444;  // m/s
constexpr double ft = 0.3048;    // m

std::shared_ptr<spdlog::logger> logger() { return log::get("verozeraz::lessons"); }

double wrap_24h(double h) {
    double r = std::fmod(h, 24.0);
    return r < 0 ? r + 24.0 : r;
}

// The point `distance_m` from a position (radians) along a true bearing, on the sphere.
geo::LatLonH point_from(double lat, double lon, double bearing_deg, double distance_m) {
    geo::LocalFrame f = geo::local_frame(geo::unit_at(lat, lon));
    V3 dir = f.north * std::cos(bearing_deg * geo::deg) + f.east * std::sin(bearing_deg * geo::deg);
    double a = distance_m / geo::earth_radius;
    return geo::lat_lon_h(normalize(f.up * std::cos(a) + dir * std::sin(a)) * geo::earth_radius);
}

// The lesson's target point: its station, else its destination, else its airport.
std::optional<V3> target_point(const lessons::LessonDef& d) {
    if (!d.target_navaid.empty()) {
        for (const nav::Navaid& n : nav::navaids())
            if (n.ident == d.target_navaid && n.kind == nav::NavKind::Vor) return geo::ecef_deg(n.lat, n.lon);
        return std::nullopt;
    }
    std::string_view code = d.destination.empty() ? d.airport : d.destination;
    const auto& db = airports::db();
    auto index = airports::find_by_code(db, code);
    if (!index) return std::nullopt;
    const airports::Airport* a = airports::get(db, *index);
    return a ? std::optional(geo::ecef_deg(a->lat, a->lon)) : std::nullopt;
}

void place_for_lesson(AppState& s, const lessons::LessonDef& d, const airports::Airport& ap) {
    const aircraft::Spec& spec = *s.flight.spec;
    double lat = ap.lat * geo::deg, lon = ap.lon * geo::deg;
    if (d.start != lessons::StartKind::Air) {
        if (auto rw = find_runway(ap.ident, d.runway)) {
            geo::LocalFrame f = geo::local_frame(rw->start);
            double heading = geo::bearing_deg(f, rw->direction);
            if (d.start == lessons::StartKind::Runway) {
                // A little way down the runway, on its centre line.
                geo::LatLonH p = geo::lat_lon_h(rw->start + rw->direction * 30.0);
                spawn_on_ground_at(s, p.lat, p.lon, ground_height(s, p.lat, p.lon, ap.elevation_m), heading * geo::deg, 0);
                return;
            }
            double back = d.final_nm * route::nm;
            geo::LatLonH t = geo::lat_lon_h(rw->start);
            geo::LatLonH p = point_from(t.lat, t.lon, heading + 180.0, back);
            double height = ap.elevation_m + back * std::tan(3.0 * geo::deg) + 15.0;
            recreate_aircraft_at(s, p.lat, p.lon, height, heading * geo::deg, d.speed_kt * kt);
            return;
        }
        logger()->warn("lesson {}: runway {} of {} not found; starting over the field", d.title.en, d.runway, ap.ident);
    }
    geo::LatLonH p = d.offset_nm > 0 ? point_from(lat, lon, d.offset_bearing_deg, d.offset_nm * route::nm)
                                     : geo::LatLonH{lat, lon, 0};
    double speed = d.start == lessons::StartKind::Air ? d.speed_kt * kt : spec.cruise_speed;
    recreate_aircraft_at(s, p.lat, p.lon, d.altitude_ft * ft, d.heading_deg * geo::deg, speed);
}

void tune_lesson_radio(AppState& s, const lessons::LessonDef& d, const airports::Airport& ap) {
    if (!s.flight.aircraft) return;
    const plane::V3& pos = s.flight.aircraft->position;
    if (!d.target_navaid.empty()) {
        for (const nav::Navaid& n : nav::navaids())
            if (n.ident == d.target_navaid && n.kind == nav::NavKind::Vor) {
                tune_nav1(s, n, pos);
                return;
            }
    }
    if (d.start == lessons::StartKind::Final && !d.runway.empty()) {
        // The ILS of the runway flown, when the airport has one.
        for (const nav::NavaidHit& h : nav::nearest(ap.lat, ap.lon, 8000, nav::NavKind::Ils))
            if (h.navaid.ident.ends_with(d.runway) || h.navaid.name.find(d.runway) != std::string::npos) {
                tune_nav1(s, h.navaid, pos);
                return;
            }
    }
}

void save_lesson_best(const AppState& s) {
    if (!s.scores.folder) return;
    nlohmann::json best = nlohmann::json::object();
    for (std::size_t i = 0; i < s.lesson_best.size(); ++i)
        if (s.lesson_best[i]) best[std::to_string(i)] = *s.lesson_best[i];
    nlohmann::json j{{"best", best}};
    std::error_code ec;
    std::filesystem::create_directories(*s.scores.folder, ec);
    if (auto w = files::write_replace_ext(*s.scores.folder / "lessons.json", "json.tmp", j.dump(2)); !w)
        logger()->warn("the lessons' best points were not saved: {}", w.error());
}

// The finished lesson's row in the score table, and its best points.
void record_result(AppState& s, const lessons::LessonResult& r) {
    scores::ScoreRow row;
    row.student = s.scores.current;
    auto now = scores::local_time_text();
    row.date = now.date;
    row.time = now.time;
    row.lesson = static_cast<unsigned>(r.lesson);
    row.points = r.score;
    row.passed = r.passed;
    row.duration_s = r.duration_s;
    row.points_lost = lessons::lost_points_line(r);
    row.unfinished_reason = r.unfinished_reason;
    s.scores.rows.push_back(row);
    (void)scores::save_csv(s.scores);
    hub_upload(s, row);
    if (r.unfinished_reason.empty()) {
        auto& best = s.lesson_best[r.lesson];
        if (!best || r.score > *best) {
            best = r.score;
            save_lesson_best(s);
        }
    }
}

lessons::Sample sample_of(const AppState& s, const std::optional<V3>& target) {
    lessons::Sample out;
    const plane::AircraftState& a = *s.flight.aircraft;
    plane::FlightData fd = plane::flight_data(a);
    AltimeterReading alt = altimeter_reading(s);
    out.altitude_ft = alt.indicated_altitude_ft;
    out.agl_ft = alt.height_above_ground_m / ft;
    out.ias_kt = fd.indicated_airspeed_kt;
    out.heading_deg = fd.heading;
    out.bank_deg = fd.roll;
    out.vertical_fpm = fd.vertical_speed_fpm;
    out.ground_speed_kt = fd.ground_speed / kt;
    out.on_ground = a.on_ground;
    out.crashed = s.crashed;
    if (target) {
        V3 p{a.position.x, a.position.y, a.position.z};
        geo::LatLonH here = geo::lat_lon_h(p), there = geo::lat_lon_h(*target);
        out.target_nm = geo::great_circle_m(here.lat / geo::deg, here.lon / geo::deg, there.lat / geo::deg,
                                            there.lon / geo::deg) /
                        route::nm;
    }
    return out;
}

}  // namespace

void start_lesson(AppState& s, std::size_t index) {
    if (index >= lessons::lesson_count) return;
    const lessons::LessonDef& d = lessons::lesson(index);
    const auto& db = airports::db();
    auto airport = airports::find_by_code(db, d.airport);
    const airports::Airport* ap = airport ? airports::get(db, *airport) : nullptr;
    if (ap == nullptr) {
        logger()->warn("lesson {}: airport {} is not in the database", index + 1, d.airport);
        return;
    }

    // The lesson holds the weather and the clock; the user's own choices wait aside.
    if (!s.held_aside_live) s.held_aside_live = std::pair{s.weather.real_time, s.weather.live_weather};
    s.weather.live_weather = false;
    weather::preset_by_name(s.weather, "Clear");
    if (!d.weather_preset.empty()) weather::preset_by_name(s.weather, d.weather_preset);
    if (d.wind_kt > 0) {
        s.weather.wind_speed = d.wind_kt * kt;
        s.weather.wind_from = d.wind_from_deg;
    }
    if (d.local_hour) {
        s.weather.real_time = false;
        s.time_of_day = wrap_24h(*d.local_hour - ap->lon / 15.0);
    }

    if (const aircraft::Spec* spec = aircraft::find_spec(d.aircraft)) switch_aircraft(s, *spec);
    if (s.flight.spec == nullptr) return;
    s.flying = true;
    s.time_rate = 1;
    s.dive_at.reset();
    s.pending_airport_start.reset();
    s.pending_place.reset();
    s.airport_rx.reset();
    s.start_pending = false;
    s.airport_loading = false;
    set_pause_menu(s, false);

    place_for_lesson(s, d, *ap);
    if (s.flight.aircraft && d.engine_failure) s.flight.aircraft->fail_engine = true;

    // The route of a navigation lesson, flown by the GPS; otherwise none.
    s.route.reset();
    s.route_guidance.reset();
    s.approach_setup.reset();
    s.destination_airport.reset();
    if (!d.destination.empty())
        if (auto dest = airports::find_by_code(db, d.destination)) {
            s.destination_airport = *dest;
            route::RouteWaypoint first;
            first.ident = pick("START", "DÉPART", "BAŞLANGIÇ");
            geo::LatLonH here = geo::lat_lon_h(V3{s.flight.aircraft->position.x, s.flight.aircraft->position.y,
                                                  s.flight.aircraft->position.z});
            first.lat = here.lat / geo::deg;
            first.lon = here.lon / geo::deg;
            s.route = route::to_airport(first, *dest, *s.flight.spec);
            s.autopilot.nav_source_gps = true;
        }
    // The autopilot's selections start at the lesson's own figures (it stays off).
    s.autopilot.engaged = false;
    s.autopilot.selected_altitude = d.altitude_ft;
    s.autopilot.heading_bug = d.heading_deg;
    s.radios.nav1.reset();
    tune_lesson_radio(s, d, *ap);

    s.lesson_run = lessons::begin(index);
    if (auto t = target_point(d)) s.lesson_run->target = std::array{t->x, t->y, t->z};
    s.message.set(fmt::format("{}: {}", d.title.get(), d.steps.front().instruction.get()), s.real_clock, 10);
    logger()->info("lesson {} started: {}", index + 1, d.title.en);
}

void start_lesson_when_ready(AppState& s, std::size_t index) {
    if (index >= lessons::lesson_count) return;
    s.lesson_waiting.reset();
    const aircraft::Spec* spec = aircraft::find_spec(lessons::lesson(index).aircraft);
    if (spec != nullptr && !model_at_hand(s, *spec)) {
        // Built on a thread of its own, as a type chosen on the start menu's card: a build here
        // would hold the frame for seconds (an airliner's, on a small computer).
        start_background_build(s, *spec);
        if (model_building(s, *spec)) {
            // A lesson under way ends here: asked again, it starts anew when the model has come.
            s.lesson_run.reset();
            s.lesson_waiting = index;
            s.message.set(fmt::format(fmt::runtime(pick("Getting the {} ready for lesson {}…", "Préparation du {} pour la leçon {}…",
                                                        "{}, {}. ders için hazırlanıyor…")),
                                      spec->name, index + 1),
                          s.real_clock, 60);
            logger()->info("lesson {} waits for the {} model", index + 1, spec->name);
            return;
        }
    }
    start_lesson(s, index);
}

void lesson_wait_frame(AppState& s) {
    if (!s.lesson_waiting) return;
    const aircraft::Spec* spec = aircraft::find_spec(lessons::lesson(*s.lesson_waiting).aircraft);
    if (spec != nullptr && model_building(s, *spec)) return;
    // Its model has come (a failed build is made again where the lesson switches to the type).
    start_lesson(s, *std::exchange(s.lesson_waiting, std::nullopt));
}

std::string lesson_start_warning(const AppState& s, std::size_t index) {
    if (index >= lessons::lesson_count) return {};
    const lessons::LessonDef& d = lessons::lesson(index);
    std::string place(d.airport);
    const auto& db = airports::db();
    if (auto i = airports::find_by_code(db, d.airport))
        if (const airports::Airport* a = airports::get(db, *i)) place = fmt::format("{} {}", code_text(*a), a->name);
    const aircraft::Spec* spec = aircraft::find_spec(d.aircraft);
    const std::string type = spec != nullptr ? spec->name : std::string(d.aircraft);
    const bool same_type = spec != nullptr && spec == s.flight.spec;
    if (same_type)
        return fmt::format(fmt::runtime(pick("Lesson {} starts at {}, in the {} you fly: this flight ends here.",
                                             "La leçon {} commence à {}, sur le {} que vous pilotez : ce vol s'arrête ici.",
                                             "{}. ders şurada başlar: {}, uçtuğunuz {} ile. Bu uçuş burada biter.")),
                           index + 1, place, type);
    return fmt::format(fmt::runtime(pick("Lesson {0} starts at {1}, in the {2} in place of the {3}: this flight ends here.",
                                         "La leçon {0} commence à {1}, sur le {2} au lieu du {3} : ce vol s'arrête ici.",
                                         "{0}. ders şurada başlar: {1}, {3} yerine {2} ile. Bu uçuş burada biter.")),
                       index + 1, place, type, s.flight.spec != nullptr ? s.flight.spec->name : std::string("–"));
}

void stop_lesson(AppState& s) {
    s.lesson_waiting.reset();
    s.lesson_run.reset();
    if (s.held_aside_live) {
        std::tie(s.weather.real_time, s.weather.live_weather) = *s.held_aside_live;
        s.held_aside_live.reset();
    }
}

void update_lesson(AppState& s, double dt) {
    if (!s.lesson_run) return;
    if (!s.flying && s.lesson_run->started) {
        // Back on the globe: the lesson is over, and the user's live weather and clock return.
        stop_lesson(s);
        return;
    }
    if (s.lesson_run->result || !s.flight.aircraft) return;
    lessons::LessonRun& run = *s.lesson_run;
    if (!s.flying) dt = 0;
    if (!run.started) {
        // Grading begins once the aircraft stands where the lesson put it.
        if (s.holding_for_terrain || s.airport_loading || loading_holds(s)) return;
        run.started = true;
        logger()->info("lesson {} under way", run.lesson + 1);
    }
    const lessons::LessonDef& d = lessons::lesson(run.lesson);
    std::optional<V3> target;
    if (run.target) target = V3{(*run.target)[0], (*run.target)[1], (*run.target)[2]};
    auto step = lessons::update(run, sample_of(s, target), dt);
    if (run.result) {
        const lessons::LessonResult& r = *run.result;
        record_result(s, r);
        std::string text = r.passed ? fmt::format(fmt::runtime(pick("Lesson passed: {} points", "Leçon réussie : {} points",
                                                                    "Ders geçildi: {} puan")),
                                                  r.score)
                                    : fmt::format(fmt::runtime(pick("Lesson not passed: {} points", "Leçon non réussie : {} points",
                                                                    "Ders geçilemedi: {} puan")),
                                                  r.score);
        s.message.set(text, s.real_clock, 12);
        logger()->info("lesson {} finished: {} points, {}{}", r.lesson + 1, r.score, r.passed ? "passed" : "not passed",
                       r.unfinished_reason.empty() ? "" : fmt::format(" ({})", r.unfinished_reason));
    } else if (step.step_done) {
        s.message.set(std::string(d.steps[run.step].instruction.get()), s.real_clock, 10);
        logger()->info("lesson {}: step {} done", run.lesson + 1, run.step);
    }
}

}  // namespace vz::main
