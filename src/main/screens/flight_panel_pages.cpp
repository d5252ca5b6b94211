// The flight panel's pages other than Flight, Lessons and Scores: places to go to, the radios,
// the autopilot, the flight plan and the weather.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "core/lang.h"
#include "core/utf8.h"
#include "gui/gui.h"
#include "i18n.h"
#include "main/app.h"
#include "main/frame/autopilot_command.h"
#include "main/screens/flight_panel.h"
#include "main/screens/flight_panel_ui.h"
#include "main/screens/menu.h"
#include "main/screens/pause_screen.h"
#include "main/screens/plan_rows.h"
#include "main/frame/radios.h"
#include "main/screens/route_line.h"
#include "main/screens/screens.h"
#include "menu/widgets.h"
#include "panel/autopilot_controls.h"
#include "panel/ui.h"
#include "route.h"

namespace vz::main {

namespace {

constexpr double rad_to_deg = 57.29577951308232;

std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < n; ++count) i += utf8::decode(text, i).len;
    return std::string(text.substr(0, i));
}

void post(AppState& s, ScreenChoice c) { s.screens.choice = std::to_underlying(c); }

// The aircraft's latitude and longitude in degrees.
std::pair<double, double> aircraft_lat_lon(const AppState& s) {
    const plane::V3& p = s.flight.aircraft->position;
    double r = plane::length(p);
    double lat = std::asin(std::clamp(r > 0 ? p.z / r : 0.0, -1.0, 1.0)) * rad_to_deg;
    return {lat, std::atan2(p.y, p.x) * rad_to_deg};
}

bool same_station(const nav::Navaid& a, const nav::Navaid& b) {
    return a.kind == b.kind && a.ident == b.ident && a.freq_khz == b.freq_khz && a.lat == b.lat && a.lon == b.lon;
}

}  // namespace

namespace panel_ui {

void heading(std::string_view text) {
    panel::space(4);
    panel::text(text, 11.5f, amber_u32);
}

bool button(std::string_view label, std::string_view name) {
    menu::FontSize fs(13);
    std::string id = fmt::format("{}##{}", label, name);
    bool clicked = ImGui::Button(id.c_str());
    menu::note_item(name);
    panel::note_drawn(label);
    return clicked;
}

}  // namespace panel_ui

// --- Go to ---

const std::array<WorldAirport, 21> world_airports{{
    {"LTBF", "Karvelin"}, {"LTFD", "Edremit Koca Seyit"}, {"LTFM", "Istanbul"}, {"LTAC", "Ankara Esenboğa"},
    {"LTBJ", "İzmir Adnan Menderes"}, {"KSFO", "San Francisco"}, {"KJFK", "New York JFK"}, {"KLAX", "Los Angeles"},
    {"EGLL", "London Heathrow"}, {"LFPG", "Paris CDG"}, {"LSZH", "Zürich"}, {"OMDB", "Dubai"}, {"VHHH", "Hong Kong"},
    {"RJTT", "Tokyo Haneda"}, {"YSSY", "Sydney"}, {"NZQN", "Queenstown"}, {"TNCM", "St Maarten"}, {"LXGB", "Gibraltar"},
    {"LFLJ", "Courchevel"}, {"KHAF", "Half Moon Bay"}, {"KOSH", "Oshkosh"},
}};

const std::array<FlyToPlace, 15> fly_to_places{{
    {"Orbelik, Karvelin", 39.6453, 27.8833}, {"Kuşcenneti (Lake Manyas)", 40.185, 27.965},
    {"Mount Ida (Kaz Dağları)", 39.7, 26.85}, {"Ayvalık", 39.3185, 26.6936}, {"Dardanelles", 40.145, 26.4},
    {"Golden Gate", 37.8085, -122.465}, {"Manhattan", 40.758, -73.9855}, {"Yosemite Valley", 37.734, -119.6},
    {"Matterhorn", 45.995, 7.7}, {"Paris", 48.8584, 2.2945}, {"Rio de Janeiro", -22.9519, -43.2105},
    {"Hong Kong", 22.293, 114.1694}, {"Sydney Harbour", -33.8523, 151.2108}, {"Dubai", 25.1972, 55.2744},
    {"Black Forest", 48.05, 8.15},
}};

