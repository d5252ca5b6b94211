// The flight screen: what each box says (plain functions of the state) and where the boxes,
// the flight display and the prompts go on the screen.
#include "main/screens/flight_screen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "core/lang.h"
#include "core/log.h"
#include "core/utf8.h"
#include "weather/clock_text.h"
#include "damage.h"
#include "gui/gui.h"
#include "i18n.h"
#include "main/app.h"
#include "main/screens/flight_panel.h"
#include "main/shell/helpers.h"
#include "main/screens/lesson_screens.h"
#include "main/scene/live_traffic_draw.h"
#include "main/screens/minimap_window.h"
#include "main/screens/pause_screen.h"
#include "main/screens/screens.h"
#include "main/screens/settings_pages.h"
#include "menu/widgets.h"
#include "panel/glyphs.h"
#include "panel/ui.h"
#include "tiles3d/tileset.h"
#include "world/world.h"
#include "core/atmosphere.h"

namespace vz::main {

namespace {

using plane::V3;
constexpr double to_kt = 1.94384, to_ft = 3.28084, to_fpm = 196.85;
constexpr double rad_to_deg = 57.29577951308232;

// -0 prints as "-0"; adding +0 makes it +0 and leaves every other value alone.
double no_negative_zero(double x) { return x + 0.0; }

std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < n; ++count) i += utf8::decode(text, i).len;
    return std::string(text.substr(0, i));
}

std::string flap_text(const aircraft::Spec& spec, std::uint8_t notch) {
    if (spec.flap_names) return notch < std::size(concorde_nose_notches) ? concorde_nose_notches[notch] : "";
    double angle = notch < spec.flap_detents.size() ? spec.flap_detents[notch] : 0.0;
    return fmt::format(fmt::runtime(pick("FLAPS {:>2.0f}°", "VOLETS {:>2.0f}°", "FLAP {:>2.0f}°")), angle);
}

const char* lateral_name(std::uint8_t mode) {
    static constexpr const char* names[] = {"ROL", "HDG", "NAV", "LOC", "GPS"};
    return mode < std::size(names) ? names[mode] : "ROL";
}

// A text of the tables in the screen's language, with its figures.
template <class... Args>
std::string tr_format(std::string_view english, Args&&... args) {
    return fmt::format(fmt::runtime(i18n::tr(english)), std::forward<Args>(args)...);
}

void rocket_lines(const AppState& s, const FlightScreenArgs& f, std::vector<ScreenLine>& out) {
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::RocketData& rk = *a.spec->rocket();
    const aircraft::RocketStage& stage = rk.stages[std::min<std::size_t>(a.stage, 1)];
    auto group = plane::rocket::engine_group(a);
    // The stages are named as their maker names them; the engine groups are words.
    out.push_back({tr_format("{}   ENGINES {}{}", stage.name, group ? i18n::tr(group->name) : "",
                             a.auto_land_armed ? i18n::tr("   AUTOLAND") : ""),
                   14, palette::bright});
    double mass = plane::rocket::stack_properties(a.fuel, a.stage, rk).mass;
    out.push_back({tr_format("THR {:>3.0f}%   {:>2.0f} MN   G {:>4.1f}   {:.0f} t", a.throttle_lever * 100,
                             a.engine_output * stage.max_thrust / 1e6, a.load_factor, mass / 1000),
                   14, palette::dim});
    std::string height = f.rocket_height >= 3000 ? tr_format("{:.1f} km up", f.rocket_height / 1000)
                                                 : tr_format("{:.0f} m up", std::max(f.rocket_height, 0.0));
    out.push_back({fmt::format("{:>+6.0f} m/s   {:>5.0f} m/s   {}", no_negative_zero(f.vertical_speed), plane::length(a.velocity), height),
                   14, palette::bright});
    // Apogee of the ballistic path about a point-mass Earth.
    constexpr double mu = 398185478202135.7, radius = geo::earth_radius;
    double r = plane::length(a.position), v = plane::length(a.velocity);
    double energy = v * v / 2 - mu / r;
    std::string apogee(i18n::tr("ESCAPE"));
    if (energy < 0) {
        double h = plane::length(plane::cross(a.position, a.velocity));
        double e = std::sqrt(std::max(1 + 2 * energy * h * h / (mu * mu), 0.0));
        apogee = fmt::format("{:.0f} km", std::max((1 + e) * (-mu / (2 * energy)) - radius, 0.0) / 1000);
    }
    double downrange = 0;
    if (plane::length(a.start_position) > 0)
        downrange = std::acos(std::clamp(plane::dot(plane::normalize(a.position), plane::normalize(a.start_position)), -1.0, 1.0)) *
                    radius / 1000;
    std::string burnout;
    if (a.fuel_flow > 1.0) {
        auto t = static_cast<std::uint64_t>(std::clamp(a.fuel / a.fuel_flow, 0.0, 4294967295.0));
        burnout = tr_format("   BURNOUT {}:{:02}", t / 60, t % 60);
    }
    out.push_back({tr_format("APOGEE {}   DOWNRANGE {:.0f} km{}", apogee, downrange, burnout), 14, palette::dim});
}

}  // namespace

Rgba Rgba::scaled(double k) const {
    auto ch = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v * k), 0.0, 255.0)); };
    return {ch(r), ch(g), ch(b), ch(a)};
}

FlightScreenArgs flight_screen_args(const AppState& s) {
    FlightScreenArgs f;
    if (!s.flight.aircraft) return f;
    const plane::AircraftState& a = *s.flight.aircraft;
    const InstrumentState& st = s.screens.instruments;
    double h = 0;
    plane::lat_lon_height(a.position, f.latitude, f.longitude, h);
    f.local_hours = weather::zone_clock_hours(s.time_of_day, f.latitude * rad_to_deg, f.longitude * rad_to_deg);
    f.ias = st.airspeed_kt / to_kt;
    f.altitude = st.altitude_ft / to_ft;
    f.height_agl = altimeter_reading(s).height_above_ground_m;
    plane::FlightData fd = plane::flight_data(a);
    f.heading = fd.heading;
    f.vertical_speed = st.vertical_speed_fpm / to_fpm;
    f.wind_kt = s.weather.wind_speed * to_kt;
    f.tas = plane::length(a.velocity - a.wind - a.gust);
    f.ground_speed = fd.ground_speed;
    f.rocket_height = f.height_agl;
    if (s.world) {
        f.tiles_drawn = s.world->visible_tiles.size();
        f.tiles_loading = world::pending_jobs(*s.world);
    }
    V3 up;
    plane::local_axes(a.position, up, f.east, f.north);
    f.velocity = a.velocity;
    f.approach = landing_guide(s);
    f.guidance = airfield_lines(s);
    return f;
}

LimitAirData limit_air_data(const plane::AircraftState& a) {
    LimitAirData d;
    double h = plane::length(a.position) - geo::earth_radius;
    d.tas = plane::length(a.velocity - a.wind - a.gust);
    double sigma = atmosphere::density_ratio(h);
    d.eas = std::sqrt(sigma) * d.tas;
    d.mach = d.tas / atmosphere::sound_speed(h);
    const aircraft::Spec& spec = *a.spec;
    d.excess = d.eas - spec.flutter_eas;
    if (spec.flutter_mach > 0) d.excess = std::max(d.excess, (d.mach - spec.flutter_mach) * 300);
    return d;
}

MassBalance mass_balance(const plane::AircraftState& a) {
    MassBalance m{plane::total_mass(a), plane::cg_percent_mac(a)};
    m.out_of_limits = !(m.cg >= a.spec->cg_forward && m.cg <= a.spec->cg_aft);
    return m;
}

std::optional<double> flap_limit(const aircraft::Spec& spec, double flaps) {
    if (!(flaps > 0.25) || spec.flap_detents.empty()) return std::nullopt;
    const auto& d = spec.flap_detents;
    double last = std::max(d.back(), 1e-6);
    std::size_t i = d.size() - 1;
    for (std::size_t k = 0; k < d.size(); ++k)
        if (d[k] / last >= flaps - 0.01) {
            i = k;
            break;
        }
    return i < spec.flap_limit_speeds.size() ? spec.flap_limit_speeds[i] : 1e9;
}

