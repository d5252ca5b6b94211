// The pause screen: its header, the six tabs, the Game and Failures pages, the settings pages
// it shares with the start menu, and the keys help.
#include "main/screens/pause_screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "core/lang.h"
#include "i18n.h"
#include "main/app.h"
#include "main/screens/globe.h"
#include "main/screens/flight_screen.h"
#include "main/screens/screens.h"
#include "main/screens/pad_menus.h"
#include "main/screens/settings_pages.h"
#include "menu/help.h"
#include "menu/widgets.h"
#include "panel/uihelper.h"
#include "panel/glyphs.h"

namespace vz::main {

namespace {

constexpr Rgba light{232, 235, 240, 255}, muted{150, 158, 170, 255}, amber{255, 196, 64, 255}, white{255, 255, 255, 255};

// The sans-serif face at a size, for the menus' texts.
void label(AppState& s, std::string_view text, float size, Rgba colour, bool wrap = false) {
    ImGui::SetWindowFontScale(size / 16.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertFloat4ToU32(
        ImVec4(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f)));
    if (wrap) ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
    else ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
    s.screens.drawn.emplace_back(text);
}

void space(float points) { ImGui::Dummy(ImVec2(0, points * ImGui::GetIO().Fonts->Fonts[0]->FontSize / 16.0f)); }

void section_heading(AppState& s, std::string_view text) {
    space(4);
    label(s, text, 11.5f, amber);
}

// A full-width button; `large` is the amber one.
bool wide_button(AppState& s, std::string_view text, bool large) {
    float pt = ImGui::GetIO().Fonts->Fonts[0]->FontSize / 16.0f;
    ImGui::PushStyleColor(ImGuiCol_Button, large ? IM_COL32(255, 196, 64, 255) : IM_COL32(34, 40, 50, 255));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, large ? IM_COL32(255, 210, 100, 255) : IM_COL32(48, 56, 70, 255));
    ImGui::PushStyleColor(ImGuiCol_Text, large ? IM_COL32(24, 18, 4, 255) : IM_COL32(232, 235, 240, 255));
    ImGui::SetWindowFontScale((large ? 17.0f : 15.0f) / 16.0f);
    std::string id = fmt::format("{}##{}", text, text);
    bool clicked = ImGui::Button(id.c_str(), ImVec2(-FLT_MIN, (large ? 42 : 34) * pt));
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopStyleColor(3);
    menu::note_item(text);
    s.screens.drawn.emplace_back(text);
    return clicked;
}

// The seven failure flags in the aircraft's order, which the failure names follow.
std::array<bool*, 7> failure_flags(plane::AircraftState& a) {
    return {&a.fail_engine, &a.fail_alternator, &a.fail_battery, &a.fail_vacuum,
            &a.fail_pitot,  &a.fail_static, &a.fail_fuel_leak};
}

constexpr const char* page_names[] = {"Game", "Settings", "Graphics", "Controls", "Bindings", "Failures"};

void pause_header(AppState& s, const FlightScreenArgs& f) {
    ImGui::BeginGroup();
    label(s, pick("PAUSED", "PAUSE", "DURAKLATILDI"), 28, white);
    label(s, "QUORL FLIGHT", 11.5f, amber);
    ImGui::EndGroup();
    double lat = f.latitude * 57.29577951308232, lon = f.longitude * 57.29577951308232;
    std::string position = fmt::format("{:.4f}°{}  {:.4f}°{}", std::abs(lat), lat < 0 ? "S" : "N", std::abs(lon), lon < 0 ? "W" : "E");
    std::string time = fmt::format(fmt::runtime(pick("{} local", "{} heure locale", "yerel saat {}")), clock_text(f.local_hours));
    float right = ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine();
    ImGui::BeginGroup();
    for (auto [text, size, colour] : {std::tuple{position, 13.0f, light}, std::tuple{time, 12.0f, muted}}) {
        ImGui::SetWindowFontScale(size / 16.0f);
        float w = ImGui::CalcTextSize(text.c_str()).x;
        ImGui::SetCursorPosX(right - w);
        label(s, text, size, colour);
    }
    ImGui::EndGroup();
}

void pause_tabs(AppState& s) {
    ScreenState& sc = s.screens;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    // An item that would pass the window's edge starts the next row (long French names on a
    // small screen).
    bool first = true;
    auto next_on_row = [&](float w) {
        if (!first && ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + w <=
                          ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x)
            ImGui::SameLine();
        first = false;
    };
    auto glyph = [&](std::string_view text) {
        next_on_row(panel::glyph_text_width(text, 18));
        panel::glyph_hint(text, 18);
    };
    if (s.pad_drives_ui) glyph("LB");
    for (std::uint8_t i = 0; i < 6; ++i) {
        std::uint8_t page = static_cast<std::uint8_t>(8 + i);
        std::string_view name = i18n::tr(page_names[i]);
        ImGui::SetWindowFontScale(15.0f / 16.0f);
        std::string id = fmt::format("{}##tab{}", name, i);
        float w = ImGui::CalcTextSize(name.data(), name.data() + name.size()).x + 12;
        next_on_row(w);
        if (ImGui::Selectable(id.c_str(), sc.pause_page == page, 0, ImVec2(w, 0))) sc.pause_page = page;
        menu::note_item(fmt::format("tab:{}", page_names[i]));
        if (page != 8 && sc.pause_page == page) take_focus_on_request(s, sc.focus_request);
        ImGui::SetWindowFontScale(1.0f);
        s.screens.drawn.emplace_back(name);
    }
    if (s.pad_drives_ui) glyph("RB");
    ImGui::PopStyleVar();
}

void game_page(AppState& s) {
    ScreenState& sc = s.screens;
    space(4);
    std::string resume = fmt::format("{}   {}", pick("RESUME", "REPRENDRE", "DEVAM"), s.pad_drives_ui ? std::string_view("B") : pick("Esc", "Échap", "Esc"));
    if (wide_button(s, resume, true)) sc.choice = std::to_underlying(ScreenChoice::Resume);
    take_focus_on_request(s, sc.focus_request);
    space(4);
    std::string respawn = std::string(pick("Respawn in the air", "Réapparaître en vol", "Havada yeniden başla"));
    if (!s.pad_drives_ui) respawn += "   R";
    if (wide_button(s, respawn, false)) sc.choice = std::to_underlying(ScreenChoice::RespawnInAir);
    std::string globe = fmt::format("{}   {}", pick("Back to the globe", "Retour au globe", "Küreye dön"),
                                    pick("choose a new start", "choisir un nouveau départ", "yeni bir başlangıç seç"));
    if (wide_button(s, globe, false)) sc.choice = std::to_underlying(ScreenChoice::BackToGlobe);
    // The lesson being flown: again from its start, or left for a free flight from here.
    if (s.lesson_run && !s.lesson_run->result) {
        const std::size_t lesson = s.lesson_run->lesson;
        if (wide_button(s, fmt::format(fmt::runtime(pick("Restart lesson {}", "Recommencer la leçon {}", "{}. dersi yeniden başlat")),
                                       lesson + 1),
                        false)) {
            sc.choice = std::to_underlying(ScreenChoice::StartLesson);
            sc.choice_lesson = lesson;
        }
        if (wide_button(s, pick("Leave the lesson (fly on freely)", "Quitter la leçon (voler librement)",
                                "Dersten çık (serbest uçuşa devam)"),
                        false))
            sc.choice = std::to_underlying(ScreenChoice::StopLesson);
    }
    if (wide_button(s, pick("Quit to desktop", "Quitter vers le bureau", "Masaüstüne çık"), false))
        sc.choice = std::to_underlying(ScreenChoice::QuitToDesktop);
    space(8);
    if (s.pad_drives_ui)
        label(s, pick("Places, airports and the weather are on the flight panel: Y + View, while you fly.",
                      "Lieux, aéroports et météo sont sur le panneau de vol : Y + View, pendant le vol.",
                      "Yerler, havalimanları ve hava durumu uçuş panelinde: uçarken Y + View."),
              12, muted, true);
    else
        label(s, pick("Places, airports and the weather are on the flight panel: Tab, while you fly.",
                      "Lieux, aéroports et météo sont sur le panneau de vol : Tab, pendant le vol.",
                      "Yerler, havalimanları ve hava durumu uçuş panelinde: uçarken Tab."),
              12, muted, true);
}

void failures_page(AppState& s) {
    ScreenState& sc = s.screens;
    plane::AircraftState& a = *s.flight.aircraft;
    section_heading(s, pick("FAILURES", "PANNES", "ARIZALAR"));
    label(s, pick("They act as the real ones do: on the engine, the electrics, the gyros, the airspeed and altimeter, the fuel.",
                  "Elles agissent comme les vraies : sur le moteur, l'électricité, les gyroscopes, l'anémomètre et l'altimètre, le carburant.",
                  "Gerçekteki gibi davranırlar: motorda, elektrikte, cayrolarda, hava hızı ve irtifa göstergesinde, yakıtta."),
          12, muted, true);
    const auto flags = failure_flags(a);
    plane::AircraftState every = a;
    every.fail_engine = every.fail_alternator = every.fail_battery = every.fail_vacuum = every.fail_pitot = every.fail_static =
        every.fail_fuel_leak = true;
    plane::FailureIterator it{&every};
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(232, 235, 240, 255));
    for (int i = 0; i < 7; ++i) {
        std::string_view text = plane::next_failure_text(it).value_or("");
        std::string id = fmt::format("{}##failure{}", text, i);
        ImGui::Checkbox(id.c_str(), flags[i]);
        sc.drawn.emplace_back(text);
    }
    ImGui::PopStyleColor();
    if (ImGui::Button(fmt::format("{}##repair", pick("Repair everything", "Tout réparer", "Her şeyi onar")).c_str()))
        for (bool* f : flags) *f = false;
    sc.drawn.emplace_back(pick("Repair everything", "Tout réparer", "Her şeyi onar"));
    space(6);
    section_heading(s, pick("AT RANDOM", "AU HASARD", "RASTGELE"));
    std::string_view random = pick("A failure now and then, without warning", "Une panne de temps en temps, sans prévenir",
                                   "Arada bir, haber vermeden bir arıza");
    if (ImGui::Checkbox(fmt::format("{}##random", random).c_str(), &sc.random_failures)) sc.next_failure_at.reset();
    sc.drawn.emplace_back(random);
    ImGui::BeginDisabled(!sc.random_failures);
    std::string_view every_text = pick("About every", "En moyenne toutes les", "Ortalama her");
    label(s, every_text, 14, light);
    ImGui::SameLine();
    const double lo = 5, hi = 120;
    ImGui::SetNextItemWidth(180);
    ImGui::SliderScalar("##interval", ImGuiDataType_Double, &sc.failure_interval_min, &lo, &hi, pick("%.0f min", "%.0f min", "%.0f dk").data(),
                        ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
    uihelper::value_over_grab(minutes_text(sc.failure_interval_min));
    // What the slider shows, in its language.
    sc.drawn.push_back(minutes_text(sc.failure_interval_min));
    ImGui::EndDisabled();
}

// Every page lies in an area of the one height the window gives all pages; a longer or wider
// page scrolls there.
void page_area(AppState& s, std::uint8_t page, float height) {
    if (ImGui::BeginChild(fmt::format("##pause_page{}", page).c_str(), ImVec2(0, height), false,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
        switch (page) {
            case 8: game_page(s); break;
            case 9: settings_page(s); break;
            case 10: pause_graphics_page(s); break;
            case 11: pause_controls_page(s); break;
            case 13: failures_page(s); break;
            default: pause_bindings_page(s); break;
        }
        menu::scroll_to_focus();
    }
    ImGui::EndChild();
}

}  // namespace

std::string clock_text(double hours) {
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24.0;
    auto whole = static_cast<int>(h);
    auto minutes = static_cast<int>((h - whole) * 60);
    return fmt::format("{:02}:{:02}", whole % 24, minutes);
}

std::string minutes_text(double value) { return fmt::format(fmt::runtime(pick("{:.0f} min", "{:.0f} min", "{:.0f} dk")), value); }

void pause_screen(AppState& s, const FlightScreenArgs& f) {
    ScreenState& sc = s.screens;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::GetBackgroundDrawList()->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), IM_COL32(0, 0, 0, 130));
    float pt = ImGui::GetIO().Fonts->Fonts[0]->FontSize / 16.0f;
    // The window stands still from tab to tab, from its first frame on a page: one size for
    // every page (a page's own height, known only once drawn, would move it for a frame), the
    // tallest page's, centred.
    const float around = sc.pause_around > 0 ? sc.pause_around : 260 * pt;
    const float tallest = std::min(vp->WorkSize.y - 16 * pt, around + 560 * pt);
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + std::max(8 * pt, (vp->WorkSize.y - tallest) / 2)),
                            ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    // The pages' width, narrowed on a small screen so that the window keeps 8 points clear of
    // each edge.
    const float inner = std::min(640.0f * pt, vp->WorkSize.x - 56 * pt);
    ImGui::SetNextWindowSize(ImVec2(std::max(inner, 200 * pt) + 40 * pt, tallest));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20 * pt, 20 * pt));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12 * pt);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1 * pt);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(10, 13, 19, 228));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(255, 255, 255, 18));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoScrollWithMouse;
    if (ImGui::Begin("##pause", nullptr, flags)) {
        menu::note_window_box("pause", true);
        pause_header(s, f);
        space(10);
        pause_tabs(s);
        ImGui::Separator();
        space(4);
        // The page (8..13, as every way of choosing one keeps it), in the one height of every page.
        const float page = std::max(tallest - around, 40 * pt);
        page_area(s, sc.pause_page, page);
        space(6);
        ImGui::Separator();
        if (s.pad_drives_ui)
            label(s, fmt::format("Dpad {}   A {}   LB / RB {}   B {}", i18n::tr("move"), i18n::tr("press"), i18n::tr("page"), i18n::tr("resume")),
                  12, muted, true);
        else
            label(s, pick("Esc to resume  ·  Menu or B on a gamepad", "Échap pour reprendre  ·  Menu ou B à la manette",
                          "Devam için Esc  ·  Oyun kumandasında Menu ya da B"),
                  12, muted, true);
        // What the window takes besides its page (the header, the tabs, the footer and the
        // margins), measured in this frame, for the next frame's size.
        sc.pause_around = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + ImGui::GetStyle().WindowPadding.y - page;
    }
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
}

