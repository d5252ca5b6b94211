#pragma once
// Scrolling a GUI area with the mouse wheel until an item lies in its view, as a pupil scrolls
// to a button before clicking it; shared by the tests that drive the program's screens.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace vz::test {

struct ViewRect {
    ImVec2 min, max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

// What the GUI window whose name holds `name` shows of its content (its inner clip rectangle);
// none when no such window was drawn.
inline std::optional<ViewRect> window_view(ImGuiContext* gui, std::string_view name) {
    for (ImGuiWindow* w : gui->Windows)
        if (w->WasActive && std::string_view(w->Name).find(name) != std::string_view::npos)
            return ViewRect{w->InnerClipRect.Min, w->InnerClipRect.Max};
    return std::nullopt;
}

// Turns the wheel over the view until the item lies wholly in it: several notches at a time
// while the item is far (once a notch has shown how far it moves the page, as many notches as
// the item still lies away, at most 5). Gives what went wrong, empty when the item is in view.
inline std::string scroll_into_view(const std::function<std::optional<ViewRect>()>& item,
                                    const std::function<std::optional<ViewRect>()>& view,
                                    const std::function<void(ImVec2 at, int notches)>& wheel) {
    float per_notch = 0;
    for (int i = 0; i < 40; ++i) {
        const auto v = view();
        if (!v) return "the area is not drawn";
        const auto r = item();
        if (!r) return "the item is not on the screen";
        if (r->min.y >= v->min.y && r->max.y <= v->max.y) return {};
        const bool below = r->max.y > v->max.y;
        const float away = below ? r->max.y - v->max.y : v->min.y - r->min.y;
        const int notches = per_notch > 0 ? std::clamp(static_cast<int>(away / per_notch), 1, 5) : 1;
        wheel(v->centre(), below ? -notches : notches);
        const auto after = item();
        if (!after) return "the item left the screen";
        const float moved = std::abs(after->min.y - r->min.y) / static_cast<float>(notches);
        if (moved > 0) per_notch = moved;
    }
    return "the wheel did not bring the item into view";
}

}  // namespace vz::test
