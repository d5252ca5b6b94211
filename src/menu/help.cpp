#include "menu/help.h"

#include <array>
#include <cfloat>

#include <fmt/format.h>

#include <imgui_internal.h>

#include "menu/widgets.h"
#include "panel/glyphs.h"

namespace vz::menu {

namespace {

constexpr HelpRow kPadFlying[] = {
    {"LS", "pitch and roll"},
    {"LT / RT", "rudder left / right"},
    {"A / B", "throttle up / down (hold)"},
    {"X", "wheel brakes (hold)"},
    {"Y + B", "parking brake on / off"},
    {"Y + X", "autopilot on / off"},
    {"Y + Up / Down", "trim nose down / up"},
    {"LB / RB", "flaps up / down a notch"},
    {"L3", "landing gear"},
    {"RS", "look around"},
    {"R3", "reset the view"},
    {"Dpad", "quick views"},
    {"View", "chase / cockpit camera"},
    {"A", "at full power, held on: reheat"},
    {"B", "at idle on the ground, held on: reversers"},
    {"Y + RB", "time faster (x2 to x16)"},
    {"Y + LB", "time back to x1"},
    {"Y + L3", "battery master on / off"},
    {"Y + R3", "magnetos on / off"},
    {"Y + RT / LT", "mixture richer / leaner (hold)"},
    {"Y + A", "starter (hold)"},
    {"Y + Left", "heading indicator to the compass"},
    {"Y + Menu", "start / stop the engine in one go"},
    {"A", "fly again after a crash"},
};
constexpr HelpRow kPadMenus[] = {
    {"Menu", "pause menu"},
    {"Y + View", "flight panel (beside the flying)"},
    {"Dpad", "move between choices"},
    {"A", "press / choose"},
    {"Left / Right", "slide a slider"},
    {"A", "held on a − or +: keeps turning"},
    {"LB / RB", "turn the page"},
    {"B", "back, close"},
};
constexpr HelpRow kPadGlobe[] = {
    {"LS", "turn the globe"},
    {"LT / RT", "zoom out / in"},
    {"X", "start at the crosshair"},
    {"Menu", "take off"},
    {"View", "settings and this controls list"},
};

constexpr HelpRow kKeysFlying[] = {
    {"W / S", "pitch down / up"},
    {"A / D", "roll left / right"},
    {"Q / E", "rudder left / right"},
    {"Shift / Ctrl", "throttle up / down"},
    {"Space", "boost"},
    {"B", "wheel brakes"},
    {"F / V", "flaps down / up a notch"},
    {"L", "landing gear down / up"},
    {"/", "speedbrake (airliners)"},
    {"6", "slide the canopy open / shut (Robin)"},
    {"Z", "thrust reversers, on the ground (hold)"},
    {"K", "set the heading indicator to the compass"},
    {"Num 7 / Num 1", "trim nose down / up"},
    {"F4", "start / stop the engine (automatic)"},
    {"Ins", "battery master switch"},
    {"I", "magnetos on / off (jets: fuel controls)"},
    {"O", "starter (hold; jets: engage)"},
    {"Page Up / Down", "mixture richer / leaner"},
    {"J", "navigation instruments (VOR, ILS, ADF)"},
    {"[ / ]", "OBS course left / right"},
    {"X", "altimeter to the QNH"},
    {".", "parking brake"},
};
constexpr HelpRow kKeysAutopilot[] = {
    {"F5", "autopilot on / off"},
    {"F6 / F7 / F8", "HDG / NAV / APR (ILS)"},
    {"F9 / 7 / 8", "ALT / VS / autothrottle"},
    {"- / =", "heading bug left / right"},
    {"9 / 0", "selected altitude down / up"},
    {"; / '", "vertical speed down / up"},
    {"F11", "instrument panel window (second screen)"},
    {"F10", "time acceleration x1-x16 (autopilot on, cruise)"},
};
constexpr HelpRow kKeysView[] = {
    {"C", "chase / cockpit camera"},
    {"Mouse drag", "look around"},
    {"Mouse wheel", "camera distance / cockpit zoom"},
    {"H", "hide / show the HUD"},
    {"`", "hide / show the minimap"},
    {"F12", "screenshot"},
};
constexpr HelpRow kKeysWorld[] = {
    {"T / Y", "time of day forward / back"},
    {"N / M", "more / fewer clouds"},
    {"F3", "weather & time window"},
};
constexpr HelpRow kKeysGame[] = {
    {"Tab", "flight panel: lessons, places, radios, autopilot, weather"},
    {"Esc", "pause menu: settings, globe, quit"},
    {"P", "pause without the menu"},
    {"G", "go to a place or address"},
    {"R", "respawn in the air"},
    {"U", "sound on / off"},
    {"F2", "anti-aliasing (TAA) on / off"},
    {"F1", "quick key reference"},
};
constexpr HelpRow kKeysPad[] = {
    {"Left stick", "pitch and roll"},
    {"LT / RT", "rudder left / right"},
    {"A / B", "throttle up / down (hold)"},
    {"X", "wheel brakes (hold)"},
    {"Y + B", "parking brake on / off"},
    {"Y + D-pad up / dn", "trim nose down / up"},
    {"LB / RB", "flaps up / down a notch"},
    {"Left stick click", "landing gear"},
    {"Right stick", "look around"},
    {"Right stick click", "reset the view"},
    {"D-pad", "quick views"},
    {"View", "chase / cockpit camera"},
    {"Menu", "pause menu (B closes it)"},
    {"Y + View", "flight panel"},
    {"Y + L3 / R3", "battery master / magnetos"},
    {"Y + RT / LT", "mixture richer / leaner (hold)"},
    {"Y + A", "starter (hold)"},
    {"Y + Menu", "start / stop the engine in one go"},
    {"A after a crash", "fly again"},
};

constexpr std::array<HelpSection, 3> kPadSections = {{
    {"GAMEPAD · FLYING", kPadFlying},
    {"GAMEPAD · MENUS", kPadMenus},
    {"GAMEPAD · GLOBE", kPadGlobe},
}};
constexpr std::array<HelpSection, 6> kKeySections = {{
    {"FLYING", kKeysFlying},
    {"AUTOPILOT", kKeysAutopilot},
    {"VIEW", kKeysView},
    {"WORLD", kKeysWorld},
    {"GAME", kKeysGame},
    {"GAMEPAD (MSFS 2020 layout)", kKeysPad},
}};

constexpr ImGuiTableFlags kGrid = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings;

void pad_grid(const HelpSection& sec) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 1.5f));
    if (ImGui::BeginTable(sec.heading.data(), 2, kGrid)) {
        // As in the key sections: the glyphs take what they need, the labels wrap in the rest.
        ImGui::TableSetupColumn("glyph", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch);
        for (const HelpRow& r : sec.rows) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, 23);
            ImGui::TableNextColumn();
            ImVec2 at = ImGui::GetCursorScreenPos();
            panel::draw_glyph(ImGui::GetWindowDrawList(), at.x, at.y + 10, r.control, 20, light_text);
            ImGui::Dummy(ImVec2(panel::glyph_text_width(r.control, 20), 20));
            ImGui::TableNextColumn();
            wrapped_label(tr(r.label), 13, light_text);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void key_cap(std::string_view key, const KeyNamer& namer) {
    const std::string named = namer ? namer(key) : std::string(tr(key));
    std::string_view text = named;
    ImVec2 at = ImGui::GetCursorScreenPos();
    // The cap is as wide as its text in the face it is written in, the monospace one.
    ImFont* mono = ImGui::GetIO().Fonts->Fonts.Size > 1 ? ImGui::GetIO().Fonts->Fonts[1] : ImGui::GetFont();
    float w = mono->CalcTextSizeA(12, FLT_MAX, 0, text.data(), text.data() + text.size()).x + 12, h = 17;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + w, at.y + h), premultiplied(38, 45, 56, 255), 4.0f);
    dl->AddText(mono, 12, ImVec2(at.x + 6, at.y + (h - 12) * 0.5f - 1), white, text.data(), text.data() + text.size());
    ImGui::Dummy(ImVec2(w, h));
    note_item(fmt::format("key cap {}", text));
}

