// The synthesiser's cost per second of sound: the busiest mix (an airliner's four engines,
// rain, thunder and every warning at once, heard half from the cabin so both paths run) and a
// jet on its recorded loops with the afterburner. The budget is 2% of one core, 20 ms of CPU
// per second of audio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/shared.h"
#include "audio/synth.h"

namespace {

using namespace vz::audio;

SynthParams busy_airliner() {
    SynthParams p;
    p.active = 1;
    p.volume = 1;
    p.engine_health = p.prop_health = 1;
    p.engine_rpm = 3500;
    p.engine_power = 0.9f;
    p.throttle = 0.9f;
    p.airspeed = 120;
    p.speed_limit = 84;
    p.turbine = 1;
    p.spool = 0.95f;
    p.four_engines = 1;
    p.air_density = 0.8f;
    p.load_factor = 1.4f;
    p.turbulence = 3;
    p.jolt = 0.5f;
    p.stall_buffet = 0.3f;
    p.gear = 1;
    p.gear_moving = 1;
    p.flaps = 0.5f;
    p.flaps_moving = 1;
    p.in_cockpit = 0.5f;
    p.camera_distance = 40;
    p.rain = 1;
    p.storm_core = 0.8f;
    p.stall_warning = 1;
    p.dive_warning = 0.5f;
    p.overspeed_warning = 1;
    p.terrain_caution = 1;
    p.gear_alert = 1;
    return p;
}

void run_second(benchmark::State& state, const SynthParams& params, bool thunder) {
    auto shared = std::make_shared<SynthShared>();
    auto synth = new_synth(shared);
    write_params(*shared, params);
    for (int i = 0; i < 44100 * 2; ++i) synth_next(*synth);  // settled, the sounds decoded
    float sink = 0;
    QuietDenormals quiet;  // as the output thread and the recording run it
    for (auto _ : state) {
        if (thunder) {
            SynthEvent e;
            e.kind = EventKind::Thunder;
            e.values[1] = 1500, e.values[2] = 6000, e.values[3] = 1.5f, e.values[4] = 0.3f;
            push_event(*shared, e);
            e.kind = EventKind::Boom;
            e.values[0] = 1;
            push_event(*shared, e);
        }
        for (int i = 0; i < 44100 * 2; ++i) sink += synth_next(*synth);  // one second, two channels
    }
    benchmark::DoNotOptimize(sink);
    // Per cent of one core: the CPU time of one second of sound over that second.
    state.counters["core_%"] = benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// On a shared machine other work only ever slows a run down (a busy sibling thread of the same
// core, a lower clock): five runs, and their least figure beside the mean and median.
double least(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

void BM_SynthBusiestMixOneSecond(benchmark::State& state) { run_second(state, busy_airliner(), true); }
BENCHMARK(BM_SynthBusiestMixOneSecond)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", least);

void BM_SynthReheatJetOneSecond(benchmark::State& state) {
    SynthParams p = busy_airliner();
    p.four_engines = 0;
    p.jet_class = 2;
    p.spool = 1;
    p.afterburner = 1;
    p.engine_rpm = 9000;
    run_second(state, p, false);
}
BENCHMARK(BM_SynthReheatJetOneSecond)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", least);

}  // namespace