namespace {

// The master arm, the missiles on each side and the seeker, for a type with stations.
void weapons_lines(const AppState& s, const plane::AircraftState& a, std::vector<ScreenLine>& out) {
    const weapons::WeaponsState& w = s.weapons.state;
    if (w.hardpoints.empty()) return;
    using namespace palette;
    const bool powered = weapons::powered(a);
    out.push_back({w.master_arm ? "MASTER ARM ON" : "MASTER ARM OFF", 14, !w.master_arm ? dim : powered ? green : caution});
    int left = 0, right = 0;
    for (const weapons::Hardpoint& h : w.hardpoints)
        if (h.loaded) (h.side == 0 ? left : right) += 1;
    out.push_back({fmt::format("AIM-9  L {}  R {}", left, right), 14, dim});
    if (!w.master_arm) {
        out.push_back({std::string(pick("SEEKER  SAFE", "CHERCHEUR  SÉCURISÉ", "ARAYICI  EMNİYETTE")), 14, dim});
    } else if (!powered) {
        out.push_back({std::string(pick("SEEKER  NO POWER", "CHERCHEUR  PAS D'ALIMENTATION", "ARAYICI  GÜÇ YOK")), 14, caution});
    } else if (!w.lock) {
        out.push_back({std::string(pick("SEEKER  SEARCH", "CHERCHEUR  RECHERCHE", "ARAYICI  ARIYOR")), 14, dim});
    } else {
        const bool locked = w.lock_progress >= 1;
        const std::string_view text = locked ? pick("SEEKER  LOCK  {:.1f} km", "CHERCHEUR  VERROUILLÉ  {:.1f} km", "ARAYICI  KİLİT  {:.1f} km")
                                             : pick("SEEKER  TRACK  {:.1f} km", "CHERCHEUR  POURSUITE  {:.1f} km", "ARAYICI  TAKİP  {:.1f} km");
        out.push_back({fmt::format(fmt::runtime(text), w.lock->range / 1000), 14, locked ? green : caution});
    }
}

}  // namespace

std::vector<ScreenLine> hud_status_lines(const AppState& s, const FlightScreenArgs& f) {
    std::vector<ScreenLine> out;
    if (!s.flight.aircraft) return out;
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& spec = *a.spec;
    using namespace palette;
    out.push_back({fmt::format(fmt::runtime(pick("IAS {:>4.0f} kt", "VI {:>4.0f} kt", "HIZ {:>4.0f} kt")), f.ias * to_kt), 20, bright});
    out.push_back({fmt::format(fmt::runtime(pick("ALT {:>5.0f} ft", "ALT {:>5.0f} ft", "İRT {:>5.0f} ft")), f.altitude * to_ft), 20, bright});
    // The words as each language's pilots write them: French "hauteur", "cap", "Vz" (its "Vs" is
    // the ground speed), "VP" (vitesse propre), "gaz", "tr/min"; Turkish as its flight page
    // writes them. N1 and G (the load in g) are the same everywhere.
    out.push_back({fmt::format(fmt::runtime(pick("AGL {:>5.0f} ft", "HAUT. {:>5.0f} ft", "YERDEN {:>5.0f} ft")), std::max(f.height_agl, 0.0) * to_ft),
                   14, dim});
    out.push_back({fmt::format(fmt::runtime(pick("HDG {:>4.0f}°   VS {:>+6.0f} fpm", "CAP {:>4.0f}°   VZ {:>+6.0f} ft/min",
                                                 "YÖN {:>4.0f}°   DİKEY {:>+6.0f} ft/dk")),
                               f.heading, no_negative_zero(f.vertical_speed * to_fpm)),
                   14, dim});
    if (f.wind_kt >= 0.5)
        out.push_back({fmt::format(fmt::runtime(pick("TAS {:>3.0f}  GS {:>3.0f} kt   WIND {:03.0f}°/{:.0f}", "VP {:>3.0f}  VSOL {:>3.0f} kt   VENT {:03.0f}°/{:.0f}",
                                                     "GERÇEK {:>3.0f}  YER {:>3.0f} kt   RÜZGÂR {:03.0f}°/{:.0f}")),
                                   f.tas * to_kt, f.ground_speed * to_kt, s.weather.wind_from, f.wind_kt),
                       14, dim});
    else
        out.push_back({fmt::format(fmt::runtime(pick("TAS {:>4.0f} kt", "VP {:>4.0f} kt", "GERÇEK {:>4.0f} kt")), f.tas * to_kt), 14, dim});

    if (spec.is_rocket()) {
        rocket_lines(s, f, out);
    } else if (spec.is_jet()) {
        const char* rev = a.reverser > 0.95 ? "   REV" : a.reverser > 0 ? "   rev" : "";
        out.push_back({fmt::format(fmt::runtime(pick("THR {:>3.0f}%   N1 {:>3.0f}%   G {:>4.1f}{}", "GAZ {:>3.0f}%   N1 {:>3.0f}%   G {:>4.1f}{}",
                                                     "GAZ {:>3.0f}%   N1 {:>3.0f}%   G {:>4.1f}{}")),
                                   a.throttle_lever * 100, a.spool * 100, a.load_factor, rev),
                       14, dim});
    } else {
        double rpm = a.engine_speed * 60 / 6.283185307179586;
        out.push_back({fmt::format(fmt::runtime(pick("THR {:>3.0f}%   {:>4.0f} rpm   G {:>4.1f}", "GAZ {:>3.0f}%   {:>4.0f} tr/min   G {:>4.1f}",
                                                     "GAZ {:>3.0f}%   {:>4.0f} dev/dk   G {:>4.1f}")),
                                   a.throttle_lever * 100, rpm, a.load_factor),
                       14, rpm > 2710 ? amber : dim});
    }
    double capacity = plane::fuel_capacity(*a.spec, a.stage);
    double fraction = capacity > 0 ? a.fuel / capacity : 0.0;
    out.push_back({fmt::format(fmt::runtime(pick("FUEL {:>3.0f}%   {:.0f} kg{}", "CARB. {:>3.0f}%   {:.0f} kg{}", "YAKIT {:>3.0f}%   {:.0f} kg{}")),
                               fraction * 100, a.fuel, a.engine_running ? "" : pick("   ENG OFF", "   MOTEUR ARRÊTÉ", "   MOTOR KAPALI")),
                   14,
                   !a.engine_running || fraction < 0.1 ? amber : dim});
    if (!spec.is_rocket()) {
        const std::string_view gear = a.gear >= 1 ? pick("GEAR DOWN", "TRAIN SORTI", "TEKER AÇIK")
                                     : a.gear <= 0 ? pick("GEAR UP", "TRAIN RENTRÉ", "TEKER KAPALI")
                                                   : pick("GEAR transit", "TRAIN en mouvement", "TEKER harekette");
        const char* brake = a.drag_device > 0.05 ? (spec.drag_chute ? "   CHUTE" : "   SPDBRK") : "";
        out.push_back({fmt::format("{}   {}{}", flap_text(spec, a.flap_notch), gear, brake), 14,
                       a.gear > 0 && a.gear < 1 ? amber : dim});
    }
    weapons_lines(s, a, out);
    if (f.height_agl < 150 && a.gear < 1 && a.throttle_lever < 0.35 && !s.crashed) {
        const std::string up(pick("GEAR UP", "TRAIN RENTRÉ", "TEKER KAPALI"));
        if (s.pad_drives_ui) out.push_back({up, 20, danger, {{"L3", ""}}, 22});
        else out.push_back({up + "  (L)", 20, danger});
    }
    if (a.stalled && !s.crashed) out.push_back({std::string(pick("STALL", "DÉCROCHAGE", "PERDÖVİTES")), 20, danger});

    const autopilot::Autopilot& ap = s.autopilot;
    if (ap.engaged) {
        std::string vertical = ap.vertical_mode == 0   ? fmt::format("VS {:+.0f} fpm", no_negative_zero(ap.vs_target))
                               : ap.vertical_mode == 1 ? fmt::format("ALT {:.0f} ft", ap.held_altitude)
                                                       : std::string("GS");
        std::string at = ap.autothrottle ? fmt::format("  A/T {:.0f}", ap.speed_target) : "";
        out.push_back({fmt::format("AP  {}  {}{}", lateral_name(ap.lateral_mode), vertical, at), 15, green});
        std::string armed;
        if (ap.nav_armed) armed = ap.approach ? "LOC" : "NAV";
        std::string armed_vertical;
        if (ap.gs_armed) {
            armed_vertical = "GS";
        } else if (ap.vertical_mode == 0) {
            double setting = s.radios.altimeter_setting.value_or(s.weather.qnh);
            double indicated = f.altitude / 0.3048 + (setting - s.weather.qnh) * 27.3;
            if ((ap.selected_altitude - indicated) * ap.vs_target > 0)
                armed_vertical = fmt::format("ALT {:.0f}", ap.selected_altitude);
        }
        if (!armed_vertical.empty()) armed += (armed.empty() ? "" : " ") + armed_vertical;
        if (!armed.empty()) out.push_back({"ARM " + armed, 13, bright});
        if (ap.low_speed)
            out.push_back({std::string(pick("AP: TOO SLOW, ADD POWER", "PA : TROP LENT, METTEZ DES GAZ", "OTOPİLOT: HIZ DÜŞÜK, GAZ VERİN")),
                           14, amber});
    }
    if (s.time_rate > 1)
        out.push_back({fmt::format(fmt::runtime(pick("TIME x{:.0f}", "TEMPS x{:.0f}", "ZAMAN x{:.0f}")), s.time_rate), 15, amber});

    if (s.route && !s.route->waypoints.empty() && s.route_guidance) {
        const route::RouteGuidance& g = *s.route_guidance;
        const route::RouteWaypoint& dest = s.route->waypoints.back();
        std::string to_go = g.timing_valid ? " · " + route::format_time_to_go(g.time_to_go, language()) : "";
        out.push_back({fmt::format("GPS → {}  {:.1f} NM · {:03.0f}°{}", g.to_ident, g.to_next, g.bearing, to_go), 14, magenta});
        if (g.to_ident != dest.ident)
            out.push_back({fmt::format(fmt::runtime(pick("to {}: {:.0f} NM", "vers {} : {:.0f} NM", "varış {}: {:.0f} NM")), dest.ident,
                                       g.to_fly),
                           13, bright});
        if (dest.elevation * to_ft + 2500 < f.altitude * to_ft && !a.on_ground) {
            double d = g.to_top_of_descent;
            double vs = plane::dot(a.velocity, plane::normalize(a.position));
            if (d > 0 && d < 5)
                out.push_back({fmt::format(fmt::runtime(pick("Descent in {:.0f} NM (TOD)", "Descente dans {:.0f} NM (TOD)",
                                                             "Alçalmaya {:.0f} NM kaldı (TOD)")),
                                           d),
                               14, bright});
            else if (d <= 0 && vs > -1.5)
                out.push_back({std::string(pick("START THE DESCENT (TOD)", "COMMENCEZ LA DESCENTE (TOD)", "ALÇALMAYA BAŞLAYIN (TOD)")),
                               15, amber});
        }
    }
    return out;
}

