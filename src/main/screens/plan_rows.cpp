// The flight plan's and the autopilot's rows of the pause menu's pages.
#include "main/screens/plan_rows.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "aircraft/aircraft.h"
#include "autopilot.h"
#include "core/lang.h"
#include "main/app.h"
#include "main/frame/autopilot_command.h"
#include "main/screens/flight_panel_ui.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "route.h"

namespace vz::main {

double cruise_step(const aircraft::Spec& spec) { return spec.is_jet() ? 1000 : 500; }

void step_cruise(const aircraft::Spec& spec, route::Route& r, autopilot::Autopilot& ap, int direction) {
    const double old = r.cruise_altitude;
    const double step = cruise_step(spec);
    r.cruise_altitude = direction < 0 ? std::max(old - step, lowest_cruise) : std::min(old + step, highest_cruise);
    if (r.cruise_altitude == old || ap.selected_altitude != old) return;
    // The select was the cruise; an altitude hold at it keeps flying what it holds.
    if (ap.engaged && ap.vertical_mode == 1 && ap.held_altitude == old) return;
    ap.selected_altitude = r.cruise_altitude;
}

std::optional<double> descent_point_nm(const aircraft::Spec& spec, const route::Route& r) {
    if (r.waypoints.empty()) return std::nullopt;
    const double destination_ft = r.waypoints.back().elevation / 0.3048;
    double rate = 300, allowance = 4;  // NM per ft above the field, and the NM added
    if (spec.is_jet()) {
        const bool supersonic_liner = spec.flutter_mach > 1.5 && spec.fuel_capacity > 50000 && r.cruise_altitude > 40000;
        rate = supersonic_liner ? 180 : 280;
        allowance = supersonic_liner ? 30 : 15;
    }
    return std::max(0.0, r.cruise_altitude - destination_ft) / rate + allowance;
}

void clear_flight_plan(AppState& s) {
    s.route.reset();
    s.route_guidance.reset();
    s.approach_setup.reset();
    s.autopilot.nav_source_gps = false;
}

void route_cruise_row(const aircraft::Spec& spec, route::Route& r, autopilot::Autopilot& ap) {
    panel::text(pick("Cruise", "Croisière", "Seyir irtifası"), 12, panel_ui::grey_u32);
    ImGui::SameLine();
    menu::FontSize fs(13);
    if (panel::repeat_button("\u2212##cruise")) step_cruise(spec, r, ap, -1);
    menu::note_item("cruise -");
    ImGui::SameLine();
    panel::text(fmt::format("{:.0f} ft", r.cruise_altitude), 13, panel_ui::amber_u32, true);
    ImGui::SameLine();
    if (panel::repeat_button("+##cruise")) step_cruise(spec, r, ap, 1);
    menu::note_item("cruise +");
    if (auto d = descent_point_nm(spec, r)) {
        ImGui::SameLine();
        panel::text(fmt::format(fmt::runtime(pick("descent {:.0f} NM out", "descente à {:.0f} NM", "alçalma {:.0f} NM kala")), *d), 11.5f,
                    panel_ui::grey_u32);
    }
}

void route_buttons_row(AppState& s) {
    const std::string_view source = s.autopilot.nav_source_gps ? pick("NAV follows: GPS", "NAV suit : GPS", "NAV kaynağı: GPS")
                                                               : pick("NAV follows: NAV 1", "NAV suit : NAV 1", "NAV kaynağı: NAV 1");
    if (panel_ui::button(source, "plan source")) autopilot_command(s, 13, 0);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", std::string(pick("What the autopilot's NAV follows and the course needle shows",
                                                 "Ce que suit la NAV du PA et qu'affiche l'aiguille",
                                                 "Otopilotun NAV'ının izlediği ve rota iğnesinin gösterdiği"))
                                    .c_str());
    ImGui::SameLine();
    if (panel_ui::button(pick("Clear the plan", "Effacer le plan", "Planı sil"), "clear plan")) clear_flight_plan(s);
}

void time_rate_row(AppState& s) {
    panel::text(pick("Time", "Temps", "Zaman"), 12, panel_ui::grey_u32);
    for (double rate : {1.0, 2.0, 4.0, 8.0, 16.0}) {
        ImGui::SameLine();
        const std::string label = fmt::format("x{:.0f}", rate);
        menu::FontSize fs(12.5f);
        const bool in_use = s.time_rate == rate;
        if (ImGui::Selectable(fmt::format("{}##time_rate", label).c_str(), in_use, 0, ImGui::CalcTextSize(label.c_str())))
            time_rate_command(s, rate);
        menu::note_item(fmt::format("time x{:.0f}", rate), in_use);
        panel::note_drawn(label);
    }
}

void autopilot_keys_grid() {
    struct Row {
        std::array<const char*, 3> keys, meaning;
    };
    static constexpr std::array<Row, 8> rows{{
        {{"F5", "F5", "F5"}, {"autopilot on / off", "pilote automatique", "otopilot aç / kapat"}},
        {{"F6 F7 F8", "F6 F7 F8", "F6 F7 F8"}, {"HDG  NAV  APR", "HDG  NAV  APR", "HDG  NAV  APR"}},
        {{"F9  7  8", "F9  7  8", "F9  7  8"}, {"ALT  VS  A/T", "ALT  VS  A/T", "ALT  VS  A/T"}},
        {{"-  =", "-  =", "*  - (0'ın sağı)"}, {"heading bug", "repère de cap", "yön işaretçisi"}},
        {{"9  0", "9  0", "9  0"}, {"selected altitude -/+ 100 ft", "altitude sélectionnée -/+ 100 ft", "seçili irtifa -/+ 100 ft"}},
        {{";  '", "M  ù", "Ş  İ"}, {"vertical speed -/+ 100 fpm", "vitesse verticale -/+ 100 ft/min", "dikey hız -/+ 100 ft/dk"}},
        {{"F11", "F11", "F11"},
         {"instrument panel window (second screen)", "fenêtre tableau de bord (second écran)", "gösterge paneli penceresi (ikinci ekran)"}},
        {{"F10", "F10", "F10"},
         {"time x1 / x2 / x4 / x8 / x16 in the cruise", "temps x1 / x2 / x4 / x8 / x16 en croisière",
          "seyirde zaman x1 / x2 / x4 / x8 / x16"}},
    }};
    const int lang = static_cast<int>(language());
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 2));
    if (ImGui::BeginTable("##ap_keys", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        for (const Row& r : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            panel::text(r.keys[lang], 12, panel_ui::near_white_u32, true);
            ImGui::TableNextColumn();
            panel::text(r.meaning[lang], 11.5f, panel_ui::grey_u32);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar(2);
}

}  // namespace vz::main
