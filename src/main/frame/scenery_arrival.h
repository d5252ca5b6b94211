#pragma once
// When the scenery in view has come: the frame's streaming left nothing to come, the 3D tiles
// are in and the sky's glow map is made. Logged once a flight ("scenery in view arrived"), and
// in a run of scripted shots the clock the shots are timed on starts only then, so that a
// picture shows the same scene on a slow machine as on a fast one.
#include <cstdint>

namespace vz::main {

struct AppState;

// What the frame step keeps of it between frames.
struct SceneryArrival {
    bool in = false;            // as of the last frame, nothing more to come for the view
    bool told = false;          // this flight's arrival has been logged
    bool was_flying = false;
    double flight_start = 0;    // the computer's clock (real_seconds) when the flight began
    bool script_clock = false;  // a run of scripted shots has started its clock
    // While a run of scripted shots holds its clock nobody sees the frames: most are stepped
    // without a picture. These count the frames and pictures of the wait, the real time of the
    // last picture, and the settling pictures drawn since the scenery in view was first in.
    std::uint32_t waited_frames = 0, waited_pictures = 0;
    double last_picture = -1e300;
    std::uint32_t settled_pictures = 0;
};

// The longest a run of scripted shots waits for its scenery (seconds of the computer's clock);
// past it the clock starts with what has come, and the log says so.
inline constexpr double longest_scenery_wait_s = 300;
// The wait's first seconds (from the flight's start) draw every frame: a scenery that comes
// within them is shot as it always was, with nothing to settle.
inline constexpr double pictured_wait_s = 2;
// Past them, while the clock waits, a picture at least this often (seconds of the computer's
// clock): what the arrival waits for moves on without one, but a picture now and then keeps the
// programs' compiles and the tree pictures' bake from all falling on the settling frames.
inline constexpr double unseen_picture_every_s = 20;
// After a wait that left frames without their picture, the pictures drawn before the clock
// starts, from the first with the scenery in: one for each step of the anti-aliasing's jitter,
// the first of them blending in no earlier frame. The first shot's blend of past frames is then
// of the whole scene, not of frames drawn long before with much of it still to come.
inline constexpr std::uint32_t settling_pictures = 8;

// Whether nothing more is coming for this frame's view (always while no flight runs).
bool scenery_in_view(const AppState& s);

// Phase 7.3, after the streaming and the glow map: the arrival's state, its log line, and the
// start of a scripted run's clock.
void scenery_arrival_frame(AppState& s);

// Whether a run of scripted shots still holds its clock at 0, waiting for the scenery.
bool script_clock_waits(const AppState& s);

// Whether this frame draws its picture: always, but while the scripted clock waits, past its
// first `pictured_wait_s`, only a frame with a new glow map to hand over, one every
// `unseen_picture_every_s`, and every frame once the scenery in view is in or the settling has
// begun. Counts the wait's frames and pictures; the frame step asks it once a frame, after the
// arrival's step.
bool picture_frame(AppState& s);

}  // namespace vz::main
