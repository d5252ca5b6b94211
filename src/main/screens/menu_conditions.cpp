// The conditions of the next flight under the menu's CONDITIONS heading: how the flight
// starts (fuel, payload, the air start's height and heading), the weather and the clock.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <imgui.h>

#include "aircraft/aircraft.h"
#include "core/lang.h"
#include "main/app.h"
#include "main/screens/flight_screen.h"
#include "main/screens/menu.h"
#include "main/screens/settings_pages.h"
#include "menu/widgets.h"
#include "panel/uihelper.h"
#include "plane/plane.h"
#include "weather/clock_text.h"

namespace vz::main {

namespace {

constexpr double ft_per_m = 3.28084;
constexpr double pi = std::numbers::pi;

double wrap(double v, double period) {
    double w = std::fmod(v, period);
    return w < 0 ? w + period : w;
}

const aircraft::Spec& selected(const AppState& s) {
    auto specs = aircraft::all_specs();
    return s.menu.aircraft_index < specs.size() ? *specs[s.menu.aircraft_index] : *specs.front();
}

bool ground_start(const MenuState& m) { return m.chosen_airport.has_value() && m.start_mode != 2; }

// Every slider of the conditions is this long.
constexpr float slider_width = 116;

// A grid row's label in the first column; the control goes in the second.
void grid_label(std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    menu::label(label, 13, menu::light_text);
    ImGui::TableNextColumn();
}

// One grid row: a label in the first column, the slider in the second.
bool slider_row(const char* id, std::string_view label, float* value, float lo, float hi, std::string_view text,
                ImGuiSliderFlags flags = 0) {
    grid_label(label);
    ImGui::SetNextItemWidth(slider_width);
    bool changed = uihelper::field_response(
        ImGui::SliderFloat(id, value, lo, hi, slider_format(text).c_str(), flags | ImGuiSliderFlags_AlwaysClamp));
    uihelper::value_over_grab(text);
    menu::note_item(id);
    return changed;
}

// The compass rose of the air start's heading: a click or drag sets it.
void heading_rose(double& heading, bool enabled) {
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##heading_rose", ImVec2(116, 116));
    menu::note_item("heading rose");
    ImVec2 c(at.x + 58, at.y + 58);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", std::string(pick("Click or drag to choose your heading", "Cliquez ou glissez pour choisir le cap",
                                                 "Yönünüzü seçmek için tıklayın ya da sürükleyin"))
                                    .c_str());
    if (enabled && ImGui::IsItemActive()) {
        ImVec2 p = ImGui::GetIO().MousePos;
        float dx = p.x - c.x, dy = p.y - c.y;
        if (dx * dx + dy * dy > 36) heading = wrap(std::round(std::atan2(dx, -dy) * 180 / pi), 360) * pi / 180;
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddCircleFilled(c, 39, menu::premultiplied(20, 26, 33, 255), 48);
    dl->AddCircle(c, 39, menu::muted_text, 48, 1);
    for (int i = 0; i < 24; ++i) {
        double b = i * 15 * pi / 180;
        float inner = i % 6 == 0 ? 31.0f : 35.0f;
        auto dir = ImVec2(static_cast<float>(std::sin(b)), static_cast<float>(-std::cos(b)));
        dl->AddLine(ImVec2(c.x + dir.x * inner, c.y + dir.y * inner), ImVec2(c.x + dir.x * 39, c.y + dir.y * 39),
                    menu::muted_text, 1);
    }
    menu::paint_text(dl, ImVec2(c.x, c.y - 49), menu::Anchor::Centre, "N", 12, menu::amber);
    menu::paint_text(dl, ImVec2(c.x + 49, c.y), menu::Anchor::Centre, "E", 12, menu::light_text);
    menu::paint_text(dl, ImVec2(c.x, c.y + 49), menu::Anchor::Centre, "S", 12, menu::light_text);
    menu::paint_text(dl, ImVec2(c.x - 49, c.y), menu::Anchor::Centre, pick("W", "O", "B"), 12, menu::light_text);
    ImVec2 d(static_cast<float>(std::sin(heading)), static_cast<float>(-std::cos(heading)));
    ImVec2 side(-d.y, d.x);
    dl->AddLine(ImVec2(c.x - d.x * 21, c.y - d.y * 21), ImVec2(c.x + d.x * 20, c.y + d.y * 20), menu::amber, 3);
    dl->AddTriangleFilled(ImVec2(c.x + d.x * 31, c.y + d.y * 31),
                          ImVec2(c.x + d.x * 15 + side.x * 7, c.y + d.y * 15 + side.y * 7),
                          ImVec2(c.x + d.x * 15 - side.x * 7, c.y + d.y * 15 - side.y * 7), menu::amber);
    dl->AddCircleFilled(c, 3.5f, menu::amber);
}

