#pragma once
// When the scenery in view has come: the frame's streaming left nothing to come, the 3D tiles
// are in and the sky's glow map is made. Logged once a flight ("scenery in view arrived"), and
// in a run of scripted shots the clock the shots are timed on starts only then, so that a
// picture shows the same scene on a slow machine as on a fast one.
namespace vz::main {

struct AppState;

// What the frame step keeps of it between frames.
struct SceneryArrival {
    bool in = false;            // as of the last frame, nothing more to come for the view
    bool told = false;          // this flight's arrival has been logged
    bool was_flying = false;
    double flight_start = 0;    // the computer's clock (real_seconds) when the flight began
    bool script_clock = false;  // a run of scripted shots has started its clock
};

// The longest a run of scripted shots waits for its scenery (seconds of the computer's clock);
// past it the clock starts with what has come, and the log says so.
inline constexpr double longest_scenery_wait_s = 300;

// Whether nothing more is coming for this frame's view (always while no flight runs).
bool scenery_in_view(const AppState& s);

// Phase 7.3, after the streaming and the glow map: the arrival's state, its log line, and the
// start of a scripted run's clock.
void scenery_arrival_frame(AppState& s);

// Whether a run of scripted shots still holds its clock at 0, waiting for the scenery.
bool script_clock_waits(const AppState& s);

}  // namespace vz::main
