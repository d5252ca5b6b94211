// Flight-model readers: reading and preparing a real JSBSim aircraft, one evaluation of its
// aerodynamic functions, one YASim solve of a small airplane, and reading and building an
// aircraft's own 3D model (the real c172p's where its model files are present, and a made one
// of c172p size).
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "airframe/poses.h"
#include "core/files.h"
#include "fgmodel/fg_parts.h"
#include "fgmodel/model_xml.h"
#include "hangar/fg_model_ref.h"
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

// The same evaluation through a property map keyed by name, as it was done before the model's
// properties were resolved to slots: the figure the program is measured against.
void BM_FgModelEvalC172pAeroMapped(benchmark::State& state) {
    auto m = fs::exists(c172p) ? vz::jsbsim::load_aircraft_file(c172p)
                               : vz::jsbsim::ModelResult(std::unexpected(std::string("no c172p")));
    if (!m) {
        state.SkipWithError(m.error().c_str());
        return;
    }
    vz::jsbsim::CoefficientContext ctx{&*m, 90, 0.002377, m->flap_max_deg.value_or(30)};
    double alpha = 0;
    for (auto _ : state) {
        auto c = vz::jsbsim::coefficients_at_mapped(ctx, alpha, 10, 1);
        benchmark::DoNotOptimize(c);
        alpha = alpha > 12 ? 0 : alpha + 0.5;
    }
}
BENCHMARK(BM_FgModelEvalC172pAeroMapped)->Unit(benchmark::kMicrosecond);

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

namespace {

// Reads and builds one model file on this core, textures included.
void run_model_build(benchmark::State& state, const vz::hangar::FgModelRef& ref) {
    std::size_t triangles = 0;
    for (auto _ : state) {
        vz::fgmodel::FgModelLoad load;
        load.aircraft = &ref;
        vz::fgmodel::read_model_xml(load, ref.model, vz::airframe::mat_identity(), 0);
        vz::fgmodel::FgBuildStats stats;
        auto m = vz::fgmodel::build_from_load(load, ref, &stats);
        triangles = stats.triangles;
        benchmark::DoNotOptimize(m);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_FgModelBuildC172pOwnModel(benchmark::State& state) {
    vz::hangar::FgModelRef ref;
    ref.folder = shared_data() / "fg-c172p";
    ref.name = "c172p";
    ref.model = ref.folder / "Models" / "c172p.xml";
    ref.span = 11;
    if (!fs::exists(ref.model)) {
        state.SkipWithError("no 3D model files in shared/data/fg-c172p");
        return;
    }
    run_model_build(state, ref);
}
BENCHMARK(BM_FgModelBuildC172pOwnModel)->Unit(benchmark::kMillisecond);

// 120 objects of 200 quads each (about a light single's 48,000 triangles), two animations
// per object and one 1024 x 1024 texture.
void BM_FgModelBuildMadeModel(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / "vz_bench_fgmodel";
    fs::create_directories(dir);
    {
        std::ofstream ac(dir / "m.ac");
        ac << "AC3Db\nMATERIAL \"p\" rgb 0.8 0.8 0.8 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi 20 trans 0\nOBJECT world\nkids 120\n";
        for (int o = 0; o < 120; ++o) {
            ac << "OBJECT poly\nname \"o" << o << "\"\ntexture \"skin.png\"\nnumvert 404\n";
            for (int i = 0; i < 202; ++i) ac << i * 0.01 << " " << o * 0.05 << " 0\n" << i * 0.01 << " " << o * 0.05 << " 0.3\n";
            ac << "numsurf 200\n";
            for (int q = 0; q < 200; ++q)
                ac << "SURF 0x10\nmat 0\nrefs 4\n" << 2 * q << " 0 0\n" << 2 * q + 2 << " 1 0\n" << 2 * q + 3 << " 1 1\n"
                   << 2 * q + 1 << " 0 1\n";
            ac << "kids 0\n";
        }
        std::ofstream xml(dir / "m.xml");
        xml << "<PropertyList><path>m.ac</path>";
        for (int o = 0; o < 120; ++o)
            xml << "<animation><type>rotate</type><object-name>o" << o
                << "</object-name><property>surface-positions/elevator-pos-norm</property><factor>20</factor>"
                   "<axis><x>0</x><y>1</y><z>0</z></axis></animation><animation><type>rotate</type><object-name>o"
                << o << "</object-name><offset-deg>3</offset-deg></animation>";
        xml << "</PropertyList>";
        std::ofstream bmp(dir / "skin.bmp", std::ios::binary);
        const std::uint32_t side = 1024, data = side * side * 3, size = 54 + data;
        auto le = [&](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i) bmp.put(static_cast<char>((v >> (8 * i)) & 0xff));
        };
        bmp << "BM";
        le(size, 4), le(0, 4), le(54, 4), le(40, 4), le(side, 4), le(side, 4), le(1, 2), le(24, 2), le(0, 4), le(data, 4);
        le(0, 16);
        for (std::uint32_t i = 0; i < data; ++i) bmp.put(static_cast<char>(i * 7));
    }
    fs::rename(dir / "skin.bmp", dir / "skin.png");  // read by its bytes, whatever its name
    vz::hangar::FgModelRef ref;
    ref.folder = dir;
    ref.model = dir / "m.xml";
    ref.span = 11;
    run_model_build(state, ref);
    fs::remove_all(dir);
}
BENCHMARK(BM_FgModelBuildMadeModel)->Unit(benchmark::kMillisecond);

}  // namespace