void flight_section(AppState& s) {
    MenuState& m = s.menu;
    const aircraft::Spec& spec = selected(s);
    bool ground = ground_start(m);
    menu::label(ground ? (m.start_mode == 1 ? pick("Starting on a 3° final approach, gear and flaps down.",
                                                   "Départ en approche finale à 3°, train et volets sortis.",
                                                   "3°'lik son yaklaşmada, iniş takımı ve flaplar açık başlanır.")
                                            : pick("Starting on the runway, ready for take-off.",
                                                   "Départ sur la piste, prêt au décollage.", "Pistte, kalkışa hazır başlanır."))
                       : pick("Starting in the air:", "Départ en vol :", "Havada başlanır:"),
                12, menu::muted_text);
    double capacity = plane::fuel_capacity(spec);
    double payload_kg = spec.reference_payload;
    if (LabelGrid grid("##load"); grid.open()) {
        auto fuel = static_cast<float>(menu_fuel_fraction(m, spec));
        if (slider_row("##fuel", pick("Fuel", "Carburant", "Yakıt"), &fuel, 0.05f, 1.0f,
                       fmt::format("{:.0f}%  ·  {:.0f} kg", fuel * 100.0, fuel * capacity)))
            m.fuel_fraction = fuel;
        if (spec.reference_payload < spec.payload_max) {
            auto p = static_cast<float>(m.payload_fraction.value_or(spec.reference_payload / spec.payload_max));
            if (slider_row("##payload", pick("Payload", "Charge", "Yük"), &p, 0.15f, 1.0f,
                           fmt::format("{:.0f} kg", p * spec.payload_max)))
                m.payload_fraction = p;
        }
    }
    if (m.payload_fraction) payload_kg = *m.payload_fraction * spec.payload_max;
    // Mass and balance of a fresh vehicle of the type with that load.
    plane::AircraftState v = plane::new_aircraft_state(spec, 0, 0, 1000, 0, spec.cruise_speed);
    v.fuel = menu_fuel_fraction(m, spec) * capacity;
    v.payload = payload_kg;
    const MassBalance mb = mass_balance(v);
    const double cg = mb.cg;
    const bool outside = mb.out_of_limits;
    menu::wrapped_label(fmt::format(fmt::runtime(pick("{:.0f} kg  ·  CG {:.0f}% MAC (limits {:.0f}-{:.0f}%){}",
                                                      "{:.0f} kg  ·  centrage {:.0f} % MAC (limites {:.0f}-{:.0f} %){}",
                                                      "{:.0f} kg  ·  ağırlık merkezi %{:.0f} MAC (sınırlar %{:.0f}-{:.0f}){}")),
                                    mb.mass, std::isfinite(cg) ? cg * 100 : 0.0, spec.cg_forward * 100, spec.cg_aft * 100,
                                    outside ? pick("  OUT OF LIMITS", "  HORS LIMITES", "  SINIR DIŞINDA") : ""),
                        11.5f, outside ? menu::warning_text : menu::muted_text);
    if (ground)
        menu::checkbox("cold start", pick("Engine off (cold start: F4 starts it)", "Moteur arrêté (démarrage à froid : F4 pour démarrer)",
                                          "Motor kapalı (soğuk çalıştırma: F4 ile çalışır)"),
                       &m.cold_start);

    ImGui::BeginDisabled(ground);
    if (LabelGrid grid("##air_start"); grid.open()) {
        auto feet = static_cast<float>(m.air_start_height * ft_per_m);
        float shown = std::round(feet / 50) * 50;
        if (slider_row("##height", pick("Height", "Hauteur", "Yükseklik"), &feet, 100, 15000,
                       fmt::format("{:.0f} ft", shown), ImGuiSliderFlags_Logarithmic))
            m.air_start_height = std::round(feet / 50) * 50 / ft_per_m;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        menu::label(pick("above the ground", "au-dessus du sol", "yerden"), 11.5f, menu::muted_text);
        auto deg = static_cast<float>(std::round(wrap(m.air_start_heading * 180 / pi, 360)));
        if (slider_row("##heading", pick("Heading", "Cap", "Yön"), &deg, 0, 359, fmt::format("{:03.0f}°", deg)))
            m.air_start_heading = std::round(deg) * pi / 180;
        if (!ground) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TableNextColumn();
            heading_rose(m.air_start_heading, true);
        }
    }
    ImGui::EndDisabled();
}

