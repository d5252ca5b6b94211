// The place-search window: the pilot types a place or an airport code and is flown there.
#include <cmath>
#include <thread>

#include <fmt/format.h>
#include <imgui.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "core/log.h"
#include "main/app.h"
#include "menu/widgets.h"
#include "main/screens/flight_screen.h"
#include "main/screens/pause_screen.h"
#include "main/screens/screens.h"

namespace vz::main {

namespace {

constexpr double deg = 0.017453292519943295;
// The message line waits this long for a search or a ground height to come back.
constexpr double answer_wait_s = 30;

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

std::string_view not_found() { return pick("Place not found", "Lieu introuvable", "Yer bulunamadı"); }

// The aircraft goes 450 m over the place at its cruise speed, on its heading; the pilot's local
// time stays as it was, so the clock moves by the change of longitude.
void fly_there(AppState& s, const FoundPlace& p, double ground) {
    s.message.set(p.name, s.real_clock, 8);
    if (!s.flight.aircraft || !s.flight.spec) return;
    const plane::AircraftState& a = *s.flight.aircraft;
    const double lon_before = std::atan2(a.position.y, a.position.x) / deg;
    double hour = std::fmod(s.time_of_day - (p.lon - lon_before) / 15.0, 24.0);
    s.time_of_day = hour < 0 ? hour + 24.0 : hour;
    double heading = plane::flight_data(a).heading * deg;
    recreate_aircraft_at(s, p.lat * deg, p.lon * deg, ground + 450, heading, s.flight.spec->cruise_speed);
}

}  // namespace

void open_goto(AppState& s) {
    s.goto_input_open = true;
    s.screens.goto_text.clear();
}

void goto_window(AppState& s) {
    ScreenState& sc = s.screens;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    float pt = ImGui::GetIO().Fonts->Fonts[0]->FontSize / 16.0f;
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2 - 80 * pt), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    bool open = true;
    std::string title = fmt::format("{}##goto", pick("Go to", "Aller à", "Bir yere git"));
    if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
        menu::note_window_box("go to", true);
        std::string_view prompt = pick("City, landmark, street address, or an airport code (KSFO, LHR):",
                                       "Ville, site, adresse ou code d'aéroport (KSFO, LHR) :",
                                       "Şehir, simge yapı, açık adres ya da havalimanı kodu (LTBF, IST):");
        ImGui::TextUnformatted(prompt.data(), prompt.data() + prompt.size());
        sc.drawn.emplace_back(prompt);
        // Typing always goes into the field, whatever was clicked.
        ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(360 * pt);
        char buffer[256];
        std::size_t n = std::min(sc.goto_text.size(), sizeof buffer - 1);
        sc.goto_text.copy(buffer, n);
        buffer[n] = 0;
        bool entered = ImGui::InputText("##goto_text", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
        sc.goto_text = buffer;
        if (entered || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
            std::string_view t = trimmed(sc.goto_text);
            if (!t.empty()) sc.goto_query = std::string(t);
        }
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) sc.goto_done = true;
    }
    ImGui::End();
    if (!open) sc.goto_done = true;
}

void fly_to_place(AppState& s, const FoundPlace& place) {
    ScreenState& sc = s.screens;
    s.message.set(fmt::format(fmt::runtime(pick("Flying to {}…", "En route vers {}…", "Gidiliyor: {}…")), place.name), s.real_clock,
                  answer_wait_s);
    if (!s.sources) {
        fly_there(s, place, ground_height(s, place.lat * deg, place.lon * deg, 0));
        return;
    }
    // The ground height there comes from the elevation service; the answer flies the aircraft.
    auto [tx, rx] = Channel<ScreenState::PlaceAnswer>::make(1);
    std::thread([sources = s.sources, place, tx = std::move(tx)]() mutable {
        try {
            tx.send(ScreenState::PlaceAnswer{place.name, place, ground_elevation_at(*sources, place.lat, place.lon)});
        } catch (const std::exception& e) {
            log::get("verozeraz::geocoder")->error("ground height: {}", e.what());
        }
    }).detach();
    sc.place_search = std::move(rx);
}

void place_search_frame(AppState& s) {
    ScreenState& sc = s.screens;
    if (auto query = std::exchange(sc.goto_query, std::nullopt)) {
        s.goto_input_open = false;
        if (auto airport = airports::find_by_code(airports::db(), *query)) {
            prepare_airport(s, *airport, std::nullopt, false, true);
        } else if (s.sources) {
            s.message.set(fmt::format(fmt::runtime(pick("Searching for {}…", "Recherche de {}…", "Aranıyor: {}…")), *query), s.real_clock,
                          answer_wait_s);
            auto [tx, rx] = Channel<ScreenState::PlaceAnswer>::make(1);
            std::thread([sources = s.sources, q = *query, tx = std::move(tx)]() mutable {
                try {
                    ScreenState::PlaceAnswer a{q, search_place(*sources, q), 0};
                    if (a.place) a.ground = ground_elevation_at(*sources, a.place->lat, a.place->lon);
                    tx.send(std::move(a));
                } catch (const std::exception& e) {
                    log::get("verozeraz::geocoder")->error("place search: {}", e.what());
                }
            }).detach();
            sc.place_search = std::move(rx);
            // The answer is read from the next frame on, so the pilot always sees that the
            // search has begun.
            return;
        } else {
            s.message.set(std::string(not_found()), s.real_clock, 8);
        }
    }
    if (std::exchange(sc.goto_done, false)) s.goto_input_open = false;
    if (!sc.place_search) return;
    auto answer = sc.place_search->try_recv();
    if (!answer) return;
    sc.place_search.reset();
    if (!answer->place) {
        s.message.set(std::string(not_found()), s.real_clock, 8);
        return;
    }
    fly_there(s, *answer->place, answer->ground);
}

}  // namespace vz::main
