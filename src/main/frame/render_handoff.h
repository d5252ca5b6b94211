#pragma once
// The frame's hand-off to the renderer: the frame inputs assembled from the running state,
// the render itself, and the scripted shots.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "render/meshes.h"
#include "main/frame/precip_frame.h"
#include "render/view.h"

struct ImDrawData;

namespace vz::settings {
struct GraphicsSettings;
}
namespace vz::render {
struct FrameInputs;
}

namespace vz::main {

struct AppState;

// What the log has told once in this program state's run: the first frame that draws each
// kind of scenery, and the first glow map (scripted checks wait on these lines).
struct ToldOnce {
    bool terrain = false, roads = false, trees = false, buildings = false, objects = false, airfield = false;
    bool photo = false, shore = false, skyglow = false;
};
// Logs the scenery this frame draws that has not been told of before: streets, trees,
// buildings, airfield objects (`objects` instances) and pavement, terrain.
void tell_first_draws(ToldOnce& told, const render::FrameInputs& in, std::size_t objects);

// What the output phase keeps between frames.
struct RenderFrameState {
    std::uint32_t shots_taken = 0;          // scripted shots already captured, in list order
    render::PreviousView previous;          // last frame's camera, for reprojection
    // The flown aircraft's camera for this frame; the flight phase sets it every frame.
    // Without it the camera stands at the start position looking along the start heading.
    std::optional<render::CameraView> flight_camera;
    bool camera_jumped = false;             // set with a camera that moved discontinuously
    std::optional<bool> was_flying;         // the screen of the last frame
    // The flown aircraft's meshes (a type flown before keeps its own with its cached model),
    // and those of models no longer drawn (their slots stay valid).
    std::optional<render::AircraftMeshes> aircraft;
    std::vector<render::AircraftMeshes> earlier_aircraft;
    const aircraft::Spec* painted = nullptr;  // the type whose paint the renderer shows
    RainMotion rain_motion;  // the falling rain past the camera
    double storm_shade = 0;  // how deep the camera stands in a storm's shade, eased
    // The flown aircraft's body frame relative to last frame's camera, and its matrices of the
    // last frame before a crash, which the globals keep while it lies wrecked.
    std::optional<render::Mat4> previous_body;
    render::Mat4 plane_inv{}, plane_prev{};
    ToldOnce told;
    // Whether the start screen [0] and a flight [1] have been drawn once unseen.
    std::array<bool, 2> screens_compiled{};
    bool pictured = true;  // the last frame drew its picture
};

// The start-screen camera: out in space, looking away from the Earth.
// The start menu's globe camera.
render::CameraView start_screen_camera(const AppState& s);
// The in-flight camera until the flight model gives one.
render::CameraView start_position_camera(const AppState& s);
// The frame globals of this frame (camera, sun, moon, clock, exposure, screen, the graphics
// entries and the NAV 1 needles).
render::Globals frame_globals(AppState& s, const render::CameraView& cam, bool jumped);
// NAV 1 as the cockpit faces read it: course needle, glide-slope needle, OBS and the flags
// (1 alive, 2 TO, 4 FROM, 8 glide slope); needles and flags 0 without a signal or power.
render::Vec4 nav_globals(const AppState& s);
// The flown aircraft's body frame for the anti-aliasing's reprojection: the camera-relative
// position into the body frame, the body frame into last frame's clip space, its box, and
// whether it is drawn this frame.
void plane_globals(AppState& s, const render::CameraView& cam, bool drawn, render::Globals& g);

// The line logged when the graphics settings change in flight.
std::string graphics_line(const settings::GraphicsSettings& g);

// Phase 9: assembles the frame inputs, renders the frame and serves the scripted shots. A frame
// without its `picture` only keeps what the drawn frames need: the next shot's view, the
// graphics applied, the screen's programs compiled.
void render_handoff(AppState& s, ImDrawData* gui, bool picture = true);

// Draws a frame of the screen now due (the start screen, or a flight) once, unseen, so that
// its first frames shown do not wait for their programs to compile: at the start for the
// screen it opens on, and before the first frame of the other one.
void compile_first_frames(AppState& s);

}  // namespace vz::main
