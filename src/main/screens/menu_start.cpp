// The start-location sections of the menu (Search, Places, Airports, the start point) and the
// airport picker of the destination.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "core/utf8.h"
#include "main/app.h"
#include "main/screens/globe.h"
#include "main/screens/menu.h"
#include "main/screens/route_line.h"
#include "menu/fit.h"
#include "menu/widgets.h"
#include "route.h"

namespace vz::main {

namespace {
// The airports a field's text matches, as the lists under the search fields show them in every
// frame drawn: a search lower-cases every airport's name and city, tens of thousands of them,
// so each field keeps its last text's matches (the table does not change while the program
// runs, so the text alone says what they are).
struct KeptMatches {
    std::optional<std::string> query;
    std::vector<std::uint32_t> found;
};
const std::vector<std::uint32_t>& airport_matches(KeptMatches& kept, std::string_view query) {
    if (!kept.query || *kept.query != query) {
        kept.found = airports::search(airports::db(), query);
        kept.query = std::string(query);
    }
    return kept.found;
}
}  // namespace

static int resize_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* str = static_cast<std::string*>(data->UserData);
        str->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = str->data();
    }
    return 0;
}

// A one-line text field over a string; true when Enter was pressed in it.
bool text_field(const char* id, std::string& text, std::string_view hint, float width, ImVec2 padding, int flags) {
    ImGui::SetNextItemWidth(width);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
    std::string h(hint);
    bool enter = ImGui::InputTextWithHint(id, h.c_str(), text.data(), text.capacity() + 1,
                                          ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_EnterReturnsTrue | flags,
                                          resize_callback, &text);
    ImGui::PopStyleVar();
    menu::check_field_hint(hint, padding.x);
    return enter;
}


