// The credit line of the outside data in use this frame, in the bottom-right corner: the
// photorealistic tiles, the imagery, the base data, and the radar and live traffic when they
// are shown.
#include <algorithm>
#include <cfloat>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include "main/app.h"
#include "main/screens/settings_pages.h"
#include "menu/widgets.h"
#include "scenery/maptiles.h"
#include "tiles3d/tileset.h"
#include "world/world.h"

namespace vz::main {

namespace {

// The photorealistic 3D tiles in use: the set is active and draws tiles.
const tiles3d::PhotorealTileset* photo_in_use(const AppState& s) {
    if (!s.world || !s.world->photoreal) return nullptr;
    const tiles3d::PhotorealTileset& p = *s.world->photoreal;
    return p.active && p.drawn_count > 0 ? &p : nullptr;
}

// How far the drawn 3D tiles have faded in (0 while every one is still invisible).
double photo_blend(const tiles3d::PhotorealTileset& p) {
    double blend = 0;
    for (const tiles3d::PhotoDrawItem& d : p.draw_items) blend = std::max(blend, static_cast<double>(d.fade));
    return blend;
}

// Whether the frame draws terrain tiles, and with them the imagery and the elevation.
bool ground_drawn(const AppState& s) { return s.world && !s.world->visible_tiles.empty(); }

}  // namespace

bool attribution_mark_needed(const AppState& s) {
    return (s.map_tiles && s.map_tiles->imagery_enabled.load() && ground_drawn(s)) || photo_in_use(s) != nullptr;
}

std::string attribution_line(const AppState& s) {
    std::string photo;
    if (const tiles3d::PhotorealTileset* p = photo_in_use(s); p && photo_blend(*p) > 0)
        photo = fmt::format("3D: {}", p->attribution.empty() ? std::string("Google") : p->attribution);
    // Only what the frame draws is credited: without a terrain tile (offline with nothing on
    // disk, or before the scenery comes) the ground is the bare sphere, with no imagery, no
    // elevation and no map data on it; the night lights are carried in the program and light
    // the ground of a flight.
    const bool ground = ground_drawn(s);
    const bool map_data = ground || (s.world && !s.world->drawn_buildings.empty());
    std::vector<std::string> pieces;
    if (ground) {
        if (s.map_tiles && s.map_tiles->imagery_enabled.load()) {
            std::string imagery = maptiles::shown_attribution(*s.map_tiles).value_or("");
            pieces.push_back(imagery.empty() ? std::string(pick("Imagery © Google", "Imagerie © Google", "Görüntüler © Google")) : imagery);
        } else {
            pieces.emplace_back(pick("Imagery © Esri, Maxar, Earthstar Geographics", "Imagerie © Esri, Maxar, Earthstar Geographics",
                                     "Görüntüler © Esri, Maxar, Earthstar Geographics"));
        }
        pieces.emplace_back(pick("Elevation: Mapzen / AWS Terrain Tiles", "Relief : Mapzen / AWS Terrain Tiles",
                                 "Yükseklik: Mapzen / AWS Terrain Tiles"));
    }
    if (map_data)
        pieces.emplace_back(pick("Buildings, roads, land cover & water © OpenStreetMap contributors, OpenFreeMap / © OpenMapTiles",
                                 "Bâtiments, routes, occupation du sol et eau © contributeurs OpenStreetMap, OpenFreeMap / © OpenMapTiles",
                                 "Binalar, yollar, arazi örtüsü ve su © OpenStreetMap katkıcıları, OpenFreeMap / © OpenMapTiles"));
    if (s.flying) pieces.emplace_back(pick("Night lights: NASA Black Marble", "Lumières nocturnes : NASA Black Marble", "Gece ışıkları: NASA Black Marble"));
    if (s.live_traffic_enabled->load() && !s.traffic.tracks.empty())
        pieces.push_back(fmt::format("{}{} (ODbL)", pick("Traffic: ", "Trafic : ", "Trafik: "), traffic_service_name(s)));
    if (s.weather.live_weather && s.radar_applied)
        pieces.emplace_back(pick("Weather radar: RainViewer", "Radar météo : RainViewer", "Hava radarı: RainViewer"));
    if (!photo.empty()) pieces.insert(pieces.begin(), std::move(photo));
    return fmt::format("{}", fmt::join(pieces, "  ·  "));
}

ScreenBox map_attribution(AppState& s, float width, float bottom) {
    // Nothing drawn needs a credit: no box at all.
    const std::string line = attribution_line(s);
    if (line.empty() && !attribution_mark_needed(s)) return {};
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    if (!(width > 0)) width = vp->WorkSize.x - 20;
    width = std::max(width, 100.0f);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove;
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - 10, bottom >= 0 ? bottom : vp->WorkPos.y + vp->WorkSize.y - 5),
                            ImGuiCond_Always, ImVec2(1, 1));
    // A narrow room wraps the line rather than cutting it.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 2));
    ScreenBox box;
    if (ImGui::Begin("##attribution", nullptr, flags)) {
        const ImVec2 p = ImGui::GetWindowPos(), z = ImGui::GetWindowSize();
        box = {p.x, p.y, p.x + z.x, p.y + z.y, true};
        menu::note_box("attribution", p, ImVec2(p.x + z.x, p.y + z.y));
        const ImU32 grey = menu::premultiplied(110, 110, 110, 110);
        const bool mark = attribution_mark_needed(s);
        const float mark_width = mark ? menu::text_width("Google Maps", 14) + 4 : 0.0f;
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width - 8 - mark_width, 60.0f));
        page_text(s, line, 10, grey);
        ImGui::PopTextWrapPos();
        // The provider's mark while its imagery or its 3D tiles are shown; the program carries
        // no picture of it, so its name stands in, as the mark's alternative text.
        if (mark) {
            ImGui::SameLine(0, 4);
            page_text(s, "Google Maps", 14, menu::premultiplied(200, 200, 200, 200));
        }
    }
    ImGui::End();
    ImGui::PopStyleVar();
    return box;
}

}  // namespace vz::main
