#pragma once
// The minimap window's state as far as the settings keep it.
#include <cstdint>

namespace vz::minimap {

struct MinimapState {
    bool shown = true;
    bool landing_guidance = true;
    bool plan = false;
    bool heading_up = false;
    std::uint8_t zoom = 12;
    float width = 280.0f;
    float height = 280.0f;
};

}  // namespace vz::minimap