void keys_help(AppState& s) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    float pt = ImGui::GetIO().Fonts->Fonts[0]->FontSize / 16.0f;
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // On a small screen the list scrolls inside a window that keeps clear of the edges.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(vp->WorkSize.x - 16 * pt, vp->WorkSize.y - 16 * pt));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20 * pt, 20 * pt));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12 * pt);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1 * pt);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, menu::panel_fill);
    ImGui::PushStyleColor(ImGuiCol_Border, menu::hairline);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin("##keys_help", nullptr, flags)) {
        menu::note_window_box("keys help", true);
        const float width = std::min(600 * pt, vp->WorkSize.x - 56 * pt);
        ImGui::Dummy(ImVec2(width, 0));
        // The header: the title, and the way out at the right end of the row.
        label(s, pick("Controls", "Commandes", "Kontroller"), 22, white);
        ImGui::SameLine();
        std::string_view close = pick("F1 / Esc  close", "F1 / Échap  fermer", "F1 / Esc  kapat");
        ImGui::SetWindowFontScale(12.0f / 16.0f);
        float w = ImGui::CalcTextSize(close.data(), close.data() + close.size()).x;
        ImGui::SetWindowFontScale(1.0f);
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
        label(s, close, 12, muted);
        space(4);
        if (ImGui::BeginChild("##keys_help_list", ImVec2(width, std::min(560 * pt, vp->WorkSize.y - 140 * pt)), false,
                              ImGuiWindowFlags_NoBackground)) {
            if (s.pad_drives_ui) menu::gamepad_help();
            else menu::key_help((ImGui::GetContentRegionAvail().x - 8) * 0.5f, 3, bound_key_text(s.bindings));
        }
        ImGui::EndChild();
    }
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
}

