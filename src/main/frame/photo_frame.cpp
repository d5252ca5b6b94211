/*
 * Drives the photorealistic 3D tiles through a frame in two stages that share one tile set.
 * photo_update gathers camera, focus, view planes and terrain lookups, runs the tile set's update
 * and lends it upload_tile for new meshes. photo_frame_inputs then turns the zone, cuts, draw list
 * and datum held by the set into shader globals and draw records, and ends by calling
 * push_roof_lights with the same datum, so that lights and meshes sit at one height. Positions are
 * Earth-centred doubles until the camera is subtracted; only then are they narrowed to float.
 */
#include "main/frame/photo_frame.h"
#include "main/shell/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include <SDL.h>

#include "core/log.h"
#include "main/app.h"
#include "main/frame/render_handoff.h"
#include "main/frame/world_frame.h"
#include "render/lights.h"
#include "render/photo.h"
#include "scenery/tile_id.h"
#include "tiles3d/geodesy.h"

namespace vz::main {

namespace {

constexpr double mask_move = 2300;       // m the zone centre drifts before the mask follows
constexpr double mask_height = 30000;    // the mask's eye above its centre
// Each cut takes three vectors of g.cut and two outline points share one vector of g.cut_v, so
// these caps give highest indices of 47 and 127.
constexpr std::size_t max_cuts = 16, max_cut_vertices = 256;
constexpr float warning_light_intensity = 60;

// Positions must be made camera-relative before they come here: around 6.4 million m, an Earth
// radius, neighbouring floats are half a metre apart.
render::Vec4 vec4(V3 v, double w) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(w)};
}

// Returns an empty handle without a renderer or when the tile cannot be made, so a failure costs
// one tile and not the frame. The handle is type-erased; photo_frame_inputs casts it back to
// render::PhotoMeshGpu.
tiles3d::GpuMesh upload_tile(render::Renderer* r, const tiles3d::PhotoMesh& m) {
    if (!r) return {};
    static_assert(sizeof(render::PhotoVertex) == sizeof(tiles3d::PhotoVertex));
    std::vector<render::PhotoVertex> v(m.vertices.size());
    // The vertices are copied as raw bytes, hence the size check above. An empty vector may hand
    // out a null pointer, which memcpy must not be given even for zero bytes.
    if (!v.empty()) std::memcpy(static_cast<void*>(v.data()), m.vertices.data(), v.size() * sizeof(render::PhotoVertex));
    std::vector<render::PhotoLevel> levels;
    for (const tiles3d::MipLevel& l : m.mips) levels.push_back({l.width, l.height, l.rgba});
    auto g = render::make_photo_tile(v, m.indices, levels);
    if (!g) {
        log::get("verozeraz::tiles3d")->warn("3D tile not drawn: {}", g.error());
        return {};
    }
    return std::static_pointer_cast<const void>(*g);
}

}  // namespace

void photo_update(AppState& s) {
    if (!s.world || !s.world->photoreal) return;
    world::World& w = *s.world;
    const render::CameraView cam = frame_camera(s);
    const auto [ww, wh] = window_size(s);
    const double aspect = ww > 0 && wh > 0 ? static_cast<double>(ww) / wh : 16.0 / 9.0;
    // The renderer's height wins over the window's, and 720 stands in when neither is known, so
    // pixel_scale below does not fall to zero.
    const double height_px = s.renderer && s.renderer->height > 0 ? s.renderer->height : (wh > 0 ? wh : 720);
    tiles3d::UpdateInput in;
    render::Renderer* r = s.renderer.get();
    in.upload = [r](const tiles3d::PhotoMesh& m) { return upload_tile(r, m); };
    in.camera = {cam.position[0], cam.position[1], cam.position[2]};
    // In flight the focus is the aircraft, which an outside camera may be well away from;
    // otherwise it is the camera itself.
    if (s.flying && s.flight.aircraft) {
        const auto& p = s.flight.aircraft->position;
        in.focus = V3{p.x, p.y, p.z};
    } else {
        in.focus = in.camera;
    }
    const world::Frustum planes = view_planes(cam, aspect);
    for (std::size_t i = 0; i < 4; ++i) in.planes[i] = {planes[i].normal, planes[i].offset};
    // Pixels covered by one metre seen from one metre away. With 1080 pixels and a 60 degree field
    // of view this is 1080 / (2 * 0.577), about 935, so a 10 m error 1000 m away spans about 9.4
    // pixels.
    in.pixel_scale = height_px / (2 * std::tan(cam.fov_y / 2));
    in.activity = s.flying ? 1.0 : 0.0;
    in.dt = s.frame_dt;
    const std::uint8_t zoom = std::min<std::uint8_t>(w.max_zoom, 13);
    in.terrain = [&w, zoom](double lat, double lon) {
        world::ReadyAt t = world::terrain_ready_at(w, zoom, lat, lon);
        return tiles3d::TerrainReady{t.code, t.height};
    };
    tiles3d::update(*w.photoreal, in);
    // Told once per tile set: the first frame whose zone is open with tiles in it.
    static const tiles3d::PhotorealTileset* told = nullptr;
    const tiles3d::PhotorealTileset& set = *w.photoreal;
    // The datum is tested last because the log line dereferences it.
    if (told != &set && set.zone_radius > 0 && set.drawn_count > 0 && set.datum) {
        told = &set;
        log::get("verozeraz::tiles3d")->info("3D tiles drawn: {} on a datum of {:.1f} m", set.drawn_count, *set.datum);
    }
}

