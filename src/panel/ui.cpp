#include "panel/ui.h"

#include <unordered_map>

#include <imgui_internal.h>

#include "gui/gui.h"

namespace vz::panel {

namespace {
std::vector<std::string>* g_sink = nullptr;
// Whether a gamepad's A button holds the focused widget in this GUI frame.
bool g_pad_hold = false;

// The hold pairs by widget id; a widget that is not drawn while held is forgotten on its next
// unheld frame.
std::unordered_map<ImGuiID, std::pair<double, double>>& hold_pairs() {
    static std::unordered_map<ImGuiID, std::pair<double, double>> pairs;
    return pairs;
}
}  // namespace

void set_drawn_sink(std::vector<std::string>* sink) { g_sink = sink; }
void note_drawn(std::string_view t) {
    if (g_sink != nullptr) g_sink->emplace_back(t);
}

void text(std::string_view t, float size, ImU32 colour, bool mono) {
    if (mono) ImGui::PushFont(gui::mono_font());
    menu::label(t, size, colour);
    if (mono) ImGui::PopFont();
    note_drawn(t);
}

void wrapped_text(std::string_view t, float size, ImU32 colour) {
    menu::wrapped_label(t, size, colour);
    note_drawn(t);
}

void paint(ImDrawList* dl, ImVec2 at, menu::Anchor anchor, std::string_view t, float size, ImU32 colour, bool mono) {
    if (mono) ImGui::PushFont(gui::mono_font());
    menu::paint_text(dl, at, anchor, t, size, colour);
    if (mono) ImGui::PopFont();
    note_drawn(t);
}

void paint_bottom_left(ImDrawList* dl, ImVec2 at, std::string_view t, float size, ImU32 colour) {
    ImGui::PushFont(gui::mono_font());
    float h = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size()).y;
    menu::paint_text(dl, ImVec2(at.x, at.y - h), menu::Anchor::TopLeft, t, size, colour);
    ImGui::PopFont();
    note_drawn(t);
}

void paint_top_right(ImDrawList* dl, ImVec2 at, std::string_view t, float size, ImU32 colour) {
    ImGui::PushFont(gui::mono_font());
    float w = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size()).x;
    menu::paint_text(dl, ImVec2(at.x - w, at.y), menu::Anchor::TopLeft, t, size, colour);
    ImGui::PopFont();
    note_drawn(t);
}

void space(float points) { ImGui::Dummy(ImVec2(0, points)); }

bool hold_repeat_step(std::optional<std::pair<double, double>>& pair, bool held, double now) {
    if (!held) {
        pair.reset();
        return false;
    }
    if (!pair) {
        pair = std::pair{now, now + 0.4};
        return false;
    }
    if (pair->second > now) return false;
    pair->second = now + (now - pair->first <= 2.0 ? 0.08 : 0.02);
    return true;
}

void set_pad_hold(bool held) { g_pad_hold = held; }

bool hold_repeat() {
    ImGuiID id = ImGui::GetItemID();
    bool held = (ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) ||
                (g_pad_hold && ImGui::IsItemFocused());
    auto& pairs = hold_pairs();
    std::optional<std::pair<double, double>> pair;
    if (auto it = pairs.find(id); it != pairs.end()) pair = it->second;
    bool step = hold_repeat_step(pair, held, ImGui::GetTime());
    if (pair) pairs[id] = *pair;
    else pairs.erase(id);
    return step;
}

bool repeat_button(const char* label, ImVec2 size) {
    bool clicked = ImGui::Button(label, size);
    std::string_view shown(label);
    note_drawn(shown.substr(0, shown.find("##")));
    return hold_repeat() || clicked;
}

}  // namespace vz::panel
