#pragma once
// What the settings pages keep in the running state between frames: the network check under
// way and its answers, and the map key as typed; and the gamepad's driving of the menus.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/channel.h"
#include "net/check.h"

namespace vz::main {

struct SettingsPagesState {
    // Held while a check runs; the answers arrive in the order the services answer.
    std::optional<Channel<net::CheckReply>::Receiver> network_check;
    std::vector<net::CheckReply> check_rows;
    // The key field of the imagery page, filled from the stored key when first drawn.
    std::optional<std::string> maps_key_text;
    bool show_maps_key = false;
};

// The gamepad moves the GUI's keyboard focus: keys it presses for the GUI, the direction it
// holds (repeated while held), and focus moves that the screens carry out.
struct PadMenuState {
    enum class Dir : std::uint8_t { Up, Right, Down, Left };
    std::optional<Dir> repeat_key;       // the direction held in the last frame
    double repeat_at = 0;                // when it is sent again (wall clock)
    std::vector<int> gui_keys;           // SDL scancodes pressed and released for the GUI this frame
    bool focus_request = false;          // the start menu gives its first control the focus
};

}  // namespace vz::main