std::vector<std::pair<std::uint32_t, double>> nearest_airfields(double lat, double lon) {
    const airports::AirportDb& db = airports::db();
    std::vector<std::pair<std::uint32_t, double>> out;
    for (auto [index, distance] : airports::within_radius(db, lat, lon, 120000)) {
        const airports::Airport& a = db.airports[index];
        bool paved = std::any_of(a.runways.begin(), a.runways.end(), [](const airports::Runway& r) { return r.paved; });
        if (!paved && a.size == airports::AirportSize::Small) continue;
        out.emplace_back(index, distance);
        if (out.size() == 6) break;
    }
    return out;
}

void goto_page(AppState& s) {
    const bool pad = s.pad_drives_ui;
    if (panel_ui::button(pad ? menu::tr("Respawn here") : menu::tr("Respawn here  R"), "respawn here")) post(s, ScreenChoice::RespawnInAir);
    ImGui::SameLine();
    if (panel_ui::button(pad ? menu::tr("Search a place…") : menu::tr("Search a place…  G"), "search a place")) post(s, ScreenChoice::SearchPlace);
    panel::space(4);
    auto [lat, lon] = aircraft_lat_lon(s);
    const airports::AirportDb& db = airports::db();
    panel_ui::heading(menu::tr("NEAREST AIRPORTS"));
    auto fields = nearest_airfields(lat, lon);
    if (fields.empty()) panel::text(menu::tr("No airfield within 120 km."), 12.5f, panel_ui::grey_u32);
    const plane::V3& p = s.flight.aircraft->position;
    plane::V3 up, east, north;
    plane::local_axes(p, up, east, north);
    for (auto [index, distance] : fields) {
        const airports::Airport& a = db.airports[index];
        V3 e = geo::ecef(a.lat * geo::deg, a.lon * geo::deg, 0);
        plane::V3 d = plane::V3{e.x, e.y, e.z} - p;
        double bearing = std::fmod(std::atan2(plane::dot(d, east), plane::dot(d, north)) * rad_to_deg, 360.0);
        if (bearing < 0) bearing += 360;
        ImGui::PushID(static_cast<int>(index));
        panel::text(a.ident, 13, panel_ui::near_white_u32, true);
        ImGui::SameLine();
        panel::text(fmt::format("{:.0f} km {:03.0f}°", distance / 1000, bearing), 12, panel_ui::grey_u32);
        ImGui::SameLine();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, ImGui::GetStyle().ItemSpacing.y));
        if (panel_ui::button(menu::tr("approach"), fmt::format("approach {}", a.ident))) {
            s.screens.choice_airport = index, s.screens.choice_approach = true;
            post(s, ScreenChoice::GoToAirport);
        }
        ImGui::SameLine();
        if (panel_ui::button(menu::tr("runway"), fmt::format("runway {}", a.ident))) {
            s.screens.choice_airport = index, s.screens.choice_approach = false;
            post(s, ScreenChoice::GoToAirport);
        }
        ImGui::PopStyleVar();
        float longest = 0;
        for (const airports::Runway& r : a.runways) longest = std::max(longest, r.length_m);
        panel::text(panel_ui::format("{} · {:.0f} m runway", first_chars(a.name, 38), longest), 11.5f, panel_ui::grey_u32);
        ImGui::PopID();
    }
    panel::space(8);
    panel_ui::heading(menu::tr("AIRPORTS AROUND THE WORLD"));
    panel::wrapped_text(pad ? menu::tr("Lines up on the runway (\"approach\" above for a final approach).")
                            : menu::tr("Click to line up on the runway; shift-click for a final approach."),
                        11.5f, panel_ui::grey_u32);
    {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
        menu::WrapRow row(4);
        for (const WorldAirport& w : world_airports) {
            auto index = airports::find_by_code(db, w.code);
            if (!index) continue;
            row.next(menu::text_width(w.code, 12) + 2 * ImGui::GetStyle().FramePadding.x);
            menu::FontSize fs(12);
            if (ImGui::Button(w.code)) {
                s.screens.choice_airport = *index, s.screens.choice_approach = ImGui::GetIO().KeyShift;
                post(s, ScreenChoice::GoToAirport);
            }
            menu::note_item(fmt::format("world {}", w.code));
            panel::note_drawn(w.code);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(menu::tr(w.name)).c_str());
        }
        ImGui::PopStyleVar();
    }
    panel::space(8);
    panel_ui::heading(menu::tr("FLY TO"));
    {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
        menu::WrapRow row(4);
        for (const FlyToPlace& f : fly_to_places) {
            std::string_view name = menu::tr(f.name);
            row.next(menu::text_width(name, 12) + 2 * ImGui::GetStyle().FramePadding.x);
            menu::FontSize fs(12);
            if (ImGui::Button(fmt::format("{}##fly_to", name).c_str())) {
                s.screens.choice_place = FoundPlace{f.lat, f.lon, f.name};
                post(s, ScreenChoice::FlyToPlace);
            }
            menu::note_item(fmt::format("fly to {}", f.name));
            panel::note_drawn(name);
        }
        ImGui::PopStyleVar();
    }
}

