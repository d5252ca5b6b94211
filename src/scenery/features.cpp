#include "scenery/features.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/log.h"
#include "core/num.h"
#include "scenery/sources.h"

namespace vz::sources {

namespace {

using mvt::MvtFeature;
using mvt::MvtLayer;
using mvt::MvtValue;

const std::string* text_prop(const MvtFeature& f, std::string_view key) {
    const MvtValue* v = f.properties.find(key);
    return v ? std::get_if<std::string>(v) : nullptr;
}

double num_prop(const MvtFeature& f, std::string_view key, double dflt) {
    const MvtValue* v = f.properties.find(key);
    if (!v) return dflt;
    if (auto d = std::get_if<double>(v)) return *d;
    if (auto s = std::get_if<std::string>(v)) return num::parse_f64(*s).value_or(dflt);
    return dflt;
}

bool text_is(const MvtFeature& f, std::string_view key, std::string_view want) {
    const std::string* s = text_prop(f, key);
    return s && *s == want;
}

void scale_parts(std::vector<Part>& parts, float s) {
    if (s == 1.0f) return;
    for (auto& p : parts)
        for (auto& pt : p) { pt.x *= s; pt.y *= s; }
}

float signed_area(const Part& r) {
    float a = 0;
    std::size_t n = r.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = r[i];
        const Point& q = r[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a * 0.5f;
}

// Splits the parts of a polygon feature into polygons: the first part's winding is the outer
// one, every later part with that winding starts a new polygon.
template <class Emit>
void split_polygons(std::vector<Part>& parts, Emit emit) {
    if (parts.empty()) return;
    bool ref_positive = signed_area(parts.front()) >= 0.0f;
    std::vector<Part> current;
    for (auto& p : parts) {
        if (p.size() < 3) continue;
        bool positive = signed_area(p) >= 0.0f;
        if (positive == ref_positive && !current.empty()) {
            emit(std::move(current));
            current = {};
        }
        current.push_back(std::move(p));
    }
    if (!current.empty()) emit(std::move(current));
}

std::optional<std::uint8_t> road_class_of(std::string_view c) {
    static constexpr std::pair<std::string_view, std::uint8_t> table[] = {
        {"motorway", 0}, {"trunk", 1}, {"primary", 2}, {"secondary", 3}, {"tertiary", 4}, {"minor", 5},
        {"raceway", 5}, {"service", 6}, {"busway", 6}, {"track", 7}, {"path", 8}, {"rail", 9}};
    for (auto& [k, v] : table)
        if (k == c) return v;
    return std::nullopt;
}

std::optional<std::uint8_t> landcover_kind(const MvtFeature& f) {
    if (text_is(f, "class", "wood")) return 1;
    if (text_is(f, "subclass", "scrub") || text_is(f, "subclass", "heath")) return 2;
    if (text_is(f, "class", "grass")) return 3;
    if (text_is(f, "class", "farmland")) return 4;
    if (text_is(f, "class", "wetland")) return 5;
    if (text_is(f, "class", "sand") || text_is(f, "class", "ice")) return 6;
    if (text_is(f, "class", "rock")) return 7;
    return std::nullopt;
}

std::optional<std::uint8_t> landuse_kind(const MvtFeature& f) {
    const std::string* c = text_prop(f, "class");
    if (!c) return std::nullopt;
    static constexpr std::pair<std::string_view, std::uint8_t> table[] = {
        {"residential", 1}, {"suburb", 1}, {"quarter", 1}, {"neighbourhood", 1}, {"commercial", 2},
        {"retail", 2}, {"industrial", 3}, {"railway", 3}, {"garages", 3}, {"pitch", 4}, {"track", 4},
        {"stadium", 4}, {"playground", 4}};
    for (auto& [k, v] : table)
        if (k == *c) return v;
    return std::nullopt;
}

std::optional<MvtLayer> take(mvt::MvtTile& t, std::string_view name) {
    auto it = t.find(std::string(name));
    if (it == t.end()) return std::nullopt;
    MvtLayer l = std::move(it->second);
    t.erase(it);
    return l;
}

void reduce_land(std::optional<MvtLayer> layer, float extent, std::vector<LandArea>& out, bool cover) {
    if (!layer) return;
    float s = extent / layer->extent;
    for (auto& f : layer->features) {
        if (f.geom_type != 3 || f.properties.empty()) continue;
        auto kind = cover ? landcover_kind(f) : landuse_kind(f);
        if (!kind) continue;
        scale_parts(f.geometry, s);
        out.push_back(LandArea{*kind, std::move(f.geometry)});
    }
}

double tile_lat_deg(double v) {
    if (v <= 1e-9) return 90.0;
    if (v >= 0.999999999) return -90.0;
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * v))) * 180.0 / std::numbers::pi;
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> parse_colour(std::string_view text) {
    std::string c = num::lower_ascii(num::trim_ascii(text));
    if (c.empty()) return std::nullopt;
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        return -1;
    };
    if (c[0] == '#') {
        if (c.size() != 4 && c.size() != 7) return std::nullopt;
        for (std::size_t i = 1; i < c.size(); ++i)
            if (hex(c[i]) < 0) return std::nullopt;
        if (c.size() == 4)
            return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(hex(c[1]) * 17),
                                               static_cast<std::uint8_t>(hex(c[2]) * 17),
                                               static_cast<std::uint8_t>(hex(c[3]) * 17)};
        auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(hex(c[i]) * 16 + hex(c[i + 1])); };
        return std::array<std::uint8_t, 3>{byte(1), byte(3), byte(5)};
    }
    struct Named { std::string_view name; std::uint8_t r, g, b; };
    static constexpr Named table[] = {
        {"red", 170, 60, 50},       {"tan", 200, 175, 135},      {"sand", 200, 175, 135},
        {"grey", 140, 140, 140},    {"gray", 140, 140, 140},     {"pink", 225, 180, 180},
        {"blue", 95, 130, 175},     {"white", 240, 240, 236},    {"black", 40, 40, 42},
        {"brown", 125, 85, 60},     {"beige", 226, 214, 186},    {"cream", 226, 214, 186},
        {"ivory", 226, 214, 186},   {"green", 100, 140, 95},     {"silver", 196, 196, 196},
        {"lightgrey", 196, 196, 196}, {"lightgray", 196, 196, 196}, {"maroon", 120, 45, 40},
        {"darkred", 120, 45, 40},   {"orange", 215, 135, 70},    {"yellow", 225, 200, 110},
        {"darkgrey", 90, 90, 92},   {"darkgray", 90, 90, 92},    {"lightblue", 160, 195, 220}};
    for (auto& n : table)
        if (n.name == c) return std::array<std::uint8_t, 3>{n.r, n.g, n.b};
    return std::nullopt;
}

