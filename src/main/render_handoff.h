#pragma once
// The frame's hand-off to the renderer: the frame inputs assembled from the running state,
// the render itself, and the scripted shots.
#include <cstdint>

struct ImDrawData;

namespace vz::main {

struct AppState;

// What the output phase keeps between frames.
struct RenderFrameState {
    std::uint32_t shots_taken = 0;
};

// Phase 9: assembles the frame inputs, renders the frame and serves the shots.
void render_handoff(AppState& s, ImDrawData* gui);

}  // namespace vz::main
