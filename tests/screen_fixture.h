#pragma once
// What the in-flight screens' tests share: a flight started with a type at a place, and a GUI
// context of a 1280 x 720 screen to draw frames in.
#include <imgui.h>

#include "gui/gui.h"
#include "main/app.h"
#include "main/frame/flight.h"

namespace vz::test {

inline void start_flight(main::AppState& s, const char* type, double agl, double lat = 39.6453, double lon = 27.8833) {
    main::StartConfig c;
    c.lat = lat, c.lon = lon, c.heading = 90;
    c.agl = agl;
    c.aircraft = type;
    main::start_aircraft(s, c);
    s.flying = true;
    s.wall_clock = s.real_clock = 100;
}

class GuiScreen {
public:
    GuiScreen() : ctx_(gui::create_context(1.0f)) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60;
    }
    ~GuiScreen() { ImGui::DestroyContext(ctx_); }
    GuiScreen(const GuiScreen&) = delete;
    GuiScreen& operator=(const GuiScreen&) = delete;

private:
    ImGuiContext* ctx_;
};

}  // namespace vz::test