std::vector<ScreenLine> guidance_lines(const std::vector<AirfieldLine>& lines) {
    std::vector<ScreenLine> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::uint8_t k = lines[i].kind;
        const Rgba colour = k == 1   ? palette::green
                            : k == 2 ? palette::amber
                            : k == 3 ? palette::danger
                            : i == 0 ? palette::bright
                                     : palette::dim;
        out.push_back({lines[i].text, i == 0 ? 15.0f : 13.0f, colour});
    }
    return out;
}

std::vector<ScreenLine> flight_warnings(const AppState& s, const FlightScreenArgs& f) {
    std::vector<ScreenLine> out;
    if (!s.flight.aircraft) return out;
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& spec = *a.spec;
    const WarningCues& c = s.screens.cues;
    using namespace palette;
    auto add = [&](const char* text, Rgba colour) { out.push_back({text, 18, colour}); };
    if (c.alerts[0]) add("PULL UP", alert_red);
    else if (c.dive > 0) add("NOSE DIVE", alert_red);
    else if (c.alerts[1]) add("TOO LOW  TERRAIN", caution);
    else if (c.alerts[2]) add("SINK RATE", caution);
    const LimitAirData air = limit_air_data(a);
    if (air.excess > 13) add("OVERSPEED  AIRFRAME BREAKING UP", alert_red);
    else if (air.excess > 0) add("OVERSPEED", caution);
    if (auto limit = flap_limit(spec, a.flaps); limit && *limit < f.ias)
        add(spec.flap_names ? "NOSE OVERSPEED" : "FLAPS OVERSPEED", a.damage.flap_overspeed > 0.5f ? alert_red : caution);
    if (std::abs(a.load_factor) > 5.0) add("OVER G", a.damage.over_g > 1.2f ? alert_red : caution);
    double capacity = plane::fuel_capacity(*a.spec, a.stage);
    if (a.fuel <= 0) add("NO FUEL", alert_red);
    else if (capacity <= 0 || a.fuel / capacity < 0.1) add("LOW FUEL", caution);
    if (!a.engine_running && !a.on_ground) add("ENGINE OFF", alert_red);
    if (a.master_switch && (a.bus_volts < 24 || (a.fail_alternator && a.engine_running))) add("LOW VOLTS", caution);
    if (a.fail_vacuum && !spec.is_jet()) add("VACUUM", caution);
    if (mass_balance(a).out_of_limits) add("CG LIMIT", caution);
    return out;
}

std::vector<ScreenLine> damage_lines(const AppState& s) {
    std::vector<ScreenLine> out;
    if (s.crashed || !s.flight.aircraft) return out;
    auto lines = damage::messages(s.flight.aircraft->damage);
    if (lines.empty()) return out;
    out.push_back({std::string(pick("DAMAGE", "DÉGÂTS", "HASAR")), 12, palette::dim});
    for (const std::string& l : lines) out.push_back({i18n::tr_message(l), 14, palette::caution});
    return out;
}

std::vector<ScreenLine> info_lines(const AppState& s, const FlightScreenArgs& f) {
    std::vector<ScreenLine> out;
    using namespace palette;
    if (s.real_clock < s.message.expiry && !s.message.text.empty())
        out.push_back({first_chars(s.message.text, 70), 13, bright});
    if (auto slow = slow_time_text(s)) out.push_back({*slow, 13, caution});
    double lat = f.latitude * rad_to_deg, lon = f.longitude * rad_to_deg;
    auto cut = [](double v) { return static_cast<std::uint64_t>(std::clamp(v, 0.0, 4294967295.0)); };
    std::uint64_t hours = cut(f.local_hours);
    std::uint64_t minutes = cut((f.local_hours - std::floor(f.local_hours)) * 60);
    out.push_back({fmt::format(fmt::runtime(pick("{:.4f}°{}  {:.4f}°{}   {:02}:{:02} local", "{:.4f}°{}  {:.4f}°{}   {:02}:{:02} heure locale",
                                                 "{:.4f}°{}  {:.4f}°{}   yerel saat {:02}:{:02}")),
                               std::abs(lat), lat < 0 ? "S" : "N", std::abs(lon), lon < 0 ? "W" : "E", hours, minutes),
                   13, dim});
    // The frame rate, and the scenery's counts for a developer (--fps-log): they say nothing
    // to a pupil. Under one frame a second it is not rounded to none.
    std::string stats = frame_rate_figure(s.smoothed_fps) + " fps";
    if (s.stats.enabled)
        stats += fmt::format(fmt::runtime(pick("   {} tiles   {} loading   {} cars", "   {} tuiles   {} en chargement   {} voitures",
                                               "   {} karo   {} yükleniyor   {} araç")),
                             f.tiles_drawn, f.tiles_loading, s.road_vehicles_drawn);
    if (s.pad_drives_ui) {
        ScreenLine line{std::move(stats), 12, dim, {}, 16};
        line.hints = {{"Y + View", std::string(pick("panel", "panneau", "panel"))}, {"Menu", std::string(pick("menu", "menu", "menü"))}};
        out.push_back(std::move(line));
    } else {
        out.push_back({stats + std::string(pick("   Tab panel   Esc menu", "   Tab panneau   Échap menu", "   Tab panel   Esc menü")), 12, dim});
    }
    // The photorealistic tiles while they are on, for a developer.
    if (s.stats.enabled && s.world && s.world->photoreal && s.world->photoreal->active) {
        const tiles3d::PhotorealTileset& p = *s.world->photoreal;
        const std::string datum = p.datum ? fmt::format("{:+.1f} m", *p.datum) : std::string(pick("measuring", "mesure en cours", "ölçülüyor"));
        out.push_back({fmt::format(fmt::runtime(pick("3D tiles: {} drawn   {} in memory ({})   {} loading   datum {}",
                                                     "Tuiles 3D : {} affichées   {} en mémoire ({})   {} en chargement   référence {}",
                                                     "3B karolar: {} çizildi   {} bellekte ({})   {} yükleniyor   referans {}")),
                                   p.drawn_count, p.loaded_count, format_bytes(p.memory_bytes), p.loading_count, datum),
                       12, dim});
    }
    return out;
}

