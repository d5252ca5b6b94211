// The clock and weather pickers shared by the start menu's conditions and the weather panel.
#include "main/screens/weather_pickers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "core/lang.h"
#include "main/screens/settings_pages.h"
#include "menu/fit.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "panel/uihelper.h"
#include "weather/clock_text.h"
#include "weather/visibility.h"
#include "weather/weather.h"

namespace vz::main {

namespace {

double wrap(double v, double period) {
    double w = std::fmod(v, period);
    return w < 0 ? w + period : w;
}

std::string hours_minutes(double t) {
    const double h = std::max(std::trunc(t), 0.0);
    const double m = std::max(std::trunc((t - std::trunc(t)) * 60), 0.0);
    return fmt::format("{:02.0f}:{:02.0f}", h, m);
}

int full_width_sliders = 0;  // SlidersAtFullWidth alive (the GUI's thread only)

// The width a slider takes: the one asked for, within the room of the area unless the area
// grows to its contents.
float slider_width_now(float width) {
    return full_width_sliders > 0 ? width : std::min(width, std::max(ImGui::GetContentRegionAvail().x, 40.0f));
}

// One slider of a double with its value text inside, through field_response.
bool slider(const char* id, double& value, double lo, double hi, const std::string& text, bool enabled, float width,
            ImGuiSliderFlags flags = 0) {
    ImGui::BeginDisabled(!enabled);
    ImGui::SetNextItemWidth(slider_width_now(width));
    const bool changed = uihelper::field_response(
        ImGui::SliderScalar(id, ImGuiDataType_Double, &value, &lo, &hi, slider_format(text).c_str(), flags | ImGuiSliderFlags_AlwaysClamp));
    uihelper::value_over_grab(text);
    ImGui::EndDisabled();
    menu::note_item(id);
    menu::check_button_text(text);
    panel::note_drawn(text);
    return changed;
}

using Grid = LabelGrid;

// A float field of the weather on a slider.
bool float_row(const char* id, std::string_view label, float& value, double lo, double hi, const std::string& text, float width,
               ImGuiSliderFlags flags = 0) {
    Grid::row(label);
    double v = value;
    if (!slider(id, v, lo, hi, text, true, width, flags)) return false;
    value = static_cast<float>(v);
    return true;
}

}  // namespace

SlidersAtFullWidth::SlidersAtFullWidth() { ++full_width_sliders; }
SlidersAtFullWidth::~SlidersAtFullWidth() { --full_width_sliders; }

LabelGrid::LabelGrid(const char* id) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 2.5f));
    open_ = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings);
    if (open_) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow(ImGuiTableRowFlags_None, 0);
        ImGui::TableNextColumn();
        ImGui::Dummy(ImVec2(92, 0));
    }
}

LabelGrid::~LabelGrid() {
    if (open_) ImGui::EndTable();
    ImGui::PopStyleVar();
}

void LabelGrid::row(std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    panel::text(label, 13, menu::light_text);
    ImGui::TableNextColumn();
}

std::string local_time_text(double time_of_day, double offset) {
    // A hair of slack, so that 23.9 h + 0.5 h reads 00:24 and not 00:23 from the rounding of
    // 24.4 in binary; 10.999 h still reads 10:59.
    return hours_minutes(wrap(time_of_day + offset + 1e-9, 24));
}

std::string hour_text(double hour) {
    const double h = std::fmod(std::max(std::trunc(hour), 0.0), 24.0);
    return fmt::format("{:02.0f}:{:02.0f}", h, std::max(std::trunc((hour - std::trunc(hour)) * 60), 0.0));
}

std::string clock_speed_text(double speed) {
    if (speed == 0) return std::string(pick("stopped", "arrêtée", "durdu"));
    return fmt::format("{:.0f}×", speed);
}

constexpr std::string_view moon_phases[] = {"new", "waxing crescent", "first quarter", "waxing gibbous",
                                            "full", "waning gibbous", "last quarter", "waning crescent"};