// --- Radio ---

std::string frequency_text(const nav::Navaid& n) {
    switch (n.kind) {
        case nav::NavKind::Ils: return "ILS";
        case nav::NavKind::Vor: return fmt::format("{:.2f}", n.freq_khz / 1000.0);
        default: return fmt::format("{}", n.freq_khz);
    }
}

std::string identity_text(const nav::Navaid& n) {
    return n.kind == nav::NavKind::Ils ? fmt::format("{} {}", n.name, n.ident) : fmt::format("{} {}", n.ident, n.name);
}

std::vector<nav::NavaidHit> nav1_stations(double lat, double lon) {
    auto vors = nav::nearest(lat, lon, 200000, nav::NavKind::Vor);
    auto ils = nav::nearest(lat, lon, 40000, nav::NavKind::Ils);
    if (vors.size() > 8) vors.resize(8);
    if (ils.size() > 8) ils.resize(8);
    vors.insert(vors.end(), ils.begin(), ils.end());
    std::stable_sort(vors.begin(), vors.end(), [](const nav::NavaidHit& a, const nav::NavaidHit& b) { return a.distance_m < b.distance_m; });
    return vors;
}

double step_course(double course, double step) {
    double c = std::fmod(std::round(course) + step, 360.0);
    return c < 0 ? c + 360 : c;
}

std::pair<double, double> altimeter_with_setting(const AppState& s) {
    double truth = (plane::length(s.flight.aircraft->position) - geo::earth_radius) * 3.28084;
    double setting = s.radios.altimeter_setting.value_or(s.weather.qnh);
    return {truth + (setting - s.weather.qnh) * 27.3, truth};
}

namespace {

// Rows of a station grid; a click gives the station.
std::optional<nav::Navaid> station_rows(const char* id, const std::vector<nav::NavaidHit>& stations, const std::optional<nav::Navaid>& slot) {
    std::optional<nav::Navaid> picked;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 1));
    if (ImGui::BeginTable(id, 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const nav::Navaid& n = stations[i].navaid;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            std::string freq = frequency_text(n);
            ImGui::PushFont(gui::mono_font());
            bool selected = slot && same_station(*slot, n);
            {
                menu::FontSize fs(12);
                if (ImGui::Selectable(fmt::format("{}##{}{}", freq, id, i).c_str(), selected, 0, ImVec2(0, 0))) picked = n;
            }
            ImGui::PopFont();
            menu::note_item(fmt::format("station {}", n.ident));
            panel::note_drawn(freq);
            ImGui::TableNextColumn();
            panel::text(first_chars(identity_text(n), 30), 12, panel_ui::near_white_u32);
            ImGui::TableNextColumn();
            panel::text(fmt::format("{:.0f} km", stations[i].distance_m / 1000), 12, panel_ui::grey_u32);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    return picked;
}

// Keeps the next button on this row while it fits the panel, else starts the next row; `size`
// is the font size the button is drawn at (0: the present one).
void beside(std::string_view label, float size = 0) {
    const std::size_t hidden = label.find("##");
    if (hidden != std::string_view::npos) label = label.substr(0, hidden);
    float w = 0;
    if (size > 0) {
        menu::FontSize fs(size);
        w = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
    } else {
        w = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
    }
    w += ImGui::GetStyle().FramePadding.x * 2;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + w <= right) ImGui::SameLine();
}

bool small_button(const char* label, const char* id) {
    bool clicked = ImGui::Button(fmt::format("{}##{}", label, id).c_str());
    menu::note_item(id);
    panel::note_drawn(label);
    return clicked;
}

