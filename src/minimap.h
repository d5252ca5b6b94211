#pragma once
// The minimap window's state: what the settings keep, what the flight screen tells it each
// frame, and its imagery (tiles downloaded off the frame thread).
#include <cstdint>
#include <memory>

namespace vz::minimap {

struct Imagery;  // the window's tile cache and download thread (minimap_window.cpp)

struct MinimapState {
    bool shown = true;
    bool landing_guidance = true;
    bool plan = false;
    bool heading_up = false;
    std::uint8_t zoom = 12;
    float width = 280.0f;
    float height = 280.0f;
    // Written by the flight screen every frame: where the status box ends and how tall the
    // info box is, so that the window stays clear of both.
    float status_box_bottom = 0.0f;
    float info_box_height = 0.0f;
    std::shared_ptr<Imagery> imagery;
};

}  // namespace vz::minimap
