#include "main/frame/ocean_frame.h"

#include "main/app.h"
#include "world/world.h"

namespace vz::main {

void ocean_frame(AppState& s) {
    if (!s.world || !s.flying) return;
    world::World& w = *s.world;
    const auto& rf = s.render_frame;
    render::CameraView cam = rf.flight_camera ? *rf.flight_camera : start_position_camera(s);
    ocean::StepInput in;
    in.camera = {cam.position[0], cam.position[1], cam.position[2]};
    in.wind_speed = s.weather.wind_speed;
    in.wind_from_deg = s.weather.wind_from;
    in.sim_seconds = s.sim_seconds;
    in.dt = s.sim_dt;
    ocean::step_sea(w.ocean, in);
    // The long waves follow when a query over the sea first needs them.
    w.wave_grid_stale = true;
    w.sea_state = w.ocean.spectrum.sea;
    w.ocean_frame.origin = w.ocean.camera;
    w.ocean_frame.axis1 = w.ocean.east;
    w.ocean_frame.axis2 = w.ocean.north;
    w.ocean_frame.offset1 = w.ocean.offset_e;
    w.ocean_frame.offset2 = w.ocean.offset_n;
    w.ocean_active = true;
}

bool sea_in_view(const world::World& w) {
    bool any_ready = false;
    for (const auto& id : w.visible_tiles) {
        auto it = w.terrain.find(id);
        if (it == w.terrain.end() || it->second.state != world::SlotState::Ready || !it->second.entry) continue;
        if (it->second.entry->has_water) return true;
        any_ready = true;
    }
    return !any_ready;
}

void fill_ocean_globals(render::Globals& g, const ocean::State& st) {
    auto f = [](double v) { return static_cast<float>(v); };
    g.east[3] = f(st.wave_offset_e);
    g.north[3] = f(st.wave_offset_n);
    g.ocean[0] = {f(st.offset_e), f(st.offset_n), f(st.wind_e), f(st.wind_n)};
    g.ocean[1] = {f(st.wind_speed), f(st.significant_height), f(ocean::whitecap_cover(st.wind_speed)), 1.0f};
    g.ocean[2] = st.slopes.residual;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t m = 0; m < ocean::mip_levels; ++m) g.ocean[3 + 9 * c + m] = st.slopes.lost[c][m];
}

render::OceanUniform ocean_uniform(const ocean::State& st) {
    const ocean::SeaState& sea = st.spectrum.sea;
    auto f = [](double v) { return static_cast<float>(v); };
    render::OceanUniform u = render::ocean_uniform_base();
    u.sea = {f(st.wind_speed), f(sea.sea_peak), f(sea.sea_alpha), f(sea.sea_gamma)};
    u.swell = {f(sea.swell_peak), f(sea.swell_alpha), f(sea.swell_gamma), f(sea.swell_spread)};
    u.dir = {f(sea.wind_dir_x), f(sea.wind_dir_y), f(sea.swell_dir_x), f(sea.swell_dir_y)};
    u.t[0] = f(st.wave_time);
    u.t[2] = f(sea.tail);
    u.t[3] = f(st.step);
    return u;
}

}  // namespace vz::main