std::uint64_t clock_seed() {
    const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::bit_cast<std::uint64_t>(seconds) | 1u;
}

void random_failures_frame(AppState& s) {
    ScreenState& sc = s.screens;
    // Switched off, the waiting time goes: switched on again, a fresh one is drawn.
    if (!sc.random_failures) {
        sc.next_failure_at.reset();
        return;
    }
    auto& a = s.flight.aircraft;
    if (!s.flying || s.crashed || s.pause_menu_open || !a) return;
    // The waits count on the computer's clock as the frames follow it (slow frames do not
    // stretch them), which also runs while the pause key holds the flight.
    if (!sc.next_failure_at) {
        // Exponential waits: failures come at random with the chosen mean interval. A draw of 0
        // waits not at all and fires in this very frame.
        const double u = plane::next_uniform(sc.failure_rng);
        sc.next_failure_at = s.real_clock + sc.failure_interval_min * 60.0 * -std::log(std::max(1.0 - u, 0.000001));
    }
    if (s.real_clock < *sc.next_failure_at) return;
    sc.next_failure_at.reset();
    const auto flags = failure_flags(*a);
    int clear = 0;
    for (bool* f : flags) clear += *f ? 0 : 1;
    if (clear == 0) return;
    int pick_index = std::min(clear - 1, static_cast<int>(plane::next_uniform(sc.failure_rng) * clear));
    for (int i = 0; i < 7; ++i) {
        if (*flags[i] || pick_index-- != 0) continue;
        *flags[i] = true;
        plane::FailureIterator it{&*a, i, i + 1};
        if (auto name = plane::next_failure_text(it))
            sc.flash_notices.push_back(
                {fmt::format(fmt::runtime(pick("FAILURE: {}", "PANNE : {}", "ARIZA: {}")), *name), s.real_clock});
        break;
    }
}

