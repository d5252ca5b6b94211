// The input step of a frame: held keys, bound controller axes and the test hooks.
#include <benchmark/benchmark.h>

#include "main/app.h"
#include "main/frame/flight.h"

namespace {

void BM_InputStepKeysAndBoundAxes(benchmark::State& state) {
    vz::main::AppState s;
    vz::main::StartConfig c;
    c.alt = 1000;
    vz::main::start_aircraft(s, c);
    s.flying = true;
    for (const char* k : {"KeyS", "ShiftLeft", "KeyE", "Numpad1"}) s.held_keys.insert(*vz::bind::key_by_name(k));
    vz::bind::DeviceId stick{1};
    using vz::bind::AxisAction;
    for (auto [x, code] : {std::pair{AxisAction::Pitch, 0x30001u}, std::pair{AxisAction::Roll, 0x30000u},
                           std::pair{AxisAction::Throttle, 0x30006u}, std::pair{AxisAction::BrakeLeft, 0x30002u}}) {
        s.bindings.axes[x] = vz::bind::AxisBinding{"Stick", stick, code, 1, 0.05f};
        s.bindings.axis_values[{stick, code}] = 0.3f;
    }
    for (auto _ : state) {
        auto in = vz::main::gamepad_frame(s, 1.0 / 60);
        benchmark::DoNotOptimize(in);
        s.flight.aircraft->trim_alpha = 0;
    }
}
BENCHMARK(BM_InputStepKeysAndBoundAxes);

}  // namespace
