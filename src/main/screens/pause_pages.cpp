// The pause screen's Settings, Graphics, Controls and Bindings pages, and the drawing helpers
// that the settings pages share between the start menu and the pause screen.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>
#include <imgui.h>

#include "main/app.h"
#include "main/screens/lesson_screens.h"
#include "main/screens/menu.h"
#include "main/screens/settings_pages.h"
#include "menu/help.h"
#include "menu/widgets.h"
#include "panel/uihelper.h"
#include "scenery/maptiles.h"

namespace vz::main {

namespace {

std::string_view t(std::string_view english) { return menu::tr(english); }

void grid_row(AppState& s, std::string_view name) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    page_text(s, name, 13, menu::light_text);
    ImGui::TableNextColumn();
}

void grid_heading(AppState& s, std::string_view text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    menu::section_heading(text);
    note_drawn(s, text);
}

bool state_checkbox(AppState& s, const char* id, bool& value, std::string_view on, std::string_view off) {
    std::string_view text = value ? on : off;
    bool changed = ImGui::Checkbox(fmt::format("{}##{}", text, id).c_str(), &value);
    menu::note_item(id);
    note_drawn(s, text);
    return changed;
}

bool slider(AppState& s, const char* id, float& value, float lo, float hi, const std::string& text, ImGuiSliderFlags flags = 0) {
    ImGui::SetNextItemWidth(200);
    bool changed = ImGui::SliderFloat(id, &value, lo, hi, slider_format(text).c_str(), flags | ImGuiSliderFlags_AlwaysClamp);
    uihelper::value_over_grab(text);
    menu::note_item(id);
    note_drawn(s, text);
    return changed;
}

// Live traffic off: what was tracked goes at once, and the answer waiting in the link too.
void set_live_traffic(AppState& s, bool on) { live::set_enabled(s.traffic, *s.traffic_link, *s.live_traffic_enabled, on); }

}  // namespace

std::string_view traffic_service_host(const AppState& s) {
    std::string_view host = s.traffic_service.host;
    if (auto p = host.find("://"); p != std::string_view::npos) host.remove_prefix(p + 3);
    return host;
}

std::string_view traffic_service_name(const AppState& s) {
    std::string_view host = traffic_service_host(s);
    if (host.starts_with("api.")) host.remove_prefix(4);
    return host;
}

std::string live_traffic_note(const AppState& s) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(live::Rhythm{}.period).count();
    return fmt::format(fmt::runtime(t("Asks {} every {} s for the aircraft within {} NM of yours.")), traffic_service_host(s),
                       seconds, live::request_radius_nm);
}

void page_text(AppState& s, std::string_view text, float size, ImU32 colour, bool wrap) {
    if (wrap) menu::wrapped_label(text, size, colour);
    else menu::label(text, size, colour);
    note_drawn(s, text);
}

void note_drawn(AppState& s, std::string_view text) { s.screens.drawn.emplace_back(text); }

bool page_button(AppState& s, std::string_view text, std::string_view id, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    menu::FontSize fs(13);
    bool clicked = ImGui::SmallButton(fmt::format("{}##{}", text, id).c_str());
    if (!enabled) ImGui::EndDisabled();
    menu::note_item(id);
    note_drawn(s, text);
    return clicked && enabled;
}

std::string fov_text(float degrees) { return fmt::format(fmt::runtime(t("{:.0f}° vertical")), degrees); }
std::string look_speed_text(double speed) { return fmt::format("{:.2f}×", speed); }

