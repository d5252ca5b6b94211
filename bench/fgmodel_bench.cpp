// Flight-model readers: reading and preparing a real JSBSim aircraft, one evaluation of its
// aerodynamic functions, and one YASim solve of a small airplane.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "core/files.h"
#include "fgmodel/jsb_eval.h"
#include "fgmodel/jsb_reader.h"
#include "fgmodel/yasim.h"

namespace {

namespace fs = std::filesystem;

fs::path project_root() { return vz::bench::source_dir(); }
fs::path shared_data() { return vz::bench::shared_data_dir(); }

const fs::path c172p = shared_data() / "fg-c172p" / "c172p.xml";

void BM_FgModelReadJsbsimC172p(benchmark::State& state) {
    if (!fs::exists(c172p)) {
        state.SkipWithError("no real aircraft in shared/data/fg-c172p");
        return;
    }
    for (auto _ : state) {
        auto m = vz::jsbsim::load_aircraft_file(c172p);
        if (!m) state.SkipWithError(m.error().c_str());
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_FgModelReadJsbsimC172p)->Unit(benchmark::kMillisecond);

void BM_FgModelEvalC172pAero(benchmark::State& state) {
    auto m = fs::exists(c172p) ? vz::jsbsim::load_aircraft_file(c172p)
                               : vz::jsbsim::ModelResult(std::unexpected(std::string("no c172p")));
    if (!m) {
        state.SkipWithError(m.error().c_str());
        return;
    }
    vz::jsbsim::CoefficientContext ctx{&*m, 90, 0.002377, m->flap_max_deg.value_or(30)};
    double alpha = 0;
    for (auto _ : state) {
        auto c = vz::jsbsim::coefficients_at(ctx, alpha, 10, 1);
        benchmark::DoNotOptimize(c);
        alpha = alpha > 12 ? 0 : alpha + 0.5;
    }
}
BENCHMARK(BM_FgModelEvalC172pAero)->Unit(benchmark::kMicrosecond);

void BM_FgModelYasimSolveSmall(benchmark::State& state) {
    auto text = vz::files::read_all(project_root() / "tests" / "data" / "fgmodel" / "yasim" / "small.xml");
    if (!text) {
        state.SkipWithError("no small YASim airplane");
        return;
    }
    for (auto _ : state) {
        auto r = vz::yasim::read_airplane(*text, "", "", "small");
        if (!r.model) state.SkipWithError(r.model.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FgModelYasimSolveSmall)->Unit(benchmark::kMicrosecond);

}  // namespace
