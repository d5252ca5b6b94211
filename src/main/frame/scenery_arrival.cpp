#include "main/frame/scenery_arrival.h"

#include <limits>
#include <unordered_set>

#include "core/log.h"
#include "main/app.h"
#include "main/frame/camera.h"
#include "main/frame/skyglow_frame.h"
#include "main/frame/world_frame.h"
#include "main/scene/cockpit_view.h"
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

// Whether what the streaming still waits for lies outside the view: the terrain tiles to come
// under a tile drawn in view (it stands in for them meanwhile), the building tiles whose ground
// touches the view and those drawn in view still fading in, and the airfields nearby. The rest
// of the ring and of the quadtree comes in its own time without holding the picture.
bool world_view_in(const world::World& w, V3 eye) {
    if (world::view_complete(w)) return true;
    if (w.airfields_skipped || !w.uploads.empty() || !w.frustum) return false;
    for (const auto& [index, slot] : w.airfields)
        if (slot.state == world::SlotState::Pending) return false;
    const world::Frustum& planes = *w.frustum;
    auto in_view = [&](V3 centre, double radius) {
        for (const world::Plane& p : planes)
            if (!(dot(p.normal, centre - eye) + p.offset > -radius)) return false;
        return true;
    };
    const std::unordered_set<TileId> shown(w.visible_tiles.begin(), w.visible_tiles.end());
    // A root has no parent to stand in for it, but one beyond the horizon is not in the picture.
    const auto ll = tiles::lat_lon_of({eye.x, eye.y, eye.z});
    const world::TerrainView view{ll.lat, ll.lon, std::max(length(eye) - tiles::earth_radius, 1.0), 0};
    auto terrain_awaited = [&](TileId k) {
        if (k.z <= 2) return !world::tile_nearest_point(k, eye, view).culled;
        return shown.contains(TileId{static_cast<std::uint8_t>(k.z - 1), k.x / 2, k.y / 2});
    };
    // A building tile not yet in: its ground square's sphere, raised for its towers.
    auto building_awaited = [&](TileId k) {
        const tiles::Bounds b = tiles::tile_bounds(k);
        const V3 mid = tiles::sphere_point((b.north + b.south) / 2, (b.west + b.east) / 2, 0);
        return in_view(mid, 0.75 * tiles::tile_ground_width(k.z, k.y) + 300);
    };
    for (const world::TileRequest& r : w.requests) {
        if (r.packed_zoom & world::building_bit) {
            if (building_awaited(TileId{tiles::building_zoom, r.x, r.y})) return false;
        } else if (!(r.packed_zoom & world::refresh_bit) && terrain_awaited(TileId{r.packed_zoom, r.x, r.y})) {
            return false;
        }
    }
    for (const auto& [key, slot] : w.terrain)
        if (slot.state == world::SlotState::Pending && terrain_awaited(key)) return false;
    for (const auto& [key, entry] : w.buildings)
        if (!entry && building_awaited(key)) return false;
    constexpr float mid_end = world::mid_fade_start + world::mid_fade_length;
    constexpr float fine_end = world::fine_fade_start + world::fine_fade_length;
    for (std::size_t i = 0; i < w.drawn_buildings.size(); ++i) {
        if (i < w.building_visible.size() && !w.building_visible[i]) continue;
        auto it = w.buildings.find(w.drawn_buildings[i]);
        if (it == w.buildings.end() || !it->second) continue;
        const world::BuildingEntry& e = *it->second;
        // A dressing's fade grows only while the camera is in its range (0 outside it).
        if (e.age < world::building_fade_end || (e.mid_fade > 0 && e.mid_fade < mid_end) ||
            (e.fine_fade > 0 && e.fine_fade < fine_end))
            return false;
    }
    return true;
}

