// The weather and the sun clock as the pilot sets them in flight: live weather and real time,
// the day, the sky, the wind and the presets.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/lang.h"
#include "main/app.h"
#include "main/screens/flight_panel.h"
#include "main/screens/flight_panel_ui.h"
#include "main/screens/flight_screen.h"
#include "main/screens/pause_screen.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "main/screens/settings_pages.h"
#include "main/screens/weather_pickers.h"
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
    {
        // The grid of the sky's and the wind's rows below: a label column at least 92 points wide.
        LabelGrid grid("##wx_day");
        if (grid.open()) {
            const bool enabled = !w.real_time;
            // The clock in the zone time of the place, shifted back into the sun clock's UTC.
            const double offset = weather::zone_offset_hours(lat, lon);
            double local = weather::zone_clock_hours(s.time_of_day, lat, lon);
            LabelGrid::row(menu::tr("Local time"));
            if (zone_time_slider("##wx_local_time", local, enabled, width)) {
                double h = std::fmod(local - offset, 24.0);
                s.time_of_day = h < 0 ? h + 24 : h;
            }
            LabelGrid::row(menu::tr("Date"));
            date_slider("##wx_date", s.day_of_year, weather::zone_day_shift(s.time_of_day, lat, lon), enabled, width);
            LabelGrid::row(menu::tr("Clock speed"));
            clock_speed_slider("##wx_clock", w.clock_speed, enabled, width);
            LabelGrid::row(menu::tr("Moon"));
            moon_slider("##wx_moon", w.moon_age, enabled, width);
        }
    }

    ImGui::BeginDisabled(w.live_weather);
    visibility_row(w, width);
    wind_row(w, width);
    panel::space(6);
    presets_row(w);
    ImGui::EndDisabled();
}

std::string_view weather_window_title() {
    return pick("Weather & time  (F3)", "Météo et heure  (F3)", "Hava durumu ve saat  (F3)");
}

void weather_window(AppState& s, double lat, double lon, float right, float top_edge, ScreenBox* box) {
    const ImVec2 top_right(right, top_edge);
    weather::Weather& w = s.weather;
    ScreenState& sc = s.screens;
    if (!w.window_open) {
        sc.weather_window_moved = false;
        return;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float pt = ImGui::GetIO().Fonts->Fonts[0]->FontSize / 16.0f;
    constexpr const char* id = "###weather_window";
    // At the right top, clear of the status box, the minimap and the info box at the left and
    // tall enough for its rows on a 720 screen, until the pilot drags it elsewhere.
    if (!sc.weather_window_moved) ImGui::SetNextWindowPos(top_right, ImGuiCond_Always, ImVec2(1, 0));
    // No taller than the room below where it stands: a low screen scrolls its rows, it never
    // runs them off the bottom edge.
    const ImGuiWindow* last = ImGui::FindWindowByName(id);
    const float top = sc.weather_window_moved && last != nullptr ? last->Pos.y : top_right.y;
    float bottom = vp->WorkPos.y + vp->WorkSize.y - 14 * pt;
    // At the right it ends above the credit line in the corner under it (drawn before it in this
    // frame), so that its rows never hide the credits.
    const ScreenBox& credit = sc.layout.attribution;
    const float left = last != nullptr ? right - last->Size.x : right - 320 * pt;
    if (!sc.weather_window_moved && credit.shown && credit.x1 > left && credit.x0 < right) bottom = std::min(bottom, credit.y0 - 6 * pt);
    const float room = bottom - top;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, std::max(room, 160 * pt)));
    bool open = true;
    const std::string_view title = weather_window_title();
    const std::string name = fmt::format("{}{}", title, id);
    // Opaque: the flight's boxes and the world behind do not show through its rows.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(9, 12, 17, 255));
    const bool shown = ImGui::Begin(name.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
    ImGui::PopStyleColor();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (GImGui->MovingWindow != nullptr && GImGui->MovingWindow->RootWindow == window) sc.weather_window_moved = true;
    if (shown) {
        menu::note_window_box("weather window", true);
        if (box != nullptr && !window->Hidden) *box = {window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x, window->Pos.y + window->Size.y, true};
        s.screens.drawn.emplace_back(title);
        panel::set_drawn_sink(&s.screens.drawn);
        SlidersAtFullWidth full;
        weather_panel(s, lat, lon, 200);
        panel::set_drawn_sink(nullptr);
    }
    ImGui::End();
    w.window_open = open;
}

}  // namespace vz::main
