#include "panel/uihelper.h"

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