void nav_course_row(AppState& s, const nav::Navaid& station) {
    if (station.kind != nav::NavKind::Ils) {
        panel::text(fmt::format("OBS {:03.0f}°", s.radios.obs), 13, panel_ui::near_white_u32, true);
        for (double step : {-10.0, -1.0, 1.0, 10.0}) {
            std::string label = step < 0 ? fmt::format("\u2212{:.0f}##obs", -step) : fmt::format("+{:.0f}##obs", step);
            beside(label);
            if (panel::repeat_button(label.c_str())) s.radios.obs = step_course(s.radios.obs, step);
            menu::note_item(fmt::format("obs {:+.0f}", step));
        }
        beside(menu::tr("Direct to"), 13);
        if (panel_ui::button(menu::tr("Direct to"), "obs direct")) {
            double b = bearing_to(s.flight.aircraft->position, station_position(station));
            s.radios.obs = step_course(b, 0);
        }
    } else {
        panel::text(panel_ui::format("Course {:03.0f}°", station.course_deg), 13, panel_ui::near_white_u32, true);
    }
    beside(i18n::tr_keyed("radio button|Off", "Off"), 13);
    if (panel_ui::button(i18n::tr_keyed("radio button|Off", "Off"), "nav1 off")) s.radios.nav1.reset();
}

void altimeter_row(AppState& s) {
    double shown = s.radios.altimeter_setting.value_or(s.weather.qnh);
    panel::text(panel_ui::format("Setting {:.0f} hPa{}", shown, s.radios.altimeter_setting ? "" : menu::tr(" (on the QNH)")), 12.5f,
                panel_ui::near_white_u32);
    beside("\u22121");
    if (panel::repeat_button("\u22121##altimeter")) s.radios.altimeter_setting = std::round(shown) - 1;
    menu::note_item("altimeter -1");
    beside("+1");
    if (panel::repeat_button("+1##altimeter")) s.radios.altimeter_setting = std::round(shown) + 1;
    menu::note_item("altimeter +1");
    beside("QNH (X)");
    if (small_button("QNH (X)", "altimeter qnh")) s.radios.altimeter_setting.reset();
    beside("STD 1013");
    if (small_button("STD 1013", "altimeter std")) s.radios.altimeter_setting = 1013.25;
}

}  // namespace

void radio_page(AppState& s, const FlightScreenArgs&) {
    auto [lat, lon] = aircraft_lat_lon(s);
    const plane::V3& p = s.flight.aircraft->position;
    {
        menu::FontSize fs(12.5f);
        std::string_view show = menu::tr("Show the navigation instruments (J)");
        ImGui::Checkbox(fmt::format("{}##nav_display", show).c_str(), &s.nav_display_on);
        menu::note_item("nav display");
        panel::note_drawn(show);
    }
    panel_ui::heading("NAV 1  (VOR / ILS)");
    if (!s.radios.nav1) {
        panel::text(menu::tr("Not tuned: pick a station below."), 12, panel_ui::grey_u32);
    } else {
        const nav::Navaid station = *s.radios.nav1;
        nav::NavReading r = nav::receive(station, s.radios.obs, {p.x, p.y, p.z});
        panel::text(fmt::format("{}  {}", frequency_text(station), identity_text(station)), 13, panel_ui::amber_u32, true);
        std::string reception;
        if (!r.valid) {
            reception = menu::tr("no signal");
        } else {
            reception = station.kind == nav::NavKind::Ils ? "LOC" : r.to_from.value_or(false) ? "TO" : "FROM";
            if (r.gs_deviation) reception += " · G/S";
            if (r.dme_nm) reception += fmt::format(" · DME {:.1f} NM", *r.dme_nm);
        }
        panel::text(reception, 12, panel_ui::grey_u32);
        nav_course_row(s, station);
    }
    if (auto picked = station_rows("##nav_stations", nav1_stations(lat, lon), s.radios.nav1)) tune_nav1(s, *picked, p);

    panel_ui::heading("ADF  (NDB)");
    if (!s.radios.adf) {
        panel::text(menu::tr("Not tuned."), 12, panel_ui::grey_u32);
    } else {
        panel::text(fmt::format("{}  {}", frequency_text(*s.radios.adf), identity_text(*s.radios.adf)), 13, panel_ui::amber_u32, true);
        beside(i18n::tr_keyed("radio button|Off", "Off"), 13);
        if (panel_ui::button(i18n::tr_keyed("radio button|Off", "Off"), "adf off")) s.radios.adf.reset();
    }
    auto ndbs = nav::nearest(lat, lon, 150000, nav::NavKind::Ndb);
    if (ndbs.size() > 6) ndbs.resize(6);
    if (auto picked = station_rows("##adf_stations", ndbs, s.radios.adf)) {
        s.radios.adf = *picked;
        s.nav_display_on = true;
    }

    panel_ui::heading(menu::tr("ALTIMETER"));
    std::string_view source = s.weather.live_weather && !s.weather.live_source.empty() ? std::string_view(s.weather.live_source)
                                                                                        : menu::tr("standard");
    panel::text(fmt::format("QNH {:.0f} hPa ({})", s.weather.qnh, source), 12, panel_ui::grey_u32);
    altimeter_row(s);
    auto [reading, truth] = altimeter_with_setting(s);
    panel::wrapped_text(panel_ui::format("The altimeter reads {:.0f} ft (true altitude {:.0f} ft).", reading, truth), 12, panel_ui::grey_u32);
}

