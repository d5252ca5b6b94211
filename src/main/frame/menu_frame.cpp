// The frame step's part of the start menu: the globe's motion, the answers of the place
// search and the geocoder, one GUI pass of the menu screen and what is done with its
// requests; and the mouse on the globe.
#include <algorithm>
#include <cmath>
#include <thread>

#include <SDL.h>
#include <fmt/format.h>
#include <imgui.h>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "i18n.h"
#include "main/shell/helpers.h"
#include "main/app.h"
#include "main/screens/globe.h"
#include "main/screens/menu.h"
#include "main/screens/places.h"

namespace vz::main {

namespace {

auto logger() { return log::get("verozeraz"); }

void look_at(MenuState& m, double lat, double lon, double distance) {
    m.start_point = LatLonDeg{lat, lon};
    m.globe_lat = lat;
    m.globe_lon = lon;
    m.target_distance = distance;
    m.globe_distance = std::max(m.globe_distance, distance);
    m.spin_rate = 0;
}

void start_place_search(AppState& s, const std::string& text) {
    MenuState& m = s.menu;
    s.start_place_name = fmt::format(fmt::runtime(pick("Searching for {}…", "Recherche de {}…", "Aranıyor: {}…")), text);
    m.place_search.reset();  // an earlier search's answer is no longer wanted
    auto [tx, rx] = Channel<std::optional<FoundPlace>>::make();
    m.place_search = std::move(rx);
    logger()->info("place search: {}", text);
    std::thread([src = s.sources, text, out = std::move(tx)]() mutable {
        std::optional<FoundPlace> found;
        try {
            if (src) found = search_place(*src, text);
        } catch (const std::exception& e) {
            log::get("verozeraz::sources")->warn("place search: {}", e.what());
        }
        out.send(std::move(found));
    }).detach();
}

void take_answers(AppState& s) {
    MenuState& m = s.menu;
    if (m.place_search) {
        if (auto answer = m.place_search->try_recv()) {
            m.place_search.reset();
            if (*answer) {
                const FoundPlace& p = **answer;
                look_at(m, p.lat, p.lon, 45'000);
                m.chosen_airport.reset();
                m.runway_choice.reset();
                m.geocode.reset();
                s.start_place_name = p.name;
                logger()->info("place found: {} at {:.4f}, {:.4f}", p.name, p.lat, p.lon);
            } else {
                std::string text(pick("Place not found", "Lieu introuvable", "Yer bulunamadı"));
                s.message.set(text, s.real_clock, 8);
                s.start_place_name = text;
                logger()->info("place not found");
            }
        }
    }
    if (m.geocode) {
        if (auto name = m.geocode->try_recv()) {
            m.geocode.reset();
            s.start_place_name = std::move(*name);
        }
    }
}

std::pair<float, float> surface_size(const AppState& s) {
    const WindowSize z = drawable_size(s);
    return {static_cast<float>(std::max(z.width, 1)), static_cast<float>(std::max(z.height, 1))};
}

const aircraft::Spec& chosen_spec(const MenuState& m) {
    auto specs = aircraft::all_specs();
    if (m.aircraft_index < specs.size()) return *specs[m.aircraft_index];
    return *specs.front();
}

}  // namespace

void choose_start_airport(AppState& s, std::uint32_t index) {
    const airports::Airport* a = airports::get(airports::db(), index);
    if (a == nullptr) return;
    MenuState& m = s.menu;
    double distance = m.globe_distance;
    look_at(m, a->lat, a->lon, std::min(distance, 25'000.0));
    m.globe_distance = distance;  // the frame eases down from where it is
    s.start_place_name = fmt::format("{} {} ({}, {})", code_text(*a), a->name, a->city, a->country);
    if (m.chosen_airport != index) m.runway_choice.reset();
    m.chosen_airport = index;
    m.geocode.reset();
    logger()->info("start airport: {}", a->ident);
}

void apply_menu_requests(AppState& s, MenuFrameInputs& in) {
    MenuState& m = s.menu;
    if (in.place_request) {
        const PlaceRequest& p = *in.place_request;
        look_at(m, p.lat, p.lon, 30'000);
        s.start_place_name = i18n::tr_string(p.name_key);
        m.chosen_airport.reset();
        m.runway_choice.reset();
        m.geocode.reset();
        logger()->info("start place: {}", p.name_key);
    }
    if (in.airport_request) choose_start_airport(s, *in.airport_request);
    if (in.search_request) {
        if (auto index = airports::find_by_code(airports::db(), *in.search_request)) choose_start_airport(s, *index);
        else start_place_search(s, *in.search_request);
    }
    // A type chosen on the card is built in the background while the menu stays up.
    if (const aircraft::Spec& spec = chosen_spec(m); &spec != s.flight.spec) start_background_build(s, spec);
    if (in.start_request) start_flight(s);
}

double menu_fuel_fraction(const MenuState& m, const aircraft::Spec& spec) {
    // From none (--fuel 0) to full; the slider itself goes no lower than 5 %.
    return std::clamp(m.fuel_fraction.value_or(spec.rocket() ? 1.0 : 0.5), 0.0, 1.0);
}

void apply_menu_load(const AppState& s, plane::AircraftState& a) {
    if (s.flight.spec == nullptr) return;
    const aircraft::Spec& spec = *s.flight.spec;
    const MenuState& m = s.menu;
    a.fuel = menu_fuel_fraction(m, spec) * plane::fuel_capacity(spec);
    a.payload = m.payload_fraction ? std::clamp(*m.payload_fraction, 0.15, 1.0) * spec.payload_max : spec.reference_payload;
}

void menu_frame(AppState& s) {
    for (const files::KeptAside& k : files::take_kept_aside()) {
        const std::string_view text =
            k.file == "bindings.json"
                ? pick("Your key bindings file could not be read: kept as {}, default keys in use",
                       "Votre fichier de commandes est illisible : gardé sous {}, commandes par défaut",
                       "Tuş atamaları dosyanız okunamadı: {} olarak saklandı, varsayılan tuşlar kullanılıyor")
            : k.file == hub::queue_file
                ? pick("The results waiting to be sent could not all be read: the file is kept as {}",
                       "Les résultats en attente d'envoi n'ont pas tous pu être lus : fichier gardé sous {}",
                       "Gönderilmeyi bekleyen sonuçların hepsi okunamadı: dosya {} olarak saklandı")
                : pick("Your settings file could not be read: kept as {}, defaults in use",
                       "Votre fichier de réglages est illisible : gardé sous {}, réglages par défaut",
                       "Ayar dosyanız okunamadı: {} olarak saklandı, varsayılanlar kullanılıyor");
        s.message.set(fmt::format(fmt::runtime(text), k.kept), s.real_clock, 12);
    }
    // The teacher sees that the table is not whole; the lines it lacks wait in the old file.
    if (auto unread = std::exchange(s.scores.unread, std::nullopt))
        s.message.set(fmt::format(fmt::runtime(pick("Some lines of the score table could not be read: {} rows kept, {} set "
                                                    "aside in the old file when the table is next saved",
                                                    "Des lignes du tableau des scores sont illisibles : {} lignes gardées, "
                                                    "{} mises de côté dans l'ancien fichier au prochain enregistrement",
                                                    "Puan tablosunun bazı satırları okunamadı: {} satır alındı, {} satır "
                                                    "tablo bir sonraki kayıtta eski dosyada ayrı tutulur")),
                                  unread->rows, unread->lines),
                      s.real_clock, 12);
    MenuState& m = s.menu;
    globe_frame(m, s.frame_dt);
    take_answers(s);
    auto [w, h] = surface_size(s);
    MenuFrameInputs in;
    set_globe_view(in, m, w, h);
    menu_screen(s, in);
    apply_menu_requests(s, in);
    // --menu-go: the flight starts from the menu's start point once its time has come.
    if (s.config.menu_go && !s.flying && !s.airport_loading && !s.start_pending && s.wall_clock >= *s.config.menu_go) {
        s.config.menu_go.reset();
        start_flight(s);
    }
}

void globe_mouse(AppState& s, const SDL_Event& e) {
    MenuState& m = s.menu;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (m.drag && s.cursor_known) {
                globe_pan(m, e.motion.x - s.cursor_x, e.motion.y - s.cursor_y, std::max(window_size(s).height, 1));
            }
            break;
        case SDL_MOUSEWHEEL: {
            double v = e.wheel.preciseY;
            m.globe_distance = std::clamp(std::pow(0.82, v) * m.globe_distance, 900.0, 26'000'000.0);
            m.target_distance = m.globe_distance;
            m.spin_rate = 0;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                m.drag = std::pair<double, double>{e.button.x, e.button.y};
                m.drag_travel = 0;
            }
            break;
        case SDL_MOUSEBUTTONUP: {
            if (e.button.button != SDL_BUTTON_LEFT || !m.drag) break;
            m.drag.reset();
            if (m.drag_travel >= 6) break;
            double x = e.button.x, y = e.button.y;
            const auto [w, h] = window_size(s);
            // On the computer's clock: the frame's clock stops at its longest step, so two clicks
            // many seconds apart on slow frames would read as a double click.
            bool quick = s.real_seconds - s.last_globe_click < 0.45;
            // The markers stand in the drawable's pixels, the mouse in the window's points:
            // on a HiDPI screen the two differ by the pixel density.
            const auto [dw, dh] = drawable_size(s);
            const double px = w > 0 && dw > 0 ? static_cast<double>(dw) / w : 1, py = h > 0 && dh > 0 ? static_cast<double>(dh) / h : 1;
            if (auto marker = globe_marker_at(m.airport_markers, x * px, y * py)) {
                if (quick && m.last_clicked_marker == marker) {
                    start_flight(s);
                } else {
                    route_to_airport(s, *marker);
                    m.last_clicked_marker = marker;
                }
                s.last_globe_click = s.real_seconds;
            } else if (auto hit = globe_pick(m, x, y, std::max(w, 1), std::max(h, 1))) {
                if (quick && m.start_point) start_flight(s);
                else globe_click(s, hit->first, hit->second);
                m.last_clicked_marker.reset();
                s.last_globe_click = s.real_seconds;
            }
            break;
        }
        default: break;
    }
}

}  // namespace vz::main