bool preset_matches(const weather::Weather& w, const weather::WeatherPreset& p) {
    auto near = [](double v, double want) { return std::abs(v - want) < (std::abs(want) + 1) * 0.001; };
    return near(w.cloud_cover, p.cloud_cover) && near(w.cloud_base, p.cloud_base) && near(w.cloud_depth, p.cloud_depth) &&
           near(w.storms, p.storms) && near(w.alto, p.alto) && near(w.haze, p.haze) && near(w.wind_speed, p.wind_speed) &&
           near(w.gustiness, p.gustiness);
}

std::string weather_summary(const weather::Weather& w) {
    if (w.live_weather) {
        if (!w.live_source.empty())
            return fmt::format(fmt::runtime(pick("Real · {}", "Réelle · {}", "Gerçek · {}")), w.live_source);
        return std::string(pick("Real", "Réelle", "Gerçek"));
    }
    for (const auto& p : weather::presets)
        if (preset_matches(w, p)) return std::string(menu::tr(p.name));
    return fmt::format(fmt::runtime(pick("{:.0f}% cloud · {:.0f} kt", "{:.0f}% de nuages · {:.0f} kt", "%{:.0f} bulut · {:.0f} kt")),
                       w.cloud_cover * 100.0, w.wind_speed * 1.94384);
}

void weather_section(AppState& s) {
    weather::Weather& w = s.weather;
    live_weather_row(w);
    ImGui::BeginDisabled(w.live_weather);
    presets_row(w);
    ImGui::Dummy(ImVec2(0, 4));
    visibility_row(w, slider_width);
    wind_row(w, slider_width);
    ImGui::EndDisabled();
}

}  // namespace

double clock_offset(const AppState& s) {
    const MenuState& m = s.menu;
    if (!m.start_point) return 0;
    auto [lat, lon] = *m.start_point;
    return weather::zone_offset_hours(lat, lon) - lon / 15.0;
}

int menu_day_shift(const AppState& s) {
    const MenuState& m = s.menu;
    if (!m.start_point) return 0;
    auto [lat, lon] = *m.start_point;
    // The menu's hour is the mean solar time there; the flight starts at that hour in UTC on
    // the same day number.
    return weather::zone_day_shift(m.time_of_day - lon / 15.0, lat, lon);
}

std::string time_summary(const AppState& s) {
    return fmt::format("{} · {}", local_time_text(s.menu.time_of_day, clock_offset(s)),
                       weather::day_month_text(weather::shifted_day(s.day_of_year, menu_day_shift(s))));
}

namespace {

void time_section(AppState& s) {
    MenuState& m = s.menu;
    menu::checkbox("real time", pick("Real time (the sun where you are, now)", "Heure réelle (le soleil là où vous êtes, maintenant)",
                                     "Gerçek saat (bulunduğunuz yerde güneş, şimdi)"),
                   &s.weather.real_time);
    const bool enabled = !s.weather.real_time;
    if (LabelGrid grid("##clock"); grid.open()) {
        grid_label(pick("Local time", "Heure locale", "Yerel saat"));
        local_time_slider("##local_time", m.time_of_day, clock_offset(s), enabled, slider_width);
        grid_label(pick("Date", "Date", "Tarih"));
        date_slider("##date", s.day_of_year, menu_day_shift(s), enabled, slider_width);
    }
}

}  // namespace

std::string flight_summary(const AppState& s) {
    const MenuState& m = s.menu;
    if (ground_start(m))
        return std::string(m.start_mode == 1 ? pick("Final approach", "Approche finale", "Son yaklaşma")
                                             : pick("On the runway", "Sur la piste", "Pistte"));
    return fmt::format("{:.0f} ft · {:03.0f}°", std::round(m.air_start_height * ft_per_m / 50) * 50,
                       wrap(m.air_start_heading * 180 / pi, 360));
}

void conditions_sections(AppState& s) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    menu::collapsible_section("flight", pick("Flight", "Vol", "Uçuş"), flight_summary(s), false, [&] { flight_section(s); });
    menu::collapsible_section("weather", pick("Weather", "Météo", "Hava durumu"), weather_summary(s.weather), false,
                              [&] { weather_section(s); });
    menu::collapsible_section("time", pick("Time", "Heure", "Saat"), time_summary(s), false, [&] { time_section(s); });
    menu::scroll_to_focus();
}

}  // namespace vz::main
