#include "main/scene/aircraft_lights.h"

#include <cmath>

#include "main/app.h"
#include "main/scene/cockpit_gauges.h"
#include "plane/plane.h"
#include "render/lights.h"

namespace vz::main {

namespace {

struct Lamp {
    std::array<std::uint8_t, 3> colour;
    float intensity;
};

// The lamp of each light channel of the models: 0 left (red), 1 right (green) and 2 tail
// (white) navigation lights, 3 strobe, 4 beacon, 5 landing light.
constexpr std::array<Lamp, 6> lamps_by_channel = {{
    {{255, 28, 20}, 40},
    {{30, 255, 110}, 40},
    {{255, 232, 190}, 25},
    {{230, 238, 255}, 1600},
    {{255, 28, 20}, 120},
    {{255, 232, 190}, 6000},
}};
constexpr float landing_spread = 0.86f;
constexpr std::uint32_t landing_channel = 5;
// The landing lamps are aimed below the nose, at the runway ahead on an approach.
constexpr double landing_beam_down = 0.14;

std::array<float, 3> f3(V3 v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

}  // namespace

std::vector<airfield::Light> lamp_lights(std::span<const render::AircraftLight> lamps, const LampFrame& f,
                                         LampSwitches on, double t) {
    std::vector<airfield::Light> out;
    if (!on.powered) return out;
    const float strobe = strobe_flash(t), beacon = beacon_flash(t);
    const V3 forward = -f.axes[2];
    for (const render::AircraftLight& l : lamps) {
        if (l.channel >= lamps_by_channel.size() || out.size() >= render::max_aircraft_lights) continue;
        const Lamp& lamp = lamps_by_channel[l.channel];
        float k = 1;
        if (l.channel == 3) k = strobe;
        else if (l.channel == 4) k = beacon;
        else if (l.channel == 5) k = on.landing ? 1.0f : 0.0f;
        if (!(k > 0)) continue;
        const V3 p = f.offset + f.axes[0] * l.position[0] + f.axes[1] * l.position[1] + f.axes[2] * l.position[2];
        airfield::Light s{};
        s.pos = f3(p);
        s.inten = lamp.intensity * k;
        s.dir = l.channel == 5 ? f3(forward) : std::array<float, 3>{0, 0, 0};
        s.spread = l.channel == 5 ? landing_spread : 0.0f;
        s.colk = {lamp.colour[0], lamp.colour[1], lamp.colour[2], render::light_kind_own};
        s.fx = {0, 0, 255, 1};  // steady here (the flash is in the intensity), dimly by day
        out.push_back(s);
    }
    return out;
}

namespace {
LampFrame lamp_frame(const plane::AircraftState& a, const render::CameraView& cam) {
    LampFrame f;
    f.axes = {plane::rotate(a.attitude, {1, 0, 0}), plane::rotate(a.attitude, {0, 1, 0}), plane::rotate(a.attitude, {0, 0, 1})};
    f.offset = plane::model_origin(a) - V3{cam.position[0], cam.position[1], cam.position[2]};
    return f;
}
LampSwitches lamp_switches(const AppState& s, const plane::AircraftState& a) {
    return {a.master_switch && a.bus_volts > 18, s.landing_lights};
}
}  // namespace

std::vector<airfield::Light> aircraft_lights(const AppState& s, const render::CameraView& cam) {
    const auto& a = s.flight.aircraft;
    const RenderFrameState& rf = s.render_frame;
    if (!s.flying || s.crashed || !a || !rf.aircraft) return {};
    return lamp_lights(rf.aircraft->lights, lamp_frame(*a, cam), lamp_switches(s, *a), s.sim_seconds);
}

void landing_light_globals(std::span<const render::AircraftLight> lamps, const LampFrame& f, LampSwitches on,
                           render::Globals& g) {
    if (!on.powered || !on.landing) return;
    std::size_t n = 0;
    for (const render::AircraftLight& l : lamps) {
        if (l.channel != landing_channel || n == 2) continue;
        const V3 p = f.offset + f.axes[0] * l.position[0] + f.axes[1] * l.position[1] + f.axes[2] * l.position[2];
        g.spot[n++] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                       lamps_by_channel[landing_channel].intensity};
    }
    if (n == 0) return;
    const V3 beam = -f.axes[2] * std::cos(landing_beam_down) - f.axes[1] * std::sin(landing_beam_down);
    g.spot[2] = {static_cast<float>(beam.x), static_cast<float>(beam.y), static_cast<float>(beam.z), g.spot[2][3]};
}

void landing_light_globals(const AppState& s, const render::CameraView& cam, render::Globals& g) {
    const auto& a = s.flight.aircraft;
    const RenderFrameState& rf = s.render_frame;
    if (!s.flying || s.crashed || !a || !rf.aircraft) return;
    landing_light_globals(rf.aircraft->lights, lamp_frame(*a, cam), lamp_switches(s, *a), g);
}

}  // namespace vz::main
