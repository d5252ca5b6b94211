#include "panel/autopilot_controls.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/lang.h"
#include "gui/gui.h"
#include "menu/widgets.h"
#include "panel/ui.h"

namespace vz::panel {

void ap_annunciator(const AutopilotSnapshot& ap, float width) {
    ImVec2 p0 = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 66));
    ImVec2 p1(p0.x + width, p0.y + 66);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p0, p1, IM_COL32(10, 14, 10, 255), 4);
    dl->AddRect(ImVec2(p0.x + 0.5f, p0.y + 0.5f), ImVec2(p1.x - 0.5f, p1.y - 0.5f), IM_COL32(52, 55, 60, 255), 4);
    const float w = width, x0 = p0.x, y0 = p0.y, y1 = p1.y;
    if (!ap.has_autopilot) {
        paint(dl, ImVec2((p0.x + p1.x) / 2, (p0.y + p1.y) / 2), menu::Anchor::Centre, menu::tr("no autopilot"), 14, ap_grey);
        return;
    }
    if (!ap.engaged) {
        paint(dl, ImVec2(x0 + 8, y0 + 6), menu::Anchor::TopLeft, pick("AP OFF", "PA ARRÊT", "AP KAPALI"), 18, ap_grey);
        paint_bottom_left(dl, ImVec2(x0 + 8, y1 - 4), fmt::format("ALT SEL {:.0f}", ap.selected_altitude), 13, ap_grey);
        return;
    }
    paint(dl, ImVec2(x0 + 0.03f * w, y0 + 6), menu::Anchor::TopLeft, "AP", 18, ap_green);
    paint(dl, ImVec2(x0 + 0.24f * w, y0 + 6), menu::Anchor::TopLeft, ap.lateral, 18, ap_green);
    paint(dl, ImVec2(x0 + 0.6f * w, y0 + 6), menu::Anchor::TopLeft, ap.vertical, 18, ap_green);
    if (!ap.armed_lateral.empty())
        paint(dl, ImVec2(x0 + 0.24f * w, y0 + 30), menu::Anchor::TopLeft, ap.armed_lateral, 13, ap_white);
    if (!ap.armed_vertical.empty())
        paint(dl, ImVec2(x0 + 0.6f * w, y0 + 30), menu::Anchor::TopLeft, ap.armed_vertical, 13, ap_white);
    if (ap.vertical == "ALT") paint_bottom_left(dl, ImVec2(x0 + 8, y1 - 4), fmt::format("{:.0f} FT", ap.held_altitude), 13, ap_green);
    else if (ap.vertical == "VS")
        paint_bottom_left(dl, ImVec2(x0 + 8, y1 - 4), fmt::format("{:+.0f} FPM", ap.vs_target + 0.0), 13, ap_green);
    if (ap.autothrottle)
        paint_bottom_left(dl, ImVec2(x0 + 0.6f * w, y1 - 4), fmt::format("A/T {:.0f}", ap.speed_target), 13, ap_green);
    if (ap.slow) paint_top_right(dl, ImVec2(p1.x - 6, y0 + 6), menu::tr("SLOW"), 13, ap_amber);
}

namespace {

// The width strip_button() takes for a label at a size.
float strip_width(std::string_view label, float size) {
    ImGui::PushFont(gui::mono_font());
    menu::FontSize fs(size);
    const float w = std::max(50.0f, ImGui::CalcTextSize(label.data(), label.data() + label.size()).x +
                                        2 * ImGui::GetStyle().FramePadding.x);
    ImGui::PopFont();
    return w;
}

bool strip_button(std::string_view label, ImU32 colour, float size, std::string_view hover) {
    ImGui::PushFont(gui::mono_font());
    menu::FontSize fs(size);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    std::string id = fmt::format("{}##ap_mode", label);
    ImVec2 ts = ImGui::CalcTextSize(label.data(), label.data() + label.size());
    ImVec2 pad = ImGui::GetStyle().FramePadding;
    bool clicked = ImGui::Button(id.c_str(), ImVec2(std::max(50.0f, ts.x + 2 * pad.x), std::max(30.0f, ts.y + 2 * pad.y)));
    ImGui::PopStyleColor();
    ImGui::PopFont();
    menu::note_item(fmt::format("ap {}", label));
    note_drawn(label);
    if (!hover.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(hover.size()), hover.data());
    return clicked;
}

}  // namespace