// --- Autopilot ---

void autopilot_page(AppState& s) {
    panel_ui::heading(menu::tr("AUTOPILOT"));
    const panel::PanelSnapshot snap = panel_snapshot(s);
    panel::Commands commands;
    panel::ap_annunciator(snap.autopilot, std::min(ImGui::GetContentRegionAvail().x, 360.0f));
    if (snap.autopilot.has_autopilot) {
        panel::space(4);
        panel::autopilot_strip(snap.autopilot, commands);
        panel::space(4);
        panel::autopilot_selectors(snap, commands);
    }
    for (const panel::AutopilotCommand& c : commands) autopilot_command(s, c.code, c.value);
    panel::space(8);
    panel::wrapped_text(menu::tr("AP alone levels the wings and holds the vertical speed. HDG flies the heading bug; NAV follows the VOR "
                                 "radial set on the OBS (or a localizer); APR flies an ILS down to 200 ft, where you land by hand. ALT "
                                 "holds the altitude; VS climbs or descends, and stops at the selected altitude. A firm push on the "
                                 "controls takes over."),
                        11.5f, panel_ui::grey_u32);
    panel::space(6);
    autopilot_keys_grid();
}

// --- Plan ---

void plan_direct_route(AppState& s, std::uint32_t airport) {
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& spec = *a.spec;
    auto [lat, lon] = aircraft_lat_lon(s);
    const double h = plane::length(a.position) - geo::earth_radius;
    const airports::AirportDb& db = airports::db();
    std::optional<std::uint32_t> departure;
    for (auto [index, distance] : airports::within_radius(db, lat, lon, 6000))
        if (index != airport) {
            departure = index;
            break;
        }
    route::Route r;
    if (departure && (a.on_ground || h - db.airports[*departure].elevation_m < 900)) {
        r = route::direct(*departure, airport, spec);
    } else {
        route::RouteWaypoint here;
        here.ident = std::string(menu::tr("HERE"));
        here.kind = 0;
        here.lat = lat, here.lon = lon, here.elevation = h;
        r = route::to_airport(here, airport, spec);
    }
    if (!a.on_ground) r.cruise_altitude = std::max(r.cruise_altitude, std::round(h * 3.28084 / 500) * 500);
    if (!(s.autopilot.engaged && s.autopilot.vertical_mode == 1)) s.autopilot.selected_altitude = r.cruise_altitude;
    s.message.set(panel_ui::format("Flight plan to {}: {:.0f} NM, course {:03.0f}°", r.waypoints.back().ident, route::length_nm(r.waypoints),
                                   route::leg_bearing(r.waypoints)),
                  s.real_clock, 5);
    s.route = std::move(r);
    s.autopilot.nav_source_gps = true;
}

