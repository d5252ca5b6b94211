#include "main/frame/skyglow_frame.h"

#include <thread>

#include "core/geo.h"
#include "core/log.h"
#include "main/app.h"
#include "render/render.h"
#include "world/world.h"

namespace vz::main {

skyglow::MapChannel::Receiver start_glow_thread(V3 ground) {
    auto [tx, rx] = skyglow::MapChannel::make(1);
    const geo::LatLonH p = geo::lat_lon_h(ground);
    std::thread(skyglow::glow_thread, p.lat / geo::deg, p.lon / geo::deg, std::move(tx)).detach();
    return std::move(rx);
}

void skyglow_frame(AppState& s) {
    if (!s.renderer) return;
    skyglow::State& st = s.renderer->skyglow;
    st.level = skyglow::ease_level(st.level, s.world ? s.world->terrain.size() : 0, s.flying, s.frame_dt);
    const auto& rf = s.render_frame;
    const render::CameraView cam = rf.flight_camera ? *rf.flight_camera : start_position_camera(s);
    const bool had = st.valid;
    skyglow::job(st, V3{cam.position[0], cam.position[1], cam.position[2]}, s.flying, start_glow_thread);
    bool& told = s.render_frame.told.skyglow;
    if (st.valid && !had && !told) {
        const geo::LatLonH p = geo::lat_lon_h(st.centre);
        log::get("verozeraz::render")->info("sky glow map made around {:.2f}, {:.2f}", p.lat / geo::deg, p.lon / geo::deg);
        told = true;
    }
}

bool glow_map_coming(const skyglow::State& st) { return !st.valid || st.receiver; }

}  // namespace vz::main
