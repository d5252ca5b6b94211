#pragma once
// What overflowed in the GUI's last frame: a box whose contents reach past its visible inside
// without a scroll bar, a table cell wider than its column, or a box lying partly off the
// screen; one line each.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace vz::test {

inline std::vector<std::string> cut_boxes() {
    std::vector<std::string> out;
    ImGuiContext& g = *GImGui;
    const ImVec2 screen = g.IO.DisplaySize;
    constexpr float slack = 1.0f;
    for (ImGuiWindow* w : g.Windows) {
        if (!w->Active || w->Hidden || w->SkipItems || (w->Flags & ImGuiWindowFlags_Tooltip)) continue;
        if (std::string_view(w->Name).starts_with("Debug##")) continue;
        if (!(w->Flags & ImGuiWindowFlags_ChildWindow) &&
            (w->Pos.x < -slack || w->Pos.y < -slack || w->Pos.x + w->Size.x > screen.x + slack || w->Pos.y + w->Size.y > screen.y + slack))
            out.push_back(fmt::format("{}: off the screen ({:.0f},{:.0f} {:.0f}x{:.0f})", w->Name, w->Pos.x, w->Pos.y, w->Size.x, w->Size.y));
        const ImRect inside = w->InnerClipRect;
        if (!w->ScrollbarX && w->DC.CursorMaxPos.x > inside.Max.x + slack)
            out.push_back(fmt::format("{}: {:.0f} wider than its box", w->Name, w->DC.CursorMaxPos.x - inside.Max.x));
        if (!w->ScrollbarY && w->DC.CursorMaxPos.y > inside.Max.y + slack)
            out.push_back(fmt::format("{}: {:.0f} taller than its box", w->Name, w->DC.CursorMaxPos.y - inside.Max.y));
    }
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        ImGuiTable* t = g.Tables.TryGetMapData(i);
        if (t == nullptr || t->LastFrameActive != g.FrameCount || (t->Flags & ImGuiTableFlags_ScrollX)) continue;
        for (int c = 0; c < t->ColumnsCount; ++c) {
            const ImGuiTableColumn& col = t->Columns[c];
            if (!col.IsEnabled || !col.IsVisibleX || (col.Flags & ImGuiTableColumnFlags_NoClip)) continue;
            const float over = std::max(col.ContentMaxXUnfrozen, col.ContentMaxXFrozen) - col.ClipRect.Max.x;
            if (over > slack)
                out.push_back(fmt::format("{} table {:#x} column {}: {:.0f} wider than the column", t->OuterWindow->Name, t->ID, c, over));
        }
    }
    return out;
}


}  // namespace vz::test
