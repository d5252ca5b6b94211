#include "main/frame/approach_guide.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "airports/db.h"
#include "airports/layout.h"
#include "core/geo.h"
#include "core/lang.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "plane/plane.h"
#include "traffic.h"
#include "render/view.h"
#include "world/world.h"

namespace vz::main {

namespace {
constexpr double tan3 = 0.05240777928;
constexpr double guide_reach = 18000;  // m from the airfield
}  // namespace

std::optional<ApproachGuide> guide_for_layout(const airports::AirportLayout& l, const airports::Airport& a, float wind_from_deg,
                                              float wind_kt) {
    if (l.runways.empty()) return std::nullopt;
    const auto [index, at_a] = airports::best_runway_end(l, wind_from_deg, wind_kt);
    if (index >= l.runways.size()) return std::nullopt;
    const airports::LayoutRunway& r = l.runways[index];
    const airports::LocalPoint u = at_a ? r.direction : r.direction * -1.0f;
    const airports::LocalPoint t = at_a ? r.end_a + r.direction * r.displaced_a : r.end_b - r.direction * r.displaced_b;
    ApproachGuide g;
    g.runway = fmt::format("{} · {}", a.ident, at_a ? r.ident_a : r.ident_b);
    g.threshold = airports::local_to_ecef(l, t.x, t.y, airports::layout_height_at(l, t.x, t.y));
    g.up = normalize(g.threshold);
    // The landing direction in the plane tangent at the threshold.
    const V3 d = l.east * static_cast<double>(u.x) + l.north * static_cast<double>(u.y);
    g.direction = normalize(d - g.up * dot(d, g.up));
    g.aim = airports::aim_point_distance(r.length);
    g.half_width = std::max(0.75 * r.width, 35.0);
    return g;
}

std::optional<ApproachGuide> landing_guide(const AppState& s) {
    if (!s.minimap.landing_guidance || s.crashed || !s.flight.aircraft || !s.world) return std::nullopt;
    const auto& p = s.flight.aircraft->position;
    const world::AirfieldEntry* e = world::nearest_airfield(*s.world, {p.x, p.y, p.z}, guide_reach);
    if (e == nullptr || !e->layout) return std::nullopt;
    const airports::Airport* a = airports::get(airports::db(), e->layout->airport);
    if (a == nullptr) return std::nullopt;
    return guide_for_layout(*e->layout, *a, static_cast<float>(s.weather.wind_from),
                            static_cast<float>(s.weather.wind_speed * 1.94384));
}

namespace {

// The runway end the wind favours, as the airfield's traffic uses it.
std::string runway_in_use(const airports::AirportLayout& l, const AirfieldView& v) {
    if (l.runways.empty()) return std::string(pick("no runway on the map", "aucune piste sur la carte", "haritada pist yok"));
    const auto [i, at_a] = airports::best_runway_end(l, static_cast<float>(v.wind_from), static_cast<float>(v.wind_kt));
    const airports::LayoutRunway& r = l.runways[std::min<std::size_t>(i, l.runways.size() - 1)];
    return fmt::format(fmt::runtime(pick("runway {} in use", "piste {} en service", "kullanımdaki pist {}")), at_a ? r.ident_a : r.ident_b);
}

std::string wind_text(const AirfieldView& v) {
    if (v.wind_kt < 1) return std::string(pick("calm", "calme", "sakin"));
    return fmt::format("{:03.0f}°/{:.0f} kt", v.wind_from, v.wind_kt);
}

std::optional<AirfieldLine> on_runway_line(const airports::AirportLayout& l, airports::LocalPoint p, airports::LocalPoint nose) {
    for (const airports::LayoutRunway& r : l.runways) {
        const airports::LocalPoint rel = p - r.end_a;
        const float t = airports::dot(rel, r.direction);
        const float across = rel.x * r.direction.y - rel.y * r.direction.x;
        if (!(t > 0 && t < r.length && std::fabs(across) < r.width / 2)) continue;
        const bool towards_b = airports::dot(nose, r.direction) >= 0;
        return AirfieldLine{fmt::format(fmt::runtime(pick("On runway {}  ·  {:.0f} m of runway ahead", "Sur la piste {}  ·  {:.0f} m de piste devant",
                                                          "Pist {} üzerinde  ·  önde {:.0f} m pist")),
                                        towards_b ? r.ident_a : r.ident_b, towards_b ? r.length - t : t),
                            1};
    }
    return std::nullopt;
}

std::optional<AirfieldLine> holding_point_line(const airports::AirportLayout& l, airports::LocalPoint p) {
    for (const airports::HoldLine& h : l.hold_lines) {
        if (!(airports::len(p - h.position) <= 25) || h.runway >= l.runways.size()) continue;
        const airports::LayoutRunway& r = l.runways[h.runway];
        return AirfieldLine{fmt::format(fmt::runtime(pick("Holding point, runway {}", "Point d'attente, piste {}", "Bekleme noktası, pist {}")),
                                        fmt::format("{}/{}", r.ident_a, r.ident_b)),
                            2};
    }
    return std::nullopt;
}

std::optional<AirfieldLine> approach_line(const airports::AirportLayout& l, airports::LocalPoint p, airports::LocalPoint nose,
                                          double height_above_sphere) {
    struct Best {
        const airports::LayoutRunway* runway;
        bool at_a;
        airports::LocalPoint threshold;
        double d, c;
    };
    std::optional<Best> best;
    for (const airports::LayoutRunway& r : l.runways)
        for (bool at_a : {true, false}) {
            const airports::LocalPoint u = at_a ? r.direction : r.direction * -1.0f;
            const airports::LocalPoint t = at_a ? r.end_a + r.direction * r.displaced_a : r.end_b - r.direction * r.displaced_b;
            const double d = airports::dot(t - p, u);
            // Positive to the right of the landing direction.
            const airports::LocalPoint rel = p - t;
            const double c = rel.x * u.y - rel.y * u.x;
            if (!(d > -200 && d < 20000) || !(airports::dot(nose, u) > 0.75) || !(std::fabs(c) < std::max(d, 0.0) * 0.25 + 300)) continue;
            if (!best || d < best->d) best = Best{&r, at_a, t, d, c};
        }
    if (!best) return std::nullopt;
    const double aim = airports::aim_point_distance(best->runway->length);
    const double h = height_above_sphere - airports::layout_height_at(l, best->threshold.x, best->threshold.y);
    const double deviation = std::atan2(h, std::max(aim + best->d, 1.0)) / geo::deg - 3;
    const double c = best->c, d = best->d;
    std::string lateral = std::fabs(c) < std::max(d, 300.0) * 0.01 + 5
                              ? std::string(pick("on the centreline", "sur l'axe", "eksen üzerinde"))
                              : fmt::format(fmt::runtime(pick("{:.0f} m {} of the centreline", "{:.0f} m à {} de l'axe", "eksenin {:.0f} m {}")),
                                            std::fabs(c), c <= 0 ? pick("left", "gauche", "solunda") : pick("right", "droite", "sağında"));
    std::string vertical = std::fabs(deviation) < 0.3 ? std::string(pick("on glide path", "sur le plan de descente", "süzülüş yolunda"))
                           : deviation > 0 ? fmt::format(fmt::runtime(pick("{:.1f}° high", "{:.1f}° trop haut", "{:.1f}° yüksek")), deviation)
                                           : fmt::format(fmt::runtime(pick("{:.1f}° low", "{:.1f}° trop bas", "{:.1f}° alçak")), -deviation);
    const std::uint8_t kind = deviation < -0.7 || std::fabs(c) > 0.06 * d + 30 ? 3 : std::fabs(deviation) > 0.3 ? 2 : 1;
    return AirfieldLine{fmt::format(fmt::runtime(pick("Runway {}  {:.1f} nm  ·  {}  ·  {}  ·  {:.0f} ft above it",
                                                      "Piste {}  {:.1f} NM  ·  {}  ·  {}  ·  {:.0f} ft au-dessus",
                                                      "Pist {}  {:.1f} NM  ·  {}  ·  {}  ·  pistin {:.0f} ft üzerinde")),
                                    best->at_a ? best->runway->ident_a : best->runway->ident_b, std::max(d, 0.0) / 1852, lateral, vertical,
                                    h * 3.28084),
                        kind};
}

}  // namespace

std::vector<AirfieldLine> airfield_lines_for(const airports::AirportLayout& l, const airports::Airport& a, const AirfieldView& v) {
    std::vector<AirfieldLine> out;
    out.push_back({fmt::format("{}  {}", code_text(a), a.name), 0});
    out.push_back({fmt::format(fmt::runtime(pick("{}  ·  wind {}  ·  elevation {:.0f} ft  ·  {} aircraft moving",
                                                 "{}  ·  vent {}  ·  altitude {:.0f} ft  ·  {} avions en mouvement",
                                                 "{}  ·  rüzgâr {}  ·  rakım {:.0f} ft  ·  {} uçak hareket hâlinde")),
                               runway_in_use(l, v), wind_text(v), l.ref_height * 3.28084, v.moving),
                   0});
    const airports::LocalPoint p = airports::to_local(l, v.position);
    const double heading = v.heading * geo::deg;
    const airports::LocalPoint nose{static_cast<float>(std::sin(heading)), static_cast<float>(std::cos(heading))};
    const double height = length(v.position) - geo::earth_radius;
    const bool low = v.on_ground || height - airports::layout_height_at(l, p.x, p.y) < 3;
    std::optional<AirfieldLine> third = low ? on_runway_line(l, p, nose) : approach_line(l, p, nose, height);
    if (low && !third) third = holding_point_line(l, p);
    if (third) out.push_back(std::move(*third));
    return out;
}

std::vector<AirfieldLine> airfield_lines(const AppState& s) {
    if (s.crashed || !s.flight.aircraft || !s.world) return {};
    const plane::AircraftState& craft = *s.flight.aircraft;
    const V3 position{craft.position.x, craft.position.y, craft.position.z};
    const world::AirfieldEntry* e = world::nearest_airfield(*s.world, position, guide_reach);
    if (e == nullptr || !e->layout) return {};
    const airports::Airport* a = airports::get(airports::db(), e->layout->airport);
    if (a == nullptr) return {};
    AirfieldView v;
    v.position = position;
    v.heading = plane::flight_data(craft).heading;
    v.on_ground = craft.on_ground;
    v.wind_from = s.weather.wind_from;
    v.wind_kt = s.weather.wind_speed * 1.94384;
    v.moving = e->traffic ? e->traffic->moving.size() : 0;
    return airfield_lines_for(*e->layout, *a, v);
}

ApproachGates approach_gates(const ApproachGuide& g, V3 aircraft, const render::Mat4& view_proj, V3 camera,
                             const ScreenRect& screen) {
    ApproachGates out;
    const double along = dot(g.threshold - aircraft, g.direction);
    if (!(along >= 0 && along <= guide_reach)) return out;
    const V3 side = normalize(cross(g.direction, g.up));
    const double radius = length(g.threshold);
    auto in_view = [](const ProjectedPoint& p) { return p.w >= 1 && p.z >= 0; };
    for (int i = 20; i >= 0; --i) {
        const double d = i * 500.0 + 250.0;
        V3 base = g.threshold - g.direction * d;
        base = base * (radius / length(base));
        const V3 up = normalize(base);
        const V3 centre = base + up * ((g.aim + d) * tan3);
        const double w = 0.012 * d + g.half_width, h = 0.004 * d + 12;
        const V3 corners[4] = {centre - side * w - up * h, centre + side * w - up * h, centre + side * w + up * h,
                               centre - side * w + up * h};
        std::array<ProjectedPoint, 4> q;
        bool shown = true;
        for (int k = 0; k < 4; ++k) {
            q[static_cast<std::size_t>(k)] = project_point(view_proj, camera, corners[k], screen);
            shown = shown && in_view(q[static_cast<std::size_t>(k)]);
        }
        if (shown) out.gates.push_back(q);
        if (i == 0) {
            const ProjectedPoint c = project_point(view_proj, camera, centre, screen);
            if (in_view(c)) out.label_at = c;
        }
    }
    return out;
}

void paint_approach_gates(AppState& s, const ApproachGuide& g) {
    if (!s.flight.aircraft || s.flight.aircraft->on_ground || s.pause_menu_open) return;
    render::Mat4 view_proj{};
    V3 camera;
    ScreenRect screen;
    if (!frame_view(s, view_proj, camera, screen)) return;
    const auto& p = s.flight.aircraft->position;
    const ApproachGates gates = approach_gates(g, {p.x, p.y, p.z}, view_proj, camera, screen);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const auto& q : gates.gates) {
        const ImVec2 pts[4] = {{q[0].x, q[0].y}, {q[1].x, q[1].y}, {q[2].x, q[2].y}, {q[3].x, q[3].y}};
        dl->AddPolyline(pts, 4, IM_COL32(190, 108, 37, 190), ImDrawFlags_Closed, 1.5f);
    }
    if (!gates.label_at) return;
    ImFont* font = ImGui::GetIO().Fonts->Fonts.Size > 0 ? ImGui::GetIO().Fonts->Fonts[0] : ImGui::GetFont();
    const float pt = font->FontSize / 16.0f;
    const std::string text =
        fmt::format(fmt::runtime(pick("Visual approach {} · 3°", "Approche visuelle {} · 3°", "Görerek yaklaşma {} · 3°")), g.runway);
    const ImVec2 size = font->CalcTextSizeA(13 * pt, FLT_MAX, 0, text.c_str());
    dl->AddText(font, 13 * pt, ImVec2(gates.label_at->x - size.x / 2, gates.label_at->y - 24 * pt - size.y),
                IM_COL32(255, 145, 50, 255), text.c_str());
    s.screens.drawn.push_back(text);
}

}  // namespace vz::main
