// The credit line of the outside data in use this frame, in the bottom-right corner: the
// imagery, the base data, and the radar and live traffic when they are shown.
#include <algorithm>
#include <cfloat>

#include <fmt/format.h>
#include <imgui.h>

#include "main/app.h"
#include "main/settings_pages.h"
#include "menu/widgets.h"
#include "scenery/maptiles.h"

namespace vz::main {

std::string attribution_line(const AppState& s) {
    const bool google = s.map_tiles && s.map_tiles->imagery_enabled.load();
    std::string imagery;
    if (google) {
        imagery = maptiles::shown_attribution(*s.map_tiles).value_or("");
        if (imagery.empty()) imagery = pick("Imagery © Google", "Imagerie © Google", "Görüntüler © Google");
    } else {
        imagery = pick("Imagery © Esri, Maxar, Earthstar Geographics", "Imagerie © Esri, Maxar, Earthstar Geographics",
                       "Görüntüler © Esri, Maxar, Earthstar Geographics");
    }
    std::string line = fmt::format(
        "{}  ·  {}", imagery,
        pick("Elevation: Mapzen / AWS Terrain Tiles  ·  Buildings, roads, land cover & water © OpenStreetMap contributors, "
             "OpenFreeMap / © OpenMapTiles  ·  Night lights: NASA Black Marble",
             "Relief : Mapzen / AWS Terrain Tiles  ·  Bâtiments, routes, occupation du sol et eau © contributeurs "
             "OpenStreetMap, OpenFreeMap / © OpenMapTiles  ·  Lumières nocturnes : NASA Black Marble",
             "Yükseklik: Mapzen / AWS Terrain Tiles  ·  Binalar, yollar, arazi örtüsü ve su © OpenStreetMap katkıcıları, "
             "OpenFreeMap / © OpenMapTiles  ·  Gece ışıkları: NASA Black Marble"));
    if (s.live_traffic_enabled->load() && !s.traffic.tracks.empty())
        line += fmt::format("  ·  {}{} (ODbL)", pick("Traffic: ", "Trafic : ", "Trafik: "), traffic_service_name(s));
    if (s.weather.live_weather && s.radar_applied)
        line += pick("  ·  Weather radar: RainViewer", "  ·  Radar météo : RainViewer", "  ·  Hava radarı: RainViewer");
    return line;
}

void map_attribution(AppState& s) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove;
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - 10, vp->WorkPos.y + vp->WorkSize.y - 5), ImGuiCond_Always,
                            ImVec2(1, 1));
    // A narrow window wraps the line rather than cutting it.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(std::max(vp->WorkSize.x - 20, 100.0f), FLT_MAX));
    if (ImGui::Begin("##attribution", nullptr, flags)) {
        const ImU32 grey = menu::premultiplied(110, 110, 110, 110);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(vp->WorkSize.x - 40, 80.0f));
        page_text(s, attribution_line(s), 10, grey);
        ImGui::PopTextWrapPos();
        // The provider's mark while its imagery is shown; the program carries no picture of it,
        // so its name stands in, as the mark's alternative text.
        if (s.map_tiles && s.map_tiles->imagery_enabled.load()) {
            ImGui::SameLine(0, 4);
            page_text(s, "Google Maps", 14, menu::premultiplied(200, 200, 200, 200));
        }
    }
    ImGui::End();
}

}  // namespace vz::main