double notice_alpha(double age) { return std::clamp(1.0 - (age - 2.5) / 1.5, 0.0, 1.0); }

bool wreck_prompt_due(AppState& s) {
    ScreenState& sc = s.screens;
    const auto& a = s.flight.aircraft;
    bool still = !s.crashed && a && plane::is_wrecked(*a) && plane::length(a->velocity) < 2 && (a->on_ground || a->airframe_contact);
    if (still) sc.wreck_still_time += s.real_clock - sc.wreck_clock;
    else sc.wreck_still_time = 0;
    sc.wreck_clock = s.real_clock;
    return still && sc.wreck_still_time > 2.0 && s.flying;
}

// --- Drawing ---

namespace {

// Our palette is premultiplied; ImGui blends straight alpha.
ImU32 im(Rgba c) {
    if (c.a == 0) return 0;
    auto un = [&](std::uint8_t v) { return static_cast<int>(std::min(255.0, std::nearbyint(v * 255.0 / c.a))); };
    return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

// Points to pixels: the GUI's fonts are 16 points high.
float points() {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.Size > 0 ? atlas->Fonts[0]->FontSize / 16.0f : 1.0f;
}

struct Frame {
    Rgba fill;
    float margin = 10, radius = 6, stroke = 0;
    Rgba stroke_colour;
};
constexpr Frame hud_frame{{8, 9, 10, 120}, 10, 6, 0, {}};
constexpr Frame no_frame{{0, 0, 0, 0}, 0, 0, 0, {}};

void note_box(const char* id, const ScreenBox& b) {
    std::string_view name(id);
    while (name.starts_with("#")) name.remove_prefix(1);
    menu::note_box(name, ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1));
}

// An area whose own point `pivot` (0..1 each way) lies at `at` (pixels); its rectangle of this
// frame goes into `box` (the size is the one its contents measured in the last frame).
bool begin_area_at(const char* id, ImVec2 at, ImVec2 pivot, const Frame& frame, ScreenBox* box = nullptr, bool inputs = false) {
    float pt = points();
    ImGui::SetNextWindowPos(at, ImGuiCond_Always, pivot);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.margin * pt, frame.margin * pt));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.radius * pt);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.stroke * pt);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6 * pt, 2 * pt));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, im(frame.fill));
    ImGui::PushStyleColor(ImGuiCol_Border, im(frame.stroke_colour));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (!inputs) flags |= ImGuiWindowFlags_NoInputs;
    bool open = ImGui::Begin(id, nullptr, flags);
    ImGui::PushFont(gui::mono_font());
    if (box != nullptr) {
        const ImVec2 p = ImGui::GetWindowPos(), z = ImGui::GetWindowSize();
        *box = {p.x, p.y, p.x + z.x, p.y + z.y, true};
        note_box(id, *box);
    }
    return open;
}
// The same placed by an anchor of the screen (0..1 each way) moved by (dx, dy) points.
bool begin_area(const char* id, float ax, float ay, float dx, float dy, const Frame& frame, ScreenBox* box = nullptr,
                bool inputs = false) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    float pt = points();
    ImVec2 pos(vp->WorkPos.x + vp->WorkSize.x * ax + dx * pt, vp->WorkPos.y + vp->WorkSize.y * ay + dy * pt);
    return begin_area_at(id, pos, ImVec2(ax, ay), frame, box, inputs);
}
void end_area() {
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(4);
}

}  // namespace

void status_line(AppState& s, const ScreenLine& line) {
    if (!line.text.empty()) {
        ImGui::SetWindowFontScale(line.size / 16.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, im(line.colour));
        ImGui::TextUnformatted(line.text.c_str());
        ImGui::PopStyleColor();
        s.screens.drawn.push_back(line.text);
    }
    if (line.hints.empty()) return;
    if (!line.text.empty()) ImGui::SameLine(0, 6 * points());
    std::vector<panel::HintEntry> entries;
    for (const auto& [glyph, label] : line.hints) entries.emplace_back(glyph, label);
    panel::set_drawn_sink(&s.screens.drawn);
    panel::hint_bar(entries, line.glyph_size * points(), im(line.colour), line.size * points());
    panel::set_drawn_sink(nullptr);
}

namespace {

void lines_area(AppState& s, const char* id, float ax, float ay, float dx, float dy, const Frame& frame,
                const std::vector<ScreenLine>& lines, ScreenBox* box = nullptr) {
    if (begin_area(id, ax, ay, dx, dy, frame, box))
        for (const ScreenLine& l : lines) status_line(s, l);
    end_area();
}

void lines_area_at(AppState& s, const char* id, ImVec2 at, ImVec2 pivot, const Frame& frame, const std::vector<ScreenLine>& lines,
                   ScreenBox* box = nullptr) {
    if (begin_area_at(id, at, pivot, frame, box))
        for (const ScreenLine& l : lines) status_line(s, l);
    end_area();
}

// The height (pixels) that a box of these lines takes with its frame, as the toolkit lays them
// out: a text line is as high as the monospace font at its size, a line with key glyphs as
// high as its row of glyphs, with 2 points between lines.
float lines_height(const std::vector<ScreenLine>& lines, const Frame& frame) {
    const float pt = points();
    const ImFont* mono = gui::mono_font();
    const float pad = ImGui::GetStyle().FramePadding.y;
    float h = 2 * frame.margin * pt;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ScreenLine& l = lines[i];
        const float text = mono->FontSize * l.size / 16.0f;
        float line = l.text.empty() ? 0.0f : text;
        if (!l.hints.empty()) line = std::max({line, text + 2 * pad, l.glyph_size * pt});
        h += line + (i > 0 ? 2 * pt : 0.0f);
    }
    return h;
}

// Where the screen is too low for the lines of a box (a small window), their letters shrink
// until the box fits the room, to no less than 0.6 of their size.
std::vector<ScreenLine> fitted_lines(std::vector<ScreenLine> lines, const Frame& frame, float room) {
    if (lines_height(lines, frame) <= room) return lines;
    auto scaled = [&](float k) {
        std::vector<ScreenLine> out = lines;
        for (ScreenLine& l : out) l.size *= k, l.glyph_size *= k;
        return out;
    };
    float lo = 0.6f, hi = 1.0f;
    for (int i = 0; i < 12; ++i) {
        const float k = (lo + hi) * 0.5f;
        (lines_height(scaled(k), frame) <= room ? lo : hi) = k;
    }
    return scaled(lo);
}

// The painter of the flight display, in points from the canvas's top-left corner.
struct Pfd {
    AppState& s;
    ImDrawList* dl;
    ImFont* font;
    ImVec2 origin;
    float pt;

