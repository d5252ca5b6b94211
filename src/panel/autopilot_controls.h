#pragma once
// The autopilot's widgets, shared by the instrument-panel window and the flight panel's
// Autopilot page: the annunciator box, the mode buttons and the value selectors. They only
// read the snapshot and append commands, which the caller applies after the GUI pass.
#include <cstdint>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "panel/snapshot.h"

namespace vz::panel {

struct AutopilotCommand {
    std::uint8_t code = 0;
    double value = 0;
    bool operator==(const AutopilotCommand&) const = default;
};
using Commands = std::vector<AutopilotCommand>;

inline constexpr ImU32 ap_green = IM_COL32(70, 200, 90, 255), ap_white = IM_COL32(236, 238, 240, 255),
                       ap_grey = IM_COL32(150, 155, 162, 255), ap_amber = IM_COL32(255, 176, 40, 255),
                       ap_magenta = IM_COL32(235, 80, 235, 255);

// The passive annunciator: a box `width` wide and 66 high.
void ap_annunciator(const AutopilotSnapshot& ap, float width);
// One mode button, green when lit; true on a click or a keyboard activation.
bool mode_button(std::string_view label, bool lit, std::string_view hover);
// The mode buttons in one row (A/T only for jets, the NAV source when it means something).
void autopilot_strip(const AutopilotSnapshot& ap, Commands& out);
// A label, "−", the value, "+": each button steps on a click and while held.
void value_selector(std::string_view label, std::string_view value, std::uint8_t code_minus, double value_minus,
                    std::uint8_t code_plus, double value_plus, Commands& out);
// HDG with "now", ALT, VS, SPD (jets) and OBS.
void autopilot_selectors(const PanelSnapshot& p, Commands& out);

}  // namespace vz::panel
