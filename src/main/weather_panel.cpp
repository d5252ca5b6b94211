// The weather and the sun clock as the pilot sets them in flight: live weather and real time,
// the day, the sky, the wind and the presets.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "core/lang.h"
#include "main/app.h"
#include "main/flight_panel.h"
#include "main/flight_panel_ui.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "weather/clock_text.h"

namespace vz::main {

namespace {

// A value text as the slider's format (its % signs doubled).
std::string as_format(std::string_view text) {
    std::string f;
    for (char c : text) {
        if (c == '%') f += '%';
        f += c;
    }
    return f;
}

struct Grid {
    bool open;
    explicit Grid(const char* id) {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 2.5f));
        open = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings);
        if (open) {
            // As wide as its longest label in the language (the French ones are the longest).
            ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        }
    }
    ~Grid() {
        if (open) ImGui::EndTable();
        ImGui::PopStyleVar();
    }
};

bool slider(const char* id, std::string_view label, float* value, float lo, float hi, std::string_view shown, float width,
            ImGuiSliderFlags flags = 0) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    panel::text(label, 13, panel_ui::near_white_u32);
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(std::min(width, ImGui::GetContentRegionAvail().x));
    bool changed = ImGui::SliderFloat(id, value, lo, hi, as_format(shown).c_str(), flags | ImGuiSliderFlags_AlwaysClamp);
    menu::note_item(id);
    panel::note_drawn(shown);
    return changed;
}

bool checkbox(const char* id, std::string_view label, bool* value) {
    menu::FontSize fs(13);
    bool changed = ImGui::Checkbox(fmt::format("{}##{}", label, id).c_str(), value);
    menu::note_item(id);
    panel::note_drawn(label);
    return changed;
}

}  // namespace

void weather_panel(AppState& s, double lat, double lon, float width) {
    weather::Weather& w = s.weather;
    checkbox("live weather", menu::tr("Real weather (METAR, else Open-Meteo; radar)"), &w.live_weather);
    if (w.live_weather) {
        std::string line = !w.live_status.empty()   ? w.live_status
                           : !w.live_source.empty() ? panel_ui::format("From {} (weather model)", w.live_source)
                                                    : std::string(menu::tr("Waiting for a report…"));
        panel::text(line, 11, panel_ui::grey_u32);
    }
    checkbox("real time", menu::tr("Real time (the sun where you are, now)"), &w.real_time);

    panel_ui::heading(menu::tr("DAY"));
    ImGui::BeginDisabled(w.real_time);
    {
        Grid grid("##wx_day");
        if (grid.open) {
            const double offset = weather::zone_offset_hours(lat, lon);
            double local_now = std::fmod(s.time_of_day + offset, 24.0);
            auto local = static_cast<float>(local_now < 0 ? local_now + 24 : local_now);
            std::string shown = fmt::format("{:02.0f}:{:02.0f}", std::floor(local), std::floor((local - std::floor(local)) * 60));
            if (slider("##wx_local_time", menu::tr("Local time"), &local, 0, 23.99f, shown, width)) {
                double h = std::fmod(local - offset, 24.0);
                s.time_of_day = h < 0 ? h + 24 : h;
            }
            auto day = static_cast<float>(s.day_of_year);
            if (slider("##wx_date", menu::tr("Date"), &day, 0, 364, weather::day_month_text(day), width)) s.day_of_year = std::round(day);
            auto rate = static_cast<float>(w.clock_speed);
            if (slider("##wx_clock", menu::tr("Clock speed"), &rate, 1, 3600, fmt::format("x{:.0f}", rate), width, ImGuiSliderFlags_Logarithmic))
                w.clock_speed = rate;
            auto moon = static_cast<float>(w.moon_age);
            if (slider("##wx_moon", menu::tr("Moon"), &moon, 0, 29.5f, panel_ui::format("{:.1f} days", moon), width)) w.moon_age = moon;
        }
    }
    ImGui::EndDisabled();

    ImGui::BeginDisabled(w.live_weather);
    panel_ui::heading(menu::tr("SKY"));
    {
        Grid grid("##wx_sky");
        if (grid.open) {
            slider("##wx_cover", menu::tr("Cloud cover"), &w.cloud_cover, 0, 1, fmt::format("{:.2f}", w.cloud_cover), width);
            slider("##wx_base", menu::tr("Cloud base"), &w.cloud_base, 300, 4000, fmt::format("{:.0f} m", w.cloud_base), width);
            slider("##wx_depth", menu::tr("Cloud depth"), &w.cloud_depth, 500, 8000, fmt::format("{:.0f} m", w.cloud_depth), width);
            slider("##wx_storms", menu::tr("Storm cells"), &w.storms, 0, 1, fmt::format("{:.2f}", w.storms), width);
            slider("##wx_alto", menu::tr("Mid-level cloud"), &w.alto, 0, 1, fmt::format("{:.2f}", w.alto), width);
            float rain = w.rain_target.value_or(w.rain_here);
            if (slider("##wx_rain", menu::tr("Rain"), &rain, 0, 1, fmt::format("{:.2f}", rain), width)) w.rain_target = rain;
            ImGui::SameLine();
            bool automatic = !w.rain_target.has_value();
            if (checkbox("rain auto", "auto", &automatic)) {
                if (automatic) w.rain_target.reset();
                else w.rain_target = w.rain_here;
            }
            slider("##wx_haze", menu::tr("Haze"), &w.haze, 0.2f, 40, fmt::format("{:.1f}", w.haze), width, ImGuiSliderFlags_Logarithmic);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TableNextColumn();
            panel::text(panel_ui::format("visibility ~{:.0f} km", 3.912 / (8.396e-6 * w.haze + 1.3558e-5) / 1000), 11.5f, panel_ui::grey_u32);
        }
    }
    panel_ui::heading(menu::tr("WIND"));
    {
        Grid grid("##wx_wind");
        if (grid.open) {
            auto speed = static_cast<float>(w.wind_speed * 1.94384);
            if (slider("##wx_wind_speed", menu::tr("Speed"), &speed, 0, 50, fmt::format("{:.0f} kt", speed), width)) w.wind_speed = speed / 1.94384;
            auto from = static_cast<float>(w.wind_from);
            if (slider("##wx_wind_from", menu::tr("From"), &from, 0, 359, fmt::format("{:03.0f}°", from), width)) w.wind_from = std::round(from);
            auto gusts = static_cast<float>(w.gustiness);
            if (slider("##wx_gusts", menu::tr("Gusts"), &gusts, 0, 1, fmt::format("{:.2f}", gusts), width)) w.gustiness = gusts;
        }
    }
    panel::space(6);
    panel_ui::heading(menu::tr("PRESETS"));
    {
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
    ImGui::EndDisabled();
}

}  // namespace vz::main