    ImVec2 p(double x, double y) const { return ImVec2(origin.x + static_cast<float>(x) * pt, origin.y + static_cast<float>(y) * pt); }
    void rect(double x0, double y0, double x1, double y1, Rgba c, float radius) { dl->AddRectFilled(p(x0, y0), p(x1, y1), im(c), radius * pt); }
    void outline(double x0, double y0, double x1, double y1, Rgba c, float radius, float stroke) {
        dl->AddRect(p(x0, y0), p(x1, y1), im(c), radius * pt, 0, stroke * pt);
    }
    void line(double x0, double y0, double x1, double y1, Rgba c, float stroke) { dl->AddLine(p(x0, y0), p(x1, y1), im(c), stroke * pt); }
    void clip(double x0, double y0, double x1, double y1) { dl->PushClipRect(p(x0, y0), p(x1, y1), true); }
    void unclip() { dl->PopClipRect(); }
    // Text placed by its anchor (0 left/top, 0.5 centre, 1 right/bottom).
    void text(double x, double y, float size, Rgba c, const std::string& t, float ax = 0.5f, float ay = 0.5f) {
        float px = size * pt;
        ImVec2 ts = font->CalcTextSizeA(px, FLT_MAX, 0, t.data(), t.data() + t.size());
        ImVec2 at = p(x, y);
        dl->AddText(font, px, ImVec2(at.x - ts.x * ax, at.y - ts.y * ay), im(c), t.data(), t.data() + t.size());
        s.screens.drawn.push_back(t);
    }
};

constexpr Rgba tape_fill{12, 13, 14, 152}, readout_fill{13, 14, 16, 226}, grey{150, 150, 150, 150}, mid_grey{120, 120, 120, 120},
    dark_grey{70, 70, 70, 70}, light{228, 230, 232, 255}, sky{55, 130, 190, 255}, ground{150, 91, 58, 255},
    throttle_fill{194, 196, 197, 217};

// Whether a value can be drawn on a tape or a dial: finite and within `limit`. A state gone out of
// every range (an infinity, a NaN, a height of 1e300 ft) draws no marks, since the tapes step from
// the value to its end, which an infinite value or one past a double's precision never reaches,
// and the heading tape's letters are indexed through an int.
bool drawable(double v, double limit) { return std::isfinite(v) && std::abs(v) <= limit; }
// The readout of such a value, or dashes.
std::string readout(double v, double limit, std::string text) { return drawable(v, limit) ? text : std::string("---"); }

void primary_flight_display(AppState& s, const FlightScreenArgs& f, float scale) {
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& spec = *a.spec;
    using namespace palette;
    const double ias = f.ias * to_kt, gs = plane::length(a.velocity) * to_kt, alt = f.altitude * to_ft,
                 agl = std::max(f.height_agl, 0.0) * to_ft, vs = f.vertical_speed * to_fpm,
                 thr = std::isfinite(a.throttle_lever) ? std::clamp(a.throttle_lever, 0.0, 1.0) : 0.0;
    constexpr double most_kt = 1e5, most_ft = 1e8, most_deg = 1e6;
    const V3 n = plane::normalize(a.position);
    const V3 fwd = plane::rotate(a.attitude, V3{0, 0, -1}), right = plane::rotate(a.attitude, V3{1, 0, 0}),
             up = plane::rotate(a.attitude, V3{0, 1, 0});
    double theta = std::asin(std::clamp(plane::dot(fwd, n), -1.0, 1.0)) * rad_to_deg;
    double phi = std::atan2(-plane::dot(right, n), plane::dot(up, n));
    if (!std::isfinite(theta) || !std::isfinite(phi)) theta = phi = 0;  // an attitude that is no rotation: level
    Rgba speed_colour = white;
    const LimitAirData air = limit_air_data(a);
    if (a.stalled) speed_colour = danger;
    else if (air.excess > 0) speed_colour = amber;
    else if (auto limit = flap_limit(spec, a.flaps); limit && air.eas > *limit) speed_colour = amber;

    float pt = points() * scale;
    ImGui::Dummy(ImVec2(410 * pt, 200 * pt));
    Pfd d{s, ImGui::GetWindowDrawList(), gui::mono_font(), ImGui::GetItemRectMin(), pt};
    const double cx = 205, cy = 108;

    // Heading tape.
    d.rect(cx - 98, 0, cx + 98, 24, tape_fill, 3);
    d.clip(cx - 98, 0, cx + 98, 24);
    const bool heading_shown = drawable(f.heading, most_deg);
    const int start = heading_shown ? static_cast<int>(std::floor((f.heading - 34) / 5)) * 5 : 0;
    for (int h = start; heading_shown && h <= start + 75; h += 5) {
        double x = cx + (h - f.heading) * 3;
        bool major = ((h % 10) + 10) % 10 == 0;
        d.line(x, 24, x, 24 - (major ? 8 : 4), white, 1.2f);
        if (!major) continue;
        int m = ((h % 360) + 360) % 360;
        if (m % 90 == 0) d.text(x, 8, 11, light, std::string(1, "NESW"[m / 90]));
        else d.text(x, 8, 11, grey, fmt::format("{:02}", m / 10));
    }
    d.unclip();
    d.rect(cx - 23, 1, cx + 23, 23, readout_fill, 3);
    d.outline(cx - 23, 1, cx + 23, 23, mid_grey, 3, 1.2f);
    d.text(cx, 12, 14, white, readout(f.heading, most_deg, fmt::format("{:03.0f}°", std::fmod(std::nearbyint(f.heading), 360.0))));
    d.dl->AddTriangleFilled(d.p(cx, 25), d.p(cx + 5, 20), d.p(cx - 5, 20), im(amber));

    // Attitude indicator.
    d.clip(cx - 98, 34, cx + 98, 182);
    d.rect(cx - 98, 34, cx + 98, 182, sky, 0);
    const double sn = std::sin(phi), cs = std::cos(phi), dd = theta * 3.6;
    const double hx = cx + sn * dd, hy = cy + cs * dd, ax = cs, ay = -sn, nx = sn, ny = cs;
    ImVec2 quad[4] = {d.p(hx - 400 * ax, hy - 400 * ay), d.p(hx + 400 * ax, hy + 400 * ay),
                      d.p(hx + 400 * ax + 400 * nx, hy + 400 * ay + 400 * ny), d.p(hx - 400 * ax + 400 * nx, hy - 400 * ay + 400 * ny)};
    d.dl->AddConvexPolyFilled(quad, 4, im(ground));
    d.line(hx - 400 * ax, hy - 400 * ay, hx + 400 * ax, hy + 400 * ay, white, 2.0f);
    for (int pitch = -30; pitch <= 30; pitch += 5) {
        if (pitch == 0) continue;
        double o = (theta - pitch) * 3.6;
        if (std::abs(o) > 130) continue;
        double px = cx + sn * o, py = cy + cs * o;
        double len = pitch % 10 == 0 ? 28 : 14;
        d.line(px - len * ax, py - len * ay, px + len * ax, py + len * ay, white, 1.5f);
        if (pitch % 10 == 0) {
            std::string label = fmt::format("{}", std::abs(pitch));
            d.text(px - 40 * ax, py - 40 * ay, 10.5f, white, label);
            d.text(px + 40 * ax, py + 40 * ay, 10.5f, white, label);
        }
    }
    for (int tick : {-45, -30, -20, -10, 0, 10, 20, 30, 45}) {
        double r = tick == 0 || std::abs(tick) == 30 ? 61 : 65;
        double tx = std::sin(tick / rad_to_deg), ty = -std::cos(tick / rad_to_deg);
        d.line(cx + 70 * tx, cy + 70 * ty, cx + r * tx, cy + r * ty, white, 1.5f);
    }
    d.dl->AddTriangleFilled(d.p(cx - 69 * sn, cy - 69 * cs), d.p(cx - 59 * sn + 5 * ax, cy - 59 * cs + 5 * ay),
                            d.p(cx - 59 * sn - 5 * ax, cy - 59 * cs - 5 * ay), im(light));
    for (double side : {-1.0, 1.0}) {
        d.line(cx + side * 54, cy, cx + side * 16, cy, amber, 3.5f);
        d.line(cx + side * 16, cy, cx + side * 16, cy + 7, amber, 3.5f);
    }
    d.dl->AddCircleFilled(d.p(cx, cy), 3 * pt, im(amber));
    d.unclip();
    d.outline(cx - 98, 34, cx + 98, 182, dark_grey, 0, 1.5f);

    // Speed tape.
    d.rect(cx - 172, 34, cx - 106, 182, tape_fill, 3);
    d.clip(cx - 172, 34, cx - 106, 182);
    const double v0 = std::floor((ias - 26) / 10) * 10;
    for (double v = v0; drawable(ias, most_kt) && v <= v0 + 60; v += 10) {
        if (v < 0) continue;
        double y = cy - (v - ias) * 3;
        bool major = std::fmod(v, 20) == 0;
        d.line(cx - 106, y, cx - 106 - (major ? 12 : 6), y, white, 1.3f);
        if (major) d.text(cx - 122, y, 12, grey, fmt::format("{:.0f}", v), 1.0f, 0.5f);
    }
    d.unclip();
    d.rect(cx - 170, cy - 13, cx - 100, cy + 13, readout_fill, 3);
    d.outline(cx - 170, cy - 13, cx - 100, cy + 13, speed_colour.scaled(0.7), 3, 1.2f);
    d.text(cx - 138, cy, 19, speed_colour, readout(ias, most_kt, fmt::format("{:.0f}", ias)));
    d.text(cx - 139, 26, 10, grey, std::string(pick("IAS KT", "VI KT", "HIZ KT")));
    d.text(cx - 139, 191, 11, grey, readout(gs, most_kt, fmt::format(fmt::runtime(pick("GS {:.0f}", "VSOL {:.0f}", "YER {:.0f}")), gs)));

    // Altitude tape.
    d.rect(cx + 106, 34, cx + 172, 182, tape_fill, 3);
    d.clip(cx + 106, 34, cx + 172, 182);
    const double a0 = std::floor((alt - 260) / 100) * 100;
    for (double h = a0; drawable(alt, most_ft) && h <= a0 + 600; h += 100) {
        double y = cy - (h - alt) * 0.3;
        bool major = std::fmod(h, 200) == 0;
        d.line(cx + 106, y, cx + 106 + (major ? 12 : 6), y, white, 1.3f);
        if (major) d.text(cx + 122, y, 12, grey, fmt::format("{:.0f}", no_negative_zero(h)), 0.0f, 0.5f);
    }
    d.unclip();
    d.rect(cx + 100, cy - 13, cx + 170, cy + 13, readout_fill, 3);
    d.outline(cx + 100, cy - 13, cx + 170, cy + 13, mid_grey, 3, 1.2f);
    d.text(cx + 138, cy, 19, white, readout(alt, most_ft, fmt::format("{:.0f}", no_negative_zero(std::nearbyint(alt / 10) * 10))));
    d.text(cx + 139, 26, 10, grey, std::string(pick("ALT FT", "ALT FT", "İRT FT")));
    d.text(cx + 139, 191, 11, agl < 300 && !a.on_ground ? amber : grey, readout(agl, most_ft, fmt::format(fmt::runtime(pick("AGL {:.0f}", "HAUT. {:.0f}", "YERDEN {:.0f}")), agl)));

    // Vertical speed.
    const double vl = cx + 176, vr = cx + 198, vm = 108, vcx = (vl + vr) / 2;
    d.rect(vl, 48, vr, 168, tape_fill, 3);
    const double marks[] = {-52, -26, 26, 52};
    const char* labels[] = {"2", "1", "1", "2"};
    for (int i = 0; i < 4; ++i) {
        d.line(vl + 2, vm + marks[i], vl + 7, vm + marks[i], grey, 1.2f);
        d.text(vr - 5, vm + marks[i], 9.5f, grey, labels[i]);
    }
    d.line(vl + 2, vm, vl + 12, vm, grey, 1.2f);
    const double py = vm - (std::isfinite(vs) ? std::clamp(vs / 2000, -1.0, 1.0) : 0.0) * 52;
    std::optional<Rgba> vs_colour;
    if (vs < -1500 && agl < 2500) vs_colour = danger;
    else if (std::abs(vs) >= 100) vs_colour = good;
    d.line(vl + 2, vm, vl + 2, py, vs_colour ? vs_colour->scaled(0.45) : Rgba{108, 108, 108, 108}, 2.0f);
    d.rect(vl + 2, py - 2.5, vr - 2, py + 2.5, vs_colour.value_or(white), 1);
    // The status box's words.
    d.text(vcx, 40, 10, grey, std::string(pick("VS", "VZ", "DİKEY")));
    d.text(vcx, 177, 11, vs_colour.value_or(white), readout(vs, most_ft, fmt::format("{:+.0f}", no_negative_zero(std::nearbyint(vs / 10) * 10))));

    // Throttle.
    const double tl = cx - 198, tr = cx - 176, tcx = (tl + tr) / 2, top = 48, bottom = 168, inner = bottom - top - 10;
    d.rect(tl, top, tr, bottom, tape_fill, 3);
    d.rect(tl + 6, bottom - 5 - inner * thr, tr - 6, bottom - 5, a.engine_running ? throttle_fill : danger.scaled(0.85), 1);
    d.outline(tl + 6, top + 5, tr - 6, bottom - 5, dark_grey, 1, 1.0f);
    d.text(tcx, 40, 10, grey, std::string(pick("THR", "GAZ", "GAZ")));
    d.text(tcx, 177, 11, grey, fmt::format("{:.0f}%", thr * 100));
}