void page_request_frame(AppState& s) {
    ScreenState& sc = s.screens;
    const PausePage page = s.config.pause_menu_page;
    if (sc.page_request_served || page == PausePage::None || !s.flying || s.wall_clock < s.config.pause_menu_at) return;
    sc.page_request_served = true;
    if (std::to_underlying(page) < 8) {
        sc.panel_page = std::to_underlying(page);
        s.flight_panel_open = true;
        return;
    }
    sc.pause_page = std::to_underlying(page);
    set_pause_menu(s, true);
}

namespace {
// The flight ends where the aircraft is: the globe looks at that point from close by, and the
// next start from there keeps the local hour of the flight.
void back_to_globe(AppState& s) {
    set_pause_menu(s, false);
    s.flight_panel_open = false;
    // What the flight last said (a lesson's step, a place flown to) says nothing on the globe.
    s.message = {};
    if (s.flight.aircraft) {
        constexpr double rad = 57.29577951308232;
        const plane::V3 p = s.flight.aircraft->position;
        const double lat = std::asin(std::clamp(p.z / plane::length(p), -1.0, 1.0)) * rad, lon = std::atan2(p.y, p.x) * rad;
        MenuState& m = s.menu;
        // As a click on the globe there: the point, and its place's name (the one of the last
        // start would name a city far away).
        globe_click(s, lat, lon);
        m.globe_lat = lat, m.globe_lon = lon;
        m.globe_distance = m.target_distance = 60'000;
        const double hour = std::fmod(s.time_of_day + lon / 15.0, 24.0);
        m.time_of_day = hour < 0 ? hour + 24.0 : hour;
    }
    s.start_pending = false;
    s.lesson_waiting.reset();
    s.flying = false;
}
}  // namespace