void key_section(const HelpSection& sec, const KeyNamer& namer) {
    if (ImGui::GetCurrentWindow()->DC.LayoutType == ImGuiLayoutType_Vertical) ImGui::Dummy(ImVec2(0, 4));
    label(tr(sec.heading), 11.5f, amber);
    ImGui::PushID("keys");
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 1.5f));
    if (ImGui::BeginTable(sec.heading.data(), 2, kGrid)) {
        // The key caps take what they need; the labels have the rest of the help column and
        // wrap there, as a half-width column of a small window cannot hold the long ones.
        ImGui::TableSetupColumn("key", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch);
        for (const HelpRow& r : sec.rows) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, 19);
            ImGui::TableNextColumn();
            key_cap(r.control, namer);
            ImGui::TableNextColumn();
            wrapped_label(tr(r.label), 13, light_text);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    ImGui::Dummy(ImVec2(0, 4));
}

}  // namespace

std::span<const HelpSection> gamepad_sections() { return kPadSections; }
std::span<const HelpSection> keyboard_sections() { return kKeySections; }

void gamepad_help() {
    if (!ImGui::BeginTable("gamepad_help", 2, ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings))
        return;
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    section_heading(tr(kPadSections[0].heading));
    pad_grid(kPadSections[0]);
    ImGui::TableNextColumn();
    for (std::size_t i = 1; i < kPadSections.size(); ++i) {
        section_heading(tr(kPadSections[i].heading));
        pad_grid(kPadSections[i]);
        ImGui::Dummy(ImVec2(0, 4));
    }
    ImGui::EndTable();
}

void key_help(float column_width, std::size_t split, const KeyNamer& namer) {
    split = std::min(split, kKeySections.size());
    if (!ImGui::BeginTable("key_help", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) return;
    ImGui::TableSetupColumn("first", ImGuiTableColumnFlags_WidthFixed, column_width);
    ImGui::TableSetupColumn("second", ImGuiTableColumnFlags_WidthFixed, column_width);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    for (std::size_t i = 0; i < split; ++i) key_section(kKeySections[i], namer);
    ImGui::TableNextColumn();
    for (std::size_t i = split; i < kKeySections.size(); ++i) key_section(kKeySections[i], namer);
    ImGui::EndTable();
}

void controls_help(bool gamepad, const KeyNamer& namer) {
    if (gamepad) gamepad_help();
    else key_help((ImGui::GetContentRegionAvail().x - 8) * 0.5f, 3, namer);
}

}  // namespace vz::menu
