#pragma once
// The frame step's share of the parts that break off and of the crash site: the break
// announcements of each fixed step turned into departing parts, the crash record made at the
// impact, their motion every frame, and their draws.
#include <array>
#include <optional>
#include <vector>

#include "crash/crash.h"
#include "crash/departing.h"
#include "crash/tear.h"
#include "object_instance.h"
#include "scenery/tile_id.h"
#include "render/globals.h"
#include "render/meshes.h"
#include "render/view.h"

namespace vz::main {

struct AppState;

// Parts that broke off and fly or lie on their own, and the site of the last crash (kept after
// a respawn until the effects move away from it).
struct CrashState {
    std::vector<damage::DepartingPart> departing_parts;
    std::optional<crash::Crash> site;
    std::uint64_t rng = 0x2545F4914F6CDD1Dull;  // the departing parts' draws
    const aircraft::Spec* spec = nullptr;       // the type the departing parts came from
};
// The flight's crash state.
CrashState& crash_state(AppState& s);
const CrashState& crash_state(const AppState& s);

// After a fixed step: the step's breaks become departing parts (read against the damage from
// before the step), and a crash report becomes the crash site.
void take_breaks(AppState& s);
void start_crash_site(AppState& s);
// Where a crash strikes: the report's point, or for a large aircraft that goes down through the
// light building it flew into, the ground under it with the share of velocity the wreck keeps.
struct ImpactFrame {
    double lat = 0, lon = 0, height = 0;
    V3 point;
    float break_through = 0;
};
ImpactFrame impact_frame(const AppState& s, const aircraft::Spec& spec, const plane::CrashReport& r);
// The tile of the building a crash report says was struck.
TileId struck_building_tile(const plane::CrashReport& r);

// Once a frame, after the fixed steps: departing parts fly and the crash site runs for the
// frame's simulated time; the crash's sounds go to the synthesiser.
void crash_frame(AppState& s);

// How far (m) the frame's camera is from the crash site; none without a site, 0 before the
// first camera is placed.
std::optional<double> crash_site_distance(const AppState& s);

// The break planes of a draw in the aircraft shader's fields (modes in dmg.x and dmg.y, the
// raggedness in dmg.w); a draw with a plane goes to the pipelines that may discard.
void put_tears(render::ObjDraw& d, const std::array<damage::TearPlane, 2>& tears, float raggedness);

// The world's craters, the crash's scorch marks and its first eight foam spots in the frame's
// globals, relative to the camera (the last two left as they are without a crash).
void crash_globals(const AppState& s, const render::CameraView& cam, render::Globals& g);

// The departing parts within 3000 m and the wreck sections of the crash as aircraft draws, and
// the crash's debris chunks as object instances, all relative to the camera.
void crash_draws(const AppState& s, const render::CameraView& cam, std::vector<render::ObjDraw>& draws,
                 std::vector<ObjectInstance>& instances);

}  // namespace vz::main
