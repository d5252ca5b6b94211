// The autopilot's command codes, its messages and its per-step hook into the flight.
#include "main/frame/autopilot_command.h"

#include <algorithm>
#include <cmath>

#include "core/lang.h"
#include "core/num.h"
#include "main/app.h"
#include "main/shell/helpers.h"
#include "main/frame/radios.h"
#include "main/frame/sound_frame.h"

namespace vz::main {
namespace {

void message(AppState& s, std::string text, double seconds) { s.message.set(std::move(text), s.real_clock, seconds); }

template <class... Args>
void message_fmt(AppState& s, double seconds, std::string_view en, std::string_view fr, std::string_view tr, Args&&... args) {
    message(s, fmt::format(fmt::runtime(pick(en, fr, tr)), std::forward<Args>(args)...), seconds);
}

}  // namespace

autopilot::AutopilotInputs autopilot_inputs(const AppState& s) {
    autopilot::AutopilotInputs in;
    AltimeterReading r = altimeter_reading(s);
    in.indicated_altitude_ft = r.indicated_altitude_ft;
    in.height_above_ground_m = r.height_above_ground_m;
    in.obs_deg = s.radios.obs;
    in.nav1 = autopilot_station(s);
    in.heading_offset_deg = s.screens.instruments.heading_offset;
    if (s.flight.aircraft) in.powered = autopilot::powered(*s.flight.aircraft);
    if (s.route && s.route->waypoints.size() >= 2 && s.flight.aircraft) {
        route::CrossTrack ct = route::cross_track(*s.route, s.flight.aircraft->position);
        in.gps_leg = autopilot::GpsLeg{ct.bearing_deg, ct.cross_track_m};
    }
    return in;
}

void autopilot_command(AppState& s, std::uint8_t code, double x) {
    if (code == 14) {
        if (s.window != nullptr) toggle_fullscreen(s.window);
        return;
    }
    if (!s.flying || s.crashed || !s.flight.aircraft) return;
    autopilot::Autopilot& ap = s.autopilot;
    const plane::AircraftState& a = *s.flight.aircraft;
    const autopilot::AutopilotInputs in = autopilot_inputs(s);
    auto indicated_heading = [&] { return num::wrap_360(plane::flight_data(a).heading + in.heading_offset_deg); };
    switch (code) {
        case 0: autopilot::toggle(ap, a, in); break;
        case 1: autopilot::heading_button(ap, a, in); break;
        case 2: autopilot::nav_button(ap, a, in); break;
        case 3: autopilot::approach_button(ap, a, in); break;
        case 4: autopilot::altitude_hold(ap, a, in); break;
        case 5: autopilot::vertical_speed_mode(ap, a, in); break;
        case 6: autopilot::toggle_autothrottle(ap, a); break;
        case 7:
        case 8:
            ap.heading_bug = num::wrap_360(code == 7 ? ap.heading_bug + x : std::round(indicated_heading()));
            message(s, fmt::format("HDG {:03.0f}°", ap.heading_bug), 2);
            break;
        case 9:
            ap.selected_altitude = std::clamp(ap.selected_altitude + x, 0.0, 60000.0);
            message_fmt(s, 2, "Selected altitude {:.0f} ft", "Altitude sélectionnée {:.0f} ft", "Seçili irtifa {:.0f} ft",
                        ap.selected_altitude);
            break;
        case 10:
            if (ap.vertical_mode == 1) {
                ap.held_altitude += 0.2 * x;
                message_fmt(s, 2, "Altitude held {:.0f} ft", "Altitude maintenue {:.0f} ft", "Tutulan irtifa {:.0f} ft",
                            ap.held_altitude);
            } else {
                ap.vs_target = std::clamp(ap.vs_target + x, -6000.0, 6000.0);
                message_fmt(s, 2, "Vertical speed {:+.0f} fpm", "Vitesse verticale {:+.0f} ft/min", "Dikey hız {:+.0f} fpm",
                            ap.vs_target);
            }
            break;
        case 11:
            if (ap.speed_target <= 0) ap.speed_target = std::round(plane::flight_data(a).indicated_airspeed_kt / 5) * 5;
            ap.speed_target = std::clamp(ap.speed_target + x, 60.0, 600.0);
            message_fmt(s, 2, "Speed {:.0f} kt", "Vitesse {:.0f} kt", "Hız {:.0f} kt", ap.speed_target);
            break;
        case 12:
            s.radios.obs = num::wrap_360(s.radios.obs + x);
            message(s, fmt::format("OBS {:03.0f}°", s.radios.obs), 2);
            break;
        case 13:
            if (autopilot::toggle_nav_source(ap, a, in))
                message(s, std::string(pick("NAV follows the GPS (flight plan)", "NAV suit le GPS (plan de vol)",
                                            "NAV GPS'i (uçuş planını) izliyor")),
                        3);
            else
                message(s, std::string(pick("NAV follows NAV 1 (VOR / ILS)", "NAV suit NAV 1 (VOR / ILS)",
                                            "NAV, NAV 1'i (VOR / ILS) izliyor")),
                        3);
            break;
        default: break;
    }
    autopilot_messages(s);
}

void autopilot_messages(AppState& s) {
    using Kind = autopilot::AutopilotEvent::Kind;
    std::vector<autopilot::AutopilotEvent> events = std::move(s.autopilot.events);
    s.autopilot.events.clear();
    for (const auto& e : events) {
        switch (e.kind) {
            case Kind::Engaged:
                message(s, std::string(pick("Autopilot on", "Pilote automatique engagé", "Otopilot devrede")), 3);
                break;
            case Kind::Disengaged: {
                static constexpr const char* alerts[7][3] = {
                    {"Autopilot off", "Pilote automatique désengagé", "Otopilot kapalı"},
                    {"AUTOPILOT OFF: PILOT ON THE CONTROLS", "PA DÉSENGAGÉ : LE PILOTE A REPRIS LES COMMANDES",
                     "OTOPİLOT KAPANDI: PİLOT KUMANDAYI ALDI"},
                    {"AUTOPILOT OFF: UNUSUAL ATTITUDE", "PA DÉSENGAGÉ : ASSIETTE INHABITUELLE", "OTOPİLOT KAPANDI: OLAĞAN DIŞI DURUŞ"},
                    {"AUTOPILOT OFF: STALL", "PA DÉSENGAGÉ : DÉCROCHAGE", "OTOPİLOT KAPANDI: PERDÖVİTES"},
                    {"AUTOPILOT OFF: NO ELECTRICAL POWER", "PA DÉSENGAGÉ : PLUS D'ALIMENTATION", "OTOPİLOT KAPANDI: ELEKTRİK YOK"},
                    {"AUTOPILOT OFF: ON THE GROUND", "PA DÉSENGAGÉ : AU SOL", "OTOPİLOT KAPANDI: YERDE"},
                    {"MINIMUMS: AUTOPILOT OFF, LAND BY HAND", "MINIMUMS : PA DÉSENGAGÉ, ATTERRISSEZ À LA MAIN",
                     "MİNİMUM: OTOPİLOT KAPANDI, ELLE İNİN"},
                };
                const auto& t = alerts[std::min<std::size_t>(e.reason, 6)];
                std::string text(pick(t[0], t[1], t[2]));
                if (e.reason == 0) {
                    message(s, std::move(text), 3);
                    break;
                }
                // Let go by the autopilot itself: an alert on the flight screen and the
                // disconnect tone, which the pilot must not miss.
                s.screens.alerts.push_back({std::move(text), s.real_clock});
                push_sound(s, audio::EventKind::GearClunk, {0.6f, 0, 0, 0, 0});
                break;
            }
            case Kind::Captured:
                message_fmt(s, 4, "Autopilot: {} captured", "Pilote automatique : {} capturé", "Otopilot: {} yakalandı", e.text);
                break;
            case Kind::Text: message(s, std::string(e.text), 5); break;
        }
    }
}

plane::ControlInputs autopilot_controls(AppState& s, const plane::ControlInputs& pilot) {
    if (!s.autopilot.engaged || !s.flight.aircraft) return pilot;
    return autopilot::control_law(s.autopilot, *s.flight.aircraft, pilot, autopilot_inputs(s));
}

}  // namespace vz::main