// A notice's text in the rows it takes at `size` points within `room` pixels: broken between
// words, each row as wide as it needs; a word wider than the room stands alone in its row.
std::vector<std::string> notice_rows(const std::string& text, float size, float room) {
    ImFont* font = gui::mono_font();
    const float px = font->FontSize * size / 16.0f;
    std::vector<std::string> rows;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        while (at < end && *at == ' ') ++at;
        if (at == end) break;
        const char* cut = font->CalcWordWrapPositionA(px / font->FontSize, at, end, room);
        // The toolkit cuts a word alone on its row at the room's edge: we keep it whole.
        if (cut == at || (cut < end && *cut != ' ' && std::find(at, cut, ' ') == cut)) cut = std::find(at, end, ' ');
        std::string row(at, cut);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(std::move(row));
        at = cut;
    }
    return rows;
}

// The notices in a centred column between `left` and `right`, from `top` down. The column is
// sized from this frame's room, so that a notice breaks between words into a row or two.
void notice_lines(AppState& s, float left, float right, float top, ScreenBox* box) {
    const float pt = points();
    std::vector<ScreenLine> lines;
    for (const FlashNotice& n : s.screens.flash_notices)
        lines.push_back({i18n::tr_message(n.text), 24, Rgba{255, 70, 40, 255}.scaled(notice_alpha(s.real_clock - n.posted))});
    // The autopilot's disconnects under them, held longer than a notice.
    for (const FlashNotice& n : s.screens.alerts)
        lines.push_back({n.text, 22, palette::alert_red.scaled(notice_alpha(s.real_clock - n.posted - (alert_seconds - 4.0)))});
    const float room = std::max(right - left, 120 * pt);
    ImFont* font = gui::mono_font();
    std::vector<std::vector<std::string>> rows;
    float column = 0;
    for (const ScreenLine& l : lines) {
        rows.push_back(notice_rows(l.text, l.size, room));
        for (const std::string& r : rows.back())
            column = std::max(column, font->CalcTextSizeA(font->FontSize * l.size / 16.0f, FLT_MAX, 0, r.c_str()).x);
    }
    if (begin_area_at("##notices", ImVec2((left + right) * 0.5f, top), ImVec2(0.5f, 0), no_frame, box)) {
        ImGui::Dummy(ImVec2(column, 0));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const ScreenLine& l = lines[i];
            ImGui::SetWindowFontScale(l.size / 16.0f);
            ImGui::PushStyleColor(ImGuiCol_Text, im(l.colour));
            for (const std::string& r : rows[i]) {
                const float w = ImGui::CalcTextSize(r.c_str()).x;
                ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(column - w, 0.0f) * 0.5f);
                ImGui::TextUnformatted(r.c_str());
                s.screens.drawn.push_back(r);
            }
            ImGui::PopStyleColor();
        }
    }
    end_area();
}

}  // namespace

