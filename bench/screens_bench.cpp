// The GUI phase of a flight frame on the CPU: the flight screen with every box filled (status,
// flight display, info, warnings with damage lines, notices), then the toolkit's draw lists.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "gui/gui.h"
#include "main/app.h"
#include "main/flight.h"
#include "main/screens.h"

namespace {

void BM_FlightScreenGuiPhase(benchmark::State& state) {
    ImGuiContext* ctx = vz::gui::create_context(1.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.0f / 60;
    vz::main::AppState s;
    vz::main::StartConfig c;
    c.aircraft = "747";
    c.agl = 120;
    vz::main::start_aircraft(s, c);
    s.flying = true;
    auto& a = *s.flight.aircraft;
    a.gear = 0, a.throttle_lever = 0.2, a.fuel = 100;            // GEAR UP, LOW FUEL
    a.damage.aileron[0] = 0.5f, a.damage.crack_size = 1;          // two damage lines
    s.message.set("Autopilot engaged", s.wall_clock, 1e9);
    s.autopilot.engaged = true;
    for (auto _ : state) {
        s.screens.flash_notices = {{"BIRD STRIKE", s.wall_clock}};
        ImGui::NewFrame();
        vz::main::run_flight_screen(s);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
        s.wall_clock += 1.0 / 60;
    }
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_FlightScreenGuiPhase)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The flight screen with the flight panel open on each of its pages in turn (the Go to page
// looks up the nearest airports, the Radio page the nearest stations, every frame).
void BM_FlightPanelGuiPhase(benchmark::State& state) {
    ImGuiContext* ctx = vz::gui::create_context(1.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.0f / 60;
    vz::main::AppState s;
    vz::main::StartConfig c;
    c.aircraft = "c172";
    c.lat = 39.6453, c.lon = 27.8833;
    c.agl = 600;
    vz::main::start_aircraft(s, c);
    s.flying = true;
    s.flight_panel_open = true;
    s.screens.panel_page = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        ImGui::NewFrame();
        vz::main::run_flight_screen(s);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
        s.wall_clock += 1.0 / 60;
    }
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_FlightPanelGuiPhase)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

}  // namespace
