// Airport and navaid tables: loading and the lookups callers make.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>

#include "airfield/pavement.h"
#include "airports/db.h"
#include "airports/layout.h"
#include "airports/lookup.h"
#include "bench_paths.h"
#include "core/geo.h"
#include "nav/nav.h"
#include "net/http.h"
#include "scenery/sources.h"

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

// EDBN's layout and pavement from the worldbox region's tiles, read offline from its folders.
// The tile caches are warm after the first build: what is timed is the build itself.
namespace {
std::shared_ptr<sources::Sources> worldbox_sources(benchmark::State& state) {
    auto box = bench::shared_data_dir() / "worldbox";
    if (!std::filesystem::exists(box / "vector" / "14")) {
        state.SkipWithError("no worldbox data");
        return nullptr;
    }
    auto cache = std::filesystem::temp_directory_path() / "vz-bench-worldbox";
    std::filesystem::create_directories(cache);
    std::error_code ec;
    std::filesystem::create_directory_symlink(box / "vector", cache / "vec", ec);
    std::filesystem::create_directory_symlink(box / "terrarium", cache / "elev", ec);
    return sources::new_without_maptiles(net::new_client(cache, true), "");
}
}  // namespace

static void BM_AirportsLayoutEdbn(benchmark::State& state) {
    auto src = worldbox_sources(state);
    if (!src) return;
    auto edbn = *airports::find_by_code(airports::db(), "EDBN");
    for (auto _ : state) {
        auto l = airports::build_layout(*src, edbn);
        if (!l) state.SkipWithError(l.error().c_str());
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_AirportsLayoutEdbn)->Unit(benchmark::kMillisecond);

static void BM_AirportsPavementEdbn(benchmark::State& state) {
    auto src = worldbox_sources(state);
    if (!src) return;
    auto l = airports::build_layout(*src, *airports::find_by_code(airports::db(), "EDBN"));
    if (!l) {
        state.SkipWithError(l.error().c_str());
        return;
    }
    std::size_t vertices = 0;
    for (auto _ : state) {
        auto m = airfield::build_pavement(*l);
        vertices = m.vertices.size();
        benchmark::DoNotOptimize(m);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_AirportsPavementEdbn)->Unit(benchmark::kMillisecond);

// Large airports built without map tiles: the database's runways given to the builder as
// centre lines from end to end, no elevation (the database's height). The layout, then its
// pavement with markings, lights and objects, as the airfield job builds them off the frame.
namespace {
std::optional<airports::LayoutWork> database_runway_lines(const airports::LayoutContext& c) {
    airports::LayoutWork w;
    for (const airports::Runway& r : c.airport.runways) {
        if (!r.low_end || !r.high_end) continue;
        auto at = [&](const airports::LatLon& p) { return airports::to_local(c.frame, geo::ecef_deg(p.lat, p.lon, 0)); };
        w.runway_lines.push_back({{at(*r.low_end), at(*r.high_end)}, r.low_ident + "/" + r.high_ident});
    }
    if (w.runway_lines.empty()) return std::nullopt;
    return w;
}

void layout_from_database(benchmark::State& state, const char* code, bool pavement) {
    const auto& db = airports::db();
    const auto index = airports::find_by_code(db, code);
    if (!index) {
        state.SkipWithError("no such airport");
        return;
    }
    const airports::LayoutContext c = airports::layout_context(db, *index);
    const auto work = database_runway_lines(c);
    if (!work) {
        state.SkipWithError("no runway ends in the database");
        return;
    }
    const airports::AirportLayout built = airports::finish_layout(c, *work, {});
    std::size_t lights = 0, vertices = 0;
    for (auto _ : state) {
        if (pavement) {
            airfield::AirfieldMeshes m = airfield::build_pavement(built);
            lights = m.lights.size();
            vertices = m.vertices.size();
            benchmark::DoNotOptimize(m);
        } else {
            airports::AirportLayout l = airports::finish_layout(c, *work, {});
            benchmark::DoNotOptimize(l);
        }
    }
    state.counters["runways"] = static_cast<double>(built.runways.size());
    if (pavement) {
        state.counters["lights"] = static_cast<double>(lights);
        state.counters["vertices"] = static_cast<double>(vertices);
    }
}
}  // namespace

static void BM_AirportsLayoutFromDatabase(benchmark::State& state, const char* code) {
    layout_from_database(state, code, false);
}
BENCHMARK_CAPTURE(BM_AirportsLayoutFromDatabase, KSFO, "KSFO")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AirportsLayoutFromDatabase, LFPG, "LFPG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AirportsLayoutFromDatabase, EGLL, "EGLL")->Unit(benchmark::kMillisecond);

static void BM_AirportsPavementFromDatabase(benchmark::State& state, const char* code) {
    layout_from_database(state, code, true);
}
BENCHMARK_CAPTURE(BM_AirportsPavementFromDatabase, KSFO, "KSFO")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AirportsPavementFromDatabase, LFPG, "LFPG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AirportsPavementFromDatabase, EGLL, "EGLL")->Unit(benchmark::kMillisecond);