void apply_screen_choice(AppState& s) {
    std::uint8_t choice = std::exchange(s.screens.choice, 255);
    switch (static_cast<ScreenChoice>(choice)) {
        case ScreenChoice::Resume: set_pause_menu(s, false); break;
        case ScreenChoice::RespawnInAir:
            set_pause_menu(s, false);
            s.flight_panel_open = false;
            respawn_in_air(s);
            break;
        case ScreenChoice::SearchPlace:
            set_pause_menu(s, false);
            open_goto(s);
            break;
        case ScreenChoice::FlyToPlace:
            set_pause_menu(s, false);
            s.flight_panel_open = false;
            if (auto place = std::exchange(s.screens.choice_place, std::nullopt)) {
                place->name = i18n::tr(place->name);
                fly_to_place(s, *place);
            }
            break;
        case ScreenChoice::GoToAirport:
            set_pause_menu(s, false);
            s.flight_panel_open = false;
            prepare_airport(s, s.screens.choice_airport, std::nullopt, s.screens.choice_approach, true);
            break;
        case ScreenChoice::BackToGlobe: back_to_globe(s); break;
        case ScreenChoice::QuitToDesktop: s.exit_request = true; break;
        case ScreenChoice::StartLesson:
            set_pause_menu(s, false);
            s.flight_panel_open = false;
            start_lesson_when_ready(s, s.screens.choice_lesson);
            break;
        case ScreenChoice::StopLesson:
            set_pause_menu(s, false);
            stop_lesson(s);
            break;
        default: break;
    }
}

}  // namespace vz::main