void photo_frame_inputs(tiles3d::PhotorealTileset& set, V3 camera, render::FrameInputs& in) {
    render::Globals& g = in.globals;
    const double datum = set.active ? set.datum.value_or(0) : 0.0;
    const bool mask_valid = set.zone_radius > 0 && !set.draw_list.empty();
    // 1. The mask moves in jumps, once the zone has drifted far enough from it.
    const V3 z = set.zone_centre;
    // The comparison is negated so that a NaN distance also resets the centre. A drift of 2299 m
    // keeps the old centre, 2300 m replaces it.
    if (!set.mask_centre || !(length(*set.mask_centre - z) < mask_move)) set.mask_centre = z;
    const V3 m = *set.mask_centre;
    // 2-3. The cut-outs nearest the camera, as many as the slots hold.
    g.cut = {};
    g.cut_v = {};
    std::size_t k = 0, v = 0;
    if (mask_valid) {
        std::vector<std::size_t> order(set.cuts.size());
        std::iota(order.begin(), order.end(), 0);
        // Squared distances give the same order without a root, and the stable sort keeps equally
        // distant cuts in the set's order, so they don't swap slots between frames.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return length2(set.cuts[a].floor_middle - camera) < length2(set.cuts[b].floor_middle - camera);
        });
        for (std::size_t i : order) {
            if (k == max_cuts) break;
            const tiles3d::Cut& c = set.cuts[i];
            const std::size_t n = c.outline.size();
            // Skips rather than stops, since a farther cut with a smaller outline may still fit.
            // With 250 points used, an outline of 8 is passed over but one of 6 fills the table
            // exactly.
            if (v + n > max_cut_vertices) continue;
            const V3 vert = normalize(c.floor_middle);
            // The spare fourth components carry the cut's radius, its point count and the index of
            // its first point in g.cut_v.
            g.cut[3 * k] = vec4(c.floor_middle + vert * datum - camera, c.radius);
            g.cut[3 * k + 1] = vec4(c.east, static_cast<double>(n));
            g.cut[3 * k + 2] = vec4(c.north, static_cast<double>(v));
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t slot = v + j;
                // Even slots fill the first half of a vector and odd slots the second: slot 5
                // lands in g.cut_v[2], components 2 and 3.
                g.cut_v[slot / 2][slot % 2 ? 2 : 0] = c.outline[j][0];
                g.cut_v[slot / 2][slot % 2 ? 3 : 1] = c.outline[j][1];
            }
            v += n;
            ++k;
        }
    }
    // 4-5. An orthographic view from 30 km above the mask centre, 23 km wide.
    const tiles3d::TileFrame f = tiles3d::tile_frame(m);
    const V3 eye = m + f.up * mask_height - camera;
    render::Mat4 vp{};
    // Depth runs from 0 at the eye to 1 at 60 km below it, so the mask centre, 30 km down, lies at
    // 0.5.
    const double sx = 1.0 / render::photo_mask_half, sz = 1.0 / 60000.0;
    // The matrix is stored by columns, with the translation in elements 12 to 14. It takes
    // camera-relative positions, as eye is camera-relative too.
    vp[0] = static_cast<float>(f.east.x * sx), vp[4] = static_cast<float>(f.east.y * sx), vp[8] = static_cast<float>(f.east.z * sx);
    vp[12] = static_cast<float>(-dot(f.east, eye) * sx);
    vp[1] = static_cast<float>(f.north.x * sx), vp[5] = static_cast<float>(f.north.y * sx), vp[9] = static_cast<float>(f.north.z * sx);
    vp[13] = static_cast<float>(-dot(f.north, eye) * sx);
    vp[2] = static_cast<float>(-f.up.x * sz), vp[6] = static_cast<float>(-f.up.y * sz), vp[10] = static_cast<float>(-f.up.z * sz);
    vp[14] = static_cast<float>(dot(f.up, eye) * sz);
    vp[15] = 1;
    g.photo_vp = vp;
    in.cascades[render::photo_mask_slot] = vp;
    // 6. The photographs' sun, raised 40 degrees above their horizon.
    const V3 a = normalize(z);
    V3 dir = a * 0.7660444431 + set.photo_sun * 0.6427876097;
    const double l = length(dir);
    // Falls back to the local vertical when the sum has no usable length; the reciprocal test also
    // catches lengths so tiny that 1 / l overflows.
    dir = l > 0 && std::isfinite(1.0 / l) ? dir / l : a;
    g.photo_sun = vec4(dir, set.relit ? set.photo_sun_sure : -1.0);
    // 7.
    g.photo = {static_cast<float>(mask_valid ? set.zone_radius : 0.0),
               static_cast<float>(set.detail_radius * tiles3d::dissolve_share), mask_valid ? 1.0f : 0.0f,
               static_cast<float>(k)};
    g.photo_c = vec4(z - camera, 0);
    // 8. The loaded tiles of the draw list, seated on the datum.
    in.photo_tiles.clear();
    in.photo_tiles.reserve(std::max<std::size_t>(4, set.draw_items.size()));
    for (const tiles3d::PhotoDrawItem& item : set.draw_items) {
        if (item.node >= set.nodes.size()) continue;
        const tiles3d::PhotoNode& n = set.nodes[item.node];
        // The draw list may name nodes that cannot be drawn yet. A null gpu handle, which is what
        // upload_tile gives on failure, is passed over here.
        if (n.state != tiles3d::NodeState::Loaded || !n.loaded || !n.loaded->gpu) continue;
        const V3 o = n.loaded->centre + n.loaded->up * datum - camera;
        render::PhotoDraw d;
        d.mesh = std::static_pointer_cast<const render::PhotoMeshGpu>(n.loaded->gpu);
        d.u.offset = vec4(o, n.geometric_error);
        d.u.lod = {item.fade, item.leaving ? 1.0f : 0.0f, 0, 0};
        in.photo_tiles.push_back(std::move(d));
    }
    // photo_tiles was rebuilt from empty, but the lights are appended to what aircraft_lights
    // already holds.
    push_roof_lights(set, camera, datum, in.aircraft_lights);
}

