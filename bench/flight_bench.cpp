// Cost of one fixed step of the flight model over a flat world, and of a trimmed new state.
#include <benchmark/benchmark.h>

#include "aircraft/aircraft.h"
#include "plane/plane.h"

namespace {

using namespace vz::plane;

// Flat ground that may hold buildings: every probe near the aircraft asks for a footprint.
struct BuildingsWorld : FlatWorld {
    bool has_buildings() const override { return true; }
};

template <class W = FlatWorld>
void step_type(benchmark::State& st, const char* name, double speed, double altitude) {
    const vz::aircraft::Spec& spec = *vz::aircraft::find_spec(name);
    W world;
    AircraftState s = new_aircraft_state(spec, 0.69, 0.48, altitude, 1.0, speed);
    s.turbulence_intensity = {1.5, 1.0};
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = s.throttle_lever;
    int n = 0;
    for (auto _ : st) {
        // Restart now and then so that the run stays in steady flight.
        if (++n == 180 * 60) {
            st.PauseTiming();
            s = new_aircraft_state(spec, 0.69, 0.48, altitude, 1.0, speed);
            n = 0;
            st.ResumeTiming();
        }
        auto r = aircraft_step(s, 1.0 / 180.0, in, world);
        benchmark::DoNotOptimize(r);
    }
}

void BM_FlightStepC172(benchmark::State& st) { step_type(st, "c172", 55, 1500); }
void BM_FlightStepC172Low(benchmark::State& st) { step_type(st, "c172", 55, 20); }  // contacts tested every step
void BM_FlightStepC172LowBuildings(benchmark::State& st) { step_type<BuildingsWorld>(st, "c172", 55, 20); }
void BM_FlightStepB747(benchmark::State& st) { step_type(st, "b747", 128.6, 3000); }
void BM_FlightStepRocket(benchmark::State& st) {
    const vz::aircraft::Spec& spec = *vz::aircraft::find_spec("starship");
    FlatWorld world;
    AircraftState s = new_aircraft_state(spec, 0.69, 0.48, 2000, 1.0, 150);
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 1;
    int n = 0;
    for (auto _ : st) {
        if (++n == 180 * 30) {
            st.PauseTiming();
            s = new_aircraft_state(spec, 0.69, 0.48, 2000, 1.0, 150);
            n = 0;
            st.ResumeTiming();
        }
        auto r = aircraft_step(s, 1.0 / 180.0, in, world);
        benchmark::DoNotOptimize(r);
    }
}
// The ship alone through its armed landing from 450 m: the turn upright and the burn.
void BM_FlightStepShipLanding(benchmark::State& st) {
    const vz::aircraft::Spec& spec = *vz::aircraft::find_spec("starship");
    FlatWorld world;
    auto fresh = [&] {
        AircraftState a = new_aircraft_state(spec, 0.69, 0.48, 450, 1.0, 90);
        vz::plane::rocket::start_as_ship(a);
        return a;
    };
    AircraftState s = fresh();
    ControlInputs in;
    in.throttle_mode = 1;
    for (auto _ : st) {
        if (s.on_ground || !s.auto_land_armed) {
            st.PauseTiming();
            s = fresh();
            st.ResumeTiming();
        }
        auto r = aircraft_step(s, 1.0 / 180.0, in, world);
        if (r) {
            st.PauseTiming();
            s = fresh();
            st.ResumeTiming();
        }
        benchmark::DoNotOptimize(r);
    }
}
void BM_RocketStackProperties(benchmark::State& st) {
    const auto& rk = *vz::aircraft::find_spec("starship")->rocket();
    double fuel = 1e6;
    for (auto _ : st) {
        auto p = vz::plane::rocket::stack_properties(fuel, 0, rk);
        benchmark::DoNotOptimize(p);
        fuel += 1;
    }
}

// A placement in the air: the trim's solve of the angle of attack and the throttle (a
// propeller's bisections nest the engine speed's).
void new_state_of(benchmark::State& st, const char* name, double speed) {
    const vz::aircraft::Spec& spec = *vz::aircraft::find_spec(name);
    for (auto _ : st) {
        AircraftState s = new_aircraft_state(spec, 0.69, 0.48, 1500, 1.0, speed);
        benchmark::DoNotOptimize(s.throttle_lever);
    }
}
void BM_NewAircraftStateC172(benchmark::State& st) { new_state_of(st, "c172", 55); }
void BM_NewAircraftStateF22(benchmark::State& st) { new_state_of(st, "f22", 154); }

}  // namespace

BENCHMARK(BM_FlightStepC172);
BENCHMARK(BM_FlightStepC172Low);
BENCHMARK(BM_FlightStepC172LowBuildings);
BENCHMARK(BM_FlightStepB747);
BENCHMARK(BM_FlightStepRocket);
BENCHMARK(BM_FlightStepShipLanding);
BENCHMARK(BM_RocketStackProperties);
BENCHMARK(BM_NewAircraftStateC172);
BENCHMARK(BM_NewAircraftStateF22);
