// The radio-navigation instruments of the flight screen: the NAV 1 course-deviation indicator
// and the ADF dial, painted side by side in a small window while the HUD is shown.
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/gui.h"
#include "main/app.h"
#include "main/screens/flight_panel.h"
#include "main/frame/radios.h"
#include "menu/widgets.h"
#include "panel/ui.h"

namespace vz::main {

namespace {

// Radians per degree.
constexpr double deg = 0.017453292519943295;
constexpr ImU32 text_colour = menu::premultiplied(235, 235, 235, 235), scale = menu::premultiplied(140, 140, 140, 140),
                needle_green = IM_COL32(110, 235, 140, 255), warn = IM_COL32(255, 90, 60, 255), course_amber = IM_COL32(255, 196, 64, 255);

// ax and ay say which part of the text lies on p: 0 is its left or top, 0.5 its middle, 1 its
// right or bottom. The offset is worked out here from the measured size, so the paint call itself
// gets a top-left corner.
void text_at(ImDrawList* dl, ImVec2 p, float ax, float ay, const std::string& t, float size, ImU32 colour) {
    ImGui::PushFont(gui::mono_font());
    ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size());
    ImGui::PopFont();
    panel::paint(dl, ImVec2(p.x - ts.x * ax, p.y - ts.y * ay), menu::Anchor::TopLeft, t, size, colour);
}

}  // namespace

// Without an aircraft the result stays empty and the painter draws neither dial.
NavIndications nav_indications(const AppState& s) {
    NavIndications out;
    if (!s.flight.aircraft) return out;
    const plane::AircraftState& a = *s.flight.aircraft;
    // Both are needed: the master switch on and more than 18 V on the bus.
    const bool powered = a.master_switch && a.bus_volts > 18;
    const airports::Vec3 p{a.position.x, a.position.y, a.position.z};
    out.obs = s.radios.obs;
    if (s.radios.nav1) {
        NavIndication n{*s.radios.nav1, nav::receive(*s.radios.nav1, s.radios.obs, p)};
        // Loss of power clears the reading but keeps the station, so its name and frequency stay
        // on the dial beside the OFF flag.
        if (!powered) {
            n.reading.valid = false;
            n.reading.gs_deviation.reset();
            n.reading.dme_nm.reset();
        }
        out.nav1 = n;
    }
    if (s.radios.adf) {
        auto b = nav::adf_bearing(*s.radios.adf, p, plane::flight_data(a).heading);
        // The bearing is 0 when there is none, so valid must be checked before it is used.
        out.adf = AdfIndication{*s.radios.adf, powered && b.has_value(), b.value_or(0)};
    }
    return out;
}