std::vector<ScreenLine> prompt_lines(bool wrecked, bool pad_drives_ui) {
    std::vector<ScreenLine> out;
    if (wrecked)
        out.push_back({std::string(pick("AIRCRAFT WRECKED", "AVION DÉTRUIT", "UÇAK PARÇALANDI")), 22, Rgba{255, 150, 60, 255}});
    if (pad_drives_ui) {
        ScreenLine bar{"", 18, palette::bright, {}, 24};
        if (wrecked) {
            bar.hints = {{"Y + View", std::string(pick("go somewhere else", "aller ailleurs", "başka yere git"))},
                         {"Menu", std::string(pick("menu: respawn, globe", "menu : réapparaître, globe", "menü: yeniden başla, küre"))}};
        } else {
            bar.hints = {{"A", std::string(pick("respawn", "réapparaître", "yeniden başla"))},
                         {"Y + View", std::string(pick("go somewhere else", "aller ailleurs", "başka yere git"))},
                         {"Menu", std::string(pick("menu", "menu", "menü"))}};
        }
        out.push_back(std::move(bar));
    } else {
        out.push_back({std::string(pick("R  respawn      G  go somewhere else      Esc  menu", "R  réapparaître      G  aller ailleurs      Échap  menu",
                                        "R  yeniden başla      G  başka yere git      Esc  menü")),
                       18, palette::bright});
    }
    return out;
}

namespace {

// Keeps a span [x0, x0 + w) within [lo, hi] where it can, else starts it at lo.
float fit_left(float x0, float w, float lo, float hi) { return std::max(lo, std::min(x0, hi - w)); }

// The widest the lesson panel's text runs (points).
constexpr float lesson_measure = 460;

// The lesson panel or the lesson's result (shown with or without the HUD).
void lesson_area(AppState& s, float anchor_x, float room, ScreenBox* box) {
    if (!s.lesson_run) return;
    const lessons::LessonDef& d = lessons::lesson(s.lesson_run->lesson);
    const std::string pupil = s.scores.current.empty() ? std::string(pick("Guest", "Invité", "Misafir")) : s.scores.current;
    const std::string header = fmt::format("{} {} · {} · {}", pick("LESSON", "LEÇON", "DERS"), s.lesson_run->lesson + 1, d.title.get(), pupil);
    const float pt = points();
    const Frame lesson_frame{{10, 12, 15, 215}, 12, 8, 1, {18, 18, 18, 18}};
    panel::set_drawn_sink(&s.screens.drawn);
    if (s.lesson_run->result) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        if (begin_area_at("##lesson_result", ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f - 40 * pt),
                          ImVec2(0.5f, 0.5f), lesson_frame, box, true)) {
            ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
            lesson_result(s, header, *s.lesson_run->result);
            ImGui::PopFont();
        }
        end_area();
    } else {
        // As wide as its text needs, up to the room beside the flight panel and a reading
        // measure (about 65 letters at 13 points): a long step takes two lines, not the screen.
        const float width = std::min(std::max(room, 160 * pt), (lesson_measure + 2 * lesson_frame.margin) * pt);
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width, FLT_MAX));
        if (begin_area_at("##lesson_panel", ImVec2(anchor_x, ImGui::GetMainViewport()->WorkPos.y + 14 * pt), ImVec2(1, 0), lesson_frame, box)) {
            ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
            lessons::panel(header, *s.lesson_run, d.steps, width - 2 * lesson_frame.margin * pt);
            slow_time_note(s);
            ImGui::PopFont();
        }
        end_area();
    }
    panel::set_drawn_sink(nullptr);
}