void plan_page(AppState& s, const FlightScreenArgs&) {
    panel_ui::heading(menu::tr("FLIGHT PLAN · GPS"));
    const aircraft::Spec& spec = *s.flight.spec;
    if (s.route && !s.route->waypoints.empty()) {
        route::Route& r = *s.route;
        const route::RouteWaypoint& last = r.waypoints.back();
        {
            ImGui::PushFont(gui::mono_font());
            panel::text(fmt::format("{} → {}", r.waypoints.front().ident, last.ident), 15, panel_ui::near_white_u32);
            ImGui::PopFont();
        }
        panel::text(last.name, 12, panel_ui::grey_u32);
        double fuel = route::fuel_needed(r, spec);
        panel::wrapped_text(route_leg_line(r, spec), 12, panel_ui::near_white_u32);
        if (auto space_at = last.ident.find(' '); space_at != std::string::npos)
            panel::wrapped_text(panel_ui::format("Landing on runway {}: the line ends on its final approach, 10 NM out. Tune its ILS (Radio).",
                                                 last.ident.substr(space_at + 1)),
                                11.5f, panel_ui::magenta_u32);
        // The route's own controls: the cruise altitude, and clearing the plan.
        route_cruise_row(spec, r, s.autopilot);
        if (panel_ui::button(menu::tr("Cruise at the selected altitude"), "cruise selected"))
            r.cruise_altitude = std::clamp(s.autopilot.engaged && s.autopilot.vertical_mode == 1 ? s.autopilot.held_altitude : s.autopilot.selected_altitude,
                                           lowest_cruise, highest_cruise);
        const double on_board = s.flight.aircraft->fuel;
        panel::text(panel_ui::format("Fuel on board {:.0f} kg, needed {:.0f} kg (with reserve)", on_board, fuel), 11.5f,
                    fuel > on_board ? panel_ui::u32(panel_ui::orange) : panel_ui::grey_u32);
        if (s.route_guidance) {
            const route::RouteGuidance& g = *s.route_guidance;
            panel::space(6);
            std::string suffix = g.timing_valid ? " · " + route::format_time_to_go(g.time_to_go, language()) : "";
            panel::text(fmt::format("GPS {} → {}  {:.1f} NM · {:03.0f}°", g.from_ident, g.to_ident, g.to_next, g.bearing), 13.5f,
                        panel_ui::magenta_u32, true);
            panel::wrapped_text(panel_ui::format("Course {:03.0f}° · {:.2f} NM {} of it · to go {:.0f} NM{}", g.desired_track,
                                                 std::abs(g.cross_track) / 1852, menu::tr(g.cross_track >= 0 ? "right" : "left"), g.to_fly,
                                                 suffix),
                                12, panel_ui::near_white_u32);
            if (g.to_top_of_descent > 0) panel::text(panel_ui::format("Start down in {:.0f} NM", g.to_top_of_descent), 12, panel_ui::grey_u32);
        }
        panel::space(6);
        if (panel_ui::button("AP", "plan ap")) autopilot_command(s, 0, 0);
        ImGui::SameLine();
        if (panel_ui::button("NAV", "plan nav")) autopilot_command(s, 2, 0);
        ImGui::SameLine();
        if (panel_ui::button("ALT", "plan alt")) autopilot_command(s, 4, 0);
        ImGui::SameLine();
        if (panel_ui::button("VS", "plan vs")) autopilot_command(s, 5, 0);
        time_rate_row(s);
        panel::wrapped_text(menu::tr("Faster time (F10): in the cruise, on the autopilot, 3000 ft or more above the ground; back to x1 at the "
                                     "top of descent and 40 NM out."),
                            11.5f, panel_ui::grey_u32);
        panel::wrapped_text(menu::tr("To follow it on the autopilot: AP (F5), source GPS, NAV (F7), ALT or VS. Near the end, tune the "
                                     "runway's ILS (Radio) and press APR (F8)."),
                            11.5f, panel_ui::grey_u32);
        panel::space(6);
        // Last, so that nothing above reads the route it removes.
        route_buttons_row(s);
        panel::space(8);
    }
    panel::text(menu::tr("Fly direct to an airport from here:"), 12.5f, panel_ui::near_white_u32);
    std::optional<std::uint32_t> current;
    if (s.route && !s.route->waypoints.empty() && s.route->waypoints.back().kind == 1) current = s.route->waypoints.back().airport;
    if (auto picked = places_list(s.screens.plan_query, current)) plan_direct_route(s, *picked);
}

// --- Weather ---

void weather_page(AppState& s, const FlightScreenArgs& f) {
    weather_panel(s, f.latitude * rad_to_deg, f.longitude * rad_to_deg, 140);
}

}  // namespace vz::main