void reduce_aeroway(MvtLayer& layer, TileId tile, TileFeatures& out, AirportLookup* airports) {
    if (airports) airports->load_db();
    const float extent = out.extent;
    const float s = extent / layer.extent;
    const double n = std::ldexp(1.0, tile.z);
    for (auto& f : layer.features) {
        const std::string* cp = text_prop(f, "class");
        std::string_view cls = cp ? std::string_view(*cp) : std::string_view{};
        const std::string* rp = text_prop(f, "ref");
        std::string ref = rp ? *rp : std::string();
        if (f.geom_type == 1) {
            if (cls != "gate") continue;
            if (f.geometry.empty() || f.geometry.front().empty()) continue;
            Point p = f.geometry.front().front();
            out.gates.push_back(Gate{{p.x * s, p.y * s}, ref});
        } else if (f.geom_type == 2) {
            bool runway = cls == "runway";
            if (!runway && cls != "taxiway") continue;
            for (auto& part : f.geometry) {
                if (part.size() < 2) continue;
                for (auto& pt : part) { pt.x *= s; pt.y *= s; }
                Point a = part.front(), b = part.back();
                double v = (static_cast<double>((a.y + b.y) * 0.5f / extent) + tile.y) / n;
                double u = (static_cast<double>((a.x + b.x) * 0.5f / extent) + tile.x) / n;
                double lat = tile_lat_deg(v);
                double lon = (2.0 * std::numbers::pi * u - std::numbers::pi) * 180.0 / std::numbers::pi;
                AerowayLine line;
                line.ref = ref;
                line.runway = runway;
                if (runway) {
                    auto heading = static_cast<float>(
                        std::atan2(static_cast<double>(b.x - a.x), -static_cast<double>(b.y - a.y)) * 180.0 /
                        std::numbers::pi);
                    if (airports) {
                        auto m = airports->match_runway_line(lat, lon, heading, ref);
                        line.width = m.width_m;
                        line.paved = m.paved;
                    } else {
                        line.width = 18.0f;  // as for an unmatched line outside every airport
                        line.paved = true;
                    }
                } else {
                    static constexpr float taxi[3] = {10.0f, 18.0f, 23.0f};
                    auto size = airports ? airports->airport_size_at(lat, lon) : std::nullopt;
                    line.width = size && *size < 3 ? taxi[*size] : 10.0f;
                    line.paved = true;
                }
                line.points = std::move(part);
                out.aeroway_lines.push_back(std::move(line));
            }
        } else if (f.geom_type == 3) {
            std::uint8_t kind = cls == "apron" ? 1 : cls == "runway" ? 2 : cls == "taxiway" ? 3
                              : cls == "helipad" ? 4 : cls == "aerodrome" ? 5 : 0;
            if (kind == 0 || f.geometry.empty()) continue;
            scale_parts(f.geometry, s);
            split_polygons(f.geometry, [&](std::vector<Part> rings) {
                out.aeroway_areas.push_back(AerowayArea{kind, std::move(rings)});
            });
        }
    }
}