namespace {

constexpr std::array<ScenicPlace, 15> kScenic = {{
    {"Orbelik, Karvelin", home_lat, home_lon},
    {"Kuşcenneti (Lake Manyas)", 40.185, 27.965},
    {"Mount Ida (Kaz Dağları)", 39.7, 26.85},
    {"Ayvalık", 39.3185, 26.6936},
    {"Dardanelles", 40.145, 26.4},
    {"Golden Gate", 37.8085, -122.465},
    {"Manhattan", 40.758, -73.9855},
    {"Yosemite Valley", 37.734, -119.6},
    {"Matterhorn", 45.995, 7.7},
    {"Paris", 48.8584, 2.2945},
    {"Rio de Janeiro", -22.9519, -43.2105},
    {"Hong Kong", 22.293, 114.1694},
    {"Sydney Harbour", -33.8523, 151.2108},
    {"Dubai", 25.1972, 55.2744},
    {"Black Forest", 48.05, 8.15},
}};

constexpr std::array<QuickAirport, 21> kQuick = {{
    {home_airport_code, "Karvelin"},
    {"LTFD", "Edremit Koca Seyit"},
    {"LTFM", "Istanbul"},
    {"LTAC", "Ankara Esenboğa"},
    {"LTBJ", "İzmir Adnan Menderes"},
    {"KSFO", "San Francisco"},
    {"KJFK", "New York JFK"},
    {"KLAX", "Los Angeles"},
    {"EGLL", "London Heathrow"},
    {"LFPG", "Paris CDG"},
    {"LSZH", "Zürich"},
    {"OMDB", "Dubai"},
    {"VHHH", "Hong Kong"},
    {"RJTT", "Tokyo Haneda"},
    {"YSSY", "Sydney"},
    {"NZQN", "Queenstown"},
    {"TNCM", "St Maarten"},
    {"LXGB", "Gibraltar"},
    {"LFLJ", "Courchevel"},
    {"KHAF", "Half Moon Bay"},
    {"KOSH", "Oshkosh"},
}};

constexpr std::array<QuickAirport, 9> kAbroad = {{
    {"LGMT", "Mytilene (Lesbos)"},
    {"LBSF", "Sofia"},
    {"LGAV", "Athens"},
    {"LIRF", "Rome"},
    {"EDDF", "Frankfurt"},
    {"LFPG", "Paris CDG"},
    {"EGLL", "London Heathrow"},
    {"OMDB", "Dubai"},
    {"KJFK", "New York JFK"},
}};

constexpr std::array<std::string_view, 4> kHomeExtra = {"LTBR", "LTBA", "LTFE", "LTAI"};

const airports::Airport& airport(std::uint32_t index) {
    const airports::Airport* a = airports::get(airports::db(), index);
    if (a == nullptr) throw std::logic_error(fmt::format("airport index {} outside the database", index));
    return *a;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool at_place(const MenuState& m, const ScenicPlace& p) {
    return m.start_point && m.start_point->first == p.lat && m.start_point->second == p.lon;
}

void search_body(AppState& s, MenuFrameInputs& in) {
    MenuState& m = s.menu;
    float w = ImGui::GetContentRegionAvail().x;
    // The hint in full inside the field, at the size of its Go button: one example code.
    std::string hint = language() == Language::Turkish
                           ? fmt::format("Şehir, adres, havalimanı ({})", home_airport_code)
                           : std::string(pick("City, address or airport (SFO)", "Ville, adresse ou aéroport (SFO)", ""));
    bool enter = false;
    {
        menu::FontSize fs(14);
        enter = text_field("##search", m.search_text, hint, w - 56, ImVec2(8, 6));
    }
    menu::note_item("search field");
    ImGui::SameLine(0, 6);
    bool go;
    {
        menu::FontSize fs(14);
        go = ImGui::Button(std::string(pick("Go", "Aller", "Git")).append("##go").c_str(), ImVec2(48, 28));
        menu::check_button_text(pick("Go", "Aller", "Git"));
    }
    menu::note_item("go");
    if (enter || go) {
        std::string_view t = trim(m.search_text);
        if (!t.empty()) in.search_request = std::string(t);
    }
    static KeptMatches search_matches;
    const auto& found = airport_matches(search_matches, m.search_text);
    if (!found.empty()) {
        ImGui::Dummy(ImVec2(0, 2));
        menu::WrapRow row;
        for (std::uint32_t index : found) {
            const airports::Airport& a = airport(index);
            std::string text = fmt::format("✈ {}  {}", a.ident, utf8::prefix(a.name, 28));
            row.next(menu::pick_width(text, 12));
            if (menu::pick_label(text, m.chosen_airport == index, 12)) in.airport_request = index;
        }
    }
    ImGui::Dummy(ImVec2(0, 2));
    menu::wrapped_label(
        s.pad_drives_ui
            ? pick("Or turn the globe (left stick, triggers to zoom) and press X at the crosshair.",
                   "Ou tournez le globe (stick gauche, gâchettes pour zoomer) et appuyez sur X au viseur.",
                   "Ya da küreyi çevirin (sol çubuk, yakınlaştırmak için tetikler) ve nişangâhta X'e basın.")
            : pick("Or drag the globe, scroll to zoom, and click where you want to start.",
                   "Ou faites glisser le globe, zoomez à la molette et cliquez là où vous voulez partir.",
                   "Ya da küreyi sürükleyin, tekerlekle yakınlaştırın ve başlamak istediğiniz yere tıklayın."),
        11.5f, menu::muted_text);
}

void places_body(AppState& s, MenuFrameInputs& in) {
    menu::WrapRow row;
    for (const ScenicPlace& p : kScenic) {
        std::string_view name = menu::tr(p.name);
        row.next(menu::pick_width(name, 12.5f));
        if (menu::pick_label(name, at_place(s.menu, p), 12.5f)) in.place_request = PlaceRequest{p.lat, p.lon, std::string(p.name)};
    }
}

void airports_body(AppState& s, MenuFrameInputs& in) {
    const auto& db = airports::db();
    menu::WrapRow row;
    for (const QuickAirport& q : kQuick) {
        auto index = airports::find_by_code(db, q.code);
        if (!index) continue;
        row.next(menu::pick_width(q.code, 12.5f));
        if (menu::pick_label(q.code, s.menu.chosen_airport == *index, 12.5f, menu::tr(q.name))) in.airport_request = *index;
    }
    menu::wrapped_label(s.pad_drives_ui ? pick("Or put an airport square on the globe in the crosshair and press X.",
                                             "Ou placez un carré d'aéroport du globe dans le viseur et appuyez sur X.",
                                             "Ya da küredeki bir havalimanı karesini nişangâha getirip X'e basın.")
                                      : pick("Or click an airport square on the globe; double-click to go right away.",
                                             "Ou cliquez sur un carré d'aéroport du globe ; double-clic pour y aller directement.",
                                             "Ya da küredeki bir havalimanı karesine tıklayın; hemen gitmek için çift tıklayın."),
                        11.5f, menu::muted_text);
}

bool has_paved_runway(const airports::Airport& a) {
    return std::any_of(a.runways.begin(), a.runways.end(), [](const airports::Runway& r) { return r.paved; });
}

// How the flight starts at the chosen airport, and on which runway end.
void start_mode_rows(MenuState& m, const airports::Airport& a) {
    {
        menu::WrapRow row(4);
        const std::array<std::string_view, 3> modes = {pick("On the runway", "Sur la piste", "Pistte"),
                                                       pick("Final approach", "Approche finale", "Son yaklaşma"),
                                                       pick("In the air above", "En vol au-dessus", "Üzerinde, havada")};
        for (std::uint8_t v = 0; v < modes.size(); ++v) {
            row.next(menu::pick_width(modes[v], 12.5f));
            if (menu::pick_label(modes[v], m.start_mode == v, 12.5f)) m.start_mode = v;
        }
    }
    if (m.start_mode == 2 || a.runways.empty()) return;
    menu::WrapRow row(4);
    std::string_view runway = pick("Runway", "Piste", "Pist");
    row.next(menu::text_width(runway, 12.5f));
    menu::label(runway, 12.5f, menu::light_text);
    menu::note_item("runway label");
    std::string_view wind = pick("into the wind", "face au vent", "rüzgâra karşı");
    row.next(menu::pick_width(wind, 12));
    if (menu::pick_label(wind, !m.runway_choice, 12)) m.runway_choice.reset();
    for (const airports::Runway& r : a.runways) {
        std::string hover = fmt::format("{:.0f} m × {:.0f} m{}", r.length_m, r.width_m,
                                        r.paved ? std::string_view() : pick(", unpaved", ", non revêtue", ", kaplamasız"));
        for (const std::string& end : {r.low_ident, r.high_ident}) {
            if (end.empty()) continue;
            row.next(menu::pick_width(end, 12));
            ImGui::PushID(&r);
            if (menu::pick_label(end, m.runway_choice == end, 12, hover)) m.runway_choice = end;
            ImGui::PopID();
        }
    }
}

// The chosen start point: its name, where it is with the clock there, and either the nearest
// airport's shortcut or how to start at the chosen airport.
void start_point_summary(AppState& s, MenuFrameInputs& in) {
    MenuState& m = s.menu;
    if (!m.start_point) {
        menu::wrapped_label(pick("Pick a place, or click the globe.", "Choisissez un lieu, ou cliquez sur le globe.",
                                 "Bir yer seçin ya da küreye tıklayın."),
                            13.5f, menu::muted_text);
        return;
    }
    std::string_view name = s.start_place_name.empty() ? pick("Unnamed spot", "Lieu sans nom", "Adsız nokta")
                                                       : utf8::prefix(s.start_place_name, 90);
    menu::wrapped_label(name, 14, menu::white);
    auto [lat, lon] = *m.start_point;
    std::string coordinates =
        fmt::format("{:.4f}°{}  {:.4f}°{}", std::abs(lat), lat >= 0 ? "N" : "S", std::abs(lon), lon >= 0 ? "E" : "W");
    menu::wrapped_label(fmt::format(fmt::runtime(pick("{0}   ·   {1} local", "{0}   ·   {1} heure locale",
                                                      "{0}   ·   yerel saat {1}")),
                                    coordinates, local_time_text(m.time_of_day, clock_offset(s))),
                        12, menu::muted_text);
    ImGui::Dummy(ImVec2(0, 4));
    const auto& db = airports::db();
    if (!m.chosen_airport) {
        for (const auto& [index, metres] : airports::within_radius(db, lat, lon, 60'000)) {
            const airports::Airport& a = airport(index);
            if (!has_paved_runway(a)) continue;
            std::string near = fmt::format(fmt::runtime(pick("Nearest airport {} · {:.0f} km",
                                                             "Aéroport le plus proche : {} · {:.0f} km",
                                                             "En yakın havalimanı {} · {:.0f} km")),
                                           a.ident, metres / 1000);
            std::string_view go = pick("Start there", "Partir de là", "Oradan başla");
            menu::label(near, 12, menu::muted_text);
            // The button goes beside the line when both fit, else under it.
            float room = ImGui::GetContentRegionAvail().x;
            if (menu::text_width(near, 12) + 8 + menu::text_width(go, 12) + 2 * ImGui::GetStyle().FramePadding.x <= room)
                ImGui::SameLine(0, 8);
            bool clicked;
            {
                menu::FontSize fs(12);
                clicked = ImGui::SmallButton(std::string(go).append("##start_there").c_str());
                menu::check_button_text(go);
            }
            menu::note_item("start there");
            if (clicked) in.airport_request = index;
            break;
        }
        return;
    }
    start_mode_rows(m, airport(*m.chosen_airport));
}

}  // namespace

std::string route_leg_line(const route::Route& r, const aircraft::Spec& spec) {
    double n = route::length_nm(r.waypoints);
    double course = route::leg_bearing(r.waypoints);
    route::CruiseSpeed v = route::cruise_speed(r, spec);
    std::string time = route::format_time_to_go(n / std::max(v.knots, 1.0) + v.allowance_h, language());
    std::string fuel = fmt::format(fmt::runtime(pick("fuel {:.0f} kg", "carburant {:.0f} kg", "yakıt {:.0f} kg")),
                                   route::fuel_needed(r, spec));
    return fmt::format("{:.0f} NM ({:.0f} km) · {:03.0f}° · {:.0f} ft · {} · {}", n, n * 1.852, course, r.cruise_altitude,
                       time, fuel);
}

namespace {

// The destination: the airport picker, and with a start airport the preview of the flight.
void destination_body(AppState& s) {
    MenuState& m = s.menu;
    menu::wrapped_label(pick("Fly from the start to another airport: the GPS shows the way (magenta), and the autopilot can follow it.",
                             "Partez vers un autre aéroport : le GPS montre la route (magenta), et le pilote automatique peut la suivre.",
                             "Başlangıçtan başka bir havalimanına uçun: GPS yolu mor çizgiyle gösterir, otopilot da izleyebilir."),
                        11.5f, menu::muted_text);
    if (auto picked = places_list(m.destination_query, s.destination_airport)) {
        // A click on the destination again takes it away.
        if (picked == s.destination_airport) {
            s.destination_airport.reset();
            s.route.reset();
            s.approach_setup.reset();
        } else {
            route_to_airport(s, *picked);
        }
    }
    if (!s.destination_airport) return;
    const std::uint32_t dest = *s.destination_airport;
    auto specs = aircraft::all_specs();
    const aircraft::Spec& spec = m.aircraft_index < specs.size() ? *specs[m.aircraft_index] : *aircraft::find_spec("c172");
    ImGui::Dummy(ImVec2(0, 3));
    if (m.chosen_airport && *m.chosen_airport != dest) {
        // A preview only: the route that is flown is made when the flight starts.
        route::Route preview = route::direct(*m.chosen_airport, dest, spec);
        menu::wrapped_label(fmt::format("{} → {}", airport(*m.chosen_airport).ident, airport(dest).ident), 13.5f,
                            menu::light_text);
        menu::wrapped_label(route_leg_line(preview, spec), 12, menu::light_text);
        auto runway = route::landing_runway_end(preview.waypoints, s.weather.wind_from, s.weather.wind_speed / 0.514444,
                                                spec.is_jet());
        if (runway && route::length_nm(preview.waypoints) >= 15)
            menu::wrapped_label(fmt::format(fmt::runtime(pick("Landing on runway {} (into the wind, or straight in)",
                                                              "Atterrissage piste {} (face au vent, ou dans l'axe)",
                                                              "İniş pisti {} (rüzgâra karşı ya da düz giriş)")),
                                            *runway),
                                11.5f, menu::muted_text);
        double fraction = menu_fuel_fraction(m, spec);
        if (route::fuel_needed(preview, spec) > spec.fuel_capacity * fraction)
            menu::wrapped_label(fmt::format(fmt::runtime(pick("Not enough fuel at {:.0f}%: add some (aircraft window).",
                                                              "Pas assez de carburant à {:.0f} % : ajoutez-en (fenêtre de l'avion).",
                                                              "%{:.0f} yakıt yetmez: uçak penceresinden artırın.")),
                                            fraction * 100),
                                12, menu::premultiplied(255, 190, 60, 255));
    } else {
        menu::wrapped_label(fmt::format(fmt::runtime(pick("Destination {}: choose the airport to leave from too.",
                                                          "Destination {} : choisissez aussi l'aéroport de départ.",
                                                          "Varış {}: kalkış havalimanını da seçin.")),
                                        airport(dest).ident),
                            12, menu::light_text);
    }
    bool clear;
    {
        menu::FontSize fs(13);
        clear = ImGui::Button(std::string(pick("no destination", "sans destination", "varış yok")).append("##no_destination").c_str());
        menu::check_button_text(pick("no destination", "sans destination", "varış yok"));
    }
    menu::note_item("no destination");
    if (clear) {
        s.destination_airport.reset();
        s.route.reset();
        s.approach_setup.reset();
    }
}

}  // namespace

std::span<const ScenicPlace> scenic_places() { return kScenic; }
std::span<const QuickAirport> quick_airports() { return kQuick; }
std::span<const QuickAirport> abroad_airports() { return kAbroad; }
std::span<const std::string_view> home_extra_codes() { return kHomeExtra; }

void start_point_section(AppState& s, MenuFrameInputs& in) {
    MenuState& m = s.menu;
    std::string_view search = trim(m.search_text);
    std::string search_summary = search.empty() ? std::string() : std::string(utf8::prefix(m.search_text, 18));
    menu::collapsible_section("search", pick("Search", "Recherche", "Ara"), search_summary, true,
                              [&] { search_body(s, in); });

    std::string places_summary;
    for (const ScenicPlace& p : kScenic)
        if (at_place(m, p)) {
            places_summary = menu::tr(p.name);
            break;
        }
    menu::collapsible_section("places", pick("Places", "Lieux", "Yerler"), places_summary, false,
                              [&] { places_body(s, in); });

    std::string dest_summary = s.destination_airport ? airport(*s.destination_airport).ident : std::string();
    menu::collapsible_section("dest", pick("Destination (flight plan)", "Destination (plan de vol)", "Varış (uçuş planı)"),
                              dest_summary, false, [&] { destination_body(s); });

    std::string airport_summary = m.chosen_airport ? airport(*m.chosen_airport).ident : std::string();
    menu::collapsible_section("airports", pick("Airports", "Aéroports", "Havalimanları"), airport_summary, false,
                              [&] { airports_body(s, in); });

    ImGui::Dummy(ImVec2(0, 6));
    menu::section_heading(pick("START POINT", "POINT DE DÉPART", "BAŞLANGIÇ NOKTASI"));
    ImVec2 top = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(top.x + 10, top.y + 10));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 10);
    start_point_summary(s, in);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    float bottom = ImGui::GetItemRectMax().y + 10;
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(top, ImVec2(top.x + ImGui::GetContentRegionAvail().x, bottom), menu::premultiplied(8, 8, 8, 8), 8);
    dl->ChannelsMerge();
    ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
    ImGui::Dummy(ImVec2(0, 0));
}

