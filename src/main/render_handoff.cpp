#include "main/render_handoff.h"

#include "main/app.h"
#include "render/render.h"

namespace vz::main {

void render_handoff(AppState& s, ImDrawData* gui) {
    if (!s.renderer) return;
    render::FrameInputs in;
    in.gui = gui;
    render::render_frame(*s.renderer, in);
}

}  // namespace vz::main