std::string moon_phase_text(double age_days) {
    const auto& names = moon_phases;
    const auto index = static_cast<std::uint64_t>(std::trunc(std::max(0.0, age_days / 29.53 * 8 + 0.5))) % 8;
    return std::string(menu::tr(names[index]));
}

std::string haze_text(double haze) { return fmt::format("{:.1f}×", haze); }

std::string wind_from_text(double from_deg) {
    static constexpr std::string_view words[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    const double k = std::trunc(from_deg / 45 + 0.5);
    std::uint64_t index = 0;
    if (!(k >= 0)) index = 0;
    else if (k >= 18446744073709551616.0) index = 7;
    else index = static_cast<std::uint64_t>(k) % 8;
    return fmt::format("{:03.0f}° {}", from_deg, menu::tr(words[index]));
}

bool local_time_slider(const char* id, double& time_of_day, double offset, bool enabled, float width) {
    return slider(id, time_of_day, 0, 23.99, local_time_text(time_of_day, offset), enabled, width);
}

bool date_slider(const char* id, double& utc_day, int zone_shift, bool enabled, float width) {
    double d = weather::shifted_day(utc_day, zone_shift);
    if (!slider(id, d, 0, 364, weather::day_month_text(d), enabled, width)) return false;
    utc_day = weather::shifted_day(std::round(d), -zone_shift);
    return true;
}

bool zone_time_slider(const char* id, double& hour, bool enabled, float width) {
    return slider(id, hour, 0, 23.99, hour_text(hour), enabled, width);
}

bool clock_speed_slider(const char* id, double& speed, bool enabled, float width) {
    double v = speed;
    if (!slider(id, v, 0, 3600, clock_speed_text(v), enabled, width, ImGuiSliderFlags_Logarithmic)) return false;
    // Between stopped and the real pace there is nothing to choose.
    speed = v > 0 && v < 1 ? (v < 0.5 ? 0.0 : 1.0) : v;
    return true;
}

bool moon_slider(const char* id, double& age_days, bool enabled, float width) {
    // Wide enough for its longest phase in the screen's language ("gibbeuse décroissante"), so
    // that no phase is cut and the slider keeps its width while the moon is slid.
    float widest = 0;
    for (std::string_view phase : moon_phases) widest = std::max(widest, ImGui::CalcTextSize(std::string(menu::tr(phase)).c_str()).x);
    width = std::max(width, widest + 2 * ImGui::GetStyle().FramePadding.x + 2);
    return slider(id, age_days, 0, 29.5, moon_phase_text(age_days), enabled, width);
}

bool rain_slider(const char* id, float automatic, std::optional<float>& override, float width) {
    double v = override.value_or(automatic);
    // The "auto" box takes its room from the slider's.
    const std::string_view automatic_word = menu::tr("auto");
    const ImGuiStyle& style = ImGui::GetStyle();
    float box = 0;
    {
        menu::FontSize fs(13);
        box = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x +
              ImGui::CalcTextSize(automatic_word.data(), automatic_word.data() + automatic_word.size()).x + style.ItemSpacing.x;
    }
    const bool moved = slider(id, v, 0, 1, fmt::format("{:.0f}%", v * 100), true,
                              std::max(slider_width_now(width) - box, 40.0f));
    if (moved) override = static_cast<float>(v);
    bool ticked = !override.has_value();
    ImGui::SameLine();
    menu::FontSize fs(13);
    if (ImGui::Checkbox(fmt::format("{}##{}", automatic_word, id).c_str(), &ticked)) {
        if (ticked) override.reset();
        else override = automatic;
    }
    menu::note_item(fmt::format("{} auto", id));
    panel::note_drawn(automatic_word);
    return moved;
}

void live_weather_row(weather::Weather& w) {
    const std::string_view label = pick("Real weather (METAR, else Open-Meteo; radar)", "Météo réelle (METAR, sinon Open-Meteo ; radar)",
                                        "Gerçek hava durumu (METAR, yoksa Open-Meteo; radar)");
    menu::checkbox("live weather", label, &w.live_weather);
    panel::note_drawn(label);
    if (!w.live_weather) return;
    std::string line = !w.live_status.empty()   ? w.live_status
                       : !w.live_source.empty() ? fmt::format(fmt::runtime(menu::tr("From {} (weather model)")), w.live_source)
                                                : std::string(menu::tr("Waiting for a report…"));
    panel::wrapped_text(line, 11, menu::muted_text);
}

void visibility_row(weather::Weather& w, float width) {
    menu::section_heading(menu::tr("SKY"));
    panel::note_drawn(menu::tr("SKY"));
    Grid grid("##wx_sky");
    if (!grid.open()) return;
    float_row("##wx_cover", menu::tr("Cloud cover"), w.cloud_cover, 0, 1, fmt::format("{:.0f}%", w.cloud_cover * 100.0), width);
    // Heights of cloud in feet, as aviation gives them and as the flight panel shows the base.
    constexpr double to_ft = 3.28084;
    float_row("##wx_base", menu::tr("Cloud base"), w.cloud_base, 300, 4000, fmt::format("{:.0f} ft", w.cloud_base * to_ft), width);
    float_row("##wx_depth", menu::tr("Cloud depth"), w.cloud_depth, 500, 8000, fmt::format("{:.0f} ft", w.cloud_depth * to_ft), width);
    float_row("##wx_storms", menu::tr("Storm cells"), w.storms, 0, 1, fmt::format("{:.0f}%", w.storms * 100.0), width);
    float_row("##wx_alto", menu::tr("Mid-level cloud"), w.alto, 0, 1, fmt::format("{:.0f}%", w.alto * 100.0), width);
    Grid::row(menu::tr("Rain"));
    rain_slider("##wx_rain", w.rain_here, w.rain_target, width);
    float_row("##wx_haze", menu::tr("Haze"), w.haze, 0.2, 40, haze_text(w.haze), width, ImGuiSliderFlags_Logarithmic);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    panel::text(fmt::format(fmt::runtime(menu::tr("visibility ~{:.0f} km")), weather::visibility_km(w.haze)), 11.5f, menu::muted_text);
}

void wind_row(weather::Weather& w, float width) {
    menu::section_heading(menu::tr("WIND"));
    panel::note_drawn(menu::tr("WIND"));
    Grid grid("##wx_wind");
    if (!grid.open()) return;
    Grid::row(menu::tr("Speed"));
    double kt = w.wind_speed * 1.94384;
    if (slider("##wx_wind_speed", kt, 0, 50, fmt::format("{:.0f} kt", kt), true, width)) w.wind_speed = kt / 1.94384;
    Grid::row(menu::tr("From"));
    double from = w.wind_from;
    if (slider("##wx_wind_from", from, 0, 359, wind_from_text(from), true, width)) w.wind_from = std::round(from);
    Grid::row(menu::tr("Gusts"));
    slider("##wx_gusts", w.gustiness, 0, 1, fmt::format("{:.0f}%", w.gustiness * 100), true, width);
}

void presets_row(weather::Weather& w) {
    menu::section_heading(menu::tr("PRESETS"));
    panel::note_drawn(menu::tr("PRESETS"));
    menu::WrapRow row(5);
    for (const auto& p : weather::presets) {
        std::string_view name = menu::tr(p.name);
        row.next(menu::text_width(name, 13) + 2 * ImGui::GetStyle().FramePadding.x);
        menu::FontSize fs(13);
        if (ImGui::Button(fmt::format("{}##preset", name).c_str())) weather::apply_preset(w, p);
        menu::note_item(fmt::format("preset {}", p.name));
        panel::note_drawn(name);
    }
}

}  // namespace vz::main