void push_roof_lights(const tiles3d::PhotorealTileset& set, V3 camera, double datum, std::vector<airfield::Light>& out) {
    if (!set.active || !(set.zone_radius > 0)) return;
    // Inside the zone, less the dissolve band's half at its edge.
    const double reach = set.zone_radius - 0.5 * tiles3d::dissolve_share * set.detail_radius;
    const V3 z = set.zone_centre, axis = normalize(z);
    // Length of d across the unit vector u, so height differences don't count: d = (3, 4, 100)
    // with u = (0, 0, 1) gives 5.
    auto across = [](V3 d, V3 u) { return length(d - u * dot(d, u)); };
    // One structure shows in several tiles at different levels of detail: it is lit from the
    // tile whose lights reach highest, the first in the list on a tie.
    struct Lit {
        double top = 0;
        std::vector<V3> points;
    };
    std::unordered_map<std::uint64_t, Lit> lit;
    std::vector<std::uint64_t> order;
    std::unordered_map<std::uint64_t, std::vector<V3>> tile;
    for (std::uint32_t id : set.draw_list) {
        if (id >= set.nodes.size()) continue;
        const tiles3d::PhotoNode& n = set.nodes[id];
        if (n.state != tiles3d::NodeState::Loaded || !n.loaded || n.loaded->roof_lights.empty()) continue;
        tile.clear();
        for (const tiles3d::RoofLight& l : n.loaded->roof_lights) {
            V3 p = n.loaded->centre + V3{l.position[0], l.position[1], l.position[2]};
            // This and the cut test use the position before the datum is added, because
            // zone_centre and floor_middle are held without it as well.
            if (across(p - z, axis) > reach) continue;
            const bool cut = std::any_of(set.cuts.begin(), set.cuts.end(), [&](const tiles3d::Cut& c) {
                return across(p - c.floor_middle, normalize(c.floor_middle)) < c.radius;
            });
            if (cut) continue;
            p = p + normalize(p) * datum;
            tile[l.key].push_back(p);
        }
        for (auto& [key, points] : tile) {
            // Distance from the Earth's centre serves as height, which is enough to rank the same
            // structure between tiles.
            double top = 0;
            for (V3 p : points) top = std::max(top, length(p));
            // A higher tile replaces the structure's whole set of points instead of adding to it,
            // otherwise one mast would carry near-duplicate lights from two levels of detail. The
            // key enters order only once, when first met.
            auto [it, fresh] = lit.try_emplace(key);
            if (fresh) order.push_back(key);
            else if (it->second.top >= top) continue;
            it->second = {top, std::move(points)};
        }
    }
    // Red, flashing every 1.8 s for 110/255 of it, by night; structures whose keys share their
    // top byte flash together.
    for (std::uint64_t key : order)
        for (V3 p : lit[key].points) {
            // The cap counts lights that were in the list beforehand, and reaching it ends the
            // whole pass, so structures met earlier in the draw list get the remaining places.
            if (out.size() >= render::max_aircraft_lights) return;
            airfield::Light s{};
            s.pos = {static_cast<float>(p.x - camera.x), static_cast<float>(p.y - camera.y), static_cast<float>(p.z - camera.z)};
            s.inten = warning_light_intensity;
            s.colk = {255, 28, 20, 0};
            s.fx = {18, static_cast<std::uint8_t>(key >> 56), 110, 0};
            out.push_back(s);
        }
}

}  // namespace vz::main
