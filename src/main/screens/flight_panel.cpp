// The flight panel window: its tab row, the scroll area with the chosen page, and the Flight
// page with its readout grids.
#include "main/screens/flight_panel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>
#include <imgui.h>

#include "core/lang.h"
#include "core/utf8.h"
#include "gui/gui.h"
#include "damage.h"
#include "i18n.h"
#include "main/app.h"
#include "main/screens/flight_panel_ui.h"
#include "main/screens/lesson_screens.h"
#include "main/screens/pause_screen.h"
#include "main/screens/screens.h"
#include "main/screens/weather_pickers.h"
#include "menu/widgets.h"
#include "net/http.h"
#include "pad.h"
#include "panel/glyphs.h"
#include "panel/ui.h"
#include "weather/visibility.h"

namespace vz::main {

namespace {

// Metres per second to knots, metres to feet, radians to degrees: 10 m/s shows as 19 kt and 100 m
// as 328 ft.
constexpr double to_kt = 1.94384, to_ft = 3.28084, deg_per_rad = 57.29577951308232;
// Indexed by the page byte, not by the place in the tab row: "Plan" is page 6 but stands fourth
// from the left. The English text is also the translation key, so a changed word here needs the
// same change in the translations.
constexpr const char* tab_names[] = {"Flight", "Lessons", "Scores", "Go to", "Radio", "Autopilot", "Plan", "Weather"};

std::string fmt_tr(std::string_view english, auto&&... args) {
    return panel_ui::format(english, std::forward<decltype(args)>(args)...);
}

}  // namespace

// Steps through positions in `panel_tab_order` rather than through page numbers: page 2 with step
// +1 gives page 6, and page 7 with step +1 wraps to page 0. A page that is not in the order counts
// as the first tab.
std::uint8_t next_panel_page(std::uint8_t page, int step) {
    auto it = std::find(panel_tab_order.begin(), panel_tab_order.end(), page);
    std::size_t at = it == panel_tab_order.end() ? 0 : static_cast<std::size_t>(it - panel_tab_order.begin());
    std::size_t n = panel_tab_order.size();
    // The remainder of a negative step is negative, so the tab count is added before the cast to
    // unsigned. From page 0 with step -1: -1 + 8 = 7, (0 + 8 + 7) % 8 = 7, which is page 7.
    return panel_tab_order[(at + n + static_cast<std::size_t>(step % static_cast<int>(n) + static_cast<int>(n))) % n];
}

// A page byte past the table gets the Flight name, matching the fallback to page 0 in
// `flight_panel`.
std::string_view panel_page_name(std::uint8_t page) { return page < 8 ? tab_names[page] : tab_names[0]; }

// Buttons are ignored while the panel is closed or the pause menu lies over it, so one press does
// not act on both.
void flight_panel_pad_button(AppState& s, int control) {
    if (!s.flight_panel_open || s.pause_menu_open) return;
    switch (static_cast<pad::Control>(control)) {
        case pad::Control::RB:
        case pad::Control::LB:
            s.screens.panel_page = next_panel_page(s.screens.panel_page, static_cast<pad::Control>(control) == pad::Control::RB ? 1 : -1);
            // Picked up by `flight_panel_tabs`, which moves the keyboard focus to the newly chosen
            // tab when it next draws it with the gamepad driving the interface.
            s.screens.focus_request = true;
            break;
        case pad::Control::B: s.flight_panel_open = false; break;
        default: break;
    }
}

// --- The Flight page's values and readouts ---

FlightPageValues flight_page_values(const AppState& s) {
    // The aircraft must exist: it is dereferenced here without a check, as in the other readout
    // functions apart from `nearest_tracks`.
    FlightPageValues v;
    const plane::AircraftState& a = *s.flight.aircraft;
    v.wind_kt = s.weather.wind_speed * to_kt;
    // Radians per second to revolutions per minute, by way of 2π: 261.8 rad/s gives 2500 rpm.
    v.rpm = a.engine_speed * 60 / 6.283185307179586;
    // Positions are measured from the globe's centre, so the normalized position is the local
    // vertical, and the velocity's share along it is the climb rate in m/s.
    plane::V3 up = plane::normalize(a.position);
    v.vertical_speed = plane::dot(a.velocity, up);
    // The z axis is the globe's axis, so its cross product with up points east. Over a pole the
    // two are parallel and the product vanishes; the x axis then stands in, because a zero vector
    // has no direction to normalize.
    plane::V3 east = plane::cross(plane::V3{0, 0, 1}, up);
    east = plane::dot(east, east) < 1e-12 ? plane::V3{1, 0, 0} : plane::normalize(east);
    plane::V3 north = plane::cross(up, east);
    // With east as the first argument and north as the second, the angle runs clockwise from north
    // as a compass does. It comes out between -180 and 180, so flight due west gives -90, which
    // the next line turns into 270.
    double track = std::fmod(std::atan2(plane::dot(a.velocity, east), plane::dot(a.velocity, north)) * deg_per_rad, 360.0);
    v.track = track < 0 ? track + 360 : track;
    v.jet = a.spec->is_jet();
    return v;
}

std::vector<Readout> flight_readouts(const AppState& s, const FlightScreenArgs& f, const FlightPageValues& v) {
    const plane::AircraftState& a = *s.flight.aircraft;
    std::vector<Readout> out;
    // Without a setting of its own the altimeter uses the QNH, so the correction below is zero and
    // it shows the same height as the Altitude row.
    const double qnh = s.weather.qnh, setting = s.radios.altimeter_setting.value_or(qnh);
    // True airspeed is the speed relative to the moving air, so both the steady wind and the gust
    // come off the ground velocity before its length is taken.
    const double tas = plane::length(a.velocity - a.wind - a.gust);
    out.push_back({std::string(menu::tr("Airspeed")), fmt_tr("{:.0f} kt IAS  ·  {:.0f} TAS", f.ias * to_kt, tas * to_kt), panel_ui::near_white});
    out.push_back({std::string(menu::tr("Ground speed")), fmt_tr("{:.0f} kt  ·  track {:03.0f}°", plane::length(a.velocity) * to_kt, v.track),
                   panel_ui::near_white});
    out.push_back({std::string(menu::tr("Altitude")), fmt::format("{:.0f} ft", f.altitude * to_ft), panel_ui::near_white});
    // One hPa of setting moves the reading by 27.3 ft. With a QNH of 1013 and a setting of 1023
    // the altimeter reads 273 ft above the altitude.
    out.push_back({std::string(menu::tr("Altimeter")),
                   fmt::format("{:.0f} ft  ·  {:.0f} hPa", f.altitude * to_ft + (setting - qnh) * 27.3, setting), panel_ui::near_white});
    // A height slightly below the terrain shows as 0 ft instead of a negative number.
    out.push_back({std::string(menu::tr("Above ground")), fmt::format("{:.0f} ft", std::max(f.height_agl, 0.0) * to_ft), panel_ui::near_white});
    // 196.85 converts m/s to feet per minute, so 2 m/s reads +394 fpm. Adding 0.0 turns a negative
    // zero into a positive one, which the sign in the format would otherwise show as "-0".
    out.push_back({std::string(menu::tr("Vertical speed")), fmt_tr("{:+.0f} fpm", v.vertical_speed * 196.85 + 0.0), panel_ui::near_white});
    out.push_back({std::string(menu::tr("Heading")), fmt::format("{:03.0f}°", f.heading), panel_ui::near_white});
    // The red colour follows the aircraft model's stall flag, not a limit on the angle shown.
    out.push_back({std::string(menu::tr("Angle of attack")), fmt::format("{:.1f}°", a.alpha * deg_per_rad),
                   a.stalled ? panel_ui::red : panel_ui::near_white});
    // The absolute value makes a strong negative load warn as well: both 4.0 g and -4.0 g are
    // coloured.
    out.push_back({std::string(menu::tr("Load")), fmt::format("{:.1f} g", a.load_factor),
                   std::abs(a.load_factor) > 3.8 ? panel_ui::warning : panel_ui::near_white});
    return out;
}

// Builds the rows from top to bottom. Which rows appear depends on the type: rockets, jets and
// propeller aircraft differ in their power rows, and chute, speedbrake and failures show only
// where they apply.
std::vector<Readout> aircraft_readouts(const AppState& s, const FlightPageValues& v) {
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& spec = *a.spec;
    using namespace panel_ui;
    std::vector<Readout> out;
    auto row = [&](std::string_view label, std::string value, Rgba colour = near_white) {
        out.push_back({std::string(label), std::move(value), colour});
    };
    row(menu::tr("Aircraft"), spec.name);
    // Capacity is taken for the current stage, so the fuel percentage further down refers to that
    // stage's tanks.
    const double capacity = plane::fuel_capacity(spec, a.stage);
    if (const aircraft::RocketData* rk = spec.rocket()) {
        // The index is held to 1 at most, so any later stage number still reads the second entry.
        const aircraft::RocketStage& stage = rk->stages[std::min<std::uint64_t>(a.stage, 1)];
        row(menu::tr("Stage"), stage.name);
        // There may be no engine group; the row then shows an empty name and 0 lit out of the
        // stage's engine count.
        auto group = plane::rocket::engine_group(a);
        row(menu::tr("Engines"), fmt_tr("{}  ·  {} of {} lit", group ? menu::tr(group->name) : "", group ? group->engines : 0, stage.engine_count));
        // The percentage is the lever's position, while the meganewtons come from the actual
        // engine output, so the two can differ while the engines follow the lever.
        row(menu::tr("Thrust"), fmt::format("{:.0f}%  ·  {:.1f} MN", a.throttle_lever * 100, a.engine_output * stage.max_thrust / 1e6));
    } else if (v.jet) {
        row(menu::tr("Thrust"), fmt::format("{:.0f}%  ·  N1 {:.0f}%{}", a.throttle_lever * 100, a.spool * 100, a.reverser > 0 ? "  · REV" : ""));
    } else {
        // The format string is chosen by language while running, so it needs `fmt::runtime` in
        // place of the compile-time check. All variants must take the same two numbers in the same
        // order.
        row(menu::tr("Throttle"), fmt::format(fmt::runtime(pick("{:.0f}%  ·  {:.0f} rpm", "{:.0f}%  ·  {:.0f} tr/min", "{:.0f}%  ·  {:.0f} dev/dk")), a.throttle_lever * 100, v.rpm), v.rpm > 2710 ? warning : near_white);
    }
    // A type that names its flap notches gets its own row label too; the others show the detent's
    // angle under the common label.
    if (spec.flap_names) {
        std::string_view label = pick<std::string_view>((*spec.flap_names)[0], (*spec.flap_names)[1], i18n::tr((*spec.flap_names)[0]));
        row(label, flap_notch_label(spec, a.flap_notch));
    } else {
        // A notch past the end of the detent table reads as 0° and does not index outside it.
        double angle = a.flap_notch < spec.flap_detents.size() ? spec.flap_detents[a.flap_notch] : 0.0;
        row(menu::tr("Flaps"), fmt::format("{:.0f}°", angle));
    }
    // A chute that is out is reported as out even if it is also marked spent; "gone" shows only
    // once the device value is back at zero.
    if (spec.drag_chute)
        row(menu::tr("Drag chute"), std::string(menu::tr(a.drag_device > 0 ? "out" : a.chute_spent ? "gone" : "packed")));
    // The ground spoilers are judged by the actual position, the flight detent by the command. At
    // position 0.5 with the command back at 0 the row already reads "down".
    if (spec.cd_spoiler > 0)
        row(menu::tr("Speedbrake"),
            std::string(menu::tr(a.drag_device > 0.6 ? "ground spoilers" : a.drag_device_cmd > 0 ? "flight detent" : "down")));
    // Only the end positions count as settled, so a gear value of 0.4 reads "moving".
    row(menu::tr("Gear"), std::string(menu::tr(a.gear >= 1 ? "down" : a.gear <= 0 ? "up" : "moving")));
    // With no capacity the fraction is set to 0 to avoid a division by zero, and the row takes the
    // warning colour as for an empty tank.
    double fraction = capacity > 0 ? a.fuel / capacity : 0;
    row(menu::tr("Fuel"), fmt::format("{:.0f} kg  ·  {:.0f}%", a.fuel, fraction * 100), fraction < 0.1 ? warning : near_white);
    // The endurance divides by the flow, so a flow near zero shows a dash instead of an enormous
    // time.
    if (a.fuel_flow > 1e-6) {
        // Seconds left at the present flow: 100 kg at 0.01 kg/s is 10000 s, shown as 36 kg/h and
        // 2h46.
        double t = a.fuel / a.fuel_flow;
        // Clamped while still a double, because casting a value outside the integer's range is
        // undefined. The minutes are clamped as a total first, then reduced to the part within the
        // hour.
        auto hours = static_cast<std::uint64_t>(std::clamp(std::floor(t / 3600), 0.0, 4294967295.0));
        auto minutes = static_cast<std::uint64_t>(std::clamp(std::floor(t / 60), 0.0, 4294967295.0)) % 60;
        row(menu::tr("Fuel flow"), fmt::format("{:.0f} kg/h  ·  {}h{:02}", a.fuel_flow * 3600, hours, minutes));
    } else {
        row(menu::tr("Fuel flow"), "—");
    }
    // The order matters: a running engine wins over an engaged starter. A propeller engine that
    // turns faster than 5 rad/s with its switch on also counts as starting after the starter lets
    // go; a jet does not.
    std::string_view state = a.engine_running ? menu::tr("running")
                             : a.starter_engaged || (!v.jet && a.engine_speed > 5 && a.engine_on) ? menu::tr("starting")
                                                                                                   : i18n::tr_keyed("engine state|off", "off");
    // The same `engine_on` switch reads as the fuel lever on a jet and as the magnetos on the
    // others.
    std::string detail = v.jet ? std::string(a.engine_on ? "RUN" : "CUTOFF")
                               : fmt_tr("magnetos {} · mixture {:.0f}%",
                                        a.engine_on ? i18n::tr_keyed("magnetos|ON", "ON") : i18n::tr_keyed("magnetos|OFF", "OFF"),
                                        a.mixture * 100);
    row(menu::tr("Engine"), fmt::format("{}  ·  {}", state, detail), a.engine_running ? near_white : warning);
    const MassBalance mb = mass_balance(a);
    // A centre of gravity that is not finite is shown as 0%, so the row does not print "nan" or
    // "inf". The colour comes from the separate limits flag.
    row(menu::tr("Mass, balance"), fmt::format(fmt::runtime(menu::tr("{:.0f} kg  ·  {:.0f}% MAC")), mb.mass, std::isfinite(mb.cg) ? mb.cg * 100 : 0.0),
        mb.out_of_limits ? red : near_white);
    // With the master switch off the values give way to a reminder of its key. With it on, a bus
    // at 18 V or less takes the warning colour.
    if (a.master_switch)
        row(menu::tr("Electrics"), fmt_tr("{:.1f} V  ·  battery {:.0f}%  ·  {:+.0f} A", a.bus_volts, a.battery_charge * 100, a.battery_amps + 0.0),
            a.bus_volts > 18 ? near_white : warning);
    else
        row(menu::tr("Electrics"), std::string(menu::tr("master OFF (Ins)")), warning);
    std::vector<std::string_view> failures;
    // The iterator keeps its place in the aircraft's failures between calls; the loop ends when no
    // text comes back, and without failures the row is left out.
    plane::FailureIterator it{&a};
    while (auto text = plane::next_failure_text(it)) failures.push_back(*text);
    if (!failures.empty()) row(menu::tr("Failures"), fmt::format("{}", fmt::join(failures, ", ")), red);
    return out;
}

std::vector<Readout> conditions_readouts(const AppState& s, double lat, double lon, double local_hours, double wind_kt) {
    const weather::Weather& w = s.weather;
    using panel_ui::near_white;
    std::vector<Readout> out;
    // The letter carries the sign, so the number is printed without it: -33.9 becomes 33.9000°S.
    // Exactly zero counts as N and E.
    out.push_back({std::string(menu::tr("Position")), fmt::format("{:.4f}°{}  {:.4f}°{}", std::abs(lat), lat >= 0 ? "N" : "S", std::abs(lon), lon >= 0 ? "E" : "W"),
                   near_white});
    out.push_back({std::string(menu::tr("Local time")), clock_text(local_hours), near_white});
    // Below 1 kt the direction says nothing useful, so it is dropped along with the speed.
    out.push_back({std::string(menu::tr("Wind")),
                   wind_kt < 1 ? std::string(menu::tr("calm")) : fmt::format("{:03.0f}° / {:.0f} kt", w.wind_from, wind_kt), near_white});
    out.push_back({std::string(menu::tr("Clouds")),
                   w.cloud_cover < 0.05f ? std::string(menu::tr("clear"))
                                         : fmt_tr("{:.0f}%, base {:.0f} ft", w.cloud_cover * 100.0, w.cloud_base * to_ft),
                   near_white});
    out.push_back({"QNH", fmt::format("{:.0f} hPa", w.qnh), near_white});
    out.push_back({std::string(menu::tr("Visibility")), fmt::format("{:.0f} km", weather::visibility_km(w.haze)), near_white});
    return out;
}

// The result points into `s.traffic.tracks`, so it must be used before that list changes. Without
// an aircraft there is nothing to measure from and the list is empty.
std::vector<const live::LiveTrack*> nearest_tracks(const AppState& s) {
    std::vector<const live::LiveTrack*> out;
    if (!s.flight.aircraft) return out;
    const plane::V3& p = s.flight.aircraft->position;
    for (const live::LiveTrack& t : s.traffic.tracks) out.push_back(&t);
    auto distance = [&](const live::LiveTrack* t) {
        // The squared distance gives the same order as the distance itself and saves the square
        // root.
        double dx = t->shown.x - p.x, dy = t->shown.y - p.y, dz = t->shown.z - p.z;
        return dx * dx + dy * dy + dz * dz;
    };
    std::stable_sort(out.begin(), out.end(), [&](const auto* a, const auto* b) { return distance(a) < distance(b); });
    return out;
}

// The checks run by priority: switched off hides tracks that are still held, and existing tracks
// hide an error, so a brief connection fault does not replace the grid.
std::optional<std::string> traffic_status(const AppState& s) {
    if (!s.live_traffic_enabled->load()) return std::string(menu::tr("Off (pause menu, Settings)."));
    if (!s.traffic.tracks.empty()) return std::nullopt;
    std::string error;
    {
        // The error text belongs to the shared traffic link, so it is copied under the link's
        // mutex and the message is built after the lock is released.
        std::lock_guard lock(s.traffic_link->mutex);
        error = s.traffic_link->error;
    }
    // `s.http` may be null, so it is tested before its offline flag is read.
    if (!error.empty()) return live_traffic_trouble(error, s.http && s.http->offline);
    return std::string(menu::tr("Waiting for aircraft…"));
}

// Fills each line with as many pieces as fit. With room for two, "A  ·  B  ·  C" becomes "A  ·  B"
// and "C" on the next line; the separator at the break is dropped.
std::string fit_readout_value(std::string_view value, float width, const std::function<float(std::string_view)>& measure) {
    constexpr std::string_view separator = "  ·  ";
    if (measure(value) <= width || value.find(separator) == std::string_view::npos) return std::string(value);
    std::string out, line;
    bool first = true;
    // `at` may equal the size, so a value that ends in a separator still yields its empty last
    // piece. After the last piece `at` goes past the size by the separator's length, which ends
    // the loop.
    for (std::size_t at = 0; at <= value.size();) {
        std::size_t end = value.find(separator, at);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view piece = value.substr(at, end - at);
        if (first) {
            line = piece;
            first = false;
        } else if (std::string joined = line + std::string(separator) + std::string(piece); measure(joined) <= width) {
            line = std::move(joined);
        } else {
            // Only full lines are written out here; the one still being filled is added by the
            // final return.
            out += line + "\n";
            line = piece;
        }
        at = end + separator.size();
    }
    return out + line;
}

namespace {

void readout_grid(const char* id, const std::vector<Readout>& rows) {
    constexpr float label_size = 12.5f, value_size = 13, padding = 7;
    // What the value column has: the panel's width less the widest label and the cells' padding.
    float label_width = 0;
    for (const Readout& r : rows) label_width = std::max(label_width, menu::text_width(r.label, label_size));
    // Two columns with padding on both sides make four paddings, 28 pixels in all.
    const float room = ImGui::GetContentRegionAvail().x - label_width - 4 * padding;
    // Widths depend on the current font, so the mono font has to be active while the values are
    // measured, and it is popped before the table begins.
    ImGui::PushFont(gui::mono_font());
    const auto mono_width = [&](std::string_view t) { return menu::text_width(t, value_size); };
    std::vector<std::string> values;
    for (const Readout& r : rows) values.push_back(fit_readout_value(r.value, room, mono_width));
    ImGui::PopFont();
    // Pushed before and popped after the table whether or not it opens, so the style stack stays
    // balanced; `EndTable` belongs only to a table that did open.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(padding, 1.5f));
    if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            panel::text(rows[i].label, label_size, panel_ui::grey_u32);
            ImGui::TableNextColumn();
            panel::text(values[i], value_size, panel_ui::u32(rows[i].colour), true);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// Takes the first six entries as they come, so the list must already be sorted nearest first, and
// an aircraft must exist.
void traffic_grid(const AppState& s, const std::vector<const live::LiveTrack*>& tracks) {
    const plane::V3& p = s.flight.aircraft->position;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 1));
    if (ImGui::BeginTable("##traffic", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        for (std::size_t i = 0; i < std::min<std::size_t>(tracks.size(), 6); ++i) {
            const live::LiveTrack& t = *tracks[i];
            double d = std::sqrt((t.shown.x - p.x) * (t.shown.x - p.x) + (t.shown.y - p.y) * (t.shown.y - p.y) +
                                 (t.shown.z - p.z) * (t.shown.z - p.z));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            panel::text(t.callsign, 12.5f, panel_ui::near_white_u32, true);
            ImGui::TableNextColumn();
            panel::text(t.type.empty() ? "?" : t.type, 12, panel_ui::grey_u32, true);
            ImGui::TableNextColumn();
            panel::text(fmt::format("{:.1f} km · {:.0f} ft", d / 1000, t.altitude_ft), 12, panel_ui::grey_u32, true);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void flight_page(AppState& s, const FlightScreenArgs& f) {
    plane::AircraftState& a = *s.flight.aircraft;
    const FlightPageValues v = flight_page_values(s);
    // The arguments hold radians, while `conditions_readouts` expects degrees.
    const double lat = f.latitude * deg_per_rad, lon = f.longitude * deg_per_rad;
    panel_ui::heading(menu::tr("FLIGHT"));
    readout_grid("##flight", flight_readouts(s, f, v));
    panel::space(6);
    panel_ui::heading(menu::tr("AIRCRAFT"));
    readout_grid("##aircraft", aircraft_readouts(s, v));
    // Read once before the button is drawn, so the label and the later action agree. An engaged
    // starter counts as running, so a click during a start shuts the engine down.
    const bool running = a.engine_running || a.starter_engaged;
    std::string_view engine = running ? menu::tr("Shut the engine down  F4") : menu::tr("Start the engine  F4");
    // The click is only remembered here and carried out near the end of the page, so the rows
    // below are drawn from the same engine state as those above.
    bool engine_clicked = panel_ui::button(engine, "engine button");
    // After a crash the way to respawn replaces the list of damage; otherwise the damage messages
    // show, or the line that there is none.
    if (s.crashed) {
        panel::wrapped_text(s.pad_drives_ui ? menu::tr("Crashed. Close the panel (B), then A to respawn.")
                                          : menu::tr("Crashed. R (or A on a gamepad) to respawn."),
                            14, panel_ui::red_u32);
    } else if (std::vector<std::string> lines = damage::messages(a.damage); !lines.empty()) {
        for (const std::string& l : lines) panel::wrapped_text(i18n::tr_message(l), 12.5f, panel_ui::u32(panel_ui::warning));
    } else {
        panel::text(menu::tr("No damage"), 12.5f, panel_ui::u32(panel_ui::green));
    }
    panel::space(6);
    panel_ui::heading(menu::tr("CONDITIONS"));
    readout_grid("##conditions", conditions_readouts(s, lat, lon, f.local_hours, v.wind_kt));
    panel::space(6);
    panel_ui::heading(menu::tr("LIVE TRAFFIC"));
    if (auto status = traffic_status(s)) {
        panel::text(*status, 12, panel_ui::grey_u32);
    } else {
        auto tracks = nearest_tracks(s);
        // The count covers all tracks, though the grid under it lists at most six.
        panel::text(fmt_tr("{} aircraft within 110 km", tracks.size()), 12, panel_ui::grey_u32);
        traffic_grid(s, tracks);
    }
    panel::space(4);
    if (engine_clicked) {
        if (running) plane::begin_engine_shutdown(a);
        else plane::begin_engine_start(a);
    }
    panel::wrapped_text(s.pad_drives_ui ? menu::tr("Menu pauses: settings, the globe, quit.") : menu::tr("Esc pauses: settings, the globe, quit."),
                        11.5f, menu::premultiplied(204, 157, 51, 204));
}

void flight_panel_tabs(AppState& s) {
    ScreenState& sc = s.screens;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
    menu::WrapRow row(3);
    const float hint_width = s.pad_drives_ui ? 110 : 30;
    // Walks the pages in their order on screen; `page` stays the page value, so it can be stored
    // in `panel_page` directly.
    for (std::uint8_t page : panel_tab_order) {
        std::string_view name = menu::tr(tab_names[page]);
        row.next(menu::pick_width(name, 13.5f));
        menu::FontSize fs(13.5f);
        // ImGui hides the text after "##" but includes it in the widget's identity, so two tabs
        // whose translations match still stay distinct.
        std::string id = fmt::format("{}##panel_tab{}", name, page);
        ImVec2 ts = ImGui::CalcTextSize(name.data(), name.data() + name.size());
        if (ImGui::Selectable(id.c_str(), sc.panel_page == page, 0, ImVec2(ts.x + 12, 0))) sc.panel_page = page;
        // Noted under the English name, so the item keeps the same name in every language.
        menu::note_item(fmt::format("tab {}", tab_names[page]));
        panel::note_drawn(name);
        // An offset of -1 means the widget just submitted, so this must directly follow the chosen
        // tab's `Selectable`. The request is cleared at once, or the focus would be pulled back to
        // the tab in every frame.
        if (sc.panel_page == page && sc.focus_request && s.pad_drives_ui) {
            ImGui::SetKeyboardFocusHere(-1);
            sc.focus_request = false;
        }
    }
    // The hint at the row's right end (on a line of its own when the tabs leave no room).
    float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // Both sides are screen coordinates: the last tab's right edge, a gap of 8 and the hint's
    // estimated width must end before the content's right edge.
    if (ImGui::GetItemRectMax().x + 8 + hint_width <= right) ImGui::SameLine();
    // `SetCursorPosX` counts from the window's left edge, so the screen position is converted
    // first.
    float x = right - ImGui::GetWindowPos().x;
    if (s.pad_drives_ui) {
        std::string_view close = menu::tr("close");
        // ImGui places items from left to right, so the hint's whole width is added up first to
        // find where it must start to end at the right edge.
        float w = menu::text_width(close, 11) + 8 + 4 + panel::glyph_text_width("B", 17) + panel::glyph_text_width("LB RB", 17);
        ImGui::SetCursorPosX(x - w);
        panel::glyph_hint("LB RB", 17);
        ImGui::SameLine(0, 4);
        panel::glyph_hint("B", 17);
        ImGui::SameLine();
        panel::text(close, 11, panel_ui::grey_u32);
    } else {
        ImGui::SetCursorPosX(x - menu::text_width("Tab", 11));
        panel::text("Tab", 11, panel_ui::grey_u32);
    }
    ImGui::PopStyleVar();
}

void flight_panel_pages(AppState& s, const FlightScreenArgs& f) {
    switch (s.screens.panel_page) {
        case 1: lessons_page(s); break;
        case 2: scores_page(s); break;
        case 3: goto_page(s); break;
        case 4: radio_page(s, f); break;
        case 5: autopilot_page(s); break;
        case 6: plan_page(s, f); break;
        case 7: weather_page(s, f); break;
        default: flight_page(s, f); break;
    }
    // Keep the widget that holds the keyboard focus in view.
    if (s.pad_drives_ui && ImGui::IsAnyItemFocused() && !ImGui::IsItemVisible()) ImGui::SetScrollHereY(0.5f);
}

}  // namespace

void flight_panel(AppState& s, const FlightScreenArgs& f, float max_height) {
    ScreenState& sc = s.screens;
    // A page byte out of range is reset in the state itself, so the tab row marks the same page
    // that is drawn.
    if (sc.panel_page >= 8) sc.panel_page = 0;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot (1, 0) makes the given point the window's top right corner, 14 pixels in from the
    // work area's edges, so the panel grows to the left and downwards.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - 14, vp->WorkPos.y + 14), ImGuiCond_Always, ImVec2(1, 0));
    // A work area 1280 wide gives 380, one 400 wide gives 340, and very narrow ones stop at 160.
    const float width = std::min(380.0f, std::max(vp->WorkSize.x - 60, 160.0f));
    // The extra 24 is the left and right window padding of 12 each; a height of 0 lets ImGui fit
    // it to the contents.
    ImGui::SetNextWindowSize(ImVec2(width + 24, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, menu::panel_fill);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing;
    // Set for the whole drawing of the panel and taken away at the end, so what other windows draw
    // does not land in this panel's record.
    panel::set_drawn_sink(&sc.drawn);
    if (ImGui::Begin("##flight_panel", nullptr, flags)) {
        // Where the panel stands, from its width: in its first frame the toolkit lays it out
        // unseen at a place of its own, and the boxes placed beside it would jump for a frame.
        const float right = vp->WorkPos.x + vp->WorkSize.x - 14, top = vp->WorkPos.y + 14;
        const ImVec2 p(right - (width + 24), top), z = ImGui::GetWindowSize();
        sc.layout.panel = {p.x, p.y, p.x + width + 24, p.y + z.y, true};
        menu::note_box("flight panel", p, ImVec2(p.x + width + 24, p.y + z.y));
        flight_panel_tabs(s);
        panel::space(2);
        // The scroll area is as high as its contents were last frame, and the whole panel (its
        // tab row and margins as they measured last frame) at most `max_height`.
        ImGuiStorage* st = ImGui::GetStateStorage();
        const ImGuiID key = ImGui::GetID("##panel_content_height");
        // In the first frame no height is stored yet, so the area starts as high as the panel may
        // be.
        float content = st->GetFloat(key, max_height);
        // Above the area the tab row, below it the bottom margin.
        const float rest = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
        // With `max_height` 600 and 60 taken by the rest, the limit is 540: contents of 300 get
        // 300, contents of 900 get 540 and scroll. The inner maximum keeps the upper bound from
        // falling below 40, as `std::clamp` requires.
        float h = std::clamp(content, 40.0f, std::max(max_height - rest, 40.0f));
        // A row wider than the panel (a long translation, a jet's autopilot strip) scrolls.
        if (ImGui::BeginChild("##panel_scroll", ImVec2(0, h), false,
                              ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar)) {
            flight_panel_pages(s, f);
            // A sideways scroll bar takes its height from the rows.
            float used = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y +
                         (ImGui::GetScrollMaxX() > 0 ? ImGui::GetStyle().ScrollbarSize : 0.0f);
            // The height above had to be measured before this call, while the cursor and scroll
            // range still belonged to the child. `st` was fetched in the outer window, so the
            // value is stored there for the next frame.
            ImGui::EndChild();
            st->SetFloat(key, used);
        } else {
            // ImGui needs `EndChild` even when `BeginChild` returns false. The stored height is
            // left alone, since nothing was laid out to measure.
            ImGui::EndChild();
        }
    }
    // `End` is likewise due whatever `Begin` returned, so it stands outside the condition,
    // followed by the pops for the one colour and two style variables pushed above.
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    panel::set_drawn_sink(nullptr);
}

}  // namespace vz::main