// The Map button, which opens the minimap (shown in its place while the minimap is closed).
void map_menu_button(AppState& s, ScreenBox* box) {
    if (begin_area("##map_button", 0.0f, 1.0f, 14, -s.minimap.info_box_height / points(), no_frame, box, true)) {
        ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
        menu::FontSize fs(13);
        std::string_view label = pick("Map", "Carte", "Harita");
        if (ImGui::Button(fmt::format("{}##map_button", label).c_str())) s.minimap.shown = true;
        menu::note_item("map button");
        s.screens.drawn.emplace_back(label);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s`)", std::string(pick("Show the minimap (", "Afficher la mini-carte (", "Mini haritayı göster (")).c_str());
        ImGui::PopFont();
    }
    end_area();
}

}  // namespace

void flight_screen(AppState& s, const FlightScreenArgs& f) {
    if (!s.flight.aircraft) return;
    ScreenState& sc = s.screens;
    sc.last_layout = sc.layout;
    sc.layout = {};
    FlightLayout& now = sc.layout;
    const FlightLayout& last = sc.last_layout;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float pt = points();
    const float W = vp->WorkSize.x, H = vp->WorkSize.y, X = vp->WorkPos.x, Y = vp->WorkPos.y;

    // Paused: the dimmed screen and the pause window, nothing else.
    if (s.pause_menu_open) {
        if (sc.pause_page < 8) sc.pause_page = 8;
        pause_screen(s, f);
        return;
    }
    // While the start card covers the screen (not yet fading) the boxes under it wait.
    const bool covered = s.loading && !s.loading->finished;
    const bool hud = s.hud && !covered;

    // The flight panel at the top right, and beside it the lesson panel and the warnings.
    if (s.flight_panel_open) {
        flight_panel(s, f, H - 110 * pt);  // notes its box in the layout
    }
    // The weather window stands at the right top, beside the flight panel while that is open;
    // where it stood in the last frame the lesson panel, the warnings, the notices, the guidance
    // and the radio instruments keep clear of it, until the pilot drags it elsewhere.
    const ScreenBox& weather = last.weather;
    const bool weather_right = s.weather.window_open && !sc.weather_window_moved && weather.shown;
    float right_anchor = X + W - (s.flight_panel_open ? 436 : 14) * pt;
    if (weather_right) right_anchor = std::min(right_anchor, weather.x0 - 8 * pt);
    const float status_right = last.status.shown ? last.status.x1 : X + 14 * pt;
    if (!covered) lesson_area(s, right_anchor, right_anchor - status_right - 16 * pt, &now.lesson);
    // A lesson's start asked from the Lessons page or the lesson's result, over both; gone with
    // the page or the result that asked it.
    const bool result_shown = !covered && s.lesson_run && s.lesson_run->result;
    if (!result_shown && !(s.flight_panel_open && sc.panel_page == 1)) sc.lesson_to_confirm.reset();
    panel::set_drawn_sink(&sc.drawn);
    lesson_start_question(s);
    panel::set_drawn_sink(nullptr);

    if (hud) {
        // The info box first: the status box keeps above it and above the Map button, or the
        // minimap's smallest height, under it.
        lines_area(s, "##info", 0.0f, 1.0f, 14, -14, hud_frame, info_lines(s, f), &now.info);
        s.minimap.info_box_height = Y + H - now.info.y0 + 8 * pt;
        const ImGuiStyle& style = ImGui::GetStyle();
        const float button = std::max(ImGui::GetFontSize() * 13 / 16 + 2 * style.FramePadding.y, style.WindowMinSize.y);
        const float below = s.minimap.shown ? 8 + 60 + 8 : 8 * pt + button;
        const float status_room = now.info.y0 - 8 * pt - below - (Y + 14 * pt);
        lines_area(s, "##status", 0.0f, 0.0f, 14, 14, hud_frame, fitted_lines(hud_status_lines(s, f), hud_frame, status_room), &now.status);
        s.minimap.status_box_bottom = now.status.y1 - Y;

        // The flight display in the middle of the bottom edge, moved right of the info box and
        // made smaller where the screen is too narrow for both and the credit line.
        // Right of it the credit line needs some room, and the flight panel keeps its own.
        const float left = now.info.x1 + 8 * pt;
        float right = X + W - 8 * pt - 200 * pt;
        if (now.panel.shown) right = std::min(right, now.panel.x0 - 8 * pt);
        if (weather_right && weather.y1 > Y + H - 14 * pt - 200 * pt) right = std::min(right, weather.x0 - 8 * pt);
        float scale = 1, half = 205 * pt;
        float cx = std::max(X + W * 0.5f, left + half);
        if (cx + half > right) {
            scale = std::clamp((right - left) / (410 * pt), 0.45f, 1.0f);
            half = 205 * pt * scale;
            cx = left + half;
        }
        // A screen too small for all three keeps the display on it, over the info box.
        cx = std::min(cx, X + W - 8 * pt - half);
        now.pfd_scale = scale;
        // Its size given, not measured from the last frame: a new scale would otherwise place it
        // by the old height for a frame, below the screen's edge when it grows.
        ImGui::SetNextWindowSize(ImVec2(410 * pt * scale, 200 * pt * scale));
        if (begin_area_at("##pfd", ImVec2(cx, Y + H - 14 * pt), ImVec2(0.5f, 1.0f), no_frame, &now.pfd)) primary_flight_display(s, f, scale);
        end_area();

        // The approach guidance at the top, in the span the corner boxes leave.
        if (!f.guidance.empty()) {
            float right_edge = X + W - 14 * pt;
            for (const ScreenBox* b : {static_cast<const ScreenBox*>(&now.panel), static_cast<const ScreenBox*>(&now.lesson), &last.warnings})
                if (b->shown) right_edge = std::min(right_edge, b->x0);
            if (weather_right) right_edge = std::min(right_edge, weather.x0);
            const float w = last.guidance.shown ? last.guidance.width() : 300 * pt;
            const float lo = now.status.x1 + 8 * pt, hi = right_edge - 8 * pt;
            const float x0 = fit_left(X + (W - w) * 0.5f, w, lo, hi);
            lines_area_at(s, "##guidance", ImVec2(x0, Y + 14 * pt), ImVec2(0, 0), hud_frame, guidance_lines(f.guidance), &now.guidance);
        }
    }

    // The radio-navigation instruments at the bottom right, above the credit line; over the
    // flight display while the flight panel takes the right side.
    if (hud && s.nav_display_on && (s.radios.nav1 || s.radios.adf)) {
        const float credit = last.attribution.shown ? last.attribution.height() : 40 * pt;
        const float nav_height = last.nav.shown ? last.nav.height() : 120 * pt;
        const bool under_weather = weather_right && weather.y1 > Y + H - credit - 13 * pt - nav_height;
        const bool over_display = (now.panel.shown || under_weather) && now.pfd.shown;
        const ImVec2 at = over_display ? ImVec2((now.pfd.x0 + now.pfd.x1) * 0.5f, now.pfd.y0 - 8 * pt)
                                       : ImVec2(X + W - 14 * pt, Y + H - credit - 13 * pt);
        if (begin_area_at("##nav_instruments", at, over_display ? ImVec2(0.5f, 1.0f) : ImVec2(1.0f, 1.0f), hud_frame, &now.nav)) {
            panel::set_drawn_sink(&sc.drawn);
            nav_instruments_paint(nav_indications(s));
            panel::set_drawn_sink(nullptr);
        }
        end_area();
    }
    if (hud) {
        paint_traffic_labels(s);
        paint_target_marker(s);
        if (f.approach && !s.flight.aircraft->on_ground) paint_approach_gates(s, *f.approach);
    }

    // The credit line: with the HUD, or while the photorealistic tiles show.
    const bool photo_drawn = s.world && s.world->photoreal && s.world->photoreal->drawn_count > 0;
    if ((hud || photo_drawn) && !covered) {
        const float from = now.pfd.shown ? now.pfd.x1 + 8 * pt : X + 10 * pt;
        const float beside = X + W - 10 * pt - from;
        // Where the room beside the display would stack the line into a tall column over the
        // screen's corner (a small window), it stands above the display instead, as wide as the
        // room right of the boxes at the left.
        const float lines = menu::text_width(attribution_line(s), 10) / std::max(beside - 8 * pt, 1.0f);
        if (now.pfd.shown && lines > 4) {
            const float minimap = s.minimap.shown ? X + (14 + s.minimap.width + 8) * pt : X;
            const float left = std::max(now.info.shown ? now.info.x1 + 8 * pt : X + 10 * pt, minimap);
            now.attribution = map_attribution(s, X + W - 10 * pt - left, now.pfd.y0 - 4 * pt);
        } else {
            now.attribution = map_attribution(s, beside);
        }
    }

    // Warnings and damage at the top right, under the lesson panel.
    std::vector<ScreenLine> warnings = !s.crashed && hud ? flight_warnings(s, f) : std::vector<ScreenLine>{};
    std::vector<ScreenLine> damage = damage_lines(s);
    if (hud && (!warnings.empty() || !damage.empty())) {
        warnings.insert(warnings.end(), damage.begin(), damage.end());
        const float top = now.lesson.shown && !s.lesson_run->result ? now.lesson.y1 + 8 * pt : Y + 14 * pt;
        lines_area_at(s, "##warnings", ImVec2(right_anchor, top), ImVec2(1, 0), hud_frame, warnings, &now.warnings);
    }

    // Notices under the guidance, between the corner boxes.
    if ((!sc.flash_notices.empty() || !sc.alerts.empty()) && !s.crashed) {
        float lo = X + 14 * pt, hi = X + W - 14 * pt;
        if (now.status.shown) lo = now.status.x1 + 8 * pt;
        if (now.panel.shown) hi = std::min(hi, now.panel.x0 - 8 * pt);
        if (weather_right) hi = std::min(hi, weather.x0 - 8 * pt);
        float top = std::max(Y + 70 * pt, now.guidance.shown ? now.guidance.y1 + 8 * pt : 0.0f);
        // The lesson panel and the warnings hang from the top: where they leave too little room
        // beside them for a notice's words, the notices go under them.
        float beside = hi, under = top;
        for (const ScreenBox* b : {&now.lesson, &now.warnings})
            if (b->shown && !(s.lesson_run && s.lesson_run->result && b == &now.lesson)) {
                beside = std::min(beside, b->x0 - 8 * pt);
                under = std::max(under, b->y1 + 8 * pt);
            }
        if (beside - lo >= 240 * pt) hi = beside;
        else top = under;
        notice_lines(s, lo, hi, top, &now.notices);
    }

    // The wreck and crash prompts, over the flight display.
    float prompt_bottom = now.pfd.shown ? now.pfd.y0 - 8 * pt : Y + H - 70 * pt;
    if (now.nav.shown && now.nav.y1 <= prompt_bottom + 8 * pt && now.nav.x1 > now.pfd.x0 && now.nav.x0 < now.pfd.x1)
        prompt_bottom = now.nav.y0 - 8 * pt;
    const ImVec2 prompt_at(now.pfd.shown ? (now.pfd.x0 + now.pfd.x1) * 0.5f : X + W * 0.5f, prompt_bottom);
    if (s.crashed) {
        sc.wreck_still_time = 0;
        sc.wreck_clock = s.real_clock;
        if (s.real_clock - sc.crash_time > 3.5) lines_area_at(s, "##crash", prompt_at, ImVec2(0.5f, 1.0f), hud_frame, prompt_lines(false, s.pad_drives_ui), &now.prompt);
    } else if (wreck_prompt_due(s)) {
        lines_area_at(s, "wreck", prompt_at, ImVec2(0.5f, 1.0f), hud_frame, prompt_lines(true, s.pad_drives_ui), &now.prompt);
    }

    // The minimap below the status box, or the button that opens it.
    if (hud && !s.keys_help_open && !s.goto_input_open) {
        if (s.minimap.shown) minimap_frame(s);
        else map_menu_button(s, &now.map_button);
    }
    if (s.keys_help_open) keys_help(s);
    weather_window(s, f.latitude * rad_to_deg, f.longitude * rad_to_deg, now.panel.shown ? now.panel.x0 - 8 * pt : X + W - 14 * pt,
                   Y + 14 * pt, &now.weather);
    if (s.goto_input_open) goto_window(s);
}

void run_flight_screen(AppState& s) {
    ScreenState& sc = s.screens;
    sc.drawn.clear();
    std::erase_if(sc.flash_notices, [&](const FlashNotice& n) { return s.real_clock - n.posted > 4.0; });
    std::erase_if(sc.alerts, [&](const FlashNotice& n) { return s.real_clock - n.posted > alert_seconds; });
    if (!s.flying || !s.flight.aircraft || ImGui::GetCurrentContext() == nullptr) return;
    flight_screen(s, flight_screen_args(s));
}

void post_notices(AppState& s, std::vector<std::string>& messages) {
    for (std::string& m : messages) s.screens.flash_notices.push_back({std::move(m), s.real_clock});
    messages.clear();
}

void log_drawn_texts(AppState& s) {
    ScreenState& sc = s.screens;
    if (sc.drawn == sc.last_logged) return;
    auto logger = log::get("verozeraz::screen");
    if (!logger->should_log(spdlog::level::debug)) return;
    sc.last_logged = sc.drawn;
    logger->debug("drawn: {}", fmt::join(sc.drawn, " | "));
}

}  // namespace vz::main
