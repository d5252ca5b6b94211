// Airport and navaid tables: loading and the lookups callers make.
#include <benchmark/benchmark.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "nav/nav.h"

using namespace vz;

static void BM_AirportsLoadTable(benchmark::State& state) {
    for (auto _ : state) {
        auto db = airports::load_db(airports::embedded_table());
        benchmark::DoNotOptimize(db);
    }
}
BENCHMARK(BM_AirportsLoadTable)->Unit(benchmark::kMillisecond);

static void BM_AirportsLoadNavaids(benchmark::State& state) {
    for (auto _ : state) {
        auto list = nav::load_navaids(nav::embedded_table());
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_AirportsLoadNavaids)->Unit(benchmark::kMillisecond);

static void BM_AirportsFindByCode(benchmark::State& state) {
    const auto& db = airports::db();
    const char* codes[] = {"LTFM", "ksfo", " CDG ", "ZZZZ"};
    std::size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(airports::find_by_code(db, codes[k++ & 3]));
}
BENCHMARK(BM_AirportsFindByCode);

static void BM_AirportsWithinRadiusParis50km(benchmark::State& state) {
    const auto& db = airports::db();
    for (auto _ : state) benchmark::DoNotOptimize(airports::within_radius(db, 48.8566, 2.3522, 50000));
}
BENCHMARK(BM_AirportsWithinRadiusParis50km)->Unit(benchmark::kMicrosecond);

static void BM_AirportsAirportAt(benchmark::State& state) {
    const auto& db = airports::db();
    for (auto _ : state) benchmark::DoNotOptimize(airports::airport_at(db, 49.0097, 2.5479));
}
BENCHMARK(BM_AirportsAirportAt)->Unit(benchmark::kMicrosecond);

// The worst a radius from outside can cost: the whole Earth.
static void BM_AirportsWithinRadiusHuge(benchmark::State& state) {
    const auto& db = airports::db();
    for (auto _ : state) benchmark::DoNotOptimize(airports::within_radius(db, 10, 10, 1e300));
}
BENCHMARK(BM_AirportsWithinRadiusHuge)->Unit(benchmark::kMillisecond);

static void BM_AirportsSearch(benchmark::State& state) {
    const auto& db = airports::db();
    for (auto _ : state) benchmark::DoNotOptimize(airports::search(db, "istanbul"));
}
BENCHMARK(BM_AirportsSearch)->Unit(benchmark::kMillisecond);

static void BM_NavNearestVor(benchmark::State& state) {
    nav::navaids();
    for (auto _ : state) benchmark::DoNotOptimize(nav::nearest(48.8566, 2.3522, 200000, nav::NavKind::Vor));
}
BENCHMARK(BM_NavNearestVor)->Unit(benchmark::kMicrosecond);

static void BM_NavNearestIls(benchmark::State& state) {
    airports::db();
    for (auto _ : state) benchmark::DoNotOptimize(nav::nearest(48.8566, 2.3522, 50000, nav::NavKind::Ils));
}
BENCHMARK(BM_NavNearestIls)->Unit(benchmark::kMicrosecond);

static void BM_NavReceive(benchmark::State& state) {
    auto hits = nav::nearest(37.619806, -122.374821, 10000, nav::NavKind::Ils);
    if (hits.empty()) {
        state.SkipWithError("no ILS");
        return;
    }
    auto ac = airports::ecef(37.58, -122.29, 500);
    for (auto _ : state) benchmark::DoNotOptimize(nav::receive(hits[0].navaid, 0, ac));
}
BENCHMARK(BM_NavReceive);
