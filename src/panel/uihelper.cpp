#include "panel/uihelper.h"

#include <algorithm>
#include <cfloat>

#include <imgui_internal.h>

#include "menu/widgets.h"

namespace vz::uihelper {

bool field_response(bool changed) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // A release of the pointer on it (a click) or the end of a drag deactivates the field; a
    // press by keyboard or gamepad counts as its click too.
    const bool released = ImGui::IsItemDeactivated() || ImGui::IsItemClicked(ImGuiMouseButton_Left) ||
                          (g.NavActivateId != 0 && g.NavActivateId == ImGui::GetItemID());
    if (released && g.NavId != 0 && g.NavId == ImGui::GetItemID()) {
        g.NavId = 0;
        g.NavDisableHighlight = true;
    }
    return changed;
}

void value_over_grab(std::string_view text) {
    if (text.empty()) return;
    const ImGuiStyle& st = ImGui::GetStyle();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ImVec2 ts = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    // Where the slider centres its text, and the slider's look there, made opaque over the
    // window's fill.
    const ImVec2 at(std::max(a.x, a.x + (b.x - a.x - ts.x) * 0.5f), std::max(a.y, a.y + (b.y - a.y - ts.y) * 0.5f));
    const ImGuiCol face = ImGui::IsItemActive() ? ImGuiCol_FrameBgActive : ImGui::IsItemHovered() ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg;
    const ImVec4 f = st.Colors[face], w = st.Colors[ImGuiCol_WindowBg];
    const ImVec4 plate(f.x * f.w + w.x * (1 - f.w), f.y * f.w + w.y * (1 - f.w), f.z * f.w + w.z * (1 - f.w), st.Alpha);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), true);
    dl->AddRectFilled(ImVec2(at.x - 3, a.y + 1), ImVec2(at.x + ts.x + 3, b.y - 1), ImGui::ColorConvertFloat4ToU32(plate));
    dl->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    dl->PopClipRect();
}

ImVec2 badge_size(std::string_view text) {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* font = atlas->Fonts.Size > 0 ? atlas->Fonts[0] : ImGui::GetFont();
    ImVec2 ts = font->CalcTextSizeA(10.5f, FLT_MAX, 0, text.data(), text.data() + text.size());
    return ImVec2(ts.x + 12, ts.y + 4);
}

void badge(ImDrawList* dl, ImVec2 at, std::string_view text) {
    const ImVec2 size = badge_size(text);
    dl->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), menu::premultiplied(255, 196, 64, 255), 4);
    if (text.empty()) return;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* font = atlas->Fonts.Size > 0 ? atlas->Fonts[0] : ImGui::GetFont();
    dl->AddText(font, 10.5f, ImVec2(at.x + 6, at.y + 2), menu::premultiplied(24, 18, 4, 255), text.data(), text.data() + text.size());
}

}  // namespace vz::uihelper
