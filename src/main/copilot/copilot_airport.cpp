// The copilot's airport tool: a named airport from the database, or the airfield around the
// aircraft with its active runway, the wind and live approach guidance from its layout.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/db.h"
#include "airports/layout.h"
#include "airports/lookup.h"
#include "copilot/blocks.h"
#include "copilot/place.h"
#include "core/num.h"
#include "main/app.h"
#include "main/copilot/copilot_tools.h"
#include "nav/nav.h"
#include "plane/vec.h"
#include "world/world.h"
#include "core/geo.h"

namespace vz::main {

namespace {

using nlohmann::json;
using airports::LocalPoint;

constexpr double sphere_radius = geo::earth_radius;
constexpr double rad_to_deg = 57.29577951308232;

double wrap_360(double d) {
    double r = std::fmod(d, 360.0);
    return r < 0 ? r + 360.0 : r;
}

bool same_ascii(std::string_view a, std::string_view b) { return num::lower_ascii(a) == num::lower_ascii(b); }

// The airport's ILS within 25 km of the query point, nearest first, each with its distance
// under the key given.
json ils_list(const airports::Airport& a, double lat, double lon, const char* key) {
    json out = json::array();
    for (const nav::NavaidHit& h : nav::nearest(lat, lon, 25000, nav::NavKind::Ils)) {
        if (!same_ascii(h.navaid.name, a.ident)) continue;
        json j = navaid_answer(h.navaid);
        j[key] = copilot::num(h.distance_m / 1852.0);
        out.push_back(std::move(j));
    }
    return out;
}

json database_answer(const airports::Airport& a) {
    json o = airport_summary(a);
    o["source"] = "database";
    o["runways"] = runway_answer(a.runways);
    o["ils"] = ils_list(a, a.lat, a.lon, "distance_to_airport_nm");
    return o;
}

// Either end of a layout runway as landing geometry: its threshold and landing direction.
struct LandingEnd {
    LocalPoint threshold, direction;
    const std::string* ident;
};
LandingEnd landing_end(const airports::LayoutRunway& r, bool a) {
    if (a) return {r.end_a + r.direction * r.displaced_a, r.direction, &r.ident_a};
    return {r.end_b - r.direction * r.displaced_b, r.direction * -1.0f, &r.ident_b};
}

json ground_approach(const airports::AirportLayout& l, LocalPoint pos, LocalPoint forward) {
    for (const airports::LayoutRunway& r : l.runways) {
        const float s = airports::dot(pos - r.end_a, r.direction);
        const float lateral = (pos.x - r.end_a.x) * r.direction.y - (pos.y - r.end_a.y) * r.direction.x;
        if (!(s > 0 && s < r.length && std::abs(lateral) < r.width / 2)) continue;
        const bool along_a = airports::dot(forward, r.direction) >= 0;
        const float remaining = along_a ? r.length - s : s;
        return {{"on_ground", true},
                {"runway", along_a ? r.ident_a : r.ident_b},
                {"runway_remaining_m", copilot::num(std::max(remaining, 0.0f))}};
    }
    for (const airports::HoldLine& h : l.hold_lines) {
        if (!(airports::len(h.position - pos) <= 25.0f)) continue;
        std::string runway;
        if (h.runway < l.runways.size())
            runway = fmt::format("{}/{}", l.runways[h.runway].ident_a, l.runways[h.runway].ident_b);
        return {{"on_ground", true}, {"holding_point", true}, {"runway", runway}};
    }
    return {{"on_ground", true}};
}

json air_approach(const airports::AirportLayout& l, LocalPoint pos, LocalPoint forward, double h) {
    struct Best {
        const airports::LayoutRunway* runway;
        LandingEnd end;
        float along, lateral;
    };
    std::optional<Best> best;
    for (const airports::LayoutRunway& r : l.runways)
        for (bool a : {true, false}) {
            const LandingEnd e = landing_end(r, a);
            const LocalPoint T = e.threshold, d = e.direction;
            const float along = airports::dot(T - pos, d);
            const float lateral = (pos.x - T.x) * d.y - (pos.y - T.y) * d.x;
            if (!(along > -200 && along < 20000)) continue;
            if (!(airports::dot(forward, d) > 0.75f)) continue;
            if (!(std::abs(lateral) < 300 + 0.25f * std::max(along, 0.0f))) continue;
            const float diff = std::abs(lateral) - (best ? std::abs(best->lateral) : 0.0f);
            if (!best || diff < -0.01f || (std::abs(diff) <= 0.01f && along < best->along)) best = Best{&r, e, along, lateral};
        }
    if (!best) return nullptr;
    const float L = best->runway->length;
    const double hT = airports::layout_height_at(l, best->end.threshold.x, best->end.threshold.y);
    const double H = h - hT;
    const double aim = airports::aim_point_distance(L);
    const double along = best->along, lateral = best->lateral;
    const double deviation = std::atan2(H, std::max(along + aim, 1.0)) * rad_to_deg - 3.0;
    const double tolerance = 5 + 0.01 * std::max(along, 300.0);
    const bool on_centerline = std::abs(lateral) < tolerance;
    return {{"on_ground", false},
            {"runway", *best->end.ident},
            {"distance_nm", copilot::num(std::max(along, 0.0) / 1852.0)},
            {"centerline_offset_m", copilot::num(lateral)},
            {"centerline_offset_side", on_centerline ? "on_centerline" : lateral > 0 ? "right" : "left"},
            {"height_above_threshold_ft", copilot::num(H * 3.28084)},
            {"glide_path_deviation_deg", copilot::num(deviation)},
            {"on_centerline", on_centerline},
            {"on_glidepath", std::abs(deviation) < 0.3}};
}

json loaded_answer(const AppState& s, const airports::Airport& a, const airports::AirportLayout& l, V3 p) {
    json o = airport_summary(a);
    o["source"] = "loaded";
    json runways = json::array();
    for (const airports::LayoutRunway& r : l.runways)
        runways.push_back({{"ident", {r.ident_a, r.ident_b}},
                           {"length_m", copilot::num(r.length)},
                           {"width_m", copilot::num(r.width)},
                           {"paved", r.paved},
                           {"concrete", r.concrete},
                           {"lighted", r.lighted},
                           {"class", r.marking_class}});
    o["runways"] = std::move(runways);

    const float wind_from = static_cast<float>(s.weather.wind_from);
    const float wind_kt = static_cast<float>(s.weather.wind_speed * 1.94384);
    if (l.runways.empty()) {
        o["active_runway"] = nullptr;
    } else {
        auto [index, at_a] = airports::best_runway_end(l, wind_from, wind_kt);
        const airports::LayoutRunway& r = l.runways[index];
        const LandingEnd e = landing_end(r, at_a);
        const V3 q = l.origin + l.east * static_cast<double>(e.threshold.x) + l.north * static_cast<double>(e.threshold.y);
        const geo::LatLonH t = geo::lat_lon_h(q);
        o["active_runway"] = {{"ident", *e.ident},
                              {"heading_deg", copilot::num(wrap_360(std::atan2(e.direction.x, e.direction.y) * rad_to_deg))},
                              {"length_m", copilot::num(r.length)},
                              {"threshold", {copilot::num(t.lat * rad_to_deg), copilot::num(t.lon * rad_to_deg)}}};
    }
    const double lat = std::asin(std::clamp(p.z / length(p), -1.0, 1.0)) * rad_to_deg;
    const double lon = std::atan2(p.y, p.x) * rad_to_deg;
    o["ils"] = ils_list(a, lat, lon, "distance_nm");
    o["wind"] = {{"from_deg", copilot::num(s.weather.wind_from)}, {"speed_kt", copilot::num(s.weather.wind_speed * 1.94384)}};

    const LocalPoint pos = airports::to_local(l, p);
    LocalPoint forward{0, 0};
    if (s.flight.aircraft) {
        const V3 f = plane::rotate(s.flight.aircraft->attitude, V3{0, 0, -1});
        const LocalPoint fl{static_cast<float>(dot(f, l.east)), static_cast<float>(dot(f, l.north))};
        if (airports::dot(fl, fl) > 1e-6f) forward = fl * (1.0f / airports::len(fl));
    }
    const double h = length(p) - sphere_radius;
    const bool on_ground = (s.flight.aircraft && s.flight.aircraft->on_ground) ||
                           h - airports::layout_height_at(l, pos.x, pos.y) < 3.0;
    o["approach"] = on_ground ? ground_approach(l, pos, forward) : air_approach(l, pos, forward, h);
    return o;
}

}  // namespace

json runway_answer(std::span<const airports::Runway> runways) {
    json out = json::array();
    for (const airports::Runway& r : runways)
        out.push_back({{"ident", fmt::format("{}/{}", r.low_ident, r.high_ident)},
                       {"length_m", copilot::num(r.length_m)},
                       {"width_m", copilot::num(r.width_m)},
                       {"paved", r.paved},
                       {"concrete", r.concrete},
                       {"lighted", r.lighted},
                       {"displaced_threshold_m", {copilot::num(r.low_displaced_m), copilot::num(r.high_displaced_m)}}});
    return out;
}

copilot::Outcome get_airport_info(const AppState& s, const copilot::AirportArgs& args) {
    const airports::AirportDb& db = airports::db();
    if (args.code) {
        const std::string& code = *args.code;
        if (auto i = airports::find_by_code(db, code)) return database_answer(db.airports[*i]);
        std::string list;
        std::size_t n = 0;
        for (std::uint32_t i : airports::search(db, code)) {
            const airports::Airport* a = airports::get(db, i);
            if (a == nullptr || n == 5) continue;
            if (n++) list += ", ";
            list += copilot::airport_label({i, a->ident, a->iata, a->name});
        }
        if (list.empty()) return std::unexpected(fmt::format("no airport matches {}", code));
        return std::unexpected(fmt::format("no airport matches {}; try one of: {}", code, list));
    }

    const V3 p = s.flight.aircraft ? s.flight.aircraft->position : V3{0, 0, sphere_radius};
    if (s.world)
        if (const world::AirfieldEntry* e = world::nearest_airfield(*s.world, p, 18000))
            if (const airports::Airport* a = airports::get(db, e->layout->airport)) return loaded_answer(s, *a, *e->layout, p);

    const double lat = std::asin(std::clamp(p.z / length(p), -1.0, 1.0)) * rad_to_deg;
    const double lon = std::atan2(p.y, p.x) * rad_to_deg;
    auto near = airports::within_radius(db, lat, lon, 50000);
    if (near.empty()) return std::unexpected(std::string("no airport within 50 km, and no airfield is loaded here"));
    const airports::Airport& a = db.airports[near.front().first];
    json o = database_answer(a);
    o["distance_nm"] = copilot::num(near.front().second / 1852.0);
    // The bearing in the horizontal frame under the aircraft; the fixed east axis at the poles.
    const V3 U = p * (1.0 / length(p));
    const V3 east = U.x * U.x + U.y * U.y < 1e-12 ? V3{0, 1, 0} : normalize(V3{-U.y, U.x, 0});
    const V3 north = cross(U, east);
    const V3 D = geo::ecef_deg(a.lat, a.lon, 0) - p;
    o["bearing_deg"] = copilot::num(wrap_360(std::atan2(dot(D, east), dot(D, north)) * rad_to_deg));
    o["note"] = "the airfield layout is not loaded; start at the airport or fly closer for approach guidance";
    return o;
}

}  // namespace vz::main