void nav_instruments_paint(const NavIndications& in) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (in.nav1) {
        const nav::Navaid& st = in.nav1->station;
        const nav::NavReading& r = in.nav1->reading;
        const bool ils = st.kind == nav::NavKind::Ils;
        // Reserves the dial's area in the window's layout; everything below is placed from the
        // rectangle of this item, so it must come before the rectangle is read.
        ImGui::Dummy(ImVec2(220, 128));
        const ImVec2 R0 = ImGui::GetItemRectMin(), R1 = ImGui::GetItemRectMax();
        const ImVec2 M(R0.x + 95, R0.y + 66);
        text_at(dl, R0, 0, 0, fmt::format("NAV1 {} {}", st.ident, frequency_text(st)), 12, text_colour);
        if (r.dme_nm && r.valid) text_at(dl, ImVec2(R1.x, R0.y), 1, 0, fmt::format("DME {:.1f}", *r.dme_nm), 12, text_colour);
        // Five dots each side, 15 apart; the middle one is left out for the larger circle.
        for (int i = -5; i <= 5; ++i)
            if (i != 0) dl->AddCircle(ImVec2(M.x + 15.0f * i, M.y), 2.5f, scale, 12, 1.2f);
        dl->AddCircle(M, 5, scale, 16, 1.2f);
        if (r.valid) {
            // A deviation of 1 puts the needle on the outermost dot, 5 * 15 = 75 from the centre;
            // -0.4 puts it 30 to the left.
            float x = M.x + 75 * static_cast<float>(r.deviation);
            dl->AddLine(ImVec2(x, M.y - 36), ImVec2(x, M.y + 36), needle_green, 3);
            std::string flag = ils ? "LOC" : r.to_from.value_or(false) ? "▲ TO" : "▼ FROM";
            text_at(dl, ImVec2(M.x, M.y + 48), 0.5f, 0.5f, flag, 11, text_colour);
        } else {
            text_at(dl, ImVec2(M.x, M.y - 22), 0.5f, 0.5f, "OFF", 14, warn);
        }
        // An ILS shows its own fixed course; other stations show the one the pilot has selected.
        text_at(dl, ImVec2(R0.x, R1.y), 0, 1, fmt::format("CRS {:03.0f}", ils ? st.course_deg : in.obs), 12, course_amber);
        if (ils) {
            const float x = R1.x - 12;
            for (int j = -2; j <= 2; ++j) dl->AddCircle(ImVec2(x, M.y + 16.0f * j), j == 0 ? 4.0f : 2.5f, scale, 12, 1.2f);
            text_at(dl, ImVec2(x, R1.y), 0.5f, 1, "GS", 10, scale);
            if (r.gs_deviation) {
                // A deviation of 1 lifts the diamond 32, onto the top dot (2 * 16). The minus is
                // there because screen y grows downwards.
                float y = M.y - 32 * static_cast<float>(*r.gs_deviation);
                dl->AddQuadFilled(ImVec2(x, y - 6), ImVec2(x + 6, y), ImVec2(x, y + 6), ImVec2(x - 6, y), needle_green);
            } else {
                text_at(dl, ImVec2(x, M.y - 44), 0.5f, 0.5f, "OFF", 10, warn);
            }
        }
    }
    if (in.adf) {
        // Puts the ADF to the right of the NAV dial; without that dial there is no item to stand
        // beside.
        if (in.nav1) ImGui::SameLine();
        ImGui::Dummy(ImVec2(110, 128));
        const ImVec2 R0 = ImGui::GetItemRectMin(), R1 = ImGui::GetItemRectMax();
        // Raised by 6 to leave room for the station line at the bottom.
        const ImVec2 N((R0.x + R1.x) / 2, (R0.y + R1.y) / 2 - 6);
        dl->AddCircle(N, 44, scale, 48, 1.2f);
        for (int k = 0; k < 12; ++k) {
            double a = k * 30 * deg;
            // Every third tick, at 0, 90, 180 and 270 degrees, starts further in and is longer.
            float inner = k % 3 == 0 ? 36.0f : 40.0f;
            ImVec2 d(static_cast<float>(std::sin(a)), static_cast<float>(-std::cos(a)));
            dl->AddLine(ImVec2(N.x + d.x * inner, N.y + d.y * inner), ImVec2(N.x + d.x * 44, N.y + d.y * 44), scale, 1.2f);
        }
        text_at(dl, ImVec2(N.x, N.y - 30), 0.5f, 0.5f, "▲", 9, scale);
        if (in.adf->valid) {
            // Zero points up and angles grow clockwise: a bearing of 90 gives (1, 0), to the
            // right. The needle runs through the centre, with the dot marking the end towards the
            // station.
            ImVec2 d(static_cast<float>(std::sin(in.adf->bearing * deg)), static_cast<float>(-std::cos(in.adf->bearing * deg)));
            ImVec2 head(N.x + 38 * d.x, N.y + 38 * d.y);
            dl->AddLine(ImVec2(N.x - 34 * d.x, N.y - 34 * d.y), head, course_amber, 2.5f);
            dl->AddCircleFilled(head, 3.5f, course_amber);
        } else {
            text_at(dl, N, 0.5f, 0.5f, "OFF", 13, warn);
        }
        text_at(dl, ImVec2(N.x, R1.y), 0.5f, 1, fmt::format("ADF {} {}", in.adf->station.ident, frequency_text(in.adf->station)), 11,
                text_colour);
    }
}

}  // namespace vz::main