void settings_grid(AppState& s) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));
    if (!ImGui::BeginTable("##settings_grid", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::PopStyleVar();
        return;
    }
    grid_heading(s, t("LANGUAGE"));
    grid_row(s, t("Language"));
    language_selector(s);

    grid_heading(s, t("SOUND"));
    grid_row(s, t("Sound"));
    state_checkbox(s, "sound", s.sound_on, t("on"), t("off"));
    grid_row(s, t("Volume"));
    ImGui::BeginDisabled(!s.sound_on);
    slider(s, "##volume", s.volume, 0, 1, percent_text(s.volume));
    ImGui::EndDisabled();

    grid_heading(s, t("VIEW"));
    grid_row(s, t("Camera"));
    std::string_view chase = t("Chase");
    if (ImGui::RadioButton(fmt::format("{}##chase", chase).c_str(), s.camera == 0)) s.camera = 0;
    menu::note_item("camera chase");
    note_drawn(s, chase);
    ImGui::SameLine();
    if (ImGui::RadioButton("Cockpit##cockpit", s.camera == 1)) s.camera = 1;
    menu::note_item("camera cockpit");
    note_drawn(s, "Cockpit");
    grid_row(s, t("Cockpit field of view"));
    slider(s, "##fov", s.cockpit_fov, 35, 85, fov_text(s.cockpit_fov));
    grid_row(s, t("Mouse look speed"));
    float look = static_cast<float>(s.mouse_look_speed);
    if (slider(s, "##look", look, 0.25f, 3.0f, look_speed_text(s.mouse_look_speed), ImGuiSliderFlags_Logarithmic))
        s.mouse_look_speed = look;
    grid_row(s, "HUD");
    state_checkbox(s, "hud", s.hud, t("shown"), t("hidden"));
    grid_row(s, t("Map"));
    state_checkbox(s, "minimap", s.minimap.shown, t("Show minimap"), t("Show minimap"));
    grid_row(s, t("Landing guidance"));
    state_checkbox(s, "guidance", s.minimap.landing_guidance, t("Approach arrows and tunnel"), t("Approach arrows and tunnel"));
    grid_row(s, t("Minimap size"));
    float size = s.minimap.width;
    if (slider(s, "##minimap_size", size, 240, 640, fmt::format("{:.0f} px", size))) {
        float stepped = std::clamp(std::round(size / 10.0f) * 10.0f, 240.0f, 640.0f);
        if (stepped != s.minimap.width) s.minimap.width = s.minimap.height = stepped;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", std::string(t("The map fits the window and keeps this size when you resume flight.")).c_str());

    grid_heading(s, t("TRAFFIC"));
    grid_row(s, t("Live air traffic"));
    bool live = s.live_traffic_enabled->load();
    std::string service = fmt::format(fmt::runtime(t("real aircraft, from {}")), traffic_service_name(s));
    if (ImGui::Checkbox(fmt::format("{}##live_traffic", service).c_str(), &live)) set_live_traffic(s, live);
    menu::note_item("live traffic");
    note_drawn(s, service);
    page_text(s, live_traffic_note(s), 11, menu::muted_text, true);
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

void settings_page(AppState& s) {
    // The club account first, as in the start menu's settings, so a pupil can sign in mid-flight.
    std::string_view club = pick("CLUB ACCOUNT", "COMPTE DU CLUB", "KULÜP HESABI");
    menu::section_heading(club);
    note_drawn(s, club);
    club_sign_in_page(s);
    ImGui::Dummy(ImVec2(0, 8));
    settings_grid(s);
    ImGui::Dummy(ImVec2(0, 6));
    photoreal_page(s);
    ImGui::Dummy(ImVec2(0, 8));
    menu::section_heading(t("INTERNET CONNECTION"));
    note_drawn(s, t("INTERNET CONNECTION"));
    network_check_page(s);
    ImGui::Dummy(ImVec2(0, 10));
    page_text(s,
              s.pad_drives_ui ? t("In flight, View switches the camera.")
                            : t("Shortcuts in flight: U sound, C camera, H HUD, F2 anti-aliasing. Resolution, shadows and "
                                "the rest are on the Graphics page."),
              12, menu::muted_text, true);
}

void pause_graphics_page(AppState& s) {
    ImGui::PushItemWidth(200);
    graphics_page(s);
    ImGui::PopItemWidth();
    ImGui::Dummy(ImVec2(0, 6));
    bool photoreal = false;
    if (s.map_tiles) photoreal = s.map_tiles->photoreal_enabled.load();
    page_text(s,
              fmt::format(fmt::runtime(t("Google's photorealistic 3D cities ({}) have their own switch and detail level under "
                                         "Settings › Map imagery.")),
                          t(photoreal ? "on" : "off")),
              11.5f, menu::muted_text, true);
}

void pause_bindings_page(AppState& s) { controls_page(s); }

namespace {

struct ReadoutRow {
    std::string_view label;
    double value, raw;
    bool two_sided;
};

void readout_rows(AppState& s, const std::array<ReadoutRow, 4>& rows) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 1.5f));
    if (!ImGui::BeginTable("##gamepad_now", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::PopStyleVar();
        return;
    }
    const ImU32 lit = menu::premultiplied(255, 190, 60, 255);
    for (const ReadoutRow& r : rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        page_text(s, r.label, 12, menu::light_text);
        ImGui::TableNextColumn();
        ImVec2 at = ImGui::GetCursorScreenPos();
        const float w = 150, h = 10;
        ImGui::Dummy(ImVec2(w, h));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(at, ImVec2(at.x + w, at.y + h), menu::premultiplied(20, 20, 20, 20), 3);
        bool active = std::fabs(r.value) > 0.001;
        float x0 = r.two_sided ? at.x + w / 2 : at.x;
        float x1 = x0 + static_cast<float>(r.value) * (r.two_sided ? w / 2 : w);
        dl->AddRectFilled(ImVec2(std::min(x0, x1), at.y), ImVec2(std::max(x0, x1), at.y + h), active ? lit : menu::amber, 3);
        ImGui::TableNextColumn();
        page_text(s, fmt::format("{:+.0f}%  ({:+.2f})", r.value * 100, r.raw), 11.5f, active ? lit : menu::muted_text);
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

void gamepad_now(AppState& s) {
    const auto& p = s.pad;
    const auto& c = p.pad_controls;
    page_text(s, t("GAMEPAD NOW"), 12, menu::muted_text);
    const std::array<ReadoutRow, 4> rows = {{
        {t("Left stick ← →  (roll)"), c.roll, p.pad_raw[0], true},
        {t("Left stick ↑ ↓  (pitch)"), c.pitch, p.pad_raw[1], true},
        {t("LT  (left rudder)"), p.pad_triggers[0], p.pad_raw[4], false},
        {t("RT  (right rudder)"), p.pad_triggers[1], p.pad_raw[5], false},
    }};
    readout_rows(s, rows);
    if (page_button(s, t("Centre the gamepad"), "centre gamepad")) {
        s.pad.recentre_request = true;
        s.message.set(std::string(t("Gamepad centred: its sticks and triggers as they rest now read 0.")), s.real_clock, 4);
    }
    ImGui::SameLine(0, 8);
    page_text(s, t("Hands off the sticks and triggers, then press it. With nothing touched all four should read 0%."), 11,
              menu::muted_text, true);
}

}  // namespace

void pause_controls_page(AppState& s) {
    if (!s.bindings.keys.empty()) page_text(s, t("Some keys have been moved: see Bindings."), 12, menu::amber);
    if (s.pad_drives_ui) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
        ImGui::BeginGroup();
        gamepad_now(s);
        ImGui::EndGroup();
        ImGui::PopStyleVar();
        ImGui::Dummy(ImVec2(0, 6));
        menu::gamepad_help();
    } else {
        menu::key_help(ImGui::GetContentRegionAvail().x * 0.5f - 4, 3, bound_key_text(s.bindings));
    }
}

}  // namespace vz::main
