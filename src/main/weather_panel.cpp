// The weather and the sun clock as the pilot sets them in flight: live weather and real time,
// the day, the sky, the wind and the presets.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/lang.h"
#include "main/app.h"
#include "main/flight_panel.h"
#include "main/flight_panel_ui.h"
#include "main/flight_screen.h"
#include "main/pause_screen.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "main/settings_pages.h"
#include "main/weather_pickers.h"
#include "panel/uihelper.h"
#include "weather/clock_text.h"

namespace vz::main {


void weather_panel(AppState& s, double lat, double lon, float width) {
    weather::Weather& w = s.weather;
    live_weather_row(w);
    const std::string_view real_time = menu::tr("Real time (the sun where you are, now)");
    menu::checkbox("real time", real_time, &w.real_time);
    panel::note_drawn(real_time);

    panel_ui::heading(menu::tr("DAY"));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 2.5f));
    if (ImGui::BeginTable("##wx_day", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        const bool enabled = !w.real_time;
        auto row = [](std::string_view label) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            panel::text(label, 13, panel_ui::near_white_u32);
            ImGui::TableNextColumn();
        };
        // The clock in the zone time of the place, shifted back into the sun clock's UTC.
        const double offset = weather::zone_offset_hours(lat, lon);
        double local = weather::zone_clock_hours(s.time_of_day, lat, lon);
        row(menu::tr("Local time"));
        if (zone_time_slider("##wx_local_time", local, enabled, width)) {
            double h = std::fmod(local - offset, 24.0);
            s.time_of_day = h < 0 ? h + 24 : h;
        }
        row(menu::tr("Date"));
        date_slider("##wx_date", s.day_of_year, enabled, width);
        row(menu::tr("Clock speed"));
        clock_speed_slider("##wx_clock", w.clock_speed, enabled, width);
        row(menu::tr("Moon"));
        moon_slider("##wx_moon", w.moon_age, enabled, width);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    ImGui::BeginDisabled(w.live_weather);
    visibility_row(w, width);
    wind_row(w, width);
    panel::space(6);
    presets_row(w);
    ImGui::EndDisabled();
}

void weather_window(AppState& s, const FlightScreenArgs& f) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 14, vp->WorkPos.y + 250), ImGuiCond_FirstUseEver);
    bool open = true;
    const std::string title = fmt::format("{}##weather_window", pick("Weather & time  (F3)", "Météo et heure  (F3)", "Hava durumu ve saat  (F3)"));
    if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
        // Wherever it was put, the window stays on the screen; its rows scroll when the screen is
        // lower than they are.
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        const ImVec2 fit(std::clamp(pos.x, vp->WorkPos.x + 8, std::max(vp->WorkPos.x + 8, vp->WorkPos.x + vp->WorkSize.x - 8 - size.x)),
                         std::clamp(pos.y, vp->WorkPos.y + 8, std::max(vp->WorkPos.y + 8, vp->WorkPos.y + vp->WorkSize.y - 8 - size.y)));
        if (fit.x != pos.x || fit.y != pos.y) ImGui::SetWindowPos(fit);
        menu::note_window_box("weather window", true);
        const float room = vp->WorkSize.y - 16 - ImGui::GetFrameHeight() - 2 * ImGui::GetStyle().WindowPadding.y;
        menu::fitted_scroll_area("##weather_rows", 0, room, [&] {
            panel::set_drawn_sink(&s.screens.drawn);
            weather_panel(s, f.latitude * 57.29577951308232, f.longitude * 57.29577951308232, 200);
            panel::set_drawn_sink(nullptr);
        });
    }
    ImGui::End();
    s.weather.window_open = open;
}

}  // namespace vz::main
