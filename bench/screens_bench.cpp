// The GUI phase of a flight frame on the CPU: the flight screen with every box filled (status,
// flight display, info, warnings with damage lines, notices), then the toolkit's draw lists;
// and the same with the flight panel open on each of its pages.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "gui/gui.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/screens/screens.h"

namespace {

// A 1920 x 1080 GUI context and a flight of the type, for the length of one benchmark.
struct ScreenBench {
    ImGuiContext* ctx = vz::gui::create_context(1.0f);
    vz::main::AppState s;

    ScreenBench(const char* type, double agl) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60;
        vz::main::StartConfig c;
        c.aircraft = type;
        c.lat = 39.6453, c.lon = 27.8833;
        c.agl = agl;
        vz::main::start_aircraft(s, c);
        s.flying = true;
    }
    ~ScreenBench() { ImGui::DestroyContext(ctx); }
    void frame() {
        ImGui::NewFrame();
        vz::main::run_flight_screen(s);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
        s.wall_clock += 1.0 / 60;
    }
};

void BM_FlightScreenGuiPhase(benchmark::State& state) {
    ScreenBench b("747", 120);
    vz::main::AppState& s = b.s;
    auto& a = *s.flight.aircraft;
    a.gear = 0, a.throttle_lever = 0.2, a.fuel = 100;            // GEAR UP, LOW FUEL
    a.damage.aileron[0] = 0.5f, a.damage.crack_size = 1;          // two damage lines
    s.message.set("Autopilot engaged", s.wall_clock, 1e9);
    s.autopilot.engaged = true;
    for (auto _ : state) {
        s.screens.flash_notices = {{"BIRD STRIKE", s.wall_clock}};
        b.frame();
    }
}
BENCHMARK(BM_FlightScreenGuiPhase)->Unit(benchmark::kMicrosecond);

// The flight panel on each of its pages in turn (the Go to page looks up the nearest
// airports, the Radio page the nearest stations, every frame).
void BM_FlightPanelGuiPhase(benchmark::State& state) {
    ScreenBench b("c172", 600);
    b.s.flight_panel_open = true;
    b.s.screens.panel_page = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) b.frame();
}
BENCHMARK(BM_FlightPanelGuiPhase)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

}  // namespace
