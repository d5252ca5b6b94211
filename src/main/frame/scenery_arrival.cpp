#include "main/frame/scenery_arrival.h"

#include "core/log.h"
#include "main/app.h"
#include "render/render.h"
#include "render/scene.h"
#include "tiles3d/tileset.h"
#include "world/world.h"

namespace vz::main {

namespace {

// The 3D tiles in view fetched, uploaded and faded in.
bool photoreal_in(const tiles3d::PhotorealTileset& set) {
    if (!set.active) return true;
    if (set.loading_count > 0 || !set.upload_queue.empty()) return false;
    for (const tiles3d::PhotoDrawItem& d : set.draw_items)
        if (d.fade < 1.0f) return false;
    return true;
}

}  // namespace

bool scenery_in_view(const AppState& s) {
    if (!s.flying) return true;
    // A start still waiting for its airport's layout or its ground height places the aircraft
    // elsewhere once the answer comes.
    if (s.airport_loading || s.start_elevation) return false;
    if (s.world) {
        if (!world::view_complete(*s.world)) return false;
        if (s.world->photoreal && !photoreal_in(*s.world->photoreal)) return false;
    }
    if (s.renderer) {
        const skyglow::State& glow = s.renderer->skyglow;
        if (!glow.valid || glow.receiver || glow.arrived) return false;
    }
    return true;
}

bool script_clock_waits(const AppState& s) { return !s.config.shots.empty() && !s.recording && !s.arrival.script_clock; }

void scenery_arrival_frame(AppState& s) {
    SceneryArrival& a = s.arrival;
    if (s.flying && !a.was_flying) {
        a.flight_start = s.real_seconds;
        a.told = false;
    }
    a.was_flying = s.flying;
    a.in = scenery_in_view(s);
    auto log = log::get("verozeraz");
    if (s.flying && a.in && !a.told) {
        log->info("scenery in view arrived after {:.1f} s", s.real_seconds - a.flight_start);
        a.told = true;
    }
    if (!script_clock_waits(s)) return;
    // The shots' screens compiled and the flown type's model in as well: the clock's first
    // frames are then drawn as quickly as the rest.
    const bool ready = a.in && !(s.renderer && render::screens_pending(render::scene_of(*s.renderer))) &&
                       !(s.flying && flown_model_pending(s));
    if (ready) {
        log->info("the scripted shots' clock starts");
        a.script_clock = true;
    } else if (s.real_seconds > longest_scenery_wait_s) {
        log->warn("the scenery in view still coming after {:.0f} s ({} pieces): the scripted shots' clock starts",
                  longest_scenery_wait_s, s.world ? world::pending_jobs(*s.world) : 0);
        a.script_clock = true;
    }
}

}  // namespace vz::main