TileFeatures reduce_features(mvt::MvtTile& decoded, TileId tile, AirportLookup* airports) {
    TileFeatures out;
    if (auto water = take(decoded, "water")) {
        out.extent = water->extent;
        for (auto& f : water->features) {
            if (f.geom_type != 3) continue;
            std::uint8_t kind = text_is(f, "class", "ocean") ? 1 : text_is(f, "class", "river") ? 3 : 2;
            out.water.push_back(WaterArea{std::move(f.geometry), kind});
        }
    }
    if (auto bld = take(decoded, "building")) {
        out.extent = bld->extent;
        for (auto& f : bld->features) {
            if (f.geom_type != 3 || f.geometry.empty()) continue;
            if (f.properties.find("hide_3d")) continue;
            float h = static_cast<float>(num_prop(f, "render_height", 6.0));
            float mh = static_cast<float>(num_prop(f, "render_min_height", 0.0));
            std::optional<std::array<std::uint8_t, 3>> colour;
            if (const std::string* c = text_prop(f, "colour")) colour = parse_colour(*c);
            split_polygons(f.geometry, [&](std::vector<Part> rings) {
                out.buildings.push_back(BuildingShape{std::move(rings), colour, h, mh});
            });
        }
    }
    if (auto tr = take(decoded, "transportation")) {
        float s = out.extent / tr->extent;
        for (auto& f : tr->features) {
            if (f.geom_type != 2 || f.properties.empty()) continue;
            const std::string* cls = text_prop(f, "class");
            if (!cls) continue;
            auto rc = road_class_of(*cls);
            if (!rc) continue;
            const std::string* sub = text_prop(f, "subclass");
            if (*rc == 8 && sub && (*sub == "steps" || *sub == "platform" || *sub == "corridor")) continue;
            TransportLine base;
            base.road_class = *rc;
            if (*rc == 6) base.variant = text_prop(f, "service") != nullptr;
            else if (*rc == 8) base.variant = sub && *sub == "pedestrian";
            const std::string* br = text_prop(f, "brunnel");
            base.brunnel = br ? (*br == "bridge" ? 1 : *br == "tunnel" ? 2 : 0) : 0;
            double oneway = num_prop(f, "oneway", 0.0);
            base.oneway = oneway != 0.0;
            base.ramp = num_prop(f, "ramp", 0.0) != 0.0;
            double layer = std::clamp(num_prop(f, "layer", 0.0), -128.0, 127.0);
            base.layer = static_cast<std::int8_t>(std::isnan(layer) ? 0.0 : std::trunc(layer));
            for (auto& part : f.geometry) {
                if (part.size() < 2) continue;
                for (auto& pt : part) { pt.x *= s; pt.y *= s; }
                if (oneway < 0.0) std::reverse(part.begin(), part.end());
                TransportLine line = base;
                line.points = std::move(part);
                out.transport.push_back(std::move(line));
            }
        }
    }
    reduce_land(take(decoded, "landcover"), out.extent, out.landcover, true);
    reduce_land(take(decoded, "landuse"), out.extent, out.landuse, false);
    if (auto aero = take(decoded, "aeroway")) reduce_aeroway(*aero, tile, out, airports);
    return out;
}

std::expected<std::shared_ptr<const TileFeatures>, std::string> tile_features(Sources& s, TileId t) {
    if (auto hit = s.features.get(t)) return *hit;
    auto bytes = vector_tile_bytes(s, t);
    if (!bytes) return std::unexpected(bytes.error());
    auto decoded = mvt::decode_tile(*bytes, feature_layers);
    auto record = std::make_shared<const TileFeatures>(reduce_features(decoded, t, s.airports.get()));
    s.features.insert(t, record);
    return record;
}

}  // namespace vz::sources