std::optional<std::uint32_t> places_list(std::string& query, std::optional<std::uint32_t> current) {
    const auto& db = airports::db();
    std::optional<std::uint32_t> result;
    auto pick_row = [&](std::string_view text, std::uint32_t index, float size, std::string_view hover, menu::WrapRow& row) {
        row.next(menu::pick_width(text, size));
        if (menu::pick_label(text, current == index, size, hover)) result = index;
    };
    {
        menu::WrapRow row;
        for (std::size_t i = 0; i < 6; ++i)
            if (auto index = airports::find_by_code(db, kQuick[i].code))
                pick_row(kQuick[i].code, *index, 12.5f, menu::tr(kQuick[i].name), row);
        for (std::string_view code : kHomeExtra)
            if (auto index = airports::find_by_code(db, code)) pick_row(code, *index, 12.5f, airport(*index).name, row);
    }
    menu::label(pick("Abroad", "À l'étranger", "Yurtdışı"), 11.5f, menu::muted_text);
    {
        menu::WrapRow row;
        for (const QuickAirport& q : kAbroad)
            if (auto index = airports::find_by_code(db, q.code))
                pick_row(menu::tr(q.name), *index, 12.5f, fmt::format("{} · {}", q.code, airport(*index).name), row);
    }
    text_field("##another_airport", query,
               pick("Another airport (name or code)", "Autre aéroport (nom ou code)", "Başka havalimanı (ad ya da kod)"),
               ImGui::GetContentRegionAvail().x, ImVec2(8, 5));
    menu::note_item("another airport");
    if (trim(query).size() >= 2) {
        // The start menu's destination and the flight panel's plan are never shown together.
        static KeptMatches place_matches;
        const auto& found = airport_matches(place_matches, query);
        if (!found.empty()) {
            menu::WrapRow row;
            for (std::uint32_t index : found) {
                const airports::Airport& a = airport(index);
                pick_row(fmt::format("{}  {}", a.ident, utf8::prefix(a.name, 26)), index, 12, {}, row);
            }
        }
    }
    return result;
}

}  // namespace vz::main