bool mode_button(std::string_view label, bool lit, std::string_view hover) {
    return strip_button(label, lit ? ap_green : ap_white, 15, hover);
}

void autopilot_strip(const AutopilotSnapshot& ap, Commands& out) {
    const bool on = ap.engaged;
    struct Mode {
        const char* label;
        bool lit;
        std::uint8_t code;
        const char* hover;
    };
    const Mode modes[] = {
        {"AP", on, 0, "Autopilot on / off (F5)"},
        {"HDG", on && ap.lateral == "HDG", 1, "Heading: fly the bug (F6)"},
        {"NAV", on && (ap.lateral == "NAV" || ap.lateral == "GPS" || ap.armed_lateral == "NAV"), 2,
         "Follow the VOR radial or localizer on NAV 1 (F7)"},
        {"APR", on && (ap.lateral == "LOC" || ap.armed_lateral == "LOC"), 3, "ILS approach: localizer and glide slope (F8)"},
        {"ALT", on && ap.vertical == "ALT", 4, "Hold this altitude (F9)"},
        {"VS", on && ap.vertical == "VS", 5, "Hold a vertical speed (7)"},
    };
    // The buttons go on as far as the area reaches, then on a new line.
    menu::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
    for (const Mode& m : modes) {
        row.next(strip_width(m.label, 15));
        if (mode_button(m.label, m.lit, menu::tr(m.hover))) out.push_back({m.code, 0});
    }
    if (ap.jet) {
        row.next(strip_width("A/T", 15));
        if (mode_button("A/T", ap.autothrottle, menu::tr("Autothrottle: hold the speed (8)"))) out.push_back({6, 0});
    }
    if (ap.nav_source_gps || ap.route_present) {
        row.next(strip_width(ap.nav_source_gps ? "GPS" : "NAV1", 13));
        std::string_view hover = menu::tr("What NAV follows and the course needle shows: the GPS (the flight plan) or NAV 1 (a VOR, an ILS)");
        if (strip_button(ap.nav_source_gps ? "GPS" : "NAV1", ap.nav_source_gps ? ap_magenta : ap_green, 13, hover))
            out.push_back({13, 0});
    }
}

void value_selector(std::string_view label, std::string_view value, std::uint8_t code_minus, double value_minus,
                    std::uint8_t code_plus, double value_plus, Commands& out) {
    ImGui::BeginGroup();
    text(label, 12, ap_grey, true);
    ImGui::SameLine();
    std::string minus = fmt::format("\u2212##{}", label), plus = fmt::format("+##{}", label);
    if (repeat_button(minus.c_str())) out.push_back({code_minus, value_minus});
    menu::note_item(fmt::format("{} minus", label));
    ImGui::SameLine();
    text(value, 14, ap_amber, true);
    ImGui::SameLine();
    if (repeat_button(plus.c_str())) out.push_back({code_plus, value_plus});
    menu::note_item(fmt::format("{} plus", label));
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(8, 0));
    ImGui::EndGroup();
}

void autopilot_selectors(const PanelSnapshot& p, Commands& out) {
    const AutopilotSnapshot& ap = p.autopilot;
    menu::WrapRow row(4);
    auto place = [&](float width) { row.next(width); };
    place(150);
    value_selector("HDG", fmt::format("{:03.0f}°", ap.heading_bug), 7, -5, 7, 5, out);
    std::string_view now = menu::tr("now");
    place(menu::text_width(now, 14) + 16);
    if (ImGui::Button(fmt::format("{}##bug_now", now).c_str())) out.push_back({8, 0});
    menu::note_item("bug now");
    note_drawn(now);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(menu::tr("Bug to the present heading")).c_str());
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(8, 0));
    place(150);
    value_selector("ALT", fmt::format("{:.0f}", ap.selected_altitude), 9, -100, 9, 100, out);
    place(150);
    value_selector("VS", fmt::format("{:+.0f}", ap.vs_target + 0.0), 10, -100, 10, 100, out);
    if (ap.jet) {
        place(150);
        value_selector("SPD", fmt::format("{:.0f}", ap.speed_target), 11, -5, 11, 5, out);
    }
    place(150);
    value_selector("OBS", fmt::format("{:03.0f}°", p.obs), 12, -1, 12, 1, out);
}

}  // namespace vz::panel