// What eases with time alone and not with the flight, held while the clock waited, starts
// settled: the cockpit's exposure, the pilot's head leaning into a bank and the town's glow in
// the sky are then as a pilot sees them once the scenery has come, from the clock's first frame
// on, however long it took to come. The frame's camera is placed again, so that this frame
// draws it so too.
void settle_eased(AppState& s) {
    constexpr double settled = std::numeric_limits<double>::infinity();
    place_camera(s, settled);
    update_cockpit_exposure(s, settled);
    if (s.renderer) {
        skyglow::State& glow = s.renderer->skyglow;
        glow.level = skyglow::ease_level(glow.level, s.world ? s.world->terrain.size() : 0, s.flying, settled);
    }
}

// Whether the flown type's model is in but no picture has drawn it yet: taken in this frame's
// step, it is first drawn by this frame's picture, which blends it in over frames drawn
// without it.
bool flown_model_undrawn(const AppState& s) {
    const auto& model = s.flight.model;
    return s.flying && model && (!s.render_frame.aircraft || s.render_frame.aircraft->model != model);
}

}  // namespace

bool scenery_in_view(const AppState& s) {
    if (!s.flying) return true;
    // A start still waiting for its airport's layout or its ground height places the aircraft
    // elsewhere once the answer comes.
    if (s.airport_loading || s.start_elevation) return false;
    if (s.world) {
        const render::CameraView cam = frame_camera(s);
        if (!world_view_in(*s.world, V3{cam.position[0], cam.position[1], cam.position[2]})) return false;
        if (s.world->photoreal && !photoreal_in(*s.world->photoreal)) return false;
    }
    if (s.renderer && glow_map_coming(s.renderer->skyglow)) return false;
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
    // The flown model drawn for the first time while the clock waits: its picture blends in no
    // frame drawn without it, which would leave it half faded in on a shot right after.
    if (s.renderer && flown_model_undrawn(s)) s.render_frame.camera_jumped = true;
    // The shots' screens compiled and the flown type's model in and drawn once as well: the
    // clock's first frames are then drawn as quickly as the rest, and the first shot shows the
    // aircraft as after a run of frames with it.
    // A wait that left frames unseen settles first; the shore field is built over ten drawn
    // frames, and the first shot shows it made.
    const bool settled = a.waited_pictures == a.waited_frames ||
                         (a.settled_pictures >= settling_pictures && !(s.renderer && s.flying && !s.renderer->shore_field.valid));
    const bool ready = a.in && settled && !(s.renderer && render::screens_pending(render::scene_of(*s.renderer))) &&
                       !(s.flying && flown_model_pending(s)) && !(s.renderer && flown_model_undrawn(s));
    if (ready) {
        log->info("the scripted shots' clock starts");
        log->debug("the wait drew {} pictures in {} frames", a.waited_pictures, a.waited_frames);
        a.script_clock = true;
    } else if (s.real_seconds > longest_scenery_wait_s) {
        log->warn("the scenery in view still coming after {:.0f} s ({} pieces): the scripted shots' clock starts",
                  longest_scenery_wait_s, s.world ? world::pending_jobs(*s.world) : 0);
        a.script_clock = true;
    }
    if (a.script_clock) settle_eased(s);
}

bool picture_frame(AppState& s) {
    SceneryArrival& a = s.arrival;
    if (!script_clock_waits(s)) return true;
    // A glow map made goes to the renderer with a picture; the arrival waits for it.
    const bool new_glow = s.renderer && s.renderer->skyglow.arrived.has_value();
    // Once begun, the settling goes on with every frame drawn: a view still taking in finer ground
    // is in on one frame and not on the next.
    const bool settling = a.settled_pictures > 0;
    const bool picture = s.frame_counter <= 1 || a.in || settling || new_glow || s.real_seconds - a.flight_start < pictured_wait_s ||
                         s.real_seconds - a.last_picture >= unseen_picture_every_s;
    a.waited_frames += 1;
    if (picture) {
        a.waited_pictures += 1;
        a.last_picture = s.real_seconds;
    }
    // The settling pictures blend no frame of before: those left out much of what has come since.
    if (picture && a.in && a.settled_pictures == 0 && a.waited_pictures < a.waited_frames) s.render_frame.camera_jumped = true;
    if (picture && (a.in || settling)) a.settled_pictures += 1;
    return picture;
}

}  // namespace vz::main
