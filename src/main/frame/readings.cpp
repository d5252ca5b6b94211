// Readings of the flight that several commands and screens share: the ground under a point,
// the altimeter, and whether time may run faster.
#include <cmath>

#include "core/geo.h"
#include "core/lang.h"
#include "main/app.h"

namespace vz::main {

// Ground lookups take radians and give nothing without a world; the degree and fallback variants
// wrap this one. The altimeter reading builds on them, and the time-rate check uses its height
// above ground.
std::optional<plane::GroundSample> ground_sample(const AppState& s, double lat, double lon) {
    if (!s.flight.world) return std::nullopt;
    return plane::ground_at(*s.flight.world, lat, lon);
}

std::optional<double> ground_height_deg(const AppState& s, double lat_deg, double lon_deg) {
    auto g = ground_sample(s, lat_deg * geo::deg, lon_deg * geo::deg);
    return g ? std::optional<double>(g->height) : std::nullopt;
}

double ground_height(const AppState& s, double lat, double lon, double fallback) {
    auto g = ground_sample(s, lat, lon);
    return g ? g->height : fallback;
}

AltimeterReading altimeter_reading(const AppState& s) {
    if (!s.flight.aircraft) return {};
    double lat, lon, h;
    plane::lat_lon_height(s.flight.aircraft->position, lat, lon, h);
    double q = s.weather.qnh;
    double setting = s.radios.altimeter_setting.value_or(q);
    // Metres become feet, then each unit of setting above the QNH adds 27.3 ft, so 10 too high
    // reads 273 ft high. With no ground sample the height counts from 0.
    return {h / 0.3048 + (setting - q) * 27.3, h - ground_height(s, lat, lon, 0.0)};
}

// The first failing test picks the message; an empty result lets time run faster. The aircraft
// test leads because later ones dereference it.
std::optional<std::string_view> time_rate_refusal(const AppState& s) {
    if (!s.flying || s.crashed || !s.flight.aircraft) return pick("not now", "pas maintenant", "şimdi olmaz");
    if (s.flight.aircraft->on_ground || !s.autopilot.engaged)
        return pick("only in the air with the autopilot on", "seulement en vol, pilote automatique engagé",
                    "yalnız havada, otopilot açıkken");
    if (s.autopilot.low_speed) return pick("the speed is too low", "la vitesse est trop basse", "hız çok düşük");
    if (altimeter_reading(s).height_above_ground_m < 914.4)
        return pick("only 3000 ft or more above the ground", "seulement à plus de 3000 ft du sol",
                    "yalnız yerden en az 3000 ft yüksekte");
    // Without route guidance the distance is not tested.
    if (s.route_guidance && s.route_guidance->to_fly < 40.0)
        return pick("close to the destination (40 NM)", "près de l'arrivée (40 NM)", "varışa yakın (40 NM)");
    return std::nullopt;
}

}  // namespace vz::main
